/*
 * Keeps the undo history as one list in which Current is the last performed operation: those up to
 * it can be undone, those behind it redone, and -1 means that nothing is left to undo. Add cuts
 * off the redo part and drops the oldest steps to stay within Budget. Undo and redo merge the
 * results of their steps, and ApplyResult lays out and places the caret once for all of them.
 * SavedIndex and SafeCopyIndex are values of Current at the last save and safe copy, so they must
 * shift whenever the front of the list goes.
 */
#include "editing/OperationManager.h"

#include <algorithm>

#include "editing/CriticalAction.h"
#include "editing/EditFlags.h"
#include "editing/EditOptions.h"
#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "base/Errors.h"
#include "base/ResConst.h"

namespace qm {

namespace {

// Operation name ids count from here: id 260 is message 4100.
constexpr int32_t kNameBase = 3840;

// Typing steps that undo and redo take together: typing in one paragraph at neighbouring places;
// a space ends a group unless it is the first step.
bool Grouped(const TOperation& done, const TOperation& next, int32_t k) {
  if (!done.IsTyping() || !next.IsTyping()) return false;
  if (done.IsSpaceTyping() && k != 0) return false;
  if (done.CaretBefore[0] != next.CaretBefore[0]) return false;
  // The carets before both steps may be at most one apart: 7 and 8 group, 7 and 9 do not. The
  // 64-bit difference cannot overflow.
  const int64_t d = static_cast<int64_t>(done.CaretBefore[1]) - next.CaretBefore[1];
  return d > -2 && d < 2;
}

void ShiftMarkDown(int32_t& mark) {
  // A mark of 0 becomes -1, the state before the oldest step that is left. A mark of -1 becomes
  // NONE, since that state can no longer be reached.
  if (mark == NONE) return;
  // Below -1 a mark can never equal Current again: NONE says the same without wrapping.
  mark = mark - 1 < -1 ? NONE : mark - 1;
}

}  // namespace

TOperationManager::~TOperationManager() {
  while (!FOperations.empty()) FOperations.pop_back();
}

TOperation& TOperationManager::GetOperations(int32_t index) const {
  if (index < 0 || index >= OperationCount())
    RaiseIndexError("Operation", index, OperationCount(), "GetOperations", "TOperationManager");
  return *FOperations[static_cast<size_t>(index)];
}

const TParLineRepaintInfo& TOperationManager::GetLineRepaintInfos(int32_t index) const {
  if (index < 0 || index >= LineRepaintInfoCount())
    RaiseIndexError("Line to repaint info", index, LineRepaintInfoCount(), "GetLineRepaintInfos",
                    "TOperationManager");
  return FLineRepaintInfos[static_cast<size_t>(index)];
}

// Needs a non-empty list. The size is subtracted while the operation still exists, and all that
// counts by index, Current and both marks, moves down by one.
void TOperationManager::DropFront() {
  TotalSize -= FOperations.front()->GetSize();
  ShiftMarkDown(SavedIndex);
  ShiftMarkDown(SafeCopyIndex);
  FOperations.pop_front();
  --Current;
}

// Expects an operation that has already been performed, because it records the present selection
// and caret as the state after it.
void TOperationManager::Add(std::unique_ptr<TOperation> operation) {
  if (!operation || operation->IsEmpty()) return;
  Document->Modified = true;
  operation->CaptureAfter();
  // A new change makes the undone steps unreachable: with 5 operations and Current 2, those at 4
  // and 3 go.
  while (OperationCount() - 1 > Current) {
    TotalSize -= FOperations.back()->GetSize();
    FOperations.pop_back();
  }
  // A mark in the part just cut off stands for a state that cannot come back; a mark equal to
  // Current stays valid.
  if (SavedIndex != NONE && SavedIndex > Current) SavedIndex = NONE;
  if (SafeCopyIndex != NONE && SafeCopyIndex > Current) SafeCopyIndex = NONE;
  // The oldest steps go until the new one fits. One that exceeds Budget by itself empties the list
  // and is kept alone.
  const int64_t size = operation->GetSize();
  while (!FOperations.empty() && size + TotalSize > Budget) DropFront();
  FOperations.push_back(std::move(operation));
  TotalSize += size;
  ++Current;
  Document->SetStateFlag(dsEdited, true);
  Document->Observer().CommandStatesChanged();
}

// Undoes one step and goes on while grouped typing or a chained step asks for more. With apply
// false the merged result is left to the caller: no layout, no caret move, and Modified stays as
// it is.
void TOperationManager::Undo(bool apply, TOperationResult& result) {
  TCriticalAction action(Document);
  Document->SetStateFlag(dsUndoing, true);
  result = TOperationResult{};
  const bool group = EditOptions().GroupUndo;
  int32_t k = 0, count = 0;
  bool typing = false;
  while (Current >= 0) {
    TOperation& u = UndoStep(result);
    ++count;
    typing = u.IsTyping();
    // UndoStep has already lowered Current, so this compares u with the step before it.
    if (group && Current >= 0 && Grouped(u, *FOperations[static_cast<size_t>(Current)], k)) {
      ++k;
      continue;
    }
    ++k;
    // A chained operation belongs to the one before it, so undo carries on past it.
    if (Current < 0 || !u.Chained) break;
  }
  // Has to be set before ApplyResult; AfterStep takes it back.
  if (count == 1 && typing) Document->SetStateFlag(dsScrollWithMargin, true);
  if (apply) ApplyResult(result);
  AfterStep(apply);
  action.Finish();
}

void TOperationManager::Redo() {
  TCriticalAction action(Document);
  Document->SetStateFlag(dsUndoing, true);
  TOperationResult result;
  const bool group = EditOptions().GroupUndo;
  int32_t k = 0, count = 0;
  bool typing = false;
  while (Current < OperationCount() - 1) {
    TOperation& r = RedoStep(result);
    ++count;
    typing = r.IsTyping();
    if (Current + 1 >= OperationCount()) break;
    // Redo looks ahead instead: the next step joins when it groups with r or is itself chained.
    const TOperation& n = *FOperations[static_cast<size_t>(Current + 1)];
    const bool more = (group && Grouped(r, n, k)) || n.Chained;
    ++k;
    if (!more) break;
  }
  if (count == 1 && typing) Document->SetStateFlag(dsScrollWithMargin, true);
  ApplyResult(result);
  AfterStep(true);
  action.Finish();
}

TOperation& TOperationManager::UndoStep(TOperationResult& result) {
  TOperation& u = *FOperations[static_cast<size_t>(Current)];
  // Undoing changes the size, as deleted text moves in or out of the operation. The old size comes
  // off first and the new one is added afterwards, or the total would drift.
  TotalSize -= u.GetSize();
  TOperationResult r;
  u.Undo(r);
  result.Merge(r);
  TotalSize += u.GetSize();
  --Current;
  return u;
}

// The mirror of UndoStep, working on the operation behind Current; the callers make sure that
// there is one.
TOperation& TOperationManager::RedoStep(TOperationResult& result) {
  TOperation& r = *FOperations[static_cast<size_t>(Current + 1)];
  TotalSize -= r.GetSize();
  TOperationResult sub;
  r.Redo(sub);
  result.Merge(sub);
  TotalSize += r.GetSize();
  ++Current;
  return r;
}

// Merges the results of all steps and lays the document out once at the end.
void TOperationManager::UndoAll() {
  TCriticalAction action(Document);
  Document->SetStateFlag(dsUndoing, true);
  TOperationResult result;
  while (Current >= 0) UndoStep(result);
  ApplyResult(result);
  AfterStep(true);
  action.Finish();
}

void TOperationManager::RedoAll() {
  TCriticalAction action(Document);
  Document->SetStateFlag(dsUndoing, true);
  TOperationResult result;
  while (Current < OperationCount() - 1) RedoStep(result);
  ApplyResult(result);
  AfterStep(true);
  action.Finish();
}

void TOperationManager::AfterStep(bool apply) {
  Document->SetStateFlag(dsUndoing, false);
  Document->SetStateFlag(dsScrollWithMargin, false);
  // Returning to the saved state clears Modified: saved at 3, an undo to 2 sets it and a redo to 3
  // clears it.
  if (apply) Document->Modified = Current != SavedIndex;
  Document->SetStateFlag(dsEdited, Current != SafeCopyIndex);
  if (apply) Document->Observer().CommandStatesChanged();
}

// Removes what could be undone and keeps the redo part, so the marks are counted anew. With
// Current 4, a mark of 6 becomes 1, a mark of 4 becomes -1 and a mark of 2 becomes NONE.
void TOperationManager::ClearUndoPart() {
  if (Current < 0) return;
  for (int32_t i = 0; i <= Current; ++i) TotalSize -= FOperations[static_cast<size_t>(i)]->GetSize();
  // A mark at the current state stays with it (-1: nothing left to undo).
  for (int32_t* mark : {&SavedIndex, &SafeCopyIndex})
    if (*mark != NONE) *mark = *mark >= Current ? *mark - Current - 1 : NONE;
  FOperations.erase(FOperations.begin(), FOperations.begin() + Current + 1);
  Current = -1;
  Document->Observer().CommandStatesChanged();
}

// Records each line once; the entries wait until ApplyResult passes them on and clears the list.
void TOperationManager::AddLineRepaint(int32_t paragraph, int32_t line) {
  for (const TParLineRepaintInfo& info : FLineRepaintInfos)
    if (info.Paragraph == paragraph && info.Line == line) return;
  FLineRepaintInfos.push_back({paragraph, line});
}

void TOperationManager::RemoveLineRepaintsFrom(int32_t paragraph) {
  std::erase_if(FLineRepaintInfos, [paragraph](const TParLineRepaintInfo& i) { return i.Paragraph >= paragraph; });
}

void TOperationManager::SetFirstChanged(TOperationResult& result, int32_t paragraph) const {
  TOperationResult r;
  // The clamp also covers an index just behind the last paragraph. The walk back then takes in
  // paragraphs kept with the next, since they may move along: if 3 and 4 are kept and 5 changed,
  // layout starts at 3.
  int32_t first = std::clamp(paragraph, 0, Document->ParagraphCount() - 1);
  while (first > 0 && Document->GetParagraphs(first - 1).Attrs[paKeepWithNext]) --first;
  r.FirstParagraph = first;
  // A paragraph off every page follows the pages that exist (they hold only earlier paragraphs).
  r.FirstPage = std::max(Document->PageCount() - 1, 0);
  const TParagraph& par = Document->GetParagraphs(first);
  if (par.LineCount() > 0 && par.Lines.front()->Page) r.FirstPage = par.Lines.front()->Page->Index;
  result.MergeLayout(r);
}

// Lays out first, because the caret and selection are placed in the changed document, and both are
// clamped to the paragraphs that exist now.
void TOperationManager::ApplyResult(const TOperationResult& result) {
  TDocument& doc = *Document;
  doc.SetStateFlag(dsRepaginating, true);
  TStateFlagGuard track(doc.States(), dsTrackCaret, false);
  TStateFlagGuard quiet(doc.States(), dsQuietScroll, true);
  TStateFlagGuard applying(doc.States(), dsApplyingResult, true);

  TLayoutChange change;
  if (result.FirstParagraph != NONE) {
    // Layout redoes everything from this paragraph on, so single-line repaints matter only before
    // it.
    RemoveLineRepaintsFrom(result.FirstParagraph);
    change.FirstParagraph = result.FirstParagraph;
    // The changed paragraph may now fit on the page before.
    change.FirstPage = result.FirstPage == NONE ? 0 : std::max(result.FirstPage - 1, 0);
  } else if (result.WholeDocument) {
    change.WholeDocument = true;
  }
  if (!change.WholeDocument)
    for (const TParLineRepaintInfo& info : FLineRepaintInfos)
      if (info.Paragraph < doc.ParagraphCount()) change.RepaintLines.push_back({info.Paragraph, info.Line});
  doc.ApplyLayoutChange(change);

  const int32_t last = doc.ParagraphCount() - 1;
  doc.SetCaretAt(std::clamp(result.CaretParagraph, 0, last), result.CaretOffset, result.CaretLine);
  if (result.SelStartParagraph != NONE) {
    const int32_t sp = std::clamp(result.SelStartParagraph, 0, last);
    const int32_t ep = std::clamp(result.SelEndParagraph, 0, last);
    if (sp == ep && result.SelStartOffset == result.SelEndOffset)
      doc.ClearSelection();
    else
      doc.SetSelection(sp, result.SelStartOffset, ep, result.SelEndOffset);
  } else if (doc.SelEnd.Paragraph > last || doc.SelStart.Paragraph > last) {
    // The result brought no selection, and the present one reaches behind the last paragraph.
    doc.ClearSelection();
  }
  // InsertMulti may have set this flag; it has to hold through the caret move above and ends here.
  doc.SetStateFlag(dsKeepTypingAttrs, false);
  doc.Observer().CommandStatesChanged();
  FLineRepaintInfos.clear();
}

std::string TOperationManager::UndoCaption() const {
  if (!CanUndo()) return Msg(3700);
  return Msg(3740) + Msg(kNameBase + GetOperations(Current).NameId);
}

std::string TOperationManager::RedoCaption() const {
  if (!CanRedo()) return Msg(3720);
  return Msg(3760) + Msg(kNameBase + GetOperations(Current + 1).NameId);
}

// Goes to where the last performed step left the caret or, when all are undone, to where the
// oldest one began. Without history it returns early and does not clear the selection.
void TOperationManager::GoToLastChange() {
  TDocument& doc = *Document;
  if (Current >= 0) {
    const auto& c = GetOperations(Current).CaretAfter;
    doc.SetCaretAt(std::clamp(c[0], 0, doc.ParagraphCount() - 1), c[1], c[2]);
  } else if (!FOperations.empty()) {
    const auto& c = GetOperations(0).CaretBefore;
    doc.SetCaretAt(std::clamp(c[0], 0, doc.ParagraphCount() - 1), c[1], c[2]);
  } else {
    doc.SetCaret(doc.Caret);
    return;
  }
  doc.ClearSelection();
}

void TOperationManager::DocumentSaved() {
  if (!EditOptions().UndoAfterSave) ClearUndoPart();
  // Taken after ClearUndoPart, which may have moved Current to -1.
  SavedIndex = Current;
  Document->Modified = false;
}

void TOperationManager::SafeCopyWritten() {
  SafeCopyIndex = Current;
  Document->SetStateFlag(dsEdited, false);
}

void TOperationManager::RestoredFromSafeCopy() {
  Document->Modified = true;
  // No state in the history equals the saved file, so undoing cannot clear Modified, whereas -1
  // says that the starting state equals the safe copy.
  SavedIndex = NONE;
  SafeCopyIndex = -1;
}

// Creates the manager on first use and gives null for a document that keeps no history; the const
// overload creates nothing. The cast relies on the slot holding no other kind of part.
TOperationManager* OperationManagerOf(TDocument& doc) {
  if (!doc.KeepsHistory()) return nullptr;
  std::unique_ptr<TDocumentPart>& slot = doc.HistorySlot();
  if (!slot) slot = std::make_unique<TOperationManager>(&doc);
  return static_cast<TOperationManager*>(slot.get());
}

const TOperationManager* OperationManagerOf(const TDocument& doc) {
  return static_cast<const TOperationManager*>(doc.History());
}

}  // namespace qm
