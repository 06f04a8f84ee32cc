/*
 * Turns a Qt key event into a virtual-key code and a mask of held modifiers. Keypad digits and
 * operators are settled first, from Qt's key; then the native scan code goes through a fixed table
 * of key positions; Qt's key is the last resort when there is no scan code or the table does not
 * know it. The functions share no state, and 0 means "no code" in each lookup, which is what lets
 * one step hand over to the next.
 */
#include "gui/QtKeys.h"

#include <QKeyEvent>

#include "platform/KeyCodes.h"

namespace qm {
namespace {

constexpr uint32_t kXMod5 = 0x80;  // the X modifier that AltGr (ISO level 3 shift) sets

}  // namespace

// Works on the position alone, so code 54 is kRow4[54 - 52] = 'C' whatever the layout prints
// there. Left and right modifiers keep separate codes here (0xA0 to 0xA5); VirtualKeyOfKeyEvent
// folds them into the generic ones.
int32_t VirtualKeyOfXKeyCode(uint32_t code) {
  // Rows of the main block, evdev code + 8.
  static const char kRow1[] = "1234567890";  // 10..19
  static const char kRow2[] = "QWERTYUIOP";  // 24..33
  static const char kRow3[] = "ASDFGHJKL";   // 38..46
  static const char kRow4[] = "ZXCVBNM";     // 52..58
  // Each range is exactly as long as its string, so the index never reaches the terminating zero:
  // 19 - 10 = 9 picks '0', the last character of kRow1. Change a bound and its string together.
  if (code >= 10 && code <= 19) return kRow1[code - 10];
  if (code >= 24 && code <= 33) return kRow2[code - 24];
  if (code >= 38 && code <= 46) return kRow3[code - 38];
  if (code >= 52 && code <= 58) return kRow4[code - 52];
  // F11 and F12 lie apart at 95 and 96 and are handled in the switch. The results still run on
  // without a gap: 76 gives 0x79, then come 0x7A, 0x7B and, from 191, 0x7C.
  if (code >= 67 && code <= 76) return 0x70 + static_cast<int32_t>(code - 67);   // F1..F10
  if (code >= 191 && code <= 202) return 0x7C + static_cast<int32_t>(code - 191);  // F13..F24
  switch (code) {
    case 9: return vkEscape;
    case 20: return vkOemMinus;
    case 21: return vkOemPlus;
    case 22: return vkBack;
    case 23: return vkTab;
    case 34: return vkOem4;
    case 35: return vkOem6;
    case 36: return vkReturn;
    case 37: return 0xA2;  // left Ctrl
    case 47: return 0xBA;  // ; :
    case 48: return 0xDE;  // ' "
    case 49: return 0xC0;  // ` ~
    case 50: return 0xA0;  // left Shift
    case 51: return 0xDC;  // backslash
    case 59: return vkOemComma;
    case 60: return vkOemPeriod;
    case 61: return 0xBF;  // / ?
    case 62: return 0xA1;  // right Shift
    case 63: return 0x6A;  // keypad *
    case 64: return 0xA4;  // left Alt
    case 65: return vkSpace;
    case 66: return vkCapital;
    case 77: return vkNumLock;
    case 78: return 0x91;  // Scroll Lock
    // Codes 79 to 91 are keypad keys, given here their meaning without Num Lock. A digit typed
    // with Num Lock on is caught in VirtualKeyOfKeyEvent before this table is asked.
    case 79: return vkHome;
    case 80: return vkUp;
    case 81: return vkPrior;
    case 82: return 0x6D;  // keypad -
    case 83: return vkLeft;
    case 84: return 0x0C;  // keypad 5 without Num Lock
    case 85: return vkRight;
    case 86: return 0x6B;  // keypad +
    case 87: return vkEnd;
    case 88: return vkDown;
    case 89: return vkNext;
    case 90: return vkInsert;
    case 91: return vkDelete;
    case 94: return 0xE2;  // the extra key of pc105 keyboards, < >
    case 95: return 0x7A;  // F11
    case 96: return 0x7B;  // F12
    case 104: return vkReturn;  // keypad Enter
    case 105: return 0xA3;      // right Ctrl
    case 106: return 0x6F;      // keypad /
    case 107: return 0x2C;      // Print Screen
    case 108: return 0xA5;      // right Alt
    // The separate navigation keys give the same codes as their keypad twins above, so a shortcut
    // on Home answers to both.
    case 110: return vkHome;
    case 111: return vkUp;
    case 112: return vkPrior;
    case 113: return vkLeft;
    case 114: return vkRight;
    case 115: return vkEnd;
    case 116: return vkDown;
    case 117: return vkNext;
    case 118: return vkInsert;
    case 119: return vkDelete;
    case 127: return 0x13;  // Pause
    case 133: return 0x5B;  // left Windows
    case 134: return 0x5C;  // right Windows
    case 135: return 0x5D;  // menu
    default: return 0;
  }
}

// The ranges rely on Qt numbering letters, digits and function keys consecutively: Key_F5 is 0x70
// + 4 = 0x74. Qt's key does not say which side a modifier is on, so the generic codes come out
// directly and need no folding.
int32_t VirtualKeyFromQtKey(int k) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return vkBack;
    // Qt reports Shift+Tab as Key_Backtab. Both are the same physical key, and the Shift is seen
    // in ShiftStateOfKeyEvent instead.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vkTab;
    case Qt::Key_Clear: return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Shift: return vkShift;
    case Qt::Key_Control: return vkControl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return vkMenu;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return vkCapital;
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Space: return vkSpace;
    case Qt::Key_PageUp: return vkPrior;
    case Qt::Key_PageDown: return vkNext;
    case Qt::Key_End: return vkEnd;
    case Qt::Key_Home: return vkHome;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return vkInsert;
    case Qt::Key_Delete: return vkDelete;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_NumLock: return vkNumLock;
    case Qt::Key_ScrollLock: return 0x91;
    // Punctuation by its place on a US keyboard, shifted or not.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return vkOemPlus;
    case Qt::Key_Comma:
    case Qt::Key_Less: return vkOemComma;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return vkOemMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater: return vkOemPeriod;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return vkOem4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return vkOem6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    // Shifted digits go back to their digit, so Shift+1 arriving as Key_Exclam is '1'. An asterisk
    // counts as Shift+8 here, because one from the keypad has already become 0x6A in
    // VirtualKeyOfKeyEvent.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
  }
}

// The keypad test has to come before the position table, which knows keypad 7 only as Home. Keypad
// keys that match none of the tests, such as Enter, go on to the table like any other key.
int32_t VirtualKeyOfKeyEvent(const QKeyEvent& event) {
  const uint32_t code = event.nativeScanCode();
  if (event.modifiers() & Qt::KeypadModifier) {
    // Keypad digits and the decimal point exist only with Num Lock on; Qt's key tells which.
    const int k = event.key();
    // With Num Lock on, keypad 7 arrives as Key_7 and gives 0x67. With it off, Qt's key is
    // Key_Home, nothing here matches, and scan code 79 gives vkHome.
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return 0x60 + (k - Qt::Key_0);
    // Some layouts put a comma on the keypad's decimal key; both characters mean the same key.
    if (k == Qt::Key_Period || k == Qt::Key_Comma) return 0x6E;
    if (k == Qt::Key_Asterisk) return 0x6A;
    if (k == Qt::Key_Plus) return 0x6B;
    if (k == Qt::Key_Minus) return 0x6D;
    if (k == Qt::Key_Slash) return 0x6F;
  }
  if (code != 0) {
    // A position missing from the table gives 0 and falls through to Qt's key below, so such a key
    // can still get a code.
    if (const int32_t vk = VirtualKeyOfXKeyCode(code)) {
      // Left and right modifier keys as the generic ones.
      if (vk == 0xA0 || vk == 0xA1) return vkShift;
      if (vk == 0xA2 || vk == 0xA3) return vkControl;
      if (vk == 0xA4 || vk == 0xA5) return vkMenu;
      return vk;
    }
  }
  return VirtualKeyFromQtKey(event.key());
}

uint32_t ShiftStateOfKeyEvent(const QKeyEvent& event) {
  const Qt::KeyboardModifiers m = event.modifiers();
  uint32_t s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::AltModifier) s |= ssAlt;
  // AltGr may show up as Qt's group-switch modifier or only as a bit of the native mask. The
  // native mask is consulted only when a scan code is present, since a synthetic event carries no
  // X modifiers. ssRightAlt is set independently of ssAlt.
  if ((m & Qt::GroupSwitchModifier) || (event.nativeScanCode() != 0 && (event.nativeModifiers() & kXMod5)))
    s |= ssRightAlt;
  return s;
}

}  // namespace qm
