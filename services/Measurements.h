// Lengths shown to the user in the measurement unit of the options: hundredths of the unit on screen,
// twips in documents.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

enum TMeasurementUnit : int32_t { muCentimeters = 0, muInches = 1, muPoints = 2, muPicas = 3 };

class TMeasurementsManager {
public:
  TMeasurementsManager();
  ~TMeasurementsManager();
  TMeasurementsManager(const TMeasurementsManager&) = delete;
  TMeasurementsManager& operator=(const TMeasurementsManager&) = delete;

  static TMeasurementsManager* Instance();

  // The unit of the option "Measurements" (centimetres without options or for an unknown value).
  static int32_t CurrentUnit();

  // " cm", "''", " pt", " pi".
  static const char* UnitSuffix(int32_t unit);
  // Twips to hundredths of the unit and back, rounded to the nearest integer, halves to even.
  static int32_t ToDisplay(int32_t twips, int32_t unit);
  static int32_t FromDisplay(int32_t hundredths, int32_t unit);
  // The shortest decimal text of the length in the unit, then the suffix: 1440 -> "2.54 cm".
  static std::string FormatLength(int32_t twips, int32_t unit);

  // The same in the current unit.
  const char* UnitSuffix() const { return UnitSuffix(CurrentUnit()); }
  int32_t ToDisplay(int32_t twips) const { return ToDisplay(twips, CurrentUnit()); }
  int32_t FromDisplay(int32_t hundredths) const { return FromDisplay(hundredths, CurrentUnit()); }
  std::string FormatLength(int32_t twips) const { return FormatLength(twips, CurrentUnit()); }
};

}  // namespace qm
