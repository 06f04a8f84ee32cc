// Reads arbitrary bytes as an MS Word document into a headless document: refused or read, never a
// crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/Document.h"
#include "formats/WordReader.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qm::TFakeFontBackend backend;
  static qm::TFontManager fonts(backend, qm::ANSI_CHARSET);
  qm::TDocument doc(true);
  qm::TWordReadResult result;
  if (!qm::ReadWordDocument(std::span<const uint8_t>(data, size), doc, result) && result.ErrorMessage.empty())
    __builtin_trap();
  return 0;
}
