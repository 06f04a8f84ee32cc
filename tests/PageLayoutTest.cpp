// Pagination (breaks, keep rules, widows and orphans), lazy page building, positions, and the
// reformatting queue. Pages hold 6 lines of 16 px (96 px of text) with the fixture's page.
#include <gtest/gtest.h>

#include "engine/PageLayout.h"
#include "engine/Statistics.h"
#include "base/Errors.h"
#include "tests/LayoutTestSupport.h"

namespace qm {
namespace {

using Pages = test::TLayoutFixture;

TEST_F(Pages, FillsPagesLineByLine) {
  // Eleven lines at six a page: the first page takes four and two, the second the other two and
  // three. PageMap writes one group per paragraph and one digit per line, the digit being the
  // page.
  Paragraphs({4, 4, 3});
  Doc.PaginateAll();
  EXPECT_EQ(PageMap(), "0000 0011 111");
  EXPECT_TRUE(Doc.StateFlag(dsAllPagesBuilt));
  EXPECT_TRUE(Doc.StateFlag(dsPaginatedOnce));
  const TPage& second = Doc.GetPages(1);
  EXPECT_EQ(second.UsedHeight, 5 * test::kLineH);
  EXPECT_EQ(second.GetPageLines(0).Top, Doc.PageParams.MarginTopPx);
  EXPECT_EQ(second.GetPParagraphInfos(0).FirstLine, 2);
  EXPECT_EQ(second.GetPageLines(2).IndexOnPage(), 2);
  // Takes a paragraph's index in the document and returns its place among the page's paragraphs,
  // or -1 if it has no line there.
  EXPECT_EQ(second.FindParInfo(2), 1);
  EXPECT_EQ(second.FindParInfo(0), -1);
  // Valid line indexes on this page are 0 to 4.
  EXPECT_THROW(second.GetPageLines(5), EQuillmar);
}

TEST_F(Pages, WidowsOrphansAndKeepRules) {
  const struct {
    const char* Name;
    std::vector<int> Lines;
    int Para;     // paragraph whose attribute is set
    // A negative slot clears the attribute instead of setting it. With Para at -1 the slot is not
    // used.
    int Slot;
    std::string Map;
  } cases[] = {
      {"four lines, three fit: two stay, two go", {3, 4}, -1, 0, "000 0011"},
      {"three lines, two fit on a page with text: all go", {4, 3}, -1, 0, "0000 111"},
      {"one line fits: no orphan", {5, 3}, -1, 0, "00000 111"},
      {"without widow control the lines just flow", {3, 4}, 1, -paWidowControl, "000 0001"},
      {"keep intact moves the paragraph", {3, 4}, 1, paKeepIntact, "000 1111"},
      {"page break before", {2, 2}, 1, paPageBreakBefore, "00 11"},
      {"page break before on the first paragraph: no empty page", {2, 2}, 0, paPageBreakBefore, "00 00"},
  };
  // In the first case three lines fit, but that would leave one alone on the next page, so only
  // two stay. In the second two fit: keeping both strands the last line, keeping one strands the
  // first, so all three move.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDocument& d = Doc;
    while (d.ParagraphCount() > 1) d.DeleteParagraph(d.ParagraphCount() - 1);
    Paragraphs(c.Lines);
    // The document is shared by the cases, so an attribute set by one must not reach the next.
    for (int32_t i = 0; i < d.ParagraphCount(); ++i) d.GetParagraphs(i).Attrs = ProgramDefaultParAttrs();
    if (c.Para >= 0) {
      TParagraph& p = d.GetParagraphs(c.Para);
      p.Attrs[std::abs(c.Slot)] = c.Slot < 0 ? 0 : 1;
      p.AttrsChanged();
    }
    // Pages built for the previous case have to go, since PaginateAll is meant to start here from
    // the first page.
    d.DeletePagesFrom(0);
    d.PaginateAll();
    EXPECT_EQ(PageMap(), c.Map);
  }
}

TEST_F(Pages, ForcedBreaksCloseThePage) {
  // {G} is a page break. It ends the first line, so the paragraph's end mark falls on a second
  // line, on page 1.
  Set(0, "aaa{G}{P}");
  Set(1, "bbb{P}");
  Doc.PaginateAll();
  EXPECT_EQ(PageMap(), "01 1") << "the end mark behind the break starts the next page";
  EXPECT_TRUE(Doc.GetPages(0).Full);
  // A page break at the end of a page-filling paragraph: no empty page between.
  Paragraphs({6, 1});
  // Five lines of eleven letters and a blank, then "aaaa" with the break, fill the six lines of
  // page 0. The end mark makes a seventh line, which opens page 1 together with the next
  // paragraph.
  Set(0, "aaaaaaaaaaa aaaaaaaaaaa aaaaaaaaaaa aaaaaaaaaaa aaaaaaaaaaa aaaa{G}{P}");
  Doc.PaginateAll();
  EXPECT_EQ(PageMap(), "0000001 1");
}

TEST_F(Pages, SpaceBeforeIsDroppedAtThePageTop) {
  Paragraphs({5, 2});
  TParagraph& p = Doc.GetParagraphs(1);
  p.Attrs[paSpaceBefore] = 150;  // 10 px
  p.AttrsChanged();
  Doc.PaginateAll();
  ASSERT_EQ(PageMap(), "00000 11");
  // The line still contains its 10 px of space, so it is placed 10 px higher and its text begins
  // exactly at the margin.
  EXPECT_EQ(p.GetLines(0).Top, Doc.PageParams.MarginTopPx - 10) << "not applied at the top of page 1";
  EXPECT_EQ(Doc.GetPages(1).UsedHeight, 2 * test::kLineH);
  // On the first page it is kept.
  Paragraphs({2, 2});
  Doc.GetParagraphs(0).Attrs[paSpaceBefore] = 150;
  Doc.GetParagraphs(0).AttrsChanged();
  Doc.PaginateAll();
  EXPECT_EQ(Doc.GetParagraphs(0).GetLines(0).Top, Doc.PageParams.MarginTopPx);
  // The first line is taller by the 10 px of space, which pushes the second one down.
  EXPECT_EQ(Doc.GetParagraphs(0).GetLines(1).Top, Doc.PageParams.MarginTopPx + 10 + test::kLineH);
}

TEST_F(Pages, KeepWithNextChainsMoveTogether) {
  auto run = [&](const std::vector<int>& lines) {
    while (Doc.ParagraphCount() > 1) Doc.DeleteParagraph(Doc.ParagraphCount() - 1);
    Paragraphs(lines);
    for (int32_t i = 0; i < Doc.ParagraphCount(); ++i) Doc.GetParagraphs(i).Attrs = ProgramDefaultParAttrs();
    const int32_t n = Doc.ParagraphCount();
    // Marks the two paragraphs before the last one, which serves as the body; a run therefore
    // needs at least three paragraphs.
    for (int32_t i = n - 3; i < n - 1; ++i) {
      Doc.GetParagraphs(i).Attrs[paKeepWithNext] = 1;
      Doc.GetParagraphs(i).AttrsChanged();
    }
    Doc.DeletePagesFrom(0);
    Doc.PaginateAll();
    return PageMap();
  };
  // After 3 + 1 + 1 lines one line is free. The body may not leave a single line there, so it
  // moves and pulls both headings along.
  EXPECT_EQ(run({3, 1, 1, 4}), "000 1 1 1111") << "both headings go with the body";
  // Four of the body's six lines fit below the headings and two go on, which widow control allows.
  EXPECT_EQ(run({1, 1, 6}), "0 0 000011") << "the first heading was at the top of its page: nothing moves";
}

TEST_F(Pages, LazyPaginationBuildsOnlyWhatIsAskedFor) {
  Doc.PageCountHint = 100;
  // 500 pages of 6 one-line paragraphs.
  for (int32_t i = 0; i < 3000; ++i) Set(i, "abc{P}");
  const int64_t before = Doc.PagesBuilt();
  // At six one-line paragraphs a page, paragraph 8 is the third one on page 1.
  TTextPos p(8, 1);  // on page 1
  Doc.ResolvePos(p);
  EXPECT_EQ(p.Page, 1);
  EXPECT_EQ(Doc.PagesBuilt() - before, 2) << "pages 0 and 1 only";
  EXPECT_FALSE(Doc.StateFlag(dsAllPagesBuilt));
  EXPECT_EQ(Doc.PageCountHint, 100) << "assumed until pagination reaches the end";
  EXPECT_TRUE(Doc.IdlePaginate());
  // Two pages were built for the position above and the idle call added three.
  EXPECT_EQ(Doc.PageCount(), 5) << "three more pages a tick";
  Doc.PaginateAll();
  EXPECT_EQ(Doc.PageCount(), 500);
  EXPECT_EQ(Doc.PageCountHint, 500);
  // Once paginated, a long document is not built again in the background.
  Doc.DeletePagesFrom(300);
  // False means that there is no idle work left, though 200 pages are missing again; they are
  // built when asked for.
  EXPECT_FALSE(Doc.IdlePaginate());
}

TEST_F(Pages, PositionsResolveToLinesAndPages) {
  Paragraphs({8});
  const TParagraph& p = Doc.GetParagraphs(0);
  TTextPos end(0, p.Length());  // just behind the end mark
  Doc.ResolvePos(end);
  EXPECT_EQ(end.Line, 7) << "the end of a paragraph is on its last line";
  EXPECT_EQ(end.Page, 1);
  TTextPos wrap(0, 12, NONE);
  Doc.ResolvePos(wrap);
  EXPECT_EQ(wrap.Line, 0) << "a soft wrap prefers the earlier line";
  EXPECT_EQ(wrap.X, 12 * test::kCharW);
  wrap.LineHint = LaterLine;
  Doc.ResolvePos(wrap);
  EXPECT_EQ(wrap.Line, 1);
  EXPECT_EQ(wrap.X, 0);
  Set(0, "ab{L}cd{P}");
  // The letters and the break take offsets 0 to 2, so 3 lies right behind the break.
  TTextPos afterBreak(0, 3, NONE);
  Doc.ResolvePos(afterBreak);
  EXPECT_EQ(afterBreak.Line, 1) << "a forced break keeps the position on the later line";
  Doc.ResolvePos(afterBreak, true);
  EXPECT_EQ(afterBreak.Line, 0) << "unless forced";
}

TEST_F(Pages, VisibleHeightFollowsTheZoomAndTheNextLine) {
  Paragraphs({2});
  Set(1, "a{P}");
  TParagraph& exact = Doc.GetParagraphs(1);
  // A negative spacing is an exact height. At 15 twips to the pixel, one twip rounds to 0 px,
  // which gives a line without height.
  exact.Attrs[paLineSpacing] = -1;  // exactly 1 twip: 0 px
  exact.Attrs[paLineSpacingMult] = 0;
  exact.AttrsChanged();
  Doc.PaginateAll();
  const TParLine& first = Doc.GetParagraphs(0).GetLines(0);
  EXPECT_EQ(VisibleHeight(first), test::kLineH);
  Doc.Zoom = 150;
  // 16 px at 150 percent.
  EXPECT_EQ(VisibleHeight(first), 24);
  EXPECT_EQ(VisibleHeight(exact.GetLines(0)), 1) << "at least one pixel";
  Doc.Zoom = 100;
}

TEST_F(Pages, DroppedLinesLeaveNoPageBehind) {
  Paragraphs({4, 4, 4, 4});
  Doc.PaginateAll();
  // The sixteen lines are laid out as 0000 0011 1111 2222, so the third paragraph lies wholly on
  // page 1 and changing it drops pages 1 and 2.
  ASSERT_EQ(Doc.PageCount(), 3);
  TParagraph& third = Doc.GetParagraphs(2);
  third.Content.Insert("x", 0, 1);
  third.RebuildPlainText();
  third.ContentChanged();
  EXPECT_EQ(Doc.PageCount(), 1) << "pages from the first one that held its lines are gone";
  // The lines on the pages that stay must still point back to their own page.
  for (int32_t i = 0; i < Doc.PageCount(); ++i)
    for (TParLine* l : Doc.GetPages(i).Lines) EXPECT_EQ(l->Page, &Doc.GetPages(i));
  Doc.DeleteParagraph(1);
  // The deleted paragraph began on page 0, so no page is left.
  EXPECT_EQ(Doc.PageCount(), 0);
  Doc.PaginateAll();
  EXPECT_EQ(PageMap(), "0000 0011 1111");
  Doc.ClearLayout();
  EXPECT_EQ(Doc.PageCount(), 0);
  EXPECT_EQ(Doc.GetParagraphs(0).LineCount(), 0);
}

TEST_F(Pages, ReformatKeepsPagesWhenLinesKeepTheirHeights) {
  TDocument doc;  // with a reformatter
  // The same page as the fixture's, so six lines fit here as well.
  doc.SetPageParams(Doc.PageParams, true);
  auto set = [&](int32_t i, const char* text) {
    while (doc.ParagraphCount() <= i) doc.AppendParagraph(&doc.LastParagraph());
    TParagraph& p = doc.GetParagraphs(i);
    p.Content = test::Stream(text);
    p.RebuildPlainText();
    p.ContentChanged();
  };
  set(0, "aaaaaaaaaaa aaaaaaaaaaa aaaaaaaaaaa aaaaaaaaaaa aaaa{P}");
  set(1, "bbbbbbbbbbb bbbbbbbbbbb bbbb{P}");
  doc.PaginateAll();
  // One line is free below the first paragraph's five, and a single first line may not stay there,
  // so all three lines of the second one are on page 1.
  ASSERT_EQ(doc.PageCount(), 2);
  TParagraph& p = doc.GetParagraphs(1);
  // Typing "b" after the first word: same number of lines, same heights.
  p.Content.Insert("b", 28, 1);
  // ContentChanged is left out on purpose: it would drop the pages, as the test above shows, and
  // the reformatter is to decide whether they can stay.
  p.RebuildPlainText();
  TLayoutChange r;
  doc.Reformatter()->ReformatParagraph(1, 2, r);
  EXPECT_EQ(r.FirstParagraph, NONE) << "pagination stays valid";
  ASSERT_EQ(r.RepaintLines.size(), 2u) << "lines 1 and 2";
  EXPECT_EQ(r.RepaintLines[0].Line, 1);
  EXPECT_EQ(doc.PageCount(), 2);
  EXPECT_EQ(&doc.GetPages(1).GetPageLines(2), &p.GetLines(2)) << "the new lines took the old slots";
  EXPECT_EQ(p.GetLines(2).Page, &doc.GetPages(1));

  // Adding a line: pagination is redone from that paragraph's page.
  p.Content.Insert("cccccccccccc ", 0, 13);
  // Twelve letters and a blank in front add a full line, so the paragraph grows from three lines
  // to four.
  p.RebuildPlainText();
  doc.Reformatter()->ReformatParagraph(1, 0, r);
  EXPECT_EQ(r.FirstParagraph, 1);
  EXPECT_EQ(r.FirstPage, 1);
  EXPECT_EQ(doc.PageCount(), 1) << "the pages that held its old lines went first";
  EXPECT_EQ(p.LineCount(), 4);

  // The queue: stale indexes are skipped; the tick waits for 300 ms of idleness.
  doc.PaginateAll();
  doc.Reformatter()->Enqueue(1);
  doc.Reformatter()->Enqueue(1);
  doc.Reformatter()->Enqueue(57);
  // Paragraph 1 is queued once despite two calls. The index 57 is accepted although no such
  // paragraph exists; it is dropped when the queue is worked off.
  EXPECT_EQ(doc.Reformatter()->Queue.size(), 2u);
  doc.LayoutTick(100);
  EXPECT_TRUE(doc.Reformatter()->HasWork());
  TLayoutChange applied;
  bool called = false;
  // The queue delivers its result through this handler, since the tick returns nothing to the
  // caller here.
  doc.Reformatter()->ApplyHandler = [&](const TLayoutChange& c) {
    applied = c;
    called = true;
  };
  doc.LayoutTick(300);
  EXPECT_FALSE(doc.Reformatter()->HasWork());
  EXPECT_TRUE(called);
  // The text did not change since the last layout, so the pagination stays valid and no first
  // paragraph is given.
  EXPECT_EQ(applied.FirstParagraph, NONE);
}

}  // namespace
}  // namespace qm
