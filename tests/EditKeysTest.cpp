// The editing shortcuts: each key reaches the formatting it names, and undo takes it back.
#include "editing/EditKeys.h"

#include <gtest/gtest.h>

#include "platform/KeyCodes.h"
#include "tests/OperationTestSupport.h"

namespace qm {
namespace {

class EditKeysTest : public test::TOperationFixture {};

TEST_F(EditKeysTest, FormattingShortcutsChangeTheSelectionAndUndo) {
  struct TCase {
    int32_t Key;
    uint32_t Shift;
    bool Character;  // a character slot, else a paragraph slot
    int Slot;
    int32_t Expected;
  };
  const TCase cases[] = {
      {'B', ssCtrl, true, caBold, 1},
      {'I', ssCtrl, true, caItalic, 1},
      {'U', ssCtrl, true, caUnderline, 1},
      {vkOemPlus, ssCtrl, true, caScript, 2},          // Ctrl+=: subscript
      {vkOemPlus, ssCtrl | ssShift, true, caScript, 1}, // Ctrl+Shift+=: superscript
      {vkOem6, ssCtrl, true, caSize, 22},           // Ctrl+]: one point larger (half-points)
      {vkOem4, ssCtrl, true, caSize, 18},
      {'E', ssCtrl, false, paAlignment, 1},
      {'R', ssCtrl, false, paAlignment, 2},
      {'J', ssCtrl, false, paAlignment, 3},
      {'M', ssCtrl, false, paLeftIndent, 720},
      {'2', ssCtrl, false, paLineSpacing, 480},
      {'0', ssCtrl, false, paSpaceBefore, 240},
      {'0', ssCtrl | ssShift, false, paSpaceAfter, 240},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.Key << " shift " << c.Shift);
    Set(0, "{s20}Some words here{P}");
    Doc.SetSelection(0, 5, 0, 10);
    const std::string before = test::CanonicalDump(Doc);
    ASSERT_EQ(RunEditKey(Doc, c.Key, c.Shift), ekDone);
    if (c.Character)
      EXPECT_EQ(Doc.CharAttrsAt(TTextPos(0, 6))[c.Slot], c.Expected);
    else
      EXPECT_EQ(Doc.GetParagraphs(0).Attrs[c.Slot], c.Expected);
    ASSERT_EQ(RunEditKey(Doc, 'Z', ssCtrl), ekDone);
    EXPECT_EQ(test::CanonicalDump(Doc), before);
    Undo().ClearUndoPart();
  }
}

TEST_F(EditKeysTest, TypingKeysAndKeysThatAreNotEditing) {
  Set(0, "ab{P}");
  Doc.SetCaretAt(0, 2, NONE);
  EXPECT_TRUE(RunTypedChar(Doc, 'c', false));
  EXPECT_EQ(RunEditKey(Doc, vkReturn, 0), ekDone);
  EXPECT_EQ(RunEditKey(Doc, vkTab, 0), ekDone);
  EXPECT_EQ(Text(), "abc|\x05");
  EXPECT_EQ(RunEditKey(Doc, vkBack, 0), ekDone);
  EXPECT_EQ(RunEditKey(Doc, vkBack, 0), ekDone);
  EXPECT_EQ(Text(), "abc");
  // Alt+Backspace undoes: the tab and the two backspaces after it are one typing step.
  EXPECT_EQ(RunEditKey(Doc, vkBack, ssAlt), ekDone);
  EXPECT_EQ(Text(), "abc|");
  EXPECT_EQ(RunEditKey(Doc, vkInsert, 0), ekToggleOverwrite);
  EXPECT_FALSE(RunTypedChar(Doc, 7, false));
  // Navigation, Escape and shortcuts of other commands are left to the window.
  const int64_t others[][2] = {{vkLeft, 0}, {vkUp, ssShift}, {vkPrior, 0}, {'A', ssCtrl}, {'C', ssCtrl}, {vkEscape, 0}};
  for (const auto& k : others) EXPECT_EQ(RunEditKey(Doc, static_cast<int32_t>(k[0]), static_cast<uint32_t>(k[1])), ekNotMine);
}

}  // namespace
}  // namespace qm
