/*
 * Creates, locks, probes and deletes safe copies, with a lock file beside each copy as the sign
 * that a program still owns it. CreateSafeCopyFile takes the lock before the copy itself exists,
 * so a copy it makes is guarded from its first moment. The descriptor handed back is the lock: it
 * has to stay open as long as the copy is in use, and ends in ReleaseSafeCopyLock or
 * RemoveSafeCopyFiles.
 */
#include "formats/SafeCopyFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AtomicFile.h"

namespace qm {

namespace {

constexpr int kMaxNumber = 100000;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string SafeCopyLockPath(const std::string& copy) {
  const std::string base = EndsWith(copy, ".qad") ? copy.substr(0, copy.size() - 4) : copy;
  return base + ".lck";
}

int LockSafeCopy(const std::string& copy) {
  const std::string lock = SafeCopyLockPath(copy);
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // Type and owner are read from the open descriptor, not the path, so they describe the very file
  // that gets locked.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || LockWholeFile(fd, true, false) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SafeCopyInUse(const std::string& copy) {
  const std::string lock = SafeCopyLockPath(copy);
  const int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;  // no lock file: nobody guards the copy
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // Nothing is locked here: the kernel sets l_type to F_UNLCK when a write lock would fit, and
  // otherwise describes the lock in its way. The zeroed l_len extends the query to the end of the
  // file.
  const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  close(fd);
  return held;
}

TNewSafeCopy CreateSafeCopyFile(const std::string& folder) {
  TNewSafeCopy made;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  // Stays as the result when all numbers up to 99999 are taken.
  made.Error = EEXIST;
  for (int n = 0; n < kMaxNumber; ++n) {
    const std::string path = prefix + "Quillm" + std::to_string(n) + ".qad";
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) continue;  // a copy of another program, or one left for restore
    const int lock = LockSafeCopy(path);
    if (lock < 0) {
      if (errno == ENOENT || errno == EACCES || errno == EROFS || errno == ENOSPC) {
        made.Error = errno;
        break;
      }
      continue;
    }
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Saved first, since the close in the release may change errno.
      made.Error = errno;
      int held = lock;
      ReleaseSafeCopyLock(held);
      if (made.Error == EEXIST) continue;
      break;
    }
    close(fd);
    made.Path = path;
    made.LockFd = lock;
    made.Error = 0;
    return made;
  }
  return made;
}

void ReleaseSafeCopyLock(int& lockFd) {
  if (lockFd >= 0) close(lockFd);
  lockFd = -1;
}

void RemoveSafeCopyFiles(const std::string& copy, int& lockFd) {
  unlink(copy.c_str());
  // The lock file goes while still held, so no other program takes it for a free one meanwhile.
  unlink(SafeCopyLockPath(copy).c_str());
  ReleaseSafeCopyLock(lockFd);
}

}  // namespace qm
