// Reads arbitrary bytes as a Windows Write file into a headless document and checks what it made:
// every paragraph but the last is a sound one ending in its paragraph end, the last has none, the
// plain text matches the content, and every picture code names a picture of the document.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/ModelChecker.h"
#include "formats/WriteReader.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckDocumentRead(const qm::TDocument& doc) {
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) {
    const qm::TParagraph& par = doc.GetParagraphs(i);
    const uint8_t* data = par.Content.Data();
    const size_t length = par.Content.Length();
    Check(qm::PositionCount(data, length) == par.PlainText.Length());
    if (i + 1 < doc.ParagraphCount()) Check(qm::CheckParagraph(par).empty());
    qm::TContentWalker walker(data, length);
    qm::TContentItem item;
    while (walker.Next(item)) {
      if (!item.IsCode) continue;
      if (item.Code.Code == qm::fcPicture)
        Check(doc.EmbeddedAt(static_cast<qm::TObjectId>(item.Code.Value)) != nullptr);
      if (item.Code.Code == qm::caSize) Check(item.Code.Value >= 2 && item.Code.Value <= 3276);
      if (i + 1 == doc.ParagraphCount() && item.Code.Code == qm::fcSpecial)
        Check((item.Code.Value & 0xFF) != qm::skParagraphEnd);
    }
    Check(!walker.Truncated());
  }
  for (const auto& e : doc.Embedded) Check(!e.PictureData.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qm::TFakeFontBackend backend;
  qm::TFontManager fonts(backend, qm::ANSI_CHARSET);
  qm::TDocument doc(true);
  qm::TWriteReader reader(std::span<const uint8_t>(data, size));
  const bool ok = reader.Read(doc);
  Check(ok == reader.Result().ErrorMessage.empty());
  CheckDocumentRead(doc);
  return 0;
}
