/*
 * Converts lengths between twips, 1440 to the inch, and hundredths of a display unit. The
 * arithmetic runs in long double and is rounded once at the end, so a small length can be lost on
 * the way back: 1 twip is 0 hundredths of an inch.
 */
#include "services/Measurements.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qm {

namespace {

// Nearest integer, halves to even, kept inside 32 bits.
int32_t RoundHalfEven(long double v) {
  // The floor leaves a difference from 0 up to 1 for negative values too: 2.5 gives 2, 3.5 gives 4
  // and -2.5 gives -2.
  long double r = std::floor(v);
  const long double diff = v - r;
  if (diff > 0.5L || (diff == 0.5L && std::fmod(r, 2.0L) != 0)) r += 1;
  // Written as a negation so that NaN also ends here and does not reach the cast.
  if (!(r >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

}  // namespace

int32_t TMeasurementsManager::ValidUnit(int32_t unit) {
  return unit >= muCentimeters && unit <= muPicas ? unit : muCentimeters;
}

const char* TMeasurementsManager::UnitSuffix(int32_t unit) {
  static constexpr const char* kSuffixes[4] = {" cm", "''", " pt", " pi"};
  return kSuffixes[ValidUnit(unit)];
}

int32_t TMeasurementsManager::ToDisplay(int32_t twips, int32_t unit) {
  const long double t = twips;
  switch (ValidUnit(unit)) {
    case muInches: return RoundHalfEven(t * 100 / 1440);
    case muPoints: return RoundHalfEven(t * 100 / 20);
    // Six picas make an inch, hence 600 hundredths per 1440 twips: 720 twips give 300.
    case muPicas: return RoundHalfEven(t * 600 / 1440);
    default: return RoundHalfEven(t * 100 * 2.54L / 1440);
  }
}

int32_t TMeasurementsManager::FromDisplay(int32_t hundredths, int32_t unit) {
  const long double v = hundredths;
  switch (ValidUnit(unit)) {
    case muInches: return RoundHalfEven(v * 1440 / 100);
    case muPoints: return RoundHalfEven(v * 20 / 100);
    case muPicas: return RoundHalfEven(v * 1440 / 100 / 6);
    default: return RoundHalfEven(v * 1440 / 100 / 2.54L);
  }
}

std::string TMeasurementsManager::FormatLength(int32_t twips, int32_t unit) {
  const double value = static_cast<double>(ToDisplay(twips, unit)) / 100;
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr) + UnitSuffix(unit);
}

}  // namespace qm
