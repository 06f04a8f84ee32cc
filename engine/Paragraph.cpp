#include "engine/Paragraph.h"

#include <algorithm>

#include "shell/Errors.h"

namespace qm {

TParagraph::TParagraph(TDocument* document) : Document(document), Attrs(ProgramDefaultParAttrs()) {}

TParLine& TParagraph::GetLines(int32_t index) const {
  RaiseIndexError("Line", index, LineCount(), "GetLines", "TParagraph");
}

size_t TParagraph::ContentOffset(int32_t pos) const {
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

void TParagraph::SetLaidOut(bool on) {
  LaidOut = false;
  LineStartAttrs.Clear();
  if (on && !Normalized) Normalize();
}

void TParagraph::ContentChanged() {
  Normalized = false;
  SetLaidOut(false);
}

}  // namespace qm
