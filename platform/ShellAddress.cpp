/*
 * Turns address text into a URL for the browser or the mail program, or refuses it. PrepareAddress
 * trims blanks, finds the scheme, settles the failure message and then runs its checks. Kind
 * starts as Refused, so every early return is a refusal.
 */
#include "platform/ShellAddress.h"

#include "base/Utils.h"

namespace qm {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme before ':' ("" when the text has none; "www.x.org:80" has none either).
std::string SchemeOf(std::string_view s) {
  if (s.empty() || !IsAlpha(s[0])) return {};
  size_t i = 1;
  while (i < s.size() && (IsAlpha(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' || s[i] == '-' || s[i] == '.'))
    ++i;
  if (i >= s.size() || s[i] != ':') return {};
  std::string scheme(s.substr(0, i));
  if (scheme.find('.') != std::string::npos) return {};
  // Lower case lets the comparisons in PrepareAddress accept "HTTP" as well.
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scheme;
}

// Mail programs may take "attach=" (or "attachment=") parameters as files to send.
bool AsksForAttachment(std::string_view mailto) {
  const size_t query = mailto.find('?');
  if (query == std::string_view::npos) return false;
  const std::string params = UpperCase1252(mailto.substr(query + 1));
  // Here at stands on the start of a parameter: "a=1&Attachment=f" matches at 4, while
  // "subject=attach" does not match.
  for (size_t at = 0; at < params.size();) {
    if (params.compare(at, 6, "ATTACH") == 0) return true;
    const size_t amp = params.find('&', at);
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return false;
}

}  // namespace

TShellAddress PrepareAddress(std::string_view address) {
  while (!address.empty() && (address.front() == ' ' || address.front() == '\t')) address.remove_prefix(1);
  while (!address.empty() && (address.back() == ' ' || address.back() == '\t')) address.remove_suffix(1);

  TShellAddress result;
  const std::string scheme = SchemeOf(address);
  const bool mail = scheme.empty() ? address.find('@') != std::string_view::npos : scheme == "mailto";
  // Set before the checks so that a refused address still carries its message.
  result.FailureMessage = mail ? 920 : 900;

  if (address.empty() || address.front() == '-') return result;
  for (char c : address)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return result;

  std::string text(address);
  if (scheme.empty())
    text.insert(0, mail ? "mailto:" : "http://");
  else if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "mailto")
    return result;
  if (mail && AsksForAttachment(text)) return result;

  result.Kind = mail ? TAddressKind::Mail : TAddressKind::Browser;
  result.Url = Win1252ToUtf8(text);
  return result;
}

}  // namespace qm
