/*
 * Tests the kerning table of one font and the cache that keeps such tables. A table sorts its
 * pairs and indexes them by first character, and KerningAmount looks a pair up through that index.
 * TKerningPairsManager serves the font currently selected in the font manager, so SelectFont has
 * to come before each SelectCurrent. The fake backend counts how often it is asked for pairs,
 * which tells a cache hit from a miss.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "base/Errors.h"

namespace qm {
namespace {

TEST(KerningPairs, IndexIsBuiltOverSortedPairsBelow256) {
  // Unsorted, with pairs outside the byte range.
  const TSharedKerningPairs pairs({{'T', 'o', -3},
                                   {'A', 'V', -2},
                                   {300, 'A', -9},
                                   {'T', 'a', -4},
                                   {'A', 'T', -1},
                                   {'T', 0x1F0, -9},
                                   {'T', 'e', -5},
                                   {255, 255, 7}});
  // Of the eight pairs, the one starting with 300 and the one ending with 0x1F0 are left out,
  // because both characters must be below 256.
  EXPECT_EQ(pairs.PairCount(), 6);
  EXPECT_EQ(pairs.FirstIndex['A'].First, 0);
  EXPECT_EQ(pairs.FirstIndex['A'].Count, 2);
  // Sorted, the pairs are AT, AV, Ta, Te, To and 255-255, so those of "T" start at index 2, behind
  // the two of "A".
  EXPECT_EQ(pairs.FirstIndex['T'].First, 2);
  EXPECT_EQ(pairs.FirstIndex['T'].Count, 3);
  EXPECT_EQ(pairs.FirstIndex['B'].Count, 0);

  struct Case {
    int32_t first, second, amount;
  };
  const Case cases[] = {
      {'A', 'T', -1}, {'A', 'V', -2}, {'T', 'a', -4}, {'T', 'e', -5}, {'T', 'o', -3}, {255, 255, 7},
      {'A', 'U', 0},   // between two seconds
      {'A', 'A', 0},   // below all seconds
      {'T', 'z', 0},   // above all seconds
      {'B', 'V', 0},   // no pair starts with it
      {'a', 'V', 0},   // case matters
      {300, 'A', 0},   // out of the byte range
      {-1, 'A', 0},
  };
  // A pair that is not in the table gives 0. The out-of-range rows must be caught before the index
  // is used, since 300 and -1 have no entry in it.
  for (const Case& c : cases) EXPECT_EQ(KerningAmount(pairs, c.first, c.second), c.amount) << c.first << " " << c.second;
  EXPECT_EQ(KerningAmount(TSharedKerningPairs({}), 'A', 'V'), 0);
}

TCharAttrs Attrs(int32_t font) {
  TCharAttrs a;
  a[caFont] = font;
  return a;
}

TEST(KerningPairsManager, CachesFortyEntriesAndDropsTheLeastUsed) {
  TFakeFontBackend backend;
  backend.SetKerningPairs({{'A', 'V', -2}});
  TFontManager fonts(backend);
  TKerningPairsManager kerning(fonts);
  const int32_t arial = fonts.ArialIndex();

  fonts.SelectFont(Attrs(arial), 10);
  const TSharedKerningPairs& first = kerning.SelectCurrent();
  EXPECT_EQ(KerningAmount(first, 'A', 'V'), -2);
  // The same address and a backend count of 1 show that the second call was served from the cache.
  EXPECT_EQ(&kerning.SelectCurrent(), &first);
  EXPECT_EQ(backend.KerningCount, 1);
  // Shares ownership of the table, so it can still be read at the end whatever the cache drops in
  // between.
  const std::shared_ptr<const TSharedKerningPairs> held = kerning.Current();

  // Heights 11 to 49 join the entry of height 10, which fills the cache to exactly 40.
  for (int32_t h = 11; h < 10 + TKerningPairsManager::kMaxEntries; ++h) {
    fonts.SelectFont(Attrs(arial), h);
    kerning.SelectCurrent();
  }
  // Use every entry but the one of height 20 once more.
  for (int32_t h = 10; h < 50; ++h) {
    if (h == 20) continue;
    fonts.SelectFont(Attrs(arial), h);
    kerning.SelectCurrent();
  }
  EXPECT_EQ(kerning.Count(), 40);
  // Still 40 requests to the backend: the second round found every entry in the cache.
  EXPECT_EQ(backend.KerningCount, 40);
  // A 41st font forces one entry out. Height 20 was used once less than its neighbours, so it is
  // the one to go.
  fonts.SelectFont(Attrs(arial), 50);
  kerning.SelectCurrent();
  EXPECT_EQ(kerning.Count(), 40);
  for (int32_t i = 0; i < kerning.Count(); ++i) EXPECT_NE(kerning.GetPairs(i).Attributes[caSize], 20);
  EXPECT_EQ(KerningAmount(*held, 'A', 'V'), -2);

  kerning.SortByUse();
  EXPECT_GE(kerning.GetPairs(0).UseCount, kerning.GetPairs(kerning.Count() - 1).UseCount);
  // The entry for height 50 has been used once and the others at least twice, so it sorts last.
  EXPECT_EQ(kerning.GetPairs(kerning.Count() - 1).Attributes[caSize], 50);
  EXPECT_THROW(kerning.GetPairs(40), EQuillmar);
}

}  // namespace
}  // namespace qm
