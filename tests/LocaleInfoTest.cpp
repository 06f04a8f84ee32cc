/*
 * Checks how a Windows language identifier maps to an ANSI code page, a GDI character set and an
 * English display name, including identifiers that have no ANSI code page or no known name.
 */
#include <gtest/gtest.h>

#include "platform/LocaleInfo.h"

namespace qm {

TEST(LocaleInfo, CodePagesAndCharsetsOfLanguages) {
  struct Case {
    // Bits above the low word don't change the result: 0x10419 must give the same 1251 and 204 as
    // 0x0419. A language without an ANSI code page gives 0 for both values.
    uint32_t locale;
    int codePage, charset;
  } cases[] = {{0x0419, 1251, 204}, {0x0422, 1251, 204}, {0x0415, 1250, 238}, {0x0405, 1250, 238},
               {0x0408, 1253, 161}, {0x041F, 1254, 162}, {0x0409, 1252, 0},   {0x0809, 1252, 0},
               {0x0407, 1252, 0},   {0x040D, 1255, 177}, {0x0401, 1256, 178}, {0x0426, 1257, 186},
               {0x041A, 1250, 238}, {0x0C1A, 1251, 204}, {0x082C, 1251, 204}, {0x0804, 936, 134},
               {0x0404, 950, 136},  {0x0411, 932, 128},  {0x041E, 874, 222},  {0x10419, 1251, 204},
               {0x0439, 0, 0},      {0x0000, 0, 0},      {0x3C1A, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(LocaleCodePage(c.locale), c.codePage) << std::hex << c.locale;
    EXPECT_EQ(LocaleCharset(c.locale, false, 1251), c.charset) << std::hex << c.locale;
  }
  // With fallback a result of ANSI (or none) becomes the system's charset.
  EXPECT_EQ(LocaleCharset(0x0409, true, 1251), 204);
  // Without fallback 0x0439 gives 0, so the system code page 1250 supplies 238. On the next line
  // Greek keeps its own 161, whatever the system's page is.
  EXPECT_EQ(LocaleCharset(0x0439, true, 1250), 238);
  EXPECT_EQ(LocaleCharset(0x0408, true, 1251), 161);
  EXPECT_EQ(LocaleCharset(0x0409, true, 1252), 0);
}

TEST(LocaleInfo, LanguageNamesInEnglish) {
  EXPECT_EQ(LanguageName(0x0419), "Russian (Russia)");
  EXPECT_EQ(LanguageName(0x0407), "German (Germany)");
  EXPECT_EQ(LanguageName(0x0414), "Norwegian Bokm\xe5l (Norway)");  // Windows-1252
  EXPECT_EQ(LanguageName(0), "");
  EXPECT_EQ(LanguageName(0xFFFF), "");
}

}  // namespace qm
