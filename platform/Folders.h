// Folders of the system: the current folder and its stack, the user's special folders, removable
// drives, the user's name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qm {

// Linux has no short names: the path itself.
std::string ShortPath(std::string_view path);

// The current folder with a trailing "/" ("" when it cannot be found).
std::string CurrentFolder();
// Saves and restores the current folder around dialogs; popping an empty stack does nothing.
void PushCurrentFolder();
void PopCurrentFolder();
// The path's folder part equals the folder (a missing trailing "/" on the folder is supplied).
bool InFolder(std::string_view path, std::string_view folder);
bool InCurrentFolder(std::string_view path);

// Measures a text in pixels.
using TTextWidth = std::function<int(std::string_view)>;
// Only the file name for a file in the current folder unless fullPaths; otherwise the path, with
// folder names after the first dropped one by one (their separators stay) until it fits.
std::string DisplayPath(std::string_view path, bool fullPaths, const TTextWidth& textWidth, int maxWidth);

// ---- System ----

// The path (or its nearest existing parent) lies on a removable block device or on a CD/DVD file
// system (iso9660, udf). False when in doubt.
bool IsRemovableDrive(const std::string& path);
// The test behind IsRemovableDrive for device major:minor, given the text of a mountinfo file and a
// folder laid out like /sys/dev/block.
bool IsRemovableDevice(unsigned major, unsigned minor, std::string_view mountinfo, const std::string& sysDevBlock);

enum class TSpecialFolder { Personal, Desktop };
// The user's documents or desktop folder from the XDG user-dirs file (the desktop falls back to
// ~/Desktop); "" when unavailable. No trailing "/".
std::string SpecialFolder(TSpecialFolder id);

// The logged-on user's name (of the real user id); empty when unknown.
std::string UserName();

}  // namespace qm
