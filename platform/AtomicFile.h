// Whole-file reads and atomic file replacement, and an exclusive lock file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Writes data to a fresh file beside path (O_CREAT|O_EXCL, a short name of this process's pattern,
// CreateProcessFile), syncs it, renames it over path and syncs the folder. Such files that killed
// processes left in the folder are removed first. A new file gets `mode`; a replaced one keeps its
// permissions. A read-only target (no owner write bit) or one that is not a regular file is refused.
// On failure the old file is left byte for byte, the temporary file is gone, false is returned and
// errno tells why.
bool ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode = 0600);

enum class TFileReadResult { Ok, Missing, Failed };
// Reads at most maxBytes of a regular file into out (out is empty unless the result is Ok); errno
// tells why it failed.
TFileReadResult ReadFilePrefix(const std::string& path, size_t maxBytes, std::string& out);

// Locks a whole open file (an open-file-description lock, F_OFD_SETLK or, with wait, F_OFD_SETLKW),
// exclusively or shared: 0, or the errno of the failure (EAGAIN or EACCES: held elsewhere).
int LockWholeFile(int fd, bool exclusive, bool wait);

// Holds an exclusive open-file-description lock (F_OFD_SETLKW) on a lock file for its lifetime; waits
// while another process holds it.
class TFileLock {
public:
  explicit TFileLock(const std::string& path);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  bool Locked() const { return FFd >= 0; }

private:
  int FFd = -1;
};

}  // namespace qm
