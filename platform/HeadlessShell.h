// THeadlessShell: the shell without a desktop (command-line runs, tests). Addresses are checked
// and recorded, not opened; no key or button is ever held.
#pragma once

#include <string>
#include <vector>

#include "platform/Shell.h"

namespace qm {

class THeadlessShell : public IShell {
public:
  int OpenAddress(const std::string& address) override;
  void SetWindowAnimation(bool) override {}
  void SuspendWindowAnimation() override {}
  void RestoreWindowAnimation() override {}
  bool IsKeyHeld(int) override { return false; }
  int MouseKeyState() override { return 0; }
  std::string StyleKeyText(uint16_t shortcut) override;

  // The URLs that OpenAddress accepted, in order.
  const std::vector<std::string>& OpenedUrls() const { return FOpenedUrls; }
  // Makes OpenAddress fail (after the checks) like a desktop without a browser.
  void SetOpenFails(bool fails) { FOpenFails = fails; }

private:
  std::vector<std::string> FOpenedUrls;
  bool FOpenFails = false;
};

}  // namespace qm
