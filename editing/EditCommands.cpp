/*
 * Translates editing commands into TOperationArgs and runs them through ExecuteOperation, whose
 * answer is passed back. Deletions first work out a span from the selection or the caret, while
 * formatting takes the selection or an empty range at the caret. Undo and redo skip that path and
 * go to the document's operation manager, answering false when there is none or it has nothing to
 * replay.
 */
#include "editing/EditCommands.h"

#include <string>

#include "editing/Builders.h"
#include "editing/EditOptions.h"
#include "editing/ExecuteOperation.h"
#include "editing/OperationManager.h"
#include "base/Utils.h"
#include "engine/Document.h"

namespace qm {

namespace {

TTextRange SelectionOrCaret(const TDocument& doc) {
  return doc.HasSelection() ? doc.Selection() : TTextRange(doc.Caret, doc.Caret);
}

bool DeleteSpan(TDocument& doc, const TTextPos& from, const TTextPos& to, int flags) {
  TOperationArgs args;
  args.Range = TTextRange(from, to);
  args.Flags = flags;
  return ExecuteOperation(doc, okDelete, args);
}

}  // namespace

bool TypeText(TDocument& doc, std::string_view text) {
  TOperationArgs args;
  args.Text = std::string(text);
  return ExecuteOperation(doc, okInsertText, args);
}

bool TypeChar(TDocument& doc, char c, bool overwrite) {
  TOperationArgs args;
  args.Text = std::string(1, c);
  args.Flags = overwrite ? ifOverwrite : 0;
  return ExecuteOperation(doc, okInsertText, args);
}

bool TypeUnicodeChar(TDocument& doc, char32_t c, bool overwrite) {
  TOperationArgs args;
  AppendUtf8(args.Text, c);
  // The text is UTF-8 here, not a code-page byte as in TypeChar, and ifUnicode tells the operation
  // so.
  args.Flags = ifUnicode | (overwrite ? ifOverwrite : 0);
  return ExecuteOperation(doc, okInsertText, args);
}

// A paragraph break is typed as a carriage return, so it takes the same route as other text.
bool NewParagraph(TDocument& doc) { return TypeText(doc, "\r"); }

bool DeleteBack(TDocument& doc) {
  if (doc.HasSelection()) return DeleteSpan(doc, doc.SelStart, doc.SelEnd, 0);
  const TTextPos c = doc.Caret;
  TTextPos from = c;
  if (c.Offset > 0) {
    from.Offset = c.Offset - 1;
  } else if (c.Paragraph > 0) {
    // Length - 1 lies just before the previous paragraph's end mark. With the caret at the start
    // of paragraph 4 and a length of 6 in paragraph 3, the span runs from 3:5 to 4:0 and removes
    // the mark, which joins the two.
    from = TTextPos(c.Paragraph - 1, doc.GetParagraphs(c.Paragraph - 1).Length() - 1);
  } else {
    // At the very start of the document there is nothing before the caret.
    return false;
  }
  // The guard needs a name: it has to live until DeleteSpan below has returned.
  TStateFlagGuard margin(doc.States(), dsScrollWithMargin, true);
  return DeleteSpan(doc, from, c, 0);
}

bool DeleteForward(TDocument& doc) {
  if (doc.HasSelection()) return DeleteSpan(doc, doc.SelStart, doc.SelEnd, 0);
  const TTextPos c = doc.Caret;
  // Needs no case for the paragraph end: with length 6 and the caret at 5, the span 5 to 6 covers
  // the end mark.
  return DeleteSpan(doc, c, TTextPos(c.Paragraph, c.Offset + 1), dfWholeTrailing);
}

bool DeleteWordBack(TDocument& doc) {
  if (doc.HasSelection()) return DeleteBack(doc);
  // Spaces around the removed word are adjusted only when the user's WiseCutPaste option is on.
  const int flags = (EditOptions().WiseCutPaste ? ifSmartSpacing : 0) | dfWholeTrailing;
  return DeleteSpan(doc, doc.PrevWordStart(doc.Caret), doc.Caret, flags);
}

bool DeleteWordForward(TDocument& doc) {
  if (doc.HasSelection()) return DeleteForward(doc);
  const int flags = (EditOptions().WiseCutPaste ? ifSmartSpacing : 0) | dfWholeTrailing;
  return DeleteSpan(doc, doc.Caret, doc.NextWordStart(doc.Caret), flags);
}

bool SetCharAttr(TDocument& doc, int slot, int32_t value) {
  TOperationArgs args;
  args.Range = SelectionOrCaret(doc);
  args.CharAttrs[slot] = value;
  return ExecuteOperation(doc, okSetCharAttr, args);
}

bool ToggleCharAttr(TDocument& doc, int slot) {
  // A mixed selection reads as NONE, which is not 1, so the first call switches the attribute on
  // throughout and the next one off.
  return SetCharAttr(doc, slot, doc.SelCharAttrs[slot] == 1 ? 0 : 1);
}

bool StepFontSize(TDocument& doc, int32_t delta) {
  TOperationArgs args;
  args.Range = SelectionOrCaret(doc);
  // Sends a step instead of a size, so a selection with several sizes needs no common value.
  args.Slot = caSize;
  args.Delta = delta;
  return ExecuteOperation(doc, okStepCharAttr, args);
}

bool SetAlignment(TDocument& doc, int32_t alignment) {
  TOperationArgs args;
  args.Range = SelectionOrCaret(doc);
  args.ParAttrs[paAlignment] = alignment;
  return ExecuteOperation(doc, okFormatParagraphs, args);
}

bool Undo(TDocument& doc) {
  TOperationManager* m = OperationManagerOf(doc);
  if (!m || !m->CanUndo()) return false;
  m->Undo();
  return true;
}

bool Redo(TDocument& doc) {
  TOperationManager* m = OperationManagerOf(doc);
  if (!m || !m->CanRedo()) return false;
  m->Redo();
  return true;
}

bool UndoAll(TDocument& doc) {
  TOperationManager* m = OperationManagerOf(doc);
  if (!m || !m->CanUndo()) return false;
  m->UndoAll();
  return true;
}

bool RedoAll(TDocument& doc) {
  TOperationManager* m = OperationManagerOf(doc);
  if (!m || !m->CanRedo()) return false;
  m->RedoAll();
  return true;
}

}  // namespace qm
