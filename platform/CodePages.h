// The single-byte Windows code pages and the Symbol font's encoding: the Unicode character of each
// byte, the byte of a character, the code page of a font character set, and where a character
// outside a run's code page can go.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// 874 and 1250..1258.
inline constexpr std::array<int, 10> kSingleByteCodePages = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
bool IsSingleByteCodePage(int codePage);
// The index of a code page in kSingleByteCodePages; other code pages give the index of 1252.
size_t CodePageSlot(int codePage);

// The encoding of fonts with the Symbol character set, used like a code page.
inline constexpr int kSymbolCodePage = 42;

// The Unicode character of each byte of a single-byte code page or of kSymbolCodePage; 0 for bytes
// the code page leaves undefined (byte 0 itself is U+0000). Other code pages give the table of 1252.
// Built once per code page; the reference stays valid for the life of the program.
const std::array<char32_t, 256>& CodePageToUnicode(int codePage);

// The byte that stands for ch in a single-byte code page or kSymbolCodePage (the lowest when several
// do); false when the code page lacks ch. Bytes below 32 are never given.
bool ByteOfChar(int codePage, char32_t ch, uint8_t& byte);

// The bytes of all characters below U+10000 in such a code page, as ByteOfChar gives them (0 where it
// has none); other code pages give the table of 1252.
const std::vector<uint8_t>& CharToByteTable(int codePage);

// The code page that holds ch and its byte there, tried in this order: the run's own code page
// (fontCodePage, 0 for none), the document's, the other Windows single-byte code pages, then the
// Symbol font's encoding (for mathematical signs and arrows). 0 when none holds ch.
int CodePageHolding(char32_t ch, int fontCodePage, int documentCodePage, uint8_t& byte);
// The same for a character that a code page holds only as a letter followed by combining marks
// (Vietnamese in 1258: U+1EC7 is 0xEA 0xF2): bytes receives them. 0 when none holds it so.
int CodePageHoldingDecomposed(char32_t ch, int fontCodePage, int documentCodePage, std::string& bytes);
// UTF-8 text from `from` on with its letters composed as other programs write them: a letter and
// the combining marks that follow it become one character where Unicode has one and a code page
// holds it (whole, or as that letter and marks). Nothing else changes (unlike NFC, which also
// replaces some single characters by others).
void ComposeUtf8(std::string& utf8, size_t from = 0);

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
// As CodePageOfCharSet, but the Symbol character set gives kSymbolCodePage: the encoding a font's
// bytes are shown in.
int TextCodePageOfCharSet(int32_t charSet);
// The font character set of a code page (kSymbolCodePage gives the Symbol set); the ANSI set (0)
// for code pages without one.
int32_t CharSetOfCodePage(int codePage);

// The double-byte character sets (Shift-JIS, Hangul, GB2312, Big5, and their Mac forms 78..81).
bool IsDoubleByteCharSet(int32_t charSet);
// The converter that decodes the bytes of a character set without a Windows single-byte table: the
// double-byte sets and Mac Roman (77); null for other sets.
const char* CharSetConverterName(int32_t charSet);

// Decodes the bytes of such a character set as they come: a lead byte that ends one chunk pairs
// with the first byte of the next. Bytes that stand for no character give U+FFFD (or U+001A, the
// substitute of some converters).
class TCharSetDecoder {
public:
  explicit TCharSetDecoder(int32_t charSet);
  ~TCharSetDecoder();
  TCharSetDecoder(const TCharSetDecoder&) = delete;
  TCharSetDecoder& operator=(const TCharSetDecoder&) = delete;

  int32_t CharSet() const { return FCharSet; }
  // Appends the characters of the bytes to out.
  void Decode(const uint8_t* data, size_t size, std::u32string& out);
  // Forgets a pending lead byte.
  void Reset();

private:
  int32_t FCharSet;
  void* FConverter = nullptr;
};

}  // namespace qm
