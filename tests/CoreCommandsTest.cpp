// The editing commands: line breaks, deleting parts of the caret's line, the date and time, and
// copying and pasting formats; each undone back to the document as it was.
#include <gtest/gtest.h>

#include <string>

#include "editing/ExecuteOperation.h"
#include "engine/ModelChecker.h"
#include "engine/ParLine.h"
#include "editing/CharFormatClipboard.h"
#include "editing/ParFormatClipboard.h"
#include "engine/TabTable.h"
#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "app/CoreCommands.h"
#include "app/DateTimeFormat.h"
#include "app/Options.h"
#include "tests/OperationTestSupport.h"

namespace qm {
namespace {

class TDocTarget : public ICommandTarget {
public:
  TDocument* ActiveDocument() override { return Active; }
  TDocument* Active = nullptr;
};

// Thursday 5 March 2026, 14:07:09.
TDateTime Afternoon() { return TDateTime{2026, 3, 5, 4, 14, 7, 9}; }

class CoreCommandsTest : public test::TOperationFixture {
protected:
  CoreCommandsTest() {
    Target.Active = &Doc;
    Manager.SetTarget(&Target);
    RegisterCoreCommands(Manager);
  }
  ~CoreCommandsTest() override { SetDateTimeClock(nullptr); }

  // Runs the command, checks the model, and checks that one undo step gives back the document.
  void RunAndUndo(int32_t id) {
    const std::string before = test::CanonicalDump(Doc);
    ASSERT_TRUE(Manager.IsEnabled(id)) << id;
    Manager.Execute(id);
    ASSERT_EQ(CheckDocument(Doc), "") << id;
    After = Text();
    AfterContent = test::Dump(Doc.GetParagraphs(0).Content);
    Undo().Undo();
    EXPECT_EQ(test::CanonicalDump(Doc), before) << id;
  }

  TDocTarget Target;
  TCommandManager Manager;
  std::string After, AfterContent;
};

TEST(DateTimeFormatTest, TheTwentyEightFormats) {
  const char* expected[kDateTimeFormatCount] = {
      "05/03/26",
      "05/03/2026",
      "Thu, 05 March 2026",
      "Thursday, 05 March 2026",
      "Thursday, March 5, 2026",
      "05 March, 2026",
      "March 05, 2026",
      "05-Mar-26",
      "March, 26",
      "Mar-26",
      "3/5/2026 2:07 PM",
      "3/5/2026 2:07:09 PM",
      "Thursday, March 5, 2026 2:07 PM",
      "Thursday, March 5, 2026 2:07:09 PM",
      "05-Mar-26 2:07 PM",
      "05-Mar-26 2:07:09 PM",
      "Thursday, March 5, 2026 02:07 PM",
      "Thursday, March 5, 2026 02:07:09 PM",
      "05-Mar-26 02:07 PM",
      "05-Mar-26 02:07:09 PM",
      "Thursday, 05 March 2026 14:07",
      "Thursday, 05 March 2026 02:07 PM",
      "Thursday, 05 March 2026 14:07:09",
      "Thursday, 05 March 2026 02:07:09 PM",
      "02:07 PM",
      "02:07:09 PM",
      "2:07 PM",
      "2:07:09 PM",
  };
  for (int i = 0; i < kDateTimeFormatCount; ++i) EXPECT_EQ(FormatDateTimeIndex(i, Afternoon()), expected[i]) << i;
  EXPECT_EQ(FormatDateTimeIndex(99, Afternoon()), expected[0]);

  // Around midnight and noon the twelve-hour clock reads 12; "c" leaves out a midnight time.
  const TDateTime midnight{2024, 12, 31, 2, 0, 30, 0};
  EXPECT_EQ(FormatDateTime("hh:mm AM/PM", midnight), "12:30 AM");
  EXPECT_EQ(FormatDateTime("h:mm am/pm a/p", TDateTime{2024, 1, 1, 1, 12, 0, 0}), "12:00 pm p");
  EXPECT_EQ(FormatDateTime("c", TDateTime{2024, 12, 31, 2, 0, 0, 0}), "12/31/2024");
  EXPECT_EQ(FormatDateTime("c", midnight), "12/31/2024 12:30:00 AM");
  // "m" after an hour is the minute even across a separator; quoted text stays as it is.
  EXPECT_EQ(FormatDateTime("h:m d/m \"dd mm\" 'yy'", Afternoon()), "14:7 5/3 dd mm yy");
}

TEST_F(CoreCommandsTest, DateAndTimeInTheDefaultFormats) {
  SetDateTimeClock(Afternoon);
  TOptionsHolder holder{TSystemDefaults{}};
  ASSERT_EQ(TOptionsHolder::Instance(), &holder);
  Set(0, "{s20}Due {P}");
  Doc.SetCaretAt(0, 4, NONE);
  // The defaults: format 0 for dates, 24 for times.
  RunAndUndo(cmQuickDate);
  EXPECT_EQ(After, "Due 05/03/26");
  RunAndUndo(cmQuickTime);
  EXPECT_EQ(After, "Due 02:07 PM");
  holder.Options().Internal.DefDateFmt = 3;
  holder.Options().Internal.DefTimeFmt = 27;
  RunAndUndo(cmQuickDate);
  EXPECT_EQ(After, "Due Thursday, 05 March 2026");
  RunAndUndo(cmQuickTime);
  EXPECT_EQ(After, "Due 2:07:09 PM");
}

TEST_F(CoreCommandsTest, LineBreakAndSpecialCharactersKeepTheTypingAttributes) {
  Set(0, "{s20}ab{b1}cd{b0}ef{P}");
  struct TCase {
    int32_t Id;
    int32_t Caret;
    const char* Content;
  } cases[] = {
      {cmLineBreak, 4, "{s20}ab{b1}cd{L}{b0}ef{P}"},  // after bold text: a bold line break
      {cmLineBreak, 0, "{s20}{L}ab{b1}cd{b0}ef{P}"},
      {cmPageBreak, 6, "{s20}ab{b1}cd{b0}ef{G}{P}"},
      {cmNonbreakingSpace, 1, "{s20}a{#12:8}b{b1}cd{b0}ef{P}"},
      {cmNonbreakingHyphen, 1, "{s20}a{#12:9}b{b1}cd{b0}ef{P}"},
      {cmOptionalHyphen, 1, "{s20}a{#12:12}b{b1}cd{b0}ef{P}"},
  };
  for (const TCase& c : cases) {
    Doc.SetCaretAt(0, c.Caret, NONE);
    RunAndUndo(c.Id);
    EXPECT_EQ(AfterContent, c.Content) << c.Id;
  }
  // Over a selection the break replaces it.
  Doc.SetSelection(0, 2, 0, 5);
  RunAndUndo(cmLineBreak);
  EXPECT_EQ(AfterContent, "{s20}ab{b1}{L}{b0}f{P}");
}

TEST_F(CoreCommandsTest, DeletingTheCaretLineAndItsParts) {
  // Lines "abcdefghij " | "klmnopqrst " | "uvwxyzabcdef".
  Set(0, "{s20}abcdefghij klmnopqrst uvwxyzabcdef{P}");
  Set(1, "{s20}next{P}");
  struct TCase {
    int32_t Id;
    int32_t Paragraph, Caret;
    const char* Text;
  } cases[] = {
      {cmDeleteLine, 0, 14, "abcdefghij uvwxyzabcdef|next"},
      {cmDeleteToLineStart, 0, 14, "abcdefghij nopqrst uvwxyzabcdef|next"},
      {cmDeleteToLineEnd, 0, 14, "abcdefghij klm uvwxyzabcdef|next"},  // smart spacing keeps the words apart
      {cmDeleteToLineEnd, 0, 23, "abcdefghij klmnopqrst u|next"},  // the paragraph mark stays
      {cmDeleteToLineStart, 0, 23, "abcdefghij klmnopqrst vwxyzabcdef|next"},
      {cmDeleteLine, 0, 23, "abcdefghij klmnopqrst next"},  // the last line goes with its mark
      {cmDeleteLine, 1, 2, "abcdefghij klmnopqrst uvwxyzabcdef"},  // a whole last paragraph goes
  };
  for (const TCase& c : cases) {
    Doc.SetCaretAt(c.Paragraph, c.Caret, NONE);
    RunAndUndo(c.Id);
    EXPECT_EQ(After, c.Text) << c.Id << " at " << c.Caret;
  }
}

TEST_F(CoreCommandsTest, FormatsCopyAndPasteWithTheirTabTableAndUndoTogether) {
  ParFormatingStateClipboard() = TParFormatingStateClipboard();
  CharFormatClipboard() = TCharFormatClipboard();
  Set(0, "{s20}{b1}{i1}Source{P}");
  Set(1, "{s20}plain text{P}");
  TTabTable stops;
  stops.Add(PackTab(1440, tkRight, tlDots));
  const int32_t table = Doc.TabManager.Register(stops);
  Doc.SetSelection(0, 0, 0, 6);
  Manager.Execute(cmSuperscript);
  TOperationArgs args;
  args.Range = Doc.Selection();
  args.ParAttrs[paAlignment] = 2;
  args.ParAttrs[paTabTable] = table;
  ASSERT_TRUE(ExecuteOperation(Doc, okFormatParagraphs, args));

  // Nothing copied: nothing to paste.
  for (int32_t id : {cmPasteParFormat, cmPasteFontFormat, cmPasteAllFormatting})
    EXPECT_FALSE(Manager.IsEnabled(id)) << id;
  Doc.SetCaretAt(0, 2, NONE);
  Manager.Execute(cmCopyParFormat);
  EXPECT_TRUE(Manager.IsEnabled(cmPasteParFormat));
  EXPECT_FALSE(Manager.IsEnabled(cmPasteAllFormatting));
  Manager.Execute(cmCopyAllFormatting);
  EXPECT_TRUE(Manager.IsEnabled(cmPasteFontFormat));
  EXPECT_TRUE(Manager.IsEnabled(cmPasteAllFormatting));

  Doc.SetSelection(1, 0, 1, 5);
  const int32_t count = Undo().OperationCount();
  RunAndUndo(cmPasteAllFormatting);
  EXPECT_EQ(Undo().OperationCount(), count + 2);
  Manager.Execute(cmPasteAllFormatting);
  const TParagraph& pasted = Doc.GetParagraphs(1);
  EXPECT_EQ(pasted.Attrs[paAlignment], 2);
  EXPECT_EQ(pasted.Attrs[paTabTable], table);
  EXPECT_EQ(test::CanonicalContent(pasted.Content), "{s20}{b1}{i1}{x1}plain{b0}{i0}{x0} text{P}");
  EXPECT_NE(Undo().UndoCaption().find("paste all formatting"), std::string::npos) << Undo().UndoCaption();
  EXPECT_EQ(Undo().GetOperations(Undo().Current - 1).NameId, 215);
  EXPECT_TRUE(Undo().GetOperations(Undo().Current).Chained);

  // The character format alone is one operation of that name, not chained to the one before.
  Doc.SetSelection(1, 6, 1, 10);
  Manager.Execute(cmPasteAllFormatting);
  EXPECT_NE(Undo().UndoCaption().find("paste all formatting"), std::string::npos);
  EXPECT_FALSE(Undo().GetOperations(Undo().Current).Chained);

  // Into another document: the tab table is registered there.
  TDocument other{false};
  other.InitNewDocument();
  Target.Active = &other;
  Manager.Execute(cmPasteParFormat);
  const int32_t there = other.GetParagraphs(0).Attrs[paTabTable];
  ASSERT_TRUE(other.TabManager.IsTable(there));
  EXPECT_EQ(other.TabManager.GetTabTables(there), stops);
  EXPECT_EQ(other.GetParagraphs(0).Attrs[paAlignment], 2);
  EXPECT_EQ(CheckDocument(other), "");
  Target.Active = &Doc;
}

}  // namespace
}  // namespace qm
