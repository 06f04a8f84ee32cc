// Shortcuts on Linux: desktop-entry launchers (".desktop" files) and symbolic links. Resolving a
// launcher reads it; its command is never run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A ".desktop" file (any case) or a symbolic link.
bool IsShortcut(const std::string& path);
// A symbolic link's final target; a launcher's target: the file of a "Link" entry's file: URL or
// the program of an "Application" entry's Exec line (when absolute). The path itself otherwise.
std::string ResolveShortcut(const std::string& path);
// Writes an "Application" launcher (mode 0755, replaced atomically) that runs target with the
// arguments in the working folder. False on failure.
bool CreateShortcut(const std::string& linkPath, const std::string& target, const std::vector<std::string>& arguments,
                    const std::string& workingFolder);

// The Exec value of a launcher as it stands in the file: every argument in double quotes with
// the desktop-entry escapes, "%" doubled, then the string escapes of the file format.
std::string DesktopExecValue(const std::string& program, const std::vector<std::string>& arguments);
// The reverse: the arguments of an Exec value as read from the file; field codes (%f, %u...) are
// dropped.
std::vector<std::string> SplitDesktopExec(std::string_view value);

}  // namespace qm
