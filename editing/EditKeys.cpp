/*
 * Maps key presses to editing commands. RunEditKey packs key and modifiers into one number and
 * switches on it; the helpers above it build paragraph operations or choose a toggle's new value
 * from the attributes of the current selection. Characters arrive separately through RunTypedChar.
 */
#include "editing/EditKeys.h"

#include "editing/EditCommands.h"
#include "editing/ExecuteOperation.h"
#include "engine/Document.h"
#include "platform/KeyCodes.h"

namespace qm {

namespace {

// Puts the key above the low 8 bits, which hold the modifiers, so the modifier flags must stay
// below 256. It is constexpr because the case labels use it.
constexpr uint32_t Key(int32_t vk, uint32_t shift) { return static_cast<uint32_t>(vk) << 8 | shift; }

TTextRange Target(const TDocument& doc) {
  return doc.HasSelection() ? doc.Selection() : TTextRange(doc.Caret, doc.Caret);
}

bool StepParagraphs(TDocument& doc, TParStep step) {
  TOperationArgs args;
  args.Range = Target(doc);
  args.Step = step;
  return ExecuteOperation(doc, okFormatParagraphsByDelta, args);
}

bool FormatParagraphs(TDocument& doc, int slot, int32_t value, int slot2 = -1, int32_t value2 = 0) {
  TOperationArgs args;
  args.Range = Target(doc);
  args.ParAttrs[slot] = value;
  // A negative slot2 means that only one attribute is set.
  if (slot2 >= 0) args.ParAttrs[slot2] = value2;
  return ExecuteOperation(doc, okFormatParagraphs, args);
}

// Line spacing as a multiple of single (240 single, 360 one and a half, 480 double).
bool LineSpacing(TDocument& doc, int32_t value) { return FormatParagraphs(doc, paLineSpacing, value, paLineSpacingMult, 1); }

// Space before or after: 240 twips, or none when it is 240 already.
bool ToggleSpace(TDocument& doc, int slot) {
  // Any value other than 240, also that of a mixed selection, becomes 240; only a uniform 240 goes
  // to 0.
  return FormatParagraphs(doc, slot, doc.SelParAttrs[slot] == 240 ? 0 : 240);
}

bool ToggleScript(TDocument& doc, int32_t script) {
  // The two scripts replace each other: with 1 in force, asking for 2 sets 2, and asking for 1
  // again sets 0.
  return SetCharAttr(doc, caScript, doc.SelCharAttrs[caScript] == script ? 0 : script);
}

bool ToggleBullets(TDocument& doc) {
  // Bullets go off only when the whole selection has them; a mixed one gets them throughout.
  return StepParagraphs(doc, doc.SelParAttrs[paBullet] == 1 ? psBulletOff : psBulletOn);
}

}  // namespace

// Answers ekDone for a key it knows even if the command changed nothing, such as Backspace at the
// start of the document, so the caller can tell that from a key to handle elsewhere.
TEditKeyResult RunEditKey(TDocument& doc, int32_t key, uint32_t shift) {
  // Other bits in shift would keep the labels below from matching.
  shift &= ssShift | ssAlt | ssCtrl;
  switch (Key(key, shift)) {
    case Key(vkBack, 0): DeleteBack(doc); break;
    case Key(vkDelete, 0): DeleteForward(doc); break;
    case Key(vkBack, ssCtrl): DeleteWordBack(doc); break;
    case Key(vkDelete, ssCtrl): DeleteWordForward(doc); break;
    case Key(vkReturn, 0): NewParagraph(doc); break;
    case Key(vkTab, 0): InsertTab(doc); break;
    // The overwrite mode is not kept here: the caller switches it and passes it to RunTypedChar.
    case Key(vkInsert, 0): return ekToggleOverwrite;
    // The Alt+Backspace labels must include ssAlt exactly, since plain and Ctrl+Backspace delete.
    case Key('Z', ssCtrl):
    case Key(vkBack, ssAlt): Undo(doc); break;
    case Key('Y', ssCtrl):
    case Key('Z', ssCtrl | ssShift):
    case Key(vkBack, ssAlt | ssShift): Redo(doc); break;
    case Key('B', ssCtrl): ToggleCharAttr(doc, caBold); break;
    case Key('I', ssCtrl): ToggleCharAttr(doc, caItalic); break;
    case Key('U', ssCtrl): ToggleCharAttr(doc, caUnderline); break;
    case Key(vkOemPlus, ssCtrl | ssShift): ToggleScript(doc, 1); break;
    case Key(vkOemPlus, ssCtrl): ToggleScript(doc, 2); break;
    case Key(vkOem4, ssCtrl): StepFontSize(doc, -2); break;
    case Key(vkOem6, ssCtrl): StepFontSize(doc, 2); break;
    case Key(vkOemComma, ssCtrl | ssShift): StepFontSize(doc, -2000); break;
    case Key(vkOemPeriod, ssCtrl | ssShift): StepFontSize(doc, 2000); break;
    case Key('L', ssCtrl): SetAlignment(doc, 0); break;
    case Key('E', ssCtrl): SetAlignment(doc, 1); break;
    case Key('R', ssCtrl): SetAlignment(doc, 2); break;
    case Key('J', ssCtrl): SetAlignment(doc, 3); break;
    case Key('M', ssCtrl): StepParagraphs(doc, psIncreaseLeftIndent); break;
    case Key('M', ssCtrl | ssShift): StepParagraphs(doc, psDecreaseLeftIndent); break;
    case Key('T', ssCtrl): StepParagraphs(doc, psIncreaseFirstOutdent); break;
    case Key('T', ssCtrl | ssShift): StepParagraphs(doc, psDecreaseFirstOutdent); break;
    case Key('B', ssCtrl | ssShift): ToggleBullets(doc); break;
    case Key('1', ssCtrl): LineSpacing(doc, 240); break;
    case Key('5', ssCtrl): LineSpacing(doc, 360); break;
    case Key('2', ssCtrl): LineSpacing(doc, 480); break;
    case Key('0', ssCtrl): ToggleSpace(doc, paSpaceBefore); break;
    case Key('0', ssCtrl | ssShift): ToggleSpace(doc, paSpaceAfter); break;
    default: return ekNotMine;
  }
  return ekDone;
}

bool RunTypedChar(TDocument& doc, uint8_t c, bool overwrite) {
  // Control characters such as Return, Tab and Backspace are handled as keys in RunEditKey and
  // must not be typed as text too. The parameter is unsigned, so code-page bytes from 128 up pass;
  // as signed values they would be negative and be refused.
  if (c < vkSpace) return false;
  return TypeChar(doc, static_cast<char>(c), overwrite);
}

}  // namespace qm
