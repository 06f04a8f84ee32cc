/*
 * Exercises a tab manager that turns a paragraph's tab table index, right indent, page width and
 * left margin into the list of stops in force. The tests register tables, call PrepareTabs and
 * then read Effective, which reflects the latest PrepareTabs call, so that order matters. Small
 * builders make the tables, the expected positions and the paragraph attributes. The clipboard
 * tests copy formatting from one document and paste it against another tab manager, since a table
 * index has meaning only within the manager that gave it out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/Document.h"
#include "editing/ParFormatClipboard.h"
#include "engine/TabManager.h"
#include "base/Errors.h"

namespace qm {
namespace {

TTabTable Table(std::initializer_list<TTabStop> stops) {
  TTabTable t;
  for (const TTabStop s : stops) t.Add(s);
  return t;
}

std::vector<int32_t> Positions(const TTabTable& t) {
  std::vector<int32_t> out;
  for (const TTabStop s : t.Stops()) out.push_back(TabPosition(s));
  return out;
}

// The last value is an inclusive limit and need not be a multiple itself: Multiples(720, 720,
// 10440) ends at 10080, because 10800 would pass the limit.
std::vector<int32_t> Multiples(int32_t first, int32_t step, int32_t last) {
  std::vector<int32_t> out;
  for (int32_t p = first; p <= last; p += step) out.push_back(p);
  return out;
}

// Starts from the program defaults so that cases differ only in these two attributes. A table
// index of -1 stands for no table.
TParAttrs Par(int32_t tabTable, int32_t rightIndent = 0) {
  TParAttrs a = ProgramDefaultParAttrs();
  a[paTabTable] = tabTable;
  a[paRightIndent] = rightIndent;
  return a;
}

TEST(TabManagerTest, EqualTablesAreRegisteredOnce) {
  TTabManager m;
  // The two tables differ only in the leader of their second stop, so registering them separately
  // shows that leaders take part in the comparison.
  const TTabTable a = Table({PackTab(1000, tkLeft, tlNone), PackTab(2000, tkRight, tlDots)});
  const TTabTable b = Table({PackTab(1000, tkLeft, tlNone), PackTab(2000, tkRight, tlHyphens)});
  // An empty table gets -1 and takes no slot, so the first real table still gets index 0.
  EXPECT_EQ(m.Register(TTabTable{}), -1);
  EXPECT_EQ(m.Register(a), 0);
  EXPECT_EQ(m.Register(b), 1);
  EXPECT_EQ(m.Register(a), 0);
  EXPECT_EQ(m.Register(Table({PackTab(1000, tkLeft, tlNone)})), 2);  // a prefix is another table
  EXPECT_EQ(m.Count(), 3);
  EXPECT_EQ(m.GetTabTables(1), b);
  EXPECT_THROW((void)m.GetTabTables(3), EQuillmar);
}

// Page 12240 wide with a left margin of 1800: the limit is 10440 minus the right indent.
TEST(TabManagerTest, EffectiveStops) {
  TTabManager m;
  const int32_t withBar = m.Register(Table({PackTab(1000, tkLeft, tlNone), PackTab(3000, tkBar, tlNone)}));
  const int32_t beyond = m.Register(Table({PackTab(11000, tkRight, tlNone), PackTab(12000, tkLeft, tlNone)}));
  const int32_t oneBeyond = m.Register(Table({PackTab(2000, tkLeft, tlNone), PackTab(11000, tkLeft, tlNone)}));

  struct TCase {
    const char* Name;
    TParAttrs Attrs;
    std::vector<int32_t> Expected;
  };
  // Default stops resume at the first multiple of 720 after the last explicit stop that counts:
  // 1440 after 1000. If the bar at 3000 counted, they would start at 3600 instead.
  std::vector<int32_t> barCase{1000};
  for (int32_t p : Multiples(1440, 720, 10440)) barCase.push_back(p);
  // A stop exactly on the limit is kept: a right indent of 6840 leaves 3600, the last stop
  // expected. An indent of 10000 leaves 440, yet the stop at 720 remains, so the list is not
  // empty.
  const TCase cases[] = {
      {"no explicit stops", Par(-1), Multiples(720, 720, 10440)},
      {"bar tab left out", Par(withBar), barCase},
      {"first stop beyond the limit kept, second dropped", Par(beyond), {11000}},
      // Default stops only follow the last explicit stop, which lies beyond the limit here.
      {"explicit stop beyond the limit dropped", Par(oneBeyond), {2000}},
      {"right indent shortens", Par(-1, 6840), {720, 1440, 2160, 2880, 3600}},
      {"limit below the first default stop", Par(-1, 10000), {720}},
      {"unset right indent counts as 0", Par(-1, NONE), Multiples(720, 720, 10440)},
      {"index beyond the tables counts as none", Par(7), Multiples(720, 720, 10440)},
      {"NONE counts as none", Par(NONE), Multiples(720, 720, 10440)},
  };
  // The cases share one manager, so a list left over from the case before would show up as a
  // mismatch.
  for (const TCase& c : cases) {
    m.PrepareTabs(c.Attrs, 12240, 1800);
    EXPECT_EQ(Positions(m.Effective()), c.Expected) << c.Name;
    for (const TTabStop s : m.Effective().Stops()) EXPECT_NE(TabKind(s), tkBar) << c.Name;
  }
}

TEST(TabManagerTest, DefaultWidthOfZeroOrLessIsNeverUsed) {
  // Each of these widths falls back to 720. A step of 0 would never advance, and a negative one
  // would move away from the limit. A new manager for each width rules out a list kept from the
  // last one.
  for (const int32_t width : {0, -720, NONE}) {
    TTabManager m;
    m.DefaultTabWidth = width;
    m.PrepareTabs(Par(-1), 12240, 1800);
    EXPECT_EQ(Positions(m.Effective()), Multiples(720, 720, 10440)) << width;
  }
}

TEST(TabManagerTest, ExtremeInputsStayBounded) {
  TTabManager m;
  m.DefaultTabWidth = 1;
  // The negative indent moves the limit out to 2000031680, which at a width of 1 would mean some
  // two billion stops; the count has to end at the cap.
  m.PrepareTabs(Par(-1, -2000000000), 31680, 0);
  EXPECT_EQ(m.Effective().Count(), kMaxEffectiveStops);

  // Adding this width to any positive position would overflow 32 bits. The limit is far below zero
  // here, so just the first default stop remains, held to the largest position.
  m.DefaultTabWidth = 0x7FFFFFFF;
  m.PrepareTabs(Par(-1, 2000000000), 12240, 1800);
  ASSERT_EQ(m.Effective().Count(), 1);
  EXPECT_EQ(TabPosition(m.Effective().GetTabStops(0)), kMaxTabPosition);
}

// The list must follow every input it is computed from, not only the table index.
TEST(TabManagerTest, CacheFollowsEveryInput) {
  struct TInputs {
    int32_t Table, Width, RightIndent, PageWidth, MarginLeft;
  };
  const TInputs base{0, 720, 0, 12240, 1800};
  struct TCase {
    const char* Name;
    TInputs Changed;
  };
  const TCase cases[] = {
      {"table", {-1, 720, 0, 12240, 1800}},       {"default width", {0, 1000, 0, 12240, 1800}},
      {"right indent", {0, 720, 3000, 12240, 1800}}, {"page width", {0, 720, 0, 9000, 1800}},
      {"left margin", {0, 720, 0, 12240, 4000}},
  };
  // Each case changes one input, prepares the list again and then goes back to the base inputs, so
  // a kept list must be replaced in both directions.
  for (const TCase& c : cases) {
    TTabManager m;
    ASSERT_EQ(m.Register(Table({PackTab(500, tkLeft, tlNone)})), 0);
    const auto run = [&](const TInputs& in) {
      m.DefaultTabWidth = in.Width;
      m.PrepareTabs(Par(in.Table, in.RightIndent), in.PageWidth, in.MarginLeft);
      return Positions(m.Effective());
    };
    // This manager has prepared nothing else, so its list serves as the reference that no earlier
    // result can have influenced.
    TTabManager fresh;
    ASSERT_EQ(fresh.Register(Table({PackTab(500, tkLeft, tlNone)})), 0);
    fresh.DefaultTabWidth = c.Changed.Width;
    fresh.PrepareTabs(Par(c.Changed.Table, c.Changed.RightIndent), c.Changed.PageWidth, c.Changed.MarginLeft);

    const auto before = run(base);
    const auto after = run(c.Changed);
    // The two lists must differ, or a stale list would pass the next check unnoticed. With a right
    // indent of 3000 the limit falls from 10440 to 7440.
    EXPECT_NE(before, after) << c.Name;
    EXPECT_EQ(after, Positions(fresh.Effective())) << c.Name;
    EXPECT_EQ(run(base), before) << c.Name;
  }
}

TEST(TabManagerTest, CacheKeyAndInvalidation) {
  TTabManager m;
  EXPECT_EQ(m.EffectiveKey(), NONE);
  m.PrepareTabs(Par(-1), 12240, 1800);
  // The key is the index of the table the list was prepared for, here -1 for no table; NONE marks
  // that no list is ready.
  EXPECT_EQ(m.EffectiveKey(), -1);
  m.InvalidateEffective();
  EXPECT_EQ(m.EffectiveKey(), NONE);
}

TEST(TabManagerTest, DocumentOwnsItsManagerAndGivesThePage) {
  TDocument doc(true);
  EXPECT_EQ(doc.TabManager.Document, &doc);
  EXPECT_EQ(doc.TabManager.DefaultTabWidth, 720);
  TParagraph& par = doc.GetParagraphs(0);
  // This overload takes just the paragraph; the page width and left margin come from the document
  // that owns the manager.
  doc.TabManager.PrepareTabs(par);
  EXPECT_EQ(Positions(doc.TabManager.Effective()), Multiples(720, 720, 10440));

  TPageParams p = doc.PageParams;
  p.MarginLeft = 1440 * 3;
  doc.SetPageParams(p, false);
  doc.TabManager.PrepareTabs(par);
  EXPECT_EQ(Positions(doc.TabManager.Effective()), Multiples(720, 720, 12240 - 4320));
}

TEST(ParFormatClipboardTest, PasteIntoAnotherDocumentRegistersEqualTable) {
  TDocument source(true), target(true);
  const TTabTable stops = Table({PackTab(1234, tkRight, tlDots)});
  (void)source.TabManager.Register(Table({PackTab(99, tkLeft, tlNone)}));
  // The table registered before this one makes the index 1 in the source. The target gives the
  // same stops index 0, so a paste that carried the number over unchanged would fail.
  source.SelParAttrs[paTabTable] = source.TabManager.Register(stops);
  source.SelParAttrs[paStyle] = 3;
  source.SelParAttrs[paLeftIndent] = 360;

  TParFormatingStateClipboard clip;
  EXPECT_FALSE(clip.Filled);
  clip.Copy(source);
  EXPECT_TRUE(clip.Filled);
  const TParAttrs pasted = clip.AttrsToPaste(target.TabManager);
  EXPECT_EQ(pasted[paStyle], NONE);
  EXPECT_EQ(pasted[paLeftIndent], 360);
  ASSERT_EQ(pasted[paTabTable], 0);
  EXPECT_EQ(target.TabManager.GetTabTables(0), stops);
  EXPECT_EQ(clip.AttrsToPaste(target.TabManager)[paTabTable], 0);  // registered once

  // An index that names no table copies as none.
  source.SelParAttrs[paTabTable] = 42;
  clip.Copy(source);
  EXPECT_EQ(clip.AttrsToPaste(target.TabManager)[paTabTable], -1);
  // Mixed tab tables stay mixed.
  source.SelParAttrs[paTabTable] = NONE;
  clip.Copy(source);
  EXPECT_EQ(clip.AttrsToPaste(target.TabManager)[paTabTable], NONE);
}

TEST(ParFormatClipboardTest, DialogButtonsLeaveStyleAndTabsAlone) {
  TParFormatingStateClipboard clip;
  TParAttrs copied = Par(5);
  copied[paStyle] = 2;
  copied[paSpaceBefore] = 240;
  clip.CopyFromDialog(copied);
  TParAttrs dialog = Par(1);
  dialog[paStyle] = 7;
  // The dialog's own style 7 and table 1 win over the copied 2 and 5, while the spacing of 240
  // comes from the clipboard.
  const TParAttrs loaded = clip.PasteIntoDialog(dialog);
  EXPECT_EQ(loaded[paSpaceBefore], 240);
  EXPECT_EQ(loaded[paStyle], 7);
  EXPECT_EQ(loaded[paTabTable], 1);
  // A later paste command does not take the dialog's tab index as a table.
  TTabManager m;
  EXPECT_EQ(clip.AttrsToPaste(m)[paTabTable], NONE);
  EXPECT_EQ(m.Count(), 0);
}

}  // namespace
}  // namespace qm
