/*
 * Helpers for Windows-1252 text, paths and the user's system environment. Text is held as one byte
 * per character and converted to and from UTF-8 through a single table, so both directions agree.
 * Path functions work on the text alone, apart from those that ask for the current folder. The
 * system functions read Linux's mount and device files, the user-dirs file and the password
 * database, and answer with false or an empty string when they cannot find out.
 */
#include "shell/Utils.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Paths.h"

namespace qm {

// ---- Text ----

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
  // An empty search text would match at the same place forever, so the text is returned unchanged.
  if (search.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  // The search goes on behind the match in the source, not in the output, so a replacement
  // containing the search text is not replaced again: "a&b" becomes "a&&b" and the loop ends.
  for (size_t at; (at = text.find(search, from)) != std::string_view::npos; from = at + search.size()) {
    out.append(text, from, at - from);
    out.append(replacement);
  }
  out.append(text, from);
  return out;
}

char UpperChar1252(char c) {
  const auto b = static_cast<uint8_t>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // Accented small letters lie 32 above their capitals. F7 is the division sign, and 32 below it
  // is the multiplication sign, so it is left out.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  // The capitals of these four are not 32 below, so they are mapped one by one.
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);  // s caron
    case 0x9C: return static_cast<char>(0x8C);  // oe
    case 0x9E: return static_cast<char>(0x8E);  // z caron
    case 0xFF: return static_cast<char>(0x9F);  // y diaeresis
    default: return c;
  }
}

std::string UpperCase1252(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar1252(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  // Every character is one byte and keeps its length in upper case, so texts of different size
  // cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar1252(a[i]) != UpperChar1252(b[i])) return false;
  return true;
}

std::string DoubleAmpersands(std::string_view text) { return ReplaceAll(text, "&", "&&"); }

namespace {
// Unicode of the bytes 80..9F; 0 where the code page has no character.
constexpr char16_t k1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: the euro sign 20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t Win1252ToUnicode(uint8_t b) {
  if (b >= 0x80 && b < 0xA0) return k1252High[b - 0x80] ? k1252High[b - 0x80] : b;  // unused bytes map through
  return b;
}

int UnicodeToWin1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // Mirrors Win1252ToUnicode, so the five unused bytes survive a round trip. Code point 80, whose
  // byte belongs to the euro sign, finds no match below and gives -1.
  if (c < 0xA0 && k1252High[c - 0x80] == 0) return static_cast<int>(c);  // the unused bytes
  for (int i = 0; i < 32; ++i)
    if (k1252High[i] != 0 && k1252High[i] == c) return 0x80 + i;
  return -1;
}

std::string Win1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) AppendUtf8(out, Win1252ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::string Utf8ToWin1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    // The lead byte tells how many bytes follow; -1 marks a byte that cannot start a sequence.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // The last byte of the sequence must lie inside the text, which keeps the loop below from
    // reading past the end.
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto t = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
      if ((t & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (t & 0x3F);
    }
    static constexpr char32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
    // C0 80 would decode to 0 in two bytes, below the 80 hex that needs two, and is refused.
    // Testing ok first also keeps -1 from being used as an index.
    if (ok && c < kShortest[extra]) ok = false;  // overlong forms
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    const int byte = UnicodeToWin1252(c);
    // A valid character without a Windows-1252 byte gives one "?" for its whole sequence.
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

// ---- Paths ----

std::string ExtractFilePath(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string WithoutExtension(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A dot in a folder name or at the start of the file name is no extension: "/a.b/file" and
  // ".profile" stay whole, while "x.tar.gz" loses only ".gz".
  if (dot == std::string_view::npos || dot <= nameStart) return std::string(path);
  return std::string(path.substr(0, dot));
}

std::string ShortPath(std::string_view path) { return std::string(path); }

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    // Only a buffer that is too small is worth another try, and growth stops once it has passed 1
    // MiB. Other errors give "".
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
  std::string folder(buf.data());
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

namespace {
std::vector<std::string>& FolderStack() {
  static std::vector<std::string> stack;
  return stack;
}
}  // namespace

// An unknown folder is pushed as "" so that pushes and pops stay paired.
void PushCurrentFolder() { FolderStack().push_back(CurrentFolder()); }

void PopCurrentFolder() {
  auto& stack = FolderStack();
  if (stack.empty()) return;
  const std::string folder = std::move(stack.back());
  // Removed before the folder is changed, so a failed change still uses up its entry.
  stack.pop_back();
  // A folder that vanished meanwhile leaves the current folder where it is.
  if (!folder.empty() && chdir(folder.c_str()) != 0) return;
}

bool InFolder(std::string_view path, std::string_view folder) {
  std::string f(folder);
  if (!f.empty() && f.back() != '/') f += '/';
  // Only files directly in the folder count: "/a/b/c.txt" is in "/a/b" but not in "/a". Links are
  // not resolved.
  return ExtractFilePath(path) == f;
}

bool InCurrentFolder(std::string_view path) { return InFolder(path, CurrentFolder()); }

std::string DisplayPath(std::string_view path, bool fullPaths, const TTextWidth& textWidth, int maxWidth) {
  if (!fullPaths && InCurrentFolder(path)) return ExtractFileName(path);
  std::string shown(path);
  if (textWidth(shown) <= maxWidth) return shown;

  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t slash = path.find('/', from);
    parts.emplace_back(path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  // parts: [root ""] first folder, further folders..., file name.
  const size_t firstFolder = !path.empty() && path.front() == '/' ? 1 : 0;
  const size_t fileName = parts.size() - 1;
  // Folders after the first are emptied from left to right until the text fits, and their slashes
  // remain: "/home/work/docs/x.rtf" becomes "/home//docs/x.rtf", then "/home///x.rtf". The first
  // folder and the file name are kept, so the result may still be too wide.
  for (size_t drop = firstFolder + 1; drop < fileName; ++drop) {
    parts[drop].clear();
    shown.clear();
    for (size_t k = 0; k < parts.size(); ++k) {
      if (k > 0) shown += '/';
      shown += parts[k];
    }
    if (textWidth(shown) <= maxWidth) break;
  }
  return shown;
}

// ---- System ----

namespace {
std::string ReadSmallFile(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string data(limit, '\0');
  in.read(data.data(), static_cast<std::streamsize>(limit));
  // Cut to the bytes really read. Reading up to a limit instead of asking for the size suits files
  // under /proc, which report size 0.
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

bool FlagFileIsOne(const std::string& path) {
  const std::string v = ReadSmallFile(path, 16);
  return !v.empty() && v[0] == '1';
}
}  // namespace

bool IsRemovableDevice(unsigned major, unsigned minor, std::string_view mountinfo, const std::string& sysDevBlock) {
  const std::string device = std::to_string(major) + ":" + std::to_string(minor);
  bool mounted = false;
  // Each line: id parent major:minor root mount-point options [optional...] - fstype source super-options
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, dev;
    if (!(fields >> id >> parent >> dev) || dev != device) continue;
    mounted = true;
    // The number of optional fields varies, so they are skipped up to the lone "-" before the file
    // system type.
    std::string field;
    while (fields >> field && field != "-") {
    }
    std::string fsType;
    // An optical disc file system counts as removable whatever the device flag says.
    if (field == "-" && fields >> fsType && (fsType == "iso9660" || fsType == "udf")) return true;
  }
  // Major number 0 belongs to file systems without a block device, which have no flag to read.
  if (!mounted || major == 0) return false;
  // This is a link into the device tree, and ".." is resolved after following it. For partition
  // 8:1 the path below therefore reaches the folder of its disk.
  const std::string dir = sysDevBlock + "/" + device;
  struct stat st {};
  // A partition keeps the flag on its disk, one level up.
  if (stat((dir + "/partition").c_str(), &st) == 0) return FlagFileIsOne(dir + "/../removable");
  return FlagFileIsOne(dir + "/removable");
}

bool IsRemovableDrive(const std::string& path) {
  if (path.empty()) return false;
  std::string probe = path;
  struct stat st {};
  // A path that does not exist yet is judged by its nearest existing parent:
  // "/media/usb/new/a.rtf" may end at "/media/usb". A relative name with no slash left gives
  // false.
  while (stat(probe.c_str(), &st) != 0) {
    while (probe.size() > 1 && probe.back() == '/') probe.pop_back();
    const size_t slash = probe.rfind('/');
    if (slash == std::string::npos) return false;
    probe.resize(slash == 0 ? 1 : slash);
  }
  const std::string mountinfo = ReadSmallFile("/proc/self/mountinfo", 4u << 20);
  return IsRemovableDevice(::major(st.st_dev), ::minor(st.st_dev), mountinfo, "/sys/dev/block");
}

namespace {
// The value of KEY="..." in the user-dirs file: backslash escapes, "$HOME" expanded; "" when absent
// or not absolute.
std::string UserDirsValue(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    if (line.compare(i, key.size(), key) != 0) continue;
    i += key.size();
    // The "=" must follow directly, so a longer key that merely begins with this one is passed
    // over.
    if (i >= line.size() || line[i] != '=') continue;
    ++i;
    if (i >= line.size() || line[i] != '"') continue;
    std::string value;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    // Five is the length of "$HOME", so "$HOME/Docs" keeps "/Docs" behind the home folder. The
    // variable is expanded only as a whole first part.
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0)
      value = HomeFolder() + value.substr(5);
    if (value.empty() || value[0] != '/') continue;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    found = value;  // the last assignment wins, as in the shell
  }
  return found;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

std::string SpecialFolder(TSpecialFolder id) {
  const std::string text = ReadSmallFile(XdgConfigHome() + "/user-dirs.dirs", 64 * 1024);
  const bool desktop = id == TSpecialFolder::Desktop;
  std::string folder = UserDirsValue(text, desktop ? "XDG_DESKTOP_DIR" : "XDG_DOCUMENTS_DIR");
  // Only the desktop has a fallback; a documents folder that is not configured gives "".
  if (folder.empty() && desktop) folder = HomeFolder() + "/Desktop";
  return IsFolder(folder) ? folder : std::string();
}

std::string UserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no size, and a fixed buffer is used then.
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<size_t>(size));
  passwd pw{};
  passwd* found = nullptr;
  // A user without an entry is reported as success with a null result, so both are tested.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return {};
  // The name points into buf, so it is copied into the returned string before buf goes away.
  return found->pw_name;
}

}  // namespace qm
