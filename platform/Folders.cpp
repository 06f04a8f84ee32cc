/*
 * Answers questions about folders, drives and the user from system calls and small text files.
 * Failures come back as an empty string or false, never as an exception of its own. The folder
 * stack is one static vector shared by the whole process and has no lock. The drive test first
 * finds the device of a path, then looks it up in the mount table and in sysfs.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/Utils.h"
#include "platform/Paths.h"

namespace qm {

// ---- Paths ----

std::string ShortPath(std::string_view path) { return std::string(path); }

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  // getcwd reports ERANGE when the buffer is too small, so the buffer doubles from 4096 bytes;
  // once a buffer above 1 MiB has failed too, or on another error, the result is empty.
  while (!getcwd(buf.data(), buf.size())) {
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

void PushCurrentFolder() { FolderStack().push_back(CurrentFolder()); }

// The entry is removed before chdir runs, so a failed change still keeps pushes and pops paired.
// An empty entry, saved when the folder could not be found, changes nothing.
void PopCurrentFolder() {
  auto& stack = FolderStack();
  if (stack.empty()) return;
  const std::string folder = std::move(stack.back());
  stack.pop_back();
  // A folder that vanished meanwhile leaves the current folder where it is.
  if (!folder.empty() && chdir(folder.c_str()) != 0) return;
}

bool InFolder(std::string_view path, std::string_view folder) {
  std::string f(folder);
  // An empty folder stays empty; adding the slash would turn it into the root.
  if (!f.empty() && f.back() != '/') f += '/';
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
  // With /home/ann/docs/a.txt the parts are "", home, ann, docs and a.txt, and dropping starts at
  // ann: /home//docs/a.txt, then /home///a.txt. The first folder and the file name are kept, so
  // the result can still be wider than maxWidth.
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
// Reads up to limit bytes and cuts the rest. It does not ask for the file size first, because
// files under /proc report 0.
std::string ReadSmallFile(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string data(limit, '\0');
  in.read(data.data(), static_cast<std::streamsize>(limit));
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
    // A device may be mounted several times, so the search goes on after a match: a later line may
    // still show an optical file system.
    if (!(fields >> id >> parent >> dev) || dev != device) continue;
    mounted = true;
    std::string field;
    // The number of optional fields varies, so the file system type can be found only by the lone
    // "-" before it.
    while (fields >> field && field != "-") {
    }
    std::string fsType;
    if (field == "-" && fields >> fsType && (fsType == "iso9660" || fsType == "udf")) return true;
  }
  // Major 0 belongs to file systems without a block device, such as tmpfs, which have no entry to
  // look up.
  if (!mounted || major == 0) return false;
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
  // Climbs to the nearest parent that stat accepts, so a file yet to be created is judged by its
  // folder. A relative name without a slash has no parent to try and gives false.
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
    // The "=" must follow at once, so a longer name that merely begins with the key is passed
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
    // Only a whole $HOME counts: "$HOME/Docs" is expanded, while "$HOMEX/Docs" stays as it is and
    // fails the test for an absolute path below.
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
  if (folder.empty() && desktop) folder = HomeFolder() + "/Desktop";
  // A folder that is configured but does not exist gives an empty result.
  return IsFolder(folder) ? folder : std::string();
}

std::string UserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 for no fixed limit, hence the default size.
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<size_t>(size));
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return {};
  // The name points into buf, so it is copied into the returned string before buf is freed.
  return found->pw_name;
}

}  // namespace qm
