#include "platform/CodePages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace qm {
namespace {

// The character of one byte by the C library's converter; 0 when it has none.
char32_t IconvByte(int codePage, unsigned byte) {
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0xFFFFFFFF;
  char in[1] = {static_cast<char>(byte)};
  char out[16] = {};
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  char32_t result = 0;
  // Stateful converters (1255, 1258) hold a base letter back until the end.
  if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1) &&
      op - out == 4)
    result = static_cast<char32_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 |
                                   static_cast<uint8_t>(out[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(out[3])) << 24);
  iconv_close(cd);
  return result;
}

TEST(CodePages, AgreeWithIconvOnEveryByte) {
  for (int cp : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    ASSERT_TRUE(IsSingleByteCodePage(cp));
    const auto& table = CodePageToUnicode(cp);
    for (unsigned b = 0; b < 256; ++b) {
      char32_t expected = IconvByte(cp, b);
      if (expected == 0xFFFFFFFF) GTEST_SKIP() << "no iconv converter for " << cp;
      if (cp == 1253 && b == 0xAA) expected = 0xAA;  // Windows maps it; the C library leaves it undefined
      EXPECT_EQ(table[b], expected) << "code page " << cp << " byte " << b;
    }
  }
}

TEST(CodePages, KnownBytes) {
  struct TCase {
    int CodePage;
    unsigned Byte;
    char32_t Expected;
  };
  const TCase cases[] = {
      {1252, 0x80, 0x20AC}, {1252, 0x81, 0},      {1252, 0x00, 0},      {1252, 0xFF, 0xFF},
      {1250, 0x8A, 0x160},  {1251, 0xC0, 0x410},  {1253, 0xC1, 0x391},  {1253, 0xAA, 0xAA},
      {1255, 0xE0, 0x5D0},  {1256, 0xC7, 0x627},  {874, 0xA1, 0x0E01},  {874, 0xDB, 0},
      {4242, 0x80, 0x20AC},  // an unknown code page reads as 1252
  };
  for (const TCase& c : cases) EXPECT_EQ(CodePageToUnicode(c.CodePage)[c.Byte], c.Expected) << c.CodePage << ' ' << c.Byte;
  EXPECT_FALSE(IsSingleByteCodePage(932));
}

TEST(CodePages, CharSets) {
  const std::pair<int32_t, int> cases[] = {{0, 1252},   {238, 1250}, {204, 1251}, {161, 1253}, {162, 1254}, {177, 1255},
                                           {178, 1256}, {186, 1257}, {163, 1258}, {222, 874},  {2, 0},     {128, 0}};
  for (auto [charset, cp] : cases) EXPECT_EQ(CodePageOfCharSet(charset), cp) << charset;
  EXPECT_EQ(CodePageOfCharSet(1), 1252);
  SetAnsiCodePage(1251);
  EXPECT_EQ(CodePageOfCharSet(1), 1251);
  SetAnsiCodePage(932);  // not single-byte: ignored
  EXPECT_EQ(AnsiCodePage(), 1251);
  SetAnsiCodePage(1252);
}

// Where a character goes: the run's code page, the document's, the others, then the Symbol font.
TEST(CodePages, CodePageHoldingTriesTheRunsThenTheDocumentsThenTheRest) {
  struct TCase {
    char32_t Ch;
    int Font, Document;
    int CodePage;
    unsigned Byte;
  };
  const TCase cases[] = {
      {U'Ж', 1252, 1252, 1251, 0xC6},  {U'č', 1252, 1252, 1250, 0xE8}, {U'α', 1252, 1252, 1253, 0xE1},
      {U'ğ', 1252, 1252, 1254, 0xF0},  {U'ų', 1252, 1252, 1257, 0xF8}, {U'ő', 1252, 1251, 1250, 0xF5},
      {U'±', 1252, 1252, 1252, 0xB1},  {U'é', 1251, 1252, 1252, 0xE9}, {U'é', 1251, 1250, 1250, 0xE9},
      {U'Ж', 1251, 1252, 1251, 0xC6},  {U'−', 1252, 1252, kSymbolCodePage, 0x2D},
      {U'≤', 1252, 1252, kSymbolCodePage, 0xA3}, {U'→', 1252, 1252, kSymbolCodePage, 0xAE},
      {U'′', 1252, 1252, kSymbolCodePage, 0xA2}, {U'a', kSymbolCodePage, 1252, 1252, 'a'},
      {U'α', kSymbolCodePage, 1252, kSymbolCodePage, 'a'}, {U'中', 1252, 1252, 0, 0},
      {U'😀', 1252, 1252, 0, 0},
  };
  for (const TCase& c : cases) {
    uint8_t byte = 0;
    EXPECT_EQ(CodePageHolding(c.Ch, c.Font, c.Document, byte), c.CodePage) << static_cast<uint32_t>(c.Ch);
    if (c.CodePage) {
      EXPECT_EQ(byte, c.Byte) << static_cast<uint32_t>(c.Ch);
    }
  }
  // The Symbol encoding reads back what it maps.
  const auto& symbol = CodePageToUnicode(kSymbolCodePage);
  for (unsigned b = 0x20; b < 256; ++b) {
    uint8_t back = 0;
    if (symbol[b] && ByteOfChar(kSymbolCodePage, symbol[b], back)) {
      EXPECT_EQ(symbol[back], symbol[b]) << b;
    }
  }
  // Vietnamese letters that 1258 holds only with combining marks; composed again for UTF-8.
  std::string bytes;
  EXPECT_EQ(CodePageHoldingDecomposed(U'ệ', 1252, 1252, bytes), 1258);
  EXPECT_EQ(bytes, "\xEA\xF2");
  EXPECT_EQ(CodePageHoldingDecomposed(U'中', 1252, 1252, bytes), 0);
  std::string utf8 = "e\xCC\xA3\xCC\x82 \xC6\xB0\xCC\x83";  // e, dot below, circumflex; u-horn, tilde
  ComposeUtf8(utf8);
  EXPECT_EQ(utf8, "ệ ữ");
  // A character that normalization would replace on its own stays (the Symbol font's angle bracket
  // U+232A would become U+3009, which no code page holds).
  // Nor does a letter take a mark into a character that no code page holds (Greek iota, tilde).
  utf8 = "\xE2\x8C\xAA a\xCC\x81 \xCE\x99\xCC\x83";
  ComposeUtf8(utf8);
  EXPECT_EQ(utf8, "\xE2\x8C\xAA \xC3\xA1 \xCE\x99\xCC\x83");
  EXPECT_EQ(CharSetOfCodePage(kSymbolCodePage), 2);
  EXPECT_EQ(TextCodePageOfCharSet(2), kSymbolCodePage);
}

// Double-byte text decodes across chunks; a pair that is no character gives a substitute.
TEST(CodePages, CharSetDecoderKeepsALeadByteForTheNextChunk) {
  TCharSetDecoder sjis(128);
  std::u32string out;
  const uint8_t a[] = {'a', 0x93, 0xFA, 0x84};
  const uint8_t b[] = {'G', 0x85};
  sjis.Decode(a, sizeof a, out);
  sjis.Decode(b, sizeof b, out);
  EXPECT_EQ(out, std::u32string(U"a日Ж"));  // 0x85 waits for its trail byte
  sjis.Reset();
  out.clear();
  const uint8_t c[] = {0x85, 0x20};
  sjis.Decode(c, sizeof c, out);
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(out[0] == 0xFFFD || out[0] == 0x1A) << static_cast<uint32_t>(out[0]);
  EXPECT_FALSE(IsDoubleByteCharSet(204));
  EXPECT_TRUE(IsDoubleByteCharSet(136));
  // Mac Roman has no Windows table: its bytes are decoded too.
  TCharSetDecoder mac(77);
  const uint8_t d[] = {0x8A, 0xA5};
  out.clear();
  mac.Decode(d, sizeof d, out);
  EXPECT_EQ(out, std::u32string(U"ä•"));
}

}  // namespace
}  // namespace qm
