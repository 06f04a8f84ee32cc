// Keys as the program handles them: Windows virtual-key codes and the shift state of key events.
#pragma once

#include <cstdint>

namespace qm {

// Shift state of key and mouse events.
enum : uint32_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssRightAlt = 8 };

// Virtual-key codes; letters and digits are their upper-case characters.
enum : int32_t {
  vkBack = 0x08,
  vkTab = 0x09,
  vkReturn = 0x0D,
  vkShift = 0x10,
  vkControl = 0x11,
  vkMenu = 0x12,
  vkCapital = 0x14,
  vkEscape = 0x1B,
  vkSpace = 0x20,
  vkPrior = 0x21,
  vkNext = 0x22,
  vkEnd = 0x23,
  vkHome = 0x24,
  vkLeft = 0x25,
  vkUp = 0x26,
  vkRight = 0x27,
  vkDown = 0x28,
  vkInsert = 0x2D,
  vkDelete = 0x2E,
  vkNumLock = 0x90,
  vkOemPlus = 0xBB,    // = +
  vkOemComma = 0xBC,   // , <
  vkOemMinus = 0xBD,   // - _
  vkOemPeriod = 0xBE,  // . >
  vkOem4 = 0xDB,       // [ {
  vkOem6 = 0xDD        // ] }
};

struct TKeyEvent {
  int32_t Key = 0;  // virtual-key code
  uint32_t Shift = 0;
  bool AutoRepeat = false;
};

}  // namespace qm
