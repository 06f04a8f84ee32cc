// Reads arbitrary bytes as RTF into a headless document, whole and in small refilled blocks, and
// checks that what the writer makes of the document is a fixed point: read and written again, it
// gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/Document.h"
#include "formats/RtfReader.h"
#include "formats/RtfWriter.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"

namespace {

bool ReadInto(qm::TDocument& doc, std::span<const uint8_t> input) {
  qm::TRtfReader reader(input);
  return reader.Read(doc);
}

std::string WriteOut(const qm::TDocument& doc, const qm::TFontManager& fonts, bool compact) {
  qm::TRtfWriteOptions options;
  options.Fonts = &fonts;
  options.CompactFontsAndColors = compact;
  std::string out;
  qm::TRtfStringSink sink(out);
  if (qm::WriteRTF(doc, options, sink) != 0) abort();
  return out;
}

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  static qm::TFakeFontBackend backend;
  {
    qm::TFontManager fonts(backend, qm::ANSI_CHARSET);
    qm::TDocument doc(true);
    if (ReadInto(doc, input)) {
      const bool compact = size % 2 == 0;
      const std::string first = WriteOut(doc, fonts, compact);
      qm::TDocument again(true);
      if (!ReadInto(again, Bytes(first))) abort();
      const std::string second = WriteOut(again, fonts, compact);
      if (second != first) {
        fprintf(stderr, "not a fixed point:\n%s\n----\n%s\n", first.c_str(), second.c_str());
        abort();
      }
    }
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
