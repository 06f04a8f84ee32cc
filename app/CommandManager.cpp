/*
 * Runs commands by numeric id and works out their enabled and checked states from the target
 * document and an ICommandTarget. Handlers are registered beforehand in one of two maps. Execute
 * and ExecuteWithData ask IsEnabled, which looks for a handler and then evaluates the command's
 * rule in RuleHolds; afterwards they note the command and the time of activity that IdleFor
 * measures from. States are computed on each request, while the answer about pasting is cached
 * until a flag bit marks it stale.
 */
#include "app/CommandManager.h"

#include <chrono>
#include <memory>
#include <utility>

#include "editing/OperationManager.h"
#include "engine/Document.h"
#include "engine/StateFlags.h"
#include "editing/CharFormatClipboard.h"
#include "editing/ParFormatClipboard.h"
#include "app/CommandIds.h"

namespace qm {

namespace {

// Cut to 32 bits, the value wraps after about 49.7 days, so it suits differences between readings,
// not absolute times.
uint32_t SteadyTicks() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TCommandState OnOff(bool on) { return on ? csOn : csOff; }

// On when the value equals `on`, mixed when the selection holds different values.
TCommandState Compare(int32_t value, int32_t on) {
  // Must come before the comparison, or a mixed selection would show as off.
  if (value == NONE) return csMixed;
  return OnOff(value == on);
}

TOperationManager* UndoOf(TDocument* doc) { return doc ? OperationManagerOf(*doc) : nullptr; }

std::unique_ptr<TCommandManager> gCommandManager;

}  // namespace

// Taking a first reading here makes idle time count from construction until a command runs.
TCommandManager::TCommandManager() : FClock(SteadyTicks) { FLastActivity = FClock(); }

// The override wins over the target's active document. The result is null when there is neither,
// so callers test it before use.
TDocument* TCommandManager::TargetDocument() const {
  if (FOverride) return FOverride;
  return FTarget ? FTarget->ActiveDocument() : nullptr;
}

// Registering an id again replaces its earlier handler.
void TCommandManager::Register(int32_t id, THandler handler) { FHandlers[id] = std::move(handler); }

void TCommandManager::RegisterWithData(int32_t id, TDataHandler handler) { FDataHandlers[id] = std::move(handler); }

// Clears both maps, so the caller need not know which kind of handler the id had; an unknown id is
// ignored.
void TCommandManager::Unregister(int32_t id) {
  FHandlers.erase(id);
  FDataHandlers.erase(id);
}

// The id alone decides which map counts: a plain handler registered at or above cmFirstDataCommand
// is not found here.
bool TCommandManager::HasHandler(int32_t id) const {
  return id >= cmFirstDataCommand ? FDataHandlers.count(id) != 0 : FHandlers.count(id) != 0;
}

// Commands in the three exempt blocks, or in no block, can be enabled without a handler. Executing
// one then calls nothing but still records it as the last command.
bool TCommandManager::NeedsHandler(int32_t id) {
  const int32_t block = CommandBlock(id);
  return block != -1 && block != 215000 && block != 218000 && block != 221000;
}

void TCommandManager::Execute(int32_t id) {
  // The rule is checked at the moment of execution, so a caller such as HandleClipboardMessage
  // need not check it first. A disabled command leaves FLastCommand unchanged.
  if (IsEnabled(id)) {
    auto it = FHandlers.find(id);
    if (it != FHandlers.end()) it->second();
    // After the handler, so that commands it ran itself are not taken for it.
    FLastCommand = id;
  }
  // Counts as activity even when the command was disabled.
  TouchActivity();
}

void TCommandManager::ExecuteWithData(int32_t id, const TCommandData& data) {
  if (IsEnabled(id)) {
    auto it = FDataHandlers.find(id);
    if (it != FDataHandlers.end()) it->second(data);
    FLastCommand = id;
  }
  TouchActivity();
}

bool TCommandManager::IsEnabled(int32_t id) {
  if (NeedsHandler(id) && !HasHandler(id)) return false;
  return RuleHolds(id, EnableRuleOf(id));
}

// Bit 0 of FFlags means the cached answer is stale. A negative answer leaves both the bit and the
// old FCanPaste in place, so the previous result is returned and the next call asks again. Without
// a target the answer is 0, which is cached as false.
bool TCommandManager::CanPaste() {
  if (FFlags & 1) {
    const int answer = FTarget ? FTarget->QueryPastable() : 0;
    if (answer < 0) {
      // Another program holds the clipboard: ask again on the next refresh.
      if (FTarget) FTarget->RequestRefresh();
    } else {
      FCanPaste = answer > 0;
      FFlags &= static_cast<uint8_t>(~1u);
    }
  }
  return FCanPaste;
}

// The rule picks the test; the id matters only to the two window rules at the end. Document and
// target may each be null, so the cases check what they use.
bool TCommandManager::RuleHolds(int32_t id, TEnableRule rule) {
  TDocument* doc = TargetDocument();
  ICommandTarget* t = FTarget;
  const bool hideAll = t && t->ViewSetting(vsHideAll);
  switch (rule) {
    case erAlways: return true;
    case erDocument: return doc != nullptr;
    case erPreviewDocument: return doc && doc->PreviewMode;
    case erSelection: return doc && doc->HasSelection();
    case erPaste: return doc && CanPaste();
    case erSelectionOutsideBank: return doc && doc->HasSelection() && !(t && t->IsClippyBank(*doc));
    case erBankNotEmpty: return t && t->ClippyBankExists() && !t->ClippyBankEmpty();
    case erBankPaste:
      return doc && t && t->ClippyBankExists() && !t->ClippyBankEmpty() && !t->IsClippyBank(*doc);
    // Asks IsEnabled rather than testing the two rules directly, so a missing handler for either
    // command disables this one too.
    case erPasteAllFormats: return IsEnabled(cmPasteParFormat) && IsEnabled(cmPasteFontFormat);
    case erClipartFolder: return doc && t && t->ClipartFolderExists();
    case erCanUndo: {
      TOperationManager* m = UndoOf(doc);
      return m && m->CanUndo();
    }
    case erCanRedo: {
      TOperationManager* m = UndoOf(doc);
      return m && m->CanRedo();
    }
    case erNotHideAll: return !hideAll;
    case erDocumentNotHideAll: return doc && !hideAll;
    case erScrollBack:
    case erScrollForward: {
      if (!doc || !t || hideAll || !(t->ScrollBars() & 2)) return false;
      int32_t pos = 0, max = 0, page = 0;
      t->VertScrollInfo(pos, max, page);
      // The furthest position is max - page: with max 1000 and page 300, scrolling forward is
      // possible at 699 but not at 700.
      return rule == erScrollBack ? pos > 0 : pos < max - page;
    }
    case erSomeToolbarShown:
    case erSomeToolbarHidden: {
      if (hideAll) return false;
      int visible = 0;
      for (int32_t i = 0; i < 4; ++i) visible += t && t->ToolbarVisible(i) ? 1 : 0;
      // Both rules hold when one to three of the four toolbars are visible. With none visible only
      // the "hidden" rule holds, with four only the "shown" rule.
      return rule == erSomeToolbarShown ? visible >= 1 : visible <= 3;
    }
    // The format clipboards are the program's own.
    case erParFormatCopied: return doc && ParFormatingStateClipboard().Filled;
    case erCharFormatCopied: return doc && CharFormatClipboard().Filled;
    case erMinimizeAll: return doc && t && t->AnyWindowNotMinimized();
    case erUndoMinimizeAll: return doc && t && t->AnyWindowMinimizedByMinimizeAll();
    // The offset counts from zero: with three open documents, cmWindow1 to cmWindow1 + 2 are
    // enabled.
    case erWindowNumber: return t && id - cmWindow1 < t->OpenDocumentCount();
    // The offset from cmRestoreWindow is compared with the window's state number, so the command
    // for the state it already has is disabled.
    case erWindowState: return doc && t && t->WindowState(*doc) != id - cmRestoreWindow;
  }
  return false;
}

// Several cases subtract the first id of a group to get a setting's number, so those ids must stay
// consecutive and in the order of the values.
TCommandState TCommandManager::GetState(int32_t id) {
  TDocument* doc = TargetDocument();
  ICommandTarget* t = FTarget;
  auto setting = [t](TViewSetting s) { return OnOff(t && t->ViewSetting(s)); };
  switch (StateRuleOf(id)) {
    case stNone: return csOff;
    case stPreview: return OnOff(doc && doc->PreviewMode);
    case stMouseMode: return OnOff(t && t->MouseMode() == id - cmMouseMode);
    case stSpecialSymbols:
      // An open document's own flag takes precedence; the view setting answers only when there is
      // no document.
      return doc ? OnOff(doc->StateFlag(dsShowSpecial)) : setting(vsSpecialSymbols);
    case stPageMarginBorders: return setting(vsPageMarginBorders);
    case stRuler: return setting(vsRuler);
    case stDocumentBar: return setting(vsDocumentBar);
    case stDocumentBarFlat: return setting(vsDocumentBarFlat);
    case stStatusBar: return setting(vsStatusBar);
    case stHideAll: return setting(vsHideAll);
    case stToolbar: return OnOff(t && t->ToolbarVisible(id - cmStandardToolbar));
    case stHorzScrollBar: return OnOff(t && (t->ScrollBars() & 1));
    case stVertScrollBar: return OnOff(t && (t->ScrollBars() & 2));
    case stDocumentBarPosition: return OnOff(t && t->DocumentBarPosition() == id - cmDocumentBarPosition);
    case stZoomPreset: {
      TZoomPreset p{};
      if (!doc || !ZoomPresetOf(id, p)) return csOff;
      // A preset with a nonzero FitMode matches on the mode alone, whatever the percentage. One
      // with FitMode 0 and Percent 100 is on only when ZoomMode is 0 and Zoom is 100.
      return OnOff(doc->ZoomMode == p.FitMode && (p.FitMode != 0 || doc->Zoom == p.Percent));
    }
    case stToolbarFlat: return setting(vsToolbarFlat);
    case stToolbarLarge: return setting(vsToolbarLarge);
    case stDropDownMenus: return setting(vsDropDownMenus);
    case stComboBoxHints: return setting(vsComboBoxHints);
    case stCommandSet: return OnOff(t && t->CommandSet() == id - cmMainCommandSet);
    case stClippyBankVisible: return OnOff(t && t->ClippyBankExists() && t->ClippyBankVisible());
    case stAlignment: return doc ? Compare(doc->SelParAttrs[paAlignment], id - cmLeftAlign) : csOff;
    case stLineSpacing: {
      if (!doc) return csOff;
      const int32_t mult = doc->SelParAttrs[paLineSpacingMult], value = doc->SelParAttrs[paLineSpacing];
      if (mult == NONE || value == NONE) return csMixed;
      // With mult 1 and value 360, cmLineSpacing15 is on and the other spacings are off. An id
      // other than the first two is compared with 480.
      const int32_t wanted = id == cmLineSpacing1 ? 240 : id == cmLineSpacing15 ? 360 : 480;
      return OnOff(mult == 1 && value == wanted);
    }
    case stBullets: return doc ? Compare(doc->SelParAttrs[paBullet], 1) : csOff;
    case stBold: return doc ? Compare(doc->SelCharAttrs[caBold], 1) : csOff;
    case stItalic: return doc ? Compare(doc->SelCharAttrs[caItalic], 1) : csOff;
    case stUnderline: return doc ? Compare(doc->SelCharAttrs[caUnderline], 1) : csOff;
    case stStrike: return doc ? Compare(doc->SelCharAttrs[caStrike], 1) : csOff;
    // Superscript and subscript read the same attribute with different values, so they are never
    // on together.
    case stSuperscript: return doc ? Compare(doc->SelCharAttrs[caScript], 1) : csOff;
    case stSubscript: return doc ? Compare(doc->SelCharAttrs[caScript], 2) : csOff;
  }
  return csOff;
}

// The table is loaded on the first request and kept. An id without a hint gets message 2800, with
// no hotkey added.
std::string TCommandManager::GetHint(int32_t id, bool withHotkey) {
  if (!FHintsLoaded) {
    FHints = TIndexedTextTable::FromResource("COMMANDHINTS");
    FHintsLoaded = true;
  }
  std::string hint = FHints.Lookup(id);
  if (hint.empty()) return Msg(2800);
  if (withHotkey && FTarget) {
    const std::string key = FTarget->HotkeyText(id);
    if (!key.empty()) return FormatMsg(2500, hint, key);
  }
  return hint;
}

// Goes through Execute, so the usual enable rules apply. The result is true even when the command
// was disabled and nothing ran.
bool TCommandManager::HandleClipboardMessage(TClipboardMessage message) {
  switch (message) {
    case clCut: Execute(cmCut); break;
    case clCopy: Execute(cmCopy); break;
    case clPaste: Execute(cmPaste); break;
    case clClear: Execute(cmDelete); break;
  }
  return true;
}

// The limit is inclusive: with the last activity at 1000 and the clock at 6000, IdleFor(5000) is
// true.
bool TCommandManager::IdleFor(uint32_t ms) const { return FClock() - FLastActivity >= ms; }

void TCommandManager::TouchActivity() { FLastActivity = FClock(); }

void TCommandManager::SetClock(TClock clock) {
  FClock = clock ? std::move(clock) : TClock(SteadyTicks);
  // A new clock may count from another zero point, so the old reading cannot be compared with it
  // and idle time starts afresh.
  FLastActivity = FClock();
}

// Creates the manager on the first call and returns that same object from then on.
TCommandManager& CommandManager() {
  if (!gCommandManager) gCommandManager = std::make_unique<TCommandManager>();
  return *gCommandManager;
}

}  // namespace qm
