/*
 * Binds command numbers to edits and selections in the current document. A handler asks the
 * manager for its target document when the command runs and does nothing if there is none.
 * Paragraph and character formatting mostly fills a TOperationArgs and goes through Run, which
 * adds the selection or the caret as the range. Toggles first read the document's current
 * selection attributes to choose between setting and clearing.
 */
#include "shell/CoreCommands.h"

#include <functional>
#include <string>

#include "editing/EditCommands.h"
#include "editing/ExecuteOperation.h"
#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "shell/CommandManager.h"
#include "shell/CommandTable.h"

namespace qm {

namespace {

// Without a selection the range is empty, with both ends at the caret.
TTextRange Target(const TDocument& doc) {
  return doc.HasSelection() ? doc.Selection() : TTextRange(doc.Caret, doc.Caret);
}

// Range is always overwritten here, so a caller that needs another range must call
// ExecuteOperation itself.
bool Run(TDocument& doc, TOperationKind kind, TOperationArgs args) {
  args.Range = Target(doc);
  return ExecuteOperation(doc, kind, args);
}

bool StepParagraphs(TDocument& doc, TParStep step) {
  TOperationArgs args;
  args.Step = step;
  return Run(doc, okFormatParagraphsByDelta, args);
}

// Sets one or two paragraph attributes in a single operation; a slot2 of -1 means there is no
// second one.
bool FormatParagraphs(TDocument& doc, int slot, int32_t value, int slot2 = -1, int32_t value2 = 0) {
  TOperationArgs args;
  args.ParAttrs[slot] = value;
  if (slot2 >= 0) args.ParAttrs[slot2] = value2;
  return Run(doc, okFormatParagraphs, args);
}

// The multiplier slot is written together with the value, so that paragraphs with a different
// setting there do not keep it alongside the new spacing.
bool LineSpacing(TDocument& doc, int32_t value) {
  return FormatParagraphs(doc, paLineSpacing, value, paLineSpacingMult, 1);
}

// 240 twips, or none when it is 240 already.
bool ToggleSpace(TDocument& doc, int slot) { return FormatParagraphs(doc, slot, doc.SelParAttrs[slot] == 240 ? 0 : 240); }

// Clears the spaces only when both are 240 already. With 240 before and 0 after, the first use
// sets both to 240 and the next sets both to 0.
bool ToggleBothSpaces(TDocument& doc) {
  const bool both = doc.SelParAttrs[paSpaceBefore] == 240 && doc.SelParAttrs[paSpaceAfter] == 240;
  return FormatParagraphs(doc, paSpaceBefore, both ? 0 : 240, paSpaceAfter, both ? 0 : 240);
}

// The same script again returns to 0, while the other one replaces it: with 2 in force, asking for
// 1 gives 1, not 0.
bool ToggleScript(TDocument& doc, int32_t script) {
  return SetCharAttr(doc, caScript, doc.SelCharAttrs[caScript] == script ? 0 : script);
}

bool ToggleBullets(TDocument& doc) {
  return StepParagraphs(doc, doc.SelParAttrs[paBullet] == 1 ? psBulletOff : psBulletOn);
}

bool StepCharAttr(TDocument& doc, int slot, int32_t delta) {
  TOperationArgs args;
  args.Slot = slot;
  args.Delta = delta;
  return Run(doc, okStepCharAttr, args);
}

bool ResetFormat(TDocument& doc, bool characters) {
  TOperationArgs args;
  args.WithChars = characters;
  return Run(doc, okResetToStyle, args);
}

// Sorts whole paragraphs, given by First and Last instead of a text range. A selection from
// paragraph 3 to offset 0 of paragraph 6 sorts 3 to 5, and a bare caret gives a single paragraph.
bool SortSelected(TDocument& doc, bool descending) {
  const TTextRange r = Target(doc);
  TOperationArgs args;
  args.First = r.Start.Paragraph;
  args.Last = r.End.Paragraph;
  // A selection ending at a paragraph's start leaves that paragraph out.
  if (args.Last > args.First && r.End.Offset == 0) --args.Last;
  args.Descending = descending;
  return ExecuteOperation(doc, okSortParagraphs, args);
}

void SelectWord(TDocument& doc) {
  const TTextRange r = doc.WordAt(doc.Caret);
  doc.SetSelection(r.Start.Paragraph, r.Start.Offset, r.End.Paragraph, r.End.Offset);
}

void SelectSentence(TDocument& doc) {
  const TTextRange r = doc.SentenceAt(doc.Caret);
  doc.SetSelection(r.Start.Paragraph, r.Start.Offset, r.End.Paragraph, r.End.Offset);
}

void SelectParagraph(TDocument& doc) {
  const int32_t p = doc.Caret.Paragraph;
  doc.SetSelection(p, 0, p, doc.GetParagraphs(p).Length());
}

void SelectLine(TDocument& doc) {
  // A copy is resolved, so the caret itself stays as it was. Line is NONE when the position has no
  // laid-out line, and the selection is then left alone.
  TTextPos p = doc.Caret;
  doc.ResolvePos(p);
  if (p.Line == NONE) return;
  const TParLine& line = doc.GetParagraphs(p.Paragraph).GetLines(p.Line);
  doc.SetSelection(p.Paragraph, line.FirstPos, p.Paragraph, line.FirstPos + line.Count);
}

void SelectPage(TDocument& doc) {
  TTextPos p = doc.Caret;
  doc.ResolvePos(p);
  if (p.Page == NONE) return;
  const TPage& page = doc.GetPages(p.Page);
  // An empty page has no last entry; the index below would be -1.
  if (page.ParInfoCount() == 0) return;
  const TParOnPageInfo& first = page.GetPParagraphInfos(0);
  const TParOnPageInfo& last = page.GetPParagraphInfos(page.ParInfoCount() - 1);
  const TParLine& firstLine = first.Paragraph->GetLines(first.FirstLine);
  const TParLine& lastLine = last.Paragraph->GetLines(last.LastLine);
  doc.SetSelection(first.Paragraph->Index, firstLine.FirstPos, last.Paragraph->Index,
                   lastLine.FirstPos + lastLine.Count);
}

}  // namespace

void RegisterCoreCommands(TCommandManager& manager) {
  // The handlers keep this pointer, so the manager must exist for as long as they can be called.
  TCommandManager* m = &manager;
  // Looks up the document at each call, so a handler never holds on to one that has been closed.
  // Functions that return bool fit too, as the std::function type drops their result.
  auto on = [m](int32_t id, std::function<void(TDocument&)> fn) {
    m->Register(id, [m, fn = std::move(fn)] {
      if (TDocument* doc = m->TargetDocument()) fn(*doc);
    });
  };

  for (int32_t id = 3000; id <= 3020; ++id) {
    // Not each number in this span has to be a command; those missing from the command table are
    // passed over.
    if (!FindCommand(id)) continue;
    // Worked out once at registration and copied into the handler, which then types this single
    // char.
    const char c = static_cast<char>(SpecialCharOf(id));
    on(id, [c](TDocument& d) { TypeText(d, std::string(1, c)); });
  }

  on(3200, [](TDocument& d) { DeleteForward(d); });
  on(3220, [](TDocument& d) { DeleteBack(d); });
  on(3240, [](TDocument& d) { DeleteWordBack(d); });
  on(3260, [](TDocument& d) { DeleteWordForward(d); });

  // From here to 3805 only the selection changes, not the text.
  on(3740, [](TDocument& d) { d.SelectAll(); });
  on(3760, SelectWord);
  on(3780, SelectLine);
  on(3785, SelectSentence);
  on(3800, SelectParagraph);
  on(3805, SelectPage);

  on(3840, [](TDocument& d) { Undo(d); });
  on(3860, [](TDocument& d) { Redo(d); });
  on(3880, [](TDocument& d) { UndoAll(d); });
  on(3900, [](TDocument& d) { RedoAll(d); });
  on(3930, [](TDocument& d) { SortSelected(d, false); });
  on(3931, [](TDocument& d) { SortSelected(d, true); });

  // Commands 9080 to 9083 set alignments 0 to 3. The loop variable must be captured by value,
  // since the handlers run after the loop has ended.
  for (int32_t a = 0; a < 4; ++a) on(9080 + a, [a](TDocument& d) { SetAlignment(d, a); });
  on(9100, [](TDocument& d) { StepParagraphs(d, psIncreaseLeftIndent); });
  on(9120, [](TDocument& d) { StepParagraphs(d, psDecreaseLeftIndent); });
  on(9140, [](TDocument& d) { StepParagraphs(d, psIncreaseFirstOutdent); });
  on(9160, [](TDocument& d) { StepParagraphs(d, psDecreaseFirstOutdent); });
  on(9180, [](TDocument& d) { LineSpacing(d, 240); });
  on(9200, [](TDocument& d) { LineSpacing(d, 360); });
  on(9220, [](TDocument& d) { LineSpacing(d, 480); });
  on(9240, [](TDocument& d) { ToggleSpace(d, paSpaceBefore); });
  on(9243, [](TDocument& d) { ToggleSpace(d, paSpaceAfter); });
  on(9246, ToggleBothSpaces);
  // False resets with WithChars off; command 12320 below runs the same operation with it on.
  on(9260, [](TDocument& d) { ResetFormat(d, false); });
  on(9320, ToggleBullets);

  on(12120, [](TDocument& d) { ToggleCharAttr(d, caBold); });
  on(12140, [](TDocument& d) { ToggleCharAttr(d, caItalic); });
  on(12160, [](TDocument& d) { ToggleCharAttr(d, caUnderline); });
  on(12170, [](TDocument& d) { ToggleCharAttr(d, caStrike); });
  on(12180, [](TDocument& d) { ToggleScript(d, 1); });
  on(12200, [](TDocument& d) { ToggleScript(d, 2); });
  on(12220, [](TDocument& d) { StepFontSize(d, -2); });
  on(12240, [](TDocument& d) { StepFontSize(d, 2); });
  on(12260, [](TDocument& d) { StepFontSize(d, -2000); });
  on(12280, [](TDocument& d) { StepFontSize(d, 2000); });
  // Called with default arguments and not through Run, so no selection range is passed.
  on(12310, [](TDocument& d) { ExecuteOperation(d, okShrinkPageCount, TOperationArgs()); });
  on(12320, [](TDocument& d) { ResetFormat(d, true); });
  // Paired commands differ only in the sign of the delta, which is added to the slot named here
  // over the selection or caret.
  on(12340, [](TDocument& d) { StepCharAttr(d, caExpansion, -20); });
  on(12360, [](TDocument& d) { StepCharAttr(d, caExpansion, 20); });
  on(12380, [](TDocument& d) { StepCharAttr(d, caVertOffset, 1); });
  on(12400, [](TDocument& d) { StepCharAttr(d, caVertOffset, -1); });
}

}  // namespace qm
