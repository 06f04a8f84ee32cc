// Keys of Qt key events as the program's virtual-key codes. The code comes from the X key code
// (the physical key of a pc105 keyboard), so shortcuts do not depend on the active layout: the
// key labelled C is 'C' with a Russian layout too. Events without a native code (synthetic ones,
// the offscreen platform) fall back to the Qt key.
#pragma once

#include <cstdint>

class QKeyEvent;

namespace qm {

// The virtual-key code of the event's key; 0 when the key has none.
int32_t VirtualKeyOfKeyEvent(const QKeyEvent& event);
// The virtual-key code of an X key code (evdev code + 8); 0 when unknown. Keypad keys give
// their digits only where the event says so (see VirtualKeyOfKeyEvent).
int32_t VirtualKeyOfXKeyCode(uint32_t keyCode);
// The virtual-key code of a Qt key (Qt::Key); 0 when unknown.
int32_t VirtualKeyFromQtKey(int key);
// ssShift, ssCtrl, ssAlt of the event, and ssRightAlt while AltGr is held.
uint32_t ShiftStateOfKeyEvent(const QKeyEvent& event);

}  // namespace qm
