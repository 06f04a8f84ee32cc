// Arbitrary bytes as the registry file: parsing never fails, the written form parses back to
// itself, and options loaded from it stay in their ranges and survive a save and reload.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/CarefullRegistry.h"
#include "fuzz/FuzzOptionsCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // A path that can never be created, so that nothing is ever written.
  qm::TCarefullRegistry reg("/dev/null/fuzz.reg");
  reg.LoadFromText(text);
  std::string canonical = reg.SaveToText();
  qm::TCarefullRegistry again("/dev/null/fuzz.reg");
  again.LoadFromText(canonical);
  if (again.SaveToText() != canonical) __builtin_trap();

  qm::TOptions loaded = qm::fuzz::LoadAndCheck(reg);
  qm::TCarefullRegistry saved("/dev/null/fuzz.reg");
  qm::fuzz::SaveLoadAndCompare(loaded, saved);
  return 0;
}
