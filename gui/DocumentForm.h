// TDocumentForm: the window of one document inside the main window's MDI area. It lays out the
// document area, the scroll bars and the page buttons, paints the view through a QtCanvas, draws
// and blinks the caret, and feeds keys, mouse, wheel and focus to the document's controller.
#pragma once

#include <QElapsedTimer>
#include <QRegion>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ViewHost.h"

class QScrollBar;
class QTimer;
class QToolButton;

namespace qm {

class TDocDispatcher;
class TDocument;
class TDocumentView;
class TDocumentController;
struct TOptions;
class TContentPainter;

// What a document window needs from the frame it lives in (the main window).
class IDocumentFormHost {
public:
  virtual ~IDocumentFormHost() = default;
  // The status bar and the commands' states follow the document (calls coalesce).
  virtual void RequestUpdate() = 0;
  // The named popup menus together at a screen point.
  virtual void PopupMenus(const std::vector<std::string>& names, const QPoint& globalPos) = 0;
  // Runs a command with the document as its target.
  virtual void RunCommandOn(TDocument& doc, int32_t id) = 0;
  // Status text of a mouse action; empty: the status bar as it was.
  virtual void ShowMouseActionText(const std::string& text) { (void)text; }
  // The open documents: closing the window closes its document through them. Null: none.
  virtual TDocDispatcher* Dispatcher() const = 0;
};

class TDocumentForm : public QWidget, public IViewHost {
  Q_OBJECT
public:
  // options may be null (defaults); host null: a window on its own (no menus, commands or closing
  // question).
  TDocumentForm(TDocument& doc, TOptions* options, IDocumentFormHost* host, QWidget* parent = nullptr);
  ~TDocumentForm() override;

  // Null once the document has gone (DetachDocument).
  TDocument* Document() const { return FDoc; }
  TDocumentView* View() const { return FView.get(); }
  TDocumentController* Controller() const { return FController.get(); }
  // The document is about to be destroyed: the window stops using it.
  void DetachDocument();
  // A mouse action runs: background layout waits.
  bool ViewBusy() const;
  // Lays out ruler, scroll bars, page buttons and the document area again.
  void LayoutParts() override;
  QScrollBar* HorScrollBar() const { return FHor; }
  QScrollBar* VerScrollBar() const { return FVer; }
  bool CaretVisibleNow() const { return FCaretCreated && FCaretShown; }
  // Shown and in the "on" half of its blink.
  bool CaretDrawnNow() const { return CaretVisibleNow() && FCaretPhaseOn; }
  QRect CaretRect() const;

  // The shared line image shrinks to what the open document windows need.
  static void ShrinkSharedImage();

  // IViewHost
  TRect DocArea() const override;
  void Invalidate(const TRect& r) override;
  void ScrollWindow(int32_t dx, int32_t dy, const TRect& area) override;
  void UpdateWindow() override;
  void SetScrollBar(TScrollBarKind bar, const TScrollBarInfo& info) override;
  void SetScrollPos(TScrollBarKind bar, int32_t position) override;
  bool HasFocus() const override;
  void CreateCaret(const TCaretShape& shape) override;
  void DestroyCaret() override;
  void SetCaretPos(TPoint p) override;
  void ShowCaret() override;
  void HideCaret() override;
  void SetCursor(int cursorIndex) override;
  void SetCapture() override {}
  void ReleaseCapture() override {}
  void BeginBusy() override;
  void EndBusy() override;
  void StartTimer(int id, int32_t intervalMs) override;
  void StopTimer(int id) override;
  int64_t TickCount() const override;
  int32_t DoubleClickTime() const override;
  int32_t WheelLines() const override;
  void RefreshStatus() override;
  void ShowStatusText(const std::string& text) override {
    if (FHost) FHost->ShowMouseActionText(text);
  }
  void ShowTrackHint(const std::string& text, int32_t y) override;
  bool RunCommand(int32_t id, const std::string& text) override;
  void PopupMenus(const std::vector<std::string>& names, TPoint at) override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  void OnScrollBarAction(TScrollBarKind bar, int action);
  void OnScrollBarValue(TScrollBarKind bar, int value);
  void BlinkCaret();
  void EnsureCaret();
  void PageButton(bool down);

  TDocument* FDoc;
  TOptions* FOptions;
  IDocumentFormHost* FHost;
  std::unique_ptr<TContentPainter> FPainter;
  std::unique_ptr<TDocumentView> FView;
  std::unique_ptr<TDocumentController> FController;
  QScrollBar* FHor;
  QScrollBar* FVer;
  QToolButton* FPageUp;
  QToolButton* FPageDown;
  QWidget* FCorner;
  TRect FDocArea;
  int32_t FLargeChange[2] = {0, 0};
  bool FSettingScrollBar = false;
  bool FFirstShow = true;

  // The caret, drawn inverted over the painted text.
  TCaretShape FCaretShape;
  QPoint FCaretPos;
  bool FCaretCreated = false;
  bool FCaretShown = false;
  bool FCaretPhaseOn = true;
  // Inside paintEvent: whether the caret is to be shown once the paint is done.
  bool FPainting = false;
  bool FCaretWanted = false;
  QTimer* FCaretTimer;

  std::map<int, QTimer*> FTimers;
  QRegion FPending;
  int FBusy = 0;
  static QElapsedTimer& Clock();
};

}  // namespace qm
