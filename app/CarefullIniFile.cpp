/*
 * Keeps settings as ini text in one of two separate ways, chosen by the mode given at
 * construction. In read mode the constructor hands the file's text to LoadFromText, which fills a
 * map of sections; OpenKey then only picks the section, and the Read methods look names up through
 * Find. In write mode OpenKey and AddLine append finished lines to a list, and Flush joins them
 * through Text and replaces the file. OpenKey has to come first in both modes: until it succeeds,
 * reads give their defaults and writes are dropped.
 */
#include "app/CarefullIniFile.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/Paths.h"
#include "app/CarefullRegistry.h"

namespace qm {

namespace {

char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Fold(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = FoldChar(c);
  return r;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool EnclosedInQuotes(std::string_view s) { return s.size() >= 2 && IsQuote(s.front()) && s.front() == s.back(); }

bool HasControlBytes(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

int DigitValue(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  // A digit too large for the base is refused here: 'a' gives 10, which passes for base 16 but
  // becomes -1 for base 10.
  return d < base ? d : -1;
}

// Decimal, "0x"/"$" hexadecimal, optional sign; saturates at the 64-bit limits.
bool ParseInteger(std::string_view s, int64_t& value) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // At least one character must follow the prefix; a bare "0x" is taken as decimal and fails at
  // the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  constexpr uint64_t kLimit = uint64_t{1} << 63;  // magnitude of the smallest int64
  uint64_t v = 0;
  for (char c : s) {
    int d = DigitValue(c, base);
    if (d < 0) return false;
    if (v > kLimit) continue;  // saturated; the rest must still be digits
    auto ud = static_cast<uint64_t>(d), ub = static_cast<uint64_t>(base);
    // The division tests for overflow before multiplying. With v = 922337203685477580 in base 10,
    // a digit 8 gives exactly kLimit, while a digit 9 makes the bound 922337203685477579 and v
    // becomes the saturation mark kLimit + 1.
    v = v > (kLimit - ud) / ub ? kLimit + 1 : v * ub + ud;
  }
  // A magnitude of kLimit or more never reaches the cast, since 2^63 does not fit in int64_t and
  // could not be negated there.
  if (negative) value = v >= kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
  else value = v >= kLimit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(v);
  return true;
}

}  // namespace

TCarefullIniFile::TCarefullIniFile(std::string fileName, TMode mode) : FFileName(std::move(fileName)), FMode(mode) {
  if (FMode == TMode::Read) {
    std::string text;
    if (ReadFilePrefix(FFileName, MaxFileSize, text) == TFileReadResult::Ok) LoadFromText(text);
  } else {
    FDirty = true;  // destroying a write-mode store always writes the file
  }
}

TCarefullIniFile::~TCarefullIniFile() {
  try {
    Flush();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a failing write is ignored here
  }
}

void TCarefullIniFile::LoadFromText(std::string_view text) {
  FSections.clear();
  text = text.substr(0, std::min(text.size(), MaxFileSize));
  // A UTF-8 byte order mark would otherwise stand before the first "[" and hide that section
  // header.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::map<std::string, std::string>* section = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // The length close - 1 leaves out both brackets: for "[ab]" close is 3 and the name is the 2
      // characters "ab". Without a "]" the rest of the line is the name.
      std::string_view name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      // A repeated header continues the earlier section. The pointer stays good while more
      // sections are added, because std::map does not move its elements.
      section = &FSections[Fold(name)];
      continue;
    }
    size_t eq = line.find('=');
    if (!section || eq == std::string_view::npos) continue;
    std::string_view name = TrimBlanks(line.substr(0, eq));
    std::string_view value = TrimBlanks(line.substr(eq + 1));
    if (EnclosedInQuotes(value)) value = value.substr(1, value.size() - 2);
    if (name.empty()) continue;
    // try_emplace leaves an existing entry alone, which makes the first value win.
    section->try_emplace(Fold(name), value);
  }
}

bool TCarefullIniFile::OpenKey(const std::string& key) {
  if (FMode == TMode::Read) {
    FSection = Fold(key);
    // A section that is absent from the file still opens; its reads then end in Find returning
    // null and give the defaults.
    FSectionValid = true;
    return true;
  }
  // A "]" would cut the name short when read back, and a control byte such as a line break would
  // split the header.
  FSectionValid = !key.empty() && key.find(']') == std::string::npos && !HasControlBytes(key);
  if (!FSectionValid) return false;
  if (!FLines.empty()) FLines.emplace_back();
  FLines.push_back("[" + key + "]");
  FDirty = true;
  return true;
}

const std::string* TCarefullIniFile::Find(const std::string& name) const {
  if (FMode != TMode::Read || !FSectionValid) return nullptr;
  auto s = FSections.find(FSection);
  if (s == FSections.end()) return nullptr;
  auto v = s->second.find(Fold(name));
  return v == s->second.end() ? nullptr : &v->second;
}

bool TCarefullIniFile::ReadBool(const std::string& name, bool def) {
  // The full 32-bit range as limits keeps large numbers true: 4294967296 is clamped to 2147483647,
  // not cut to 0.
  return ReadInteger(name, std::numeric_limits<int32_t>::min(), def ? 1 : 0, std::numeric_limits<int32_t>::max()) != 0;
}

int32_t TCarefullIniFile::ReadInteger(const std::string& name, int32_t min, int32_t def, int32_t max) {
  const std::string* text = Find(name);
  int64_t v = 0;
  if (!text || !ParseInteger(*text, v)) return def;
  if (v < min) return min;
  if (v > max) return max;
  return static_cast<int32_t>(v);
}

std::string TCarefullIniFile::ReadString(const std::string& name, const std::string& def) {
  const std::string* text = Find(name);
  return text ? *text : def;
}

void TCarefullIniFile::AddLine(const std::string& name, const std::string& value) {
  if (FMode != TMode::Write || !FSectionValid) return;
  // Each refused form would read back as something else: "=" moves the split, outer blanks are
  // trimmed, "[" starts a section and ";" a comment.
  if (name.empty() || name.find('=') != std::string::npos || HasControlBytes(name) || IsBlank(name.front()) ||
      IsBlank(name.back()) || name.front() == '[' || name.front() == ';')
    return;
  // The explicit length 3 keeps the zero byte in the search set; a plain C string would end before
  // it.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return;
  // A value that already has quotes gets a second pair, because LoadFromText strips exactly one.
  bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || EnclosedInQuotes(value));
  FLines.push_back(quote ? name + "=\"" + value + "\"" : name + "=" + value);
  FDirty = true;
}

void TCarefullIniFile::WriteBool(const std::string& name, bool value) { AddLine(name, value ? "1" : "0"); }

void TCarefullIniFile::WriteInteger(const std::string& name, int32_t value) { AddLine(name, std::to_string(value)); }

void TCarefullIniFile::WriteString(const std::string& name, const std::string& value) { AddLine(name, value); }

std::string TCarefullIniFile::Text() const {
  std::string out;
  for (const std::string& line : FLines) {
    out += line;
    out += '\n';
  }
  return out;
}

bool TCarefullIniFile::Flush() {
  if (FMode != TMode::Write || !FDirty) return true;
  size_t slash = FFileName.rfind('/');
  // A name without a slash, or with its only slash at the start, has no folder to create.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(FFileName.substr(0, slash), 0700)) return false;
  if (!ReplaceFileAtomically(FFileName, Text())) return false;
  // Cleared only after the file was replaced, so a failed Flush is tried again by the next call or
  // the destructor.
  FDirty = false;
  return true;
}

}  // namespace qm
