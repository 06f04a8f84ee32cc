/*
 * Runs a document window inside the real main window and checks its caret, selection, scrolling,
 * painting, closing and zoom. The fixture writes a small RTF file, opens it through the dispatcher
 * and keeps pointers to the document, its MDI frame and the form. Tests send keys and mouse events
 * to the form or commands to the main window, and then read the result from the document and its
 * view. Work that Qt puts off, such as closing and repainting, needs processEvents() before it can
 * be checked.
 */
#include "gui/DocumentForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "base/MessageBox.h"
#include "app/CommandIds.h"
#include "app/Options.h"
#include "app/TextServices.h"
#include "base/NumberConv.h"
#include "engine/DocumentView.h"
#include "gui/MainForm.h"
#include "gui/QtMessageBoxHost.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/gui/MainWindowFixture.h"

namespace qm {
namespace {

class DocumentFormTest : public test::TMainWindowFixture {
protected:
  void SetUp() override {
    // The base fixture has to be set up first, since the lines below use its directory, dispatcher
    // and main window.
    TMainWindowFixture::SetUp();
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Alpha beta gamma\\par Second\\par";
    // The filler makes the document taller than the window and longer than a page, which the
    // scroll bar and whole-page tests depend on.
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
  // "Alpha beta gamma" has 16 characters, so End stops at offset 16, before the paragraph's end
  // mark.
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
  // The caret stands at the left edge of the "b", so a few pixels to the right lie inside the
  // word. The double click must then select offsets 6 to 10, without the space that follows.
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
  // Looking at every second pixel both ways is enough to tell drawn text from an empty area and
  // keeps the loop short.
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
  // A step smaller than pageStep shows that the form sets the distance itself, as QScrollBar alone
  // would move by a full page step.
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
  // The window goes away through the event loop, so the document count is read only after the
  // events have run.
  QApplication::processEvents();
  EXPECT_EQ(Disp->DocCount(), 0);
  EXPECT_EQ(Boxes.Calls.size(), 2u);
}

// Counts the paints of a widget.
class TPaintCounter : public QObject {
public:
  explicit TPaintCounter(QWidget* w) { w->installEventFilter(this); }
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Paints;
    // Returning false lets the event go on to the widget, so counting does not stop the painting.
    return false;
  }
};

// At rest a focused window only blinks its caret: a paint per blink, not a paint that asks for the
// next one.
TEST_F(DocumentFormTest, AtRestOnlyTheCaretBlinks) {
  ASSERT_TRUE(Form->CaretVisibleNow());
  // Paints left over from opening the window are worked off before the counter exists, so they do
  // not count as paints at rest.
  QApplication::processEvents();
  TPaintCounter counter(Form);
  int phaseChanges = 0;
  bool drawn = Form->CaretDrawnNow();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 2000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (Form->CaretDrawnNow() != drawn) {
      drawn = !drawn;
      ++phaseChanges;
    }
  }
  const int flash = QApplication::cursorFlashTime();
  // cursorFlashTime() covers a full on and off cycle, so the caret changes every half of it: 1000
  // ms gives 2000 / 500 = 4 changes. Zero or less means no blinking and would otherwise be divided
  // by.
  const int blinks = flash > 0 ? 2000 / (flash / 2) : 0;
  EXPECT_GE(phaseChanges, blinks - 1);
  EXPECT_LE(counter.Paints, blinks + 2) << "paints in 2 s";
  EXPECT_TRUE(Form->CaretVisibleNow());
}

// The Statistics message box: its caption names it, it shows the file's size, and the caret is back
// in the window when it closes; keys bring the caret back even where the focus-in never came.
TEST_F(DocumentFormTest, StatisticsShowTheFileSizeAndGiveTheCaretBack) {
  Main->RunCommandOn(*Doc, cmDocStatistics);
  const auto size = static_cast<int64_t>(std::filesystem::file_size(Dir / "a.rtf"));
  ASSERT_GT(size, 1000);
  EXPECT_TRUE(Shown("File size: " + FormatGrouped(static_cast<double>(size)) + " bytes"));

  TQtMessageBoxHost host;
  host.SetMainWindow(Main.get());
  SetMessageBoxHost(&host);
  QString caption;
  // The command blocks while its box is open, so the timer is started beforehand and fires inside
  // the box's own event loop, where it reads the caption and closes the box.
  QTimer::singleShot(100, [&caption] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      caption = box->windowTitle();
      QTest::keyClick(box, Qt::Key_Escape);
    }
  });
  Main->RunCommandOn(*Doc, cmDocStatistics);
  // The Qt host is local to this test, so the fixture's host is put back before it goes out of
  // scope.
  SetMessageBoxHost(&Boxes);
  QApplication::processEvents();
  EXPECT_EQ(caption.toStdString(), "Information \u2014 Document Statistics");
  EXPECT_TRUE(Form->hasFocus());
  EXPECT_TRUE(Form->CaretVisibleNow());

  // Only the form is told that focus was lost; no focus-in follows. The key press alone has to
  // bring the caret back.
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(Form, &out);
  ASSERT_FALSE(Form->CaretVisibleNow());
  Key(Qt::Key_Right);
  EXPECT_TRUE(Form->CaretVisibleNow());
}

// The zoom modes that fit whole pages, and the preview, show page 1 whole from its top.
TEST_F(DocumentFormTest, WholePageAndPreviewShowTheFirstPageWhole) {
  TDocumentView* view = Form->View();
  Key(Qt::Key_End, Qt::ControlModifier);  // lays out every page
  ASSERT_GT(Doc->PageCount(), 1);
  auto firstPageShown = [&] {
    // The page rectangle is converted to window coordinates, so the comparison takes in both
    // scroll position and zoom.
    const TRect page = view->ToWindow(view->PageRect(0));
    const TRect area = Form->DocArea();
    return page.Top >= area.Top && page.Bottom <= area.Bottom && page.Left >= area.Left && page.Right <= area.Right;
  };
  // As after opening: scrolled down to the text, the page's top margin out of sight.
  Key(Qt::Key_Home, Qt::ControlModifier);
  view->ScrollTo({view->Scroll.X, 80});
  // The page must be partly hidden beforehand; otherwise the checks after the command would pass
  // even if it did nothing.
  ASSERT_FALSE(firstPageShown());
  Main->RunCommandOn(*Doc, cmZoomWholePage);
  EXPECT_EQ(Doc->ZoomMode, zmWholePage);
  EXPECT_TRUE(firstPageShown()) << "scroll " << view->Scroll.Y;

  // Going back to 100 percent and scrolling down again undoes the whole-page view, so the preview
  // has to bring the page into sight by itself.
  Main->RunCommandOn(*Doc, cmZoom100);
  view->ScrollTo({view->Scroll.X, 80});
  Main->RunCommandOn(*Doc, cmPreview);
  ASSERT_TRUE(Doc->PreviewMode);
  EXPECT_TRUE(firstPageShown()) << "scroll " << view->Scroll.Y;
  Main->RunCommandOn(*Doc, cmPreview);
}

}  // namespace
}  // namespace qm
