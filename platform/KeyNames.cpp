/*
 * Turns a virtual-key code into an English key name, by arithmetic for the contiguous ranges and
 * by a switch for the rest. ShortcutKeyText puts modifier prefixes before that name, so a key that
 * VirtualKeyName does not know has no shortcut text either.
 */
#include "platform/KeyNames.h"

namespace qm {

std::string VirtualKeyName(int vk) {
  // These codes equal the upper-case ASCII characters. Lower-case letters do not work here: 'a' is
  // 0x61 and comes out as "Num 1".
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  if (vk >= 0x60 && vk <= 0x69) return "Num " + std::to_string(vk - 0x60);
  // 0x70 - 0x6F = 1 gives F1, and the last code of the range, 0x87, gives F24.
  if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x6F);
  switch (vk) {
    case 0x08: return "Backspace";
    case 0x09: return "Tab";
    case 0x0C: return "Num 5";
    case 0x0D: return "Enter";
    case 0x10: return "Shift";
    case 0x11: return "Ctrl";
    case 0x12: return "Alt";
    case 0x13: return "Pause";
    case 0x14: return "Caps Lock";
    case 0x1B: return "Esc";
    case 0x20: return "Space";
    case 0x21: return "Page Up";
    case 0x22: return "Page Down";
    case 0x23: return "End";
    case 0x24: return "Home";
    case 0x25: return "Left";
    case 0x26: return "Up";
    case 0x27: return "Right";
    case 0x28: return "Down";
    case 0x2C: return "Print Screen";
    case 0x2D: return "Insert";
    case 0x2E: return "Delete";
    case 0x5B: return "Left Windows";
    case 0x5C: return "Right Windows";
    case 0x5D: return "Application";
    case 0x6A: return "Num *";
    case 0x6B: return "Num +";
    case 0x6D: return "Num -";
    case 0x6E: return "Num Del";
    case 0x6F: return "Num /";
    case 0x90: return "Num Lock";
    case 0x91: return "Scroll Lock";
    case 0xBA: return ";";
    case 0xBB: return "=";
    case 0xBC: return ",";
    case 0xBD: return "-";
    case 0xBE: return ".";
    case 0xBF: return "/";
    case 0xC0: return "`";
    case 0xDB: return "[";
    case 0xDC: return "\\";
    case 0xDD: return "]";
    case 0xDE: return "'";
    case 0xE2: return "\\";
    default: return {};
  }
}

std::string ShortcutKeyText(uint16_t shortcut) {
  // The low byte is the key and the high bits are flags: 0x6070 holds 0x70 (F1) with 0x4000 and
  // 0x2000, giving "Ctrl+Shift+F1".
  const std::string name = VirtualKeyName(shortcut & 0xFF);
  if (name.empty()) return {};
  std::string text;
  if (shortcut & 0x4000) text += "Ctrl+";
  if (shortcut & 0x2000) text += "Shift+";
  if (shortcut & 0x8000) text += "Alt+";
  return text + name;
}

}  // namespace qm
