/*
 * Recognises the program's own automatic safe copies, lists the ones left in a folder and provides
 * the private folder to keep them in. A file is accepted only when its name, owner, mode and
 * opening bytes all fit, with the file opened last. The search passes over copies in use and
 * removes empty ones under their lock.
 */
#include "app/SafeCopies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "formats/DocFormats.h"
#include "formats/SafeCopyFiles.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

namespace qm {

namespace {

// "Quillm12.qad" passes; "Quillm.qad" fails because at least one digit is required. The length
// test also keeps size minus extension from wrapping around.
bool HasSafeCopyName(const std::string& name) {
  constexpr std::string_view prefix = "Quillm", ext = ".qad";
  if (name.size() <= prefix.size() + ext.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size() - ext.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// A regular file of ours, mode 0600; size in *size.
bool OwnPrivateFile(const std::string& path, off_t* size) {
  struct stat st {};
  // lstat examines a link itself, so links fail the regular-file test. The 07777 mask makes set-id
  // and sticky bits count as a mismatch too.
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 07777) != 0600)
    return false;
  *size = st.st_size;
  return true;
}

std::string ReadHead(const std::string& path, size_t limit) {
  // The path may have changed since it was examined: a link is refused, and a pipe cannot block
  // the open.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string data(limit, '\0');
  size_t got = 0;
  // read may return less than asked, so it is repeated; an error ends the head just as the end of
  // the file does.
  while (got < limit) {
    const ssize_t n = read(fd, data.data() + got, limit - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  data.resize(got);
  return data;
}

}  // namespace

bool IsOwnSafeCopy(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (!HasSafeCopyName(slash == std::string::npos ? path : path.substr(slash + 1))) return false;
  off_t size = 0;
  if (!OwnPrivateFile(path, &size) || size == 0) return false;
  // The original-name group sits in the info group near the start.
  const std::string head = ReadHead(path, 64 * 1024);
  // Encrypted copies are accepted on their signature alone; RTF must also show the group within
  // the first 64 KB.
  if (head.compare(0, kEncryptedSignature.size(), kEncryptedSignature) == 0) return true;
  return IsRtfSignature(head) && head.find("{\\*\\autosavedorigname") != std::string::npos;
}

std::vector<std::string> FindSafeCopies(const std::string& folder) {
  std::vector<std::string> found;
  if (folder.empty()) return found;
  std::string base = folder;
  if (base.back() != '/') base += '/';
  DIR* dir = opendir(base.c_str());
  if (!dir) return found;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (!HasSafeCopyName(name)) continue;
    const std::string path = base + name;
    off_t size = 0;
    if (!OwnPrivateFile(path, &size) || SafeCopyInUse(path)) continue;
    if (size == 0) {
      int lock = LockSafeCopy(path);
      // Removed only while holding the lock; if it cannot be had, the file stays.
      if (lock >= 0) RemoveSafeCopyFiles(path, lock);
      continue;
    }
    if (IsOwnSafeCopy(path)) found.push_back(path);
  }
  closedir(dir);
  // readdir gives no particular order.
  std::sort(found.begin(), found.end());
  return found;
}

std::string SafeCopyFolder() {
  const std::string folder = XdgStateHome() + "/quillmar";
  if (!MakeFolders(folder, 0700)) return {};
  struct stat st {};
  // Made by an earlier run with a wider umask: ours, so it is narrowed; a link or another's is refused.
  if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) != 0700)
    chmod(folder.c_str(), 0700);
  // Checked after the chmod, whose result is therefore not needed. An empty result means no
  // private folder is available.
  return IsPrivateFolder(folder) ? folder + "/" : std::string();
}

}  // namespace qm
