// TQtShell: the shell on the Qt desktop. Addresses go through QDesktopServices; key and button
// state comes from the application.
#pragma once

#include "platform/Shell.h"

namespace qm {

class TQtShell : public IShell {
public:
  int OpenAddress(const std::string& address) override;
  // Linux desktops offer no per-application switch for the minimise animation.
  void SetWindowAnimation(bool) override {}
  void SuspendWindowAnimation() override {}
  void RestoreWindowAnimation() override {}
  // Shift, Ctrl, Alt (either side) and the mouse buttons; other keys are never reported held.
  bool IsKeyHeld(int virtualKey) override;
  int MouseKeyState() override;
  std::string StyleKeyText(uint16_t shortcut) override;
};

}  // namespace qm
