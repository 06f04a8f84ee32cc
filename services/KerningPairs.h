// The cache of kerning pairs: the pairs of one font at one height, indexed by first character.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "services/Attrs.h"
#include "platform/FontBackend.h"

namespace qm {

class TFontManager;

struct TSharedKerningPairs {
  struct TFirstIndexEntry {
    int32_t First = 0;  // index of the first pair of that first character
    int32_t Count = 0;
  };

  // Pairs between codes 0..255 sorted by (First, Second); others are dropped.
  explicit TSharedKerningPairs(std::vector<TKerningPair> pairs);

  TCharAttrs Attributes;  // slot 1 holds the height
  std::vector<TKerningPair> Pairs;
  std::array<TFirstIndexEntry, 256> FirstIndex{};
  int32_t UseCount = 0;

  int32_t PairCount() const { return static_cast<int32_t>(Pairs.size()); }
  bool SameFont(const TCharAttrs& attrs, int32_t height) const;
};

// The kerning amount of a character pair, 0 when the pair is absent.
int32_t KerningAmount(const TSharedKerningPairs& pairs, int32_t first, int32_t second);

class TKerningPairsManager {
public:
  static constexpr int32_t kMaxEntries = 40;

  // Reads the pairs through the font manager's backend; the font manager empties this cache when the
  // installed fonts change.
  explicit TKerningPairsManager(TFontManager& fonts);
  ~TKerningPairsManager();
  TKerningPairsManager(const TKerningPairsManager&) = delete;
  TKerningPairsManager& operator=(const TKerningPairsManager&) = delete;

  // The first manager created, or null: the program's, made by TTextServices (app/) with the fonts.
  static TKerningPairsManager* Instance();

  // Makes the pairs of the font current; face is the face selected for it (the font manager's
  // current font). The result stays valid while held.
  const TSharedKerningPairs& Select(const TCharAttrs& attrs, int32_t height, const TResolvedFace& face);
  // The same for the font manager's current font.
  const TSharedKerningPairs& SelectCurrent();
  std::shared_ptr<const TSharedKerningPairs> Current() const { return FCurrent; }

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  const TSharedKerningPairs& GetPairs(int32_t index) const;
  // Most used first.
  void SortByUse();
  void Clear();

private:
  TFontManager& FFonts;
  std::vector<std::shared_ptr<TSharedKerningPairs>> FList;
  std::shared_ptr<TSharedKerningPairs> FCurrent;
};

}  // namespace qm
