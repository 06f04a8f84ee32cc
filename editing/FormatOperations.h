// Formatting sub-operations: character attributes over a range, paragraph attributes.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/SubOperation.h"
#include "services/Attrs.h"
#include "engine/TextPos.h"

namespace qm {

// Sets the slots of NewAttrs that are not NONE over a range; the codes it replaced are kept so
// that undo puts them back.
class TFormatTextOperation : public TSubOperation {
public:
  TFormatTextOperation(TDocument* doc, const TTextRange& range, const TCharAttrs& newAttrs);
  int64_t GetSize() const override;
  void Undo(TOperationResult& result) override;
  void Redo(TOperationResult& result) override;

  struct TRemovedCode {
    int32_t Paragraph, Position, Slot, Value;
  };
  int32_t StartParagraph, StartOffset, EndParagraph, EndOffset;
  TCharAttrs NewAttrs;
  TCharAttrs EndAttrs;  // in force at the end of the range before the change
  std::vector<TRemovedCode> Changes;

private:
  void Apply(bool redo, TOperationResult& result);
  void ApplyToParagraph(bool redo, int32_t pi, int32_t a, int32_t b);
};

// Exchanges recorded paragraph attribute values with the paragraphs' (a toggle). Values are
// whole 32-bit numbers.
class TFormatParagraphsOperation : public TSubOperation {
public:
  explicit TFormatParagraphsOperation(TDocument* doc) : TSubOperation(doc) {}
  int64_t GetSize() const override;
  void Undo(TOperationResult& result) override { Toggle(result); }
  void Redo(TOperationResult& result) override { Toggle(result); }
  bool Empty() const { return Changes.empty(); }

  struct TEntry {
    int32_t Paragraph, Slot, Value;
  };
  std::vector<TEntry> Changes;  // paragraph by paragraph, ascending

private:
  void Toggle(TOperationResult& result);
};

}  // namespace qm
