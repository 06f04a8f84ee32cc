/*
 * Runs one change from start to finish: a table row picks the builder for the kind, the builder
 * changes the document while it fills a new operation, and the operation then goes to the undo
 * history. An operation left empty is dropped and reported as no change. Without an operation
 * manager the caret, selection and Modified mark are set here and the operation is discarded. The
 * critical action is opened before the builder runs and finished on each normal return.
 */
#include "editing/ExecuteOperation.h"

#include <algorithm>
#include <memory>

#include "editing/CriticalAction.h"
#include "editing/EditFlags.h"
#include "editing/Operation.h"
#include "editing/OperationManager.h"
#include "engine/Document.h"
#include "base/Errors.h"

namespace qm {

namespace {

using TBuilder = TOperationResult (*)(TDocument&, TOperation*, const TOperationArgs&);

struct TKindEntry {
  int32_t NameId;
  TBuilder Builder;
};

// Indexed by TOperationKind, so the rows must stand in the order of the enum. The array size comes
// from okKindCount: a forgotten row still compiles and leaves a null Builder at the end.
const TKindEntry kKinds[okKindCount] = {
    {20, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return ChangePageParams(d, o, a.PageParams); }},
    {100, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return FormatParagraphs(d, o, a.Range, a.ParAttrs); }},
    {180, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return FormatText(d, o, a.Range, a.CharAttrs); }},
    {180, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return FormatText(d, o, a.Range, a.CharAttrs); }},
    {180, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return StepCharAttr(d, o, a.Range, a.Slot, a.Delta); }},
    {80, [](TDocument& d, TOperation* o, const TOperationArgs&) { return ShrinkPageCount(d, o); }},
    {120, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return FormatTabs(d, o, a.DefaultTabWidth, a.TabTable); }},
    {100, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return StepParagraphAttrs(d, o, a.Range, a.Step); }},
    {140, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return ApplyStyle(d, o, a.Range, a.Style, a.WithChars); }},
    {140, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return ResetToStyle(d, o, a.Range, a.WithChars); }},
    {220, [](TDocument& d, TOperation* o, const TOperationArgs& a) {
       // This kind works on the selection or the caret and does not read the Range argument.
       return InsertFormattedText(d, o, d.HasSelection() ? d.Selection() : TTextRange(d.Caret, d.Caret), a.Stream,
                                  a.Flags);
     }},
    {220, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return InsertText(d, o, a.Text, a.Flags); }},
    {320, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return DeleteRange(d, o, a.Range.Start, a.Range.End, a.Flags); }},
    {220, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return InsertFormattedText(d, o, a.Range, a.Stream, a.Flags); }},
    {340, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return MoveText(d, o, a.Range, a.Position, a.Flags); }},
    {430, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return SortParagraphs(d, o, a.First, a.Last, a.Descending); }},
    {520, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return FormatObject(d, o, a.Position, a.ObjectFormat); }},
    {550, [](TDocument& d, TOperation* o, const TOperationArgs& a) { return ChangeDefaultLanguage(d, o, a.Language); }},
    {160, [](TDocument& d, TOperation* o, const TOperationArgs& a) {
       std::unique_ptr<TFormatStyleListInfo> info;
       // Moves the list out of the holder the caller shares, so the same arguments can't be used
       // for a second run: the holder is then left with a null pointer.
       if (a.StyleListInfo) info = std::move(*a.StyleListInfo);
       return FormatStyleList(d, o, a.Range, std::move(info));
     }},
    {435, [](TDocument& d, TOperation* o, const TOperationArgs&) { return UpdateStyle(d, o); }},
};

}  // namespace

int32_t OperationNameId(TOperationKind kind) {
  if (kind < 0 || kind >= okKindCount) RaiseIndexError("Operation kind", kind, okKindCount, "OperationNameId", "");
  return kKinds[kind].NameId;
}

bool ExecuteOperation(TDocument& doc, TOperationKind kind, const TOperationArgs& args) {
  // The call also checks kind, which must happen before kKinds is indexed for the builder below.
  int32_t nameId = OperationNameId(kind);
  // Applying a style through the style-list kind without a new list is "apply style".
  if (kind == okFormatStyleList && !(args.StyleListInfo && *args.StyleListInfo && (*args.StyleListInfo)->NewStyles))
    nameId = 140;
  TCriticalAction action(&doc);
  // Cleared first, so that a run that ends without a commit doesn't leave the flag of an earlier
  // one standing.
  doc.SetStateFlag(dsOperationCommitted, false);
  auto op = std::make_unique<TOperation>(&doc, 0);
  op->NameId = nameId;
  const TOperationResult result = kKinds[kind].Builder(doc, op.get(), args);
  if (op->IsEmpty()) {
    action.Finish();
    return false;
  }
  TOperationManager* manager = OperationManagerOf(doc);
  if (!manager) {
    // A headless document keeps no history.
    doc.SetCaretAt(std::clamp(result.CaretParagraph, 0, doc.ParagraphCount() - 1), result.CaretOffset, NONE);
    // The operation is freed on return from this branch, so the change can't be undone.
    doc.ClearSelection();
    doc.Modified = true;
    action.Finish();
    return true;
  }
  manager->ApplyResult(result);
  // The override serves one operation: it is reset at once, and the next one gets the name of its
  // kind again. This has to come before Add, which takes the operation away.
  if (doc.NameOverride != -1) {
    op->NameId = doc.NameOverride;
    doc.NameOverride = -1;
  }
  manager->Add(std::move(op));
  doc.SetStateFlag(dsOperationCommitted, true);
  action.Finish();
  return true;
}

}  // namespace qm
