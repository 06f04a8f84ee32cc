/*
 * Checks how the document view turns pages, zoom, scrolling and the caret into pixels, against a
 * host that records repaints, scrolls, scroll bars and the caret. A test fills the document, calls
 * Open before it touches the view, and compares the result with numbers worked out by hand. Pages
 * are 2880 twips square, which is 192 pixels at 100 %, with left and top margins of 48 pixels and
 * gaps of 10. The recorded lists keep growing, so a test clears them just before the step it
 * measures.
 */
#include <gtest/gtest.h>

#include "services/ColorManager.h"
#include "tests/RecordingCanvas.h"
#include "tests/ViewTestSupport.h"

namespace qm::test {
namespace {

class TDocumentViewTest : public TViewFixture {};

TEST_F(TDocumentViewTest, ZoomModes) {
  Paragraphs({1});
  Open();
  struct TCase {
    uint8_t Mode;
    TRect Area;
    int32_t Zoom;
  } cases[] = {
      {zmPageWidth, {0, 0, 400, 300}, 197},   // (400 - 20) * 100 / 192
      {zmTextWidth, {0, 0, 400, 300}, 375},   // (400 - 40) * 100 / 96
      {zmWholePage, {0, 0, 400, 300}, 145},   // limited by the height: 280 * 100 / 192
      {zmOnePage, {0, 0, 400, 900}, 197},     // limited by the width
      {zmTwoPages, {0, 0, 400, 300}, 96},     // (400 - 30) * 100 / 384
      {zmPageWidth, {0, 0, 30, 30}, 10},      // clamped
      {zmTextWidth, {0, 0, 4000, 300}, 500},  // clamped
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    // The zoom is worked out from the window size, so the host and the view get the same area
    // before the mode is set.
    Host.Area = c.Area;
    View->SetDocArea(c.Area);
    View->SetZoomMode(c.Mode);
    EXPECT_EQ(Doc.Zoom, c.Zoom);
    // The percentage goes through a whole dpi value: 197 % gives 96 * 197 / 100 = 189 dpi. The
    // page width is then measured from the dpi, not from the percentage.
    EXPECT_EQ(Doc.ZoomDpiY, MulDiv(96, c.Zoom, 100));
    EXPECT_EQ(Doc.PageParams.PageWidthView, TwipsToPixels(2880, Doc.ZoomDpiX));
  }
  View->SetZoomMode(zmExplicit);
  View->SetZoom(250);
  EXPECT_EQ(Doc.Zoom, 250);
  View->SetDocArea({0, 0, 500, 500});
  EXPECT_EQ(Doc.Zoom, 250);  // the explicit zoom does not follow the window
}

TEST_F(TDocumentViewTest, PageGridAtTenPercentHasNoMoreColumnsThanPages) {
  Paragraphs({6, 6, 6});  // three pages
  Open();
  Doc.PaginateAll();
  View->SetZoom(10);
  // Ten percent of 96 dpi rounds to 10 dpi, so the page is 2880 * 10 / 1440 = 20 pixels wide, not
  // 19.
  ASSERT_EQ(Doc.PageParams.PageWidthView, 20);
  EXPECT_EQ(View->Columns, 3);  // 13 would fit
  EXPECT_EQ(View->Rows, 1);
  EXPECT_EQ(View->Extent, (TPoint{400, 300}));
  // The grid is centred: (400 - 30 * 2 - 20) / 2.
  EXPECT_EQ(View->PageRect(0), (TRect{160, 140, 180, 160}));
  EXPECT_EQ(View->PageRect(2), (TRect{220, 140, 240, 160}));
  EXPECT_EQ(Doc.GetPages(1).Rect.Left, 190);

  // Forty pages at 13 a row need four rows, the last with a single page. They take 4 * 30 + 10 =
  // 130 pixels, less than the window, so the extent stays at 300.
  Doc.SetPageCountHint(40);
  EXPECT_EQ(View->Columns, 13);
  EXPECT_EQ(View->Rows, 4);
  EXPECT_EQ(View->Extent.Y, 300);
  EXPECT_EQ(View->FirstVisiblePage(), 0);
  // This is 142, well past the 40 hinted pages: the result counts cells of the grid and is not cut
  // to the page count.
  EXPECT_EQ(View->LastVisiblePage(), (300 / 30 + 1) * 13 - 1);
}

TEST_F(TDocumentViewTest, PreviewModeComesBackToTheSavedView) {
  Paragraphs(std::vector<int>(20, 2));
  Open();
  Doc.PaginateAll();
  Doc.SetStateFlag(dsShowSpecial, true);
  View->SetZoom(150);
  View->ScrollTo({0, 500});
  View->SetPreviewMode(true);
  EXPECT_TRUE(Doc.PreviewMode);
  EXPECT_EQ(Doc.ZoomMode, zmTwoPages);  // the preview defaults
  EXPECT_EQ(View->Columns, 2);
  EXPECT_FALSE(Doc.StateFlag(dsShowSpecial));
  // Leaving the preview has to bring back zoom, mode, special characters and scroll position
  // together. A scroll offset restored without its zoom would point at other text.
  View->SetPreviewMode(false);
  EXPECT_EQ(Doc.Zoom, 150);
  EXPECT_EQ(Doc.ZoomMode, zmExplicit);
  EXPECT_TRUE(Doc.StateFlag(dsShowSpecial));
  EXPECT_EQ(View->Scroll, (TPoint{0, 500}));
}

TEST_F(TDocumentViewTest, PageWiderThanTheWindow) {
  Paragraphs({1});
  // The area is set before Open, so the view starts with this window and needs no SetDocArea.
  Host.Area = {0, 0, 100, 100};
  Open();
  EXPECT_EQ(View->Columns, 1);
  EXPECT_EQ(View->Extent.X, 192 + 20);
  EXPECT_EQ(View->PageRect(0).Left, 10);
  EXPECT_EQ(Host.Bars[sbHorizontal].Max, 212);
  EXPECT_EQ(Host.Bars[sbHorizontal].PageSize, 100);
  EXPECT_EQ(Host.Bars[sbHorizontal].LargeChange, 90);
  // A target beyond the end is cut to the extent less the window: 212 - 100 = 112.
  View->ScrollTo({5000, 0});
  EXPECT_EQ(View->Scroll.X, 112);
}

TEST_F(TDocumentViewTest, HugeDocumentsKeepExtentsInScrollBarRange) {
  Paragraphs({1});
  Open();
  View->SetZoom(500);
  // At 500 % a page takes 960 + 10 pixels, so two million of them come to 1.94 billion, above the
  // limit of 1 << 30 (about 1.07 billion). The extent has to be capped, and a wrapped product
  // would show up as a negative value.
  Doc.SetPageCountHint(2000000);
  EXPECT_GT(View->Extent.Y, 0);
  EXPECT_LE(View->Extent.Y, 1 << 30);
  // The largest int32 as the target checks that limiting the position does not overflow on the
  // way.
  View->ScrollTo({0, INT32_MAX});
  EXPECT_EQ(View->Scroll.Y, View->Extent.Y - Host.Area.Height());
  EXPECT_GE(View->LastVisiblePage(), View->FirstVisiblePage());
}

TEST_F(TDocumentViewTest, ScrollingMovesPixelsOrRepaintsEverything) {
  Paragraphs(std::vector<int>(20, 2));
  Open();
  Doc.PaginateAll();
  View->UpdatePageGrid();
  Host.Invalidated.clear();
  View->ScrollVert(16);
  ASSERT_EQ(Host.Scrolls.size(), 1u);
  // Scrolling down by 16 moves the picture up, hence the negative sign.
  EXPECT_EQ(Host.Scrolls[0].Dy, -16);
  EXPECT_FALSE(Host.FullRepaint());
  EXPECT_EQ(Host.Bars[sbVertical].Position, 0);  // ScrollVert alone leaves the bar to ScrollTo

  View->ScrollTo({0, 16 + 255});  // 85 % of 300
  // The count is still the one from ScrollVert: a jump of 255 pixels repaints the window instead
  // of moving what is left of it.
  EXPECT_EQ(Host.Scrolls.size(), 1u);
  EXPECT_TRUE(Host.FullRepaint());
  EXPECT_EQ(Host.Bars[sbVertical].Position, 271);
}

TEST_F(TDocumentViewTest, ScrollIntoView) {
  Paragraphs(std::vector<int>(20, 2));
  Open();
  Doc.PaginateAll();
  View->UpdatePageGrid();
  View->ScrollIntoView({10, 400, 20, 420}, siPlain);
  EXPECT_EQ(View->Scroll.Y, 120);  // by the overshoot
  View->ScrollIntoView({10, 100, 20, 120}, siPlain);
  EXPECT_EQ(View->Scroll.Y, 100);
  View->ScrollIntoView({10, 200, 20, 350}, siUpperHalf);
  // The middle of the window is 150 pixels down, so a bottom edge at 350 gives 350 - 150 = 200.
  EXPECT_EQ(View->Scroll.Y, 200);  // the bottom at the middle

  View->DiscrVerScroll = true;
  View->ScrollTo({0, 0});
  View->ScrollIntoView({10, 400, 20, 420}, siPlain);
  // With DiscrVerScroll the view goes 93 pixels further than the overshoot of 120, to 213, so the
  // next few lines need no scroll. Upwards it works the same way: 300 - 93 = 207.
  EXPECT_EQ(View->Scroll.Y, 120 + 280 / 3);
  View->ScrollTo({0, 500});
  View->ScrollIntoView({10, 300, 20, 320}, siPlain);
  EXPECT_EQ(View->Scroll.Y, 300 - 280 / 3);
  View->ScrollIntoView({10, 310, 20, 330}, siPlain);  // visible: no move
  EXPECT_EQ(View->Scroll.Y, 300 - 280 / 3);
}

TEST_F(TDocumentViewTest, ZoomKeepsTheCaretOnScreen) {
  Paragraphs(std::vector<int>(20, 2));
  Open();
  Doc.SetCaretAt(12, 14, NONE);
  ASSERT_TRUE(View->CaretFullyVisible());
  // Each zoom starts from the one before, so the steps include the largest jump, from 500 to 10.
  for (int32_t zoom : {300, 50, 500, 10, 100}) {
    View->SetZoom(zoom);
    EXPECT_TRUE(View->CaretFullyVisible()) << zoom;
    EXPECT_EQ(Host.CaretPos, View->ToWindow(TPoint{Doc.CaretX, Doc.CaretY})) << zoom;
  }
}

TEST_F(TDocumentViewTest, CaretShapeAndPosition) {
  Set(0, "ab{i1}cd{b1}ef{P}");
  Open();
  Doc.SetCaretAt(0, 1, NONE);
  // Upright 12 pt at 96 dpi: 16 px font (ascent 13, descent 3).
  EXPECT_EQ(Host.Caret.Width, 2);
  EXPECT_EQ(Host.Caret.Height, 16);
  const TRect page = View->PageRect(0);
  // The left margin, one character of 8 pixels, and one pixel back so that the caret of width 2
  // straddles the character boundary.
  EXPECT_EQ(Doc.CaretX, page.Left + 48 + 8 - 1);
  EXPECT_EQ(Doc.CaretY, page.Top + 48);  // baseline 13 - ascent 13
  EXPECT_TRUE(Host.CaretVisible);

  Doc.SetCaretAt(0, 3, NONE);  // after the italic "c"
  EXPECT_TRUE(Host.Caret.Italic);
  EXPECT_EQ(Host.Caret.Width, 5);  // ceil(16 / 4) + 1
  Doc.SetCaretAt(0, 5, NONE);     // bold italic
  EXPECT_EQ(Host.Caret.Width, 6);

  // A selection hides the caret but keeps it, so clearing the selection shows it again. Losing the
  // focus destroys it.
  Doc.SetSelection(0, 0, 0, 2);
  EXPECT_FALSE(Host.CaretVisible);
  Doc.ClearSelection();
  EXPECT_TRUE(Host.CaretVisible);
  View->FocusOut();
  EXPECT_FALSE(Host.CaretExists);
}

TEST_F(TDocumentViewTest, CaretNeverStandsBehindABreakOnItsLine) {
  Set(0, "ab{L}cd{P}");
  Open();
  // The break takes a position of its own, so offset 3 lies just after it and belongs to the start
  // of the second line.
  Doc.SetCaretAt(0, 3, NONE);
  EXPECT_EQ(Doc.Caret.Offset, 3);
  EXPECT_EQ(Doc.Caret.Line, 1);
}

TEST_F(TDocumentViewTest, InitialScrollShowsTheTextStart) {
  Paragraphs(std::vector<int>(10, 2));
  // This window is smaller than a page. With a gap of 10 above the page, the checked strip ends at
  // 10 + 48 + 24 = 82, so an unscrolled view of 80 pixels would not show it all.
  Host.Area = {0, 0, 120, 80};
  Open();
  View->InitialScroll();
  const TRect page = View->PageRect(0);
  // The text's first line is in view.
  EXPECT_LE(View->Scroll.Y, page.Top + 48);
  EXPECT_GE(View->Scroll.Y + 80, page.Top + 48 + 24);
  EXPECT_LE(View->Scroll.X, page.Left + 48);
}

// Notes the index of each page it is asked to paint, in order, and draws nothing, so a test can
// tell which pages a pass reached.
class TCountingPainter : public IPageContentPainter {
public:
  void PaintPage(ICanvas&, TPage& page, const TRect&, const TRegion&, const TRect&) override {
    Pages.push_back(page.Index);
  }
  std::vector<int32_t> Pages;
};

TEST_F(TDocumentViewTest, PaintViewBuildsVisiblePagesAndPaintsOnlyTheInvalidOnes) {
  Paragraphs(std::vector<int>(12, 2));  // four pages
  Open();
  TCountingPainter painter;
  // The view gets the plain address of a local, so it must not paint once this test's body has
  // ended.
  View->ContentPainter = &painter;
  View->SetZoom(50);  // 96 px pages, three fit side by side
  TRecordingCanvas canvas;
  const TRegion all(Host.Area);
  // A pass that finds more pages than the grid knew stops; the grid's repaint comes next.
  View->PaintView(canvas, all);
  EXPECT_EQ(painter.Pages, (std::vector<int32_t>{0}));
  EXPECT_TRUE(Host.FullRepaint());
  // This pass lets the grid settle. What it painted is thrown away, and the next pass is the one
  // measured.
  View->PaintView(canvas, all);
  painter.Pages.clear();
  View->PaintView(canvas, all);
  EXPECT_EQ(Doc.PageCount(), 4);
  EXPECT_EQ(painter.Pages, (std::vector<int32_t>{0, 1, 2, 3}));

  // Only page 1's rectangle is invalid: one page painted, the interpage space kept out of it.
  painter.Pages.clear();
  canvas.Ops.clear();
  // Page and line rectangles are in document coordinates, while a paint region is in window
  // coordinates.
  const TRect p1 = View->ToWindow(View->PageRect(1));
  View->PaintView(canvas, TRegion(p1));
  EXPECT_EQ(painter.Pages, (std::vector<int32_t>{1}));
  for (const TCanvasOp* f : canvas.Of(TCanvasOp::Fill)) {
    if (f->Color == TDocumentView::ElementColor(ceInterpageSpace)) {
      EXPECT_FALSE(f->Rect.Intersects(p1));
    }
  }
}

TEST_F(TDocumentViewTest, PaintViewDrawsTheVisibleLinesThroughThePagePainter) {
  Set(0, "first line{P}");
  Set(1, "second{P}");
  Open();
  TRecordingCanvas canvas(true);
  View->PaintView(canvas, TRegion(Host.Area));
  EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{"first line", "second"}));
  // Only the second line is invalid: only it is drawn.
  canvas.Ops.clear();
  const TParLine& second = Doc.GetParagraphs(1).GetLines(0);
  View->PaintView(canvas, TRegion(View->ToWindow(View->LineRect(second))));
  EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{"second"}));
}

TEST_F(TDocumentViewTest, PicturesLeftForIdleTimeAreDrawnWhereTheyStillAre) {
  Doc.Embedded.resize(1);
  Doc.Embedded[0].PictureKind = pkPng;
  Doc.Embedded[0].PictureData = {1, 2, 3};
  Doc.Embedded[0].GoalWidth = Doc.Embedded[0].GoalHeight = 480;
  Set(0, "a{pic1}{P}");
  TViewSettings settings;
  // With this setting a paint pass queues the picture instead of drawing it, without even a
  // placeholder.
  settings.Paint.PictDrawing = 1;
  Open(settings);
  TRecordingCanvas canvas(true);
  View->PaintView(canvas, TRegion(Host.Area));
  ASSERT_EQ(View->RepaintQueue.size(), 1u);
  // The rectangle is taken now because processing empties the queue.
  const TRect at = View->ToWindow(View->RepaintQueue[0].Rect);
  EXPECT_TRUE(canvas.Of(TCanvasOp::Placeholder).empty());
  Host.Invalidated.clear();
  View->ProcessRepaintQueue();
  EXPECT_TRUE(View->RepaintQueue.empty());
  EXPECT_EQ(Host.Invalidated, (std::vector<TRect>{at.Intersected(Host.Area)}));
  // A request of another zoom is dropped.
  View->PaintView(canvas, TRegion(Host.Area));
  ASSERT_EQ(View->RepaintQueue.size(), 1u);
  // The queued rectangle was measured at the old zoom and would name the wrong place at another
  // one.
  View->RepaintQueue[0].Zoom += 10;
  Host.Invalidated.clear();
  View->ProcessRepaintQueue();
  EXPECT_TRUE(Host.Invalidated.empty());
}

TEST_F(TDocumentViewTest, SelectionChangeRepaintsOnlyTheChangedLines) {
  Paragraphs({3, 3});
  Open();
  // Already reaches into the second line, so the growth that follows leaves the first line as it
  // was.
  Doc.SetSelection(0, 0, 0, 13);
  Host.Invalidated.clear();
  Doc.SetSelection(0, 0, 0, 15);  // grows inside the second line
  ASSERT_EQ(Host.Invalidated.size(), 1u);
  const TParLine& line1 = Doc.GetParagraphs(0).GetLines(1);
  EXPECT_EQ(Host.Invalidated[0], View->ToWindow(View->LineRect(line1)));
}

}  // namespace
}  // namespace qm::test
