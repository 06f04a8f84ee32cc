#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/TempFiles.h"

namespace qm {

namespace {

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOfPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int LockWholeFile(int fd, bool exclusive, bool wait) {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  int rc;
  do {
    rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (rc < 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

TFileLock::TFileLock(const std::string& path) {
  FFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FFd >= 0 && LockWholeFile(FFd, true, true) != 0) {
    close(FFd);
    FFd = -1;
  }
}

TFileLock::~TFileLock() {
  if (FFd >= 0) close(FFd);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode) {
  std::string folder = FolderOfPath(path);
  std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (base.empty()) {
    errno = EISDIR;
    return false;
  }
  // A file without write permission is read-only: it is refused, not replaced (root included). The
  // replacement keeps the permissions of the file it replaces.
  struct stat old {};
  if (stat(path.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0) {
      errno = S_ISDIR(old.st_mode) ? EISDIR : S_ISREG(old.st_mode) ? EACCES : EINVAL;
      return false;
    }
    mode = old.st_mode & 07777;
  }
  // What an earlier save that was killed left beside the file goes first.
  RemoveStaleProcessFiles(folder);
  // A short name of our own: the target's name may be as long as a name can be.
  TTempFile temp = CreateProcessFile(folder, mode);
  if (temp.Fd < 0) {
    errno = temp.Error;
    return false;
  }
  // O_CREAT applied the umask; the permissions asked for (or kept) are set exactly. A failed write
  // (full disk, EFBIG past the file-size limit) leaves the old file alone.
  int err = 0;
  if (fchmod(temp.Fd, static_cast<mode_t>(mode)) != 0 || !WriteAll(temp.Fd, data) || fsync(temp.Fd) != 0)
    err = errno;
  if (close(temp.Fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temp.Path.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.Path.c_str());
    errno = err;
    return false;
  }
  // The new file is in place; a folder that cannot be synced (some file systems refuse) is not a failure.
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

TFileReadResult ReadFilePrefix(const std::string& path, size_t maxBytes, std::string& out) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? TFileReadResult::Missing : TFileReadResult::Failed;
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    const int err = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = err;
    return TFileReadResult::Failed;
  }
  char buf[65536];
  while (out.size() < maxBytes) {
    size_t want = std::min(sizeof buf, maxBytes - out.size());
    ssize_t n = read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      out.clear();
      errno = err;
      return TFileReadResult::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return TFileReadResult::Ok;
}

}  // namespace qm
