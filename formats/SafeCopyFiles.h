// The files of safe copies: "Quillm<n>.qad" in the safe-copy folder, each guarded by its lock file
// "Quillm<n>.lck", which the program the copy belongs to holds locked (an open-file-description lock)
// for as long as it runs. A copy whose lock nobody holds was left by a program that is gone: only
// such copies are offered for restore or deleted; another running copy's are left alone.
#pragma once

#include <string>

namespace qm {

// The lock file of a safe copy (".qad" becomes ".lck").
std::string SafeCopyLockPath(const std::string& copy);

// Takes the lock of a safe copy: the lock file's descriptor, or -1 when another running program holds
// it or the lock file cannot be had (it is not a regular file of ours).
int LockSafeCopy(const std::string& copy);

// Whether a running program (this one included, through another descriptor) holds the copy's lock.
bool SafeCopyInUse(const std::string& copy);

struct TNewSafeCopy {
  std::string Path;  // empty when none could be made
  int LockFd = -1;
  int Error = 0;  // errno of the failure
};
// Makes a new empty safe copy (0600) in the folder with its lock already held, so that no other
// program's scan takes it for a leftover. Existing copies, and lock files others hold, are skipped.
TNewSafeCopy CreateSafeCopyFile(const std::string& folder);

// Deletes a safe copy and its lock file and releases the lock (lockFd becomes -1; -1 is allowed).
void RemoveSafeCopyFiles(const std::string& copy, int& lockFd);

// Releases a lock taken by LockSafeCopy or CreateSafeCopyFile; the files stay.
void ReleaseSafeCopyLock(int& lockFd);

}  // namespace qm
