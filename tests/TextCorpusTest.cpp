#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/CodingManager.h"
#include "tests/CodingsTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Every text file of the corpus, detected under the ANSI code page of its language's users, as
// tests/data/text-corpus.tsv expects it. Misses give their reason; "same letters" means that every
// byte above 127 in the file stands for the same character in the ANSI code page, so the file reads
// right as ANSI text.
struct TExpected {
  int Ansi = 1252;
  std::string Coding;
  std::string Miss;  // empty when Coding is the file's own coding
};

const std::map<std::string, TExpected>& Table() {
  static const std::map<std::string, TExpected> table = [] {
    std::map<std::string, TExpected> t;
    std::istringstream in(test::ReadAll(std::string(QM_TEST_DATA) + "/text-corpus.tsv"));
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
      if (f.size() >= 3) t[f[0]] = {std::stoi(f[1]), f[2], f.size() > 3 ? f[3] : ""};
    }
    return t;
  }();
  return table;
}

TEST(TextCorpusTest, EveryFileIsDetectedAsItsCodingOrItsMissIsListed) {
  const fs::path folder = fs::path(QM_TEST_CORPUS) / "text";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no text corpus at " << folder << " (optional test data)";
  ASSERT_GE(Table().size(), 50u) << "tests/data/text-corpus.tsv did not load";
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
