// Lengths shown to the user in the measurement unit of the options: hundredths of the unit on screen,
// twips in documents.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

enum TMeasurementUnit : int32_t { muCentimeters = 0, muInches = 1, muPoints = 2, muPicas = 3 };

class TMeasurementsManager {
public:
  // The unit of a value of the option "Measurements" (centimetres for an unknown value).
  static int32_t ValidUnit(int32_t unit);

  // " cm", "''", " pt", " pi".
  static const char* UnitSuffix(int32_t unit);
  // Twips to hundredths of the unit and back, rounded to the nearest integer, halves to even.
  static int32_t ToDisplay(int32_t twips, int32_t unit);
  static int32_t FromDisplay(int32_t hundredths, int32_t unit);
  // The shortest decimal text of the length in the unit, then the suffix: 1440 -> "2.54 cm".
  static std::string FormatLength(int32_t twips, int32_t unit);
};

}  // namespace qm
