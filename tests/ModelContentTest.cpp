/*
 * Checks the arithmetic and byte handling beneath the document model: conversions between twips,
 * pixels, view pixels and precise units, and content streams that mix text bytes with 8-byte
 * codes. The stream tests build their input with Stream from a notation such as ab{b1}c{P}, pass
 * raw bytes and a length to the functions, and compare the outcome as notation through Dump, as
 * plain text or as a checker's finding. An empty finding means that the checker has no complaint.
 * The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ContentStream.h"
#include "engine/ModelChecker.h"
#include "engine/Units.h"
#include "tests/ModelNotation.h"

namespace qm {
namespace {

using namespace qm::test;

// ---- units ----

TEST(ModelUnits, Conversions) {
  // Halves round away from zero: 3 at 150 % is 4.5 and gives 5, MulDiv(10, 1, -4) is -2.5 and
  // gives -3. Precise units are eighths, yet -1 becomes -15 and not -8, so code that multiplies by
  // 8 itself would disagree with ToPrecise below zero.
  struct Case {
    const char* what;
    // Inputs and results are 32 bits wide, but the product between them need not fit: 2000000000 *
    // 3 is 6000000000 before the division by 4. A result outside the range is clamped, not
    // wrapped.
    int32_t got, want;
  } cases[] = {
      {"1 inch at 96", TwipsToPixels(1440, 96), 96},
      {"remainder below 720 rounds down", TwipsToPixels(7, 96), 0},   // 672 / 1440
      {"remainder 720 or more rounds up", TwipsToPixels(8, 96), 1},   // 768 / 1440
      {"exact half rounds up", TwipsToPixels(15, 48), 1},             // 720 / 1440
      {"negative rounds away from zero", TwipsToPixels(-8, 96), -1},
      {"Letter width", TwipsToPixels(12240, 96), 816},
      {"pixels to twips at 96", PixelsToTwips(1, 96), 15},
      {"pixels to twips at 120", PixelsToTwips(5, 120), 60},
      {"view 150 %", LayoutToView(3, 150), 5},  // 4.5
      {"view 50 %", LayoutToView(3, 50), 2},    // 1.5
      {"view 100 % unchanged", LayoutToView(-7, 100), -7},
      {"view 33 %", LayoutToView(100, 33), 33},
      {"precise", ToPrecise(5), 40},
      {"precise of negative", ToPrecise(-1), -15},
      {"from precise half up", FromPrecise(4), 1},
      {"from precise below half", FromPrecise(3), 0},
      {"from precise 1.5", FromPrecise(12), 2},
      {"from precise 1.375", FromPrecise(11), 1},
      {"points", PointsToTwips(3), 60},
      {"MulDiv negative divisor", MulDiv(10, 1, -4), -3},
      {"MulDiv zero divisor", MulDiv(10, 1, 0), 0},
      {"MulDiv clamps high", MulDiv(INT32_MAX, 2, 1), INT32_MAX},
      {"MulDiv clamps low", MulDiv(INT32_MIN, 2, 1), INT32_MIN},
      {"MulDiv wide intermediate", MulDiv(2000000000, 3, 4), 1500000000},
      {"precise clamps", ToPrecise(INT32_MIN / 4), INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(ModelUnits, RoundTripsAreConsistentBothWays) {
  for (int32_t v = -2000; v <= 2000; ++v) {
    // ASSERT ends the test at the first bad value; a broken rounding rule would otherwise print
    // thousands of failures.
    ASSERT_EQ(FromPrecise(ToPrecise(v)), v) << v;
    // Lossless in this direction because a pixel is at least 10 twips here (1440 / 144), so
    // rounding to whole twips shifts it by far less than half a pixel. The other direction loses:
    // 7 twips at 96 dpi become 0 pixels.
    for (int32_t dpi : {72, 96, 110, 120, 144})
      ASSERT_EQ(TwipsToPixels(PixelsToTwips(v, dpi), dpi), v) << v << " at " << dpi;
    // Negatives mirror positives, so a hanging indent converts like the same indent.
    ASSERT_EQ(TwipsToPixels(-v, 96), -TwipsToPixels(v, 96)) << v;
  }
}

// ---- content streams ----

TEST(ModelContent, CodeLayoutAndPlainText) {
  // A code starts with 0 and its number, holds its value in bytes 3 to 6 with the low byte first,
  // and closes with 1. Formatting codes take up no position, while a tab, picture, object or end
  // mark counts as one, which gives 7 positions here.
  TFlexibleString s = Stream("ab{b1}c{T}{pic7}{obj9}{P}");
  const uint8_t code[8] = {0, caBold, 0, 1, 0, 0, 0, 1};
  // Two text bytes and one code make 10 bytes; without this check memcmp could read past a stream
  // that came out too short.
  ASSERT_GE(s.Length(), 10u);
  EXPECT_EQ(std::memcmp(s.Data() + 2, code, 8), 0);
  EXPECT_EQ(Plain(s), std::string("abc\x05\x06\x07\x02"));
  EXPECT_EQ(PositionCount(s.Data(), s.Length()), 7u);

  InsertCode(s, 0, caSize, -20);
  TFormatCode c;
  ASSERT_TRUE(ReadCode(s.Data(), s.Length(), 0, c));
  EXPECT_EQ(c.Code, caSize);
  EXPECT_EQ(c.Value, -20);
  EXPECT_FALSE(ReadCode(s.Data(), s.Length(), 8, c)) << "text byte, not a code";
  // The two writers patch the code in place, and the value written second must leave the aux byte
  // as it was.
  WriteCodeAux(s, 0, 0x35);
  WriteCodeValue(s, 0, 28);
  ASSERT_TRUE(ReadCode(s.Data(), s.Length(), 0, c));
  EXPECT_EQ(c.Aux, 0x35);
  EXPECT_EQ(c.Value, 28);
}

TEST(ModelContent, ContentOffsetSkipsCodesBeforeThePosition) {
  // The two codes fill bytes 2 to 17, so position 2, the c, lies at byte 18. Position 5 is behind
  // the end mark and yields the stream's length of 28.
  const TFlexibleString s = Stream("ab{b1}{s20}cd{P}");
  struct Case {
    size_t pos, offset;
  } cases[] = {{0, 0}, {1, 1}, {2, 18}, {3, 19}, {4, 20}, {5, s.Length()}};
  for (const Case& c : cases) EXPECT_EQ(ContentOffset(s.Data(), s.Length(), c.pos), c.offset) << c.pos;
}

TEST(ModelContent, AttributesAtItemsAndLeadingCodes) {
  // Items count from 0 without the formatting codes: H is 0, the space 2, u 5 and the end mark 6.
  // A code applies from the next item on, so {i1} reaches the end mark but not the u.
  const TFlexibleString s = Stream("{s20}{b1}Hi{b0} you{i1}{P}");
  EXPECT_EQ(AttrsAtItem(s.Data(), s.Length(), 0)[caBold], 1);
  EXPECT_EQ(AttrsAtItem(s.Data(), s.Length(), 1)[caBold], 1);
  EXPECT_EQ(AttrsAtItem(s.Data(), s.Length(), 2)[caBold], 0);
  EXPECT_EQ(AttrsAtItem(s.Data(), s.Length(), 2)[caSize], 20);
  EXPECT_EQ(AttrsAtItem(s.Data(), s.Length(), 6)[caItalic], 1) << "the end mark";
  EXPECT_EQ(AttrsAtItem(s.Data(), s.Length(), 5)[caItalic], 0);

  // Reading stops at the first item. Slots without a code before it stay NONE, which keeps "not
  // set" apart from a value equal to the default.
  const TCharAttrs lead = LeadingAttrs(s.Data(), s.Length());
  EXPECT_EQ(lead[caSize], 20);
  EXPECT_EQ(lead[caBold], 1);
  EXPECT_EQ(lead[caItalic], NONE);
  EXPECT_EQ(lead[caFont], NONE);
}

TEST(ModelContent, NormalizeCases) {
  // A code survives if it changes the value in force for an item behind it. In
  // "ab{s20}cd{s28}{s20}ef" no item sees 28, and the last {s20} repeats the 20 already in force,
  // so both go. Items such as {T} carry attributes too, so codes on either side of one are not
  // merged.
  struct Case {
    const char* what;
    const char* in;
    const char* out;
  } cases[] = {
      {"successive size codes collapse to the second", "{s20}{s28}ab{P}", "{s28}ab{P}"},
      {"a pair that restores the value cancels", "ab{s20}cd{s28}{s20}ef{P}", "ab{s20}cdef{P}"},
      {"a pair that restores the default cancels", "{s20}{s24}ab{P}", "ab{P}"},
      {"a code repeating the value in force goes", "{s24}a{b1}b{b1}c{P}", "a{b1}bc{P}"},
      {"cancelling pair around another slot", "{b1}{i1}{b0}x{P}", "{i1}x{P}"},
      {"cancel, then set again", "{b1}{b0}{b1}x{P}", "{b1}x{P}"},
      {"three codes of a slot", "{s20}{b1}{s28}{s30}x{P}", "{b1}{s30}x{P}"},
      {"a special character separates codes", "{s20}{T}{s28}x{P}", "{s20}{T}{s28}x{P}"},
      {"a picture separates codes", "{b1}{pic3}{b0}{pic4}{P}", "{b1}{pic3}{b0}{pic4}{P}"},
      {"codes behind the end mark go", "ab{P}{b1}{s20}", "ab{P}"},
      {"a code before the end mark stays", "{b1}ab{b0}{P}", "{b1}ab{b0}{P}"},
      {"a lone code of 8 bytes stays", "{b1}", "{b1}"},
      {"trailing codes go while longer than 15 bytes", "{b1}{i1}", "{b1}"},
      {"already normal", "x{l1049}y{P}", "x{l1049}y{P}"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    TFlexibleString s = Stream(c.in);
    const bool changed = NormalizeContent(s);
    EXPECT_EQ(Dump(s), c.out) << c.what;
    // The return value has to be exact in both directions: true for a changed stream, false for
    // one that was already normal.
    EXPECT_EQ(changed, std::string(c.in) != c.out) << c.what;
    EXPECT_EQ(CheckNormalForm(s.Data(), s.Length()), "") << c.what;
  }
}

TEST(ModelContent, CutShortStreamsAreNeverReadPastTheirEnd) {
  // Exact-size buffers so that the sanitizer sees any read past the end.
  const std::vector<uint8_t> cases[] = {
      {'a', 'b', 0, caBold, 0},
      {0},
      {'x', 0, fcSpecial, 0, skParagraphEnd, 0, 0, 0},
      {0, caBold, 0, 1, 0, 0, 0, 1, 'y', 0, caSize, 0, 20, 0, 0, 0, 'z'},
  };
  for (const std::vector<uint8_t>& v : cases) {
    const uint8_t* d = v.data();
    TFlexibleString plain;
    ContentToPlain(d, v.size(), plain);
    EXPECT_LE(plain.Length(), v.size());
    // Position 100 lies beyond these streams, so the search has to stop at the length.
    EXPECT_LE(ContentOffset(d, v.size(), 100), v.size());
    (void)AttrsAtItem(d, v.size(), 100);
    (void)LeadingAttrs(d, v.size());
    TCharAttrs common;
    bool any = false;
    MergeItemAttrs(d, v.size(), 0, 100, common, any);
    EXPECT_NE(CheckContentStream(d, v.size()), "");
    TFlexibleString s(d, v.size());
    NormalizeContent(s);
    // A cut-off tail shorter than a code has to survive: 5 bytes may not shrink, and 17 may become
    // 9 or 1.
    EXPECT_EQ(s.Length() % CodeSize, v.size() % CodeSize) << "only whole codes are removed";
  }
}

TEST(ModelContent, CheckerNamesBrokenStreams) {
  // Most rows end in a well-formed paragraph end, so that the defect named is not hidden behind a
  // missing one. In the NONE row the value bytes 0, 0, 0, 0x80 form INT32_MIN, which is reserved
  // for "no value" and may not be stored.
  struct Case {
    std::vector<uint8_t> bytes;
    const char* finding;
  } cases[] = {
      {{'a', 9, 0, fcSpecial, 0, 2, 0, 0, 0, 1}, "text byte below 32"},
      {{0, 15, 0, 0, 0, 0, 0, 1, 0, fcSpecial, 0, 2, 0, 0, 0, 1}, "code number 15"},
      {{0, fcSpecial, 0, 2, 0, 0, 0, 7}, "not closed by 1"},
      {{'a', 0, fcSpecial, 0, 2}, "cut short"},
      {{'a', 'b'}, "0 paragraph ends"},
      {{0, fcSpecial, 0, 2, 0, 0, 0, 1, 0, fcSpecial, 0, 2, 0, 0, 0, 1}, "2 paragraph ends"},
      {{0, fcSpecial, 0, 2, 0, 0, 0, 1, 'a'}, "not the last position"},
      {{0, caBold, 0, 0, 0, 0, 0x80, 1, 0, fcSpecial, 0, 2, 0, 0, 0, 1}, "NONE"},
      {{0, fcPicture, 0, 0, 0, 0, 0, 1, 0, fcSpecial, 0, 2, 0, 0, 0, 1}, "without an object"},
      {{0, fcSpecial, 0, 0, 0, 0, 0, 1, 0, fcSpecial, 0, 2, 0, 0, 0, 1}, "special kind 0"},
  };
  for (const Case& c : cases) {
    const std::string found = CheckContentStream(c.bytes.data(), c.bytes.size());
    EXPECT_NE(found.find(c.finding), std::string::npos) << "found: " << found << ", wanted: " << c.finding;
  }
  // The {b1} behind the end mark separates the two checkers: the bytes are well formed, but
  // normalizing would remove them.
  const TFlexibleString good = Stream("{b1}a{T}{pic2}{obj3}{b0}{P}{b1}");
  EXPECT_EQ(CheckContentStream(good.Data(), good.Length()), "") << "trailing codes are well formed";
  EXPECT_NE(CheckNormalForm(good.Data(), good.Length()), "");
}

TEST(ModelContent, LineStartSnapshots) {
  TFlexibleString buf;
  EXPECT_EQ(SaveLineStartAttrs(buf, ProgramDefaultCharAttrs()), -1);
  EXPECT_EQ(buf.Length(), 0u) << "nothing is written for the defaults";

  TCharAttrs bold = ProgramDefaultCharAttrs();
  bold[caBold] = 1;
  bold[caVertOffset] = -3;
  EXPECT_EQ(SaveLineStartAttrs(buf, bold), 0);
  // Two slots differ from the defaults. With the end byte at index 10, that leaves five bytes for
  // each of them.
  EXPECT_EQ(buf.Length(), 11u);
  EXPECT_EQ(buf[10], LineStartAttrsEnd);
  TCharAttrs big = ProgramDefaultCharAttrs();
  big[caSize] = 72;
  // The result is the offset where the snapshot starts, and it is the key for loading it later; -1
  // stands for the defaults.
  EXPECT_EQ(SaveLineStartAttrs(buf, big), 11);

  EXPECT_EQ(LoadLineStartAttrs(buf, 0), bold);
  EXPECT_EQ(LoadLineStartAttrs(buf, 11), big);
  EXPECT_EQ(LoadLineStartAttrs(buf, -1), ProgramDefaultCharAttrs());
  buf.SetLength(14);  // cut inside the second snapshot
  // A snapshot without its end byte counts as a whole as defaults, not as the part that could
  // still be read.
  EXPECT_EQ(LoadLineStartAttrs(buf, 11), ProgramDefaultCharAttrs());
  EXPECT_EQ(LoadLineStartAttrs(buf, 1000), ProgramDefaultCharAttrs());
}

}  // namespace
}  // namespace qm
