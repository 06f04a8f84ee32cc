/*
 * Checks conversions between 32-bit integers and binary, octal, hexadecimal, Roman and letter
 * notation, and the grouping of thousands. Parsed turns the error a parser throws into a marker
 * value, so accepted and refused texts share one table. Formatted values are also parsed back,
 * including both ends of the range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/Errors.h"
#include "base/NumberConv.h"

namespace qm {

namespace {
// Lies outside the int32_t range, so no parsed value can be mistaken for it.
constexpr int64_t kBad = INT64_MIN;  // marks an expected "Invalid integer constant"

// Widens the result to 64 bits to make room for kBad. An exception of another type is not caught
// and fails the test.
int64_t Parsed(int32_t (*parse)(std::string_view), const std::string& text) {
  try {
    return parse(text);
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid integer constant");
    return kBad;
  }
}
}  // namespace

TEST(NumberConv, ParsesEachBase) {
  struct Case {
    int32_t (*parse)(std::string_view);
    const char* text;
    int64_t value;
  } cases[] = {
      {ParseBinary, "-101", -5},
      {ParseBinary, "+101", 5},
      {ParseBinary, "  - 101  ", -5},
      {ParseBinary, "\t11\t", 3},
      {ParseBinary, "0000000000000000000000000000000000000001", 1},  // leading zeros never overflow
      {ParseBinary, "1111111111111111111111111111111", INT32_MAX},
      {ParseBinary, "10000000000000000000000000000000", kBad},  // 2^31
      {ParseBinary, "-10000000000000000000000000000000", INT32_MIN},
      {ParseBinary, "100000000000000000000000000000001", kBad},  // wraps to 1 in 32 bits
      {ParseBinary, "102", kBad},
      {ParseBinary, "1 0", kBad},
      {ParseOctal, "777", 511},
      {ParseOctal, "8", kBad},
      {ParseOctal, "17777777777", INT32_MAX},
      {ParseOctal, "20000000000", kBad},
      {ParseOctal, "-20000000000", INT32_MIN},
      {ParseOctal, "-20000000001", kBad},
      {ParseHex, "ff", 255},
      {ParseHex, "FfEe", 0xFFEE},
      {ParseHex, "7FFFFFFF", INT32_MAX},
      {ParseHex, "80000000", kBad},
      {ParseHex, "-80000000", INT32_MIN},
      {ParseHex, "100000001", kBad},
      {ParseHex, "FFFFFFFFFFFFFFFFFFFFFFFF", kBad},
      {ParseHex, "0x10", kBad},
      {ParseHex, "g", kBad},
      {ParseHex, "", kBad},
      {ParseHex, "   ", kBad},
      {ParseHex, "-", kBad},
      {ParseHex, "+-1", kBad},
      {ParseHex, "--1", kBad},
      {ParseHex, "-0", 0},
  };
  // The sign decides the limit: a magnitude of 2^31 is refused alone but accepted after a minus,
  // as INT32_MIN.
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.parse, c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberConv, ParsesRoman) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {{"MCMXCIX", 1999}, {"mcmxcix", 1999}, {"IIV", 5}, {"IV", 4},     {"XLII", 42},
               {"MMMCMXCIX", 3999}, {"IIII", 4},    {"VX", 5},  {"", kBad},   {"XIV ", kBad},
               {"X1", kBad},      {"A", kBad}};
  // The values fit one rule: a letter smaller than the next is subtracted, others are added. "IIV"
  // is 1 - 1 + 5 = 5 and "VX" is -5 + 10 = 5. Unlike the other parsers, this one refuses a
  // trailing blank.
  for (const Case& c : cases) EXPECT_EQ(Parsed(ParseRoman, c.text), c.value) << '"' << c.text << '"';
  // Each letter adds at most 1000, so a long enough text would pass the 32-bit range.
  EXPECT_EQ(Parsed(ParseRoman, std::string(2147483, 'M')), 2147483000);
  // DCXLVII is 647, which brings 2147483000 exactly to INT32_MAX; the next line is one more.
  EXPECT_EQ(Parsed(ParseRoman, std::string(2147483, 'M') + "DCXLVII"), INT32_MAX);
  EXPECT_EQ(Parsed(ParseRoman, std::string(2147483, 'M') + "DCXLVIII"), kBad);
}

TEST(NumberConv, FormatsAndParsesBack) {
  EXPECT_EQ(FormatBinary(-5), "-101");
  EXPECT_EQ(FormatBinary(0), "0");
  EXPECT_EQ(FormatOctal(511), "777");
  EXPECT_EQ(FormatHex(255), "FF");
  EXPECT_EQ(FormatHex(INT32_MIN), "-80000000");
  EXPECT_EQ(FormatHex(INT32_MAX), "7FFFFFFF");
  // INT32_MIN is included because its magnitude does not fit int32_t, so negating it first would
  // overflow.
  for (int32_t v : {0, 1, -1, 12345, -98765, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(ParseBinary(FormatBinary(v)), v);
    EXPECT_EQ(ParseOctal(FormatOctal(v)), v);
    EXPECT_EQ(ParseHex(FormatHex(v)), v);
  }

  EXPECT_EQ(FormatRoman(4), "IV");
  EXPECT_EQ(FormatRoman(3999), "MMMCMXCIX");
  EXPECT_EQ(FormatRoman(1888), "MDCCCLXXXVIII");
  EXPECT_EQ(FormatRoman(0), "");
  EXPECT_EQ(FormatRoman(-3), "");
  // Starts at 1 because zero is formatted as an empty text, which ParseRoman refuses.
  for (int v = 1; v < 4000; ++v) ASSERT_EQ(ParseRoman(FormatRoman(v)), v);

  EXPECT_EQ(FormatLetters(1), "A");
  EXPECT_EQ(FormatLetters(26), "Z");
  // Letters repeat instead of counting in base 26: after Z come AA, BB and so on, so 52 is ZZ and
  // 53 starts again with AAA.
  EXPECT_EQ(FormatLetters(27), "AA");
  EXPECT_EQ(FormatLetters(52), "ZZ");
  EXPECT_EQ(FormatLetters(53), "AAA");
  EXPECT_EQ(FormatLetters(0), "");
  EXPECT_EQ(FormatLetters(-1), "");
}

TEST(NumberConv, GroupsThousandsWithBlanks) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {{0, "0"},         {999, "999"},           {1000, "1 000"},        {-1234567, "-1 234 567"},
               {1234.5, "1 235"}, {-0.4, "0"},           {2.5, "3"},             {123456789012.0, "123 456 789 012"},
               {-999.6, "-1 000"}};
  // Halves round away from zero (2.5 gives 3), rounding comes before grouping (-999.6 gives -1
  // 000), and a value that rounds to zero loses its minus.
  for (const Case& c : cases) EXPECT_EQ(FormatGrouped(c.x), c.text) << c.x;
}

}  // namespace qm
