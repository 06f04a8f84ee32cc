/*
 * Finds an embedded resource by a linear scan of the table, folding only the ASCII letters of both
 * strings.
 */
#include "base/Resources.h"

namespace qm {

namespace {
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

std::span<const unsigned char> FindResource(std::string_view type, std::string_view name) {
  // The first match wins, so entries differing only in case hide later ones.
  for (const TEmbeddedResource& r : EmbeddedResources())
    if (SameAscii(r.Type, type) && SameAscii(r.Name, name)) return {r.Data, r.Size};
  return {};
}

}  // namespace qm
