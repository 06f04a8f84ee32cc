// TCommandManager: decides whether a command is enabled, what its state and hint are, and runs
// the handler that the program registered for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <variant>

#include "app/CommandTable.h"
#include "base/ResConst.h"

namespace qm {

class TDocument;

// View and toolbar settings that command states follow.
enum TViewSetting : uint8_t {
  vsSpecialSymbols,
  vsPageMarginBorders,
  vsRuler,
  vsDocumentBar,
  vsDocumentBarFlat,
  vsStatusBar,
  vsHideAll,
  vsToolbarFlat,
  vsToolbarLarge,
  vsDropDownMenus,
  vsComboBoxHints
};

// What the rules read from the rest of the program. The defaults answer "nothing there"; the main
// window overrides what it has.
class ICommandTarget {
public:
  virtual ~ICommandTarget() = default;
  // The document of the active document window, null without one.
  virtual TDocument* ActiveDocument() = 0;

  // Opens the clipboard and looks for a pastable format: 1 found, 0 not found, -1 the clipboard
  // is held by another program.
  virtual int QueryPastable() { return 0; }
  // Asks for another refresh of menus and toolbars.
  virtual void RequestRefresh() {}

  virtual bool IsClippyBank(const TDocument&) { return false; }
  virtual bool ClippyBankExists() { return false; }
  virtual bool ClippyBankEmpty() { return true; }
  virtual bool ClippyBankVisible() { return false; }
  virtual bool ClipartFolderExists() { return false; }

  virtual bool ViewSetting(TViewSetting) { return false; }
  // Bit 0 horizontal, bit 1 vertical.
  virtual int32_t ScrollBars() { return 3; }
  // The vertical scroll position, its maximum and the page size of the active window.
  virtual void VertScrollInfo(int32_t& pos, int32_t& max, int32_t& page) { pos = max = page = 0; }
  virtual bool ToolbarVisible(int32_t) { return false; }
  virtual int32_t DocumentBarPosition() { return 0; }
  virtual int32_t CommandSet() { return 0; }
  // 0 editing, 1 "Easy Hand", 2 "Format By Template", 3 "Magnifying Glass".
  virtual int32_t MouseMode() { return 0; }

  virtual int32_t OpenDocumentCount() { return 0; }
  virtual bool AnyWindowNotMinimized() { return false; }
  virtual bool AnyWindowMinimizedByMinimizeAll() { return false; }
  // 0 normal, 1 minimized, 2 maximized.
  virtual int32_t WindowState(const TDocument&) { return 0; }

  // The display text of the command's hotkey, "" without one.
  virtual std::string HotkeyText(int32_t) { return {}; }
};

// The argument of a command of cmFirstDataCommand and above.
struct TZoomStep {
  bool Increase = true;
  int32_t X = 0, Y = 0;  // the point to keep in place
  int32_t Step = 10;
};
using TCommandData = std::variant<std::monostate, std::string, int32_t, TZoomPreset, TZoomStep>;

enum TCommandState : int { csOn = 0, csOff = 1, csMixed = 2 };

enum TClipboardMessage : int { clCut, clCopy, clPaste, clClear };

class TCommandManager {
public:
  using THandler = std::function<void()>;
  using TDataHandler = std::function<void(const TCommandData&)>;
  using TClock = std::function<uint32_t()>;

  TCommandManager();

  // The rules' view of the program; null: no document, nothing else.
  void SetTarget(ICommandTarget* target) { FTarget = target; }
  ICommandTarget* Target() const { return FTarget; }
  // The document commands act on while set (a refresh, options applied to a new document).
  void SetTargetOverride(TDocument* doc) { FOverride = doc; }
  void ClearTargetOverride() { FOverride = nullptr; }
  TDocument* TargetOverride() const { return FOverride; }
  // The override, else the active document, else null.
  TDocument* TargetDocument() const;

  // A command of a block without a handler is disabled.
  void Register(int32_t id, THandler handler);
  void RegisterWithData(int32_t id, TDataHandler handler);
  void Unregister(int32_t id);
  bool HasHandler(int32_t id) const;

  // Runs the handler when enabled and remembers the id; a disabled command does nothing. Ids outside
  // every block and of the reserved data blocks are enabled and do nothing.
  void Execute(int32_t id);
  void ExecuteWithData(int32_t id, const TCommandData& data);
  bool IsEnabled(int32_t id);
  TCommandState GetState(int32_t id);
  // The hint, "Unknown command" without one; with the hotkey in parentheses when asked and present.
  std::string GetHint(int32_t id, bool withHotkey);
  // Cut, copy, paste and clear requests of edit fields; always handled.
  bool HandleClipboardMessage(TClipboardMessage message);

  // The clipboard changed: ask again before the next paste rule.
  void ClipboardChanged() { FFlags |= 1; }
  int32_t LastCommand() const { return FLastCommand; }
  bool IdleFor(uint32_t ms) const;
  void TouchActivity();
  // Tick source in milliseconds (tests).
  void SetClock(TClock clock);

private:
  bool RuleHolds(int32_t id, TEnableRule rule);
  bool CanPaste();
  // Handlers are needed inside blocks, except in the reserved ones.
  static bool NeedsHandler(int32_t id);

  ICommandTarget* FTarget = nullptr;
  TIndexedTextTable FHints;
  bool FHintsLoaded = false;
  uint32_t FLastActivity = 0;
  bool FCanPaste = false;
  TDocument* FOverride = nullptr;
  int32_t FLastCommand = 0;
  uint8_t FFlags = 1;  // bit 0: the clipboard changed
  TClock FClock;
  std::unordered_map<int32_t, THandler> FHandlers;
  std::unordered_map<int32_t, TDataHandler> FDataHandlers;
};

// Makes a document the target of commands for a scope; the former override comes back after it.
class TTargetOverride {
public:
  TTargetOverride(TCommandManager& manager, TDocument* doc) : FManager(manager), FFormer(manager.TargetOverride()) {
    manager.SetTargetOverride(doc);
  }
  ~TTargetOverride() { FManager.SetTargetOverride(FFormer); }
  TTargetOverride(const TTargetOverride&) = delete;
  TTargetOverride& operator=(const TTargetOverride&) = delete;

private:
  TCommandManager& FManager;
  TDocument* FFormer;
};

// The program's command manager, created on first use.
TCommandManager& CommandManager();

}  // namespace qm
