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

}  // namespace
}  // namespace qm
