// Reads arbitrary bytes as a metafile (the seeds are EMF files) and plays what parses onto a
// canvas that checks its calls; see FuzzMetafileCheck.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzMetafileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qm::fuzz::FuzzMetafile(data, size);
  return 0;
}
