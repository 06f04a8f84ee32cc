/*
 * Drives editing commands on the fixture's document, then steps back and forth through its history
 * and compares the text, the attributes and the Modified flag. Typing goes in character by
 * character through TypeChar, while formatting, sorting and the like go through ExecuteOperation
 * with a filled TOperationArgs; both end up as operations in the manager that Undo() returns. One
 * Undo or Redo call there may cover several operations, so step counts and operation counts
 * differ. The last two tests need no document history: they feed the insertion stream parser and
 * the emergency save directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editing/EditCommands.h"
#include "editing/EmergencySave.h"
#include "editing/ExecuteOperation.h"
#include "editing/InsertDeleteOperation.h"
#include "editing/InsertionStream.h"
#include "editing/OperationManager.h"
#include "engine/ModelChecker.h"
#include "tests/OperationTestSupport.h"
#include "tests/TestSupport.h"

namespace qm {
namespace {

// Set fills a paragraph directly and leaves no undo step, so a test can prepare its text and still
// start with an empty history. Text() shows the paragraphs joined by "|".
class UndoTest : public test::TOperationFixture {
protected:
  // Makes one operation for each character. A failing ASSERT here leaves only this helper, and the
  // calling test goes on.
  void Type(std::string_view text) {
    for (char c : text) ASSERT_TRUE(TypeChar(Doc, c));
  }
  void Select(int32_t sp, int32_t so, int32_t ep, int32_t eo) { Doc.SetSelection(sp, so, ep, eo); }
  // Returns what ExecuteOperation returns, which is false when the range is already bold and
  // nothing changes.
  bool Bold(const TTextRange& r) {
    TOperationArgs a;
    a.Range = r;
    a.CharAttrs[caBold] = 1;
    return ExecuteOperation(Doc, okFormatText, a);
  }
};

TEST_F(UndoTest, TypingGroupsByWordsAndSpaces) {
  Type("hello world");
  // The history keeps an operation for each of the 11 characters; grouping happens only when
  // stepping.
  EXPECT_EQ(Undo().OperationCount(), 11);
  // Undo and Redo stop at different places. Going back, the space leaves with the word after it,
  // giving "hello"; going forward, it returns with the word before it, giving "hello ".
  Undo().Undo();
  EXPECT_EQ(Text(), "hello");
  Undo().Undo();
  EXPECT_EQ(Text(), "");
  EXPECT_FALSE(Undo().CanUndo());
  Undo().Redo();
  EXPECT_EQ(Text(), "hello ");
  Undo().Redo();
  EXPECT_EQ(Text(), "hello world");
  Doc.SetCaretAt(0, 0, NONE);
  Undo().GoToLastChange();
  // The caret was moved to the start, and the last change ended at offset 11, after "world".
  EXPECT_EQ(Doc.Caret.Offset, 11);
}

TEST_F(UndoTest, BackspacesUndoneTogetherButNotAcrossParagraphs) {
  Set(0, "abcdef{P}");
  Doc.SetCaretAt(0, 6, NONE);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(DeleteBack(Doc));
  EXPECT_EQ(Text(), "abc");
  Undo().Undo();
  EXPECT_EQ(Text(), "abcdef");

  ASSERT_TRUE(NewParagraph(Doc));
  Type("x");
  Doc.SetCaretAt(0, 6, NONE);
  Type("y");
  // The text is "abcdefy|x" here. "x" and "y" were typed one after the other, but in different
  // paragraphs, so the first step takes back only "y". The paragraph split is a step of its own
  // and outlasts both.
  Undo().Undo();
  EXPECT_EQ(Text(), "abcdef|x");
  Undo().Undo();
  EXPECT_EQ(Text(), "abcdef|");
}

TEST_F(UndoTest, TypedCharacterStreamHoldsExactlyThatByte) {
  Type("ab");
  // The cast is unchecked and relies on a typed character having an insert operation as its first
  // part. The reference is valid only while the history keeps that operation.
  auto& sub = static_cast<TInsertDeleteOperation&>(Undo().GetOperations(1).GetSubOperations(0));
  EXPECT_TRUE(sub.Stream.Empty());
  Undo().Redo();  // nothing to redo
  TOperationResult r;
  // Calls the operation itself and not the manager, whose position does not move. The Redo below
  // is needed to bring document and history back in step.
  Undo().GetOperations(1).Undo(r);
  // The stream holds the byte only while it is out of the document: undoing moves "b" into it, and
  // redoing moves it back and leaves the stream empty.
  EXPECT_EQ(sub.Stream.View(), "b");
  Undo().GetOperations(1).Redo(r);
  EXPECT_TRUE(sub.Stream.Empty());
  EXPECT_EQ(Text(), "ab");
}

// Typed letters of other scripts go to the typing font registered with their charset; the next
// letters keep to it while it holds them, and what no code page holds is not typed.
TEST_F(UndoTest, TypedUnicodeTakesTheFontOfItsCharsetAndUndoesAsTyping) {
  const int32_t base = Doc.TypingAttrs[caFont];
  // The results are not checked because the ideograph in the middle is refused. Six of the seven
  // characters arrive, so the minus sign is at position 5 and "b" at 6.
  for (char32_t c : std::u32string(U"aЖжé中−b")) TypeUnicodeChar(Doc, c);
  EXPECT_EQ(Text(), "a\xC6\xE6\xE9\x2D" "b");
  const TParagraph& p = Doc.GetParagraphs(0);
  // CharAttrsAtConst(pos) gives the attributes of the character that ends at pos, so position 1 is
  // the first letter.
  auto charSet = [&](int32_t pos) { return Fonts.GetRegisteredFonts(p.CharAttrsAtConst(pos)[caFont]).CharSet; };
  auto name = [&](int32_t pos) { return Fonts.GetRegisteredFonts(p.CharAttrsAtConst(pos)[caFont]).Name; };
  EXPECT_EQ(charSet(1), Fonts.GetRegisteredFonts(base).CharSet);
  EXPECT_EQ(charSet(2), RUSSIAN_CHARSET);
  EXPECT_EQ(charSet(3), RUSSIAN_CHARSET);
  // Only the character set changes with the script; the font name stays that of the typing font.
  EXPECT_EQ(name(3), Fonts.GetRegisteredFonts(base).Name);
  EXPECT_EQ(charSet(4), ANSI_CHARSET);
  EXPECT_EQ(p.CharAttrsAtConst(5)[caFont], Fonts.SymbolIndex());
  EXPECT_NE(p.CharAttrsAtConst(6)[caFont], Fonts.SymbolIndex());  // a letter leaves the Symbol font
  EXPECT_FALSE(TypeUnicodeChar(Doc, U'中'));
  // One step removes the whole run: a change of font does not split a typed word.
  Undo().Undo();
  EXPECT_EQ(Text(), "");
}

TEST_F(UndoTest, ChainedOperationsUndoAndRedoAsOneStep) {
  Type("a");
  Doc.SetCaretAt(0, 0, NONE);
  ASSERT_TRUE(TypeText(Doc, "one "));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(TypeText(Doc, "x"));
    // The flag ties an operation to the one before it. The four "x" are flagged and "one " is not,
    // so a single undo goes back through all five and stops before "a".
    Undo().GetOperations(Undo().Current).Chained = true;
  }
  Undo().Undo();
  EXPECT_EQ(Text(), "a");
  Undo().Redo();
  EXPECT_EQ(Text(), "one xxxxa");
}

TEST_F(UndoTest, ModifiedFollowsTheSavedState) {
  Type("ab");
  Undo().DocumentSaved();
  EXPECT_FALSE(Doc.Modified);
  // The saved state lies between "ab" and " c". One undo lands exactly on it, and Modified goes
  // false without a new save.
  Type(" c");
  Undo().Undo();
  EXPECT_FALSE(Doc.Modified);
  Undo().Undo();
  EXPECT_TRUE(Doc.Modified);
  // This step runs from "" to "ab " and passes over the saved state without stopping there.
  Undo().Redo();  // "ab " - the space goes with the word before it
  EXPECT_TRUE(Doc.Modified);
  Undo().Redo();
  EXPECT_EQ(Text(), "ab c");
  EXPECT_TRUE(Doc.Modified);
  Undo().Undo();
  EXPECT_FALSE(Doc.Modified);
  // Committing after an undo drops the saved state with the redo part.
  Undo().Undo();
  Type("z");
  // The text is empty again, but "ab" can no longer be reached by any step, so the document must
  // count as modified.
  Undo().UndoAll();
  EXPECT_TRUE(Doc.Modified);
}

TEST_F(UndoTest, BudgetEvictsOldestAndKeepsModifiedRight) {
  Undo().DocumentSaved();
  Undo().Budget = 3000;
  Type("abcdefghij abcdefghij abcdefghij abcdefghij");
  EXPECT_LE(Undo().TotalSize, 3000);
  EXPECT_LT(Undo().OperationCount(), 44);
  int64_t sum = 0;
  for (int32_t i = 0; i < Undo().OperationCount(); ++i) sum += Undo().GetOperations(i).GetSize();
  // TotalSize is a running total. It has to be lowered by each evicted operation's size, or it
  // would drift from the real sum and the budget would act on a wrong figure.
  EXPECT_EQ(sum, Undo().TotalSize);
  Undo().UndoAll();
  EXPECT_NE(Text(), "");  // the oldest steps are gone
  EXPECT_TRUE(Doc.Modified);  // the saved state left the history with them
}

TEST_F(UndoTest, ClearingTheUndoPartKeepsAMarkAtTheCurrentState) {
  Type("a");
  Undo().DocumentSaved();
  Undo().ClearUndoPart();
  // The mark is the index of the last operation inside the saved state. Here -1 is a real
  // position, the one before the first remaining operation, and undoing "b" returns to it.
  EXPECT_EQ(Undo().SavedIndex, -1);
  Type("b");
  Undo().Undo();
  EXPECT_FALSE(Doc.Modified);
}

TEST_F(UndoTest, NothingChangedLeavesNoStep) {
  Set(0, "{b1}bold{P}");
  EXPECT_FALSE(Bold(TTextRange(TTextPos(0, 0), TTextPos(0, 4))));
  EXPECT_EQ(Undo().OperationCount(), 0);
  EXPECT_FALSE(Doc.Modified);
  EXPECT_EQ(Undo().UndoCaption(), "No operation to undo");
  Type("x");
  EXPECT_EQ(Undo().UndoCaption(), "&Undo text input");
}

TEST_F(UndoTest, DeletingFormattedTextAndUndoingRestoresIt) {
  Set(0, "{b1}ab{b0}cd{i1}ef{P}");
  const std::string before = test::CanonicalContent(Doc.GetParagraphs(0).Content);
  // Offsets 0 to 3 cover both bold letters and the plain "c", so the deletion crosses a change of
  // format, and undo has to bring back the codes as well as the letters.
  Select(0, 0, 0, 3);
  ASSERT_TRUE(DeleteBack(Doc));
  EXPECT_EQ(test::CanonicalContent(Doc.GetParagraphs(0).Content), "d{i1}ef{P}");
  Undo().Undo();
  EXPECT_EQ(test::CanonicalContent(Doc.GetParagraphs(0).Content), before);
}

TEST_F(UndoTest, BoldTwiceThenUndoOnce) {
  Set(0, "abcdef{P}");
  ASSERT_TRUE(Bold(TTextRange(TTextPos(0, 1), TTextPos(0, 3))));
  const std::string first = test::CanonicalContent(Doc.GetParagraphs(0).Content);
  // The ranges 1 to 3 and 2 to 5 overlap at "c". Undo must put back the earlier value of each
  // character; simply clearing bold over 2 to 5 would lose it on "c".
  ASSERT_TRUE(Bold(TTextRange(TTextPos(0, 2), TTextPos(0, 5))));
  Undo().Undo();
  TParagraph& p = Doc.GetParagraphs(0);
  // Redundant codes are merged first, because Dump prints the codes as they are stored.
  p.Normalize();
  EXPECT_EQ(test::Dump(p.Content), "a{b1}bc{b0}def{P}");
  EXPECT_EQ(test::CanonicalContent(p.Content), first);
}

TEST_F(UndoTest, JoiningAndSplittingParagraphsKeepsAttributes) {
  Set(0, "ab{b1}cd{P}");
  Set(1, "ef{P}");
  Doc.GetParagraphs(1).Attrs[paAlignment] = 2;
  const std::string start = test::CanonicalDump(Doc);
  // The selection takes "d", the first paragraph's end and "e". The undo has to make the second
  // paragraph anew with its own alignment of 2.
  Select(0, 3, 1, 1);
  ASSERT_TRUE(DeleteForward(Doc));
  EXPECT_EQ(Text(), "abcf");
  EXPECT_EQ(Doc.GetParagraphs(0).Attrs[paAlignment], 0);  // the first paragraph's
  Undo().Undo();
  EXPECT_EQ(test::CanonicalDump(Doc), start);
  // The end of the document keeps its paragraph end.
  Select(0, 0, 1, 3);
  ASSERT_TRUE(DeleteForward(Doc));
  EXPECT_EQ(Doc.ParagraphCount(), 1);
  EXPECT_EQ(CheckDocument(Doc), "");
}

TEST_F(UndoTest, ParagraphValuesKeepAll32Bits) {
  TOperationArgs a;
  a.Range = TTextRange(TTextPos(0, 0), TTextPos(0, 0));
  // The value needs 25 bits, so storing it in 16 anywhere on the way through the operation or its
  // undo would change it.
  a.ParAttrs[paSpaceAfter] = 20000000;
  ASSERT_TRUE(ExecuteOperation(Doc, okFormatParagraphs, a));
  EXPECT_EQ(Doc.GetParagraphs(0).Attrs[paSpaceAfter], 20000000);
  Undo().Undo();
  EXPECT_EQ(Doc.GetParagraphs(0).Attrs[paSpaceAfter], 0);
  Undo().Redo();
  EXPECT_EQ(Doc.GetParagraphs(0).Attrs[paSpaceAfter], 20000000);
}

TEST_F(UndoTest, SortIsUndoneExactly) {
  Set(0, "pear{P}");
  Set(1, "Apple{P}");
  Set(2, "apple{P}");
  Set(3, "zoo{P}");
  TOperationArgs a;
  a.First = 0;
  a.Last = 3;
  ASSERT_TRUE(ExecuteOperation(Doc, okSortParagraphs, a));
  // Letter case only breaks ties, with lower case first. "apple" passes "Apple" although it came
  // later, so the original order cannot be worked out from the result and undo has to remember it.
  EXPECT_EQ(Text(), "apple|Apple|pear|zoo");
  EXPECT_FALSE(ExecuteOperation(Doc, okSortParagraphs, a));  // sorted already: no step
  Undo().Undo();
  EXPECT_EQ(Text(), "pear|Apple|apple|zoo");
  Undo().Redo();
  // A second undo after a redo checks that the remembered order survives being used.
  Undo().Undo();
  EXPECT_EQ(Text(), "pear|Apple|apple|zoo");
}

TEST_F(UndoTest, SmartSpacingLeavesOneSpace) {
  Set(0, "one two three{P}");
  Doc.SetCaretAt(0, 8, NONE);
  // The caret is just before "three". The word goes together with the space after it, since
  // removing "two" alone would leave two spaces in a row.
  ASSERT_TRUE(DeleteWordBack(Doc));
  EXPECT_EQ(Text(), "one three");
  Undo().Undo();
  EXPECT_EQ(Text(), "one two three");
}

TEST_F(UndoTest, EnterAtTheEndTakesTheNextStyle) {
  TStyle heading;
  heading.Name = "Heading";
  // A paragraph started at the end of a heading takes style 0, so the "x" typed there is not bold
  // while "Title" stays bold.
  heading.NextStyle = 0;
  heading.CharAttrs[caBold] = 1;
  const int32_t h = Doc.Styles->Add(heading).Index();
  TOperationArgs a;
  a.Style = h;
  ASSERT_TRUE(ExecuteOperation(Doc, okApplyStyle, a));
  Type("Title");
  ASSERT_TRUE(NewParagraph(Doc));
  EXPECT_EQ(Doc.GetParagraphs(1).Attrs[paStyle], 0);
  Type("x");
  EXPECT_EQ(Doc.GetParagraphs(1).CharAttrsAt(1)[caBold], 0);
  EXPECT_EQ(Doc.GetParagraphs(0).CharAttrsAt(1)[caBold], 1);
}

TEST_F(UndoTest, ShrinkingThePageCountFitsTheTextOnFewerPages) {
  for (int i = 0; i < 4; ++i) Set(i, "{s28}aaaa bbbb cccc{P}");
  Doc.PaginateAll();
  const int32_t pages = Doc.PageCount();
  ASSERT_GT(pages, 1);
  const std::string before = test::CanonicalDump(Doc);
  TOperationArgs a;
  ASSERT_TRUE(ExecuteOperation(Doc, okShrinkPageCount, a));
  // Page counts are compared only after a full pagination, before and after the operation. The
  // check for more than one page makes sure there is something to shrink.
  Doc.PaginateAll();
  EXPECT_LT(Doc.PageCount(), pages);
  Undo().Undo();
  EXPECT_EQ(test::CanonicalDump(Doc), before);
}

TEST_F(UndoTest, PictureFormatIsExchanged) {
  Doc.Embedded.push_back(TEmbeddedData{});
  Doc.Embedded[0].GoalWidth = 1440;
  // {pic1} stands for the first entry of Embedded, so that entry has to exist before the operation
  // looks it up.
  Set(0, "a{pic1}b{P}");
  TOperationArgs a;
  a.Position = TTextPos(0, 1);
  a.ObjectFormat = {2880, 720, 50, 50};
  ASSERT_TRUE(ExecuteOperation(Doc, okFormatPicture, a));
  EXPECT_EQ(Doc.Embedded[0].GoalWidth, 2880);
  EXPECT_FALSE(ExecuteOperation(Doc, okFormatPicture, a));  // the same format: no step
  Undo().Undo();
  EXPECT_EQ(Doc.Embedded[0].GoalWidth, 1440);
  a.Position = TTextPos(0, 0);  // no picture there
  EXPECT_FALSE(ExecuteOperation(Doc, okFormatPicture, a));
  EXPECT_FALSE(Boxes.Calls.empty());
}

// The value 0x1E1D puts marker bytes inside a colour code and inside an attribute record. A parser
// that searched for markers would split there; this one has to step over each item by its length
// and find just two parts.
TEST(InsertionStream, ParsedItemByItemAndCutStreamsFail) {
  TFlexibleString s;
  AppendCode(s, caColor, 0x1E1D);  // marker bytes inside a code
  s.AppendByte('a');
  AppendCode(s, fcSpecial, skParagraphEnd);
  AppendParagraphMark(s);
  TParAttrs attrs = ProgramDefaultParAttrs();
  attrs[paSpaceAfter] = 0x1E1D;
  AppendParAttrs(s, attrs);
  s.AppendByte('b');
  std::vector<TStreamPart> parts;
  ASSERT_EQ(ParseInsertionStream(s.Data(), s.Length(), parts), "");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(parts[0].HasAttrs);
  EXPECT_EQ(parts[0].Attrs[paSpaceAfter], 0x1E1D);
  // Cut inside a code or inside the attribute record.
  for (size_t cut = 1; cut < s.Length(); ++cut) {
    // Cuts 1 to 7 fall in the colour code, 10 to 16 in the paragraph-end code and 19 to 78 in the
    // attribute record. Cuts between items, such as 8 or 9, are passed over because they break no
    // item.
    if ((cut % 8 != 0 && cut < 8) || (cut > 9 && cut < 17) || (cut > 18 && cut < 79)) {
      EXPECT_NE(ParseInsertionStream(s.Data(), cut, parts), "") << cut;
    }
  }
  const uint8_t junk[] = {'x', 1, 'y'};
  EXPECT_NE(ParseInsertionStream(junk, 3, parts), "");
}

TEST(EmergencySave, NeverOverwritesAndReportsFailure) {
  test::TTestFolder dir;
  const std::string name = dir / "letter.rtf";
  // Takes the first name the save would choose, so it has to move on to the one numbered 2 and
  // leave this file as it is.
  test::WriteAll(dir / "letter_Emergency saving.rtf", "older");
  const TEmergencySaveResult ok = EmergencySave(name, [](const std::string& path) { test::WriteAll(path, "new"); });
  EXPECT_TRUE(ok.Saved);
  EXPECT_EQ(ok.Path, dir / "letter_Emergency saving 2.rtf");
  EXPECT_EQ(test::ReadAll(dir / "letter_Emergency saving.rtf"), "older");
  // The exception must not leave EmergencySave: its text comes back in Error, and no file may
  // remain under the reported path.
  const TEmergencySaveResult bad =
      EmergencySave(name, [](const std::string&) { throw std::runtime_error("disk full"); });
  EXPECT_FALSE(bad.Saved);
  EXPECT_EQ(bad.Error, "disk full");
  EXPECT_FALSE(std::filesystem::exists(bad.Path));
}

}  // namespace
}  // namespace qm
