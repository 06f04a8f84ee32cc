// Arbitrary bytes as a Targa picture (see fuzz/FuzzPictureCheck.h).
#include <cstddef>
#include <cstdint>

#include "formats/TargaImage.h"
#include "fuzz/FuzzPictureCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qm::fuzz::CheckPicture<qm::TTargaImage>(data, size);
}
