// Fontconfig pointed at the test fonts (tests/data/fonts/fonts.conf) for the life of the object;
// make it before any font backend.
#pragma once

#include <string>

#include "tests/TestSupport.h"

namespace qm::test {

class TTestFonts {
public:
  TTestFonts() : FConfig("FONTCONFIG_FILE", ConfigFile()) {}
  static std::string ConfigFile() { return std::string(QM_TEST_DATA) + "/fonts/fonts.conf"; }
  static std::string DataFile(const std::string& name) { return std::string(QM_TEST_DATA) + "/fonts/" + name; }

private:
  TEnvVar FConfig;
};

}  // namespace qm::test
