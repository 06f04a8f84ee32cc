// Shared text helpers and the parts of a path. Program texts are Windows-1252 bytes; paths are the
// file system's bytes and compare exactly (a.rtf and A.rtf are different files).
#pragma once

#include <cstdint>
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
// The character of the UTF-8 sequence at s[i] (i < s.size()), i moved past it; a malformed or cut
// sequence gives U+FFFD and moves i by one byte.
char32_t DecodeUtf8At(std::string_view s, size_t& i);

// ---- Paths ----

// The folder part with its trailing "/" ("" when there is none), and the part after it.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
// The path without the extension of its file name; a leading dot of the name is not an extension.
std::string WithoutExtension(std::string_view path);

}  // namespace qm
