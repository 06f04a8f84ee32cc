// Line layout with the fixed-width fake font: breaking, tabs, hyphens, bullets, alignment, heights,
// hit testing, and the typing fast path against a fresh layout.
#include <gtest/gtest.h>

#include <random>

#include "engine/ContentStream.h"
#include "engine/TabManager.h"
#include "base/Errors.h"
#include "tests/LayoutTestSupport.h"

namespace qm {
namespace {

using test::kCharW;
using test::kLineH;
using Layout = test::TLayoutFixture;

TEST_F(Layout, EmptyParagraphIsOneLineAsWideAsThePilcrow) {
  const TParagraph& p = LaidOut(0, "{P}");
  ASSERT_EQ(p.LineCount(), 1);
  const TParLine& l = p.GetLines(0);
  EXPECT_EQ(l.Count, 1);
  // The end mark takes a position and has the width of a character. X is in precise units, 8 to a
  // pixel, so 64 is 8 px.
  EXPECT_EQ(l.X(1) - l.X(0), kCharW);
  EXPECT_EQ(l.Height, kLineH);
  EXPECT_EQ(l.Ascent, 13);
  EXPECT_EQ(l.Descent, 3);
  // 1440 twips of text width are 96 px or 768 precise units, which is 12 characters of 64.
  EXPECT_EQ(p.AvailableWidth, 12 * kCharW);
}

// Where lines break (12 characters fit a line).
TEST_F(Layout, BreaksLines) {
  // Counts holds the positions of each line, with spaces, breaks and the end mark included. In the
  // first row "aaaa bbbb " makes 10 and "cccc" with its mark 5. Spaces and the end mark may hang
  // over the right edge, which is why a line can count more than 12.
  const struct {
    const char* Text;
    std::vector<int32_t> Counts;
  } cases[] = {
      {"aaaa bbbb cccc{P}", {10, 5}},                 // back to the last space
      {"aaaaaaaaaaaaaaaa{P}", {12, 5}},               // a word longer than a line is cut
      {"aaaaaaaa-bbbbbb{P}", {9, 7}},                 // after the hyphen
      {"aaaaaaaa{H}bbbbbb{P}", {12, 4}},              // never at a nonbreaking hyphen
      {"aaaaaaaa{N}bbbbbb{P}", {12, 4}},              // nor at a nonbreaking space
      {"aaaaaaaa{M}bbbbbb{P}", {9, 7}},               // a long dash is a break opportunity
      {"aaaaaaaaaaaa   b{P}", {14, 3}},               // two spaces overhang, the third starts a line
      {"aaa{L}bbb{P}", {4, 4}},                       // forced line break
      {"aaaaaaaaaaaa{P}", {13}},                      // the end mark never wraps
      {"{G}aaa{P}", {1, 4}},                          // page break alone on its line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Counts(LaidOut(0, c.Text)), c.Counts);
  }
}

TEST_F(Layout, LinesRecordTheirContentAndStartAttributes) {
  const TParagraph& p = LaidOut(0, "aaaa {b1}bbbb cccc{P}");
  ASSERT_EQ(p.LineCount(), 2);
  const TParLine& a = p.GetLines(0);
  const TParLine& b = p.GetLines(1);
  // Lines follow each other without a gap both in positions and in bytes. The two are checked
  // apart because an attribute code such as {b1} takes bytes but no position.
  EXPECT_EQ(b.FirstPos, a.FirstPos + a.Count);
  EXPECT_EQ(b.ContentStart, a.ContentStart + a.ContentLength);
  EXPECT_EQ(b.ContentStart + b.ContentLength, static_cast<int32_t>(p.Content.Length()));
  EXPECT_EQ(a.StartAttrs, -1) << "program defaults";
  // The bold code lies in the first line's bytes, so the second line knows about it only through
  // its stored start attributes.
  EXPECT_EQ(p.LoadLineStartAttrs(b.StartAttrs)[caBold], 1);
}

TEST_F(Layout, ACharacterWiderThanTheLineGoesAloneOnItsLine) {
  TParagraph& p = Set(0, "abc{P}");
  // The 30 twips left over are 2 px, less than one character of 8 px. Each line still takes one
  // character, or the layout would never advance, and the end mark stays with the "c".
  p.Attrs[paRightIndent] = 1440 - 30;  // 2 px of text width
  LayOutParagraph(p);
  EXPECT_EQ(Counts(p), (std::vector<int32_t>{1, 1, 2}));
}

TEST_F(Layout, OptionalHyphenIsInvisibleUnlessTheLineBreaksAtIt) {
  const TParLine& mid = LaidOut(0, "ab{O}cd{P}").GetLines(0);
  EXPECT_EQ(mid.X(3) - mid.X(2), 0);
  const TParagraph& p = LaidOut(0, "aaaaaaa{O}bbbbbbbb{P}");
  // Seven letters and the hyphen make 8 positions; the eight letters after it and the end mark
  // make 9.
  ASSERT_EQ(Counts(p), (std::vector<int32_t>{8, 9}));
  EXPECT_EQ(p.GetLines(0).X(8), 8 * kCharW) << "seven letters and the visible hyphen";
}

TEST_F(Layout, Tabs) {
  SetPage(12240, 15840, 1800, 1800, 1440, 1440);  // 576 px of text
  // Default stops every 720 twips = 48 px = 384 precise.
  const TParLine& left = LaidOut(0, "a{T}b{P}").GetLines(0);
  EXPECT_EQ(left.X(2), 384);
  TParagraph& p = Doc.GetParagraphs(0);
  // Clears the cached byte so that the check below sees what a new layout writes. The tab code
  // starts at byte 1, behind the "a", and its aux byte is the third of the code, at index 3.
  WriteCodeAux(p.Content, 1, 0);  // the aux byte caches the resolved stop
  LayOutParagraph(p);
  EXPECT_EQ(p.Content[3], 0) << "left stop, no leader";

  // Lays out paragraph 0 again with a single stop at 1440 twips. The returned line belongs to that
  // paragraph, so each result has to be checked before the next call.
  auto withStop = [&](const char* text, uint32_t kind, uint32_t leader = tlNone) -> const TParLine& {
    TTabTable t;
    t.Add(PackTab(1440, kind, leader));
    TParagraph& q = Set(0, text);
    q.Attrs[paTabTable] = Doc.TabManager.Register(t);
    LayOutParagraph(q);
    return q.GetLines(0);
  };
  // 1440 twips = 768 precise.
  const TParLine& centred = withStop("{T}ab{P}", tkCenter, tlDots);
  // X(1) and X(3) are the two edges of "ab", and their sum is twice its middle. With a width of
  // 128 the text runs from 704 to 832.
  EXPECT_EQ(centred.X(1) + centred.X(3), 2 * 768) << "centred on the stop";
  // The aux byte holds the kind of stop in its low four bits and the leader above them.
  EXPECT_EQ(Doc.GetParagraphs(0).Content[2], tkCenter | tlDots << 4);
  // Centring needs half the text to fit before the stop, so text over 1536 units, or 24
  // characters, can't be centred there; the tab then gets no width.
  const TParLine& wide = withStop("{T}aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa{P}", tkCenter);
  EXPECT_EQ(wide.X(1), 0) << "wider than twice the distance: not shifted";
  const TParLine& right = withStop("{T}ab{P}", tkRight);
  EXPECT_EQ(right.X(3), 768);
  const TParLine& decimal = withStop("{T}12.5{P}", tkDecimal);
  EXPECT_EQ(decimal.X(3), 768) << "the point at the stop";
  const TParLine& comma = withStop("{T}1,25 kg{P}", tkDecimal);
  // A comma counts as the decimal sign too. Its left edge, behind the tab and the "1", is X(2).
  EXPECT_EQ(comma.X(2), 768);
  const TParLine& word = withStop("{T}abc{P}", tkDecimal);
  EXPECT_EQ(word.X(4), 768) << "no digits: as a right tab";
  const TParLine& before = withStop("{T}12{T}x{P}", tkRight);
  EXPECT_EQ(before.X(3), 768) << "resolved at the next tab";
}

TEST_F(Layout, BulletIndentsTheFirstLine) {
  TParagraph& p = Set(0, "ab{P}");
  p.Attrs[paBullet] = 1;
  LayOutParagraph(p);
  // 270 twips are 18 px, or 144 precise units.
  EXPECT_EQ(p.GetLines(0).X(0), 18 * 8) << "270 twips";
  p.Attrs[paFirstIndent] = -720;
  p.Attrs[paLeftIndent] = 720;
  LayOutParagraph(p);
  // The left and first-line indents cancel out to 0, and the bullet then takes the larger of 270
  // and the 720 twips of the hanging indent: 48 px, or 384 units.
  EXPECT_EQ(p.GetLines(0).X(0), 384) << "the hanging indent, when larger";
}

TEST_F(Layout, Alignment) {
  TParagraph& p = Set(0, "aa bb cc dd ee{L}ff gg hh ii jj kk ll mm{P}");
  p.Attrs[paAlignment] = 1;
  LayOutParagraph(p);
  // "aa bb cc dd " -> measured without the trailing space: 11 characters, 64 of slack.
  EXPECT_EQ(p.GetLines(0).X(0), 32);
  // Aligned right, the line gets all 64 units of slack on its left, so its eleventh character ends
  // at 768.
  p.Attrs[paAlignment] = 2;
  LayOutParagraph(p);
  EXPECT_EQ(p.GetLines(0).X(11), 12 * kCharW) << "right edge ignores the trailing space";

  p.Attrs[paAlignment] = 3;
  LayOutParagraph(p);
  // The lines are "aa bb cc dd ", "ee" with the line break, "ff gg hh ii " and "jj kk ll mm" with
  // the end mark.
  ASSERT_EQ(p.LineCount(), 4);
  const TParLine& first = p.GetLines(0);
  EXPECT_EQ(first.X(11), 12 * kCharW) << "justified to the right edge";
  // Each space gets the difference between rounded running totals, not a rounded third, so the
  // shares add up to exactly 64 and the last word meets the edge.
  EXPECT_EQ(first.X(3) - first.X(2), kCharW + 21) << "64 spread over 3 spaces: 21, 43, 64";
  EXPECT_EQ(first.X(12) - first.X(11), kCharW) << "the trailing space keeps its width";
  EXPECT_EQ(p.GetLines(1).X(0), 0) << "a line ending in a line break is not justified";
  EXPECT_EQ(p.GetLines(1).X(2), 2 * kCharW);
  const TParLine& last = p.GetLines(3);
  EXPECT_EQ(last.X(1), kCharW) << "the last line stays left";

  TParagraph& tabbed = Set(0, "aa bb{T}c d e f g{P}");
  tabbed.Attrs[paAlignment] = 3;
  LayOutParagraph(tabbed);
  // There must be a second line, because the last line of a paragraph is not justified and the
  // check below would then prove nothing.
  ASSERT_GE(tabbed.LineCount(), 2);
  EXPECT_EQ(tabbed.GetLines(0).X(3), 3 * kCharW) << "text before the last tab is not stretched";
}

TEST_F(Layout, LineHeights) {
  // Sets all four spacing attributes on every call, since Set replaces only the content and the
  // values of the call before would otherwise remain.
  auto height = [&](const char* text, int32_t spacing, int32_t mult, int32_t before = 0, int32_t after = 0) {
    TParagraph& p = Set(0, text);
    p.Attrs[paLineSpacing] = spacing;
    p.Attrs[paLineSpacingMult] = mult;
    p.Attrs[paSpaceBefore] = before;
    p.Attrs[paSpaceAfter] = after;
    LayOutParagraph(p);
    return p.GetLines(0).Height;
  };
  EXPECT_EQ(height("a{P}", 240, 1), kLineH);
  // With the multiple flag set, 240 stands for single spacing: 480 / 240 gives 2 lines of 16 px,
  // and 360 / 240 gives 24 px.
  EXPECT_EQ(height("a{P}", 480, 1), 2 * kLineH) << "double";
  EXPECT_EQ(height("a{P}", 360, 1), 24) << "one and a half";
  // With the flag at 0 the value is in twips, 15 to a pixel. A negative value is an exact height,
  // here 300 / 15 = 20 px, and a positive one is a minimum.
  EXPECT_EQ(height("a{s96}b{P}", -300, 0), 20) << "exactly 300 twips, whatever the fonts";
  EXPECT_EQ(height("a{P}", 100, 0), kLineH) << "at least 100 twips: the text height";
  EXPECT_EQ(height("a{P}", 600, 0), 40) << "at least 600 twips";
  EXPECT_EQ(height("a{P}", 0, 1), kLineH) << "multiple 0 is single";
  EXPECT_EQ(height("a{P}", -480, 1), kLineH) << "negative multiple is single";
  EXPECT_EQ(height("a{x1}b{x0}c{P}", 240, 1), kLineH) << "superscript keeps the full-size height";
  // 150 and 300 twips are 10 and 20 px, and both count as part of the line's own height.
  EXPECT_EQ(height("a{P}", 240, 1, 150, 300), kLineH + 10 + 20) << "space before and after";
  // 6 pt are 8 px, which come on top of the ascent of the raised character.
  EXPECT_EQ(height("a{v6}b{P}", 240, 1), kLineH + 8) << "raised 6 pt";
  EXPECT_EQ(height("a{s1000000000}b{P}", 240, 1) > 0, true) << "a huge size is clamped";

  // Double spacing adds one text-font height even beside a tall picture.
  TEmbeddedData pic;
  pic.GoalWidth = 720;
  pic.GoalHeight = 1440;  // 96 px
  Doc.Embedded.push_back(pic);
  // The picture stands on the baseline with 96 px above it and the text descent of 3 px below; the
  // doubling adds 16 px and not another 99.
  EXPECT_EQ(height("a{pic1}{P}", 480, 1), kLineH + 96 + 3);
}

TEST_F(Layout, ScriptsExpansionAndKerning) {
  const TParLine& sup = LaidOut(0, "a{x1}b{x0}c{P}").GetLines(0);
  EXPECT_LT(sup.X(2) - sup.X(1), kCharW) << "superscript measured with the 65 % font";
  const TParLine& wide = LaidOut(0, "{e15}ab{P}").GetLines(0);
  // The expansion widens the character it belongs to: 8 px and 1 px make 72 precise units.
  EXPECT_EQ(wide.X(1), kCharW + 8) << "15 twips = 1 px";
  Backend.SetKerningPairs({{'A', 'V', -10}});
  const TParLine& kerned = LaidOut(0, "{n1}AV{P}").GetLines(0);
  // The pair amount narrows the first character of the pair, in precise units: 64 - 10 = 54.
  EXPECT_EQ(kerned.X(1), kCharW - 10);
  const TParLine& plain = LaidOut(0, "AV{P}").GetLines(0);
  EXPECT_EQ(plain.X(1), kCharW) << "no kerning without the attribute";
}

TEST_F(Layout, BreaksAndFirstLineIndent) {
  TParagraph& p = Set(0, "{G}abc{P}");
  p.Attrs[paFirstIndent] = 720;
  LayOutParagraph(p);
  EXPECT_EQ(p.GetLines(0).X(0), 384);
  // The break takes all the width that is left, from the indent at 384 to the edge at 768.
  EXPECT_EQ(p.GetLines(0).X(1), 12 * kCharW) << "a page break reaches the right edge";
  EXPECT_EQ(p.GetLines(1).X(0), 384) << "the line after a lone page break gets the first-line indent";
  EXPECT_TRUE(p.GetLines(0).IsLonePageBreak());
  const TParLine& lb = LaidOut(0, "a{L}b{P}").GetLines(0);
  // A line break has a width of its own, 88 precise units or 11 px.
  EXPECT_EQ(lb.X(2) - lb.X(1), 88);
  EXPECT_TRUE(lb.EndsWithBreak());
}

TEST_F(Layout, HitTestingAndSelectionSpans) {
  const TParagraph& p = LaidOut(0, "abc{P}");
  const TParLine& l = p.GetLines(0);  // edges at 0, 8, 16, 24, 32 px
  // A click goes to the nearer edge of a character, and the exact middle counts as the right one:
  // 3 px gives 0 and 4 px gives 1. Past the text the result is 3, in front of the end mark.
  const struct {
    int32_t X, Pos;
  } hits[] = {{-5, 0}, {3, 0}, {4, 1}, {5, 1}, {12, 2}, {23, 3}, {40, 3}};
  for (const auto& h : hits) EXPECT_EQ(PosFromX(l, h.X), h.Pos) << h.X;

  // Spans in view pixels from the page's left edge (the margin is 48 px).
  using Span = std::pair<int32_t, int32_t>;
  const int32_t m = Doc.PageParams.MarginLeftView;
  // 9 px is nearest to the edge at 8, position 1, and 21 px to the edge at 24, position 3.
  EXPECT_EQ(SelectionSpan(l, m + 9, m + 21), (Span{1, 3}));
  EXPECT_EQ(SelectionSpan(l, m + 21, m + 9), (Span{1, 3})) << "any order";
  // 20 px is the middle of the third character. PosFromX rounds a middle up, but the right end of
  // a span rounds it down.
  EXPECT_EQ(SelectionSpan(l, m + 9, m + 20), (Span{1, 2})) << "x2 halfway through a character leaves it out";
  EXPECT_EQ(SelectionSpan(l, m + 3, m + 3), (Span{0, 0}));
  EXPECT_EQ(SelectionSpan(l, m, m + 200), (Span{0, 3})) << "never the end mark";

  const TParagraph& q = LaidOut(0, "aaaa bbbb cccc{P}");
  // A wrapped line has no end mark to stay in front of, so its full count of 10 can be returned.
  EXPECT_EQ(PosFromX(q.GetLines(0), 200), 10) << "behind a wrapped line: its count";
}

TEST_F(Layout, PositionEncodingAndIndexChecks) {
  TParagraph& p = LaidOut(0, "ab{P}");
  TParLine& l = p.GetLines(0);
  l.SetCharPositionItalic(1, true);
  // The italic flag was set first and must survive a new position, even a negative one.
  l.SetPreciseCharPositions(1, -5);
  EXPECT_EQ(l.GetPreciseCharPositions(1), -5);
  EXPECT_TRUE(l.GetCharPositionItalic(1));
  l.ShiftPreciseCharPosition(1, 12);
  EXPECT_EQ(l.GetPreciseCharPositions(1), 7);
  EXPECT_TRUE(l.GetCharPositionItalic(1)) << "a shift keeps the italic flag";
  // -5 + 12 = 7 precise units are 7/8 of a pixel, which rounds to 1.
  EXPECT_EQ(l.PosPx(1), 1);
  try {
    // Three characters have four edges, so 0 to 3 are valid and 4 is the first index out of range.
    // The message gives the count of characters, not of edges.
    l.GetPreciseCharPositions(4);
    FAIL();
  } catch (const EQuillmar& e) {
    EXPECT_STREQ(e.what(),
                 "Char position index is out of bounds (Char position invalid index: 4, Char position count: 3) - "
                 "TParLine.GetPreciseCharPositions");
  }
  // LayOutParagraph makes lines but does not put them on a page, so there is no index to return.
  EXPECT_THROW(l.IndexOnPage(), EQuillmar) << "not on a page";
  const TParLine& it = LaidOut(0, "a{i1}b{P}").GetLines(0);
  EXPECT_FALSE(it.GetCharPositionItalic(0));
  EXPECT_TRUE(it.GetCharPositionItalic(1)) << "the italic character's own entry";
}

TEST_F(Layout, HugeFileValuesDoNotOverflow) {
  TParagraph& p = Set(0, "a{e2000000000}b c{e-2000000000}d{P}");
  p.Attrs[paLeftIndent] = 2000000000;
  p.Attrs[paSpaceBefore] = 2000000000;
  // The most negative value is the awkward one: exact spacing uses the value without its sign, and
  // the opposite of INT32_MIN does not fit in 32 bits.
  p.Attrs[paLineSpacing] = INT32_MIN;
  p.Attrs[paLineSpacingMult] = 0;
  LayOutParagraph(p);
  for (int32_t k = 0; k < p.LineCount(); ++k) {
    const TParLine& l = p.GetLines(k);
    EXPECT_GE(l.Height, 0);
    EXPECT_LE(l.Height, kMaxLineHeight);
    // Even a huge negative expansion must not move an edge to the left of the one before it;
    // positions in a line never run backwards.
    for (int32_t i = 0; i < l.Count; ++i) EXPECT_LE(l.X(i), l.X(i + 1));
  }
  TEmbeddedData pic;
  // Goal size times scale is far beyond 32 bits, so the product must be calculated wider or
  // limited before it becomes a height.
  pic.GoalWidth = pic.GoalHeight = INT32_MAX;
  pic.ScaleX = pic.ScaleY = INT32_MAX;
  Doc.Embedded.push_back(pic);
  const TParLine& big = LaidOut(0, "{pic1}{pic99}{P}").GetLines(0);
  EXPECT_LE(big.Ascent, kMaxLineHeight);
  // Only one picture is registered, so {pic99} refers to nothing and still takes one position,
  // which shares the second line with the end mark.
  EXPECT_EQ(Counts(Doc.GetParagraphs(0)), (std::vector<int32_t>{1, 2})) << "the huge one alone; an unknown id as a placeholder";
}

// RefillLine after one edit inside a line either fails (the caller lays out again) or leaves lines
// identical to those of a fresh layout.
TEST_F(Layout, RefillLineAfterAnyEditMatchesAFreshLayout) {
  // The fixed seed makes every run produce the same texts and edits, so a failing round can be
  // repeated.
  std::mt19937 rng(20261215);
  // A mix of text, breaks, and attribute codes that take no position. The run of 14 "w" is longer
  // than a line and forces a cut inside a word.
  const char* pieces[] = {"a", "bb", " ", "-", "{T}", "{b1}", "{b0}", "{s48}", "{s24}", "{O}", "{N}", "{x1}", "{x0}",
                          "wwwwwwwwwwwwww", "{L}", "{G}", "{i1}"};
  const std::string inserts[] = {"a", " ", "-", "w"};
  int refilled = 0, total = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = 5 + static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k) text += pieces[rng() % std::size(pieces)];
    TParagraph& p = Set(0, text + "{P}");
    p.Attrs[paAlignment] = static_cast<int32_t>(rng() % 4);
    // With the left indent of 300 twips, the first line starts at either 0 or 600, so it is wider
    // or narrower than the lines after it.
    p.Attrs[paFirstIndent] = rng() % 2 ? -300 : 300;
    p.Attrs[paLeftIndent] = 300;
    LayOutParagraph(p);

    // One edit: insert a character or delete one position (never the end mark).
    const int32_t len = p.Length();
    const int32_t pos = static_cast<int32_t>(rng() % static_cast<uint32_t>(len));
    const size_t at = p.ContentOffset(pos);
    int32_t byteDelta = 0, posDelta = 0;
    // At the last position the edit is always an insertion, because a deletion there would remove
    // the end mark.
    const bool insert = rng() % 2 || pos == len - 1;
    if (insert) {
      const std::string& s = inserts[rng() % std::size(inserts)];
      p.Content.Insert(s.data(), at, s.size());
      byteDelta = static_cast<int32_t>(s.size());
      posDelta = 1;
    } else {
      // A zero byte starts a code of CodeSize bytes, which has to go as a whole; any other
      // character here is a single byte.
      const size_t size = p.Content[at] == 0 ? CodeSize : 1;
      p.Content.Delete(at, size);
      byteDelta = -static_cast<int32_t>(size);
      posDelta = -1;
    }
    // Only the plain text is renewed. The lines still hold their offsets from before the edit,
    // which the search below needs.
    p.RebuildPlainText();
    // The line whose bytes hold the edit (an insertion at a line's start joins the line before).
    int32_t k = 0;
    while (k + 1 < p.LineCount() && static_cast<size_t>(p.GetLines(k + 1).ContentStart) < at + (insert ? 0 : 1)) ++k;
    // Brings the line records in step with the changed bytes before RefillLine reads them. For an
    // edit exactly at the start of line k + 1, the search above keeps an insertion on line k but
    // gives a deletion to line k + 1.
    AdjustLinesForEdit(p, k, byteDelta, posDelta);
    ++total;
    // A refusal is a valid result, so the round counts in `total` and there is nothing to compare.
    if (!RefillLine(p.GetLines(k))) continue;
    ++refilled;

    // A new document shares no layout state with the edited one; it gets the same page, attributes
    // and bytes, so any difference comes from the refill.
    TDocument fresh(true);
    fresh.SetPageParams(Doc.PageParams, true);
    TParagraph& q = fresh.GetParagraphs(0);
    q.Attrs = p.Attrs;
    q.Content = p.Content;
    q.RebuildPlainText();
    q.Normalized = true;  // the same bytes, not their normal form
    LayOutParagraph(q);
    SCOPED_TRACE(test::Dump(p.Content));
    ASSERT_EQ(p.LineCount(), q.LineCount());
    for (int32_t j = 0; j < p.LineCount(); ++j) {
      const TParLine& a = p.GetLines(j);
      const TParLine& b = q.GetLines(j);
      SCOPED_TRACE(j);
      ASSERT_EQ(a.ContentStart, b.ContentStart);
      ASSERT_EQ(a.ContentLength, b.ContentLength);
      ASSERT_EQ(a.FirstPos, b.FirstPos);
      ASSERT_EQ(Xs(a), Xs(b));
      ASSERT_EQ(a.Height, b.Height);
      ASSERT_EQ(a.Ascent, b.Ascent);
      // The start attributes are stored as a number that each paragraph resolves for itself, so
      // the loaded values are compared and not the numbers.
      ASSERT_EQ(p.LoadLineStartAttrs(a.StartAttrs), q.LoadLineStartAttrs(b.StartAttrs));
    }
  }
  // Without this limit a RefillLine that always refused would pass, since no line would ever be
  // compared.
  EXPECT_GT(refilled, total / 3) << "most single edits keep the line structure";
}

TEST_F(Layout, RefillLineOfATypedCharacter) {
  TParagraph& p = LaidOut(0, "aaaa bbbb cccc dddd{P}");
  ASSERT_EQ(p.LineCount(), 2);
  // Type "x" after "aa".
  p.Content.Insert("x", 2, 1);
  p.RebuildPlainText();
  AdjustLinesForEdit(p, 0, 1, 1);
  EXPECT_TRUE(RefillLine(p.GetLines(0)));
  // "aaxaa bbbb " has 11 positions and still fits in 12, so the next line is only moved along.
  EXPECT_EQ(p.GetLines(0).Count, 11);
  // Three more push "bbbb" out of the line: the fast path refuses.
  p.Content.Insert("xxx", 2, 3);
  p.RebuildPlainText();
  AdjustLinesForEdit(p, 0, 3, 3);
  // "aaxxxxaa bbbb" needs 13 characters, one more than fit, so a word would have to move to the
  // next line, and that takes a full layout.
  EXPECT_FALSE(RefillLine(p.GetLines(0)));
  // The refusal must leave the line untouched: it keeps the 11 positions of the last good fill
  // although the content has grown by three.
  EXPECT_EQ(p.GetLines(0).Count, 11) << "left as it was";
}

}  // namespace
}  // namespace qm
