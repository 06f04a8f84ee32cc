// Builders that change the document as a whole.
#include <algorithm>
#include <memory>

#include "editing/Builders.h"
#include "editing/DocumentOperations.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"

namespace qm {

namespace {

std::string OperationName(int32_t nameId) { return Msg(3840 + nameId); }

}  // namespace

// The bounds may come in either order and outside the document. A range that shrinks to one
// paragraph gets a message and leaves no step.
TOperationResult SortParagraphs(TDocument& doc, TOperation* op, int32_t first, int32_t last, bool descending) {
  TOperationResult result = KeepSelectionResult(doc);
  first = std::clamp(first, 0, doc.ParagraphCount() - 1);
  last = std::clamp(last, 0, doc.ParagraphCount() - 1);
  if (first > last) std::swap(first, last);
  if (first == last) {
    ShowInformation(FormatMsg(2680, OperationName(430)));
    return result;
  }
  auto sub = std::make_unique<TSortParsOperation>(&doc, first, last, descending);
  // The sub-operation runs before it is handed over, because only the finished sort shows in Swaps
  // whether anything moved.
  TSortParsOperation& sort = *sub;
  TOperationResult r;
  sub->Redo(r);
  result.MergeLayout(r);
  // Sorted paragraphs already in order change nothing and leave no step.
  if (!sort.Swaps.empty() && op) op->Add(std::move(sub));
  result.SetSelection(first, 0, last, doc.GetParagraphs(last).Length());
  // Length counts the paragraph's end mark, so the caret goes to Length - 1, the last place before
  // the mark, while the selection includes the mark.
  result.SetCaret(last, doc.GetParagraphs(last).Length() - 1);
  return result;
}

TOperationResult ChangePageParams(TDocument& doc, TOperation* op, const TPageParams& params) {
  TOperationResult result = KeepSelectionResult(doc);
  PerformSub(op, std::make_unique<TChangePageParamsOperation>(&doc, params), result);
  return result;
}

TOperationResult ChangeDefaultLanguage(TDocument& doc, TOperation* op, int32_t language) {
  TOperationResult result = KeepSelectionResult(doc);
  if (language == doc.DefaultLanguage || language == NONE) return result;
  PerformSub(op, std::make_unique<TChangeDefLangOperation>(&doc, language), result);
  // Language 0 changes only the document's default; any other language is also applied to the
  // whole text as a character attribute.
  if (language != 0) {
    TCharAttrs attrs = NoCharAttrs();
    attrs[caLanguage] = language;
    const int32_t last = doc.ParagraphCount() - 1;
    FormatText(doc, op, TTextRange(TTextPos(0, 0), TTextPos(last, doc.GetParagraphs(last).Length())), attrs);
  }
  return result;
}

TOperationResult FormatTabs(TDocument& doc, TOperation* op, int32_t defaultTabWidth, int32_t tabTable) {
  TOperationResult result = KeepSelectionResult(doc);
  TTextRange range = doc.HasSelection() ? doc.Selection() : TTextRange(doc.Caret, doc.Caret);
  // Tabs belong to whole paragraphs, so the range is widened to the start of its first and the end
  // of its last paragraph.
  range.Start.Offset = 0;
  range.End.Offset = doc.GetParagraphs(range.End.Paragraph).Length();
  // An index that names no table becomes NONE, which leaves the paragraphs' tables alone; -1
  // passes through and takes their table away.
  if (tabTable != NONE && tabTable != -1 && !doc.TabManager.IsTable(tabTable)) tabTable = NONE;
  doc.TabManager.InvalidateEffective();
  auto sub = std::make_unique<TFormatTabsOperation>(&doc, defaultTabWidth, tabTable, range);
  // Redo exchanges the widths, so afterwards this object holds the old one. Asking for 500 in a
  // document with 720 leaves 720 here and 500 in the manager, which counts as a change; asking for
  // 720 leaves both equal.
  TFormatTabsOperation& tabs = *sub;
  TOperationResult r;
  sub->Redo(r);
  result.MergeLayout(r);
  // Nothing changed: no step.
  if ((tabs.Nested || tabs.DefaultTabWidth != doc.TabManager.DefaultTabWidth) && op) op->Add(std::move(sub));
  return result;
}

TOperationResult FormatObject(TDocument& doc, TOperation* op, const TTextPos& at, const TObjectFormat& format) {
  TOperationResult result = KeepSelectionResult(doc);
  const TObjectId id = doc.ObjectAt(at);
  const TEmbeddedData* e = doc.EmbeddedAt(id);
  if (!e) {
    ShowInformation(FormatMsg(2700, OperationName(520)));
    return result;
  }
  // An unchanged format returns before a step is made, so undo has no empty entry.
  if (TObjectFormat{e->GoalWidth, e->GoalHeight, e->ScaleX, e->ScaleY} == format) return result;
  PerformSub(op, std::make_unique<TFormatObjectOperation>(&doc, id, format, at.Paragraph), result);
  result.SetCaret(at.Paragraph, at.Offset);
  return result;
}

// Lowers the font sizes of the whole text round by round until the document has fewer pages than
// at the start: from 3 pages it stops at 2 or fewer. The rounds collect in a separate trial
// operation, so a failed attempt can be taken back without touching op.
TOperationResult ShrinkPageCount(TDocument& doc, TOperation* op) {
  TOperationResult result = KeepSelectionResult(doc);
  doc.PaginateAll();
  const int32_t start = doc.PageCount();
  if (start <= 1) {
    ShowInformation(Msg(2020));
    return result;
  }
  const int32_t last = doc.ParagraphCount() - 1;
  const TTextRange all(TTextPos(0, 0), TTextPos(last, doc.GetParagraphs(last).Length()));
  TOperation trial(&doc, 80);
  for (;;) {
    StepCharAttr(doc, &trial, all, caSize, -1);
    // The count compared below must come from a complete pagination at the new sizes, so the pages
    // are dropped and rebuilt in every round.
    doc.DeletePagesFrom(0);
    doc.PaginateAll();
    if (doc.PageCount() < start) break;
    // Stays true only if each visited span reports size 2. This is the loop's other way out, so
    // the value has to match the lowest size StepCharAttr steps down to.
    bool allAtMinimum = true;
    doc.ForEachParagraphSpan(&all, [&](int32_t i, int32_t from, int32_t to) {
      const TParagraph& p = doc.GetParagraphs(i);
      TCharAttrs common;
      bool any = false;
      MergeItemAttrs(p.Content.Data(), p.Content.Length(), static_cast<size_t>(from), static_cast<size_t>(to),
                     common, any);
      allAtMinimum = allAtMinimum && common[caSize] == 2;
    });
    if (allAtMinimum) {
      TOperationResult undone;
      trial.Undo(undone);
      doc.DeletePagesFrom(0);
      doc.PaginateAll();
      ShowInformation(Msg(2040));
      // The text is as before, but its pages were rebuilt, so the whole document is reported as
      // changed.
      result.WholeDocument = true;
      return result;
    }
  }
  // The trial's steps become the operation's.
  if (op)
    for (auto& sub : trial.TakeSubOperations()) op->Add(std::move(sub));
  result.WholeDocument = true;
  return result;
}

}  // namespace qm
