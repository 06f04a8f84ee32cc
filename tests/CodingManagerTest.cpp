/*
 * Checks how a codings file is read, how its strings become byte tables and weights, and how the
 * manager detects and converts text. The first tests feed literal strings to the parsing
 * functions; later ones build a TCodingManager from a string, from no file, from a file on disk or
 * from the built-in codings, and address its codings by index: 0 is ANSI and UTF-8 comes last.
 * DecodeAll supplies independent character maps to compare the built-in tables with. Tests that
 * rely on the global code page or the installed manager hold a TCodingsScope while they run.
 */
#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <filesystem>
#include <map>
#include <string>

#include "formats/CodingConversion.h"
#include "formats/CodingManager.h"
#include "formats/CodingsFile.h"
#include "formats/DocFormats.h"
#include "base/Errors.h"
#include "tests/CodingsTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

using test::TCodingsScope;

TEST(CodingsFileTest, IniValuesAreReadByteForByte) {
  const TIniText ini(
      "; comment\r\n[Header]\r\nCodingCount = 2\r\n[coding1]\nCodingName=  \"KOI8\"  \n"
      "codingname=second\nTable=\xE1\xE2=;[x]\n[Coding1]\nCodingName=later section\n[Empty]\nnoequals\n");
  EXPECT_EQ(ini.IntValue("HEADER", "codingcount", 0), 2);
  EXPECT_EQ(ini.Value("Coding1", "CodingName"), "KOI8");  // quotes and spaces go, first key and section win
  // Only the first equals sign splits a line, and a semicolon or bracket inside a value is plain
  // text.
  EXPECT_EQ(ini.Value("Coding1", "Table"), "\xE1\xE2=;[x]");
  EXPECT_EQ(ini.Value("Coding1", "Missing", "*.*"), "*.*");
  EXPECT_EQ(ini.Value("Nowhere", "CodingName"), "");
  // KOI8 is no number, so the caller's default of 7 comes back.
  EXPECT_EQ(ini.IntValue("Coding1", "CodingName", 7), 7);
}

TEST(CodingsFileTest, TableStringsChangeOnlyTheTopOfTheTables) {
  // 64 characters: bytes 192..255 only; a character below 32 keeps its entry.
  std::string to(64, 'A');
  to[1] = '\x05';
  TByteTable toTable = IdentityTable(), fromTable = IdentityTable();
  ApplyTableStrings(to, "", toTable, fromTable);
  for (int b = 0; b < 256; ++b) {
    // The string is lined up with the end of the table: 64 characters start at 256 - 64 = 192, so
    // to[1] belongs to byte 193, which keeps its own value because 5 is below 32.
    const int want = b < 192 || b == 193 ? b : 'A';
    ASSERT_EQ(toTable[static_cast<size_t>(b)], want) << b;
  }
  // The from-ANSI table is derived: the last position of 'A' wins.
  EXPECT_EQ(fromTable['A'], 255);
  EXPECT_EQ(fromTable['B'], 'B');

  // Only 223 characters count; bytes 0..32 never change; an empty to-ANSI string changes nothing.
  std::string longer(300, 'z');
  // ApplyTableStrings edits the tables in place, so the second case needs fresh ones.
  toTable = IdentityTable();
  fromTable = IdentityTable();
  ApplyTableStrings(longer, "q", toTable, fromTable);
  EXPECT_EQ(toTable[32], 32);
  EXPECT_EQ(toTable[33], 'z');
  // A from-ANSI string of one character covers byte 255 alone; as it is given, nothing is derived
  // from the to-ANSI string and 'z' keeps its entry.
  EXPECT_EQ(fromTable[255], 'q');
  EXPECT_EQ(fromTable['z'], 'z');
  TByteTable untouched = IdentityTable(), untouched2 = IdentityTable();
  ApplyTableStrings("", "abc", untouched, untouched2);
  EXPECT_EQ(untouched, IdentityTable());
  EXPECT_EQ(untouched2, IdentityTable());
}

TEST(CodingsFileTest, ProbabilityWeightsFallWithPositionAndWrap) {
  // A weight is the length of the sequence less the position: 4 - 0 for 'a', 4 - 1 for 'b', 4 - 2
  // for 'c', and 0 for a character not in it.
  const TByteTable w = WeightsOfSequence("abca");
  EXPECT_EQ(w['a'], 4);  // the first occurrence holds
  EXPECT_EQ(w['b'], 3);
  EXPECT_EQ(w['c'], 2);
  EXPECT_EQ(w['d'], 0);
  std::string seq(256, 'x');
  seq[0] = 'y';
  EXPECT_EQ(WeightsOfSequence(seq)['y'], 0);  // 256 stored as a byte
  EXPECT_EQ(WeightsOfSequence(seq)['x'], 255);
}

TEST(CodingManagerTest, WithoutCodingsFileDosTextAndAnsiDetection) {
  TCodingsScope scope(1251, std::make_unique<TCodingManager>(nullptr, 1251));
  const TCodingManager& m = scope.Codings();
  EXPECT_FALSE(m.CodingsFileExists());
  ASSERT_EQ(m.CodingCount(), 3);  // ANSI, DOS Text, UTF-8
  EXPECT_EQ(m.GetCodings(0).Name, "Windows ANSI-Charset");
  EXPECT_EQ(m.GetCodings(1).Name, "DOS Text");
  EXPECT_NE(OpenDialogFilter().find("DOS Text Files (*.txt)|*.txt|"), std::string::npos);
  EXPECT_EQ(m.DetectCoding("\xEF\xE0\xF0\xEE\xEB\xFC", true), 0);
  // DOS Text is cp866 here: "д" is 0xA4 in cp866 and 0xE4 in cp1251; the OEM-only box corner is '?'.
  EXPECT_EQ(m.ConvertByte(0xA4, 1, 0), 0xE4);
  EXPECT_EQ(m.ConvertByte(0xE4, 0, 1), 0xA4);
  EXPECT_EQ(m.ConvertByte(0xC9, 1, 0), '?');
  EXPECT_EQ(m.ConvertByte(0x0A, 1, 0), 0x0A);
  // FindCoding goes by charset name as well as by the name shown: CP866 finds the coding called
  // DOS Text, and a charset that is absent gives -1.
  EXPECT_EQ(m.FindCoding("CP866"), 1);
  EXPECT_EQ(m.FindCoding("windows-1251"), 0);
  EXPECT_EQ(m.FindCoding("UTF-8"), 2);
  EXPECT_EQ(m.FindCoding("koi8-r"), -1);
  EXPECT_EQ(m.DocFormatCount(), DocFormatCount());
  EXPECT_EQ(m.GetDocFormatDescriptions(5).DisplayName, "DOS Text");
  try {
    m.GetCodings(3);
    FAIL();
  } catch (const EQuillmar& e) {
    EXPECT_STREQ(e.what(),
                 "Coding index is out of bounds (Coding invalid index: 3, Coding count: 3) - TCodingManager.GetCodings");
  }
  EXPECT_THROW(m.GetDocFormatDescriptions(7), EQuillmar);
}

TEST(CodingManagerTest, TheUsersCodingsFileWinsOverTheBuiltInOne) {
  TCodingsScope scope(1251);
  test::TTestFolder dir("qm-codings");
  // Keeps the real user's configuration folder out of the result; it has to be set before the
  // first LoadDefault.
  test::TEnvVar config("XDG_CONFIG_HOME", dir.Path);
  EXPECT_EQ(TCodingManager::LoadDefault()->GetCodings(1).Name, "KOI8-R");  // built in for 1251
  std::filesystem::create_directories(dir / "Corvendale/Quillmar.1_x");
  test::WriteAll(dir / "Corvendale/Quillmar.1_x/Codings.qcc", "[Header]\r\nCodingCount=1\r\n[Coding1]\r\nCodingName=Mine\r\n");
  const auto mine = TCodingManager::LoadDefault();
  ASSERT_EQ(mine->CodingCount(), 3);
  EXPECT_EQ(mine->GetCodings(1).Name, "Mine");
}

TEST(CodingManagerTest, DetectionTiesKeepTheEarlierCodingUnlessPreferred) {
  // By these sequences 'a' weighs 2 and 'b' 1 for ANSI, and the other way round for One, so "ab"
  // scores 3 for both and "bb" scores 2 against 4.
  const std::string file =
      "[Header]\r\nCodingCount=2\r\nANSI_ProbabilitySequence=ab\r\n[Coding1]\r\nCodingName=One\r\n"
      "ProbabilitySequence=ba\r\n[Coding2]\r\nCodingName=\r\n";
  TCodingManager m(&file, 1252);
  ASSERT_EQ(m.CodingCount(), 3);  // the nameless section is skipped; UTF-8 is last
  EXPECT_EQ(m.GetCodings(1).FilterPattern, "*.*");
  EXPECT_EQ(m.GetCodings(1).DefaultExtension, "txt");
  EXPECT_EQ(m.DetectCoding("ab", true), 0);     // 3 : 3
  EXPECT_EQ(m.DetectCoding("ab", true, 1), 1);  // the preferred one wins the tie
  EXPECT_EQ(m.DetectCoding("bb", true), 1);
  EXPECT_EQ(m.DetectCoding("x\xC3\xA9y", true), 2);  // UTF-8 before the weights
  EXPECT_EQ(m.DetectCoding("x\xC3", true), 0);       // cut at the end of the file: not UTF-8
  EXPECT_EQ(m.DetectCoding("x\xC3\xA9y\xC3", false), 2);  // cut by the end of the chunk
  EXPECT_EQ(m.DetectCoding("\xEF\xBB\xBF", true), 2);
  // Pure ASCII is well-formed UTF-8 too, yet it isn't reported as such; the two letters 'a' then
  // give ANSI 4 against 2 for One.
  EXPECT_EQ(m.DetectCoding("plain ascii", true), 0);
  std::string s = "ab";
  m.Convert(s.data(), s.size(), 1, 0);
  EXPECT_EQ(s, "ab");
}

// The character of each byte of a coding, from iconv, or from ICU for the two Mac codings glibc lacks.
std::map<int, char32_t> DecodeAll(const std::string& name) {
  std::map<int, char32_t> out;
  if (name.rfind("icu:", 0) == 0) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name.substr(4).c_str(), &err);
    // EXPECT and not ASSERT: the fatal macros return without a value, which a function returning a
    // map can't do.
    EXPECT_TRUE(U_SUCCESS(err)) << name;
    if (U_FAILURE(err)) return out;
    // By default ICU puts a substitute character for an undefined byte, which would look like a
    // real mapping; STOP turns it into an error, and the byte is left out of the map.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    for (int b = 0; b < 256; ++b) {
      const char src = static_cast<char>(b);
      UChar dest[4];
      UErrorCode e = U_ZERO_ERROR;
      ucnv_reset(conv);
      const int32_t n = ucnv_toUChars(conv, dest, 4, &src, 1, &e);
      if (U_SUCCESS(e) && n == 1) out[b] = dest[0];
    }
    ucnv_close(conv);
    return out;
  }
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char buf[8];
    char* ip = &in;
    char* op = buf;
    size_t il = 1, ol = sizeof buf;
    // Returns the converter to its initial state, so that one byte's outcome can't affect the
    // next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // One UTF-32 character fills 4 of the 8 bytes, so 4 left over means that exactly one character
    // came out.
    if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 4) {
      char32_t ch = 0;
      // Little-endian order puts the low byte first, so the value is built from buf[3] down: 16 04
      // 00 00 gives 0x0416.
      for (int k = 3; k >= 0; --k) ch = ch << 8 | static_cast<unsigned char>(buf[k]);
      out[b] = ch;
    }
  }
  iconv_close(cd);
  return out;
}

TEST(CodingManagerTest, ShippedTablesAgreeWithIconvForEveryByte) {
  const std::map<std::string, std::string> names = {
      {"KOI8-R", "KOI8-R"}, {"KOI8-U", "KOI8-U"}, {"DOS Cyrillic (866)", "CP866"}, {"ISO-8859-5", "ISO-8859-5"},
      {"Mac Cyrillic", "MAC-CYRILLIC"}, {"ISO-8859-2", "ISO-8859-2"}, {"DOS Central European (852)", "CP852"},
      {"Mac Central European", "MAC-CENTRALEUROPE"}, {"ISO-8859-1", "ISO-8859-1"}, {"ISO-8859-15", "ISO-8859-15"},
      {"DOS Latin-1 (850)", "CP850"}, {"DOS US (437)", "CP437"}, {"Mac Roman", "MACINTOSH"},
      {"ISO-8859-7", "ISO-8859-7"}, {"DOS Greek (737)", "CP737"}, {"Mac Greek", "icu:x-mac-greek"},
      {"ISO-8859-9", "ISO-8859-9"}, {"DOS Turkish (857)", "CP857"}, {"Mac Turkish", "icu:x-mac-turkish"}};
  int checked = 0;
  for (int ansi : {1250, 1251, 1252, 1253, 1254}) {
    auto m = TCodingManager::BuiltIn(ansi);
    ASSERT_TRUE(m->CodingsFileExists()) << ansi;
    const auto ansiChars = DecodeAll("CP" + std::to_string(ansi));
    // Index 0 is ANSI itself and UTF-8 is no single-byte coding, so only the codings between them
    // are compared.
    for (int k = 1; k < m->Utf8Coding(); ++k) {
      const TCoding& c = m->GetCodings(k);
      ASSERT_TRUE(names.count(c.Name)) << c.Name;
      const auto chars = DecodeAll(names.at(c.Name));
      // A byte maps to the byte of the same character on the other side, '?' when that side lacks it.
      auto expected = [](const std::map<int, char32_t>& from, const std::map<int, char32_t>& to, int b) {
        if (b <= 32) return b;
        auto f = from.find(b);
        if (f == from.end()) return int('?');
        // The map runs in ascending byte order, so if two bytes hold the same character the lower
        // one is expected.
        for (const auto& [byte, ch] : to)
          if (ch == f->second && byte >= 32) return byte;
        return int('?');
      };
      for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(c.ToAnsi[static_cast<size_t>(b)], expected(chars, ansiChars, b)) << c.Name << " to " << ansi << " byte " << b;
        ASSERT_EQ(c.FromAnsi[static_cast<size_t>(b)], expected(ansiChars, chars, b)) << ansi << " to " << c.Name << " byte " << b;
      }
      ++checked;
    }
  }
  // Guards against a built-in file that lost a coding: the loops would simply compare fewer of
  // them without a failure.
  EXPECT_EQ(checked, 19);
}

TEST(CodingConversionTest, BestConversionUndoesAWrongReading) {
  auto m = TCodingManager::BuiltIn(1251);
  const int koi8 = m->FindCoding("koi8-r"), iso = m->FindCoding("iso-8859-5");
  const std::string russian =
      "\xEF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xDD\xF2\xEE \xEF\xF0\xEE\xF1\xF2\xEE\xE9 \xF2\xE5\xEA\xF1\xF2 "
      "\xED\xE0 \xF0\xF3\xF1\xF1\xEA\xEE\xEC \xFF\xE7\xFB\xEA\xE5.";
  // KOI8-R text taken as ANSI: converting from KOI8-R to ANSI mends it.
  std::string wrong = russian;
  m->Convert(wrong.data(), wrong.size(), 0, koi8);
  TCodingConversion best = BestConversion(*m, wrong);
  EXPECT_EQ(best, (TCodingConversion{koi8, 0, false, 0, 1}));
  ApplyConversion(*m, best, wrong);
  EXPECT_EQ(wrong, russian);
  // Twice wrong (KOI8-R bytes converted as if ISO-8859-5) needs two steps.
  std::string twice = russian;
  m->Convert(twice.data(), twice.size(), 0, koi8);
  m->Convert(twice.data(), twice.size(), iso, 0);
  best = BestConversion(*m, twice);
  ApplyConversion(*m, best, twice);
  EXPECT_TRUE(best.Complex);
  EXPECT_EQ(twice, russian);

  // The two lists of a pair never show the same coding.
  EXPECT_EQ(OtherListCoding(2, 2, 6), 3);
  // 5 is the last of 6 codings, so the other list steps back to 4 instead of on.
  EXPECT_EQ(OtherListCoding(5, 5, 6), 4);
  EXPECT_EQ(OtherListCoding(1, 3, 6), 3);
}

}  // namespace
}  // namespace qm
