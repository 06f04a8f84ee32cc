/*
 * Keeps the installed shell in one static pointer, read afresh on each Shell() call, with a
 * headless fallback.
 */
#include "platform/Shell.h"

#include "platform/HeadlessShell.h"

namespace qm {

namespace {
IShell*& Installed() {
  static IShell* shell = nullptr;
  return shell;
}
}  // namespace

IShell& Shell() {
  if (IShell* shell = Installed()) return *shell;
  static THeadlessShell headless;
  return headless;
}

void SetShell(IShell* shell) { Installed() = shell; }

}  // namespace qm
