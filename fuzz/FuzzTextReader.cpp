// Detects the coding of arbitrary bytes and reads them as plain text into a headless document, then
// checks the paragraphs and that writing is a fixed point: what the writer makes of the document
// reads and writes back to the same bytes. The first byte picks the ANSI code page and, with its
// top bit set, makes the rest a codings file for the coding manager too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Document.h"
#include "engine/ModelChecker.h"
#include "formats/CodingManager.h"
#include "formats/InputWindow.h"
#include "formats/TextReader.h"
#include "formats/TextWriter.h"
#include "platform/CodePages.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string ReadWrite(const std::string& bytes, int coding, const qm::TCodingManager& codings, qm::TFontManager& fonts,
                      bool& dataLoss) {
  qm::TDocument doc(true);
  qm::TInputWindow in;
  in.AttachMemory(bytes.data(), bytes.size());
  in.Refill();
  qm::TTextReadOptions ro;
  ro.Coding = coding;
  ro.Codings = &codings;
  ro.Fonts = &fonts;
  const qm::TTextReadResult r = qm::ReadText(in, doc, ro);
  dataLoss = r.DataLoss;
  for (int32_t i = 0; i + 1 < doc.ParagraphCount(); ++i) {
    const qm::TParagraph& par = doc.GetParagraphs(i);
    Check(qm::CheckContentStream(par.Content.Data(), par.Content.Length()).empty());
  }
  qm::TTextWriteOptions wo;
  wo.Coding = coding;
  wo.Codings = &codings;
  wo.Fonts = &fonts;
  std::string out;
  qm::WriteText(doc, wo, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr int kAnsi[] = {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257};
  const int ansi = kAnsi[data[0] & 7];
  qm::SetAnsiCodePage(ansi);
  static qm::TFakeFontBackend backend;
  // One font registry and one set of built-in codings per code page, made once.
  static std::unique_ptr<qm::TFontManager> fontsOf[8];
  static std::unique_ptr<qm::TCodingManager> builtInOf[8];
  auto& fontsSlot = fontsOf[data[0] & 7];
  if (!fontsSlot) fontsSlot = std::make_unique<qm::TFontManager>(backend, qm::CharSetOfCodePage(ansi));
  qm::TFontManager& fonts = *fontsSlot;
  auto& builtIn = builtInOf[data[0] & 7];
  if (!builtIn) builtIn = qm::TCodingManager::BuiltIn(ansi);
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<qm::TCodingManager> own;
  if (data[0] & 0x80) own = std::make_unique<qm::TCodingManager>(&rest, ansi);
  const qm::TCodingManager* codings = own ? own.get() : builtIn.get();
  const int coding = codings->DetectCoding(rest, true);
  Check(coding >= 0 && coding < codings->CodingCount());
  bool loss = false;
  const std::string once = ReadWrite(rest, coding, *codings, fonts, loss);
  const std::string twice = ReadWrite(once, coding, *codings, fonts, loss);
  // A codings file may give tables that are not each other's inverse; the built-in ones are.
  if (!(data[0] & 0x80)) {
    Check(!loss);
    Check(twice == once);
  }
  return 0;
}
