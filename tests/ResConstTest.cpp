/*
 * Checks two kinds of text resources: message tables, loaded into TAnsiStrResManager and filled in
 * by FormatMsg, and indexed tables, read through TIndexedTextTable and LookupIndexedText. The
 * helpers build both formats byte by byte in memory, so tests can also cut or damage them. The two
 * kinds treat bad data differently: a malformed message table raises an error and adds nothing,
 * while a corrupt indexed table gives empty texts. One test swaps the global manager and has to
 * put the previous one back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "base/ResConst.h"

namespace qm {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes each record as a 16-bit id, low byte first, then the text and a zero byte: {210, "Hi"}
// becomes D2 00 48 69 00. Records keep the caller's order, and a text must not contain a zero byte
// itself.
Bytes MessageTable(const std::vector<std::pair<uint16_t, std::string>>& records) {
  Bytes b;
  for (const auto& [id, text] : records) {
    b.push_back(static_cast<unsigned char>(id & 0xFF));
    b.push_back(static_cast<unsigned char>(id >> 8));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
  }
  return b;
}

// Appends the value low byte first, whatever the byte order of the machine.
void PutLE32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

// Indexed table with texts stored in order after the descriptors.
Bytes IndexedTable(const std::vector<std::pair<int32_t, std::string>>& entries) {
  Bytes b;
  PutLE32(b, static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) PutLE32(b, static_cast<uint32_t>(e.first));
  // The texts start after the count (4 bytes) and an id and a descriptor (4 bytes each) per entry,
  // so at offset 20 for two entries.
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(entries.size());
  for (const auto& e : entries) {
    // A descriptor holds the length in its low 8 bits and the offset in the upper 24, so a text
    // may have at most 255 bytes. "abc" at offset 20 gives 0x1403.
    PutLE32(b, static_cast<uint32_t>(e.second.size()) | offset << 8);
    offset += static_cast<uint32_t>(e.second.size());
  }
  for (const auto& e : entries) b.insert(b.end(), e.second.begin(), e.second.end());
  return b;
}

// Returning a marker instead of failing makes a missing error show up as a plain text mismatch.
// Exceptions of other types pass through and fail the test.
std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const EQuillmar& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(ResConst, EmbeddedTableAndErrorTexts) {
  EXPECT_EQ(Msg(100), "Quillmar 1.0");
  EXPECT_EQ(ErrorText([] { Msg(1); }),
            "Resource string with ID = 1 absents in ANSI string tables - TAnsiStrResManager.GetResStringByID");
  TAnsiStrResManager m;
  EXPECT_EQ(ErrorText([&] { m.LoadStringTable("NoSuchTable"); }),
            "Cannot load ANSI string table NoSuchTable - TAnsiStrResManager.Create.LoadStringTable");
  m.LoadStringTable("strmsg");  // names are case-insensitive
  EXPECT_EQ(m.GetResStringByID(100), "Quillmar 1.0");
}

TEST(ResConst, RecordsAreSortedAndTablesAppend) {
  TAnsiStrResManager m;
  // The ids are out of order on purpose, and 50000 would turn negative if it were read as a signed
  // 16-bit number.
  m.LoadStringTableFrom(MessageTable({{50000, "Version: %s"}, {210, "Cannot open file \"%s\""}, {140, ""}}), "A");
  // Id 160 falls between ids of the first table, so lookup must work across both; its bytes above
  // 0x7F must come back unchanged.
  m.LoadStringTableFrom(MessageTable({{160, "\x80 \xE9"}}), "B");
  EXPECT_EQ(m.Count(), 4u);
  EXPECT_EQ(m.GetResStringByID(210), "Cannot open file \"%s\"");
  // An empty text is a valid record, unlike id 211, which does not exist.
  EXPECT_EQ(m.GetResStringByID(140), "");
  EXPECT_EQ(m.GetResStringByID(160), "\x80 \xE9");
  EXPECT_EQ(m.GetResStringByID(50000), "Version: %s");
  EXPECT_FALSE(m.HasResString(211));
}

TEST(ResConst, MalformedTableIsRefusedWhole) {
  const Bytes good = MessageTable({{100, "One"}, {101, "Two"}});
  const Bytes noZero(good.begin(), good.end() - 1);  // last text runs to the end
  Bytes oddByte = good;
  oddByte.push_back(7);  // a truncated id
  Bytes idOnly = good;
  idOnly.push_back(7);
  idOnly.push_back(0);  // an id without text or terminator
  const std::string expected = "Cannot load ANSI string table T - TAnsiStrResManager.Create.LoadStringTable";
  // A table without a single byte is refused as well.
  for (const Bytes& bad : {noZero, oddByte, idOnly, Bytes()}) {
    TAnsiStrResManager m;
    m.LoadStringTableFrom(MessageTable({{5, "kept"}}), "K");
    EXPECT_EQ(ErrorText([&] { m.LoadStringTableFrom(bad, "T"); }), expected);
    EXPECT_EQ(m.Count(), 1u);  // nothing of the bad table was added
  }
}

class FormatMsgTest : public ::testing::Test {
protected:
  // Messages 7 to 10 have broken formats. Loading accepts them; the error comes only when they are
  // formatted.
  void SetUp() override {
    FManager.LoadStringTableFrom(MessageTable({
                                     {1, "Cannot open file \"%s\""},
                                     {2, "Page %d (%d)"},
                                     {3, "At %f%s  Line %d  Col %d"},
                                     {4, "[%5d|%-5d|%.3d|%-6s|%3s|%.2s]"},
                                     {5, "100%% of %g|%.3g|%.1f|%G"},
                                     {6, "plain"},
                                     {7, "bad %x"},
                                     {8, "ends with %"},
                                     {9, "%s%s%"},
                                     {10, "%2000d"},
                                 }),
                                 "Test");
  }
  TAnsiStrResManager FManager;
};

TEST_F(FormatMsgTest, FillsPlaceholders) {
  const TAnsiStrResManager& m = FManager;
  EXPECT_EQ(m.FormatMsg(1, "/tmp/a b.rtf"), "Cannot open file \"/tmp/a b.rtf\"");
  EXPECT_EQ(m.FormatMsg(2, 3, 12u), "Page 3 (12)");
  // Without a precision, %f gives two decimals here, not the six of printf.
  EXPECT_EQ(m.FormatMsg(3, 2.5, std::string(" cm"), int64_t{-1}, short{7}), "At 2.50 cm  Line -1  Col 7");
  // Width pads but never cuts ("abcd" in %3s), precision cuts strings ("xyz" to "xy") and pads
  // integers with zeros after the sign (-7 to -007).
  EXPECT_EQ(m.FormatMsg(4, 42, 42, -7, std::string_view("ab"), "abcd", "xyz"), "[   42|42   |-007|ab    |abcd|xy]");
  // %% takes no argument, 0.25 is an exact tie that rounds to the even 0.2, and %G writes a small
  // e.
  EXPECT_EQ(m.FormatMsg(5, 0.1, 2.0 / 3, 0.25f, 1e20), "100% of 0.1|0.667|0.2|1e+20");
  EXPECT_EQ(m.FormatMsg(6), "plain");
  // %d follows the signedness of its argument, so the largest unsigned 64-bit value does not turn
  // into -1.
  EXPECT_EQ(m.FormatMsg(2, std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max()),
            "Page -9223372036854775808 (18446744073709551615)");
  // User text is only ever data.
  EXPECT_EQ(m.FormatMsg(1, "100%s %d"), "Cannot open file \"100%s %d\"");
}

TEST_F(FormatMsgTest, MismatchesRaiseInternalErrors) {
  const TAnsiStrResManager& m = FManager;
  const char* nullText = nullptr;
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* expected;
  } cases[] = {
      {"string for %d", [&] { m.FormatMsg(2, "3", 4); }, "Message 2: placeholder 1 (%d) needs an integer, got a string"},
      {"integer for %s", [&] { m.FormatMsg(1, 5); }, "Message 1: placeholder 1 (%s) needs a string, got an integer"},
      {"integer for %f", [&] { m.FormatMsg(3, 2, "cm", 1, 1); }, "needs a floating-point number, got an integer"},
      {"float for %d", [&] { m.FormatMsg(2, 1, 2.0); }, "placeholder 2 (%d) needs an integer"},
      {"too few", [&] { m.FormatMsg(2, 1); }, "placeholder 2 has no argument (1 given)"},
      {"none", [&] { m.FormatMsg(1); }, "placeholder 1 has no argument (0 given)"},
      {"too many", [&] { m.FormatMsg(6, 1); }, "has 0 placeholder(s) but 1 argument(s) were given"},
      {"unknown letter", [&] { m.FormatMsg(7, 1); }, "unknown placeholder \"%x\""},
      {"trailing %", [&] { m.FormatMsg(8); }, "unfinished placeholder"},
      {"trailing % after args", [&] { m.FormatMsg(9, "a", "b"); }, "unfinished placeholder"},
      {"huge width", [&] { m.FormatMsg(10, 1); }, "too large"},
      {"null string", [&] { m.FormatMsg(1, nullText); }, "null string"},
      {"missing message", [&] { m.FormatMsg(99, 1); }, "Resource string with ID = 99 absents"},
  };
  for (const Case& c : cases) {
    const std::string text = ErrorText(c.call);
    // Only a part of the message is compared, so an expected text can leave out the prefix with
    // the message number.
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
    // An absent id is reported by the lookup, so that error ends with the name of GetResStringByID
    // instead.
    if (std::string_view(c.name) != "missing message") {
      EXPECT_TRUE(text.ends_with(" - TAnsiStrResManager.FormatMsg")) << c.name << ": " << text;
    }
  }
}

TEST_F(FormatMsgTest, GlobalManagerCanBeReplaced) {
  // The fixture's manager is moved into the global slot and the old one kept, because other tests
  // read the embedded texts through Msg. The checks are EXPECT, not ASSERT, so that a failure
  // still reaches the restoring call.
  auto previous = SetAnsiStrResManager(std::make_unique<TAnsiStrResManager>(std::move(FManager)));
  EXPECT_EQ(FormatMsg(2, 1, 2), "Page 1 (2)");
  EXPECT_EQ(Msg(6), "plain");
  SetAnsiStrResManager(std::move(previous));
}

TEST(IndexedText, LookupAndEnumeration) {
  // Ids ascend as signed numbers, with the negative one first. The misses below lie before,
  // between and after them.
  const Bytes b = IndexedTable({{-5, "minus"}, {200, "Program Start"}, {1000, "Warning"}, {2000, ""}, {13000, "x"}});
  struct Case {
    int32_t id;
    const char* text;
  } cases[] = {{-5, "minus"}, {200, "Program Start"}, {1000, "Warning"}, {2000, ""}, {13000, "x"},
               {0, ""},       {201, ""},              {-6, ""},          {13001, ""}};
  for (const Case& c : cases) EXPECT_EQ(LookupIndexedText(b, c.id), c.text) << c.id;
  const TIndexedTextTable t(b);
  ASSERT_EQ(t.Count(), 5);
  EXPECT_EQ(t.IdAt(1), 200);
  EXPECT_EQ(t.TextAt(2), "Warning");
  EXPECT_EQ(t.Lookup(13000), "x");
  // Access by position raises an error outside the table, while lookup by id answers with an empty
  // text.
  EXPECT_THROW(t.TextAt(5), EQuillmar);
  EXPECT_EQ(TIndexedTextTable::FromResource("NOSUCHTABLE").Count(), 0);
  EXPECT_EQ(LookupIndexedText({}, 1), "");
}

TEST(IndexedText, CorruptTablesGiveEmptyTexts) {
  // The table has 27 bytes: count at 0, ids at 4 and 8, descriptors at 12 and 16, "abc" at 20 and
  // "defg" at 23.
  const Bytes good = IndexedTable({{1, "abc"}, {2, "defg"}});
  auto withDescriptor = [&](int index, uint32_t d) {
    Bytes b = good;
    for (int k = 0; k < 4; ++k) b[4 + 8 + 4 * index + k] = static_cast<unsigned char>(d >> (8 * k));
    return b;
  };
  auto withCount = [&](uint32_t n) {
    Bytes b = good;
    for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(n >> (8 * k));
    return b;
  };
  const uint32_t size = static_cast<uint32_t>(good.size());
  // Offset past the end, length crossing the end, offset at the very end with a length.
  EXPECT_EQ(LookupIndexedText(withDescriptor(1, 4 | 0xFFFFFF00u), 2), "");
  // The offset is 23, so 5 bytes would end at 28, one past the data; the 4 bytes tried further
  // down end exactly at 27.
  EXPECT_EQ(LookupIndexedText(withDescriptor(1, 5 | (size - 4) << 8), 2), "");
  EXPECT_EQ(LookupIndexedText(withDescriptor(0, 1 | size << 8), 1), "");
  EXPECT_EQ(LookupIndexedText(withDescriptor(1, 4 | (size - 4) << 8), 2), "defg");  // exactly fits
  // Counts the data cannot hold, negative counts, a cut header.
  for (uint32_t n : {3u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(LookupIndexedText(withCount(n), 1), "") << n;
    EXPECT_EQ(TIndexedTextTable(withCount(n)).Count(), 0) << n;
  }
  EXPECT_EQ(LookupIndexedText(Bytes(good.begin(), good.begin() + 3), 1), "");
  // The first descriptor is still whole, but the second lacks its last byte, and that makes the
  // entire table unusable.
  EXPECT_EQ(LookupIndexedText(Bytes(good.begin(), good.begin() + 19), 1), "");  // descriptors cut
}

}  // namespace
}  // namespace qm
