/*
 * Checks tab stops packed into single integers, the table that holds them and the editing
 * functions built on it. PackTab clamps a position and joins it with kind and leader, and the
 * accessors take the value apart again. The table limits its size, checks indexes and searches by
 * position, while the editing functions add, move and restyle stops without leaving two at one
 * position.
 */
#include <gtest/gtest.h>

#include "engine/TabTable.h"
#include "base/Errors.h"

namespace qm {
namespace {

TEST(TabTablePackTest, PositionsKindAndLeader) {
  struct TCase {
    int32_t Position;
    int32_t Stored;
  };
  // Positions are held between 15 and 0xFFFFFF, the largest value that fits in the 24 bits below
  // the kind.
  const TCase cases[] = {{-5, 15}, {0, 15}, {15, 15}, {16, 16}, {720, 720}, {0xFFFFFF, 0xFFFFFF},
                         {0x1000000, 0xFFFFFF}, {0x7FFFFFFF, 0xFFFFFF}};
  for (const TCase& c : cases) {
    const TTabStop s = PackTab(c.Position, tkDecimal, tlUnderline);
    EXPECT_EQ(TabPosition(s), c.Stored) << c.Position;
    // A huge position must not spill into kind and leader.
    EXPECT_EQ(TabKind(s), tkDecimal) << c.Position;
    EXPECT_EQ(TabLeader(s), tlUnderline) << c.Position;
  }
}

TEST(TabTableTest, AddKeepsAtMostFiftyAndRaisesPositionsBelowFifteen) {
  TTabTable t;
  // This value is put together by hand and so bypasses the clamping in PackTab; Add itself has to
  // raise 5 to 15.
  t.Add(5 | tkRight << 24);
  EXPECT_EQ(t.GetTabStops(0), PackTab(15, tkRight, tlNone));
  // With the stop above, this makes 60 attempts. The fiftieth stop stored is the one at 4900, and
  // the later ones are dropped without displacing any.
  for (int i = 1; i < 60; ++i) t.Add(PackTab(i * 100, tkLeft, tlNone));
  EXPECT_EQ(t.Count(), kMaxTabStops);
  EXPECT_EQ(TabPosition(t.GetTabStops(49)), 4900);
}

TEST(TabTableTest, IndexErrorsNameClassAndGetter) {
  TTabTable t;
  t.Add(PackTab(100, tkLeft, tlNone));
  // Returns a fixed text when nothing is thrown, so a missing exception shows up as a mismatch.
  const auto message = [](auto&& f) {
    try {
      f();
    } catch (const EQuillmar& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // Index 1 equals the count, which makes it the first invalid one.
  EXPECT_EQ(message([&] { (void)t.GetTabStops(1); }), IndexErrorText("Tab stop", 1, 1, "GetTabStops", "TTabTable"));
  EXPECT_EQ(message([&] { t.SetTabStops(-1, 0); }), IndexErrorText("Tab stop", -1, 1, "SetTabStops", "TTabTable"));
  EXPECT_EQ(message([&] { t.DeleteTabStop(3); }), IndexErrorText("Tab stop", 3, 1, "DeleteTabStop", "TTabTable"));
}

TEST(TabTableTest, SortIndexOfAndNextTabStop) {
  TTabTable t;
  t.Add(PackTab(3000, tkLeft, tlNone));
  t.Add(PackTab(1000, tkBar, tlNone));
  t.Add(PackTab(2000, tkCenter, tlDots));
  t.Add(PackTab(2000, tkRight, tlNone));
  t.Sort();
  ASSERT_EQ(t.Count(), 4);
  EXPECT_EQ(TabPosition(t.GetTabStops(0)), 1000);
  // Equal positions keep their order; IndexOfPosition finds the last.
  EXPECT_EQ(TabKind(t.GetTabStops(1)), tkCenter);
  EXPECT_EQ(t.IndexOfPosition(2000), 2);
  EXPECT_EQ(t.IndexOfPosition(2500), -1);

  EXPECT_EQ(t.NextTabStop(0, false), PackTab(2000, tkCenter, tlDots));  // the bar tab is no stop
  EXPECT_EQ(t.NextTabStop(2000, false), PackTab(3000, tkLeft, tlNone));
  // With true, a stop at the given position itself qualifies; with false, the search goes strictly
  // beyond it.
  EXPECT_EQ(t.NextTabStop(2000, true), PackTab(2000, tkCenter, tlDots));
  EXPECT_EQ(t.NextTabStop(3000, false), kNoTabStop);

  // Just one of the two stops at 2000 goes, the later one that IndexOfPosition finds, so the
  // center tab stays.
  t.DeletePosition(2000);
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(TabKind(t.GetTabStops(1)), tkCenter);
}

TEST(TabTableEditTest, AddMoveAndRestyle) {
  TTabTable t;
  EXPECT_EQ(AddTabAtPosition(t, 2000), 0);
  EXPECT_EQ(AddTabAtPosition(t, 0), 0);  // stored as 15
  // Adding at a taken position still returns 0, which means success, but leaves the count as it
  // was.
  EXPECT_EQ(AddTabAtPosition(t, 2000), 0);
  ASSERT_EQ(t.Count(), 2);
  EXPECT_EQ(TabPosition(t.GetTabStops(0)), 15);

  ChangeTabStopStyle(t, 1, tkRight, tlDots);
  // Moving onto another stop leaves only the other one.
  EXPECT_EQ(MoveTabStop(t, 1, 15), 0);
  ASSERT_EQ(t.Count(), 1);
  EXPECT_EQ(t.GetTabStops(0), PackTab(15, tkLeft, tlNone));
  // A moved stop keeps kind and leader.
  t.Add(PackTab(500, tkDecimal, tlHyphens));
  // The target 10 is raised to 15, where a stop already stands, so the moved one disappears and
  // the result is the index of the other.
  EXPECT_EQ(MoveTabStop(t, 1, 10), 0);
  EXPECT_EQ(t.Count(), 1);
  t.Add(PackTab(500, tkDecimal, tlHyphens));
  EXPECT_EQ(MoveTabStop(t, 1, 9000), 1);
  EXPECT_EQ(t.GetTabStops(1), PackTab(9000, tkDecimal, tlHyphens));

  // A bar tab keeps its stored leader when its kind changes.
  t.SetTabStops(1, PackTab(9000, tkBar, tlDots));
  ChangeTabStopStyle(t, 1, tkLeft, tlUnderline);
  EXPECT_EQ(t.GetTabStops(1), PackTab(9000, tkLeft, tlDots));
  ChangeTabStopStyle(t, 1, tkRight, tlUnderline);
  EXPECT_EQ(t.GetTabStops(1), PackTab(9000, tkRight, tlUnderline));
}

TEST(TabTableEditTest, FullTableRefusesWithMessage) {
  TTabTable t;
  for (int i = 1; i <= kMaxTabStops; ++i) ASSERT_EQ(AddTabAtPosition(t, i * 100), 0);
  EXPECT_EQ(AddTabAtPosition(t, 99999), kMsgTooManyTabStops);
  // The refusal must leave the table without the new position.
  EXPECT_FALSE(t.HasPosition(99999));
}

}  // namespace
}  // namespace qm
