/*
 * Checks the table of paper sizes as loaded, then the search by size, then the parsing of a single
 * text entry. The first two tests read one shared table and do not change it. Sizes are in twips,
 * and one that matches no paper leads to the custom entry, not to an error.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/PredefinedPages.h"
#include "base/Errors.h"

namespace qm {
namespace {

TEST(PredefinedPages, TableComesFromTheMessages) {
  const TPredefinedPageInfos& pages = PredefinedPageInfos();
  ASSERT_EQ(pages.Count(), 34);
  EXPECT_EQ(pages.Items(0).Name, "Letter, 8 1/2- by 11-inches");
  // 8.5 inches * 1440 twips.
  EXPECT_EQ(pages.Items(0).Width, 12240);
  EXPECT_EQ(pages.Items(0).Height, 15840);
  EXPECT_EQ(pages.Items(0).PaperCode, 1);
  EXPECT_EQ(pages.Items(33).Name, "custom");
  EXPECT_EQ(pages.Items(33).Width, -1);
  try {
    // 34 is the first index past the end. If nothing is thrown, FAIL ends the test.
    pages.GetPredefinedPageInfos(34);
    FAIL();
  } catch (const EQuillmar& e) {
    EXPECT_EQ(std::string(e.what()),
              IndexErrorText("Predefined page info", 34, 34, "GetPredefinedPageInfos", "TPredefinedPageInfos"));
  }
}

TEST(PredefinedPages, FindsSizesWithinTwentyTwips) {
  const TPredefinedPageInfos& pages = PredefinedPageInfos();
  struct Case {
    int32_t width, height;
    const char* name;
    int32_t code;
  };
  const Case cases[] = {
      {11906, 16838, "A4 Sheet, 210- by 297-mm", 9},
      {11925, 16818, "A4 Sheet, 210- by 297-mm", 9},  // 20 off both ways
      {11926, 16838, "custom", 0},                    // 21 off
      {12000, 12000, "custom", 0},
      {24480, 15840, "Ledger, 17- by 11-inches", 4},  // landscape is its own entry
      {-1, -1, "custom", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pages.Items(pages.FindBySize(c.width, c.height)).Name, c.name) << c.width << "x" << c.height;
    EXPECT_EQ(pages.PaperCodeOf(c.width, c.height), c.code);
  }
  // With no custom entry to fall back on, the search gives -1, which PaperCodeOf must turn into 0
  // without using it as an index.
  const TPredefinedPageInfos empty(std::vector<TPredefinedPageInfo>{});
  EXPECT_EQ(empty.FindBySize(100, 100), -1);
  EXPECT_EQ(empty.PaperCodeOf(100, 100), 0);
}

TEST(PredefinedPages, FieldsEndAtSemicolonsOrTheEnd) {
  // The second field is not a number and reads as 0; the fields missing after it stay 0 or empty.
  const TPredefinedPageInfo partial = ParsePredefinedPageInfo("100;x2");
  EXPECT_EQ(partial.Width, 100);
  EXPECT_EQ(partial.Height, 0);
  EXPECT_EQ(partial.PaperCode, 0);
  EXPECT_EQ(partial.Name, "");
}

}  // namespace
}  // namespace qm
