// TSubOperation: one elementary, undoable change of a document.
#pragma once

#include <cstdint>

#include "editing/OperationResult.h"

namespace qm {

class TDocument;

class TSubOperation {
public:
  explicit TSubOperation(TDocument* document) : Document(document) {}
  virtual ~TSubOperation() = default;
  TSubOperation(const TSubOperation&) = delete;
  TSubOperation& operator=(const TSubOperation&) = delete;

  // Bytes held (instance and owned buffers): bookkeeping for the undo budget.
  virtual int64_t GetSize() const = 0;
  virtual void Undo(TOperationResult& result) = 0;
  // The first execution is a Redo too.
  virtual void Redo(TOperationResult& result) = 0;

  TDocument* Document;
};

}  // namespace qm
