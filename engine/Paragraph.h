// TParagraph: one paragraph's content stream, its plain-text mirror and its attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "services/Attrs.h"
#include "engine/ContentStream.h"
#include "base/FlexibleString.h"

namespace qm {

class TDocument;
class TParLine;

class TParagraph {
public:
  // Empty content and plain text, the program default attributes.
  explicit TParagraph(TDocument* document);
  ~TParagraph();
  TParagraph(const TParagraph&) = delete;
  TParagraph& operator=(const TParagraph&) = delete;

  std::vector<std::unique_ptr<TParLine>> Lines;  // laid-out lines (valid while LaidOut)
  bool Normalized = false;  // Content is in normal form
  bool LaidOut = false;     // lines are valid
  TDocument* Document;
  int32_t Index = 0;        // own index in the document
  TParAttrs Attrs;
  TFlexibleString Content;
  int32_t AvailableWidth = 0;  // precise units, set at layout
  TFlexibleString PlainText;   // one byte per position
  TFlexibleString LineStartAttrs;

  // Positions in the plain text.
  int32_t Length() const { return static_cast<int32_t>(PlainText.Length()); }
  // Plain-text byte at a position, 0 outside the paragraph.
  uint8_t CharAt(int32_t pos) const {
    return pos >= 0 && pos < Length() ? PlainText[static_cast<size_t>(pos)] : 0;
  }

  // Lines exist only after layout.
  int32_t LineCount() const { return static_cast<int32_t>(Lines.size()); }
  TParLine& GetLines(int32_t index) const;
  // Deletes the lines; pages that hold any of them are deleted first (from the first such page on),
  // so that no page keeps a line that is gone.
  void DropLines();

  // Byte offset in Content of position pos (clamped to the paragraph); attribute codes standing
  // before the position are skipped.
  size_t ContentOffset(int32_t pos) const;
  void Normalize();
  // Attributes of the character before pos (of the first character at 0); normalises first.
  TCharAttrs CharAttrsAt(int32_t pos);
  // The same without normalising (the result does not depend on the normal form).
  TCharAttrs CharAttrsAtConst(int32_t pos) const;
  // Values of the attribute codes before the first position; NONE in the other slots.
  TCharAttrs LeadingAttrs() const;
  // Object id of the picture or object code at pos; NoObject when there is none.
  TObjectId ObjectAt(int32_t pos) const;

  // Drops the lines and line-start snapshots; with on, normalises and lays the paragraph out again.
  void SetLaidOut(bool on);
  int32_t SaveLineStartAttrs(const TCharAttrs& attrs) { return qm::SaveLineStartAttrs(LineStartAttrs, attrs); }
  TCharAttrs LoadLineStartAttrs(int32_t offset) const { return qm::LoadLineStartAttrs(LineStartAttrs, offset); }

  // To be called after Content changed: the normal form and the lines are gone.
  void ContentChanged();
  // To be called after Attrs changed: the lines are gone.
  void AttrsChanged() { SetLaidOut(false); }
  // PlainText from Content.
  void RebuildPlainText() { ContentToPlain(Content.Data(), Content.Length(), PlainText); }
};

}  // namespace qm
