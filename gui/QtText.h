// Program texts (Windows-1252 bytes) to and from Qt strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qm {

// Every byte maps to one character; the five bytes that Windows-1252 leaves unassigned map to the C1
// control characters of the same value.
QString FromAnsi(std::string_view text);
// Characters without a Windows-1252 byte become '?' (one per character, also outside the BMP).
std::string ToAnsi(const QString& text);

}  // namespace qm
