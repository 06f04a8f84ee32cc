// The built-in command table: every command id with its name, text, enabling rule and state rule.
// The ids have constants in app/CommandIds.h.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qm {

// When a command may run.
enum TEnableRule : uint8_t {
  erAlways,
  erDocument,              // a target document
  erPreviewDocument,       // a target document in preview mode
  erSelection,             // the target document has a selection
  erPaste,                 // the clipboard holds a pastable format
  erSelectionOutsideBank,  // a selection, and the target is not the Clippy Bank
  erBankNotEmpty,          // the Clippy Bank exists and is not empty (no document needed)
  erBankPaste,             // as erBankNotEmpty, and the target is not the Clippy Bank
  erPasteAllFormats,       // both format pastes are enabled
  erClipartFolder,         // the clip-art folder exists
  erCanUndo,
  erCanRedo,
  erNotHideAll,
  erDocumentNotHideAll,
  erScrollBack,            // vertical scroll bar shown, not at the top
  erScrollForward,         // vertical scroll bar shown, not at the bottom
  erSomeToolbarShown,      // at least one toolbar visible
  erSomeToolbarHidden,     // at most three toolbars visible
  erParFormatCopied,
  erCharFormatCopied,
  erMinimizeAll,           // a window that is not minimized
  erUndoMinimizeAll,       // a window that "minimize all" minimized
  erWindowNumber,          // the n-th open document exists
  erWindowState            // the target window is not in that state yet
};

// What the checked state of a command follows.
enum TStateRule : uint8_t {
  stNone,
  stPreview,
  stMouseMode,
  stSpecialSymbols,
  stPageMarginBorders,
  stRuler,
  stDocumentBar,
  stDocumentBarFlat,
  stStatusBar,
  stHideAll,
  stToolbar,
  stHorzScrollBar,
  stVertScrollBar,
  stDocumentBarPosition,
  stZoomPreset,
  stToolbarFlat,
  stToolbarLarge,
  stDropDownMenus,
  stComboBoxHints,
  stCommandSet,
  stClippyBankVisible,
  stAlignment,
  stLineSpacing,
  stBullets,
  stBold,
  stItalic,
  stUnderline,
  stStrike,
  stSuperscript,
  stSubscript
};

struct TCommandInfo {
  int32_t Id;
  const char* Name;  // upper case, "" when the command has none
  const char* Text;  // the hint where the command has one, else its caption (Windows-1252)
  TEnableRule Rule;
  TStateRule State;
};

struct TCommandName {
  int32_t Id;
  const char* Name;
};

// The table, sorted by id.
std::span<const TCommandInfo> CommandTable();
// The row of an id; null for an id without one.
const TCommandInfo* FindCommand(int32_t id);
// The named commands, sorted by name in byte order.
std::span<const TCommandName> CommandNames();
// The id of a name in any case, -1 when there is none.
int32_t CommandIdByName(std::string_view name);

// The first id of the block an id belongs to, -1 outside every block (0, 150000..199999, ...).
int32_t CommandBlock(int32_t id);
// The enabling rule of an id: its row's, else the rule of its block.
TEnableRule EnableRuleOf(int32_t id);
TStateRule StateRuleOf(int32_t id);

// The character code that cmFirstSpecialChar..cmLastSpecialChar insert, 0 for any other id.
uint8_t SpecialCharOf(int32_t id);

// Zoom preset records of cmFirstZoomPreset..cmLastZoomPreset.
struct TZoomPreset {
  int32_t Percent;
  int32_t FitMode;
};
bool ZoomPresetOf(int32_t id, TZoomPreset& out);

}  // namespace qm
