#include "gui/DocumentForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "base/MessageBox.h"
#include "app/Options.h"
#include "app/TextServices.h"
#include "gui/MainForm.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/gui/MainWindowFixture.h"

namespace qm {
namespace {

class DocumentFormTest : public test::TMainWindowFixture {
protected:
  void SetUp() override {
    TMainWindowFixture::SetUp();
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Alpha beta gamma\\par Second\\par";
    for (int i = 0; i < 60; ++i) rtf += " Filler line\\par";
    test::WriteAll(Dir / "a.rtf", rtf + "}");
    ASSERT_EQ(Disp->OpenDocument(Dir / "a.rtf", DetectFormatValue(), 0), 0);
    Doc = &Disp->GetDocs(0);
    Sub = qobject_cast<QMdiSubWindow*>(Main->DocumentWindow(*Doc));
    ASSERT_NE(Sub, nullptr);
    Form = FocusWindowOf(*Doc);
    ASSERT_NE(Form, nullptr);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Form, key, mods); }

  TDocument* Doc = nullptr;
  QMdiSubWindow* Sub = nullptr;
  TDocumentForm* Form = nullptr;
};

TEST_F(DocumentFormTest, KeysMoveTheCaretAndExtendTheSelection) {
  Key(Qt::Key_End);
  EXPECT_EQ(Doc->Caret.Paragraph, 0);
  EXPECT_EQ(Doc->Caret.Offset, 16);
  Key(Qt::Key_Home);
  EXPECT_EQ(Doc->Caret.Offset, 0);
  for (int i = 0; i < 5; ++i) Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(Doc->HasSelection());
  EXPECT_EQ(Doc->SelEnd.Offset, 5);
  Key(Qt::Key_Down);
  EXPECT_EQ(Doc->Caret.Paragraph, 1);
  EXPECT_FALSE(Doc->HasSelection());
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Doc->Caret.Paragraph, Doc->ParagraphCount() - 1);
}

TEST_F(DocumentFormTest, MouseSelectsAWordAndTheCaretIsPaintedOverTheText) {
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Right, Qt::ControlModifier);  // before "beta"
  ASSERT_EQ(Doc->Caret.Offset, 6);
  ASSERT_TRUE(Form->CaretVisibleNow());
  const QPoint inBeta = Form->CaretRect().center() + QPoint(6, 0);
  QTest::mouseDClick(Form, Qt::LeftButton, Qt::NoModifier, inBeta);
  EXPECT_EQ(Doc->SelStart.Offset, 6);
  EXPECT_EQ(Doc->SelEnd.Offset, 10);
  QTest::mouseClick(Form, Qt::LeftButton, Qt::NoModifier, inBeta + QPoint(0, 200));
  EXPECT_FALSE(Doc->HasSelection());

  // The text is on screen: dark pixels in the document area.
  const QImage shot = Form->grab().toImage();
  const TRect area = Form->DocArea();
  int dark = 0;
  for (int y = area.Top; y < area.Bottom; y += 2)
    for (int x = area.Left; x < area.Right; x += 2) dark += qGray(shot.pixel(x, y)) < 80;
  EXPECT_GT(dark, 50);
}

TEST_F(DocumentFormTest, ScrollBarPagesByNinetyPercentOfTheWindow) {
  QScrollBar* bar = Form->VerScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const int before = bar->value();
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  const int step = bar->value() - before;
  EXPECT_NEAR(step, Form->DocArea().Height() * 9 / 10, 2);
  EXPECT_LT(step, bar->pageStep());
}

TEST_F(DocumentFormTest, ClosingAModifiedDocumentAsksFirst) {
  Doc->Modified = true;
  Boxes.Answers = {mrCancel};
  Sub->close();
  QApplication::processEvents();
  EXPECT_EQ(Disp->DocCount(), 1);
  Boxes.Answers = {mrNo};
  Sub->close();
  QApplication::processEvents();
  EXPECT_EQ(Disp->DocCount(), 0);
  EXPECT_EQ(Boxes.Calls.size(), 2u);
}

}  // namespace
}  // namespace qm
