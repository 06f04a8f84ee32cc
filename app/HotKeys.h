// The program's hotkeys: a fixed table (resource "HOTKEYTABLE") of key values and command ids,
// with two-key chords such as Ctrl+K followed by W.
//
// A key value holds the shift state in byte 0 (ssShift, ssAlt, ssCtrl), the virtual-key code in
// byte 1 and, for a chord, the virtual-key code of the second key in byte 2.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/QuickList.h"

namespace qm {

constexpr uint32_t MakeHotKey(uint32_t shift, int32_t key, int32_t second = 0) {
  return (shift & 7u) | ((static_cast<uint32_t>(key) & 0xFFu) << 8) | ((static_cast<uint32_t>(second) & 0xFFu) << 16);
}

class THotKeyManager {
public:
  // The table of the embedded resource.
  THotKeyManager();
  // A table in the resource's format: N key values then N command ids (little-endian 32-bit
  // words, N = size / 8; trailing bytes are ignored).
  explicit THotKeyManager(std::span<const unsigned char> table);

  int Count() const { return FKeys.Count(); }
  uint32_t Key(int i) const { return FKeys[i]; }
  int Command(int i) const { return FCommands[i]; }
  // The command of a key value, or -1 (command 0 for a chord prefix).
  int CommandForKey(uint32_t value) const;
  // The command's primary key value (its first entry), or 0.
  uint32_t KeyForCommand(int command) const;
  // One of the three chord prefixes (the first three entries); never for 0.
  bool IsChordPrefix(uint32_t value) const;
  // "Ctrl+S", "Shift+Ctrl+Left", "Ctrl+K, W"; "" for 0.
  static std::string KeyText(uint32_t value);
  // caption + '\t' + the key text of the command's primary key; the caption alone without one.
  std::string CaptionWithKey(int command, const std::string& caption) const;

private:
  TQuickList<uint32_t> FKeys;
  TQuickList<int32_t> FCommands;
};

// The program's hotkey manager, made on first use.
THotKeyManager& HotKeys();

// What a key-down means to the hotkeys of a document window.
struct THotKeyDispatch {
  enum TKind {
    hkNotMine,  // not looked up (a lone modifier, or typed with AltGr): handle it as usual
    hkCommand,  // run Command (0: a chord prefix was armed, nothing to run); the key is taken
    hkUnbound   // no command for Value: the caller may try a style shortcut; else the key is
                // taken when CompletedChord, passed on otherwise
  };
  TKind Kind = hkNotMine;
  int Command = -1;
  uint32_t Value = 0;
  bool CompletedChord = false;
};

// The pending chord of one window. Feed every key-down (virtual-key code and shift state with
// ssShift, ssAlt, ssCtrl, ssRightAlt).
class THotKeyDispatcher {
public:
  explicit THotKeyDispatcher(const THotKeyManager& manager) : FManager(manager) {}
  THotKeyDispatch Feed(int32_t key, uint32_t shift);
  // The armed chord prefix, or 0.
  uint32_t Pending() const { return FPending; }
  void Reset() { FPending = 0; }

private:
  const THotKeyManager& FManager;
  uint32_t FPending = 0;
};

}  // namespace qm
