/*
 * Turns key-downs into command ids and commands into shortcut text, both from one table held as
 * two parallel lists. The manager does the lookups and has no state beyond the table; a dispatcher
 * adds the one thing that lasts between key-downs, the armed chord prefix. A key-down is packed
 * into a key value, or merged into the armed prefix as its second key, and then looked up. The
 * order of the table matters: prefixes come first and commands ascend.
 */
#include "app/HotKeys.h"

#include "platform/KeyCodes.h"
#include "platform/KeyNames.h"
#include "base/Resources.h"

namespace qm {
namespace {

uint32_t ReadLE32(std::span<const unsigned char> data, size_t at) {
  return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
         static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

std::string KeyName(int32_t key) {
  // 0x70 gives F1 and 0x87 gives F24.
  if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x6F);
  switch (key) {
    case vkBack: return "BkSp";
    case vkTab: return "Tab";
    case vkEscape: return "Esc";
    case vkReturn: return "Enter";
    case vkSpace: return "Space";
    case vkPrior: return "PgUp";
    case vkNext: return "PgDn";
    case vkEnd: return "End";
    case vkHome: return "Home";
    case vkLeft: return "Left";
    case vkUp: return "Up";
    case vkRight: return "Right";
    case vkDown: return "Down";
    case vkInsert: return "Ins";
    case vkDelete: return "Del";
    default: return VirtualKeyName(key);
  }
}

bool IsModifierKey(int32_t key) {
  // Shift, Ctrl, Alt and their left/right forms.
  return key == vkShift || key == vkControl || key == vkMenu || (key >= 0xA0 && key <= 0xA5);
}

}  // namespace

THotKeyManager::THotKeyManager() : THotKeyManager(FindResource("HOTKEYTABLE", "HOTKEYTABLE")) {}

THotKeyManager::THotKeyManager(std::span<const unsigned char> table) {
  const size_t n = table.size() / 8;
  // Keys and commands are two blocks, not pairs: a 16-byte table has n = 2, keys at offsets 0 and
  // 4, commands at 8 and 12. Equal indexes belong together.
  for (size_t i = 0; i < n; ++i) FKeys.Add(ReadLE32(table, 4 * i));
  for (size_t i = 0; i < n; ++i) FCommands.Add(static_cast<int32_t>(ReadLE32(table, 4 * (n + i))));
}

int THotKeyManager::CommandForKey(uint32_t value) const {
  // Searching from the end lets the last entry win when a key value occurs twice.
  for (int i = FKeys.Count() - 1; i >= 0; --i)
    if (FKeys[i] == value) return FCommands[i];
  return -1;
}

// Binary search, so FCommands must be in ascending order or commands are missed. It may land on
// any of several equal commands; the step back to the first one finds the primary key.
uint32_t THotKeyManager::KeyForCommand(int command) const {
  int lo = 0;
  int hi = FCommands.Count() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int32_t c = FCommands[mid];
    if (c < command) {
      lo = mid + 1;
    } else if (c > command) {
      hi = mid - 1;
    } else {
      int first = mid;
      while (first > 0 && FCommands[first - 1] == command) --first;
      return FKeys[first];
    }
  }
  return 0;
}

bool THotKeyManager::IsChordPrefix(uint32_t value) const {
  if (value == 0) return false;
  for (int i = 0; i < 3 && i < FKeys.Count(); ++i)
    if (FKeys[i] == value) return true;
  return false;
}

std::string THotKeyManager::KeyText(uint32_t value) {
  const int32_t key = static_cast<int32_t>((value >> 8) & 0xFF);
  if (key == 0) return {};
  std::string text;
  if (value & ssShift) text += "Shift+";
  if (value & ssCtrl) text += "Ctrl+";
  if (value & ssAlt) text += "Alt+";
  text += KeyName(key);
  if (const int32_t second = static_cast<int32_t>((value >> 16) & 0xFF)) text += ", " + KeyName(second);
  return text;
}

std::string THotKeyManager::CaptionWithKey(int command, const std::string& caption) const {
  const std::string key = KeyText(KeyForCommand(command));
  return key.empty() ? caption : caption + '\t' + key;
}

THotKeyManager& HotKeys() {
  static THotKeyManager manager;
  return manager;
}

THotKeyDispatch THotKeyDispatcher::Feed(int32_t key, uint32_t shift) {
  THotKeyDispatch result;
  // Returning before FPending is touched keeps a chord armed while Shift or Ctrl goes down ahead
  // of the second key.
  if (IsModifierKey(key) || key <= 0 || key > 0xFF) return result;
  if (shift & ssRightAlt) {
    // A character typed with AltGr: never a shortcut, and it breaks an armed chord.
    FPending = 0;
    return result;
  }
  // Must be asked before FPending changes. After Ctrl+K (key byte 0x4B), W adds 0x57 in byte 2 and
  // the shift state of W is ignored; without an armed prefix the key starts a new value.
  const bool completing = FManager.IsChordPrefix(FPending);
  if (completing)
    FPending |= (static_cast<uint32_t>(key) & 0xFF) << 16;
  else
    FPending = MakeHotKey(shift, key);
  result.Value = FPending;
  result.CompletedChord = completing;
  result.Command = FManager.CommandForKey(FPending);
  result.Kind = result.Command >= 0 ? THotKeyDispatch::hkCommand : THotKeyDispatch::hkUnbound;
  // Only a prefix stays armed. A finished chord, bound or not, is forgotten, so the next key
  // starts afresh.
  if (!FManager.IsChordPrefix(FPending)) FPending = 0;
  return result;
}

}  // namespace qm
