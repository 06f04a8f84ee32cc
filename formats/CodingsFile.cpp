/*
 * Parses ini text into sections and entries, answers lookups on them, and turns the table strings
 * and sequences found in such values into 256-entry byte tables. The constructor does all the
 * parsing and drops repeated sections and keys as it goes, so lookups simply take the first match.
 * IntValue builds on Value. The table functions keep no state: ApplyTableStrings overwrites only
 * some entries, so its caller must hand in tables that are already filled.
 */
#include "formats/CodingsFile.h"

#include <algorithm>

namespace qm {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

TIniText::TIniText(std::string_view text) {
  TSection* current = nullptr;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(at, end - at));
    at = end;
    while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // An unclosed bracket takes the rest of the line, so "[Main" names the section "Main".
      std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      const TSection* found = FindSection(name);
      if (found) {
        current = nullptr;  // a repeated section: the first one holds
        continue;
      }
      FSections.push_back({std::string(name), {}});
      // This pointer goes stale when FSections grows, but growth happens only at a section line,
      // which sets it again at once.
      current = &FSections.back();
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || !current) continue;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    bool seen = false;
    for (const auto& e : current->Entries) seen = seen || EqualNoCase(e.Key, key);
    if (!seen) current->Entries.push_back({std::string(key), std::string(value)});
  }
}

const TIniText::TSection* TIniText::FindSection(std::string_view name) const {
  for (const auto& s : FSections)
    if (EqualNoCase(s.Name, name)) return &s;
  return nullptr;
}

std::string TIniText::Value(std::string_view section, std::string_view key, std::string_view def) const {
  if (const TSection* s = FindSection(section))
    for (const auto& e : s->Entries)
      if (EqualNoCase(e.Key, key)) return e.Value;
  return std::string(def);
}

int64_t TIniText::IntValue(std::string_view section, std::string_view key, int64_t def) const {
  // The marker default tells an absent key from one with an empty value; both end up as def, the
  // empty one at the digit check.
  const std::string v = Value(section, key, "\x01");
  if (v == "\x01") return def;
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  if (i >= v.size() || v[i] < '0' || v[i] > '9') return def;
  int64_t n = 0;
  // Clamping at each digit keeps n * 10 + 9 far inside 64 bits: "99999999999" gives 2147483647,
  // and "-12ab" gives -12.
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = std::min<int64_t>(n * 10 + (v[i] - '0'), INT32_MAX);
  return negative ? -n : n;
}

TByteTable IdentityTable() {
  TByteTable t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}

void ApplyTableStrings(std::string_view toAnsi, std::string_view fromAnsi, TByteTable& toTable, TByteTable& fromTable) {
  if (toAnsi.empty()) return;
  auto apply = [](std::string_view s, TByteTable& table) {
    const size_t length = std::min<size_t>(s.size(), 223);
    for (size_t i = 0; i < length; ++i) {
      const auto c = static_cast<uint8_t>(s[i]);
      // The string is aligned to the end of the table: 128 characters fill entries 128 to 255, and
      // the longest usable string, 223, starts at 33. A character below 32 holds a place but
      // leaves its entry unchanged.
      if (c >= 32) table[256 - length + i] = c;
    }
  };
  apply(toAnsi, toTable);
  if (!fromAnsi.empty()) {
    apply(fromAnsi, fromTable);
    return;
  }
  const size_t length = std::min<size_t>(toAnsi.size(), 223);
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint8_t>(toAnsi[i]);
    // The inverse mapping: with 128 characters, 0xC0 in first place makes fromTable[0xC0] 128.
    // When a character occurs twice, the later position wins.
    if (c >= 32) fromTable[c] = static_cast<uint8_t>(256 - length + i);
  }
}

TByteTable WeightsOfSequence(std::string_view sequence) {
  TByteTable w{};
  std::array<bool, 256> seen{};
  const size_t length = sequence.size();
  for (size_t k = 0; k < length; ++k) {
    const auto c = static_cast<uint8_t>(sequence[k]);
    if (seen[c]) continue;
    seen[c] = true;
    // Earlier bytes weigh more, and a repeat keeps its first weight while still counting in the
    // length: "abca" gives a 4, b 3 and c 2.
    w[c] = static_cast<uint8_t>(length - k);
  }
  return w;
}

}  // namespace qm
