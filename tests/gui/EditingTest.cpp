// Typing and the editing shortcuts in a document window, through the main window's wiring.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <memory>
#include <string>

#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "formats/DocFormats.h"
#include "base/MessageBox.h"
#include "app/Options.h"
#include "app/TextServices.h"
#include "gui/MainForm.h"
#include "tests/FontTestSupport.h"
#include "tests/ModelNotation.h"
#include "tests/gui/MainWindowFixture.h"
#include "gui/DocumentForm.h"

namespace qm {
namespace {

// Each test works on one new RTF document and sends its keys to that document's window. The
// expectations read the document model through Text and Dump, not the screen.
class EditingTest : public test::TMainWindowFixture {
protected:
  void SetUp() override {
    TMainWindowFixture::SetUp();
    // A fatal failure in SetUp skips the test body, so the tests can use Doc and Form without
    // checking them.
    ASSERT_TRUE(Disp->NewDocument(fmtRtf));
    Doc = &Disp->GetDocs(0);
    Form = FocusWindowOf(*Doc);
    ASSERT_NE(Form, nullptr);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(Form, key, mods);
  }
  std::string Text() const {
    std::string s;
    for (int32_t i = 0; i < Doc->ParagraphCount(); ++i) s += test::Plain(Doc->GetParagraphs(i).Content) + "|";
    return s;
  }
  // Shows formatting marks such as {b1}, which Text does not, so a change of bold alone is seen
  // only here.
  std::string Dump(int32_t par) const { return test::Dump(Doc->GetParagraphs(par).Content); }

  TDocument* Doc = nullptr;
  TDocumentForm* Form = nullptr;
};

TEST_F(EditingTest, TypeBoldDeleteALineAndUndoTwice) {
  QTest::keyClicks(Form, "Hello brave world");
  Key(Qt::Key_Return);
  QTest::keyClicks(Form, "Second line");
  ASSERT_EQ(Text(), "Hello brave world\x02|Second line\x02|");

  // "brave" bold with Ctrl+B.
  Key(Qt::Key_Up);
  Key(Qt::Key_Home);
  // From the line's start Ctrl+Right passes "Hello " and stops before "brave"; five Shift+Rights
  // then select its five letters.
  Key(Qt::Key_Right, Qt::ControlModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier, 5);
  Key(Qt::Key_B, Qt::ControlModifier);
  const std::string boldDump = Dump(0);
  EXPECT_NE(boldDump.find("{b1}brave{b0}"), std::string::npos) << boldDump;

  // The second line selected and deleted.
  Key(Qt::Key_Down);
  Key(Qt::Key_End);
  // Selects the text without its paragraph mark, so Delete leaves an empty second paragraph,
  // "\x02|".
  Key(Qt::Key_Home, Qt::ShiftModifier);
  Key(Qt::Key_Delete);
  EXPECT_EQ(Text(), "Hello brave world\x02|\x02|");
  EXPECT_TRUE(Doc->Modified);

  // Undo brings the line back, then takes the bold off.
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text(), "Hello brave world\x02|Second line\x02|");
  // Equal to the saved dump: the first undo restored the deleted line and left the older bold step
  // alone.
  EXPECT_EQ(Dump(0), boldDump);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Dump(0).find("{b1}"), std::string::npos) << Dump(0);
  EXPECT_EQ(Text(), "Hello brave world\x02|Second line\x02|");
  // Redo makes it bold again.
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Dump(0), boldDump);
}

TEST_F(EditingTest, BackspaceEnterTabAndOverwrite) {
  QTest::keyClicks(Form, "abcd");
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Tab);
  QTest::keyClicks(Form, "x");
  Key(Qt::Key_Home);
  Key(Qt::Key_Insert);  // overwrite
  // Z replaces "a", then Y goes in after it with overwrite off again: "abc" becomes "Zbc", then
  // "ZYbc". The tab is stored as \x05.
  QTest::keyClicks(Form, "Z");
  Key(Qt::Key_Insert);
  QTest::keyClicks(Form, "Y");
  Key(Qt::Key_End);
  Key(Qt::Key_Return);
  QTest::keyClicks(Form, "e");
  EXPECT_EQ(Text(), "ZYbc\x05x\x02|e\x02|");
  Key(Qt::Key_Left, Qt::NoModifier, 2);  // back into the first paragraph's end
  Key(Qt::Key_Delete);                   // joins the paragraphs
  EXPECT_EQ(Text(), "ZYbc\x05xe\x02|");
}

}  // namespace
}  // namespace qm
