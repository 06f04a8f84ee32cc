/*
 * Puts each address through PrepareAddress and appends only accepted URLs to a list; a refusal or
 * a forced failure returns the prepared FailureMessage and records nothing.
 */
#include "platform/HeadlessShell.h"

#include "platform/KeyNames.h"
#include "platform/ShellAddress.h"

namespace qm {

int THeadlessShell::OpenAddress(const std::string& address) {
  const TShellAddress prepared = PrepareAddress(address);
  if (prepared.Kind == TAddressKind::Refused || FOpenFails) return prepared.FailureMessage;
  FOpenedUrls.push_back(prepared.Url);
  return 0;
}

std::string THeadlessShell::StyleKeyText(uint16_t shortcut) { return ShortcutKeyText(shortcut); }

}  // namespace qm
