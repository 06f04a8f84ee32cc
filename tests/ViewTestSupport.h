// A document view and its controller over a fake window (fake clock, recorded calls), on the
// fixed-width layout fixture: 8 px characters, 16 px lines, pages of 192 x 192 px with 48 px
// margins (six lines of twelve characters a page).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/DocumentController.h"
#include "engine/DocumentView.h"
#include "engine/Units.h"
#include "engine/ViewHost.h"
#include "tests/LayoutTestSupport.h"

namespace qm::test {

// Stands in for the window: calls from the view and controller are stored in public fields, and
// the answers they get back are fields that a test can set. Nothing happens by itself, so timers
// do not fire and time stands still until a test moves it.
class TFakeViewHost : public IViewHost {
public:
  TRect Area{0, 0, 400, 300};
  bool Focus = true;
  // The answer RunCommand gives; the command is recorded either way.
  bool KnowsCommands = false;

  // Grows until a test clears it, so clear it before checking what a single action repaints.
  std::vector<TRect> Invalidated;
  struct TScrollCall {
    int32_t Dx, Dy;
  };
  std::vector<TScrollCall> Scrolls;
  // Indexed by TScrollBarKind.
  TScrollBarInfo Bars[2];
  TCaretShape Caret;
  bool CaretExists = false, CaretVisible = false;
  TPoint CaretPos;
  int Cursor = -1;
  bool Captured = false;
  // Holds the running timers with their intervals in milliseconds; stopping one removes its entry.
  std::map<int, int32_t> Timers;
  int64_t Now = 1000;
  std::vector<int32_t> Commands;
  std::vector<std::string> CommandTexts;
  std::vector<std::vector<std::string>> Menus;
  std::vector<int32_t> Events;
  std::string Hint;
  std::string Status;

  TRect DocArea() const override { return Area; }
  void Invalidate(const TRect& r) override { Invalidated.push_back(r); }
  void ScrollWindow(int32_t dx, int32_t dy, const TRect&) override { Scrolls.push_back({dx, dy}); }
  void UpdateWindow() override {}
  void SetScrollBar(TScrollBarKind bar, const TScrollBarInfo& info) override { Bars[bar] = info; }
  // Changes the position alone and keeps the rest of the last SetScrollBar call.
  void SetScrollPos(TScrollBarKind bar, int32_t position) override { Bars[bar].Position = position; }
  bool HasFocus() const override { return Focus; }
  // As in Windows, a new caret starts hidden and needs ShowCaret.
  void CreateCaret(const TCaretShape& shape) override {
    Caret = shape;
    CaretExists = true;
    CaretVisible = false;
  }
  void DestroyCaret() override { CaretExists = CaretVisible = false; }
  void SetCaretPos(TPoint p) override { CaretPos = p; }
  void ShowCaret() override { CaretVisible = true; }
  void HideCaret() override { CaretVisible = false; }
  void SetCursor(int index) override { Cursor = index; }
  void SetCapture() override { Captured = true; }
  void ReleaseCapture() override { Captured = false; }
  void StartTimer(int id, int32_t ms) override { Timers[id] = ms; }
  void StopTimer(int id) override { Timers.erase(id); }
  int64_t TickCount() const override { return Now; }
  int32_t DoubleClickTime() const override { return 500; }
  bool RunCommand(int32_t id, const std::string& text) override {
    Commands.push_back(id);
    CommandTexts.push_back(text);
    return KnowsCommands;
  }
  void PopupMenus(const std::vector<std::string>& names, TPoint) override { Menus.push_back(names); }
  void PlayEvent(int32_t id) override { Events.push_back(id); }
  void ShowTrackHint(const std::string& text, int32_t) override { Hint = text; }
  void ShowStatusText(const std::string& text) override { Status = text; }

  // Looks for one rectangle equal to the whole area; several smaller ones that cover it together
  // do not count.
  bool FullRepaint() const {
    for (const TRect& r : Invalidated)
      if (r == Area) return true;
    return false;
  }
};

class TViewFixture : public TLayoutFixture {
protected:
  // Builds the view and controller over the paragraphs set so far; the window has the focus.
  void Open(const TViewSettings& settings = {}) {
    View = std::make_unique<TDocumentView>(Doc, Host, settings);
    // The controller works on the view, so the view is built first and TearDown releases them in
    // reverse.
    Ctl = std::make_unique<TDocumentController>(*View);
    View->FocusIn();
  }
  void TearDown() override {
    Ctl.reset();
    View.reset();
  }

  void Key(int32_t key, uint32_t shift = 0) { Ctl->KeyDown({key, shift, false}); }
  // Window point a quarter into a character cell: paragraph, offset (resolved through layout).
  TPoint PointOf(int32_t paragraph, int32_t offset) {
    TTextPos p(paragraph, offset, LaterLine);
    // Fills in the line and the x position that the code below reads, so the paragraph must exist.
    Doc.ResolvePos(p);
    const TParLine& line = Doc.GetParagraphs(paragraph).GetLines(p.Line);
    const TRect r = View->ToWindow(View->LineRect(line));
    // The layout position converts to eighths of a pixel, hence the division. At 100 %, offset 3
    // on an unindented line lies 48 + 24 + 2 = 74 px from the page edge. Staying in the left
    // quarter of the cell keeps the point nearer to this offset than to the next.
    const int32_t x = r.Left + Doc.PageParams.MarginLeftView + LayoutToView(p.X + kCharW / 4, Doc.Zoom) / 8;
    return {x, (r.Top + r.Bottom) / 2};
  }
  TMouseEvent Mouse(TPoint at, uint32_t shift = 0, TMouseButton b = mbLeft) { return {at, b, shift}; }
  void Click(TPoint at, uint32_t shift = 0) {
    Ctl->MouseDown(Mouse(at, shift));
    Ctl->MouseUp(Mouse(at, shift));
  }
  // Follows the Windows order of down, up, double-click, up, with no second MouseDown. The clock
  // moves 100 ms, well inside the 500 ms limit.
  void DoubleClick(TPoint at) {
    Click(at);
    Host.Now += 100;
    Ctl->MouseDoubleClick(Mouse(at));
    Ctl->MouseUp(Mouse(at));
  }
  // Gives "1:0-1:5" for a selection in paragraph 1 and just "1:5" for a caret, so one string
  // comparison covers both.
  std::string Sel() const {
    auto pos = [](const TTextPos& p) { return std::to_string(p.Paragraph) + ":" + std::to_string(p.Offset); };
    return Doc.HasSelection() ? pos(Doc.SelStart) + "-" + pos(Doc.SelEnd) : pos(Doc.Caret);
  }

  // Declared before the view, which uses it, so it is destroyed after it.
  TFakeViewHost Host;
  std::unique_ptr<TDocumentView> View;
  std::unique_ptr<TDocumentController> Ctl;
};

}  // namespace qm::test
