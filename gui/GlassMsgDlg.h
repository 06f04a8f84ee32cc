// TGlassForm: the program's tinted message window, drawn once into a bitmap over the desktop behind it.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

#include "base/MessageBox.h"

class QPushButton;
class QScreen;
class QTextLayout;
class QTimer;

namespace qm {

// The platform's standard caption of a button kind ("&Yes", "Cancel", ...).
QString StandardButtonCaption(TMsgDlgBtn b);
// The matching standard button; NoButton for mbAll, which has none.
QDialogButtonBox::StandardButton StandardButtonOf(TMsgDlgBtn b);
// Window caption of a message kind followed by the application title (the title alone for custom
// messages).
QString MessageKindCaption(TMsgDlgType kind);
QColor ColorFromRef(TColorRef c);

// The contrast (WCAG ratio) the text needs against what shows behind it.
constexpr double kMinTextContrast = 4.5;
// Whether text in this colour is readable everywhere in textRect of the tinted background.
bool TextStandsOut(const QImage& background, const QRect& textRect, const QColor& text);

class TGlassForm : public QDialog {
  Q_OBJECT
public:
  explicit TGlassForm(const TMessageDlgInfo& info, QWidget* parent = nullptr);
  ~TGlassForm() override;

  QPushButton* DefaultButton() const { return FDefaultButton; }
  QPushButton* EscapeButton() const { return FEscapeButton; }
  // Buttons in button-set bit order, with their kinds.
  const std::vector<QPushButton*>& Buttons() const { return FButtons; }
  const std::vector<TMsgDlgBtn>& ButtonKinds() const { return FButtonKinds; }
  // Where the text is drawn, in client coordinates.
  QRect TextRect() const { return FTextRect; }
  // The drawn background and text; null until the timer step has run.
  const QImage& Bitmap() const { return FBitmap; }
  // Whether the bitmap was made from a capture of the screen (false: a plain fill under the tint).
  bool ScreenGrabbed() const { return FGrabbed; }
  // Draws the bitmap now (otherwise the first timer step does): the screen behind, the tint and the
  // text. True when the screen could be grabbed and the text stands out on it; otherwise the caller
  // shows the standard message box instead.
  bool PrepareBitmap();

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

public slots:
  void reject() override;

private:
  void TimerStep();
  void Lock();
  QRect CentredClientRect() const;
  QImage Background(const QRect& area);

  TMessageDlgInfo FInfo;
  QScreen* FScreen = nullptr;
  QRect FScreenRect;
  std::unique_ptr<QTextLayout> FLayout;
  QRect FTextRect;
  std::vector<QPushButton*> FButtons;
  std::vector<TMsgDlgBtn> FButtonKinds;
  QPushButton* FDefaultButton = nullptr;
  QPushButton* FEscapeButton = nullptr;
  QTimer* FTimer = nullptr;
  QImage FBitmap;
  bool FGrabbed = false;
  bool FReadable = false;
  bool FLocked = false;
  QPoint FLockedPos;
  int FCorrections = 0;
};

}  // namespace qm
