// Insertion streams come from the clipboard: arbitrary bytes are parsed, and a stream that parses
// is inserted into a document (over a range) and the insertion undone. The model's invariants
// must hold throughout and the undo must give the text and paragraph attributes back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editing/ExecuteOperation.h"
#include "editing/InsertionStream.h"
#include "editing/OperationManager.h"
#include "engine/Document.h"
#include "engine/ModelChecker.h"
#include "engine/Paragraph.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "base/Errors.h"
#include "base/MessageBox.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Text(const qm::TDocument& doc) {
  std::string out;
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) {
    const qm::TParagraph& p = doc.GetParagraphs(i);
    out += std::string(p.PlainText.View()) + "|";
    for (int s = 0; s < qm::paCount; ++s) out += std::to_string(p.Attrs[s]) + ",";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qm::TFakeFontBackend backend;
  static qm::TFontManager fonts(backend, 0);
  static qm::TKerningPairsManager kerning(fonts);
  static qm::TScriptedMessageBoxHost boxes;
  qm::SetMessageBoxHost(&boxes);
  std::vector<qm::TStreamPart> parts;
  if (size < 2 || !qm::ParseInsertionStream(data + 2, size - 2, parts).empty()) return 0;

  qm::TDocument doc(false);
  doc.InitNewDocument();
  const std::string text = "First paragraph\rSecond one\rThird";
  qm::TOperationArgs type;
  type.Text = text;
  qm::ExecuteOperation(doc, qm::okInsertText, type);
  OperationManagerOf(doc)->ClearUndoPart();
  const std::string before = Text(doc);

  qm::TOperationArgs args;
  const int32_t par = data[0] % 3;
  const int32_t off = data[1] % 8;
  args.Range = qm::TTextRange(qm::TTextPos(par, off), qm::TTextPos(par, off + (data[1] >> 6)));
  args.Stream = qm::TFlexibleString(data + 2, size - 2);
  try {
    qm::ExecuteOperation(doc, qm::okInsertFormattedText, args);
  } catch (const qm::EQuillmar&) {
    // Refused whole (for example more paragraph breaks than the document can number).
  }
  Check(qm::CheckDocument(doc).empty());
  doc.PaginateAll();
  if (OperationManagerOf(doc)->CanUndo()) {
    OperationManagerOf(doc)->UndoAll();
    Check(qm::CheckDocument(doc).empty());
    Check(Text(doc) == before);
  }
  qm::SetMessageBoxHost(nullptr);
  return 0;
}
