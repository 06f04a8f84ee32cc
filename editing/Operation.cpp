/*
 * Bundles sub-operations into one step that is undone and redone as a whole. Undo runs them
 * backwards and Redo forwards, merging their results, and both then replace the merged selection
 * and caret with the recorded ones. The constructor must therefore run before the change and
 * CaptureAfter once it is done.
 */
#include "editing/Operation.h"

#include "editing/InsertDeleteOperation.h"
#include "engine/Document.h"
#include "base/Errors.h"

namespace qm {

TOperation::TOperation(TDocument* document, int32_t nameId) : Document(document), NameId(nameId) {
  SelectionBefore = {document->SelStart.Paragraph, document->SelStart.Offset, document->SelEnd.Paragraph,
                     document->SelEnd.Offset};
  CaretBefore = {document->Caret.Paragraph, document->Caret.Offset, document->Caret.LineHint};
  // Until CaptureAfter runs, the state after equals the state before.
  SelectionAfter = SelectionBefore;
  CaretAfter = CaretBefore;
}

TOperation::~TOperation() {
  // Later sub-operations may refer to what earlier ones left: free them last first.
  while (!FSubOperations.empty()) FSubOperations.pop_back();
}

// A null is ignored, so the operation may stay empty.
void TOperation::Add(std::unique_ptr<TSubOperation> sub) {
  if (sub) FSubOperations.push_back(std::move(sub));
}

TSubOperation& TOperation::GetSubOperations(int32_t index) const {
  if (index < 0 || index >= SubOperationCount())
    RaiseIndexError("SubOperation", index, SubOperationCount(), "GetSubOperations", "TOperation");
  return *FSubOperations[static_cast<size_t>(index)];
}

int64_t TOperation::GetSize() const {
  int64_t size = static_cast<int64_t>(sizeof(TOperation) + sizeof(FSubOperations));
  for (const auto& sub : FSubOperations) size += sub->GetSize();
  return size;
}

bool TOperation::IsTyping() const {
  if (FSubOperations.size() != 1) return false;
  const auto* id = dynamic_cast<const TInsertDeleteOperation*>(FSubOperations.front().get());
  return id && id->SingleChar;
}

bool TOperation::IsSpaceTyping() const {
  if (!IsTyping()) return false;
  // IsTyping has already proved the type, so no second dynamic_cast is needed.
  return static_cast<const TInsertDeleteOperation&>(*FSubOperations.front()).SpaceChar;
}

void TOperation::Undo(TOperationResult& result) {
  result = TOperationResult{};
  for (auto it = FSubOperations.rbegin(); it != FSubOperations.rend(); ++it) {
    // Each sub-operation gets a fresh result, because it may reset the one it is given, as
    // TInsertDeleteOperation does; sharing one would lose the earlier changes.
    TOperationResult r;
    (*it)->Undo(r);
    result.Merge(r);
  }
  result.SetSelection(SelectionBefore[0], SelectionBefore[1], SelectionBefore[2], SelectionBefore[3]);
  result.SetCaret(CaretBefore[0], CaretBefore[1], CaretBefore[2]);
}

void TOperation::Redo(TOperationResult& result) {
  result = TOperationResult{};
  for (auto& sub : FSubOperations) {
    TOperationResult r;
    // Same separation as in Undo, but in the order in which the steps were added.
    sub->Redo(r);
    result.Merge(r);
  }
  result.SetSelection(SelectionAfter[0], SelectionAfter[1], SelectionAfter[2], SelectionAfter[3]);
  result.SetCaret(CaretAfter[0], CaretAfter[1], CaretAfter[2]);
}

void TOperation::CaptureAfter() {
  SelectionAfter = {Document->SelStart.Paragraph, Document->SelStart.Offset, Document->SelEnd.Paragraph,
                    Document->SelEnd.Offset};
  // Prefers the line the caret really has and falls back to the hint while Line is NONE.
  CaretAfter = {Document->Caret.Paragraph, Document->Caret.Offset,
                Document->Caret.Line != NONE ? Document->Caret.Line : Document->Caret.LineHint};
}

}  // namespace qm
