// TOperationManager: a document's undo history within a memory budget, the undo and redo steps,
// and the screen side of every change (ApplyResult).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "editing/Operation.h"
#include "engine/Document.h"
#include "editing/OperationResult.h"

namespace qm {

class TDocument;

struct TParLineRepaintInfo {
  int32_t Paragraph = 0;
  int32_t Line = 0;
};

constexpr int64_t kUndoBudget = 4194304;

class TOperationManager : public TDocumentPart {
public:
  explicit TOperationManager(TDocument* document) : Document(document) {}
  ~TOperationManager() override;
  TOperationManager(const TOperationManager&) = delete;
  TOperationManager& operator=(const TOperationManager&) = delete;

  // Commits a performed operation (an empty one is dropped): the redo part goes, the oldest
  // operations go while the budget would be exceeded.
  void Add(std::unique_ptr<TOperation> operation);
  // One step back (typing groups and chains undone together). With apply false the caller
  // applies the result later (previews).
  void Undo(bool apply, TOperationResult& result);
  void Undo() {
    TOperationResult r;
    Undo(true, r);
  }
  void Redo();
  void UndoAll();
  void RedoAll();
  bool CanUndo() const { return Current >= 0; }
  bool CanRedo() const { return Current < OperationCount() - 1; }
  // Drops operations 0 .. Current (after saving without undo, or when a file filled the document).
  void ClearUndoPart();

  void AddLineRepaint(int32_t paragraph, int32_t line);
  void RemoveLineRepaintsFrom(int32_t paragraph);
  // Records paragraph (stepping back over "keep with next" ones) as the first changed, with the
  // page its first line is on; the page is taken before anything drops the lines.
  void SetFirstChanged(TOperationResult& result, int32_t paragraph) const;
  // Re-layout, caret, selection and repaint after a change.
  void ApplyResult(const TOperationResult& result);

  int32_t OperationCount() const { return static_cast<int32_t>(FOperations.size()); }
  TOperation& GetOperations(int32_t index) const;
  int32_t LineRepaintInfoCount() const { return static_cast<int32_t>(FLineRepaintInfos.size()); }
  const TParLineRepaintInfo& GetLineRepaintInfos(int32_t index) const;

  // Edit-menu captions (without the hotkey text).
  std::string UndoCaption() const;
  std::string RedoCaption() const;
  // The caret to the last change (F5).
  void GoToLastChange();

  // Lifecycle marks.
  void DocumentSaved();        // the file was written
  void SafeCopyWritten();      // a safe copy was written
  void RestoredFromSafeCopy(); // the document came from a safe copy

  TDocument* Document;
  int32_t Current = -1;
  int32_t SavedIndex = -1;
  int32_t SafeCopyIndex = NONE;
  int64_t TotalSize = 0;
  int64_t Budget = kUndoBudget;

private:
  void AfterStep(bool apply);
  // Undoes the operation at Current (redoes the one after it), keeping the size total.
  TOperation& UndoStep(TOperationResult& result);
  TOperation& RedoStep(TOperationResult& result);
  void DropFront();

  std::deque<std::unique_ptr<TOperation>> FOperations;
  std::vector<TParLineRepaintInfo> FLineRepaintInfos;
};

// The document's undo history, made on first use; null for a document that keeps none (headless).
TOperationManager* OperationManagerOf(TDocument& doc);
// The history made so far; null before the first use.
const TOperationManager* OperationManagerOf(const TDocument& doc);

}  // namespace qm
