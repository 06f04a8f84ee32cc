/*
 * Checks the TQuickList container and the QuickSort routine: capacity growth, editing, index
 * errors, searching, sorting, freeing of owned objects, copying, moving and loading from raw
 * bytes. Random edits and sorts are mirrored on a std::vector whose result counts as the truth,
 * while the other checks compare with values written out by hand. The random generators have fixed
 * seeds, so a failing step can be repeated. Each test builds its own lists and shares no state
 * with the others.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/QuickList.h"

namespace qm {

TEST(QuickList, CapacityGrowsByTheRuleAndStaysInlineForTwo) {
  TQuickList<int> list;
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_FALSE(list.UsesHeap());
  // The capacities follow from one another: 3 + 4 = 7, 7 + 4 = 11, then steps of 16 to 27, 43, 59
  // and 75, and 75 + 18 = 93, where 18 is a quarter of 75 rounded down. Counts sit on both sides
  // of a jump, such as 11 (capacity 11) and 12 (capacity 27).
  struct Step {
    int count, capacity;
    bool heap;
  } steps[] = {{1, 1, false}, {2, 2, false}, {3, 3, true},  {4, 7, true},   {7, 7, true},
               {8, 11, true}, {11, 11, true}, {12, 27, true}, {28, 43, true}, {60, 75, true}, {76, 93, true}};
  int added = 0;
  // The counter runs on between steps, so one list grows entry by entry and each value equals its
  // index. The loop below relies on that to show that reallocation loses nothing.
  for (const Step& s : steps) {
    while (added < s.count) list.Add(added++);
    EXPECT_EQ(list.Capacity(), s.capacity) << "count " << s.count;
    EXPECT_EQ(list.UsesHeap(), s.heap) << "count " << s.count;
  }
  for (int i = 0; i < list.Count(); ++i) ASSERT_EQ(list.Get(i), i);

  list.SetCount(1);  // never shrinks
  EXPECT_EQ(list.Capacity(), 93);
  // Slot 4 held the value 4 before the cut to one entry, so reading zero proves that stale
  // contents are cleared when the count grows within the existing capacity.
  list.SetCount(5);
  EXPECT_EQ(list.Get(4), 0);  // grown entries are zero
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_FALSE(list.UsesHeap());

  // SetCount from empty allocates exactly the count, then the rule applies.
  list.SetCount(5);
  EXPECT_EQ(list.Capacity(), 5);
  list.Add(1);
  EXPECT_EQ(list.Capacity(), 9);
  // From 64 the step is 16, giving 80; a needed count beyond that, such as 200, becomes the
  // capacity itself.
  EXPECT_EQ(TQuickList<int>::GrownCapacity(64, 65), 80);
  EXPECT_EQ(TQuickList<int>::GrownCapacity(64, 200), 200);
}

TEST(QuickList, EditsMatchAVectorModel) {
  std::mt19937 rng(7);
  TQuickList<int> list;
  std::vector<int> model;
  // The argument must be positive, since it is a divisor; hence the n > 0 guards and the n + 1
  // ranges below.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 4000; ++step) {
    const int n = static_cast<int>(model.size());
    // The deleting cases 6 to 8 can be drawn only above 60 entries, so the list first fills up and
    // then hovers around that size, crossing several capacity steps.
    switch (pick(n > 60 ? 9 : 6)) {
      case 0: {
        const int v = pick(50);
        list.Add(v);
        model.push_back(v);
        break;
      }
      case 1: {
        const int at = pick(n + 1), v = pick(50);
        list.Insert(at, v);
        model.insert(model.begin() + at, v);
        break;
      }
      case 2: {
        // A gap of 0 entries is drawn too and must change nothing; new entries must read as zero.
        const int at = pick(n + 1), k = pick(4);
        list.InsertGap(at, k);
        model.insert(model.begin() + at, static_cast<size_t>(k), 0);
        break;
      }
      case 3:
        if (n > 0) {
          // The target is an index in the list after the removal: moving 0 to 2 in a, b, c gives
          // b, c, a.
          const int from = pick(n), to = pick(n);
          list.Move(from, to);
          const int v = model[static_cast<size_t>(from)];
          model.erase(model.begin() + from);
          model.insert(model.begin() + to, v);
        }
        break;
      case 4:
        if (n > 0) {
          const int i = pick(n), j = pick(n);
          list.Exchange(i, j);
          std::swap(model[static_cast<size_t>(i)], model[static_cast<size_t>(j)]);
        }
        break;
      case 5: {
        const int v = pick(50);
        const auto last = std::find(model.rbegin(), model.rend(), v);
        // Converts a reverse iterator to a forward index. For 4, 9, 4, 7 and v = 4 the distance to
        // rend is 3, so the expected index is 2, the last match.
        const int expected = last == model.rend() ? -1 : static_cast<int>(model.rend() - last) - 1;
        ASSERT_EQ(list.Remove(v), expected);
        if (expected >= 0) model.erase(model.begin() + expected);
        break;
      }
      case 6:
        if (n > 0) {
          const int i = pick(n);
          list.Delete(i);
          model.erase(model.begin() + i);
        }
        break;
      default: {
        // The length is limited to what remains after the start, so a start at the end allows only
        // an empty range.
        const int at = pick(n + 1), k = pick(n - at + 1);
        list.DeleteRange(at, k);
        model.erase(model.begin() + at, model.begin() + at + k);
      }
    }
    // The count has to be checked first, because std::equal reads as many model entries as the
    // list has.
    ASSERT_EQ(list.Count(), static_cast<int>(model.size())) << "step " << step;
    ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin())) << "step " << step;
  }
}

TEST(QuickList, BadIndexesRaiseTheCommonError) {
  TQuickList<int> list;
  list.Add(10);
  list.Add(20);
  list.Add(30);
  try {
    list.Get(3);
    FAIL() << "no error";
  } catch (const EQuillmar& e) {
    EXPECT_STREQ(e.what(), "List index is out of bounds (List invalid index: 3, List count: 3) - TQuickList.Get");
  }
  EXPECT_THROW(list.Get(-1), EQuillmar);
  EXPECT_THROW(list.Put(3, 0), EQuillmar);
  // Inserting accepts an index equal to the count, so 4 is the first bad one here, while Get and
  // Put already refuse 3.
  EXPECT_THROW(list.Insert(4, 0), EQuillmar);
  EXPECT_THROW(list.Insert(-1, 0), EQuillmar);
  EXPECT_THROW(list.Delete(3), EQuillmar);
  EXPECT_THROW(list.Move(0, 3), EQuillmar);
  EXPECT_THROW(list.DeleteRange(2, 2), EQuillmar);
  EXPECT_THROW(list.DeleteRange(-1, 1), EQuillmar);
  EXPECT_THROW(list.InsertGap(4, 1), EQuillmar);
  EXPECT_THROW(list.InsertGap(0, -1), EQuillmar);
  EXPECT_THROW(list.SetCount(-1), EQuillmar);
  // None of the refused calls may have changed the list.
  EXPECT_EQ(list.Count(), 3);
  list.DeleteRange(3, 0);  // an empty range at the end is fine
  EXPECT_EQ(list.Count(), 3);
}

TEST(QuickList, SearchesAndSorts) {
  TQuickList<int> list;
  for (int v : {5, 1, 5, 3}) list.Add(v);
  EXPECT_EQ(list.IndexOf(5), 2);  // from the end
  EXPECT_EQ(list.IndexOf(7), -1);
  EXPECT_TRUE(list.Contains(3));

  std::mt19937 rng(3);
  for (int n : {0, 1, 2, 3, 10, 257}) {
    TQuickList<int> l;
    std::vector<int> model;
    for (int i = 0; i < n; ++i) {
      const int v = static_cast<int>(rng() % 40) - 20;  // duplicates and negatives
      l.Add(v);
      model.push_back(v);
    }
    l.SortByValue();
    std::sort(model.begin(), model.end());
    ASSERT_TRUE(std::equal(l.begin(), l.end(), model.begin())) << n;
    // The values lie in -20 to 19, so the probes also fall below the smallest and above the
    // largest. With duplicates, the index of whichever equal entry is found is accepted.
    for (int v = -22; v <= 22; ++v) {
      const int at = l.FindSorted(v);
      if (std::binary_search(model.begin(), model.end(), v))
        EXPECT_EQ(at >= 0 ? l.Get(at) : -999, v);
      else
        EXPECT_EQ(at, -1);
    }
    // Descending through the callback with a context.
    int calls = 0;
    // The subtraction cannot overflow with such small values; the context pointer carries the call
    // counter, as the lambda captures nothing.
    l.Sort([](int a, int b, void* ctx) { ++*static_cast<int*>(ctx); return b - a; }, &calls);
    EXPECT_TRUE(std::is_sorted(l.begin(), l.end(), std::greater<int>()));
    if (n > 1) {
      EXPECT_GT(calls, 0);
    }
  }

  // The routine sorts any indexed data through its callbacks.
  std::vector<std::string> words = {"pear", "apple", "fig", "kiwi", "date", "apple"};
  // The bounds are inclusive and the callbacks receive positions, not values, so the comparison
  // must read what the swaps have put there.
  QuickSort(
      0, static_cast<int>(words.size()) - 1, [&](int i, int j) { return words[size_t(i)].compare(words[size_t(j)]); },
      [&](int i, int j) { std::swap(words[size_t(i)], words[size_t(j)]); });
  EXPECT_EQ(words, (std::vector<std::string>{"apple", "apple", "date", "fig", "kiwi", "pear"}));

  // Pointers sort and search by address.
  int cells[4];
  TQuickList<int*> ptrs;
  for (int i : {2, 0, 3, 1}) ptrs.Add(&cells[i]);
  ptrs.SortByValue();
  EXPECT_EQ(ptrs.Get(0), &cells[0]);
  EXPECT_EQ(ptrs.FindSorted(&cells[3]), 3);
}

namespace {
// Logs its id on destruction, which makes the order of freeing visible. The log is held by
// reference and must outlive the object.
struct TTracked {
  TTracked(int id, std::vector<int>& log) : Id(id), Log(log) {}
  ~TTracked() { Log.push_back(Id); }
  int Id;
  std::vector<int>& Log;
};
}  // namespace

TEST(QuickList, OwningListsFreeWhatTheyDrop) {
  std::vector<int> freed;
  TQuickList<TTracked*> list;
  for (int i = 0; i < 6; ++i) list.Add(new TTracked(i, freed));
  list.DeleteAndFree(1);
  EXPECT_EQ(freed, std::vector<int>{1});
  // The list is now 0, 2, 3, 4, 5, so positions 1 and 2 hold ids 2 and 3; afterwards 0, 4, 5
  // remain.
  list.FreeRange(1, 2);  // entries 2 and 3
  EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(1)->Id, 4);
  TTracked* first = list.Get(0);
  list.Remove(first);  // plain delete leaves the object alone
  EXPECT_EQ(freed.size(), 3u);
  // Put back so that the list frees it below; otherwise it would leak.
  list.Insert(0, first);
  list.ClearAndFree();  // last first
  EXPECT_EQ(freed, (std::vector<int>{1, 2, 3, 5, 4, 0}));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(QuickList, CopiesMovesAndBytes) {
  TQuickList<int> small;
  small.Add(1);
  small.Add(2);
  // Two entries live inside the list object, so this move has no heap block to take over.
  TQuickList<int> moved(std::move(small));
  EXPECT_EQ(moved.Count(), 2);
  EXPECT_EQ(moved.Get(1), 2);
  EXPECT_FALSE(moved.UsesHeap());
  EXPECT_EQ(small.Count(), 0);  // NOLINT(bugprone-use-after-move)

  TQuickList<int> big;
  for (int i = 0; i < 20; ++i) big.Add(i);
  TQuickList<int> copy = big;
  copy.Put(0, 99);
  EXPECT_EQ(big.Get(0), 0);
  moved = std::move(big);
  EXPECT_EQ(moved.Count(), 20);
  EXPECT_EQ(moved.Get(19), 19);
  moved.Assign(moved);
  EXPECT_EQ(moved.Count(), 20);

  // Four bytes make one entry, read in the machine's little-endian order: 01 00 00 00 is 1 and
  // four FF bytes are -1.
  const uint8_t bytes[10] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 7};
  TQuickList<int32_t> fromBytes;
  fromBytes.SetFromBytes(bytes, sizeof(bytes));  // trailing 2 bytes ignored
  ASSERT_EQ(fromBytes.Count(), 2);
  EXPECT_EQ(fromBytes.Get(0), 1);
  EXPECT_EQ(fromBytes.Get(1), -1);
}

}  // namespace qm
