#include "platform/TempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/Paths.h"
#include "base/Errors.h"

namespace qm {

namespace {

constexpr int kMaxNumber = 100000;

struct TRegistry {
  std::mutex Lock;
  std::string Folder;        // the cached choice
  std::string RandomFolder;  // made by mkdtemp in this process, removed at exit when empty
  std::vector<std::string> Files;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return {};
  std::string s(v);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Makes or accepts the folder; "" when it is refused.
std::string FixedPrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the folder is new and ours.
    chmod(path.c_str(), 0700);
    if (IsPrivateFolder(path)) return path + "/";
  } else if (errno == EEXIST && IsPrivateFolder(path)) {
    return path + "/";
  }
  return {};
}

std::string InRoot(const std::string& root, const std::string& name) {
  return (root == "/" ? std::string() : root) + "/" + name;
}

// A home shared by several machines gets a folder per machine: the process ids in it are local.
std::string HostName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "localhost";
  std::string name(host);
  for (char& c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
  return name;
}

// The fixed folder in the user's home, for when no folder of the runtime or temporary folders is ours.
std::string HomePrivateFolder() {
  std::string cache = AbsoluteEnv("XDG_CACHE_HOME");
  if (cache.empty()) cache = HomeFolder() + "/.cache";
  const std::string parent = InRoot(cache, "quillmar");
  if (!MakeFolders(parent, 0700)) return {};
  return FixedPrivateFolder(parent + "/run-" + HostName());
}

std::string Number(int n) { return std::to_string(n); }

}  // namespace

const char* TempFileExtension(int kind) {
  static const char* const kExtensions[] = {".tmp", ".qad", ".rtf", ".bmp", ".htm"};
  if (kind < 0 || kind > tkHtm) RaiseIndexError("Temporary file kind", kind, 5, "TempFileExtension", "");
  return kExtensions[kind];
}

bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 07777) == 0700;
}

namespace {
std::string ChooseFolder(bool& random) {
  std::string folder;
  if (const std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR"); !runtime.empty())
    folder = FixedPrivateFolder(InRoot(runtime, "quillmar"));
  std::string tmp = AbsoluteEnv("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  const std::string shared = InRoot(tmp, "quillmar-" + std::to_string(geteuid()));
  if (folder.empty()) folder = FixedPrivateFolder(shared);
  if (folder.empty()) folder = HomePrivateFolder();
  if (folder.empty()) {
    // The last resort: a folder that the next start will not find.
    std::string pattern = shared + "-XXXXXX";
    if (mkdtemp(pattern.data()) && IsPrivateFolder(pattern)) {
      random = true;
      folder = pattern + "/";
    }
  }
  if (!folder.empty()) RemoveStaleProcessFiles(folder);
  return folder;
}
}  // namespace

std::string ChooseTempFolder() {
  bool random = false;
  return ChooseFolder(random);
}

std::string TempFolder() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  if (r.Folder.empty()) {
    bool random = false;
    r.Folder = ChooseFolder(random);
    if (r.Folder.empty()) throw EQuillmar("No private temporary folder can be created");
    if (random) r.RandomFolder = r.Folder;
  }
  return r.Folder;
}

std::string UniqueTempNameIn(const std::string& folder, const std::string& ext) {
  struct stat st {};
  for (int n = 0; n < kMaxNumber; ++n) {
    std::string name = folder + "Quillm" + Number(n) + ext;
    if (lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
  }
  throw EQuillmar("No free temporary file name in " + folder);
}

std::string UniqueTempName(const std::string& ext) { return UniqueTempNameIn(TempFolder(), ext); }

std::string TempFileName(int kind) { return UniqueTempName(TempFileExtension(kind)); }

namespace {

// The folder with or without its closing slash, with it.
std::string WithSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

// Creates the first free one of the names nameOf(0), nameOf(1)... exclusively: O_EXCL also refuses an
// existing link, dangling or not.
template <class TNameOf>
TTempFile CreateFirstFree(const TNameOf& nameOf, unsigned mode) {
  TTempFile file;
  for (int n = 0; n < kMaxNumber; ++n) {
    file.Path = nameOf(n);
    file.Fd = open(file.Path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    if (file.Fd >= 0) {
      file.Error = 0;
      return file;
    }
    file.Error = errno;
    if (file.Error != EEXIST) break;
  }
  return file;
}

// The private folder, "" when there is none.
std::string TempFolderOrNone() {
  try {
    return TempFolder();
  } catch (const EQuillmar&) {
    return {};
  }
}

TTempFile NoFolder() {
  TTempFile file;
  file.Error = EACCES;
  return file;
}

}  // namespace

TTempFile CreateTempFileIn(const std::string& folder, const std::string& ext) {
  const std::string prefix = WithSlash(folder);
  TTempFile file = CreateFirstFree([&](int n) { return prefix + "Quillm" + Number(n) + ext; }, 0600);
  if (file.Fd >= 0) RegisterTempFile(file.Path);
  return file;
}

TTempFile CreateTempFile(int kind) {
  const char* ext = TempFileExtension(kind);
  const std::string folder = TempFolderOrNone();
  return folder.empty() ? NoFolder() : CreateTempFileIn(folder, ext);
}

namespace {

constexpr std::string_view kProcessFilePrefix = ".quillmar-";
constexpr std::string_view kProcessFileExt = ".tmp";

std::atomic<unsigned> gProcessFileCounter{0};

bool IsNumber(std::string_view s) {
  return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process id in a name of the pattern, or 0 when the name is not of it.
long ProcessOfFileName(std::string_view name) {
  if (name.size() <= kProcessFilePrefix.size() + kProcessFileExt.size() || !name.starts_with(kProcessFilePrefix) ||
      !name.ends_with(kProcessFileExt))
    return 0;
  name = name.substr(kProcessFilePrefix.size(), name.size() - kProcessFilePrefix.size() - kProcessFileExt.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || !IsNumber(name.substr(0, dash)) || !IsNumber(name.substr(dash + 1))) return 0;
  return std::strtol(std::string(name.substr(0, dash)).c_str(), nullptr, 10);
}

// The program a process runs: the name of its executable ("" when it cannot be read), and errno set.
std::string ProgramOf(const std::string& proc) {
  char target[PATH_MAX];
  const ssize_t n = readlink((proc + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  std::string path(target, static_cast<size_t>(n));
  // A program replaced on disk since it started (an update) is still the same program.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path.substr(path.rfind('/') + 1);
}

// Whether the process that named a file is gone; when in doubt it is not.
bool ProcessIsGone(long pid) {
  if (pid == getpid()) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0) {
    // Not there, or a process of another user: no copy of ours either way.
    return errno == ESRCH || errno == EPERM;
  }
  const std::string own = ProgramOf("/proc/self");
  if (own.empty()) return false;  // no /proc: nothing can be told
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string other = ProgramOf(proc);
  if (!other.empty()) return other != own;
  if (errno == ENOENT) return true;  // a zombie or a kernel thread
  struct stat st {};
  return stat(proc.c_str(), &st) == 0 && st.st_uid != geteuid();
}

}  // namespace

TTempFile CreateProcessFile(const std::string& folder, unsigned mode) {
  const std::string prefix = WithSlash(folder) + std::string(kProcessFilePrefix) + std::to_string(getpid()) + "-";
  auto nameOf = [&](int) { return prefix + std::to_string(gProcessFileCounter++) + std::string(kProcessFileExt); };
  return CreateFirstFree(nameOf, mode);
}

TTempFile CreateProcessTempFile(const std::string& folder) {
  const std::string where = folder.empty() ? TempFolderOrNone() : folder;
  if (where.empty()) return NoFolder();
  TTempFile file = CreateProcessFile(where, 0600);
  if (file.Fd >= 0) RegisterTempFile(file.Path);
  return file;
}

void RemoveStaleProcessFiles(const std::string& folder) {
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return;
  const int dfd = dirfd(d);
  const uid_t me = geteuid();
  while (const dirent* e = readdir(d)) {
    const long pid = ProcessOfFileName(e->d_name);
    struct stat st {};
    if (pid == 0 || fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != me || !ProcessIsGone(pid))
      continue;
    unlinkat(dfd, e->d_name, 0);
  }
  closedir(d);
}

void RegisterTempFile(const std::string& path) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  if (std::find(r.Files.begin(), r.Files.end(), path) == r.Files.end()) r.Files.push_back(path);
}

void ForgetTempFile(const std::string& path) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  std::erase(r.Files, path);
}

bool DeleteTempFile(const std::string& path) {
  ForgetTempFile(path);
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::vector<std::string> CreatedTempFiles() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  return r.Files;
}

void RemoveCreatedTempFiles() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  for (const std::string& path : r.Files) unlink(path.c_str());
  r.Files.clear();
  if (!r.RandomFolder.empty()) rmdir(r.RandomFolder.c_str());  // fails, harmlessly, when not empty
}

}  // namespace qm
