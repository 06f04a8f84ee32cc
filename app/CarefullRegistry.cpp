/*
 * Holds a tree of keys and values and saves it to a text file that other processes may be changing
 * too. FTree is what the Read methods see, while FChanges holds just the writes since the last
 * successful Flush. OpenKey selects the key for the calls that follow, and Write stores each value
 * in both trees. Flush takes a lock, parses the file again, applies FChanges on top, replaces the
 * file and takes the merged result as the new FTree. Keys and values are found by their folded
 * names, while the spelling to be written stays in the Name fields.
 */
#include "app/CarefullRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "base/Utils.h"

namespace qm {

namespace {

constexpr std::string_view kRootName = "HKEY_CURRENT_USER";

char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Fold(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = FoldChar(c);
  return r;
}

bool StartsWithFolded(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (FoldChar(s[i]) != FoldChar(prefix[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "\Software\\Corvendale\" -> "Software\Corvendale". False for control bytes or an absurd length.
bool NormalizeKey(std::string_view key, std::string& out) {
  out.clear();
  if (key.size() > TCarefullRegistry::MaxKeySize) return false;
  size_t pos = 0;
  // "<=" lets the empty key pass through once and succeed with an empty path, which stands for the
  // root.
  while (pos <= key.size()) {
    size_t end = key.find('\\', pos);
    if (end == std::string_view::npos) end = key.size();
    std::string_view part = key.substr(pos, end - pos);
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20) return false;
    // Empty parts come from leading, trailing or doubled backslashes: "\A\\B" splits into "", "A",
    // "", "B" and gives "A\B".
    if (!part.empty()) {
      if (!out.empty()) out += '\\';
      out += part;
    }
    pos = end + 1;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text at s[pos]; pos ends after the closing quote.
bool ParseQuoted(std::string_view s, size_t& pos, std::string& out) {
  out.clear();
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
    } else {
      if (pos >= s.size()) return false;
      char e = s[pos++];
      if (e == '\\' || e == '"') {
        out += e;
      } else if (e == 'x' || e == 'X') {
        // Both digits must be inside the text before either is read.
        if (pos + 2 > s.size()) return false;
        int hi = HexDigit(s[pos]), lo = HexDigit(s[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        pos += 2;
      } else {
        return false;
      }
    }
    // Checked after each added byte, so a damaged line cannot grow the result more than one byte
    // past the limit.
    if (out.size() > TCarefullRegistry::MaxStringSize) return false;
  }
  return false;
}

void AppendQuoted(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the "< 0x20" test and be
    // escaped; the unsigned copy prevents that.
    auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

void SkipBlanks(std::string_view s, size_t& pos) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
}

// "dword:" and 1..8 hex digits (leading zeros do not count).
bool ParseDword(std::string_view s, size_t& pos, int32_t& value) {
  constexpr std::string_view kDword = "dword:";
  if (!StartsWithFolded(s.substr(pos), kDword)) return false;
  pos += kDword.size();
  uint64_t v = 0;
  size_t digits = 0;
  while (pos < s.size() && HexDigit(s[pos]) >= 0) {
    v = v * 16 + static_cast<uint64_t>(HexDigit(s[pos++]));
    // Limits the value, not the number of digits, so "000000000a" is still 10. Since v was at most
    // 0xFFFFFFFF before the step, v * 16 + 15 cannot overflow 64 bits.
    if (v > 0xFFFFFFFFu) return false;
    ++digits;
  }
  if (digits == 0) return false;
  // The bits are kept, so ffffffff is read as -1, matching the unsigned cast in Serialize.
  value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

int32_t Clamp(int32_t v, int32_t min, int32_t max) {
  if (v < min) return min;
  if (v > max) return max;
  return v;
}

}  // namespace

TCarefullRegistry::TCarefullRegistry() : TCarefullRegistry(SettingsFolder() + "/" + DefaultFileName) {}

TCarefullRegistry::TCarefullRegistry(std::string fileName) : FFileName(std::move(fileName)) {
  std::string text;
  if (ReadFilePrefix(FFileName, MaxFileSize, text) == TFileReadResult::Ok) Parse(text, FTree);
}

TCarefullRegistry::~TCarefullRegistry() {
  try {
    Flush();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a failing write is ignored here
  }
}

void TCarefullRegistry::Parse(std::string_view text, TTree& tree) {
  TKey* key = nullptr;
  size_t pos = 0;
  std::string name, str;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Dropped before the header is checked; otherwise the values after a damaged header would
      // land in the previous key.
      key = nullptr;
      if (line.back() != ']') continue;
      std::string_view path = line.substr(1, line.size() - 2);
      // The root name must end the path or be followed by a backslash, so "HKEY_CURRENT_USERS\A"
      // keeps its first part. The size test comes first to keep the index in range. A path without
      // the root name is accepted as it is.
      if (StartsWithFolded(path, kRootName) && (path.size() == kRootName.size() || path[kRootName.size()] == '\\'))
        path.remove_prefix(kRootName.size());
      std::string normal;
      if (!NormalizeKey(path, normal)) continue;
      // A header that occurs twice, even in different case, leads to the same key, and the first
      // spelling stays in Name.
      TKey& k = tree[Fold(normal)];
      if (k.Name.empty()) k.Name = normal;
      key = &k;
      continue;
    }
    if (!key) continue;
    size_t p = 0;
    if (!ParseQuoted(line, p, name) || name.empty()) continue;
    SkipBlanks(line, p);
    if (p >= line.size() || line[p] != '=') continue;
    ++p;
    SkipBlanks(line, p);
    TValue value;
    value.Name = name;
    if (p < line.size() && line[p] == '"') {
      if (!ParseQuoted(line, p, str)) continue;
      value.IsString = true;
      value.Str = str;
    } else if (!ParseDword(line, p, value.Int)) {
      continue;
    }
    SkipBlanks(line, p);
    // Anything left after the value rejects the whole line: "A"=dword:1 x stores nothing.
    if (p != line.size()) continue;
    key->Values[Fold(name)] = std::move(value);
  }
}

std::string TCarefullRegistry::Serialize(const TTree& tree) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "; Quillmar settings\n";
  // Key paths are written without escapes. That works because NormalizeKey lets no control byte
  // through and Parse takes the last character of the line as the closing bracket, so a "]" inside
  // a path survives.
  for (const auto& [folded, key] : tree) {
    out += "\n[";
    out += kRootName;
    if (!key.Name.empty()) {
      out += '\\';
      out += key.Name;
    }
    out += "]\n";
    for (const auto& [vf, value] : key.Values) {
      AppendQuoted(out, value.Name);
      out += '=';
      if (value.IsString) {
        AppendQuoted(out, value.Str);
      } else {
        out += "dword:";
        auto u = static_cast<uint32_t>(value.Int);
        // Goes from the top four bits to the lowest and always writes eight digits: 10 becomes
        // 0000000a.
        for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 15];
      }
      out += '\n';
    }
  }
  return out;
}

// Merges value by value: values of the same key that changes does not mention stay, and a key
// already in the tree keeps its spelling.
void TCarefullRegistry::Apply(const TTree& changes, TTree& tree) {
  for (const auto& [folded, key] : changes) {
    TKey& target = tree[folded];
    if (target.Name.empty()) target.Name = key.Name;
    for (const auto& [vf, value] : key.Values) target.Values[vf] = value;
  }
}

std::string TCarefullRegistry::SaveToText() const { return Serialize(FTree); }

void TCarefullRegistry::LoadFromText(std::string_view text) {
  FTree.clear();
  Parse(text.substr(0, std::min(text.size(), MaxFileSize)), FTree);
  // Must follow Parse, so that unsaved writes win over the loaded text.
  Apply(FChanges, FTree);
}

bool TCarefullRegistry::OpenKey(const std::string& key) {
  // FKey keeps the caller's letter case, as a new key is saved in that spelling; lookups fold it.
  // After a failure FKey may hold part of a path, which is why FKeyValid guards its use.
  FKeyValid = NormalizeKey(key, FKey);
  return FKeyValid;
}

const TCarefullRegistry::TValue* TCarefullRegistry::Find(const std::string& name) const {
  if (!FKeyValid) return nullptr;
  auto k = FTree.find(Fold(FKey));
  if (k == FTree.end()) return nullptr;
  auto v = k->second.Values.find(Fold(name));
  return v == k->second.Values.end() ? nullptr : &v->second;
}

bool TCarefullRegistry::ReadBool(const std::string& name, bool def) {
  const TValue* v = Find(name);
  // A string value counts as absent here and gives the default, just as ReadString ignores a
  // dword.
  return v && !v->IsString ? v->Int != 0 : def;
}

int32_t TCarefullRegistry::ReadInteger(const std::string& name, int32_t min, int32_t def, int32_t max) {
  const TValue* v = Find(name);
  return v && !v->IsString ? Clamp(v->Int, min, max) : def;
}

std::string TCarefullRegistry::ReadString(const std::string& name, const std::string& def) {
  const TValue* v = Find(name);
  return v && v->IsString ? v->Str : def;
}

void TCarefullRegistry::Write(const std::string& name, TValue value) {
  if (!FKeyValid || name.empty() || name.size() > MaxKeySize || value.Str.size() > MaxStringSize) return;
  value.Name = name;
  std::string fk = Fold(FKey), fn = Fold(name);
  // FTree makes the value readable at once; FChanges lets Flush carry over just what this store
  // wrote.
  for (TTree* tree : {&FTree, &FChanges}) {
    TKey& key = (*tree)[fk];
    if (key.Name.empty()) key.Name = FKey;
    key.Values[fn] = value;
  }
}

void TCarefullRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TCarefullRegistry::WriteInteger(const std::string& name, int32_t value) {
  TValue v;
  v.Int = value;
  Write(name, std::move(v));
}

void TCarefullRegistry::WriteString(const std::string& name, const std::string& value) {
  TValue v;
  v.IsString = true;
  v.Str = value;
  Write(name, std::move(v));
}

bool TCarefullRegistry::Flush() {
  if (FChanges.empty()) return true;
  const std::string folder = ExtractFilePath(FFileName);
  if (!folder.empty() && !MakeFolders(folder, 0700)) return false;
  // The lock object lives until Flush returns, so reading, merging and replacing form one step for
  // stores that take the same lock.
  TFileLock lock(FFileName + ".lock");
  if (!lock.Locked()) return false;
  // Another process may have saved since this store read the file: merge onto the file as it is now.
  std::string text;
  TTree merged;
  switch (ReadFilePrefix(FFileName, MaxFileSize, text)) {
    case TFileReadResult::Ok:
      Parse(text, merged);
      break;
    case TFileReadResult::Missing:
      break;
    case TFileReadResult::Failed:
      // An unreadable file is not treated like a missing one: merging onto an empty tree would
      // replace the file with the changes alone and lose its other values.
      return false;
  }
  Apply(FChanges, merged);
  if (!ReplaceFileAtomically(FFileName, Serialize(merged))) return false;
  // Reached only after the file was replaced. From here on reads also see what other processes had
  // saved, and the change list can be emptied.
  FTree = std::move(merged);
  FChanges.clear();
  return true;
}

}  // namespace qm
