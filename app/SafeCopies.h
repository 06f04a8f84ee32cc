// Safe copies left behind by a session that crashed or was killed: found in the safe-copy folder and
// offered for restore at start-up.
#pragma once

#include <string>
#include <vector>

namespace qm {

// Whether the file is a safe copy this program wrote for this user: a regular file (not a link)
// named "Quillm" + number + ".qad", owned by us, mode 0600, holding RTF with the original-name
// group or the encrypted format's signature.
bool IsOwnSafeCopy(const std::string& path);

// The safe copies in the folder that no running program holds (see formats/SafeCopyFiles.h), sorted
// by name. Empty files of ours with the safe-copy name that nobody holds are deleted on the way;
// copies of running programs, files of others and foreign files are left alone and not returned.
std::vector<std::string> FindSafeCopies(const std::string& folder);

// The folder of safe copies: $XDG_STATE_HOME/quillmar (made 0700), which outlives a logout and a
// reboot; "" when it cannot be had as a private folder of ours.
std::string SafeCopyFolder();

}  // namespace qm
