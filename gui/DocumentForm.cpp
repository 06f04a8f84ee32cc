/*
 * Hosts one document view in a Qt widget and translates between the two. Qt's key, mouse, wheel,
 * focus and scroll bar events go to the controller, which works on the view; the view calls back
 * into the form to invalidate, scroll, move the caret, set the scroll bars and start timers.
 * Painting goes through paintEvent to the view, which uses TContentPainter for the pages, and the
 * form draws the caret on top. DetachDocument may take the controller and view away while the
 * window lives on, so event handlers check for them first.
 */
#include "gui/DocumentForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <set>

#include "engine/Document.h"
#include "engine/DocumentController.h"
#include "engine/DocumentView.h"
#include "engine/Page.h"
#include "engine/PagePainter.h"
#include "platform/Shell.h"
#include "gui/QtCanvas.h"
#include "gui/QtKeys.h"
#include "gui/QtText.h"
#include "app/CommandManager.h"
#include "app/DocDispatcher.h"
#include "base/MessageBox.h"
#include "app/Options.h"
#include "base/ResConst.h"

namespace qm {

namespace {

// In pixels at 96 per inch; LayoutParts scales it to the window's resolution.
constexpr int kScrollBarSize = 16;
constexpr int kSmallChange = 16;
constexpr int kMinAutoScrollMs = 15;

// The living forms: the constructor adds each one and the destructor takes it out, so
// ShrinkSharedImage can walk them all.
std::set<TDocumentForm*>& Forms() {
  static std::set<TDocumentForm*> forms;
  return forms;
}

// For mouse and wheel events; key events get their shift state from ShiftStateOfKeyEvent.
uint32_t ShiftOf(Qt::KeyboardModifiers m) {
  uint32_t s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::GroupSwitchModifier) s |= ssRightAlt;
  return s;
}

// Any button other than right and middle counts as left.
TMouseButton ButtonOf(Qt::MouseButton b) {
  return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}

TPoint PointOf(const QPointF& p) { return {static_cast<int32_t>(p.x()), static_cast<int32_t>(p.y())}; }

// TRect's right and bottom lie one past the last pixel, while QRect's are the last pixel itself,
// so width and height are passed instead of corners.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

}  // namespace

// Paints a page's content with the program's page painter and the view options.
class TContentPainter : public IPageContentPainter {
public:
  TContentPainter(TDocumentForm& form, TOptions* options) : FForm(form), FOptions(options) {}
  void PaintPage(ICanvas& canvas, TPage& page, const TRect& pageRect, const TRegion& invalid,
                 const TRect& docArea) override {
    // Looked up at every paint rather than kept, because DetachDocument clears both while this
    // painter lives on.
    TDocumentView* view = FForm.View();
    TDocument* doc = FForm.Document();
    if (!view || !doc) return;
    TPaintContext ctx;
    ctx.PageRect = pageRect;
    ctx.Clip = docArea;
    ctx.Invalid = &invalid;
    ctx.ShowSpecial = doc->StateFlag(dsShowSpecial);
    // The scroll position is made relative to the area's corner: Scroll.Y 500 with an area
    // starting at 20 gives 480.
    ctx.Scroll = {view->Scroll.X - docArea.Left, view->Scroll.Y - docArea.Top};
    if (FOptions) ctx.Options = FOptions->PaintOptions();
    qm::PaintPage(canvas, *doc, page, ctx);
  }

private:
  TDocumentForm& FForm;
  TOptions* FOptions;
};

// Started on first use and shared by the forms, so tick counts from different windows can be
// compared.
QElapsedTimer& TDocumentForm::Clock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock;
}

TDocumentForm::TDocumentForm(TDocument& doc, TOptions* options, IDocumentFormHost* host, QWidget* parent)
    : QWidget(parent),
      FDoc(&doc),
      FOptions(options),
      FHost(host),
      FHor(new QScrollBar(Qt::Horizontal, this)),
      FVer(new QScrollBar(Qt::Vertical, this)),
      FPageUp(new QToolButton(this)),
      FPageDown(new QToolButton(this)),
      FCorner(new QWidget(this)),
      FCaretTimer(new QTimer(this)) {
  Forms().insert(this);
  setAttribute(Qt::WA_OpaquePaintEvent);  // the view paints every pixel of the document area
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(100, 100);
  setCursor(Qt::IBeamCursor);
  for (QScrollBar* bar : {FHor, FVer}) {
    const TScrollBarKind kind = bar == FHor ? sbHorizontal : sbVertical;
    bar->setSingleStep(kSmallChange);
    // A click on a bar must not take the focus, or focusOutEvent would report a loss of focus to
    // the controller.
    bar->setFocusPolicy(Qt::NoFocus);
    // Without tracking, valueChanged waits until the thumb is let go, and the text moves only
    // then.
    bar->setTracking(!FOptions || FOptions->General.DocAliveScroll);
    connect(bar, &QScrollBar::actionTriggered, this, [this, kind](int action) { OnScrollBarAction(kind, action); });
    connect(bar, &QScrollBar::valueChanged, this, [this, kind](int value) { OnScrollBarValue(kind, value); });
    // Qt's own scroll bar menu gives way to the program's.
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& p) {
      if (FHost)
        FHost->PopupMenus({bar == FHor ? "HORSCROLLBARMENU" : "VERSCROLLBARMENU"}, bar->mapToGlobal(p));
    });
  }
  // sliderMoved comes during a drag even with tracking off, so the controller can follow the thumb
  // before the text moves.
  connect(FVer, &QScrollBar::sliderMoved, this, [this](int value) {
    if (FController) FController->VerThumbTrack(value);
  });
  connect(FVer, &QScrollBar::sliderReleased, this, [this] {
    if (FController) FController->VerThumbReleased();
  });
  FPageUp->setArrowType(Qt::UpArrow);
  FPageDown->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {FPageUp, FPageDown}) {
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(10, 10));
  }
  FPageUp->setToolTip(tr("Previous Page"));
  FPageDown->setToolTip(tr("Next Page"));
  connect(FPageUp, &QToolButton::clicked, this, [this] { PageButton(false); });
  connect(FPageDown, &QToolButton::clicked, this, [this] { PageButton(true); });
  FCorner->setAutoFillBackground(true);

  const int flash = QApplication::cursorFlashTime();
  // The flash time covers a full on and off cycle, so 1000 ms gives phases of 500. Interval 0
  // marks a caret that does not blink: the timer is then not started, as it would fire without
  // pause.
  FCaretTimer->setInterval(flash > 0 ? flash / 2 : 0);
  connect(FCaretTimer, &QTimer::timeout, this, &TDocumentForm::BlinkCaret);

  resize(400, 300);
  // Fills FDocArea before the view exists, so that the view can ask its host for a real area from
  // the start.
  LayoutParts();
  // Each of these builds on the one before: the view is given the painter, and the controller
  // holds the view. DetachDocument therefore drops the controller before the view.
  FPainter = std::make_unique<TContentPainter>(*this, FOptions);
  FView = std::make_unique<TDocumentView>(doc, *this, FOptions ? FOptions->ViewSettings() : TViewSettings{});
  FView->ContentPainter = FPainter.get();
  FController = std::make_unique<TDocumentController>(*FView);
  if (FOptions) {
    FController->SelWholeWords = FOptions->Edit.SelWholeWords;
    FController->DragDrop = FOptions->Edit.DragDrop;
    FController->HideAllMode = FOptions->CurrentView.HideAll;
  }
}

// The document may have been detached earlier; a second DetachDocument then finds nothing left to
// release.
TDocumentForm::~TDocumentForm() {
  Forms().erase(this);
  DetachDocument();
}

// Leaves an empty window behind that no longer touches the document. Open busy levels are ended as
// well, because the wait cursor belongs to the whole application and would outlast this form.
void TDocumentForm::DetachDocument() {
  for (auto& [id, timer] : FTimers) timer->stop();
  FCaretTimer->stop();
  while (FBusy > 0) EndBusy();
  FController.reset();
  FView.reset();
  FDoc = nullptr;
  FCaretCreated = false;
}

bool TDocumentForm::ViewBusy() const { return FController && FController->Busy(); }

// ---- parts ----

void TDocumentForm::LayoutParts() {
  const bool hideAll = FOptions && FOptions->CurrentView.HideAll;
  // Bit 1 is the horizontal bar and bit 2 the vertical one. Without options both are shown, and
  // hide-all mode shows neither.
  const int bars = hideAll ? 0 : FOptions ? FOptions->CurrentView.ScrollBars : 3;
  const bool hor = bars & 1, ver = bars & 2;
  const int s = kScrollBarSize * logicalDpiX() / 96;
  const int w = width(), h = height();
  FHor->setVisible(hor);
  FVer->setVisible(ver);
  FPageUp->setVisible(ver);
  FPageDown->setVisible(ver);
  FCorner->setVisible(hor && ver);
  // At 400 by 300 and 96 dpi with both bars, the document area is 384 by 284. The page buttons
  // then start at 252 and 268, and the vertical bar takes the 252 pixels above them.
  const int bottom = hor ? h - s : h;
  const int right = ver ? w - s : w;
  if (hor) FHor->setGeometry(0, h - s, right, s);
  if (ver) {
    const int buttonsTop = bottom - 2 * s;
    FPageUp->setGeometry(w - s, buttonsTop, s, s);
    FPageDown->setGeometry(w - s, buttonsTop + s, s, s);
    FVer->setGeometry(w - s, 0, s, std::max(0, buttonsTop));
  }
  if (hor && ver) FCorner->setGeometry(w - s, h - s, s, s);
  // A window smaller than its bars gives an empty area, not a negative one.
  FDocArea = {0, 0, std::max(0, right), std::max(0, bottom)};
  if (FView) FView->SetDocArea(FDocArea);
}

void TDocumentForm::resizeEvent(QResizeEvent*) { LayoutParts(); }

void TDocumentForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show scrolls to the starting place; a window hidden and shown again keeps its
  // position.
  if (FFirstShow && FView) {
    FFirstShow = false;
    // Once the MDI area has given the window its size.
    QTimer::singleShot(0, this, [this] {
      // The document may have been detached before the timer fired.
      if (!FView) return;
      LayoutParts();
      FView->InitialScroll();
    });
  }
}

TRect TDocumentForm::DocArea() const { return FDocArea; }

// ---- painting ----

void TDocumentForm::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = ToQRect(FDocArea);
  // Around the document area: behind the page buttons and the corner.
  for (const QRect& r : event->region() - QRegion(area)) painter.fillRect(r, palette().window());
  // WA_OpaquePaintEvent means Qt clears nothing beforehand, so an empty window has to fill its
  // area itself.
  if (!FView) {
    painter.fillRect(event->rect().intersected(area), palette().dark());
    return;
  }
  TRegion invalid;
  for (const QRect& r : event->region()) {
    const QRect x = r.intersected(area);
    // QRect's right and bottom are inclusive, hence the added 1: a strip from 0, 10 pixels wide,
    // has right 9 and becomes 0 to 10.
    if (!x.isEmpty()) invalid.Add({x.left(), x.top(), x.right() + 1, x.bottom() + 1});
  }
  // What this event paints needs no second pass from UpdateWindow.
  FPending -= event->region();
  if (invalid.Empty()) return;
  {
    // The view hides the caret while it paints and shows it again. This paint draws the caret
    // anyway, so the pair changes nothing; only the state it ends in counts (a paint of its own
    // for each would paint for ever).
    FPainting = true;
    FCaretWanted = FCaretShown;
    try {
      TQtCanvas canvas(painter);
      FView->PaintView(canvas, invalid);
    } catch (...) {
      // Left set, the flag would make ShowCaret and HideCaret do no more than note the wish from
      // then on.
      FPainting = false;
      throw;
    }
    FPainting = false;
  }
  // XOR with white inverts the pixels below, so the caret shows on dark and light text alike. Qt
  // limits painting to the event's region, so the inverted pixels are ones that were just redrawn,
  // not ones still carrying an older caret.
  if (CaretVisibleNow() && FCaretPhaseOn && event->region().intersects(CaretRect())) {
    painter.setClipRect(area);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const int blocks = FCaretShape.Italic ? std::max(1, FCaretShape.SlantBlocks) : 1;
    const int stepW = FCaretShape.Bold ? 3 : 2;
    const int h = std::max(1, FCaretShape.Height);
    // Italic carets: a staircase that climbs to the right, one block of rows per step.
    for (int i = 0; i < blocks; ++i) {
      // With height 20 and 4 blocks, step 0 covers rows 15 to 20 and step 3 rows 0 to 5, moved 6
      // pixels right when not bold. Each step ends where the one below begins, even when the
      // height does not divide evenly; rows painted twice would cancel out under XOR.
      const int top = h * (blocks - 1 - i) / blocks, bottom = h * (blocks - i) / blocks;
      const int dx = FCaretShape.Italic ? i * stepW : 0;
      painter.fillRect(QRect(FCaretPos.x() + dx, FCaretPos.y() + top, std::max(1, FCaretShape.Width), bottom - top),
                       Qt::white);
    }
  }
  // Must follow the clearing of FPainting, so that these calls act instead of noting the wish
  // again.
  if (FCaretWanted != FCaretShown) FCaretWanted ? ShowCaret() : HideCaret();
}

void TDocumentForm::Invalidate(const TRect& r) {
  if (r.Empty()) return;
  // Kept beside Qt's own update region so that UpdateWindow can repaint exactly this part at once.
  FPending += ToQRect(r);
  update(ToQRect(r));
}

void TDocumentForm::ScrollWindow(int32_t dx, int32_t dy, const TRect& area) {
  // Taken before the scroll. A null rectangle stands for no visible caret, since CaretRect is at
  // least one pixel each way.
  const QRect caret = CaretVisibleNow() ? CaretRect() : QRect();
  scroll(dx, dy, ToQRect(area));
  // The caret's pixels moved with the text: paint both places afresh.
  if (!caret.isNull()) {
    update(caret);
    update(caret.translated(dx, dy));
  }
}

void TDocumentForm::UpdateWindow() {
  // repaint paints at once, and paintEvent takes the painted part out of FPending. A hidden window
  // gets no paint event, so the region is also cleared below.
  if (!FPending.isEmpty()) repaint(FPending);
  FPending = QRegion();
}

// ---- scroll bars ----

void TDocumentForm::SetScrollBar(TScrollBarKind bar, const TScrollBarInfo& info) {
  QScrollBar* b = bar == sbHorizontal ? FHor : FVer;
  // Keeps OnScrollBarValue from sending the view's own change back to the controller as if the
  // user had scrolled.
  FSettingScrollBar = true;
  const int32_t page = std::max(0, info.PageSize);
  // The value is the start of the visible part, so it stops one page short of the end: Max 1000
  // with a page of 300 gives 0 to 700. Content shorter than a page gives 0 to 0.
  b->setRange(0, std::max(0, info.Max - page));
  b->setPageStep(std::max(1, page));
  b->setSingleStep(std::max(1, info.SmallChange));
  b->setValue(std::clamp(info.Position, 0, b->maximum()));
  // Kept apart from Qt's page step, which also sets the size of the thumb; OnScrollBarAction uses
  // it for page clicks.
  FLargeChange[bar] = std::max(1, info.LargeChange);
  FSettingScrollBar = false;
}

void TDocumentForm::SetScrollPos(TScrollBarKind bar, int32_t position) {
  QScrollBar* b = bar == sbHorizontal ? FHor : FVer;
  FSettingScrollBar = true;
  b->setValue(std::clamp(position, b->minimum(), b->maximum()));
  FSettingScrollBar = false;
}

// Qt sends actionTriggered after it has moved the slider position but before it takes over the
// value, so a position set here replaces Qt's own step. From 1000 with a large change of 270, a
// page click goes to 1270 whatever the page step is.
void TDocumentForm::OnScrollBarAction(TScrollBarKind bar, int action) {
  QScrollBar* b = bar == sbHorizontal ? FHor : FVer;
  // Page clicks move by 90 % of the window, not by the thumb's size.
  if (action == QAbstractSlider::SliderPageStepAdd) b->setSliderPosition(b->value() + FLargeChange[bar]);
  if (action == QAbstractSlider::SliderPageStepSub) b->setSliderPosition(b->value() - FLargeChange[bar]);
}

void TDocumentForm::OnScrollBarValue(TScrollBarKind bar, int value) {
  if (FSettingScrollBar || !FController) return;
  FController->ScrollBarChanged(bar, value);
}

void TDocumentForm::PageButton(bool down) {
  if (!FController) return;
  // The next or previous page's top at the window's top.
  FController->KeyDown({down ? vkNext : vkPrior, ssCtrl, false});
  setFocus();
}

// ---- caret ----

QRect TDocumentForm::CaretRect() const {
  // Has to cover the staircase that paintEvent draws, with the same step of 3 or 2 pixels, or
  // parts of an old caret would stay on screen. Width 2 with 4 plain blocks gives 10, while the
  // staircase reaches 8.
  const int extra = FCaretShape.Italic ? std::max(1, FCaretShape.SlantBlocks) * (FCaretShape.Bold ? 3 : 2) : 0;
  return QRect(FCaretPos, QSize(std::max(1, FCaretShape.Width) + extra, std::max(1, FCaretShape.Height)));
}

bool TDocumentForm::HasFocus() const { return hasFocus(); }

void TDocumentForm::CreateCaret(const TCaretShape& shape) {
  // Erases the old caret while FCaretShape still describes it. The new one stays hidden until
  // ShowCaret.
  if (CaretVisibleNow()) update(CaretRect());
  FCaretShape = shape;
  FCaretCreated = true;
  FCaretShown = false;
}

void TDocumentForm::DestroyCaret() {
  if (CaretVisibleNow()) update(CaretRect());
  FCaretCreated = false;
  FCaretShown = false;
  FCaretTimer->stop();
}

void TDocumentForm::SetCaretPos(TPoint p) {
  // An unchanged position returns early, so repeated calls do not restart the blinking.
  if (FCaretPos == QPoint(p.X, p.Y)) return;
  if (CaretVisibleNow()) update(CaretRect());
  FCaretPos = QPoint(p.X, p.Y);
  // A moved caret starts a full lit phase, because start also restarts a running timer. It
  // therefore stays visible while it is being moved.
  FCaretPhaseOn = true;
  if (CaretVisibleNow()) {
    update(CaretRect());
    if (FCaretTimer->interval() > 0) FCaretTimer->start();
  }
}

void TDocumentForm::ShowCaret() {
  if (FPainting) {
    FCaretWanted = true;
    return;
  }
  if (!FCaretCreated || FCaretShown) return;
  FCaretShown = true;
  FCaretPhaseOn = true;
  update(CaretRect());
  if (FCaretTimer->interval() > 0) FCaretTimer->start();
}

void TDocumentForm::HideCaret() {
  if (FPainting) {
    FCaretWanted = false;
    return;
  }
  if (!FCaretShown) return;
  update(CaretRect());
  FCaretShown = false;
  FCaretTimer->stop();
}

void TDocumentForm::BlinkCaret() {
  if (!CaretVisibleNow()) return;
  FCaretPhaseOn = !FCaretPhaseOn;
  update(CaretRect());
}

// ---- mouse cursor, busy state, timers ----

void TDocumentForm::SetCursor(int index) {
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (index) {
    // The caret variants, including the four consecutive template ones, share one I-beam.
    case crNormalCaret:
    case crItalicCaret:
    case crBoldCaret:
    case crBoldItalicCaret:
    case crFormatByTemplateNormalCaret:
    case crFormatByTemplateNormalCaret + 1:
    case crFormatByTemplateNormalCaret + 2:
    case crFormatByTemplateNormalCaret + 3: shape = Qt::IBeamCursor; break;
    case crDragText: shape = Qt::DragMoveCursor; break;
    case crDuplicateText: shape = Qt::DragCopyCursor; break;
    case crSelectObject: shape = Qt::SizeAllCursor; break;
    case crHand: shape = Qt::OpenHandCursor; break;
    case crFist: shape = Qt::ClosedHandCursor; break;
    case crMagnifyingGlass: shape = Qt::CrossCursor; break;
    case crFinger: shape = Qt::PointingHandCursor; break;
    case crSizeNWSE: shape = Qt::SizeFDiagCursor; break;
    case crSizeNESW: shape = Qt::SizeBDiagCursor; break;
    case crSizeNS: shape = Qt::SizeVerCursor; break;
    case crSizeWE: shape = Qt::SizeHorCursor; break;
    default: shape = Qt::ArrowCursor; break;  // arrow, line selection
  }
  // Skips the call when the shape stays the same, as it does for most mouse moves.
  if (cursor().shape() != shape) setCursor(shape);
}

// Calls nest: only the first level sets the override cursor and only the last EndBusy takes it
// off. An EndBusy without a matching begin does nothing.
void TDocumentForm::BeginBusy() {
  if (FBusy++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TDocumentForm::EndBusy() {
  if (FBusy > 0 && --FBusy == 0) QApplication::restoreOverrideCursor();
}

// One QTimer is made per id and then reused; starting it again restarts it with the new interval.
void TDocumentForm::StartTimer(int id, int32_t intervalMs) {
  QTimer*& timer = FTimers[id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] {
      if (FController) FController->Timer(id);
    });
  }
  // The auto-scroll timer ticks at most every 15 ms: fast enough to follow the mouse.
  timer->start(id == tmAutoScroll ? std::max(intervalMs, kMinAutoScrollMs) : std::max(intervalMs, 1));
}

void TDocumentForm::StopTimer(int id) {
  if (auto it = FTimers.find(id); it != FTimers.end()) it->second->stop();
}

int64_t TDocumentForm::TickCount() const { return Clock().elapsed(); }

int32_t TDocumentForm::DoubleClickTime() const { return QApplication::doubleClickInterval(); }

int32_t TDocumentForm::WheelLines() const {
  const int lines = QApplication::wheelScrollLines();
  // A negative setting or one above 100 counts as 3 lines; 0 stays 0.
  return lines < 0 || lines > 100 ? 3 : lines;
}

void TDocumentForm::RefreshStatus() {
  if (FHost) FHost->RequestUpdate();
}

void TDocumentForm::ShowTrackHint(const std::string& text, int32_t y) {
  if (text.empty()) {
    QToolTip::hideText();
    return;
  }
  const QPoint at = mapToGlobal(QPoint(FDocArea.Right - 200, y));
  QToolTip::showText(at, FromAnsi(text), this);
}

// Returns whether the command was taken. A link counts as taken even when it could not be opened,
// since the error has then been shown; other commands need a host, a document and a registered
// handler.
bool TDocumentForm::RunCommand(int32_t id, const std::string& text) {
  if (id == cmOpenLink) {
    // Only web and mail addresses open (the shell refuses anything else).
    if (const int message = Shell().OpenAddress(text)) ShowError(Msg(message));
    return true;
  }
  if (!FHost || !FDoc || !CommandManager().HasHandler(id)) return false;
  FHost->RunCommandOn(*FDoc, id);
  return true;
}

void TDocumentForm::PopupMenus(const std::vector<std::string>& names, TPoint at) {
  if (FHost) FHost->PopupMenus(names, mapToGlobal(QPoint(at.X, at.Y)));
}

// Width and height are taken separately, so areas of 800 by 300 and 500 by 600 give 800 by 600.
// Minimized and detached windows do not count.
void TDocumentForm::ShrinkSharedImage() {
  int32_t w = 0, h = 0;
  for (TDocumentForm* f : Forms()) {
    if (!f->FDoc || f->isMinimized()) continue;
    w = std::max(w, f->FDocArea.Width());
    h = std::max(h, f->FDocArea.Height());
  }
  TQtCanvas::ShrinkLineImage(w, h);
}

// ---- input ----

// Keys and clicks that reach the window mean it has the focus, even where the focus-in was never
// delivered (a window manager, or none, that did not give the activation back after a dialog).
void TDocumentForm::EnsureCaret() {
  if (FController && !FCaretCreated) FController->FocusIn();
}

void TDocumentForm::keyPressEvent(QKeyEvent* event) {
  if (!FController) return QWidget::keyPressEvent(event);
  EnsureCaret();
  // Keys by their place on the keyboard, so shortcuts work in every layout.
  const uint32_t shift = ShiftStateOfKeyEvent(*event);
  const int32_t vk = VirtualKeyOfKeyEvent(*event);
  bool handled = false;
  // The key is offered as a command first; its text is typed only if the controller did not handle
  // it.
  if (vk != 0) handled = FController->KeyDown({vk, shift, event->isAutoRepeat()});
  // Ctrl or Alt marks a shortcut, not typing, except with the right Alt key, which many layouts
  // need for characters such as the euro sign.
  const bool typing = !(shift & (ssCtrl | ssAlt)) || (shift & ssRightAlt);
  if (!handled && typing) {
    // Converting to UCS-4 joins surrogate pairs, so a character outside the basic plane reaches
    // Char once and whole. Control characters and 0x7F are left out, as they are keys rather than
    // text.
    for (const char32_t c : event->text().toUcs4())
      if (c >= 32 && c != 0x7F) {
        FController->Char(c);
        handled = true;
      }
  }
  if (handled)
    event->accept();
  else
    QWidget::keyPressEvent(event);
}

void TDocumentForm::keyReleaseEvent(QKeyEvent* event) {
  if (!FController) return QWidget::keyReleaseEvent(event);
  if (const int32_t vk = VirtualKeyOfKeyEvent(*event))
    FController->KeyUp({vk, ShiftStateOfKeyEvent(*event), event->isAutoRepeat()});
}

void TDocumentForm::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // setFocus normally brings the caret through focusInEvent; this covers the case where it did
  // not, before the click is handled.
  EnsureCaret();
  if (FController) FController->MouseDown({PointOf(event->position()), ButtonOf(event->button()), ShiftOf(event->modifiers())});
}

// Qt sends this in place of the second press, so mousePressEvent does not see that click.
void TDocumentForm::mouseDoubleClickEvent(QMouseEvent* event) {
  if (FController)
    FController->MouseDoubleClick({PointOf(event->position()), ButtonOf(event->button()), ShiftOf(event->modifiers())});
}

void TDocumentForm::mouseMoveEvent(QMouseEvent* event) {
  if (!FController) return;
  // A move event names no button of its own, so the held ones decide: right only when left is not
  // held too, and left for everything else, even no button.
  const TMouseButton b = event->buttons() & Qt::RightButton && !(event->buttons() & Qt::LeftButton) ? mbRight : mbLeft;
  FController->MouseMove({PointOf(event->position()), b, ShiftOf(event->modifiers())});
}

void TDocumentForm::mouseReleaseEvent(QMouseEvent* event) {
  if (FController) FController->MouseUp({PointOf(event->position()), ButtonOf(event->button()), ShiftOf(event->modifiers())});
}

void TDocumentForm::wheelEvent(QWheelEvent* event) {
  if (!FController) return;
  const QPoint d = event->angleDelta();
  // Purely sideways wheel movement is not for the controller and goes to the base class.
  if (d.y() == 0) return QWidget::wheelEvent(event);
  FController->Wheel({PointOf(event->position()), d.y(), ShiftOf(event->modifiers())});
  event->accept();
}

void TDocumentForm::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (FController) FController->FocusIn();
  RefreshStatus();
}

void TDocumentForm::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (FController) FController->FocusOut();
}

bool TDocumentForm::focusNextPrevChild(bool) { return false; }  // Tab is a key of the document

void TDocumentForm::closeEvent(QCloseEvent* event) {
  TDocDispatcher* disp = FHost ? FHost->Dispatcher() : nullptr;
  // Without a dispatcher that still has the document open there is nothing to ask, so the window
  // simply closes.
  if (!FDoc || !disp || !disp->IsOpen(FDoc)) {
    event->accept();
    return;
  }
  // The window goes with its document: the dispatcher closes both once the question is answered.
  event->ignore();
  if (!disp->QueryClose(*FDoc)) return;
  TDocument* doc = FDoc;
  // Put off until this handler has returned, because closing the document also takes this window
  // away. The document is looked up again, since it may have been closed meanwhile, and with the
  // form as context the call is dropped if the form is gone first.
  QTimer::singleShot(0, this, [doc, disp] {
    if (disp->IsOpen(doc)) disp->CloseDocument(*doc);
  });
}

}  // namespace qm
