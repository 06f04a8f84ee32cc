/*
 * Turns keys, mouse, wheel, timer and scroll bar events into caret moves, selections, scrolling,
 * zooming and object resizing. Keys go through KeyDown to Navigate, which works out a target and
 * hands it to MoveOrExtend or a page jump. Mouse points go through HitTest, which finds page, line
 * and character and builds missing pages on the way. MouseDown starts an operation by setting bits
 * in MouseState and taking the capture, MouseMove follows it according to those bits, and MouseUp
 * completes it before CancelMode clears them. Anchors for drags and vertical moves are kept
 * between events, so code that starts an operation must set its anchor first.
 */
#include "engine/DocumentController.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/ContentStream.h"
#include "engine/LineLayout.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "engine/Units.h"
#include "engine/Style.h"
#include "engine/StyleList.h"
#include "base/ResConst.h"

namespace qm {

namespace {

// Codes that close a line. ExtendSelectionTo looks for them in front of a selection's end, so that
// a selection which just took in a break does not grow into the word behind it.
bool IsBreakChar(uint8_t c) { return c == skParagraphEnd || c == skLineBreak || c == skPageBreak; }

// For equal positions both helpers return the first argument, with its line hint. They return
// references to their arguments, so the result has to be copied before a temporary argument goes
// away.
const TTextPos& MinPos(const TTextPos& a, const TTextPos& b) { return ComparePos(a, b) <= 0 ? a : b; }
const TTextPos& MaxPos(const TTextPos& a, const TTextPos& b) { return ComparePos(a, b) >= 0 ? a : b; }

// The heading text of the thumb hint: plain text without breaks, at most 200 characters.
std::string HeadingText(const TParagraph& par) {
  std::string s;
  for (int32_t i = 0; i < par.Length(); ++i) {
    const uint8_t c = par.CharAt(i);
    // Codes below 32 are control codes, the breaks among them; dropping them joins the pieces of
    // the heading on one line. The 200 limit counts what is left, and a cut text gets three dots,
    // making 203.
    if (c >= 32) s += static_cast<char>(c);
  }
  if (s.size() > 200) s = s.substr(0, 200) + "...";
  return s;
}

}  // namespace

TDocumentController::TDocumentController(TDocumentView& view)
    : View(view), Document(view.Document), Host(view.Host) {}

// ---- positions ----

TTextPos TDocumentController::DocumentEnd() const {
  // There is a last paragraph to ask because the document refuses to remove its only one. Length
  // counts the end mark, so this position lies behind the mark.
  const int32_t last = Document.ParagraphCount() - 1;
  return TTextPos(last, Document.GetParagraphs(last).Length());
}

TTextPos TDocumentController::LineStart(int32_t paragraph, int32_t line) const {
  // The paragraph must be laid out. The line index goes along as the hint, because the first
  // offset of a wrapped line is also the end of the line before it.
  const TParLine& l = Document.GetParagraphs(paragraph).GetLines(line);
  return TTextPos(paragraph, l.FirstPos, line);
}

TTextPos TDocumentController::LineEnd(int32_t paragraph, int32_t line) const {
  const TParLine& l = Document.GetParagraphs(paragraph).GetLines(line);
  int32_t end = l.FirstPos + l.Count;
  // The end mark or break belongs to the line's Count, and the caret stops in front of it. A last
  // line with FirstPos 20 and Count 10 ends at 29; a wrapped line of the same size ends at 30,
  // which the next line shares, so the hint decides where it is shown. The max keeps the result
  // from falling in front of the line's start.
  if (l.IsLastLine() || l.EndsWithBreak()) end = std::max(end - 1, l.FirstPos);
  return TTextPos(paragraph, end, line);
}

bool TDocumentController::PrevLine(int32_t& paragraph, int32_t& line) {
  // Both arguments are changed in place, and on false they are left as they were: the test for the
  // first paragraph comes before the decrement. A paragraph entered from below may not be laid out
  // yet, and its line count is needed to find its last line.
  if (line > 0) {
    --line;
    return true;
  }
  if (paragraph == 0) return false;
  TParagraph& prev = Document.GetParagraphs(--paragraph);
  if (!prev.LaidOut) LayOutParagraph(prev);
  line = prev.LineCount() - 1;
  return true;
}

bool TDocumentController::NextLine(int32_t& paragraph, int32_t& line) {
  // The current paragraph must already be laid out, or its line count would end the walk too
  // early. Navigate sees to that with ResolvePos; the paragraph entered here is laid out on
  // demand.
  if (line + 1 < Document.GetParagraphs(paragraph).LineCount()) {
    ++line;
    return true;
  }
  if (paragraph + 1 >= Document.ParagraphCount()) return false;
  TParagraph& next = Document.GetParagraphs(++paragraph);
  if (!next.LaidOut) LayOutParagraph(next);
  line = 0;
  return true;
}

// The boundary of the line nearest to x (precise units); the end mark or a closing break is a
// candidate only with Shift.
TTextPos TDocumentController::PosInLineAt(int32_t paragraph, int32_t line, int32_t x, bool shift) {
  const TParLine& l = Document.GetParagraphs(paragraph).GetLines(line);
  int32_t last = l.Count;
  // A line of Count characters has Count + 1 edges, numbered 0 to Count. Leaving out the last one
  // keeps a plain caret in front of the end mark, while Shift may reach behind it to select the
  // mark.
  if (!shift && (l.IsLastLine() || l.EndsWithBreak())) last = std::max(l.Count - 1, 0);
  int32_t best = 0;
  int64_t bestDist = INT64_MAX;
  for (int32_t i = 0; i <= last; ++i) {
    const int64_t d = std::llabs(static_cast<int64_t>(l.X(i)) - x);
    // The strict comparison lets the left edge win a tie: with edges at 0, 80 and 160 and x at
    // 120, the result is edge 1.
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return TTextPos(paragraph, l.FirstPos + best, line);
}

// The moving end of the selection (the caret without one).
static TTextPos MovingEnd(const TDocument& doc) {
  if (!doc.HasSelection()) return doc.Caret;
  // The anchor may stand where the selection was normalised away from (a paragraph's end for the
  // next one's start), so it is compared by order.
  return ComparePos(doc.SelAnchor, doc.SelEnd) >= 0 ? doc.SelStart : doc.SelEnd;
}

// Without a selection the caret serves as the fixed end, so the first Shift move or Shift click
// extends from where the caret stands.
static TTextPos SelectionAnchor(const TDocument& doc) { return doc.HasSelection() ? doc.SelAnchor : doc.Caret; }

void TDocumentController::SelectRange(const TTextPos& anchor, const TTextPos& moving) {
  // The fixed end goes first even when it lies behind the moving one, since that is how a backward
  // selection keeps its anchor. The caret follows to the moving end.
  Document.SetSelection(anchor.Paragraph, anchor.Offset, moving.Paragraph, moving.Offset);
  MoveCaretTo(moving);
}

void TDocumentController::MoveCaretTo(const TTextPos& p) {
  // The guard holds the flag for this one SetCaret call, so that placing the caret under the mouse
  // does not scroll the text away from it.
  TStateFlagGuard noScroll(Document.States(), dsNoAutoScroll, true);
  Document.SetCaret(p);
}

void TDocumentController::MoveOrExtend(const TTextPos& target, bool shift, bool horizontal) {
  // The guard is made only for horizontal moves but has to live until SetCaret at the end of the
  // method, hence the optional at this level instead of a guard inside the if.
  std::optional<TStateFlagGuard> margin;
  if (horizontal) margin.emplace(Document.States(), dsScrollWithMargin, true);
  if (shift) {
    // The anchor is copied before SetSelection changes the fields it is read from.
    const TTextPos anchor = SelectionAnchor(Document);
    Document.SetSelection(anchor.Paragraph, anchor.Offset, target.Paragraph, target.Offset);
  } else if (Document.HasSelection()) {
    // Giving the target as both ends empties the selection. Without this step a plain move would
    // leave the old text selected behind the caret.
    Document.SetSelection(target.Paragraph, target.Offset, target.Paragraph, target.Offset);
  }
  Document.SetCaret(target);
}

// ---- keyboard ----

bool TDocumentController::KeyDown(const TKeyEvent& e) {
  const int32_t k = e.Key;
  const bool modifierOnly = k == vkShift || k == vkControl || k == vkMenu;
  // The column of vertical moves lasts through a run of Up, Down, Page Up and Page Down, and the
  // screen point of page jumps through Page Up and Page Down only. Modifier keys leave both alone,
  // so Shift can be pressed in the middle of a run.
  if (!(modifierOnly || k == vkUp || k == vkDown || k == vkPrior || k == vkNext)) DesiredX = NONE;
  if (!(modifierOnly || k == vkPrior || k == vkNext)) PageJumpAnchor = TRect{};
  if (modifierOnly) {
    // Pressing Ctrl during a pending drag turns it into a copy at once, without waiting for a
    // mouse move; KeyUp turns it back.
    if (k == vkControl && (MouseState & msDragPending)) {
      MouseState |= msDragCopy;
      Host.SetCursor(crDuplicateText);
    }
    return false;
  }
  // Auto-repeat is left out so that a held key plays its event once. The warning bits last until
  // Char receives a typed character. The key is not consumed here and goes on to the handlers
  // below.
  if ((k == vkCapital || k == vkNumLock) && !e.AutoRepeat) {
    Host.PlayEvent(k == vkCapital ? 12420 : 12430);
    MouseState |= k == vkCapital ? msCapsWarning : msNumWarning;
  }
  // Hotkeys come before the built-in keys and can override them. They are skipped while right Alt
  // is down, because many keyboard layouts use it to type characters.
  if (!(e.Shift & ssRightAlt) && HotkeyHandler && HotkeyHandler(e)) return true;
  // Escape undoes one thing per press, the most immediate first: a running operation, then a
  // special mouse mode, then the hide-all mode, then preview. The key counts as handled even when
  // there was nothing to leave.
  if (k == vkEscape) {
    if (Busy()) {
      CancelMode();
    } else if (MouseMode != mmNormal) {
      MouseMode = mmNormal;
      Host.SetCursor(crArrow);
    } else if (HideAllMode) {
      Host.RunCommand(cmHideAll);
    } else if (Document.PreviewMode) {
      // If the host does not carry out the command, the view leaves preview directly, so Escape
      // works either way.
      if (!Host.RunCommand(cmPreview)) View.SetPreviewMode(false);
    }
    return true;
  }
  if (Navigate(e)) return true;
  return EditKeyHandler ? EditKeyHandler(e) : false;
}

void TDocumentController::KeyUp(const TKeyEvent& e) {
  if (e.Key == vkControl && (MouseState & msDragPending)) {
    MouseState &= ~msDragCopy;
    Host.SetCursor(crDragText);
  }
}

void TDocumentController::Char(char32_t c) {
  // Codes below 32, such as Backspace 8, Tab 9 and Enter 13, are not treated as text here; KeyDown
  // has already offered those keys to the edit key handler.
  if (c < 32) return;
  MouseState &= ~(msCapsWarning | msNumWarning);
  if (CharHandler) CharHandler(c);
}

bool TDocumentController::Navigate(const TKeyEvent& e) {
  const int32_t k = e.Key;
  // The eight navigation keys have consecutive codes, in the order Page Up, Page Down, End, Home,
  // Left, Up, Right, Down, so one range test finds them.
  if (k < vkPrior || k > vkDown) return false;
  if (e.Shift & ssAlt) return false;
  const bool shift = (e.Shift & ssShift) != 0, ctrl = (e.Shift & ssCtrl) != 0;
  TDocument& doc = Document;
  // A plain move with a selection starts from the selection's edge on the side of the move. For
  // Left and Right that edge is itself the target, so they take no further step.
  const bool collapse = !shift && doc.HasSelection();
  const bool toStart = k == vkPrior || k == vkHome || k == vkLeft || k == vkUp;
  // Where the move starts: the moving end, or the end of the collapsing selection.
  TTextPos from = collapse ? (toStart ? doc.SelStart : doc.SelEnd) : MovingEnd(doc);
  // A position behind the end mark is the same place as the start of the next paragraph, and a
  // move has to start from the latter to go on from the right line. With Shift only Right does
  // this; the other keys stay in the paragraph whose end is selected.
  if (from.Offset >= doc.GetParagraphs(from.Paragraph).Length() && from.Paragraph + 1 < doc.ParagraphCount() &&
      (!shift || k == vkRight))
    from = TTextPos(from.Paragraph + 1, 0, LaterLine);
  // Fills Line and X, which the vertical moves, Home and End read below, and lays the paragraph
  // out where needed.
  doc.ResolvePos(from);

  switch (k) {
    case vkLeft: {
      TTextPos t = from;
      if (ctrl)
        t = doc.PrevWordStart(from);
      else if (!collapse)
        doc.PrevPos(t);
      // On a soft wrap the offset belongs to two lines; the hint shows the caret at the start of
      // the later one.
      t.LineHint = LaterLine;
      MoveOrExtend(t, shift, true);
      return true;
    }
    case vkRight: {
      TTextPos t = from;
      if (ctrl) {
        t = doc.NextWordStart(from);
      } else if (!collapse) {
        const int32_t len = doc.GetParagraphs(from.Paragraph).Length();
        // Shift+Right in front of the end mark takes in just the mark. In a paragraph of length 6
        // it goes from offset 5 to 6; the next press starts from the following paragraph's offset
        // 0 and selects its first character.
        if (from.Offset == len - 1 && shift)
          t.Offset = len;
        else
          doc.NextPos(t);
      }
      t.LineHint = LaterLine;
      MoveOrExtend(t, shift, true);
      return true;
    }
    case vkUp:
    case vkDown: {
      const bool down = k == vkDown;
      if (ctrl) {
        TTextPos t;
        if (down) {
          t = from.Paragraph + 1 < doc.ParagraphCount() ? TTextPos(from.Paragraph + 1, 0) : DocumentEnd();
        } else {
          // Ctrl+Up goes to the start of the current paragraph first and to the one before only
          // from there: paragraph 4 offset 7 leads to 4:0, then to 3:0.
          t = TTextPos(from.Offset > 0 || from.Paragraph == 0 ? from.Paragraph : from.Paragraph - 1, 0);
        }
        MoveOrExtend(t, shift, false);
        return true;
      }
      int32_t par = from.Paragraph, line = from.Line;
      // A caret moved by other means since the last vertical move starts a new column.
      if (DesiredX != NONE && !SamePos(MovingEnd(doc), FDesiredFor)) DesiredX = NONE;
      // DesiredX remembers the column in which the run began, so that passing through a short line
      // does not pull the caret to the left for good.
      if (DesiredX == NONE) DesiredX = from.X;
      const bool moved = down ? NextLine(par, line) : PrevLine(par, line);
      if (!moved) {
        // Beyond the first or last line, Shift still extends the selection to the document's edge.
        // Without Shift nothing moves, but the key counts as handled.
        if (shift) MoveOrExtend(down ? DocumentEnd() : TTextPos(0, 0), true, false);
        return true;
      }
      const int32_t keep = DesiredX;
      MoveOrExtend(PosInLineAt(par, line, keep, shift), shift, false);
      // The wanted column is stored again, not the x the caret really got, together with the end
      // it belongs to. The next Up or Down compares that end with the current one to notice a
      // caret moved by other means.
      DesiredX = keep;
      FDesiredFor = MovingEnd(doc);
      return true;
    }
    case vkHome:
      // The line is the one found by ResolvePos, so on a wrapped paragraph Home and End stay
      // within the visible line instead of going to the paragraph's ends.
      MoveOrExtend(ctrl ? TTextPos(0, 0) : LineStart(from.Paragraph, from.Line), shift, true);
      return true;
    case vkEnd:
      MoveOrExtend(ctrl ? DocumentEnd() : LineEnd(from.Paragraph, from.Line), shift, true);
      return true;
    case vkPrior:
    case vkNext:
      if (ctrl)
        CtrlPageJump(k == vkNext, shift);
      else
        PageJump(k == vkNext, shift);
      return true;
    default: return false;
  }
}

void TDocumentController::PageJump(bool down, bool shift) {
  const int32_t H = View.Height();
  // The jump is nine tenths of the view height, so a strip of the old text stays visible, and is
  // cut to the room that is left. With a height of 600 it is 540, or 300 when only 300 remain
  // above.
  const int64_t room = down ? static_cast<int64_t>(View.Extent.Y) - H - View.Scroll.Y : View.Scroll.Y;
  const int32_t d = static_cast<int32_t>(std::min<int64_t>(H * 9 / 10, std::max<int64_t>(room, 0)));
  // Nothing is left to scroll, so the caret goes to the document's end or start.
  if (d <= 0) {
    MoveOrExtend(down ? DocumentEnd() : TTextPos(0, 0), shift, false);
    return;
  }
  // The anchor is a point in the window, taken on the first jump and kept for the following ones,
  // so the caret does not drift as it snaps to lines of different heights. A caret not wholly in
  // view is replaced by a point near the bottom edge going down, or near the top edge going up.
  if (PageJumpAnchor.Empty()) {
    const TRect caret{Document.CaretX, Document.CaretY, Document.CaretX + Document.CaretWidth,
                      Document.CaretY + std::max(Document.CaretHeight, 1)};
    const TRect onScreen = View.ToWindow(caret);
    if (caret.Intersected(View.ViewRect()) == caret) {
      PageJumpAnchor = onScreen;
    } else {
      const int32_t y = down ? View.DocArea.Bottom - 10 - 1 : View.DocArea.Top + 10;
      const int32_t x = std::clamp(onScreen.Left, View.DocArea.Left, View.DocArea.Right - 1);
      PageJumpAnchor = {x, y, x + 1, y + 1};
    }
  }
  {
    TStateFlagGuard quiet(Document.States(), dsQuietScroll, true);
    View.ScrollTo({View.Scroll.X, View.Scroll.Y + (down ? d : -d)});
  }
  const TPoint at{PageJumpAnchor.Left + Document.CaretSlantStep,
                  PageJumpAnchor.Top + PageJumpAnchor.Height() / 2};
  // Has to follow the scroll: the same window point now lies on other text, and the position found
  // there becomes the target.
  const TDocHitInfo hit = HitTest(at);
  {
    // The view already stands where it should; both flags keep the caret placement from scrolling
    // it again.
    TStateFlagGuard untracked(Document.States(), dsTrackCaret, false);
    TStateFlagGuard noScroll(Document.States(), dsNoAutoScroll, true);
    MoveOrExtend(hit.Caret, shift, false);
  }
  // Scroll bar, caret and window are brought up to date once, after both the quiet scroll and the
  // caret move are done.
  Host.SetScrollPos(sbVertical, View.Scroll.Y);
  View.UpdateCaretPos();
  View.RepaintAll();
  Host.RefreshStatus();
}

void TDocumentController::CtrlPageJump(bool down, bool shift) {
  TTextPos c = Document.Caret;
  Document.ResolvePos(c);
  int32_t page = c.Page == NONE ? 0 : c.Page;
  if (down) {
    // The last built page need not be the document's last. Paginate stops once more than the given
    // number of pages exist, so with 5 pages the call builds the sixth; equal second and third
    // arguments keep it from reporting progress.
    if (page == Document.PageCount() - 1 && !Document.StateFlag(dsAllPagesBuilt)) {
      Host.BeginBusy();
      Document.Paginate(Document.PageCount(), Document.PageCount(), Document.PageCount());
      Host.EndBusy();
    }
    if (page + 1 < Document.PageCount()) ++page;
  } else {
    if (page == 0) {
      MoveOrExtend(TTextPos(0, 0), shift, false);
      return;
    }
    --page;
  }
  const TPage& p = Document.GetPages(page);
  if (p.LineCount() == 0) return;
  const TParLine& first = p.GetPageLines(0);
  // The first line of a page may begin at a soft wrap, whose offset also ends the last line of the
  // page before. The line index as hint keeps the caret on this page.
  const TTextPos target(first.Paragraph->Index, first.FirstPos, first.IndexInParagraph());
  {
    TStateFlagGuard quiet(Document.States(), dsQuietScroll, true);
    View.ScrollTo({View.Scroll.X, View.PageRect(page).Top});
  }
  {
    TStateFlagGuard noScroll(Document.States(), dsNoAutoScroll, true);
    MoveOrExtend(target, shift, false);
  }
  Host.SetScrollPos(sbVertical, View.Scroll.Y);
  View.UpdateCaretPos();
  View.RepaintAll();
}

// ---- hit testing ----

TDocHitInfo TDocumentController::HitTest(TPoint window) {
  TDocHitInfo h;
  TDocument& doc = Document;
  const TPageParams& pp = doc.PageParams;
  const int32_t zoom = doc.Zoom;
  const TPoint p = View.ToArea(window);
  const TRect first = View.PageRect(0);
  const int64_t stepX = std::max(pp.PageWidthView, 1) + PageGap, stepY = std::max(pp.PageHeightView, 1) + PageGap;
  // The page is found by dividing by the grid step, page plus gap. The added half gap splits each
  // gap between its neighbours: with pages 800 wide and a gap of 20, a point at 805 gives 815 /
  // 820, column 0, and one at 815 gives 825 / 820, column 1. Points outside the grid are pulled to
  // its nearest column or first row.
  const int64_t col = std::clamp<int64_t>((static_cast<int64_t>(p.X) - first.Left + PageGap / 2) / stepX, 0,
                                          View.Columns - 1);
  const int64_t row = std::max<int64_t>((static_cast<int64_t>(p.Y) - first.Top + PageGap / 2) / stepY, 0);
  int64_t index = std::min<int64_t>(row * View.Columns + col, INT32_MAX);
  // Pages are built one at a time until the wanted one exists. The break ends the loop when a call
  // adds no page, which would otherwise repeat for ever.
  while (index >= doc.PageCount() && !doc.StateFlag(dsAllPagesBuilt)) {
    const int32_t before = doc.PageCount();
    Host.BeginBusy();
    doc.Paginate(before, before, before);
    Host.EndBusy();
    if (doc.PageCount() == before) break;
  }
  // Returns before Page is set; the mouse handlers compare Page with NONE before they use the
  // caret.
  if (doc.PageCount() == 0) return h;
  if (index >= doc.PageCount()) index = doc.PageCount() - 1;
  TPage& page = doc.GetPages(static_cast<int32_t>(index));
  if (page.LineCount() == 0) return h;
  const TRect pr = View.PageRect(page.Index);
  const bool onPage = pr.Contains(p);
  h.Page = page.Index;

  // The line: points above the first line count as on it, below the last as on the last.
  const int64_t yLayout = (static_cast<int64_t>(std::clamp(p.Y, pr.Top, pr.Bottom - 1)) - pr.Top) * 100 / zoom;
  int32_t li = 0;
  int area = haText;
  if (yLayout < page.GetPageLines(0).Top) {
    area = haTopBand;
  } else {
    // The last line is the default, so a point below all of them falls on it and is then marked as
    // below.
    li = page.LineCount() - 1;
    for (int32_t i = 0; i < page.LineCount(); ++i) {
      const TParLine& l = page.GetPageLines(i);
      if (yLayout < static_cast<int64_t>(l.Top) + l.Height) {
        li = i;
        break;
      }
    }
    const TParLine& l = page.GetPageLines(li);
    if (yLayout >= static_cast<int64_t>(l.Top) + l.Height) area = haBelowLastLine;
  }
  const TParLine& line = page.GetPageLines(li);
  const int32_t parIndex = line.Paragraph->Index;
  // Measured from the left margin, and therefore negative inside it. The same distance is needed
  // in view pixels for the margin test and in precise units for comparison with the line's
  // character edges.
  const int64_t xView = static_cast<int64_t>(std::clamp(p.X, pr.Left, pr.Right - 1)) - pr.Left - pp.MarginLeftView;
  const int64_t xPrecise = xView * 100 * PreciseScale / zoom;
  const int64_t lineStartView = static_cast<int64_t>(line.X(0)) * zoom / (100 * PreciseScale);
  // On a paragraph's last line this leaves out the end mark, so the mark is neither a cell under
  // the mouse nor part of the line's width.
  const int32_t lastEdge = line.IsLastLine() && line.Count > 0 ? line.Count - 1 : line.Count;
  if (area == haText) {
    // Ten layout pixels in front of the text still count as text, so a slightly misplaced click at
    // the line's start does not select the whole line.
    if (xView < lineStartView - LayoutToView(10, zoom))
      area = haLeftMargin;
    else if (xPrecise > line.X(lastEdge))
      area = haRightOfLine;
  }
  // Only the area says that the point misses the page. The caret is filled all the same from the
  // clamped point, so a drag that leaves the page goes on selecting.
  h.Area = onPage ? area : haNoPage;

  const int32_t xPx = static_cast<int32_t>(std::clamp<int64_t>(xPrecise / PreciseScale, -kMaxPreciseMagnitude,
                                                               kMaxPreciseMagnitude));
  const int32_t at = PosFromX(line, xPx);
  // Line, Page and X are known here and filled in directly; DragSelectTo and MouseDown read Line
  // without calling ResolvePos.
  h.Caret = TTextPos(parIndex, line.FirstPos + at, line.IndexInParagraph());
  h.Caret.Line = line.IndexInParagraph();
  h.Caret.Page = page.Index;
  h.Caret.X = line.X(std::clamp(at, 0, line.Count));

  // The character cell under the mouse (x clamped to the line's extent).
  h.CharPos = TTextPos(NONE, NONE);
  if (lastEdge > 0) {
    // The cell is the first one whose right edge lies beyond x. A point left of the line thus
    // gives cell 0, and one right of it keeps the last cell set here.
    int32_t cell = lastEdge - 1;
    for (int32_t i = 0; i < lastEdge; ++i) {
      if (xPrecise < line.X(i + 1)) {
        cell = i;
        break;
      }
    }
    const int32_t off = line.FirstPos + cell;
    const TParagraph& par = *line.Paragraph;
    const uint8_t c = par.CharAt(off);
    h.Attrs = par.CharAttrsAtConst(off + 1);
    // On a space CharPos stays NONE, and the selection, object and link fields keep their
    // defaults; callers that need a position there use Caret.
    if (c != ' ') {
      h.CharPos = TTextPos(parIndex, off, line.IndexInParagraph());
      h.InSelection = doc.HasSelection() && InRange(h.CharPos, doc.Selection());
      if (c == skPicture || c == skObject) {
        h.OnObject = true;
        const int32_t top = pr.Top + LayoutToView(line.Top, zoom);
        // The picture stands on the baseline at its own height.
        const int32_t baseline = top + LayoutToView(line.SpaceBeforePx() + line.Ascent, zoom);
        const TObjectExtent ext = ObjectExtentOf(doc.EmbeddedAt(par.ObjectAt(off)));
        h.ObjectRect = {pr.Left + pp.MarginLeftView + static_cast<int32_t>(static_cast<int64_t>(line.X(cell)) * zoom / 800),
                        baseline - ClampToInt32(ScaledObjectSize(ext.Height, ext.ScaleY, doc.ZoomDpiY)),
                        pr.Left + pp.MarginLeftView + static_cast<int32_t>(static_cast<int64_t>(line.X(cell + 1)) * zoom / 800),
                        baseline};
        // Handles exist only while the object is the whole selection. They are numbered 1 to 8 row
        // by row from the top left, and kHandleX, kHandleY and the sizing cursor tables rely on
        // that order.
        if (doc.IsSingleObject(doc.Selection()) && SamePos(doc.SelStart, h.CharPos)) {
          const TRect& o = h.ObjectRect;
          const TPoint centres[8] = {{o.Left, o.Top},
                                     {(o.Left + o.Right) / 2, o.Top},
                                     {o.Right, o.Top},
                                     {o.Left, (o.Top + o.Bottom) / 2},
                                     {o.Right, (o.Top + o.Bottom) / 2},
                                     {o.Left, o.Bottom},
                                     {(o.Left + o.Right) / 2, o.Bottom},
                                     {o.Right, o.Bottom}};
          int64_t best = INT64_MAX;
          for (int i = 0; i < 8; ++i) {
            const int64_t dx = p.X - centres[i].X, dy = p.Y - centres[i].Y;
            // A handle is hit within 6 pixels in both directions. On a small object several can
            // match, so the nearest one wins.
            if (std::llabs(dx) <= 6 && std::llabs(dy) <= 6 && dx * dx + dy * dy < best) {
              best = dx * dx + dy * dy;
              h.Handle = i + 1;
            }
          }
        }
      }
      h.LinkRange = doc.LinkAt(h.CharPos);
      h.OnLink = !RangeEmpty(h.LinkRange) && InRange(h.CharPos, h.LinkRange);
    }
  }
  return h;
}

// ---- selections ----

void TDocumentController::ExtendSelectionTo(const TTextPos& position) {
  TDocument& doc = Document;
  // A drag keeps the point it started from; the selection's own anchor may have moved to a word edge.
  const TTextPos anchor = (MouseState & msSelecting) ? FDragAnchor : SelectionAnchor(doc);
  // Only paragraph, offset and hint are taken over; resolved values such as Page and X are not
  // carried into the selection.
  TTextPos p(position.Paragraph, position.Offset, position.LineHint);
  if (!SelWholeWords && SelectUnit != suWords) {
    // Many mouse moves stay on the same character; leaving here spares them a new selection and
    // caret.
    if (doc.HasSelection() && SamePos(MovingEnd(doc), p)) return;
    SelectRange(anchor, p);
    return;
  }
  const bool backwards = ComparePos(p, anchor) < 0;
  TTextPos s = MinPos(anchor, p), e = MaxPos(anchor, p);
  // The double-clicked word stays selected whichever way the drag goes, even when the mouse comes
  // back into the middle of it.
  if (SelectUnit == suWords && !RangeEmpty(WordAnchor)) {
    s = MinPos(s, WordAnchor.Start);
    e = MaxPos(e, WordAnchor.End);
  }
  // An end at a paragraph's start becomes the end of the paragraph before, and a start behind the
  // end mark becomes the next paragraph's start. Otherwise the word search would look at a
  // paragraph of which nothing is selected.
  if (e.Offset == 0 && e.Paragraph > 0) e = TTextPos(e.Paragraph - 1, doc.GetParagraphs(e.Paragraph - 1).Length());
  if (s.Offset >= doc.GetParagraphs(s.Paragraph).Length() && s.Paragraph + 1 < doc.ParagraphCount())
    s = TTextPos(s.Paragraph + 1, 0);
  if (ComparePos(s, e) < 0) {
    const TTextRange ws = doc.WordAt(s);
    // The end is exclusive, so the last selected character stands one before it. With offset 0
    // there is none, and this position is not used.
    const TTextPos last(e.Paragraph, e.Offset - 1);
    const TTextRange we = e.Offset > 0 ? doc.WordAt(last) : TTextRange();
    const bool sInWord = InRange(s, ws);
    const bool eInWord = e.Offset > 0 && InRange(last, we);
    const bool sameWord = sInWord && eInWord && SamePos(ws.Start, we.Start) && SamePos(ws.End, we.End);
    // Within one word the selection stays exact to the character; once it touches a second word
    // both ends grow. In "one two", a drag from 1 to 2 selects just that character, while a drag
    // from 1 to 5 becomes 0 to 7.
    if (!sameWord) {
      if (sInWord) s = ws.Start;
      const uint8_t before = e.Offset > 0 ? doc.GetParagraphs(e.Paragraph).CharAt(e.Offset - 1) : 0;
      if (eInWord && ComparePos(e, we.End) < 0 && !IsBreakChar(before)) e = we.End;
    }
  }
  const TTextPos& fixed = backwards ? e : s;
  const TTextPos& moving = backwards ? s : e;
  if (RangesEqual(doc.Selection(), TTextRange(s, e)) && doc.HasSelection()) return;
  doc.SetSelection(fixed.Paragraph, fixed.Offset, moving.Paragraph, moving.Offset);
  MoveCaretTo(moving);
}

void TDocumentController::StartSelecting(int unit) {
  SelectUnit = unit;
  // With no drag under way, the anchor is read from the selection or, without one, from the caret.
  // The callers therefore set both before they call this.
  FDragAnchor = SelectionAnchor(Document);
  MouseState |= msSelecting;
  Host.SetCapture();
}

void TDocumentController::DragSelectTo(TPoint window) {
  const TDocHitInfo hit = HitTest(window);
  if (hit.Page == NONE) return;
  TDocument& doc = Document;
  switch (SelectUnit) {
    case suLines: {
      const int32_t ap = LineAnchor.Paragraph, al = LineAnchor.Line;
      const int32_t hp = hit.Caret.Paragraph, hl = hit.Caret.Line;
      const bool back = hp < ap || (hp == ap && hl < al);
      const TParLine& a = doc.GetParagraphs(ap).GetLines(al);
      const TParLine& b = doc.GetParagraphs(hp).GetLines(hl);
      const TTextPos aStart(ap, a.FirstPos, al), aEnd(ap, a.FirstPos + a.Count, al);
      const TTextPos bStart(hp, b.FirstPos, hl), bEnd(hp, b.FirstPos + b.Count, hl);
      if (back)
        SelectRange(aEnd, bStart);
      else
        SelectRange(aStart, bEnd);
      break;
    }
    case suParagraphs: {
      const int32_t ap = ParagraphAnchor, hp = hit.Caret.Paragraph;
      if (hp < ap)
        SelectRange(TTextPos(ap, doc.GetParagraphs(ap).Length()), TTextPos(hp, 0));
      else
        SelectRange(TTextPos(ap, 0), TTextPos(hp, doc.GetParagraphs(hp).Length()));
      break;
    }
    case suSentences: {
      const TTextRange s = doc.SentenceAt(hit.Caret);
      if (ComparePos(s.Start, SentenceAnchor.Start) < 0)
        SelectRange(SentenceAnchor.End, s.Start);
      else
        SelectRange(SentenceAnchor.Start, MaxPos(s.End, SentenceAnchor.End));
      break;
    }
    default: ExtendSelectionTo(hit.Caret); break;
  }
}

// ---- mouse ----

bool TDocumentController::WithinDoubleClickTime() const {
  // Counts from the last double click, not from the last press, which is how MouseDown recognises
  // a third click.
  return Host.TickCount() - LastDblClickTime <= Host.DoubleClickTime();
}

void TDocumentController::MouseDown(const TMouseEvent& e) {
  TDocument& doc = Document;
  if (e.Button == mbRight) {
    if (MouseMode == mmMagnifier) {
      Magnify(e, false);
      return;
    }
    if (MouseMode == mmHand && doc.PreviewMode) {
      PanStartScroll = View.Scroll;
      PanStartMouse = e.Pos;
      MouseState |= msPanning;
      Host.SetCursor(crFist);
      Host.SetCapture();
      return;
    }
    // A right click gives up whatever the left button had begun and leaves special mouse modes,
    // except format by template, which lasts through it.
    CancelMode();
    if (MouseMode != mmFormatByTemplate) MouseMode = mmNormal;
    const TDocHitInfo hit = HitTest(e.Pos);
    if (hit.Page == NONE) return;
    if (hit.OnObject) {
      doc.SetSelection(hit.CharPos.Paragraph, hit.CharPos.Offset, hit.CharPos.Paragraph, hit.CharPos.Offset + 1);
      MoveCaretTo(hit.CharPos);
      Host.PopupMenus({"OBJECTMENU", "CLIPBOARDMENU"}, e.Pos);
      return;
    }
    // A right click inside the selection keeps it, so that the menu acts on the selected text;
    // elsewhere the caret moves there first.
    if (!hit.InSelection) {
      doc.SetSelection(hit.Caret.Paragraph, hit.Caret.Offset, hit.Caret.Paragraph, hit.Caret.Offset);
      MoveCaretTo(hit.Caret);
    }
    if (doc.IsSingleObject(doc.Selection()))
      Host.PopupMenus({"OBJECTMENU", "CLIPBOARDMENU"}, e.Pos);
    else
      Host.PopupMenus({"TEXTFORMATMENU", "CLIPBOARDMENU"}, e.Pos);
    return;
  }
  if (e.Button != mbLeft) return;
  DesiredX = NONE;
  PageJumpAnchor = TRect{};
  if (MouseMode == mmHand) {
    // MouseMove works out the scroll from these two starting values and not from the step before,
    // so rounding or clamping on the way does not add up.
    PanStartScroll = View.Scroll;
    PanStartMouse = e.Pos;
    MouseState |= msPanning;
    Host.SetCursor(crFist);
    Host.SetCapture();
    Host.PlayEvent(10040);
    return;
  }
  if (MouseMode == mmMagnifier) {
    Magnify(e, true);
    return;
  }
  const bool shift = (e.Shift & ssShift) != 0, ctrl = (e.Shift & ssCtrl) != 0, alt = (e.Shift & ssAlt) != 0;
  // Column selection (Alt, Alt+Ctrl, Alt+Ctrl+Shift) waits for the block operations.
  if (alt && !(shift && !ctrl)) return;
  if (MouseMode != mmFormatByTemplate) Host.PlayEvent(13000);
  const TDocHitInfo hit = HitTest(e.Pos);
  if (hit.Page == NONE) return;

  // Shift extends from the existing anchor. The unit goes back to characters and the word anchor
  // is cleared first, or an earlier double click would still widen the drag that follows.
  if (shift) {
    const TTextPos anchor = SelectionAnchor(doc);
    SelectUnit = suChars;
    WordAnchor = TTextRange();
    SelectRange(anchor, hit.Caret);
    StartSelecting(suChars);
    return;
  }
  // Ctrl selects everything in the margin, opens a link, or selects the sentence. Inside a
  // selection it is left to the drag code below, where it means copying.
  if (ctrl && !hit.InSelection) {
    if (hit.Area == haLeftMargin) {
      doc.SelectAll();
      return;
    }
    if (hit.OnLink) {
      const TParagraph& par = doc.GetParagraphs(hit.LinkRange.Start.Paragraph);
      // The text holds one byte per character, so offsets serve as byte positions. Taking the
      // length from the two offsets needs a link that stays in one paragraph.
      const std::string text(reinterpret_cast<const char*>(par.PlainText.Data()) + hit.LinkRange.Start.Offset,
                             static_cast<size_t>(hit.LinkRange.End.Offset - hit.LinkRange.Start.Offset));
      Host.RunCommand(cmOpenLink, text);
      Host.PlayEvent(10140);
      return;
    }
    SentenceAnchor = doc.SentenceAt(hit.Caret);
    SelectRange(SentenceAnchor.Start, SentenceAnchor.End);
    StartSelecting(suSentences);
    return;
  }
  if (hit.Area == haLeftMargin) {
    // A press soon after a double click is the third click: in the margin it selects the whole
    // document, inside a selection the paragraph.
    if (WithinDoubleClickTime()) {
      doc.SelectAll();
      return;
    }
    LineAnchor = hit.Caret;
    const TParLine& l = doc.GetParagraphs(hit.Caret.Paragraph).GetLines(hit.Caret.Line);
    SelectRange(TTextPos(hit.Caret.Paragraph, l.FirstPos, hit.Caret.Line),
                TTextPos(hit.Caret.Paragraph, l.FirstPos + l.Count, hit.Caret.Line));
    StartSelecting(suLines);
    return;
  }
  if (hit.InSelection) {
    if (WithinDoubleClickTime()) {
      ParagraphAnchor = hit.Caret.Paragraph;
      const int32_t pi = hit.Caret.Paragraph;
      SelectRange(TTextPos(pi, 0), TTextPos(pi, doc.GetParagraphs(pi).Length()));
      StartSelecting(suParagraphs);
      return;
    }
    // Tested before dragging, because a selected object's handles lie inside the selection and
    // would otherwise start a drag of the object.
    if (hit.Handle != 0) {
      StartResize(hit, e.Pos);
      return;
    }
    if (DragDrop) {
      // The press may begin a drag or be a plain click, so the selection stays for now.
      // FClickOnlySetCaret holds until the mouse reaches another position, and MouseUp then
      // decides whether to drop the selection.
      MouseState |= msDragPending;
      if (ctrl) MouseState |= msDragCopy;
      FPendingClickPos = hit.Caret;
      FClickOnlySetCaret = true;
      Host.SetCapture();
      MoveCaretTo(hit.Caret);
      return;
    }
  }
  if (hit.OnObject && !hit.InSelection) {
    doc.SetSelection(hit.CharPos.Paragraph, hit.CharPos.Offset, hit.CharPos.Paragraph, hit.CharPos.Offset + 1);
    Document.SetCaret(hit.CharPos);
    return;
  }
  WordAnchor = TTextRange();
  // Empties the selection and puts the caret at the click; without a selection, StartSelecting
  // takes that caret as the drag's anchor.
  doc.SetSelection(hit.Caret.Paragraph, hit.Caret.Offset, hit.Caret.Paragraph, hit.Caret.Offset);
  MoveCaretTo(hit.Caret);
  StartSelecting(suChars);
}

void TDocumentController::MouseDoubleClick(const TMouseEvent& e) {
  TDocument& doc = Document;
  if (e.Button == mbRight) {
    if (MouseMode == mmMagnifier) Magnify(e, false);
    return;
  }
  if (e.Button != mbLeft || MouseMode == mmHand) return;
  if (MouseMode == mmMagnifier) {
    Magnify(e, true);
    return;
  }
  if (MouseMode != mmFormatByTemplate) Host.PlayEvent(13100);
  const TDocHitInfo hit = HitTest(e.Pos);
  if (hit.Page == NONE || hit.Area == haNoPage) {
    Host.RunCommand(cmOutsidePageDoubleClick);
    return;
  }
  if (hit.Area == haLeftMargin) {
    const int32_t pi = hit.Caret.Paragraph;
    ParagraphAnchor = pi;
    SelectRange(TTextPos(pi, 0), TTextPos(pi, doc.GetParagraphs(pi).Length()));
    StartSelecting(suParagraphs);
    LastDblClickTime = Host.TickCount();
    return;
  }
  if (hit.OnObject) {
    doc.SetSelection(hit.CharPos.Paragraph, hit.CharPos.Offset, hit.CharPos.Paragraph, hit.CharPos.Offset + 1);
    Document.SetCaret(hit.CharPos);
    Host.RunCommand(cmObjectDefault);
    return;
  }
  // CharPos names the character under the mouse, whereas Caret is the nearest edge and may already
  // belong to the next word. Caret steps in where CharPos is unset, as on a space.
  const TTextPos at = hit.CharPos.Paragraph != NONE ? hit.CharPos : hit.Caret;
  TTextRange w = doc.WordAt(at);
  if (!InRange(at, w)) {
    const int32_t len = doc.GetParagraphs(at.Paragraph).Length();
    // Outside a word a single character is selected, and at the paragraph's end the range is cut
    // to its length.
    w = TTextRange(TTextPos(at.Paragraph, at.Offset), TTextPos(at.Paragraph, std::min(at.Offset + 1, len)));
  }
  WordAnchor = w;
  // The first click of the pair may have left a drag pending if it fell in the selection;
  // MouseMove would otherwise go on with both operations' bits set.
  MouseState &= ~(msDragPending | msDragCopy);
  SelectRange(w.Start, w.End);
  StartSelecting(suWords);
  LastDblClickTime = Host.TickCount();
}

void TDocumentController::UpdateAutoScroll(TPoint window) {
  // The point is kept because Timer repeats it while the mouse rests outside the text area. The
  // bit makes sure the timer is started only once per stay outside.
  AutoScrollPoint = window;
  if (!View.DocArea.Contains(window)) {
    if (!(MouseState & msAutoScroll)) {
      MouseState |= msAutoScroll;
      Host.StartTimer(tmAutoScroll, 15);
    }
  } else {
    StopAutoScroll();
  }
}

void TDocumentController::StopAutoScroll() {
  if (MouseState & msAutoScroll) Host.StopTimer(tmAutoScroll);
  MouseState &= ~msAutoScroll;
}

void TDocumentController::MouseMove(const TMouseEvent& e) {
  // Running operations come before the mouse modes, since the right button can pan in preview
  // while the mode's own cursor would otherwise be shown.
  if (MouseState & msResizing) {
    ResizeTo(e.Pos);
    return;
  }
  if (MouseState & msPanning) {
    // The text follows the hand, so the scroll moves against the mouse: from scroll 500, a move
    // from 200 to 150 gives 550.
    const TPoint target{PanStartScroll.X + PanStartMouse.X - e.Pos.X, PanStartScroll.Y + PanStartMouse.Y - e.Pos.Y};
    View.ScrollTo(target);
    Host.SetCursor(crFist);
    return;
  }
  if (MouseMode == mmHand) {
    Host.SetCursor(crHand);
    return;
  }
  if (MouseMode == mmMagnifier) {
    Host.SetCursor(crMagnifyingGlass);
    return;
  }
  if (MouseState & msSelecting) {
    UpdateAutoScroll(e.Pos);
    DragSelectTo(e.Pos);
    UpdateCursor(e);
    return;
  }
  if (MouseState & msDragPending) {
    UpdateAutoScroll(e.Pos);
    const TDocHitInfo hit = HitTest(e.Pos);
    // Once the mouse has reached another position the press is no longer a click, and coming back
    // does not make it one again.
    if (!SamePos(hit.Caret, FPendingClickPos)) FClickOnlySetCaret = false;
    if (!FClickOnlySetCaret && !(MouseState & msDragAnnounced)) {
      MouseState |= msDragAnnounced;
      Host.PlayEvent(10000);
    }
    Host.SetCursor((MouseState & msDragCopy) ? crDuplicateText : crDragText);
    return;
  }
  UpdateCursor(e);
}

// ---- object resizing ----

namespace {

// Which edges a handle moves: -1 the left (top) one, 1 the right (bottom) one, 0 none.
constexpr int kHandleX[9] = {0, -1, 0, 1, -1, 1, -1, 0, 1};
// Both tables are indexed by the handle number of HitTest, with entry 0 for no handle. Handle 3,
// the top right corner, gives 1 and -1, so the right and top edges move.
constexpr int kHandleY[9] = {0, -1, -1, -1, 0, 0, 1, 1, 1};

}  // namespace

void TDocumentController::StartResize(const TDocHitInfo& hit, TPoint window) {
  TDocument& doc = Document;
  const TEmbeddedData* obj = doc.EmbeddedAt(doc.ObjectAt(hit.CharPos));
  // Left before any state changes, so a missing object or handle leaves neither the resizing bit
  // nor the capture behind.
  if (!obj || hit.Handle < 1 || hit.Handle > 8) return;
  const TObjectExtent ext = ObjectExtentOf(obj);
  TResizeState& s = Resize;
  s = TResizeState{};
  s.At = hit.CharPos;
  s.Handle = hit.Handle;
  s.Start = s.Current = hit.ObjectRect;
  s.ScaleX = static_cast<int32_t>(ext.ScaleX);
  s.ScaleY = static_cast<int32_t>(ext.ScaleY);
  const int64_t naturalW = std::max<int64_t>(ScaledObjectSize(ext.Width, 100, doc.ZoomDpiX), 1);
  const int64_t naturalH = std::max<int64_t>(ScaledObjectSize(ext.Height, 100, doc.ZoomDpiY), 1);
  // The limits are 5 percent and ten times the size at scale 100, matching the 5 to 1000 that
  // ResizeScales allows. A natural width of 200 may thus run from 10 to 2000; the lower limit is
  // at least one pixel.
  s.MinW = ClampToInt32(std::max<int64_t>(naturalW * 5 / 100, 1));
  s.MinH = ClampToInt32(std::max<int64_t>(naturalH * 5 / 100, 1));
  s.MaxW = ClampToInt32(naturalW * 10);
  s.MaxH = ClampToInt32(naturalH * 10);
  const TRect& r = s.Start;
  const TPoint handle{kHandleX[s.Handle] < 0 ? r.Left : kHandleX[s.Handle] > 0 ? r.Right : (r.Left + r.Right) / 2,
                      kHandleY[s.Handle] < 0 ? r.Top : kHandleY[s.Handle] > 0 ? r.Bottom : (r.Top + r.Bottom) / 2};
  const TPoint mouse = View.ToArea(window);
  // Handles can be hit a few pixels off centre. The distance is stored and added back on each
  // move, so the edge does not jump on the press: a handle at 300 grabbed at 297 keeps an offset
  // of 3.
  s.Offset = {handle.X - mouse.X, handle.Y - mouse.Y};
  MouseState |= msResizing;
  Host.SetCapture();
  ResizeTo(window);
}

void TDocumentController::ResizeTo(TPoint window) {
  TResizeState& s = Resize;
  const TPoint m = View.ToArea(window);
  const TPoint p{m.X + s.Offset.X, m.Y + s.Offset.Y};
  const int hx = kHandleX[s.Handle], hy = kHandleY[s.Handle];
  const int64_t startW = std::max(s.Start.Width(), 1), startH = std::max(s.Start.Height(), 1);
  // The edge opposite the handle stays fixed and the size is measured from it. Dragging across
  // that edge gives a negative size, which the limits below correct. A direction the handle does
  // not move keeps its starting size.
  int64_t w = hx < 0 ? int64_t{s.Start.Right} - p.X : hx > 0 ? int64_t{p.X} - s.Start.Left : startW;
  int64_t h = hy < 0 ? int64_t{s.Start.Bottom} - p.Y : hy > 0 ? int64_t{p.Y} - s.Start.Top : startH;
  if (hx != 0 && hy != 0) {
    // A corner keeps the proportions: the dimension that grew relatively more decides.
    double f = std::max(static_cast<double>(w) / startW, static_cast<double>(h) / startH);
    // One factor has to satisfy both dimensions, so the stricter of each pair of limits counts.
    // The inner min keeps the lower bound from passing the upper one, which std::clamp does not
    // permit. Starting from 200 by 100, a mouse size of 300 by 120 gives factors 1.5 and 1.2,
    // hence 300 by 150.
    const double lo = std::max(static_cast<double>(s.MinW) / startW, static_cast<double>(s.MinH) / startH);
    const double hi = std::min(static_cast<double>(s.MaxW) / startW, static_cast<double>(s.MaxH) / startH);
    f = std::clamp(f, std::min(lo, hi), hi);
    w = std::llround(startW * f);
    h = std::llround(startH * f);
  }
  w = std::clamp<int64_t>(w, s.MinW, std::max(s.MinW, s.MaxW));
  h = std::clamp<int64_t>(h, s.MinH, std::max(s.MinH, s.MaxH));
  // Built from the starting rectangle each time, so only the dragged edges move and earlier moves
  // leave no trace.
  TRect r = s.Start;
  if (hx < 0) r.Left = ClampToInt32(int64_t{r.Right} - w);
  if (hx > 0) r.Right = ClampToInt32(int64_t{r.Left} + w);
  if (hy < 0) r.Top = ClampToInt32(int64_t{r.Bottom} - h);
  if (hy > 0) r.Bottom = ClampToInt32(int64_t{r.Top} + h);
  s.Current = r;
  SetResizeFeedback(r);
  int32_t sx = 100, sy = 100;
  // MouseUp uses the same calculation, so the percentages shown are the ones it passes on.
  ResizeScales(sx, sy);
  Host.ShowStatusText(FormatMsg(1040, sx, sy));
  static constexpr int sizing[9] = {crArrow, crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE,
                                    crSizeWE, crSizeNESW, crSizeNS, crSizeNWSE};
  Host.SetCursor(sizing[s.Handle]);
}

void TDocumentController::ResizeScales(int32_t& scaleX, int32_t& scaleY) const {
  const TResizeState& s = Resize;
  const auto scaled = [](int32_t scale, int32_t now, int32_t start) {
    // An unchanged dimension returns its scale untouched, without rounding or limits, so that
    // dragging a side handle cannot alter the other direction.
    if (now == start) return scale;
    // Rounds to the nearest percent: scale 50 with a width going from 200 to 303 gives (30300 +
    // 200) / 400, that is 76.
    const int64_t v = (int64_t{scale} * now * 2 + std::max(start, 1)) / (int64_t{std::max(start, 1)} * 2);
    return static_cast<int32_t>(std::clamp<int64_t>(v, 5, 1000));
  };
  scaleX = scaled(s.ScaleX, s.Current.Width(), s.Start.Width());
  scaleY = scaled(s.ScaleY, s.Current.Height(), s.Start.Height());
}

// The dotted frame that shows the new size, in window pixels; empty: none.
void TDocumentController::SetResizeFeedback(const TRect& area) {
  // Only four strips one pixel wide are repainted, not the object inside. The old frame is
  // invalidated before the new one replaces it, or its lines would stay on the screen; an empty
  // area just removes it.
  const auto invalidateFrame = [this](const TRect& r) {
    if (r.Empty()) return;
    Host.Invalidate({r.Left, r.Top, r.Right, r.Top + 1});
    Host.Invalidate({r.Left, r.Bottom - 1, r.Right, r.Bottom});
    Host.Invalidate({r.Left, r.Top, r.Left + 1, r.Bottom});
    Host.Invalidate({r.Right - 1, r.Top, r.Right, r.Bottom});
  };
  invalidateFrame(View.ResizeFeedback);
  View.ResizeFeedback = area.Empty() ? TRect{} : View.ToWindow(area);
  invalidateFrame(View.ResizeFeedback);
}

void TDocumentController::UpdateCursor(const TMouseEvent& e) {
  const bool fbt = MouseMode == mmFormatByTemplate;
  if (!View.DocArea.Contains(e.Pos)) return;
  const TDocHitInfo hit = HitTest(e.Pos);
  int cursor = fbt ? crFormatByTemplateNormalArrow : crArrow;
  if (hit.Area == haLeftMargin) {
    cursor = fbt ? crFormatByTemplateSelectLine : crSelectLine;
  } else if (hit.Area == haText || hit.Area == haTopBand || hit.Area == haBelowLastLine || hit.Area == haRightOfLine) {
    if (hit.InSelection) {
      static constexpr int sizing[9] = {crArrow, crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE,
                                        crSizeWE, crSizeNESW, crSizeNS, crSizeNWSE};
      // With handle 0 this is the arrow, the cursor for text that can be dragged.
      cursor = sizing[hit.Handle];
    } else if (hit.OnObject) {
      cursor = crSelectObject;
    } else if (hit.OnLink && (e.Shift & ssCtrl)) {
      cursor = crFinger;
    } else {
      // The caret cursors are numbered so that italic adds 1, bold 2 and format by template 8;
      // bold italic text in that mode gives an offset of 11. Attributes other than 1 count as off.
      cursor = crNormalCaret + 2 * (hit.Attrs[caBold] == 1 ? 1 : 0) + (hit.Attrs[caItalic] == 1 ? 1 : 0) + (fbt ? 8 : 0);
    }
  }
  Host.SetCursor(cursor);
}

void TDocumentController::MouseUp(const TMouseEvent& e) {
  if (e.Button != mbLeft) {
    if (MouseState & msPanning) CancelMode();
    return;
  }
  if (MouseState & msResizing) {
    ResizeTo(e.Pos);
    int32_t sx = 100, sy = 100;
    ResizeScales(sx, sy);
    const TTextPos at = Resize.At;
    const bool changed = sx != Resize.ScaleX || sy != Resize.ScaleY;
    // The operation is ended first, so the handler changes the document with the frame gone and
    // the capture released. The position and scales it needs were taken beforehand.
    CancelMode();
    if (changed && ObjectScaleHandler) ObjectScaleHandler(at, sx, sy);
    return;
  }
  if (MouseState & msDragPending) {
    TDocument& doc = Document;
    const TDocHitInfo hit = HitTest(e.Pos);
    if (FClickOnlySetCaret || hit.InSelection) {
      // A click in the selection, or a drop inside it: the selection goes.
      const TTextPos at = FClickOnlySetCaret ? FPendingClickPos : hit.Caret;
      doc.SetSelection(at.Paragraph, at.Offset, at.Paragraph, at.Offset);
      MoveCaretTo(at);
    }
    // Moving or copying the text to the drop point waits for the editing operations.
  }
  // Read before CancelMode clears the bit. The format is then applied only if the drag really
  // selected something.
  const bool selected = (MouseState & msSelecting) != 0;
  CancelMode();
  if (selected && MouseMode == mmFormatByTemplate && Document.HasSelection()) {
    Host.RunCommand(cmFormatByTemplate);
    Host.PlayEvent(10080);
  }
}

void TDocumentController::Wheel(const TWheelEvent& e) {
  WheelAccumulator += e.Delta;
  // Deltas are collected until they make a full notch of 120, so fine wheels work too: two of 60
  // scroll once, and -300 scrolls twice and leaves -60 for the next event.
  while (std::abs(WheelAccumulator) >= 120) {
    const int notch = WheelAccumulator > 0 ? 1 : -1;
    WheelAccumulator -= notch * 120;
    if (e.Shift & ssCtrl) {
      ZoomCommand(notch > 0, nullptr);
      continue;
    }
    // Shift moves by nine tenths of the view, otherwise by 16 pixels a line, so 3 lines make 48. A
    // positive notch means up and is therefore subtracted from the scroll.
    const int32_t amount = (e.Shift & ssShift) ? View.Height() * 9 / 10 : Host.WheelLines() * 16;
    View.ScrollTo({View.Scroll.X, ClampToInt32(static_cast<int64_t>(View.Scroll.Y) - notch * int64_t{amount})});
  }
}

void TDocumentController::ZoomCommand(bool in, const TZoomAnchor* anchor) {
  // Without an anchor the host gets the command first and the view zooms only if the host
  // declines. A zoom around a point goes straight to the view.
  if (!anchor && Host.RunCommand(in ? cmZoomIn : cmZoomOut)) return;
  View.ZoomStep(in, 10, anchor);
}

void TDocumentController::Magnify(const TMouseEvent& e, bool in) {
  TZoomAnchor anchor = View.AnchorAt(e.Pos);
  // A click that hits no page zooms around the centre of the document area instead.
  if (anchor.Page == NONE)
    anchor = View.AnchorAt({(View.DocArea.Left + View.DocArea.Right) / 2, (View.DocArea.Top + View.DocArea.Bottom) / 2});
  // Ctrl wins when both keys are held.
  const int32_t step = (e.Shift & ssCtrl) ? 10 : (e.Shift & ssShift) ? 100 : 25;
  Host.PlayEvent(in ? 10120 : 10100);
  View.ZoomStep(in, step, &anchor);
}

void TDocumentController::Timer(int id) {
  if (id != tmAutoScroll) return;
  // The timer can fire once more after the drag has ended; it is then stopped without scrolling.
  if (!(MouseState & (msSelecting | msDragPending))) {
    StopAutoScroll();
    return;
  }
  const TRect& a = View.DocArea;
  const TPoint m = AutoScrollPoint;
  // The step is 1.8 times the distance outside the area, rounded, so scrolling speeds up as the
  // mouse moves away: 1 pixel gives 2, 10 give 18, and negative distances mirror this. Right and
  // Bottom lie just outside the area, hence the + 1 that makes the first pixel beyond count as
  // distance 1.
  auto step = [](int32_t d) { return static_cast<int32_t>((static_cast<int64_t>(d) * 18 + (d > 0 ? 5 : -5)) / 10); };
  const int32_t dx = m.X < a.Left ? step(m.X - a.Left) : m.X >= a.Right ? step(m.X - a.Right + 1) : 0;
  const int32_t dy = m.Y < a.Top ? step(m.Y - a.Top) : m.Y >= a.Bottom ? step(m.Y - a.Bottom + 1) : 0;
  View.ScrollTo(View.ClampScroll({ClampToInt32(static_cast<int64_t>(View.Scroll.X) + dx),
                                  ClampToInt32(static_cast<int64_t>(View.Scroll.Y) + dy)}));
  // The mouse may be at rest, so its last point is sent again as a move; the selection then
  // follows the text scrolled under it.
  TMouseEvent move;
  move.Pos = m;
  MouseMove(move);
}

void TDocumentController::CancelMode() {
  StopAutoScroll();
  if (MouseState & msResizing) {
    SetResizeFeedback(TRect{});
    Host.ShowStatusText({});
  }
  if (MouseState & msPanning) Host.PlayEvent(10060);
  // Asked before the bits are cleared, as the answer would otherwise be lost. Only the lock key
  // warnings survive. The capture goes last, so that calls coming back from the host find no
  // operation running.
  const bool captured = Busy();
  MouseState &= (msCapsWarning | msNumWarning);
  FClickOnlySetCaret = false;
  if (captured) Host.ReleaseCapture();
}

// ---- scroll bars ----

void TDocumentController::ScrollBarChanged(TScrollBarKind bar, int32_t position) {
  if (bar == sbHorizontal) {
    View.ScrollTo({position, View.Scroll.Y});
  } else {
    const int64_t range = std::max<int64_t>(static_cast<int64_t>(View.Extent.Y) - View.Height(), 0);
    // In the last tenth of the scroll range a quarter more pages are built, at least one, so that
    // dragging on does not stop at the built part. With 40 pages the call runs until more than 50
    // exist or the document ends.
    if (position * int64_t{10} > range * 9 && !Document.StateFlag(dsAllPagesBuilt)) {
      const int32_t count = Document.PageCount();
      Host.BeginBusy();
      Document.Paginate(count, count + std::max(count / 4, 1), count);
      Host.EndBusy();
    }
    View.ScrollTo({View.Scroll.X, position});
  }
  Host.RefreshStatus();
}

std::string TDocumentController::TrackHintText(int32_t position, int32_t* pageOut) {
  TDocument& doc = Document;
  if (std::max(doc.PageCountHint, doc.PageCount()) <= 1) return {};
  const int64_t centre = static_cast<int64_t>(position) + View.Height() / 2;
  int64_t best = INT64_MAX;
  int32_t row = 0;
  for (int32_t r = 0; r < View.Rows; ++r) {
    const TRect pr = View.PageRect(static_cast<int32_t>(std::min<int64_t>(int64_t{r} * View.Columns, INT32_MAX)));
    const int64_t d = std::llabs((static_cast<int64_t>(pr.Top) + pr.Bottom) / 2 - centre);
    // Rows lie in order from top to bottom, so once the distance to the view's centre grows the
    // nearest row has been passed.
    if (d > best) break;
    best = d;
    row = r;
  }
  const int32_t page = static_cast<int32_t>(std::min<int64_t>(int64_t{row} * View.Columns, INT32_MAX));
  if (pageOut) *pageOut = page;
  std::string text = FormatMsg(6420, page + 1);
  // For a page not built yet the hint shows only its number; nothing is paginated while the thumb
  // is dragged.
  if (page < doc.PageCount()) {
    const TPage& p = doc.GetPages(page);
    auto isHeading = [&](const TParagraph& par) {
      const int32_t style = par.Attrs[paStyle];
      return doc.Styles && doc.Styles->IsStyle(style) && doc.Styles->GetStyles(style).IsHeading();
    };
    const TParagraph* heading = nullptr;
    for (const TParOnPageInfo& info : p.ParInfos)
      if (isHeading(*info.Paragraph)) {
        heading = info.Paragraph;
        break;
      }
    // A page without a heading of its own takes the nearest one before it, searching back from the
    // paragraph ahead of the page's first.
    if (!heading && p.ParInfoCount() > 0) {
      for (int32_t i = p.ParInfos.front().Paragraph->Index - 1; i >= 0 && !heading; --i)
        if (isHeading(doc.GetParagraphs(i))) heading = &doc.GetParagraphs(i);
    }
    if (heading) {
      text += '\n';
      text += HeadingText(*heading);
    }
  }
  return text;
}

void TDocumentController::VerThumbTrack(int32_t position) {
  int32_t page = NONE;
  const std::string text = TrackHintText(position, &page);
  // The host is told only when the page changes, not at every pixel of the thumb. VerThumbReleased
  // resets the stored page, so the next drag shows its hint even on the same page.
  if (text.empty() || page == TrackHintPage) return;
  TrackHintPage = page;
  TrackHintTextShown = text;
  MouseState |= msTrackHint;
  Host.ShowTrackHint(text, View.DocArea.Top);
}

void TDocumentController::VerThumbReleased() {
  if (MouseState & msTrackHint) Host.ShowTrackHint({}, 0);
  MouseState &= ~msTrackHint;
  TrackHintPage = NONE;
  TrackHintTextShown.clear();
}

// ---- focus ----

void TDocumentController::FocusIn() { View.FocusIn(); }

void TDocumentController::FocusOut() {
  // The button may be released in another window, so a running drag is given up before the view
  // reacts to the lost focus.
  CancelMode();
  View.FocusOut();
}

}  // namespace qm
