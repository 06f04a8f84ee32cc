/*
 * Checks the conversion of lengths between twips (1440 to an inch), hundredths of a display unit,
 * and text with a unit suffix, together with rounding, clamping and the treatment of unit numbers
 * outside the known range.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/Measurements.h"

namespace qm {
namespace {

using M = TMeasurementsManager;

TEST(Measurements, OneInchInEveryUnit) {
  const char* texts[] = {"2.54 cm", "1''", "72 pt", "6 pi"};
  const int32_t hundredths[] = {254, 100, 7200, 600};
  // The unit number indexes both arrays, so their order is part of the check. One inch is 2.54 cm
  // and displays as 254.
  for (int32_t unit = 0; unit < 4; ++unit) {
    EXPECT_EQ(M::FormatLength(1440, unit), texts[unit]);
    EXPECT_EQ(M::ToDisplay(1440, unit), hundredths[unit]);
    EXPECT_EQ(M::FromDisplay(hundredths[unit], unit), 1440);
  }
}

TEST(Measurements, RoundsHalvesToEvenAndFormatsTheShortestText) {
  struct Case {
    int32_t twips, unit, shown;
  };
  // An exact half goes to the even neighbour: 36 twips are 36 / 1440 * 100 = 2.5, shown as 2,
  // while 108 twips give 7.5 and show as 8.
  const Case toDisplay[] = {
      {36, muInches, 2},   // 2.5
      {108, muInches, 8},  // 7.5
      {-36, muInches, -2},
      {6, muPicas, 2},     // 2.5
      {18, muPicas, 8},    // 7.5
      {1, muCentimeters, 0},
      {567, muCentimeters, 100},  // 1.000125 cm
      {2147483647, muPoints, 2147483647},  // clamped to 32 bits
  };
  for (const Case& c : toDisplay) EXPECT_EQ(M::ToDisplay(c.twips, c.unit), c.shown) << c.twips << " " << c.unit;
  EXPECT_EQ(M::FromDisplay(100, muCentimeters), 567);
  // 0.05 pt at 20 twips a point is exactly one twip.
  EXPECT_EQ(M::FromDisplay(5, muPoints), 1);
  EXPECT_EQ(M::FromDisplay(-254, muCentimeters), -1440);

  EXPECT_EQ(M::FormatLength(-720, muInches), "-0.5''");
  EXPECT_EQ(M::FormatLength(1, muCentimeters), "0 cm");
  EXPECT_EQ(M::FormatLength(11906, muCentimeters), "21 cm");
  EXPECT_EQ(M::FormatLength(30, muPoints), "1.5 pt");
  EXPECT_EQ(M::UnitSuffix(7), std::string(" cm"));  // an unknown unit counts as centimetres
}

TEST(Measurements, UnknownUnitsAreCentimetres) {
  for (int32_t unit : {-1, 4, 99}) EXPECT_EQ(M::ValidUnit(unit), muCentimeters);
  EXPECT_EQ(M::ValidUnit(muPicas), muPicas);
}

}  // namespace
}  // namespace qm
