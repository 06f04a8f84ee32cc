// The program's private temporary folder and the files it creates there. The folder belongs to
// the user alone (mode 0700); files are created exclusively (never through a planted link) with
// mode 0600, and at exit only the files this process created are removed.
#pragma once

#include <string>
#include <vector>

namespace qm {

enum TTempFileKind { tkTmp = 0, tkQad = 1, tkRtf = 2, tkBmp = 3, tkHtm = 4 };

// ".tmp", ".qad" (safe copies), ".rtf", ".bmp", ".htm".
const char* TempFileExtension(int kind);

// The private folder with a trailing "/", chosen on first use: $XDG_RUNTIME_DIR/quillmar, else
// ($TMPDIR or /tmp)/quillmar-<uid>, else the fixed folder ($XDG_CACHE_HOME or ~/.cache)/quillmar/
// run-<host name> in the user's home, so that every start of the program finds the same one. A folder
// of such a name that is a link, not ours or not 0700 is left alone; only when none of them can be had
// is a fresh one with a random suffix made beside the second. Files that killed processes left in the
// folder are removed when it is chosen (RemoveStaleProcessFiles). Raises when no folder can be had.
std::string TempFolder();
// The choice behind TempFolder, made afresh from the environment; "" when none can be had.
std::string ChooseTempFolder();
// A real folder (not a link), owned by us, mode 0700.
bool IsPrivateFolder(const std::string& path);

// folder + "Quillm" + n + ext for the first n = 0, 1, 2... whose name is free. Only a name: use
// CreateTempFile to create a file safely.
std::string UniqueTempName(const std::string& ext);
std::string UniqueTempNameIn(const std::string& folder, const std::string& ext);
// UniqueTempName with the kind's extension.
std::string TempFileName(int kind);

struct TTempFile {
  std::string Path;
  int Fd = -1;    // open for writing, close-on-exec; -1 on failure
  int Error = 0;  // errno of the failure
};
// Creates the next free "Quillm" + n name of the kind exclusively (mode 0600) and remembers it
// for RemoveCreatedTempFiles. On failure Fd is -1 and Path the name last tried.
TTempFile CreateTempFile(int kind);
TTempFile CreateTempFileIn(const std::string& folder, const std::string& ext);

// ---- Files of one process ----
// A temporary file that only the process making it uses carries the process id in its name,
// ".quillmar-<pid>-<n>.tmp" (short, whatever the name of the file it stands in for), so that one left
// by a killed process can be told from a live one and removed later.

// folder + ".quillmar-<pid>-<n>.tmp" for the next free n, created exclusively (never through a link),
// close-on-exec, with the mode. Not listed for RemoveCreatedTempFiles.
TTempFile CreateProcessFile(const std::string& folder, unsigned mode = 0600);
// The same in the private folder (or in the folder given), listed for RemoveCreatedTempFiles.
TTempFile CreateProcessTempFile(const std::string& folder = {});
// Removes the files of that pattern in the folder whose process is gone: no process has the id, or
// the one that has it runs another program or as another user. Only regular files owned by us (not
// links) are touched; the files of this process and of other running copies of the program stay.
void RemoveStaleProcessFiles(const std::string& folder);

// Files made from a UniqueTempName by other means can be put on the list too.
void RegisterTempFile(const std::string& path);
// Takes a file off the list so that it outlives the process (a safe copy, for instance).
void ForgetTempFile(const std::string& path);
// Deletes a listed file and takes it off the list.
bool DeleteTempFile(const std::string& path);
std::vector<std::string> CreatedTempFiles();
// At exit: deletes the listed files (and a randomly named folder of ours when it is empty).
void RemoveCreatedTempFiles();

}  // namespace qm
