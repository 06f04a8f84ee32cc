// Golden layout dumps of corpus documents with the pinned Liberation fonts: where every line and
// page breaks. QM_UPDATE_GOLDEN=1 writes the expected files instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "engine/Document.h"
#include "engine/LayoutDump.h"
#include "formats/RtfReader.h"
#include "platform/FreeTypeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(LayoutGolden, CorpusDocumentsBreakWhereTheyDid) {
  const fs::path folder = fs::path(QM_TEST_CORPUS) / "rtf";
  // The corpus is optional, so its absence skips the test and does not fail it.
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no RTF corpus at " << folder << " (optional test data)";
  // Declared before the backend, so the test fonts are set up first and released last.
  test::TTestFonts testFonts;
  TFreeTypeFontBackend backend;
  TFontManager fonts(backend, ANSI_CHARSET);
  TKerningPairsManager kerning(fonts);
  // Only the value "1" turns updating on. The first getenv guards the second, because a
  // std::string must not be built from a null pointer.
  const bool update = std::getenv("QM_UPDATE_GOLDEN") && std::string(std::getenv("QM_UPDATE_GOLDEN")) == "1";
  const char* names[] = {"tika__testRTFVarious", "tika__testOptionalHyphen", "striprtf__Example_text",
                         "rtfparserkit__testTextConversion", "tika__testRTFBoldItalic"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const fs::path input = folder / (std::string(name) + ".rtf");
    // A corpus that lacks some of these documents is accepted; the others are still compared.
    if (!fs::exists(input)) continue;
    const std::string bytes = test::ReadAll(input.string());
    TDocument doc(true);
    TRtfReadOptions options;
    options.FileName = name;
    // The span only points into `bytes`, which therefore has to outlive the reader.
    TRtfReader reader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), options);
    ASSERT_TRUE(reader.Read(doc));
    const std::string dump = DumpLayout(doc);
    const std::string golden = std::string(QM_TEST_DATA) + "/layout/" + name + ".txt";
    // In update mode nothing is compared, so such a run passes whatever the layout is.
    if (update) {
      test::WriteAll(golden, dump);
      continue;
    }
    // A missing expected file is a failure, not a skip, and ASSERT leaves the whole test, so the
    // names after it are not compared in that run.
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with QM_UPDATE_GOLDEN=1";
    // EXPECT lets the loop go on, so one run shows every document whose breaks have changed.
    EXPECT_EQ(dump, test::ReadAll(golden));
  }
}

}  // namespace
}  // namespace qm
