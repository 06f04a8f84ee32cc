#include "engine/Units.h"

#include <limits>

namespace qm {

int32_t ClampToInt32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  int64_t num = static_cast<int64_t>(a) * b;
  int64_t den = c;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // num fits in 63 bits (|a * b| <= 2^62), so adding den / 2 cannot overflow.
  const int64_t q = num >= 0 ? (num + den / 2) / den : (num - den / 2) / den;
  return ClampToInt32(q);
}

int32_t ToPrecise(int32_t v) {
  const int64_t p = static_cast<int64_t>(v) * PreciseScale;
  return ClampToInt32(v < 0 ? p - (PreciseScale - 1) : p);
}

int32_t FromPrecise(int32_t v) {
  // Round to nearest, halves up, for non-negative values; truncation toward zero of v + 4
  // undoes ToPrecise for negative ones.
  return static_cast<int32_t>((static_cast<int64_t>(v) + PreciseScale / 2) / PreciseScale);
}

int32_t ScreenDpi() { return 96; }

}  // namespace qm
