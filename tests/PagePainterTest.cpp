// The page painter on a recording canvas, with the fixed-width fake font: 12 pt text is 8 px a
// character at 100 %, the text area starts 48 px into a 192 px page.
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "engine/PagePainter.h"
#include "engine/PaintingFont.h"
#include "engine/PageParams.h"
#include "services/ColorManager.h"
#include "engine/TabTable.h"
#include "tests/LayoutTestSupport.h"
#include "tests/RecordingCanvas.h"

namespace qm::test {
namespace {

// Lays out small paragraphs with the code text of the layout fixture, paints a page or a line into
// a recording canvas and compares the recorded operations with pixel positions worked out by hand.
// A test first builds the document, then may change zoom, selection or paint context, and then
// calls Paint, which paginates before it paints. The zoom has to be set before Context is called,
// since the page rectangle is taken from the derived page values. Two last groups check the width
// and font arithmetic directly, without a document.
class PagePainterTest : public TLayoutFixture {
protected:
  // The dpi is whole-number arithmetic: zoom 50 gives 48, zoom 200 gives 192. The derived page
  // values are recomputed last because they depend on the zoom, and Context reads the view size of
  // the page from them.
  void SetZoom(int32_t zoom) {
    Doc.Zoom = Doc.EffectiveZoom = zoom;
    Doc.ZoomDpiX = Doc.ZoomDpiY = 96 * zoom / 100;
    ComputeDerivedPageValues(Doc.PageParams, Doc.PageMetrics());
  }
  TPaintContext Context() {
    TPaintContext ctx;
    // The page starts at 10, 20 and not at the origin, so a painter that forgets to add the page
    // offset, or swaps its two parts, fails the position checks.
    ctx.PageRect = {10, 20, 10 + Doc.PageParams.PageWidthView, 20 + Doc.PageParams.PageHeightView};
    ctx.Clip = {0, 0, 4000, 4000};
    ctx.Palette = &Palette;
    // Margin lines are off by default so that their dotted operations do not mix with those a test
    // looks for; the test of the margin lines turns them on.
    ctx.Options.MarginBorders = false;
    return ctx;
  }
  TRecordingCanvas Paint(const TPaintContext& ctx, int32_t page = 0, bool lineImages = false) {
    // Paginating on each call lets a test change paragraphs between two paints. The page index
    // must exist after this step.
    Doc.PaginateAll();
    TRecordingCanvas canvas(lineImages);
    PaintPage(canvas, Doc, Doc.GetPages(page), ctx);
    return canvas;
  }
  TRecordingCanvas Paint(bool lineImages = false) { return Paint(Context(), 0, lineImages); }
  TColorRef Color(int element) const { return Palette.ColorOf(element); }

  TColorPalette Palette{TColorScheme{}, FixedSystemColors()};
};

TEST_F(PagePainterTest, RunsStandWhereLayoutPutThemAtEveryZoom) {
  // Switching bold on and off splits the line into runs of 2, 2 and 1 characters. As the first two
  // are equally long, run i starts 2 * i characters from the left edge.
  LaidOut(0, "ab{b1}cd{b0}e{P}");
  for (const int32_t zoom : {100, 200, 50})
    for (const bool images : {false, true}) {
      SCOPED_TRACE(testing::Message() << "zoom " << zoom << (images ? " line images" : ""));
      SetZoom(zoom);
      const TRecordingCanvas c = Paint(images);
      ASSERT_EQ(c.Texts(), (std::vector<std::string>{"ab", "cd", "e"}));
      const auto runs = c.Of(TCanvasOp::Glyphs);
      // At zoom 50 the left edge is 10 + 24 = 34 and a character 4 px wide, so the runs start at
      // 34, 42 and 50. At zoom 200 the figures are 106 and 16, giving 106, 138 and 170.
      const int32_t left = 10 + 48 * zoom / 100, step = 8 * zoom / 100;
      const int32_t baseline = 20 + 48 * zoom / 100 + ZoomedBaseline(13, 3, zoom);
      for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i]->X, left + 2 * step * static_cast<int32_t>(i));
        EXPECT_EQ(runs[i]->Y, baseline);
        EXPECT_EQ(runs[i]->PixelHeight, 16 * zoom / 100);
        EXPECT_EQ(runs[i]->Advances, std::vector<int32_t>(runs[i]->Text.size(), step));
        EXPECT_EQ(runs[i]->Color, Color(ceAutoText));
      }
    }
}

TEST_F(PagePainterTest, ColourCodesAndDecorations) {
  // The colour goes back to code 0 before the b, which is then expected in the automatic text
  // colour and not in a fixed standard colour. The decoration check compares the whole mask, so an
  // extra bit fails too.
  LaidOut(0, "{c5}a{c0}{u1}b{P}");
  const TRecordingCanvas c = Paint();
  const auto runs = c.Of(TCanvasOp::Glyphs);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->Color, StandardColor(5));
  EXPECT_EQ(runs[0]->Decorations, 0u);
  EXPECT_EQ(runs[1]->Color, Color(ceAutoText));
  EXPECT_EQ(runs[1]->Decorations, uint32_t{tdUnderline});
}

TEST_F(PagePainterTest, SuperscriptTopMeetsTheTopOfFullSizeText) {
  LaidOut(0, "a{x1}b{x2}c{P}");
  const TRecordingCanvas c = Paint();
  const auto runs = c.Of(TCanvasOp::Glyphs);
  ASSERT_EQ(runs.size(), 3u);
  // The same three fonts the painter should choose are selected here, because the expected
  // positions need the ascent and descent of each. The codes x1 and x2 correspond to the script
  // values 1 and 2.
  TCharAttrs a = ProgramDefaultCharAttrs();
  const TPaintingFont full = SelectPaintingFont(a, 96);
  a[caScript] = 1;
  const TPaintingFont sup = SelectPaintingFont(a, 96);
  a[caScript] = 2;
  const TPaintingFont sub = SelectPaintingFont(a, 96);
  // The script size of 24 half-points is 16, and 16 * 96 / 144 = 10.67 rounds to 11.
  EXPECT_EQ(runs[1]->PixelHeight, 11);  // 16 half-points at 96 dpi
  const int32_t base = runs[0]->Y;
  // Baseline minus ascent is the top of the text, baseline plus descent its bottom. A superscript
  // shares the top with full-size text and a subscript the bottom, with one pixel allowed for
  // rounding.
  EXPECT_NEAR(runs[1]->Y - sup.Ascent, base - full.Ascent, 1);
  EXPECT_NEAR(runs[2]->Y + sub.Descent, base + full.Descent, 1);
}

TEST_F(PagePainterTest, SpecialSymbolsReplaceMarksOnlyInShowSpecial) {
  LaidOut(0, "a b{N}c{M}{P}");
  // In plain view the N mark is a run of its own drawn as a space, and the M mark is drawn as the
  // character 0x97.
  EXPECT_EQ(Paint().Texts(), (std::vector<std::string>{"a b", " ", "c", "\x97"}));
  TPaintContext ctx = Context();
  ctx.ShowSpecial = true;
  // With the symbols shown, the line becomes a single run. The literal is cut in pieces because a
  // hex escape takes in every hex digit that follows: joined up, the b after B7 and the c after B0
  // would become part of the escape.
  EXPECT_EQ(Paint(ctx).Texts(), (std::vector<std::string>{"a\xB7" "b\xB0" "c\x97\xB6"}));
  // ShowSpecial stays set here, so this shows that printing takes precedence over it.
  ctx.Printing = true;
  EXPECT_EQ(Paint(ctx).Texts(), (std::vector<std::string>{"a b", " ", "c", "\x97"}));
}

TEST_F(PagePainterTest, PageBreakLabelBetweenTwoRules) {
  // At 15 twips a pixel the page is 384 px wide; two margins of 48 px leave a text width of 288
  // px, the number used for the right end of the break below.
  SetPage(5760, 2880, 720, 720, 720, 720);
  LaidOut(0, "x{G}{P}");
  TPaintContext ctx = Context();
  ctx.ShowSpecial = true;
  const TRecordingCanvas c = Paint(ctx);
  const auto runs = c.Of(TCanvasOp::Glyphs);
  ASSERT_EQ(c.Texts(), (std::vector<std::string>{"x", "Required page break"}));
  std::vector<const TCanvasOp*> rules;
  // The canvas can record other fills as well, so the two rules are picked out by the colour of
  // special symbols.
  for (const TCanvasOp* f : c.Of(TCanvasOp::Fill))
    if (f->Color == Color(ceSpecialSymbol)) rules.push_back(f);
  ASSERT_EQ(rules.size(), 2u);
  // The break starts after the one character x, 8 px wide, and reaches to the right edge of the
  // text area. The two rules and the label must fill that stretch without a gap.
  const int32_t breakLeft = runs[0]->X + 8, breakRight = 10 + 48 + 288;
  EXPECT_EQ(rules[0]->Rect.Left, breakLeft);
  EXPECT_EQ(rules[0]->Rect.Right, runs[1]->X);
  EXPECT_EQ(rules[1]->Rect.Left, runs[1]->X + runs[1]->Width());
  EXPECT_EQ(rules[1]->Rect.Right, breakRight);
  EXPECT_EQ(rules[0]->Rect.Top, rules[1]->Rect.Top);
  // The label is centred in the break.
  EXPECT_NEAR(runs[1]->X - breakLeft, breakRight - (runs[1]->X + runs[1]->Width()), 1);
}

TEST_F(PagePainterTest, TabLeaderEndsFlushWithTheTab) {
  struct TCase {
    uint32_t Kind;
    uint32_t Leader;
    int32_t Position;  // twips
    const char* Text;
    // For example 11 is the 8 px of the a plus the 3 px left over; 8 leader characters of 8 px
    // then end at 11 + 64 = 75, where the tab stands.
    int32_t Start;     // px from the text's left edge
  };
  // A left tab at 75 px after one character: 67 px hold 8 dots, 3 px are left over (before the
  // dots; a centred tab splits them).
  const TCase cases[] = {{tkLeft, tlDots, 1125, "........", 11},
                         {tkLeft, tlHyphens, 1125, "--------", 11},
                         {tkLeft, tlNone, 1125, nullptr, 0}};
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Leader);
    TTabTable table;
    table.Add(PackTab(t.Position, t.Kind, t.Leader));
    TParagraph& p = Set(0, "a{T}b{P}");
    // The paragraph holds what Register returns and not the table itself. It must be set before
    // the layout, which is why the paragraph is laid out by a separate call after Set.
    p.Attrs[paTabTable] = Doc.TabManager.Register(table);
    LayOutParagraph(p);
    const TRecordingCanvas c = Paint();
    const auto runs = c.Of(TCanvasOp::Glyphs);
    // A null text marks a tab without a leader: the gap must produce no glyph run at all, not a
    // run of spaces.
    if (!t.Text) {
      EXPECT_EQ(c.Texts(), (std::vector<std::string>{"a", "b"}));
      continue;
    }
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1]->Text, t.Text);
    EXPECT_EQ(runs[1]->X, 10 + 48 + t.Start);
    EXPECT_EQ(runs[1]->X + runs[1]->Width(), runs[2]->X);
    EXPECT_EQ(runs[1]->Y, runs[0]->Y);
  }
}

TEST_F(PagePainterTest, SelectionIsSlantedAtItalicEdges) {
  LaidOut(0, "{s48}ab{i1}cd{i0}ef{P}");  // 24 pt: 16 px a character, a descent of 6 px
  // The left edge of character i, counted from the left edge of the text area: x(0) = 58, x(2) =
  // 90, x(5) = 138.
  const auto x = [](int32_t i) { return 10 + 48 + 16 * i; };
  // The end position is exclusive: 0 to 2 covers the characters a and b. Both ends lie at upright
  // text, so a plain rectangle is enough, as tall as the 32 px line.
  Doc.SetSelection(0, 0, 0, 2);
  auto c = Paint();
  ASSERT_EQ(c.Of(TCanvasOp::Invert).size(), 1u);
  EXPECT_EQ(c.Of(TCanvasOp::Invert)[0]->Rect, (TRect{x(0), 68, x(2), 68 + 32}));

  Doc.SetSelection(0, 2, 0, 5);  // starts in italic text, ends in upright text
  c = Paint();
  ASSERT_EQ(c.Of(TCanvasOp::InvertPolygon).size(), 1u);
  // The points belong to an operation recorded by c, so c must not be assigned again while they
  // are in use.
  const auto& pts = c.Of(TCanvasOp::InvertPolygon)[0]->Points;
  ASSERT_EQ(pts.size(), 4u);
  // The slanted edge runs from 90 + 6 = 96 at the top to 90 - 1 = 89 at the bottom, both quarters
  // cut to whole pixels. The points go round from the top left over the right side to the bottom
  // left.
  EXPECT_EQ(pts[0].X, x(2) + 26 / 4);  // top left: a quarter of the baseline distance right
  EXPECT_EQ(pts[3].X, x(2) - 6 / 4);   // bottom left: a quarter of the descent left
  EXPECT_EQ(pts[1].X, x(5));           // the upright end stays straight
  EXPECT_EQ(pts[2].X, x(5));

  TPaintContext ctx = Context();
  ctx.Printing = true;
  EXPECT_TRUE(Paint(ctx).Of(TCanvasOp::InvertPolygon).empty());
}

TEST_F(PagePainterTest, OnlyLinesInTheInvalidRegionArePainted) {
  LaidOut(0, "aaaa{P}");
  LaidOut(1, "bbbb{P}");
  LaidOut(2, "cccc{P}");
  TPaintContext ctx = Context();
  // The three lines start at 68, 84 and 100. The region is the single pixel row 86, which lies
  // inside the second line, so touching a line anywhere is enough to have it painted whole.
  const TRegion invalid(TRect{0, 20 + 48 + 16 + 2, 400, 20 + 48 + 16 + 3});
  ctx.Invalid = &invalid;
  EXPECT_EQ(Paint(ctx).Texts(), (std::vector<std::string>{"bbbb"}));

  // One line repainted alone goes through one line image of the line's rectangle.
  TRecordingCanvas c(true);
  // The line already has its place on the page from the Paint call above; PaintLine is used here
  // without paginating again.
  TParLine& line = Doc.GetParagraphs(1).GetLines(0);
  PaintLine(c, Doc, line, Context());
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{"bbbb"}));
  ASSERT_EQ(c.Of(TCanvasOp::LineImage).size(), 1u);
  // The image spans the full page width from 10 to 202, margins included, and the 16 rows of the
  // second line from 84 to 100.
  EXPECT_EQ(c.Of(TCanvasOp::LineImage)[0]->Rect, (TRect{10, 20 + 48 + 16, 10 + 192, 20 + 48 + 32}));
  EXPECT_EQ(LineRect(Doc, line, Context().PageRect), c.Of(TCanvasOp::LineImage)[0]->Rect);
}

TEST_F(PagePainterTest, PageNumbers) {
  // The text area is 192 - 2 * 48 = 96 px high and holds six lines of 16 px, so each paragraph
  // fills one page.
  Paragraphs({6, 6, 6, 6});  // four pages
  TPaintContext ctx = Context();
  TPageNumberingOptions& o = ctx.Options.PageNum;
  o.ProvideNum = true;
  // Counting starts with 1 on the third page and the first number is hidden, so pages 0 to 2 show
  // their six lines alone, and page 3 is the first with a number, which is 2.
  o.StartFrom = 3;
  o.HideNums = 1;
  o.PageNumPos = 1;
  o.PageNumAlign = 3;  // inside: right on odd pages
  for (int32_t page = 0; page < 3; ++page) EXPECT_EQ(Paint(ctx, page).Texts().size(), 6u) << page;
  const TRecordingCanvas c = Paint(ctx, 3);
  const auto runs = c.Of(TCanvasOp::Glyphs);
  ASSERT_EQ(runs.size(), 7u);
  // The number is expected as the last glyph run, after the six lines of the page.
  const TCanvasOp& number = *runs.back();
  EXPECT_EQ(number.Text, "2");
  EXPECT_EQ(number.Color, Color(ceSpecialSymbol));
  EXPECT_EQ(number.X + number.Width(), 10 + 192 - 48);
  // The number is expected in a size of 22 half-points, so its ascent and descent have to come
  // from that font and not from the default one.
  const TPaintingFont f = SelectPaintingFont([] {
    TCharAttrs a = ProgramDefaultCharAttrs();
    a[caSize] = 22;
    return a;
  }(), 96);
  const int32_t h = f.Ascent + f.Descent;
  // The number is centred in the 48 px bottom margin: from the page bottom go up half the free
  // space, then the text height to reach its top, then down the ascent to its baseline.
  EXPECT_EQ(number.Y, 20 + 192 - (48 - h) / 2 - h + f.Ascent);

  struct TText {
    int32_t Number, Format;
    const char* Text;
  };
  // Letters repeat after z instead of counting on in two places: 28 = 26 + 2 gives the second
  // letter twice. Letters have no form for 0, which yields an empty text, while format 0 writes
  // plain digits and keeps the sign.
  for (const TText& t : {TText{28, 1, "bb"}, TText{28, 2, "BB"}, TText{1999, 4, "MCMXCIX"}, TText{14, 3, "xiv"},
                         TText{0, 1, ""}, TText{-3, 0, "-3"}})
    EXPECT_EQ(PageNumberText(t.Number, t.Format), t.Text) << t.Number << " " << t.Format;
}

TEST_F(PagePainterTest, DottedMarginLinesKeepTheirPhaseWhileScrolling) {
  Paragraphs({3});
  // Neither 3 nor 7 is a multiple of the 5 px dot period, and 7 goes past one period, so a phase
  // that ignored the scroll position or was not reduced would show.
  for (const int32_t scroll : {0, 3, 7}) {
    TPaintContext ctx = Context();
    ctx.Options.MarginBorders = true;
    ctx.Scroll = {scroll, scroll};
    const TRecordingCanvas c = Paint(ctx, 0, true);
    const auto dots = c.Of(TCanvasOp::Dotted);
    ASSERT_FALSE(dots.empty());
    int vertical = 0;
    for (const TCanvasOp* d : dots) {
      // The phase follows the position along the line with the scroll added back. A vertical piece
      // starting at y = 68 has phase 3 unscrolled and, scrolled by 3, phase 71 % 5 = 1.
      const int32_t at = d->Vertical ? d->Y + scroll : d->X + scroll;
      EXPECT_EQ(d->Phase, at % 5) << d->X << "," << d->Y;
      if (d->Vertical) {
        ++vertical;
        // The lines stand just outside the text area, which covers x = 58 to 153: one at 57, the
        // other at 154.
        EXPECT_TRUE(d->X == 10 + 47 || d->X == 10 + 192 - 48) << d->X;
      }
    }
    EXPECT_GE(vertical, 2 * 4);  // two lines through the bands and each of the three lines
  }
}

TEST_F(PagePainterTest, ObjectPlaceholderStandsOnTheBaseline) {
  LaidOut(0, "a{pic9}{P}");  // no such picture: the 480-twip stand-in
  const TRecordingCanvas c = Paint();
  const auto frames = c.Of(TCanvasOp::Placeholder);
  ASSERT_EQ(frames.size(), 1u);
  const int32_t baseline = c.Of(TCanvasOp::Glyphs)[0]->Y;
  // The 480 twips are 32 px. The frame starts after the 8 px of the a and its bottom edge is the
  // baseline itself.
  EXPECT_EQ(frames[0]->Rect, (TRect{10 + 48 + 8, baseline - 32, 10 + 48 + 8 + 32, baseline}));
}

TEST_F(PagePainterTest, SelectedPictureShowsItsHandlesAsOneInvertedRegion) {
  LaidOut(0, "a{pic9}{P}");
  Doc.SetSelection(0, 1, 0, 2);
  const TRecordingCanvas c = Paint();
  const TRect o = c.Of(TCanvasOp::Placeholder).at(0)->Rect;
  // Pixels are collected in ordered sets: overlapping rectangles merge, and std::includes below
  // needs both ranges sorted.
  std::set<std::pair<int32_t, int32_t>> want, got;
  const auto add = [](std::set<std::pair<int32_t, int32_t>>& set, const TRect& r) {
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) set.insert({x, y});
  };
  // The frame is one pixel wide and lies just outside the picture; its four sides share their
  // corner pixels.
  const TRect f = o.Inflated(1);
  add(want, {f.Left, f.Top, f.Right, f.Top + 1});
  add(want, {f.Left, f.Bottom - 1, f.Right, f.Bottom});
  add(want, {f.Left, f.Top, f.Left + 1, f.Bottom});
  add(want, {f.Right - 1, f.Top, f.Right, f.Bottom});
  // Eight handles of 6 x 6 px are centred on the corners and the middles of the sides; the
  // condition leaves out the centre of the picture.
  for (const int32_t x : {o.Left, (o.Left + o.Right) / 2, o.Right})
    for (const int32_t y : {o.Top, (o.Top + o.Bottom) / 2, o.Bottom})
      if (x != (o.Left + o.Right) / 2 || y != (o.Top + o.Bottom) / 2) add(want, {x - 3, y - 3, x + 3, y + 3});
  // Inverting a pixel twice restores it, so overlapping rectangles would leave holes in the
  // handles. The sum of the areas equals the number of different pixels exactly when nothing
  // overlaps.
  size_t inverted = 0;
  for (const auto* op : c.Of(TCanvasOp::Invert)) {
    inverted += static_cast<size_t>(op->Rect.Width()) * static_cast<size_t>(op->Rect.Height());
    add(got, op->Rect);
  }
  EXPECT_EQ(inverted, got.size());  // no pixel inverted twice
  // Every pixel of the handles, where the line does not clip them (above and below the picture).
  EXPECT_TRUE(std::includes(want.begin(), want.end(), got.begin(), got.end()));
  // Pixels in the rows of the picture must all be inverted; those above and below may be missing,
  // but the subset check has already ruled out stray ones.
  for (const auto& p : want) {
    if (p.second >= o.Top && p.second < o.Bottom) {
      EXPECT_TRUE(got.contains(p)) << p.first << "," << p.second;
    }
  }
  TPaintContext ctx = Context();
  ctx.Printing = true;
  EXPECT_TRUE(Paint(ctx).Of(TCanvasOp::Invert).empty());
}

TEST_F(PagePainterTest, PicturesAsPlaceholdersOrLeftForIdleTime) {
  Doc.Embedded.resize(1);
  Doc.Embedded[0].PictureKind = pkPng;
  Doc.Embedded[0].PictureData = {1, 2, 3};
  // A picture code counts from 1, so pic1 is the entry at index 0. The goal size of 960 twips is
  // 64 px.
  Doc.Embedded[0].GoalWidth = Doc.Embedded[0].GoalHeight = 960;
  LaidOut(0, "a{pic1}{P}");
  TPaintContext ctx = Context();
  ctx.Options.PictDrawing = 2;
  TRecordingCanvas c = Paint(ctx);
  ASSERT_EQ(c.Of(TCanvasOp::Placeholder).size(), 1u);
  EXPECT_EQ(c.Of(TCanvasOp::Placeholder)[0]->Color, Color(cePageBorderAndShadow));
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{"a", "Picture"}));

  // When idle: not drawn, queued once with the zoom; drawn when the queue is worked.
  std::vector<TObjectRepaint> queue;
  ctx.Options.PictDrawing = 1;
  ctx.RepaintQueue = &queue;
  // Painting twice before the queue is worked must not add a second entry for the same picture.
  c = Paint(ctx);
  c = Paint(ctx);
  EXPECT_TRUE(c.Of(TCanvasOp::Placeholder).empty());
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].Object, 1u);
  EXPECT_EQ(queue[0].Zoom, Doc.Zoom);
  // The flag stays set until the guard leaves scope and overrides the idle setting, which is still
  // 1, so the picture is drawn during this paint.
  TStateFlagGuard atOnce(Doc.States(), dsDrawObjectsAtOnce, true);
  EXPECT_EQ(Paint(ctx).Of(TCanvasOp::Placeholder).size(), 1u);  // no decoder here: the stand-in
}

TEST(WidthsAtZoomTest, RemaindersAreCarriedSoTheWidthIsKept) {
  // Ten characters of 8.125 layout pixels (65 precise units) and a kerned pair.
  std::vector<int32_t> xs{0};
  for (int i = 0; i < 10; ++i) xs.push_back(xs.back() + 65);
  xs.push_back(xs.back() - 3);
  xs.push_back(xs.back() + 70);
  // The list holds positions, not widths: n widths need n + 1 entries. The step of -3 makes one
  // width negative, which the carrying has to survive.
  const int32_t n = static_cast<int32_t>(xs.size()) - 1;
  for (const int32_t zoom : {10, 33, 75, 100, 150, 500}) {
    SCOPED_TRACE(zoom);
    std::vector<int32_t> w(static_cast<size_t>(n));
    WidthsAtZoom(xs.data(), n, zoom, w.data());
    // Every prefix keeps within a pixel of its exact width.
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      sum += w[static_cast<size_t>(i)];
      // One layout pixel is 8 precise units and the zoom is in percent, hence the divisor 800: 65
      // units at 100 % are 8.125 px.
      const double exact = static_cast<double>(xs[static_cast<size_t>(i) + 1]) * zoom / 800;
      EXPECT_LE(std::abs(static_cast<double>(sum) - exact), 1.0) << i;
    }
  }
  // 0.8125 px each at 10 %: the carried pixel goes to the latest of equal remainders.
  std::vector<int32_t> w(3);
  // The three widths come to 2.4375 px, so two whole pixels are given out.
  WidthsAtZoom(xs.data(), 3, 10, w.data());
  EXPECT_EQ(w, (std::vector<int32_t>{0, 1, 1}));
}

TEST(PaintingFontTest, HeightsAndBaselineRounding) {
  // The height is size * dpi / 144, since the size is in half-points, rounded and negated: 24 * 96
  // / 144 = 16. The smallest result is 3 px, so the 1.5 px of the next line becomes 3.
  EXPECT_EQ(PaintingFontHeight(24, 96), -16);
  EXPECT_EQ(PaintingFontHeight(24, 9), -3);   // never below 3 pixels
  EXPECT_EQ(PaintingFontHeight(2, 96), -3);
  EXPECT_EQ(PaintingFontHeight(3, 96), -3);   // 2.0 px
  EXPECT_EQ(PaintingFontHeight(17, 60), -7);  // 1020 / 144 = 7 r 12
  EXPECT_EQ(PaintingFontHeight(19, 60), -8);  // 1140 / 144 = 7 r 132: up
  TCharAttrs a = ProgramDefaultCharAttrs();
  a[caScript] = 2;
  // A script attribute reduces the default 24 half-points to two thirds.
  EXPECT_EQ(PaintingSize(a), 16);
  struct TCase {
    int32_t Ascent, Descent, Zoom, Expected;
  };
  // The descent has a say in the result: an ascent of 15 at 110 % is 16.5 px and becomes 17 with a
  // descent of 5, but 16 with a descent of 6. Scaling and rounding the ascent alone would fail the
  // last case.
  for (const TCase& t : {TCase{13, 3, 100, 13}, TCase{13, 3, 150, 20}, TCase{13, 3, 50, 7}, TCase{13, 1, 50, 7},
                         TCase{13, 3, 110, 14}, TCase{15, 3, 50, 8}, TCase{15, 5, 110, 17}, TCase{15, 6, 110, 16}})
    EXPECT_EQ(ZoomedBaseline(t.Ascent, t.Descent, t.Zoom), t.Expected) << t.Ascent << " " << t.Descent << " " << t.Zoom;
}

}  // namespace
}  // namespace qm::test
