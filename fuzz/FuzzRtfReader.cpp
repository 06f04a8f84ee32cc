// Reads arbitrary bytes as RTF into a headless document, whole and in small refilled blocks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/Document.h"
#include "formats/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  {
    qm::TDocument doc(true);
    qm::TRtfReader reader(input);
    reader.Read(doc);
  }
  {
    // Blocks of 7 bytes: tokens cross block boundaries.
    size_t at = size < 7 ? size : 7;
    qm::TRtfCursor cursor(input.subspan(0, at), [&]() -> std::span<const uint8_t> {
      const size_t n = size - at < 7 ? size - at : 7;
      const auto block = input.subspan(at, n);
      at += n;
      return block;
    });
    qm::TRtfReadOptions options;
    options.FromMemory = true;
    options.RestoredSafeCopy = true;
    qm::TDocument doc(true);
    qm::TRtfReader reader(std::move(cursor), options);
    reader.Read(doc);
  }
  return 0;
}
