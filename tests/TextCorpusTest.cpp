#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "formats/CodingManager.h"
#include "tests/CodingsTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Every text file of the corpus, detected under the ANSI code page of its language's users. Misses
// give their reason; "same letters" means that every byte above 127 in the file stands for the same
// character in the ANSI code page, so the file reads right as ANSI text.
struct TExpected {
  int Ansi;
  const char* Coding;
  const char* Miss;  // null when Coding is the file's own coding
};

const std::map<std::string, TExpected>& Table() {
  static const char* kNoCoding = "no coding of this script in the codings file of that code page";
  static const char* kWide = "UTF-16 and UTF-32 are not text codings of the program";
  static const char* kSame = "same letters: ties keep the ANSI coding";
  static const std::map<std::string, TExpected> table = {
      {"ar__iso-8859-6.txt", {1252, "Windows ANSI-Charset", kNoCoding}},
      {"ar__utf-8.txt", {1252, "UTF-8 Text", nullptr}},
      {"ar__windows-1256.txt", {1252, "Windows ANSI-Charset", "cp1256 is not a code page the program runs in"}},
      {"bg__windows-1251.txt", {1251, "Windows ANSI-Charset", nullptr}},
      {"da__iso-8859-1.txt", {1252, "Windows ANSI-Charset", kSame}},
      {"da__iso-8859-15.txt", {1252, "Windows ANSI-Charset", "same letters; only its euro sign (0xA4) differs"}},
      {"da__utf-8.txt", {1252, "UTF-8 Text", nullptr}},
      {"da__windows-1252.txt", {1252, "Windows ANSI-Charset", nullptr}},
      {"de__iso-8859-1.txt", {1252, "Windows ANSI-Charset", kSame}},
      {"de__windows-1252.txt", {1252, "Windows ANSI-Charset", nullptr}},
      {"el__iso-8859-7.txt", {1253, "Windows ANSI-Charset", kSame}},
      {"el__utf-8.txt", {1253, "UTF-8 Text", nullptr}},
      {"el__windows-1253.txt", {1253, "Windows ANSI-Charset", nullptr}},
      {"en__ascii.txt", {1252, "Windows ANSI-Charset", nullptr}},
      {"eo__iso-8859-3.txt", {1252, "Windows ANSI-Charset", kNoCoding}},
      {"es__iso-8859-1.txt", {1252, "Windows ANSI-Charset", kSame}},
      {"es__iso-8859-15.txt", {1252, "Windows ANSI-Charset", "same letters; only its euro sign (0xA4) differs"}},
      {"es__utf-8.txt", {1252, "UTF-8 Text", nullptr}},
      {"es__windows-1252.txt", {1252, "Windows ANSI-Charset", nullptr}},
      {"fr__iso-8859-1.txt", {1252, "Windows ANSI-Charset", kSame}},
      {"fr__iso-8859-15.txt", {1252, "ISO-8859-15", nullptr}},
      {"fr__utf-16be.txt", {1252, "Windows ANSI-Charset", kWide}},
      {"fr__utf-32le.txt", {1252, "Windows ANSI-Charset", kWide}},
      {"fr__utf-8.txt", {1252, "UTF-8 Text", nullptr}},
      {"fr__windows-1252.txt", {1252, "Windows ANSI-Charset", nullptr}},
      {"he__iso-8859-8.txt", {1252, "Windows ANSI-Charset", kNoCoding}},
      {"he__utf-8.txt", {1252, "UTF-8 Text", nullptr}},
      {"he__windows-1255.txt", {1252, "Windows ANSI-Charset", "cp1255 is not a code page the program runs in"}},
      {"hu__iso-8859-2.txt", {1250, "Windows ANSI-Charset", kSame}},
      {"hu__windows-1250.txt", {1250, "Windows ANSI-Charset", nullptr}},
      {"ja__euc-jp.txt", {1252, "DOS Latin-1 (850)", "double-byte coding"}},
      {"ja__iso-2022-jp.txt", {1252, "Windows ANSI-Charset", "7-bit escape coding"}},
      {"ja__shift_jis.txt", {1252, "Mac Roman", "double-byte coding"}},
      {"ja__utf-16be.txt", {1252, "DOS Latin-1 (850)", kWide}},
      {"ja__utf-16le.txt", {1252, "DOS Latin-1 (850)", kWide}},
      {"ja__utf-8.txt", {1252, "UTF-8 Text", nullptr}},
      {"ko__euc-kr.txt", {1252, "ISO-8859-15", "double-byte coding"}},
      {"ko__iso-2022-kr.txt", {1252, "Windows ANSI-Charset", "7-bit escape coding"}},
      {"ko__utf-16le.txt", {1252, "Windows ANSI-Charset", kWide}},
      {"ko__utf-32be.txt", {1252, "Windows ANSI-Charset", kWide}},
      {"ko__utf-8.txt", {1252, "UTF-8 Text", nullptr}},
      {"ru__ibm855.txt", {1251, "ISO-8859-5", "cp855 is not among the Cyrillic codings"}},
      {"ru__ibm866.txt", {1251, "DOS Cyrillic (866)", nullptr}},
      {"ru__iso-8859-5.txt", {1251, "ISO-8859-5", nullptr}},
      {"ru__koi8-r.txt", {1251, "KOI8-R", nullptr}},
      {"ru__mac-cyrillic.txt", {1251, "Mac Cyrillic", nullptr}},
      {"ru__windows-1251.txt", {1251, "Windows ANSI-Charset", nullptr}},
      {"th__iso-8859-11.txt", {1252, "Windows ANSI-Charset", kNoCoding}},
      {"th__tis-620.txt", {1252, "Windows ANSI-Charset", kNoCoding}},
      {"th__utf-8.txt", {1252, "UTF-8 Text", nullptr}},
      {"tr__iso-8859-3.txt", {1254, "Windows ANSI-Charset", "same letters (ISO-8859-3 is not among the codings)"}},
      {"tr__iso-8859-9.txt", {1254, "Windows ANSI-Charset", kSame}},
      {"vi__utf-8.txt", {1252, "UTF-8 Text", nullptr}},
      {"vi__viscii.txt", {1252, "Windows ANSI-Charset", kNoCoding}},
      {"vi__windows-1258.txt", {1252, "Windows ANSI-Charset", "cp1258 is not a code page the program runs in"}},
      {"zh__big5.txt", {1252, "DOS Latin-1 (850)", "double-byte coding"}},
      {"zh__euc-tw.txt", {1252, "DOS Latin-1 (850)", "double-byte coding"}},
      {"zh__gb18030.txt", {1252, "Windows ANSI-Charset", "double-byte coding"}},
      {"zh__utf-8.txt", {1252, "UTF-8 Text", nullptr}},
  };
  return table;
}

TEST(TextCorpusTest, EveryFileIsDetectedAsItsCodingOrItsMissIsListed) {
  const fs::path folder = fs::path(QM_TEST_CORPUS) / "text";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no text corpus at " << folder << " (optional test data)";
  std::set<std::string> seen;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    auto row = Table().find(name);
    if (row == Table().end()) {
      ADD_FAILURE() << name << " is not in the table";
      continue;
    }
    seen.insert(name);
    test::TCodingsScope scope(row->second.Ansi);
    const int k = scope.Codings().DetectCoding(test::ReadAll(e.path().string()), true);
    EXPECT_EQ(scope.Codings().GetCodings(k).Name, row->second.Coding) << name;
  }
  EXPECT_EQ(seen.size(), Table().size()) << "a file of the table is missing from the corpus";
}

}  // namespace
}  // namespace qm
