// TDlgButtons: the OK / Cancel / Apply button row that the program's dialogs own.
#pragma once

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qm {

// A button that knows its kind (TDlgButtons::TKind).
class TDlgButton : public QPushButton {
  Q_OBJECT
public:
  TDlgButton(int kind, int modalResult, const QString& caption, QWidget* parent);
  int Kind() const { return FKind; }
  int ModalResult() const { return FModalResult; }

private:
  int FKind;
  int FModalResult;
};

class TDlgButtons : public QObject {
  Q_OBJECT
public:
  enum TDlgButtonAlignment { dbaLeft, dbaCentered, dbaRight };
  Q_ENUM(TDlgButtonAlignment)
  enum TKind : uint8_t { dbkOK = 0, dbkCancel = 1, dbkApply = 2 };
  static constexpr int kNoneKind = 255;

private:
  Q_PROPERTY(TDlgButtonAlignment ButtonAlignment READ ButtonAlignment WRITE SetButtonAlignment)
  Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
  Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE SetButtonHeight)
  Q_PROPERTY(int HorMargin READ HorMargin WRITE SetHorMargin)
  Q_PROPERTY(int VerMargin READ VerMargin WRITE SetVerMargin)
  Q_PROPERTY(int Clearance READ Clearance WRITE SetClearance)
  Q_PROPERTY(QString ButtonIndexes READ ButtonIndexes WRITE SetButtonIndexes)

public:
  // The buttons are made on the form by Loaded(), after the properties are set.
  explicit TDlgButtons(QWidget* form);

  TDlgButtonAlignment ButtonAlignment() const { return FButtonAlignment; }
  void SetButtonAlignment(TDlgButtonAlignment v) { FButtonAlignment = v; }
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int v) { FButtonWidth = v; }
  int ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int v) { FButtonHeight = v; }
  int HorMargin() const { return FHorMargin; }
  void SetHorMargin(int v) { FHorMargin = v; }
  int VerMargin() const { return FVerMargin; }
  void SetVerMargin(int v) { FVerMargin = v; }
  int Clearance() const { return FClearance; }
  void SetClearance(int v) { FClearance = v; }
  // Character k gives the display position of kind k ('0' first); a blank leaves the kind out.
  QString ButtonIndexes() const { return FButtonIndexes; }
  void SetButtonIndexes(const QString& v) { FButtonIndexes = v; }
  // Settings writers store ButtonIndexes only when it is not the default.
  bool IsButtonIndexesStored() const { return FButtonIndexes != QLatin1String("01"); }
  // Runs when a button is pressed, before the form closes; it may call SetModalResult(mrNone) to keep
  // the form open.
  void SetOnClick(std::function<void()> handler) { FOnClick = std::move(handler); }

  // Scales the sizes from 96 pixels per inch to the screen (once) and builds the buttons.
  void Loaded();
  // Removes the buttons and makes them again from ButtonIndexes.
  void RebuildButtons();
  // Places the buttons (dbaRight only).
  void RealignButtons();

  // The button of a kind; null when it is not shown.
  TDlgButton* Button(int kind) const;
  // Shown buttons in display order.
  const std::vector<TDlgButton*>& ShownButtons() const { return FShown; }
  int LastPressedKind() const { return FLastPressedKind; }
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int v) { FModalResult = v; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ButtonClicked(TDlgButton* button);

  QWidget* FForm;
  TDlgButtonAlignment FButtonAlignment = dbaRight;
  int FButtonWidth = 74;
  int FButtonHeight = 22;
  int FHorMargin = 8;
  int FVerMargin = 8;
  int FClearance = 6;
  QString FButtonIndexes = QStringLiteral("01");
  std::function<void()> FOnClick;

  std::array<QPointer<TDlgButton>, 3> FButtons{};
  std::vector<TDlgButton*> FShown;
  int FLastPressedKind = kNoneKind;
  int FModalResult = 0;
  bool FScaled = false;
};

}  // namespace qm
