// Shared text, path and folder helpers. Program texts are Windows-1252 bytes; paths are the
// file system's bytes and compare exactly (a.rtf and A.rtf are different files).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

// ---- Text ----

// Replaces every occurrence of `search` (nothing when it is empty).
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);
// Windows-1252 upper case: ASCII letters, the accented letters E0..FE (not F7), and 9A, 9C, 9E, FF.
char UpperChar1252(char c);
std::string UpperCase1252(std::string_view s);
// Equal after upper-casing both by the Windows-1252 rules.
bool SameText(std::string_view a, std::string_view b);
// Every "&" doubled, so that menu and button captions show it.
std::string DoubleAmpersands(std::string_view text);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t c);
// Windows-1252 byte to Unicode, and back (-1 when the character has no byte).
char32_t Win1252ToUnicode(uint8_t b);
int UnicodeToWin1252(char32_t c);
std::string Win1252ToUtf8(std::string_view s);
// Characters without a Windows-1252 byte become '?'; malformed UTF-8 too.
std::string Utf8ToWin1252(std::string_view s);

// ---- Paths ----

// The folder part with its trailing "/" ("" when there is none), and the part after it.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
// The path without the extension of its file name; a leading dot of the name is not an extension.
std::string WithoutExtension(std::string_view path);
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
