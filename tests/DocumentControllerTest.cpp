/*
 * Feeds keys, mouse events, wheel turns and timer ticks to the view's controller and checks the
 * resulting selection, caret, scroll position, zoom and calls to the host. The fixtures share Doc,
 * View, Ctl and Host: text is set first, Open then makes the view ready, and events follow. Sel()
 * turns the caret or selection into text such as "0:5-0:9", which most checks compare. Time and
 * timers are driven by hand through Host.Now and Ctl->Timer, so nothing waits on a real clock.
 */
#include <gtest/gtest.h>

#include <array>

#include "tests/ViewTestSupport.h"

namespace qm::test {
namespace {

// Lines: 0:0 "aaaa bbbb " | 0:10 "cccc dddd¶" | 1:0 "ee ff¶" | 2:0 "gg↵" | 2:3 "hh¶"
class TKeyNavigationTest : public TViewFixture {
protected:
  // A line break and an end mark each take one offset. Paragraph 0 thus has its end mark at 19 and
  // ends at 20, and paragraph 2 ends at 6.
  void SetUp() override {
    Set(0, "aaaa bbbb cccc dddd{P}");
    Set(1, "ee ff{P}");
    Set(2, "gg{L}hh{P}");
    Open();
  }
  void CaretAt(int32_t par, int32_t off) {
    Doc.SetSelection(par, off, par, off);
    Doc.SetCaretAt(par, off, LaterLine);
  }
};

struct TNavCase {
  const char* Name;
  int32_t Par, Off;        // caret before
  int32_t SelFrom = -1;    // with a selection (par of Off .. SelFrom..) when >= 0: Off..SelFrom in Par
  int32_t Key;
  uint32_t Shift;
  const char* Expected;  // Sel(): caret "p:o" or selection "p:o-p:o"
};

// Down from 0:17 starts in column 7 of the second line. The next line, "ee ff", has five
// characters, so the caret stops at 1:5. Plain movement stays before the last end mark, while
// Shift can take it into the selection: Ctrl+Down gives 2:5, Ctrl+Shift+End reaches 2:6.
TEST_F(TKeyNavigationTest, KeyTable) {
  const TNavCase cases[] = {
      {"Left from a paragraph start goes to the end mark before", 1, 0, -1, vkLeft, 0, "0:19"},
      {"Right from the end mark goes to the next paragraph", 0, 19, -1, vkRight, 0, "1:0"},
      {"Shift+Right at the end mark selects it", 0, 19, -1, vkRight, ssShift, "0:19-0:20"},
      {"Right collapses a selection to its end", 0, 2, 5, vkRight, 0, "0:5"},
      {"Left collapses a selection to its start", 0, 2, 5, vkLeft, 0, "0:2"},
      {"Ctrl+Right to the next word", 0, 1, -1, vkRight, ssCtrl, "0:5"},
      {"Ctrl+Left to the word start", 0, 7, -1, vkLeft, ssCtrl, "0:5"},
      {"Up on the first line stays", 0, 3, -1, vkUp, 0, "0:3"},
      {"Shift+Up on the first line selects to the start", 0, 3, -1, vkUp, ssShift, "0:0-0:3"},
      {"Down keeps the column", 0, 3, -1, vkDown, 0, "0:13"},
      {"Down into a shorter last line stops before the end mark", 0, 17, -1, vkDown, 0, "1:5"},
      {"Down on the last line stays", 2, 4, -1, vkDown, 0, "2:4"},
      {"Shift+Down on the last line selects to the end", 2, 4, -1, vkDown, ssShift, "2:4-2:6"},
      {"Home", 0, 13, -1, vkHome, 0, "0:10"},
      {"End stops before the end mark", 0, 13, -1, vkEnd, 0, "0:19"},
      {"End stops before a line break", 2, 1, -1, vkEnd, 0, "2:2"},
      {"Ctrl+Home", 1, 3, -1, vkHome, ssCtrl, "0:0"},
      {"Ctrl+Shift+End selects to the end", 1, 3, -1, vkEnd, ssCtrl | ssShift, "1:3-2:6"},
      {"Ctrl+Up to the paragraph start", 1, 3, -1, vkUp, ssCtrl, "1:0"},
      {"Ctrl+Up at a paragraph start to the previous one", 1, 0, -1, vkUp, ssCtrl, "0:0"},
      {"Ctrl+Down to the next paragraph", 0, 3, -1, vkDown, ssCtrl, "1:0"},
      {"Ctrl+Down in the last paragraph to its end", 2, 1, -1, vkDown, ssCtrl, "2:5"},
      {"Alt+Left is not navigation", 0, 3, -1, vkLeft, ssAlt, "0:3"},
  };
  // The rows share one document, so each one places its own caret and does not build on the row
  // before.
  for (const TNavCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.SelFrom >= 0) {
      // CaretAt has to come first, because it sets an empty selection and would wipe out the one
      // made on the next line.
      CaretAt(c.Par, c.Off);
      Doc.SetSelection(c.Par, c.Off, c.Par, c.SelFrom);
    } else {
      CaretAt(c.Par, c.Off);
    }
    Key(c.Key, c.Shift);
    EXPECT_EQ(Sel(), c.Expected);
  }
}

TEST_F(TKeyNavigationTest, EndOfAWrappedLineShowsTheCaretOnThatLine) {
  CaretAt(0, 2);
  Key(vkEnd);
  EXPECT_EQ(Sel(), "0:10");
  EXPECT_EQ(Doc.Caret.Line, 0);
}

// The caret starts in column 7 and passes through shorter lines at 1:5 and 2:2. Going back up
// returns to 0:17 because the wanted x position is remembered, not taken from the shortened stops.
// A horizontal move forgets it.
TEST_F(TKeyNavigationTest, UpAndDownKeepTheDesiredColumn) {
  CaretAt(0, 17);
  Key(vkDown);
  Key(vkDown);
  EXPECT_EQ(Sel(), "2:2");  // before the line break
  Key(vkUp);
  Key(vkUp);
  EXPECT_EQ(Sel(), "0:17");
  Key(vkLeft);
  EXPECT_EQ(Ctl->DesiredX, NONE);
}

TEST_F(TKeyNavigationTest, ShiftRightGoesOnAfterTheEndMark) {
  CaretAt(0, 18);
  Key(vkRight, ssShift);
  Key(vkRight, ssShift);
  EXPECT_EQ(Sel(), "0:18-0:20");
  // 0:20 and 1:0 are the same place between two paragraphs, so the third press goes straight on to
  // 1:1. Two presses back therefore end at 0:19.
  Key(vkRight, ssShift);
  EXPECT_EQ(Sel(), "0:18-1:1");
  Key(vkLeft, ssShift);
  Key(vkLeft, ssShift);
  EXPECT_EQ(Sel(), "0:18-0:19");
}

TEST_F(TKeyNavigationTest, TypingAndEditingKeysGoToTheHooks) {
  std::string typed;
  Ctl->CharHandler = [&](char32_t c) { typed += static_cast<char>(c); };
  int edits = 0;
  // Returning true marks the key as handled, and KeyDown passes that on. The count of 1 comes from
  // Delete: the control character 8 given to Char reaches neither hook.
  Ctl->EditKeyHandler = [&](const TKeyEvent&) { return ++edits, true; };
  Ctl->Char('x');
  Ctl->Char(8);  // control characters are editing keys, not text
  EXPECT_TRUE(Ctl->KeyDown({0x2E, 0, false}));  // Delete
  EXPECT_EQ(typed, "x");
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(Sel(), "0:0");
}

class TPageKeysAndScrollingTest : public TViewFixture {
protected:
  // 40 paragraphs of two lines: 80 lines, six a page.
  void SetUp() override {
    Paragraphs(std::vector<int>(40, 2));
    // The height of 200 is the base for later numbers: a PgDn step is 90 % of it, 180 pixels.
    Host.Area = {0, 0, 300, 200};
    Open();
  }
};

TEST_F(TPageKeysAndScrollingTest, CtrlPageDownBuildsTheNextPage) {
  // Open lays out just the first page, and going to the next one builds it on demand. Six lines a
  // page are three paragraphs of two lines, so page index 1 begins at 3:0.
  ASSERT_EQ(Doc.PageCount(), 1);
  Key(vkNext, ssCtrl);
  EXPECT_EQ(Doc.PageCount(), 2);
  EXPECT_EQ(Doc.Caret.Page, 1);
  EXPECT_EQ(Sel(), "3:0");  // page 1 starts with the third paragraph
  EXPECT_EQ(View->Scroll.Y, View->PageRect(1).Top);
  Key(vkPrior, ssCtrl);
  EXPECT_EQ(Sel(), "0:0");
  EXPECT_EQ(View->Scroll.Y, View->PageRect(0).Top);
}

TEST_F(TPageKeysAndScrollingTest, PageDownMovesTheCaretWithTheView) {
  // The whole document is paginated first so that the extent covers all pages and the scroll step
  // is not cut short.
  Doc.PaginateAll();
  Doc.SetCaretAt(1, 3, NONE);
  const TPoint before = View->ToWindow(TPoint{Doc.CaretX, Doc.CaretY});
  Key(vkNext);
  EXPECT_EQ(View->Scroll.Y, 180);  // 90 % of the window
  const TPoint after = View->ToWindow(TPoint{Doc.CaretX, Doc.CaretY});
  // The caret must land on a line of text, so its height in the window may differ by up to 16
  // pixels after the scroll.
  EXPECT_NEAR(after.Y, before.Y, 16);
  EXPECT_GT(Doc.Caret.Paragraph, 0);
  EXPECT_TRUE(Host.FullRepaint());
  // At the bottom of the extent PgDn goes to the document end.
  View->ScrollTo({0, View->Extent.Y});
  Key(vkNext);
  EXPECT_EQ(Sel(), "39:16");
  // 16 is the offset before the last end mark. With nothing further down, Shift+PgDn takes in the
  // mark itself.
  Key(vkNext, ssShift);
  EXPECT_EQ(Sel(), "39:16-39:17");
}

TEST_F(TPageKeysAndScrollingTest, PageUpAtTheTopGoesToTheStart) {
  Doc.SetCaretAt(1, 5, NONE);
  // The view must already be at the top: with nothing left to scroll, PgUp moves the caret from
  // 1:5 to the document start.
  ASSERT_EQ(View->Scroll.Y, 0);
  Key(vkPrior);
  EXPECT_EQ(Sel(), "0:0");
}

// ---- mouse ----

class TMouseInputTest : public TKeyNavigationTest {};

TEST_F(TMouseInputTest, ClicksSelectWordsParagraphsAndLines) {
  Click(PointOf(0, 6));
  EXPECT_EQ(Sel(), "0:6");

  DoubleClick(PointOf(0, 6));
  EXPECT_EQ(Sel(), "0:5-0:9");  // "bbbb"
  // 200 ms is close enough for this click to continue the double click and take the paragraph. The
  // later pause of 2000 ms starts the count afresh.
  Host.Now += 200;
  Click(PointOf(0, 6));  // the third click
  EXPECT_EQ(Sel(), "0:0-0:20");

  Host.Now += 2000;
  Click(PointOf(0, 12));
  EXPECT_EQ(Sel(), "0:12");

  // Left of the line's start: the selection margin.
  const TPoint margin{PointOf(0, 12).X - 8 * 4, PointOf(0, 12).Y};
  // In the margin the steps are larger than in the text: one click takes the line, two the
  // paragraph, three the whole document.
  Click(margin);
  EXPECT_EQ(Sel(), "0:10-0:20");
  Host.Now += 2000;
  DoubleClick(margin);
  EXPECT_EQ(Sel(), "0:0-0:20");
  Host.Now += 100;
  Click(margin);  // a click right after a double click in the margin
  EXPECT_EQ(Sel(), "0:0-2:6");
}

TEST_F(TMouseInputTest, DoubleClickOnPunctuationSelectsTheCharacter) {
  Set(1, "ee, ff{P}");
  // Set replaces the text alone. The paragraph must be laid out, the pages rebuilt and the view's
  // grid updated, in this order, before PointOf can give positions for the new text.
  LayOutParagraph(Doc.GetParagraphs(1));
  Doc.PaginateAll();
  View->UpdatePageGrid();
  DoubleClick(PointOf(1, 2));
  EXPECT_EQ(Sel(), "1:2-1:3");
}

TEST_F(TMouseInputTest, ShiftAndCtrlClicks) {
  Set(1, "One two. Three four.{P}");
  LayOutParagraph(Doc.GetParagraphs(1));
  Doc.PaginateAll();
  View->UpdatePageGrid();
  Click(PointOf(0, 2));
  // Shift+click extends from the earlier caret to the exact offset, without rounding to whole
  // words.
  Click(PointOf(0, 7), ssShift);
  EXPECT_EQ(Sel(), "0:2-0:7");
  // "One two. " takes nine characters, so the sentence around offset 11 runs from 9 to 20 and
  // leaves out the end mark.
  Click(PointOf(1, 11), ssCtrl);
  EXPECT_EQ(Sel(), "1:9-1:20");  // the sentence "Three four."
}

TEST_F(TMouseInputTest, ClickInTheSelectionClearsItWhenNothingIsDragged) {
  Doc.SetSelection(0, 0, 0, 9);
  // Pressing inside a selection could begin dragging the text, so the decision waits for the
  // release. With no move in between, the caret goes to the pressed point.
  Ctl->MouseDown(Mouse(PointOf(0, 3)));
  EXPECT_TRUE(Doc.HasSelection());  // a drag may still start
  Ctl->MouseUp(Mouse(PointOf(0, 3)));
  EXPECT_EQ(Sel(), "0:3");
}

TEST_F(TMouseInputTest, DragSelectsByWordsAfterADoubleClick) {
  const TPoint at = PointOf(0, 6);
  Click(at);
  Host.Now += 100;
  // The double click itself starts the drag, without a separate MouseDown, and the word "bbbb" (5
  // to 9) becomes its fixed part.
  Ctl->MouseDoubleClick(Mouse(at));
  Ctl->MouseMove(Mouse(PointOf(0, 11)));
  EXPECT_EQ(Sel(), "0:5-0:14");  // "bbbb cccc": the word under the mouse is taken whole
  Ctl->MouseMove(Mouse(PointOf(0, 1)));
  EXPECT_EQ(Sel(), "0:0-0:9");
  // When the mouse passes to the left of the first word, the anchor switches to that word's end,
  // so "bbbb" stays selected in both directions.
  EXPECT_EQ(Doc.SelAnchor.Offset, 9);
  Ctl->MouseUp(Mouse(PointOf(0, 1)));
  EXPECT_FALSE(Host.Captured);
}

TEST_F(TMouseInputTest, DragSelectionTakesWholeWordsAroundItsStart) {
  Ctl->MouseDown(Mouse(PointOf(0, 7)));
  Ctl->MouseMove(Mouse(PointOf(0, 1)));
  EXPECT_EQ(Sel(), "0:0-0:9");
  Ctl->MouseMove(Mouse(PointOf(0, 12)));
  EXPECT_EQ(Sel(), "0:5-0:14");  // the drag still starts in "bbbb"
  // The setting is read during the drag. The exact press offset 7 is still known, so turning whole
  // words off gives 7 to 11 at once.
  Ctl->SelWholeWords = false;
  Ctl->MouseMove(Mouse(PointOf(0, 11)));
  EXPECT_EQ(Sel(), "0:7-0:11");
  Ctl->MouseUp(Mouse(PointOf(0, 11)));
}

TEST_F(TPageKeysAndScrollingTest, DragBelowTheWindowAutoScrolls) {
  Ctl->MouseDown(Mouse(PointOf(0, 2)));
  EXPECT_TRUE(Host.Captured);
  const TPoint below{100, Host.Area.Bottom + 20};
  Ctl->MouseMove(Mouse(below));
  ASSERT_EQ(Host.Timers.count(tmAutoScroll), 1u);
  EXPECT_EQ(Host.Timers[tmAutoScroll], 15);
  // The mouse stays still during the ticks, so growth of the selection past this point shows that
  // each scroll also extends it to the text now below the window.
  const TTextPos endBefore = Doc.SelEnd;
  for (int i = 0; i < 5; ++i) Ctl->Timer(tmAutoScroll);
  // 1.8 x 21 is 37.8, rounded to 38, so five ticks scroll 190 pixels.
  EXPECT_EQ(View->Scroll.Y, 5 * 38);  // 1.8 x 21 pixels a tick
  EXPECT_GT(ComparePos(Doc.SelEnd, endBefore), 0);
  EXPECT_EQ(Doc.SelStart.Offset, 0);  // whole words
  // Back inside: the timer stops.
  Ctl->MouseMove(Mouse({100, 100}));
  EXPECT_EQ(Host.Timers.count(tmAutoScroll), 0u);
  Ctl->MouseUp(Mouse({100, 100}));
  EXPECT_FALSE(Host.Captured);
  EXPECT_FALSE(Ctl->Busy());
}

TEST_F(TPageKeysAndScrollingTest, WheelScrollsByAccumulatedNotchesAndZoomsWithCtrl) {
  Doc.PaginateAll();
  View->ScrollTo({0, 400});
  // Small wheel turns add up until they reach a notch of 120. Two of 40 do nothing, and the third
  // scrolls three lines of 16 pixels, from 400 to 352. With Shift each notch moves 180 pixels, so
  // -240 goes down by 360.
  Ctl->Wheel({{10, 10}, 40, 0});
  Ctl->Wheel({{10, 10}, 40, 0});
  EXPECT_EQ(View->Scroll.Y, 400);
  Ctl->Wheel({{10, 10}, 40, 0});
  EXPECT_EQ(View->Scroll.Y, 400 - 3 * 16);
  Ctl->Wheel({{10, 10}, -240, ssShift});
  EXPECT_EQ(View->Scroll.Y, 352 + 2 * 180);

  const int32_t zoom = Doc.Zoom;
  // Zooming is offered to the host as a command first. The controller changes the zoom by 10
  // itself if the host declines; once the host takes commands, the zoom here stays as it was.
  Ctl->Wheel({{10, 10}, 120, ssCtrl});
  EXPECT_EQ(Host.Commands.back(), cmZoomIn);
  EXPECT_EQ(Doc.Zoom, zoom + 10);  // the host did not take the command
  Host.KnowsCommands = true;
  Ctl->Wheel({{10, 10}, -120, ssCtrl});
  EXPECT_EQ(Host.Commands.back(), cmZoomOut);
  EXPECT_EQ(Doc.Zoom, zoom + 10);
}

TEST_F(TPageKeysAndScrollingTest, MagnifierKeepsThePointUnderTheMouse) {
  Ctl->MouseMode = mmMagnifier;
  const TPoint at{150, 150};
  // The anchor is the page and the point in it under a window position. Zooming from 100 to 125
  // must leave the same spot under the mouse, so its page coordinates grow by 125/100 while the
  // window point stays put.
  const TZoomAnchor before = View->AnchorAt(at);
  ASSERT_EQ(before.Page, 0);
  Ctl->MouseDown(Mouse(at));
  EXPECT_EQ(Doc.Zoom, 125);
  const TZoomAnchor after = View->AnchorAt(at);
  EXPECT_EQ(after.Page, before.Page);
  EXPECT_EQ(after.InPage.X, before.InPage.X * 125 / 100);
  EXPECT_EQ(after.InPage.Y, before.InPage.Y * 125 / 100);
  Ctl->MouseDown(Mouse(at, 0, mbRight));
  EXPECT_EQ(Doc.Zoom, 100);
}

TEST_F(TMouseInputTest, CursorShowsTheFormattingAndTheMargin) {
  // Bold covers the paragraph from offset 0 and italic joins after "ee", so offset 0 shows the
  // bold caret and offset 3 the bold italic one.
  Set(1, "{b1}ee{i1} ff{P}");
  LayOutParagraph(Doc.GetParagraphs(1));
  Doc.PaginateAll();
  View->UpdatePageGrid();
  Ctl->MouseMove(Mouse(PointOf(0, 1)));
  EXPECT_EQ(Host.Cursor, crNormalCaret);
  Ctl->MouseMove(Mouse(PointOf(1, 0)));
  EXPECT_EQ(Host.Cursor, crBoldCaret);
  Ctl->MouseMove(Mouse(PointOf(1, 3)));
  EXPECT_EQ(Host.Cursor, crBoldItalicCaret);
  Ctl->MouseMove(Mouse({PointOf(0, 0).X - 30, PointOf(0, 0).Y}));
  EXPECT_EQ(Host.Cursor, crSelectLine);
}

TEST_F(TMouseInputTest, RightClickMovesTheCaretAndShowsTheMenus) {
  Ctl->MouseDown(Mouse(PointOf(1, 1), 0, mbRight));
  EXPECT_EQ(Sel(), "1:1");
  ASSERT_EQ(Host.Menus.size(), 1u);
  // Both names arrive in a single menu request, in this order.
  EXPECT_EQ(Host.Menus[0], (std::vector<std::string>{"TEXTFORMATMENU", "CLIPBOARDMENU"}));
  Doc.SetSelection(0, 0, 0, 9);
  Ctl->MouseDown(Mouse(PointOf(0, 3), 0, mbRight));
  EXPECT_EQ(Sel(), "0:0-0:9");  // inside the selection it stays
}

// Escape resets the hand mode directly, but answers HideAllMode by sending a command to the host.
TEST_F(TMouseInputTest, EscapeLeavesModesInOrder) {
  Ctl->MouseMode = mmHand;
  Key(vkEscape);
  EXPECT_EQ(Ctl->MouseMode, mmNormal);
  Ctl->HideAllMode = true;
  Key(vkEscape);
  EXPECT_EQ(Host.Commands.back(), cmHideAll);
}

TEST_F(TPageKeysAndScrollingTest, ThumbHintNamesThePageAtTheWindowCentre) {
  Doc.PaginateAll();
  // One step is a page plus the gap below it. Three steps put page index 3 at the window centre,
  // and the hint counts from 1, hence "Page 4".
  const int32_t step = Doc.PageParams.PageHeightView + PageGap;
  Ctl->VerThumbTrack(0);
  EXPECT_EQ(Host.Hint, "Page 1");
  Ctl->VerThumbTrack(3 * step);
  EXPECT_EQ(Host.Hint, "Page 4");
  Ctl->VerThumbReleased();
  EXPECT_EQ(Host.Hint, "");
}

// ---- resizing a picture by its handles ----

class TObjectResizeTest : public TViewFixture {
protected:
  void SetUp() override {
    Doc.Embedded.resize(1);
    Doc.Embedded[0].PictureKind = pkPng;
    Doc.Embedded[0].GoalWidth = 720;   // 48 px
    Doc.Embedded[0].GoalHeight = 360;  // 24 px
    Set(0, "a{pic1}b{P}");
    Open();
    // The handler records the request and leaves the picture alone, so it stays 48 by 24 and each
    // drag starts from the same size.
    Ctl->ObjectScaleHandler = [this](const TTextPos& at, int32_t sx, int32_t sy) {
      Scaled.push_back({at.Offset, sx, sy});
    };
    // The picture takes one offset, so 1 to 2 selects exactly the picture.
    Doc.SetSelection(0, 1, 0, 2);
  }
  // The window point just inside a handle: hx, hy -1 left/top, 0 middle, 1 right/bottom.
  TPoint HandlePoint(int hx, int hy) {
    // The hit rectangle is in document coordinates, so the chosen point is converted back for the
    // mouse. Object keeps the rectangle for size checks in the test.
    const TDocHitInfo hit = Ctl->HitTest(PointOf(0, 1));
    EXPECT_TRUE(hit.OnObject);
    const TRect& o = hit.ObjectRect;
    Object = o;
    const int32_t x = hx < 0 ? o.Left + 1 : hx > 0 ? o.Right - 1 : (o.Left + o.Right) / 2;
    const int32_t y = hy < 0 ? o.Top + 1 : hy > 0 ? o.Bottom - 1 : (o.Top + o.Bottom) / 2;
    return View->ToWindow(TPoint{x, y});
  }
  // Leaves the button down, so that the feedback can be checked in mid-drag. The test ends the
  // drag with MouseUp or Escape.
  void Drag(TPoint from, int32_t dx, int32_t dy) {
    Ctl->MouseDown(Mouse(from));
    Ctl->MouseMove(Mouse({from.X + dx, from.Y + dy}));
  }

  std::vector<std::array<int32_t, 3>> Scaled;
  TRect Object;
};

TEST_F(TObjectResizeTest, CornersKeepTheProportionsAndEdgesChangeOneSide) {
  const TPoint corner = HandlePoint(1, 1);
  EXPECT_EQ(Object.Width(), 48);
  EXPECT_EQ(Object.Height(), 24);
  // 24 of 48 pixels is 50 % more width, while 2 of 24 is about 8 % more height. The larger change
  // sets both sides: 72 by 36.
  Drag(corner, 24, 2);  // the width grew relatively more: it decides
  EXPECT_EQ(Host.Status, "Scaling: 150% on width, 150% on height");
  EXPECT_EQ(View->ResizeFeedback.Width(), 72);
  EXPECT_EQ(View->ResizeFeedback.Height(), 36);
  EXPECT_EQ(Host.Cursor, crSizeNWSE);
  Ctl->MouseUp(Mouse({corner.X + 24, corner.Y + 2}));
  EXPECT_EQ(Scaled, (std::vector<std::array<int32_t, 3>>{{1, 150, 150}}));
  EXPECT_EQ(Host.Status, "");
  EXPECT_TRUE(View->ResizeFeedback.Empty());
  EXPECT_FALSE(Host.Captured);

  // The left edge dragged far right and the top-left corner far out: 5 % and 1000 % at most.
  Scaled.clear();
  const TPoint left = HandlePoint(-1, 0);
  // Moving the left edge 500 pixels right would leave less than no width, so it stops at 5 %. An
  // edge changes one side, so the height stays at 100.
  Drag(left, 500, 0);
  Ctl->MouseUp(Mouse({left.X + 500, left.Y}));
  const TPoint topLeft = HandlePoint(-1, -1);
  Drag(topLeft, -5000, -10);
  Ctl->MouseUp(Mouse({topLeft.X - 5000, topLeft.Y - 10}));
  EXPECT_EQ(Scaled, (std::vector<std::array<int32_t, 3>>{{1, 5, 100}, {1, 1000, 1000}}));

  // Escape ends the drag without a change; a drag back to the start changes nothing either.
  Scaled.clear();
  const TPoint bottom = HandlePoint(0, 1);
  Drag(bottom, 0, 30);
  Key(vkEscape);
  EXPECT_TRUE(View->ResizeFeedback.Empty());
  EXPECT_EQ(Host.Status, "");
  Drag(bottom, 0, 30);
  // Back at the start the scale is 100 % on both sides, and the release then does not call the
  // handler.
  Ctl->MouseMove(Mouse(bottom));
  Ctl->MouseUp(Mouse(bottom));
  EXPECT_TRUE(Scaled.empty());
}

}  // namespace
}  // namespace qm::test
