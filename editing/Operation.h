// TOperation: one user-visible, undoable step made of sub-operations.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "editing/OperationResult.h"
#include "editing/SubOperation.h"

namespace qm {

class TDocument;

class TOperation {
public:
  // Captures the document's selection and caret as they are before the change.
  TOperation(TDocument* document, int32_t nameId);
  ~TOperation();
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;

  void Add(std::unique_ptr<TSubOperation> sub);
  bool IsEmpty() const { return FSubOperations.empty(); }
  int32_t SubOperationCount() const { return static_cast<int32_t>(FSubOperations.size()); }
  TSubOperation& GetSubOperations(int32_t index) const;
  int64_t GetSize() const;
  // One single-character insertion or deletion.
  bool IsTyping() const;
  // The typed or deleted character of a typing operation is a space.
  bool IsSpaceTyping() const;
  // Undoes the sub-operations last to first; the result puts selection and caret as before.
  void Undo(TOperationResult& result);
  // Redoes them first to last; the result puts selection and caret as after.
  void Redo(TOperationResult& result);
  // Hands the sub-operations over (they stay performed).
  std::vector<std::unique_ptr<TSubOperation>> TakeSubOperations() { return std::move(FSubOperations); }
  // Selection and caret as the document has them now.
  void CaptureAfter();

  bool Chained = false;
  TDocument* Document;
  int32_t NameId;
  std::array<int32_t, 4> SelectionBefore{}, SelectionAfter{};
  std::array<int32_t, 3> CaretBefore{}, CaretAfter{};

private:
  std::vector<std::unique_ptr<TSubOperation>> FSubOperations;
};

}  // namespace qm
