/*
 * Gives the editing, selection and formatting commands their handlers. RegisterCoreCommands stores
 * a function for each id in the command manager; when the command runs, that function fetches the
 * current target document and passes it to one of the helpers here or to an editing routine. Most
 * helpers fill a TOperationArgs and hand it to ExecuteOperation, while the selection helpers set
 * the document's selection directly. Toggles decide their new value from the attributes the
 * document reports for its selection. Copied formats live in two clipboards outside the document,
 * so they can be pasted into another one.
 */
#include "app/CoreCommands.h"

#include <algorithm>
#include <functional>
#include <string>

#include "editing/ContentEdit.h"
#include "editing/EditCommands.h"
#include "editing/EditOptions.h"
#include "editing/ExecuteOperation.h"
#include "editing/InsertionStream.h"
#include "editing/OperationManager.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "editing/CharFormatClipboard.h"
#include "editing/ParFormatClipboard.h"
#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "app/CommandTable.h"
#include "app/DateTimeFormat.h"
#include "app/Options.h"

namespace qm {

namespace {

// Without a selection the range is empty, with both ends at the caret, so operations get a valid
// position in either case.
TTextRange Target(const TDocument& doc) {
  return doc.HasSelection() ? doc.Selection() : TTextRange(doc.Caret, doc.Caret);
}

// Overwrites args.Range, so callers fill in only the other fields. A helper that needs a range of
// its own, such as DeleteLinePart, calls ExecuteOperation itself.
bool Run(TDocument& doc, TOperationKind kind, TOperationArgs args) {
  args.Range = Target(doc);
  return ExecuteOperation(doc, kind, args);
}

bool StepParagraphs(TDocument& doc, TParStep step) {
  TOperationArgs args;
  args.Step = step;
  return Run(doc, okFormatParagraphsByDelta, args);
}

// Sets one or two attributes in a single operation, so a pair such as space before and after is
// changed together. A slot2 of -1 means there is no second attribute.
bool FormatParagraphs(TDocument& doc, int slot, int32_t value, int slot2 = -1, int32_t value2 = 0) {
  TOperationArgs args;
  args.ParAttrs[slot] = value;
  if (slot2 >= 0) args.ParAttrs[slot2] = value2;
  return Run(doc, okFormatParagraphs, args);
}

// The value counts in 240ths of a line because the multiple flag is set with it: 240 is single,
// 360 is 360 / 240 = 1.5 and 480 is double spacing. Setting only the value would leave its meaning
// to whatever flag the paragraph had.
bool LineSpacing(TDocument& doc, int32_t value) {
  return FormatParagraphs(doc, paLineSpacing, value, paLineSpacingMult, 1);
}

// 240 twips, or none when it is 240 already.
bool ToggleSpace(TDocument& doc, int slot) { return FormatParagraphs(doc, slot, doc.SelParAttrs[slot] == 240 ? 0 : 240); }

// Removes the spaces only when both are 240. With 240 before and 0 after, the first use gives 240
// and 240, the next one 0 and 0.
bool ToggleBothSpaces(TDocument& doc) {
  const bool both = doc.SelParAttrs[paSpaceBefore] == 240 && doc.SelParAttrs[paSpaceAfter] == 240;
  return FormatParagraphs(doc, paSpaceBefore, both ? 0 : 240, paSpaceAfter, both ? 0 : 240);
}

// Choosing the script already in force returns to 0; choosing the other one switches directly.
// With 1 set, a call with 2 gives 2, and a second call with 2 gives 0.
bool ToggleScript(TDocument& doc, int32_t script) {
  return SetCharAttr(doc, caScript, doc.SelCharAttrs[caScript] == script ? 0 : script);
}

// Anything but 1 in the bullet attribute, other values included, turns bullets on.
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

// Works on whole paragraphs, so it passes First and Last instead of a range. With a selection from
// paragraph 3 to offset 0 of paragraph 6, the sort covers 3 to 5. Without a selection both are the
// caret's paragraph.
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

// Starts from the caret, not from the present selection, which is replaced. SelectSentence does
// the same.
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
  // Length() counts the paragraph mark, so the mark is selected as well.
  doc.SetSelection(p, 0, p, doc.GetParagraphs(p).Length());
}

void SelectLine(TDocument& doc) {
  TTextPos p = doc.Caret;
  // Works on a copy, so the document's caret is not touched. NONE as the line means there is no
  // layout to take the line from, and the selection stays as it is.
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
  if (page.ParInfoCount() == 0) return;
  // A paragraph can run over several pages, so the page's own FirstLine and LastLine set the
  // limits, not the paragraph's ends. If the last line starts at 40 and holds 25 positions, the
  // selection ends at 65 of that paragraph.
  const TParOnPageInfo& first = page.GetPParagraphInfos(0);
  const TParOnPageInfo& last = page.GetPParagraphInfos(page.ParInfoCount() - 1);
  const TParLine& firstLine = first.Paragraph->GetLines(first.FirstLine);
  const TParLine& lastLine = last.Paragraph->GetLines(last.LastLine);
  doc.SetSelection(first.Paragraph->Index, firstLine.FirstPos, last.Paragraph->Index,
                   lastLine.FirstPos + lastLine.Count);
}

// One special character (line break, page break...) over the selection or at the caret, with the
// attributes typing would give it.
bool InsertSpecial(TDocument& doc, TSpecialKind kind) {
  TTextPos at = doc.Caret;
  TCharAttrs typing;
  if (doc.HasSelection()) {
    at = doc.SelStart;
    typing = doc.GetParagraphs(at.Paragraph).CharAttrsAt(at.Offset + 1);
  } else {
    doc.ComputeTypingAttrs(at, true);
    typing = doc.TypingAttrs;
  }
  // A default language of 0 means none is set, and the language found in the text is kept.
  if (doc.DefaultLanguage != 0) typing[caLanguage] = doc.DefaultLanguage;
  const TParagraph& p = doc.GetParagraphs(at.Paragraph);
  // These are the attributes in force at the byte where the new codes will go. The upper limit
  // Length() - 1 keeps the position in front of the paragraph mark: in a paragraph of length 6,
  // offset 6 becomes 5.
  const TCharAttrs before = StateAtByte(p.Content, InsertionOffset(p, std::clamp(at.Offset, 0, p.Length() - 1)));
  // An attribute left open takes the surrounding value, so it does not differ from before and NONE
  // is not written as a value.
  for (int s = 0; s < caCount; ++s)
    if (typing[s] == NONE) typing[s] = before[s];
  TOperationArgs args;
  // The attribute codes go first, because they apply to what follows them in the stream. The
  // special character must come after them to get the typing attributes.
  AppendAttrCodes(args.Stream, before, typing);
  AppendCode(args.Stream, fcSpecial, kind);
  return ExecuteOperation(doc, okInsertCharWithAttrs, args);
}

// The control characters of the special-character commands that are not typed text.
int SpecialKindOfCode(int code) {
  // A result of 0 tells RegisterCoreCommands to insert the code as typed text. So 12 becomes a
  // page break, while a code such as 65 is typed.
  switch (code) {
    case 11: return skNonbreakingSpace;
    case 12: return skPageBreak;
    case 14: return skNonbreakingHyphen;
    case 31: return skOptionalHyphen;
    default: return 0;
  }
}

// The caret's line as positions [first, end) of its paragraph; false when it is not laid out.
bool CaretLine(TDocument& doc, int32_t& paragraph, int32_t& first, int32_t& end) {
  TTextPos p = doc.Caret;
  doc.ResolvePos(p);
  if (p.Line == NONE) return false;
  const TParLine& line = doc.GetParagraphs(p.Paragraph).GetLines(p.Line);
  paragraph = p.Paragraph;
  first = line.FirstPos;
  // The end is exclusive: a line starting at 10 with 15 positions gives 10 and 25. The outputs are
  // left alone when the result is false.
  end = line.FirstPos + line.Count;
  return true;
}

// The sign of part chooses the range: negative from the line's start to the caret, positive from
// the caret to the line's end, 0 the whole line. Only the positive case leaves out the paragraph
// mark; deleting a whole last line takes it along.
bool DeleteLinePart(TDocument& doc, int part) {
  int32_t par = 0, first = 0, end = 0;
  if (!CaretLine(doc, par, first, end)) return false;
  // Keeps the caret inside the line, so neither part can get a start behind its end.
  const int32_t caret = std::clamp(doc.Caret.Offset, first, end);
  TOperationArgs args;
  args.Flags = (EditOptions().WiseCutPaste ? ifSmartSpacing : 0) | dfWholeTrailing;
  if (part < 0) {
    args.Range = TTextRange(TTextPos(par, first), TTextPos(par, caret));
  } else if (part > 0) {
    // The paragraph mark stays.
    if (end >= doc.GetParagraphs(par).Length()) end = doc.GetParagraphs(par).Length() - 1;
    // After the mark is left out, end can lie before the caret: with a paragraph length of 20, end
    // becomes 19 while the caret may be at 20. The maximum then makes the range empty instead of
    // reversed.
    args.Range = TTextRange(TTextPos(par, caret), TTextPos(par, std::max(caret, end)));
  } else {
    args.Range = TTextRange(TTextPos(par, first), TTextPos(par, end));
  }
  // With the caret already at the line's start or end there is nothing to delete, and no operation
  // is started.
  if (SamePos(args.Range.Start, args.Range.End)) return false;
  return ExecuteOperation(doc, okDelete, args);
}

// The date or time now in the user's default format.
bool InsertDateTime(TDocument& doc, bool time) {
  const TOptionsHolder* holder = TOptionsHolder::Instance();
  const TInternalOptions defaults;
  // Refers to the live options, or to the local defaults when no options holder exists. The
  // defaults are declared in the function so that the reference stays valid until the text is
  // made.
  const TInternalOptions& o = holder ? holder->Options().Internal : defaults;
  return TypeText(doc, FormatDateTimeIndex(time ? o.DefTimeFmt : o.DefDateFmt, LocalDateTimeNow()));
}

void CopyParFormat(TDocument& doc) { ParFormatingStateClipboard().Copy(doc); }
void CopyCharFormat(TDocument& doc) { CharFormatClipboard().Copy(doc); }

// The copied paragraph format, its tab table registered in the document first.
bool PasteParFormat(TDocument& doc) {
  const TParFormatingStateClipboard& clip = ParFormatingStateClipboard();
  if (!clip.Filled) return false;
  TOperationArgs args;
  args.ParAttrs = clip.AttrsToPaste(doc.TabManager);
  return Run(doc, okFormatParagraphs, args);
}

bool PasteCharFormat(TDocument& doc) {
  const TCharFormatClipboard& clip = CharFormatClipboard();
  // Until something has been copied the stored attributes mean nothing, so the document is left
  // alone.
  if (!clip.Filled) return false;
  TOperationArgs args;
  args.CharAttrs = clip.CharAttrs;
  return Run(doc, okFormatText, args);
}

// Both formats as one "paste all formatting" step of the undo history.
void PasteAllFormats(TDocument& doc) {
  // Paragraph format first, then characters, each as an operation of its own. The code below
  // counts on this order: after both, Current is the character operation and Current - 1 the
  // paragraph one.
  const bool par = PasteParFormat(doc);
  const bool chars = PasteCharFormat(doc);
  TOperationManager* m = OperationManagerOf(doc);
  // Without a history, or when neither paste changed anything, there is no new step to rename;
  // going on would relabel an older, unrelated one.
  if (!m || (!par && !chars) || m->Current < 0) return;
  constexpr int32_t kPasteAllFormatting = 215;
  TOperation& last = m->GetOperations(m->Current);
  last.NameId = kPasteAllFormatting;
  // If both succeeded and Current is 7, steps 6 and 7 get the same name and 7 is chained to 6. If
  // only one succeeded, it is renamed alone, and chaining would tie it to an earlier edit.
  if (par && chars && m->Current > 0) {
    m->GetOperations(m->Current - 1).NameId = kPasteAllFormatting;
    last.Chained = true;
  }
}

}  // namespace

void RegisterCoreCommands(TCommandManager& manager) {
  TCommandManager* m = &manager;
  // The target is looked up each time the command runs, not at registration, so the handler
  // follows the active document and any override. Without a document it does nothing. The handlers
  // keep a pointer to the manager that stores them.
  auto on = [m](int32_t id, std::function<void(TDocument&)> fn) {
    m->Register(id, [m, fn = std::move(fn)] {
      if (TDocument* doc = m->TargetDocument()) fn(*doc);
    });
  };

  for (int32_t id = cmFirstSpecialChar; id <= cmLastSpecialChar; ++id) {
    // The id range may have gaps; ids without a table row get no handler.
    if (!FindCommand(id)) continue;
    const int code = SpecialCharOf(id);
    if (const int kind = SpecialKindOfCode(code)) {
      on(id, [kind](TDocument& d) { InsertSpecial(d, static_cast<TSpecialKind>(kind)); });
      continue;
    }
    const char c = static_cast<char>(code);
    on(id, [c](TDocument& d) { TypeText(d, std::string(1, c)); });
  }
  on(cmLineBreak, [](TDocument& d) { InsertSpecial(d, skLineBreak); });

  on(cmDelete, [](TDocument& d) { DeleteForward(d); });
  on(cmDeleteCharBefore, [](TDocument& d) { DeleteBack(d); });
  on(cmDeletePreviousWord, [](TDocument& d) { DeleteWordBack(d); });
  on(cmDeleteNextWord, [](TDocument& d) { DeleteWordForward(d); });
  on(cmDeleteLine, [](TDocument& d) { DeleteLinePart(d, 0); });
  on(cmDeleteToLineStart, [](TDocument& d) { DeleteLinePart(d, -1); });
  on(cmDeleteToLineEnd, [](TDocument& d) { DeleteLinePart(d, 1); });
  on(cmCopyAllFormatting, [](TDocument& d) {
    CopyParFormat(d);
    CopyCharFormat(d);
  });
  // The function's signature fits as it is. Where a helper returns a bool, as ToggleBothSpaces
  // does, the stored function drops it, so a command does not report whether it changed anything.
  on(cmPasteAllFormatting, PasteAllFormats);
  on(cmQuickDate, [](TDocument& d) { InsertDateTime(d, false); });
  on(cmQuickTime, [](TDocument& d) { InsertDateTime(d, true); });

  on(cmSelectAll, [](TDocument& d) { d.SelectAll(); });
  on(cmSelectWord, SelectWord);
  on(cmSelectLine, SelectLine);
  on(cmSelectSentence, SelectSentence);
  on(cmSelectParagraph, SelectParagraph);
  on(cmSelectPage, SelectPage);

  on(cmUndo, [](TDocument& d) { Undo(d); });
  on(cmRedo, [](TDocument& d) { Redo(d); });
  on(cmUndoAll, [](TDocument& d) { UndoAll(d); });
  on(cmRedoAll, [](TDocument& d) { RedoAll(d); });
  on(cmSortAZ, [](TDocument& d) { SortSelected(d, false); });
  on(cmSortZA, [](TDocument& d) { SortSelected(d, true); });

  on(cmCopyParFormat, CopyParFormat);
  on(cmPasteParFormat, [](TDocument& d) { PasteParFormat(d); });
  // Relies on the four alignment ids following each other in the order of the alignment values 0
  // to 3. The value is captured by copy, since the loop variable is gone when the command runs.
  for (int32_t a = 0; a < 4; ++a) on(cmLeftAlign + a, [a](TDocument& d) { SetAlignment(d, a); });
  on(cmIncreaseLeftIndent, [](TDocument& d) { StepParagraphs(d, psIncreaseLeftIndent); });
  on(cmDecreaseLeftIndent, [](TDocument& d) { StepParagraphs(d, psDecreaseLeftIndent); });
  on(cmIncreaseOutdent, [](TDocument& d) { StepParagraphs(d, psIncreaseFirstOutdent); });
  on(cmDecreaseOutdent, [](TDocument& d) { StepParagraphs(d, psDecreaseFirstOutdent); });
  on(cmLineSpacing1, [](TDocument& d) { LineSpacing(d, 240); });
  on(cmLineSpacing15, [](TDocument& d) { LineSpacing(d, 360); });
  on(cmLineSpacing2, [](TDocument& d) { LineSpacing(d, 480); });
  on(cmSpaceBefore, [](TDocument& d) { ToggleSpace(d, paSpaceBefore); });
  on(cmSpaceAfter, [](TDocument& d) { ToggleSpace(d, paSpaceAfter); });
  on(cmSpaceBeforeAfter, ToggleBothSpaces);
  // The same reset serves cmDeformatFont below, which passes true to reset characters instead of
  // paragraphs.
  on(cmDeformatPar, [](TDocument& d) { ResetFormat(d, false); });
  on(cmBullet, ToggleBullets);

  on(cmCopyFontFormat, CopyCharFormat);
  on(cmPasteFontFormat, [](TDocument& d) { PasteCharFormat(d); });
  on(cmBold, [](TDocument& d) { ToggleCharAttr(d, caBold); });
  on(cmItalic, [](TDocument& d) { ToggleCharAttr(d, caItalic); });
  on(cmUnderline, [](TDocument& d) { ToggleCharAttr(d, caUnderline); });
  on(cmStrikethrough, [](TDocument& d) { ToggleCharAttr(d, caStrike); });
  on(cmSuperscript, [](TDocument& d) { ToggleScript(d, 1); });
  on(cmSubscript, [](TDocument& d) { ToggleScript(d, 2); });
  on(cmShrinkFontSize, [](TDocument& d) { StepFontSize(d, -2); });
  on(cmGrowFontSize, [](TDocument& d) { StepFontSize(d, 2); });
  on(cmShrinkToStandardSize, [](TDocument& d) { StepFontSize(d, -2000); });
  on(cmGrowToStandardSize, [](TDocument& d) { StepFontSize(d, 2000); });
  on(cmShrinkPageCount, [](TDocument& d) { ExecuteOperation(d, okShrinkPageCount, TOperationArgs()); });
  on(cmDeformatFont, [](TDocument& d) { ResetFormat(d, true); });
  // The paired commands use equal steps of opposite sign, so one takes back the other.
  on(cmCompressText, [](TDocument& d) { StepCharAttr(d, caExpansion, -20); });
  on(cmExpandText, [](TDocument& d) { StepCharAttr(d, caExpansion, 20); });
  on(cmOffsetUp, [](TDocument& d) { StepCharAttr(d, caVertOffset, 1); });
  on(cmOffsetDown, [](TDocument& d) { StepCharAttr(d, caVertOffset, -1); });
}

}  // namespace qm
