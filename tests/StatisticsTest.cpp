// Document statistics and the --stats command.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/Statistics.h"
#include "app/StatsCommand.h"
#include "tests/LayoutTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

using Statistics = test::TLayoutFixture;

// The lone paragraph mark still makes one page, one line and one paragraph, though it adds no
// character or word.
TEST_F(Statistics, EmptyDocument) {
  Set(0, "{P}");
  TDocStatistics st;
  Doc.CountStatistics(st);
  EXPECT_EQ(st.Pages, 1);
  EXPECT_EQ(st.Words, 0);
  EXPECT_EQ(st.Sentences, 0);
  EXPECT_EQ(st.CharsWithSpaces, 0);
  EXPECT_EQ(st.Paragraphs, 1);
  EXPECT_EQ(st.Lines, 1);
  EXPECT_EQ(st.Pictures, 0);
}

// In the first paragraph "One two. Three" has 14 characters, {N} is the 15th and "four" brings it
// to 19. {N} also separates words, which gives four there; the tab separates "here" from "x" in
// the second.
TEST_F(Statistics, CountsTheWholeDocument) {
  Set(0, "One two. Three{N}four{P}");
  Set(1, "no ender here{T}x{pic1}{P}");
  Set(2, "aaaaaaaaaaa aaaaaaaaaaa a{P}");
  TDocStatistics st;
  Doc.CountStatistics(st);
  EXPECT_EQ(st.Words, 4 + 4 + 3);
  EXPECT_EQ(st.Sentences, 2 + 1 + 1) << "a paragraph without an ender is one sentence";
  EXPECT_EQ(st.CharsWithSpaces, 19 + 14 + 25) << "tabs and pictures are no characters";
  EXPECT_EQ(st.CharsNoSpaces, 19 - 3 + 14 - 2 + 25 - 2) << "a nonbreaking space counts with spaces only";
  EXPECT_EQ(st.Paragraphs, 3);
  EXPECT_EQ(st.Lines, 2 + 2 + 3);
  EXPECT_EQ(st.Pictures, 1);
  EXPECT_EQ(st.Pages, 2) << "the three-line paragraph does not split 2 + 1";
}

TEST_F(Statistics, SelectionCountsOnlyWholeWords) {
  Set(0, "alpha beta gamma{P}");
  TDocStatistics st;
  Doc.SetSelection(0, 0, 0, 8);  // "alpha be"
  Doc.CountStatistics(st);
  EXPECT_EQ(st.Words, 1) << "a word cut by the end does not count";
  Doc.SetSelection(0, 0, 0, 10);  // "alpha beta"
  // The same structure is filled again, so CountStatistics must overwrite the old counts; adding
  // to them would give 2 here.
  Doc.CountStatistics(st);
  EXPECT_EQ(st.Words, 1) << "counted only with the space after it";
  Doc.SetSelection(0, 0, 0, 11);
  Doc.CountStatistics(st);
  EXPECT_EQ(st.Words, 2);
  EXPECT_EQ(st.Pages, 1);
  EXPECT_EQ(st.Paragraphs, 1);
}

// End is exclusive: the full stop at 8 gives End 9. The blank at 9 still belongs to the sentence
// before it, but the second of two blanks, at 23, already leads to "Fine" at 24. Offset 29 lies
// past the paragraph's end and yields an empty range at 28.
TEST_F(Statistics, SentenceAround) {
  Set(0, "Hi there. How are you?  Fine{P}");
  const struct {
    int32_t At, Start, End;
  } cases[] = {{0, 0, 9}, {4, 0, 9}, {9, 0, 9}, {12, 10, 22}, {23, 24, 28}, {29, 28, 28}};
  for (const auto& c : cases) {
    const TTextRange r = Doc.SentenceAt(TTextPos(0, c.At));
    EXPECT_EQ(r.Start.Offset, c.Start) << c.At;
    EXPECT_EQ(r.End.Offset, c.End) << c.At;
  }
}

// The message groups thousands with a space for reading, while the lines keep plain digits for
// other programs to parse. The 21 characters compared are 12 for the pages line and 9 for the
// words line, line breaks included.
TEST_F(Statistics, MessageAndLines) {
  TDocStatistics st;
  st.Pages = 1234;
  st.Words = 5;
  st.FileSize = 2048;
  const std::string text = StatisticsMessage(st);
  EXPECT_NE(text.find("Page count: 1 234"), std::string::npos) << text;
  EXPECT_NE(text.find("File size: 2 048 bytes"), std::string::npos) << text;
  EXPECT_EQ(StatisticsLines(st).substr(0, 21), "pages: 1234\nwords: 5\n");
}

// The result is an exit code: 0 for success, 1 when a file cannot be read, 2 when no file is
// named. The output stream is shared by the calls, so its text is checked before the failing ones
// run.
TEST_F(Statistics, StatsCommandReadsFiles) {
  test::TTestFolder dir;
  test::WriteAll(dir / "a.rtf", "{\\rtf1 Hello world.\\par Second line\\par}");
  std::ostringstream out, err;
  EXPECT_EQ(RunStats({"--stats", dir / "a.rtf"}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("words: 4\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("pages: 1\n"), std::string::npos);
  EXPECT_EQ(RunStats({"--stats", dir / "missing.rtf"}, out, err), 1);
  EXPECT_EQ(RunStats({"--stats"}, out, err), 2);
  EXPECT_TRUE(IsStatsCommand({"--stats", "x"}));
  // Behind "--" the word is no longer taken as the command.
  EXPECT_FALSE(IsStatsCommand({"--", "--stats"}));
}

}  // namespace
}  // namespace qm
