// The single-byte Windows code pages: the Unicode character of each byte, and the code page of a
// font character set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qm {

// 874 and 1250..1258.
inline constexpr std::array<int, 10> kSingleByteCodePages = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
bool IsSingleByteCodePage(int codePage);
// The index of a code page in kSingleByteCodePages; other code pages give the index of 1252.
size_t CodePageSlot(int codePage);

// The Unicode character of each byte of a single-byte code page; 0 for bytes the code page leaves
// undefined (byte 0 itself is U+0000). Other code pages give the table of 1252. Built once per code
// page; the reference stays valid for the life of the program.
const std::array<char32_t, 256>& CodePageToUnicode(int codePage);

// Each byte decoded on its own by ICU's converter of that name; 0 for bytes it leaves undefined (and,
// with dropC1AndPrivateUse, for bytes it gives as C1 controls or private-use characters). Without the
// converter only ASCII is known.
std::array<char32_t, 256> DecodeBytesWithIcu(const char* converterName, bool dropC1AndPrivateUse);

// The system's ANSI code page, used for DEFAULT_CHARSET (1252 until set; other values than the
// single-byte code pages are ignored).
int AnsiCodePage();
void SetAnsiCodePage(int codePage);

// The single-byte code page of a font character set (DEFAULT_CHARSET gives the ANSI code page);
// 0 for character sets without one (symbol, OEM, Mac, the double-byte sets).
int CodePageOfCharSet(int32_t charSet);

}  // namespace qm
