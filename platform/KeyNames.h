// English names of Windows virtual-key codes, as the system's keyboard shows them.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

// "A", "7", "F5", "Page Up", "Num 3", ";"...; "" for codes without a key.
std::string VirtualKeyName(int virtualKey);
// "Ctrl+", "Shift+", "Alt+" as present (8192 Shift, 16384 Ctrl, 32768 Alt), then the name of
// the key in the low byte; "" when that key has no name.
std::string ShortcutKeyText(uint16_t shortcut);

}  // namespace qm
