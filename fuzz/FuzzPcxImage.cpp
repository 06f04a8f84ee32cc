// Arbitrary bytes as a Pcx picture (see fuzz/FuzzPictureCheck.h).
#include <cstddef>
#include <cstdint>

#include "formats/PcxImage.h"
#include "fuzz/FuzzPictureCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qm::fuzz::CheckPicture<qm::TPCXImage>(data, size);
}
