/*
 * Converts text between codings and searches for the conversion whose result scores highest by
 * coding 0's weights. The search never converts the text itself: it counts the bytes once and then
 * scores mappings of the 256 byte values, so its cost per conversion does not grow with the text.
 * The result can be handed to ApplyConversion, which changes the text in place.
 */
#include "formats/CodingConversion.h"

#include <vector>

#include "formats/CodingManager.h"

namespace qm {

namespace {

// Byte-table codings only: UTF-8 has no table.
std::vector<int> TableCodings(const TCodingManager& codings) {
  std::vector<int> out;
  for (int k = 0; k < codings.CodingCount(); ++k)
    if (!codings.GetCodings(k).Utf8) out.push_back(k);
  return out;
}

}  // namespace

void ApplyConversion(const TCodingManager& codings, const TCodingConversion& c, std::string& text) {
  codings.Convert(text.data(), text.size(), c.From, c.To);
  if (c.Complex) codings.Convert(text.data(), text.size(), c.From2, c.To2);
}

TCodingConversion BestConversion(const TCodingManager& codings, std::string_view text) {
  const std::vector<int> ks = TableCodings(codings);
  // Byte counts once; a conversion is then a mapping of the 256 counts.
  std::vector<uint64_t> counts(256, 0);
  for (char ch : text) ++counts[static_cast<uint8_t>(ch)];
  const TByteTable& weights = codings.GetCodings(0).Weights;
  auto map = [&codings](int from, int to, uint8_t b) { return codings.ConvertByte(b, from, to); };
  TCodingConversion best;
  // With fewer than two table codings no pair is tried, and this start value is returned.
  best.From = 0;
  best.To = ks.size() > 1 ? ks[1] : 0;
  uint64_t bestScore = 0;
  bool have = false;
  for (int a : ks)
    for (int b : ks) {
      if (a == b) continue;
      uint64_t score = 0;
      // A byte that occurs 3 times and maps to one of weight 5 adds 15.
      for (unsigned v = 0; v < 256; ++v)
        if (counts[v]) score += counts[v] * weights[map(a, b, static_cast<uint8_t>(v))];
      if (!have || score > bestScore) {
        have = true;
        bestScore = score;
        best = {a, b, false, 0, ks.size() > 1 ? ks[1] : 0};
      }
    }
  for (int a : ks)
    for (int b : ks) {
      if (a == b) continue;
      std::array<uint8_t, 256> first{};
      // The first step is tabulated once per pair and shared by every second pair tried on it.
      for (unsigned v = 0; v < 256; ++v) first[v] = map(a, b, static_cast<uint8_t>(v));
      for (int c : ks)
        for (int d : ks) {
          if (c == d) continue;
          uint64_t score = 0;
          for (unsigned v = 0; v < 256; ++v)
            if (counts[v]) score += counts[v] * weights[map(c, d, first[v])];
          if (score > bestScore) {
            bestScore = score;
            best = {a, b, true, c, d};
          }
        }
    }
  return best;
}

// Needs a count of at least 2. With 3 codings, choosing 2 in both lists moves the other to 1, and
// choosing 0 moves it to 1.
int OtherListCoding(int chosen, int other, int count) {
  if (chosen != other) return other;
  if (chosen == count - 1) return count - 2;
  return chosen + 1;
}

}  // namespace qm
