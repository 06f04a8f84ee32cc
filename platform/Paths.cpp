/*
 * Builds per-user folder paths from environment variables, with fallbacks below the home folder,
 * and creates folders on request. The XDG paths are plain strings that may name folders not there
 * yet; MakeFolders is the step that makes them exist.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {
std::string EnvAbsolute(const char* name) {
  const char* v = std::getenv(name);
  // The XDG rules ignore relative values.
  if (v && v[0] == '/') return v;
  return {};
}
}  // namespace

std::string HomeFolder() {
  std::string home = EnvAbsolute("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return "/";
}

std::string XdgConfigHome() {
  std::string v = EnvAbsolute("XDG_CONFIG_HOME");
  return v.empty() ? HomeFolder() + "/.config" : v;
}

std::string XdgDataHome() {
  std::string v = EnvAbsolute("XDG_DATA_HOME");
  return v.empty() ? HomeFolder() + "/.local/share" : v;
}

std::string XdgStateHome() {
  std::string v = EnvAbsolute("XDG_STATE_HOME");
  return v.empty() ? HomeFolder() + "/.local/state" : v;
}

std::string SettingsFolder() { return XdgConfigHome() + "/Corvendale/Quillmar.1_x"; }

std::string ProgramFolder() {
  std::vector<char> buf(4096);
  // readlink writes no terminating zero, so the path is cut by the length returned.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string path(buf.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  // "/usr/bin/app" gives "/usr/bin"; "/app" has its slash at 0 and gives "/" rather than an empty
  // string.
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  // Parents come first, by recursion up to the nearest existing folder; a slash at 0 is the root
  // and ends it.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode)) return false;
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  // Another process may have made the folder since the stat above, and for "a/b/" the recursion
  // itself has made "a/b"; both count as success.
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qm
