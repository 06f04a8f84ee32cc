// TInsertDeleteOperation: a range inserted into or deleted from the document (a toggle). While
// the range is absent, Stream holds it as an insertion stream.
#pragma once

#include <cstdint>
#include <memory>

#include "editing/SubOperation.h"
#include "services/Attrs.h"
#include "base/FlexibleString.h"

namespace qm {

class TInsertDeleteOperation : public TSubOperation {
public:
  // An insertion of `stream` at (paragraph, offset) with `breaks` paragraph breaks.
  static std::unique_ptr<TInsertDeleteOperation> Insertion(TDocument* doc, const TFlexibleString& stream,
                                                           int32_t paragraph, int32_t offset, int32_t breaks);
  // A deletion of the range; the end lies in paragraph endPar (offset below its length), or
  // endPar is the paragraph count (offset 0) for whole trailing paragraphs.
  static std::unique_ptr<TInsertDeleteOperation> Deletion(TDocument* doc, int32_t startPar, int32_t startOff,
                                                          int32_t endPar, int32_t endOff);
  explicit TInsertDeleteOperation(TDocument* doc) : TSubOperation(doc) {}

  int64_t GetSize() const override;
  void Undo(TOperationResult& result) override { Toggle(result); }
  void Redo(TOperationResult& result) override { Toggle(result); }

  bool RangePresent = false;
  bool SpaceChar = false;
  bool SingleChar = false;
  bool OwnsObjects = true;
  int32_t StartParagraph = 0, StartOffset = 0;
  int32_t EndParagraph = 0, EndOffset = 0;
  int32_t CharCount = 0;
  int32_t ParagraphBreaks = 0;
  int64_t ObjectsSize = 0;
  TFlexibleString Stream;
  // Filled by a deletion: the attributes of the first deleted character and of the first one
  // behind the range.
  TCharAttrs DeletedStartAttrs, AfterDeletedAttrs;

private:
  void Toggle(TOperationResult& result);
  void InsertSingle(TOperationResult& result);
  void InsertMulti(TOperationResult& result);
  void DeleteSingle(TOperationResult& result);
  void DeleteMulti(TOperationResult& result);
};

}  // namespace qm
