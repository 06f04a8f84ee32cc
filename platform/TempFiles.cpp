#include "platform/TempFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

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

// Makes or accepts root/name; when that is refused, makes root/name-XXXXXX.
std::string PrivateFolderIn(const std::string& root, const std::string& name, bool& random) {
  const std::string path = (root == "/" ? std::string() : root) + "/" + name;
  if (mkdir(path.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the folder is new and ours.
    chmod(path.c_str(), 0700);
    if (IsPrivateFolder(path)) return path + "/";
  } else if (errno == EEXIST && IsPrivateFolder(path)) {
    return path + "/";
  }
  std::string pattern = path + "-XXXXXX";
  if (mkdtemp(pattern.data()) && IsPrivateFolder(pattern)) {
    random = true;
    return pattern + "/";
  }
  return {};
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
  const std::string uid = std::to_string(geteuid());
  std::string folder;
  if (const std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR"); !runtime.empty())
    folder = PrivateFolderIn(runtime, "quillmar", random);
  if (folder.empty()) {
    std::string tmp = AbsoluteEnv("TMPDIR");
    if (tmp.empty()) tmp = "/tmp";
    folder = PrivateFolderIn(tmp, "quillmar-" + uid, random);
  }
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

TTempFile CreateTempFileIn(const std::string& folder, const std::string& ext) {
  TTempFile file;
  // The folder with or without its closing slash.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  for (int n = 0; n < kMaxNumber; ++n) {
    file.Path = prefix + "Quillm" + Number(n) + ext;
    // O_EXCL also refuses an existing link, dangling or not.
    file.Fd = open(file.Path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file.Fd >= 0) {
      file.Error = 0;
      RegisterTempFile(file.Path);
      return file;
    }
    file.Error = errno;
    if (file.Error != EEXIST) break;
  }
  return file;
}

TTempFile CreateTempFile(int kind) {
  const char* ext = TempFileExtension(kind);
  std::string folder;
  try {
    folder = TempFolder();
  } catch (const EQuillmar&) {
    TTempFile file;
    file.Error = EACCES;
    return file;
  }
  return CreateTempFileIn(folder, ext);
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
