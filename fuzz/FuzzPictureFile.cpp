// Arbitrary bytes as a picture file to insert: the first byte picks the file's name (Targa has no
// signature and goes by its extension), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/EmbeddedData.h"
#include "formats/PictureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"a.tga", "a.png", "a.wmf", "a.pcx", "a.emf", "a.jpg", "a.bmp", "a"};
  const char* name = kNames[data[0] % 8];
  qm::TEmbeddedData picture;
  std::string reason;
  if (qm::PictureFromData(std::span<const uint8_t>(data + 1, size - 1), name, picture, reason)) {
    if (picture.PictureData.empty() || picture.GoalWidth <= 0 || picture.GoalHeight <= 0) __builtin_trap();
  } else if (reason.empty()) {
    __builtin_trap();  // a refusal says why
  }
  return 0;
}
