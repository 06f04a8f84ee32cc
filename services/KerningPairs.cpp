/*
 * Caches kerning tables by font, height and style, and looks up pair amounts in them. Select tries
 * the current table, then the list, and asks the backend only when both miss. KerningAmount
 * depends on the sorting and the first-character index that the table's constructor sets up, so
 * Pairs must not be changed afterwards. The manager links itself to the font manager on
 * construction and unlinks in its destructor, so the font manager must outlive it.
 */
#include "services/KerningPairs.h"

#include <algorithm>
#include <cstdlib>

#include "services/FontManager.h"
#include "base/Errors.h"

namespace qm {

namespace {
TKerningPairsManager* gInstance = nullptr;
}

TSharedKerningPairs::TSharedKerningPairs(std::vector<TKerningPair> pairs) : Pairs(std::move(pairs)) {
  // Must come before the indexing below, which uses First unchecked as a subscript into 256
  // entries.
  std::erase_if(Pairs, [](const TKerningPair& p) { return p.First > 255 || p.Second > 255; });
  std::stable_sort(Pairs.begin(), Pairs.end(), [](const TKerningPair& a, const TKerningPair& b) {
    return a.First != b.First ? a.First < b.First : a.Second < b.Second;
  });
  // Sorted pairs (65,86), (65,87), (84,97) give entry 65 First 0 and Count 2, and entry 84 First 2
  // and Count 1.
  for (size_t i = 0; i < Pairs.size(); ++i) {
    TFirstIndexEntry& entry = FirstIndex[Pairs[i].First];
    if (entry.Count == 0) entry.First = static_cast<int32_t>(i);
    ++entry.Count;
  }
}

bool TSharedKerningPairs::SameFont(const TCharAttrs& attrs, int32_t height) const {
  return Attributes[caFont] == attrs[caFont] && Attributes[caSize] == height && Attributes[caBold] == attrs[caBold] &&
         Attributes[caItalic] == attrs[caItalic] && Attributes[caStrike] == attrs[caStrike] &&
         Attributes[caUnderline] == attrs[caUnderline];
}

int32_t KerningAmount(const TSharedKerningPairs& pairs, int32_t first, int32_t second) {
  if (first < 0 || first > 255) return 0;
  // A first character without pairs has First 0 and Count 0, so the loop would start at -1 and
  // does not run.
  const TSharedKerningPairs::TFirstIndexEntry& entry = pairs.FirstIndex[static_cast<size_t>(first)];
  // The pairs of one first character run in ascending order of the second one.
  for (int32_t i = entry.First + entry.Count - 1; i >= entry.First; --i) {
    const TKerningPair& p = pairs.Pairs[static_cast<size_t>(i)];
    if (p.Second < second) return 0;
    if (p.Second == second) return p.Amount;
  }
  return 0;
}

TKerningPairsManager::TKerningPairsManager(TFontManager& fonts) : FFonts(fonts) {
  FFonts.SetKerningCache(this);
  if (!gInstance) gInstance = this;
}

TKerningPairsManager::~TKerningPairsManager() {
  FFonts.SetKerningCache(nullptr);
  if (gInstance == this) gInstance = nullptr;
}

TKerningPairsManager* TKerningPairsManager::Instance() { return gInstance; }

const TSharedKerningPairs& TKerningPairsManager::GetPairs(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseIndexError("Kerning pairs", index, Count(), "GetPairs", "TKerningPairsManager");
  return *FList[static_cast<size_t>(index)];
}

const TSharedKerningPairs& TKerningPairsManager::Select(const TCharAttrs& attrs, int32_t height,
                                                        const TResolvedFace& face) {
  if (FCurrent && FCurrent->SameFont(attrs, height)) return *FCurrent;
  for (const auto& entry : FList) {
    if (entry == FCurrent || !entry->SameFont(attrs, height)) continue;
    FCurrent = entry;
    ++entry->UseCount;
    return *entry;
  }
  // The backend gets a positive height, but the key keeps the sign: -12 and 12 read the same size
  // and fill separate entries.
  auto entry = std::make_shared<TSharedKerningPairs>(FFonts.Backend().KerningPairs(face, std::max(1, std::abs(height))));
  entry->Attributes = attrs;
  entry->Attributes[caSize] = height;
  // On equal use counts the earliest entry goes. FCurrent may still hold the evicted one until it
  // is replaced below.
  if (Count() >= kMaxEntries) {
    auto least = std::min_element(FList.begin(), FList.end(),
                                  [](const auto& a, const auto& b) { return a->UseCount < b->UseCount; });
    FList.erase(least);
  }
  FList.push_back(entry);
  FCurrent = entry;
  // Counts switches to an entry; repeated requests for the current one return early and add
  // nothing.
  ++entry->UseCount;
  return *entry;
}

const TSharedKerningPairs& TKerningPairsManager::SelectCurrent() {
  const std::shared_ptr<const TSharedFont> font = FFonts.CurrentFont();
  if (!font) RaiseInternalError("No font is selected", "TKerningPairsManager.SelectCurrent");
  return Select(font->Attributes, font->Attributes[caSize], font->Face());
}

void TKerningPairsManager::SortByUse() {
  std::stable_sort(FList.begin(), FList.end(), [](const auto& a, const auto& b) { return a->UseCount > b->UseCount; });
}

void TKerningPairsManager::Clear() {
  FList.clear();
  FCurrent.reset();
}

}  // namespace qm
