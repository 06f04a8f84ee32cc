/*
 * Paginates the document, then walks paragraphs and their lines in order, writing numbers only, no
 * text.
 */
#include "engine/LayoutDump.h"

#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/ParLine.h"

namespace qm {

std::string DumpLayout(TDocument& doc) {
  doc.PaginateAll();
  std::string out = "pages " + std::to_string(doc.PageCount()) + "\n";
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) {
    const TParagraph& p = doc.GetParagraphs(i);
    for (int32_t k = 0; k < p.LineCount(); ++k) {
      const TParLine& l = p.GetLines(k);
      // Edges outnumber positions by one: with a Count of 3, X(0) to X(3) exist, so X(Count) is
      // the last item's right edge. A line without a page gets "-", keeping nine fields.
      out += std::to_string(i) + ' ' + std::to_string(k) + ' ' + std::to_string(l.FirstPos) + ' ' +
             std::to_string(l.Count) + ' ' + std::to_string(l.X(0)) + ' ' + std::to_string(l.X(l.Count)) + ' ' +
             std::to_string(l.Height) + ' ' + std::to_string(l.Top) + ' ' +
             (l.Page ? std::to_string(l.Page->Index) : std::string("-")) + '\n';
    }
  }
  return out;
}

}  // namespace qm
