// IShell: what the program asks of the desktop: opening web and mail addresses, window
// animation, the live state of keys and mouse buttons, and key names.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

// Bits of MouseKeyState.
enum : int { mkShift = 1 << 0, mkCtrl = 1 << 2, mkLeft = 1 << 3, mkRight = 1 << 4 };

class IShell {
public:
  virtual ~IShell() = default;
  // Opens an http, https, ftp or mailto address (Windows-1252 text; an address with "@" and no
  // scheme is a mail address). Returns 0 when opened, else the message to show: 920 for a mail
  // address, 900 for any other.
  virtual int OpenAddress(const std::string& address) = 0;
  // The system's minimise/restore animation around mass window changes.
  virtual void SetWindowAnimation(bool on) = 0;
  virtual void SuspendWindowAnimation() = 0;
  virtual void RestoreWindowAnimation() = 0;
  // The key (a Windows virtual-key code) is held now.
  virtual bool IsKeyHeld(int virtualKey) = 0;
  // mkShift, mkCtrl, mkLeft, mkRight as held now.
  virtual int MouseKeyState() = 0;
  // "Ctrl+", "Shift+", "Alt+" as present, then the key's name; shortcut = key code + 8192 Shift
  // + 16384 Ctrl + 32768 Alt.
  virtual std::string StyleKeyText(uint16_t shortcut) = 0;
};

// The installed shell; a headless one until SetShell is called.
IShell& Shell();
// Installs a shell (not owned); nullptr goes back to the headless one.
void SetShell(IShell* shell);

}  // namespace qm
