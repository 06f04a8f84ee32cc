// Which addresses the program hands to the desktop: http, https and ftp to the browser, mailto
// to the mail program; nothing else.
#pragma once

#include <string>
#include <string_view>

namespace qm {

enum class TAddressKind { Refused, Browser, Mail };

struct TShellAddress {
  TAddressKind Kind = TAddressKind::Refused;
  std::string Url;        // UTF-8, when not refused
  int FailureMessage = 0;  // 920 for a mail address, 900 for any other
};

// Blanks around the address are ignored. Refused: empty text, text starting with "-", control
// characters, a scheme other than http, https, ftp or mailto, and mail addresses that ask for
// attachments. An address with "@" and no scheme gets "mailto:", any other without a scheme
// "http://".
TShellAddress PrepareAddress(std::string_view address);

}  // namespace qm
