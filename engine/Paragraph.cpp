/*
 * Keeps a paragraph's encoded content and the lines laid out from it in step. An edit clears the
 * normalized flag and drops the lines; normalizing happens again on demand, and layout when
 * SetLaidOut(true) is called. Dropping lines also reaches into the document, because pages refer
 * to the lines they show.
 */
#include "engine/Paragraph.h"

#include <algorithm>

#include "engine/Document.h"
#include "engine/LineLayout.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "base/Errors.h"

namespace qm {

TParagraph::TParagraph(TDocument* document) : Document(document), Attrs(ProgramDefaultParAttrs()) {}

TParagraph::~TParagraph() {
  for (auto& line : Lines) line->Page = nullptr;  // the document deletes its pages first
}

TParLine& TParagraph::GetLines(int32_t index) const {
  if (index < 0 || index >= LineCount()) RaiseIndexError("Line", index, LineCount(), "GetLines", "TParagraph");
  return *Lines[static_cast<size_t>(index)];
}

void TParagraph::DropLines() {
  int32_t firstPage = -1;
  // The first placed line decides where page deletion starts; pages before it are kept.
  for (const auto& line : Lines)
    if (line->Page) {
      firstPage = line->Page->Index;
      break;
    }
  if (firstPage >= 0 && Document) Document->DeletePagesFrom(firstPage);
  for (auto& line : Lines)
    if (line->Page) {
      // A page the document does not own any more still lists the line: take it off.
      TPage* page = line->Page;
      const int32_t entry = page->FindParInfo(Index);
      // The entry covers the whole paragraph, so a later line on the same page may find it already
      // removed. This must be done before Lines.clear() destroys the lines.
      if (entry >= 0) page->RemoveParInfo(entry);
      line->Page = nullptr;
    }
  Lines.clear();
}

size_t TParagraph::ContentOffset(int32_t pos) const {
  // Out-of-range positions go to the nearest item, and an empty paragraph uses 0.
  pos = std::clamp(pos, 0, std::max(Length() - 1, 0));
  return qm::ContentOffset(Content.Data(), Content.Length(), static_cast<size_t>(pos));
}

void TParagraph::Normalize() {
  NormalizeContent(Content);
  Normalized = true;
}

TCharAttrs TParagraph::CharAttrsAt(int32_t pos) {
  if (!Normalized) Normalize();
  return CharAttrsAtConst(pos);
}

TCharAttrs TParagraph::CharAttrsAtConst(int32_t pos) const {
  // A position takes the attributes of the item before it: position 3 reads item 2, while 0 reads
  // item 0.
  const int32_t item = std::clamp(pos > 0 ? pos - 1 : 0, 0, std::max(Length() - 1, 0));
  return AttrsAtItem(Content.Data(), Content.Length(), static_cast<size_t>(item));
}

TCharAttrs TParagraph::LeadingAttrs() const { return qm::LeadingAttrs(Content.Data(), Content.Length()); }

TObjectId TParagraph::ObjectAt(int32_t pos) const {
  if (pos < 0 || pos >= Length()) return NoObject;
  TFormatCode code;
  if (!ReadCode(Content.Data(), Content.Length(), ContentOffset(pos), code)) return NoObject;
  if (code.Code != fcPicture && code.Code != fcObject) return NoObject;
  return static_cast<TObjectId>(code.Value);
}

// Existing lines are dropped even when turning layout on, so this always starts afresh.
// LineStartAttrs is cleared after the lines, whose StartAttrs are offsets into it.
void TParagraph::SetLaidOut(bool on) {
  DropLines();
  LaidOut = false;
  LineStartAttrs.Clear();
  if (on) LayOutParagraph(*this);
}

void TParagraph::ContentChanged() {
  Normalized = false;
  SetLaidOut(false);
}

}  // namespace qm
