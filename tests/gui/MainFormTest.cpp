/*
 * Drives a real main window through its public methods and through Qt events, then checks what the
 * user would see: panel texts, progress, message boxes, captions and window states. Documents are
 * opened and closed through the dispatcher Disp, and the window shows their state after
 * UpdateControls or after the pending events have run. Boxes answers the message boxes from a
 * script, so a failing action can be followed to its end. The last test does without the window
 * and checks how the application object reports an exception thrown in an event handler.
 */
#include "gui/MainForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProgressBar>
#include <QUrl>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "formats/DocFormats.h"
#include "base/Errors.h"
#include "base/MessageBox.h"
#include "app/CommandIds.h"
#include "platform/Folders.h"
#include "app/Options.h"
#include "app/TextServices.h"
#include "gui/Application.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/gui/MainWindowFixture.h"

namespace qm {
namespace {

// Every TEST_F gets a new window, dispatcher and set of options, so a changed mode or a hidden
// status bar does not reach the next test.
class MainFormTest : public test::TMainWindowFixture {};

TEST_F(MainFormTest, StatusBarPanelsFollowTheActiveDocument) {
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  TDocument& doc = Disp->GetDocs(0);
  ASSERT_EQ(Main->ActiveDocument(), &doc);
  doc.ResolvePos(doc.Caret);
  Main->UpdateControls();
  EXPECT_EQ(Main->PanelText(0), "Page 1 (1)");
  // rfind with position 0 can match only at the start, so this is a prefix test; the measure that
  // follows "At " is left open.
  EXPECT_EQ(Main->PanelText(1).rfind("At ", 0), 0u) << Main->PanelText(1);
  EXPECT_NE(Main->PanelText(1).find("Line 1  Col 1"), std::string::npos) << Main->PanelText(1);
  EXPECT_EQ(Main->PanelText(2), "");
  EXPECT_EQ(Main->PanelText(3), "Insert");
  EXPECT_EQ(Main->PanelText(4), "100000");  // a newly created document
  // Icon hints by slot: only shown icons have one.
  EXPECT_EQ(Main->PanelHint(4, 1 + 7), "Newly created document");
  // 23 is 15 more than the 8 above, which puts it in the next slot; no icon is shown there, so the
  // hint is empty.
  EXPECT_EQ(Main->PanelHint(4, 1 + 15 + 7), "");
  EXPECT_EQ(Main->PanelHint(3), "Insert/Overwrite mode (double click to toggle value)");

  // The flag is set by hand, without an edit, and the double click switches the insert mode; one
  // UpdateControls then brings both to the panels.
  doc.Modified = true;
  Main->PanelDoubleClicked(3);
  Main->UpdateControls();
  EXPECT_EQ(Main->PanelText(2), "Modified");
  EXPECT_EQ(Main->PanelText(3), "Overwrite");

  Disp->CloseDocument(doc);
  Main->UpdateControls();
  for (int i : {0, 1, 2, 3}) EXPECT_EQ(Main->PanelText(i), "") << i;
  Main->PanelDoubleClicked(3);  // nothing without a document
  // The mode is still the one set by the first double click; had the second one toggled it, this
  // would be false.
  EXPECT_TRUE(Main->Overwrite());

  // The window has a minimum size, so asking for 100 x 100 must still leave at least 350 x 256.
  Main->resize(100, 100);
  EXPECT_GE(Main->width(), 350);
  EXPECT_GE(Main->height(), 256);
}

TEST_F(MainFormTest, ProgressInTheStatusBar) {
  Main->StartProgress(250, "Reading");
  EXPECT_EQ(Main->StatusMode(), smTextWithProgress);
  EXPECT_EQ(Main->GetStatusText(), "Reading");
  EXPECT_FALSE(Main->ProgressBar()->isHidden());
  Main->StepProgress(9);  // less than a step (250 / 25 = 10)
  EXPECT_EQ(Main->ProgressBar()->value(), 0);
  // 25 / 10 rounds down to 2 steps.
  Main->StepProgress(25);
  EXPECT_EQ(Main->ProgressBar()->value(), 2);
  Main->StepProgress(29);  // still inside the step that 25 began
  EXPECT_EQ(Main->ProgressBar()->value(), 2);
  // 1000 is far beyond the announced total of 250, and the bar stops at its maximum.
  Main->StepProgress(1000);
  EXPECT_EQ(Main->ProgressBar()->value(), TMainForm::kProgressMax);
  Main->EndProgress(true);
  EXPECT_EQ(Main->StatusMode(), smPanels);
  EXPECT_TRUE(Main->ProgressBar()->isHidden());

  // With the status bar off the progress bar stays hidden.
  Options.CurrentView.StatusBar = false;
  Main->StartProgress(10, "x");
  EXPECT_TRUE(Main->ProgressBar()->isHidden());
  Main->EndProgress(false);
}

TEST_F(MainFormTest, StatusBarStateNestsAndRefusesAnUnmatchedRestore) {
  try {
    Main->RestoreStatusBarState();
    // Reached only when the call above returns without throwing.
    FAIL();
  } catch (const EQuillmar& e) {
    EXPECT_STREQ(e.what(), "Trying to restore statusbar state when it wasn't saved - TMainForm.RestoreStatusBarState");
  }
  // The state to come back to is text mode with "Saved". The first save keeps it, the second only
  // deepens the nesting, so of the two restores the first leaves "Inner" standing and the second
  // brings back "Saved".
  Main->ShowStatusMessage("Saved");
  Main->SaveStatusBarState();
  Main->StartProgress(100, "Working");
  Main->SaveStatusBarState();
  Main->SetStatusText("Inner");
  Main->RestoreStatusBarState();
  EXPECT_EQ(Main->GetStatusText(), "Inner");  // only the outermost restore puts the state back
  Main->RestoreStatusBarState();
  EXPECT_EQ(Main->StatusMode(), smText);
  EXPECT_EQ(Main->GetStatusText(), "Saved");
}

TEST_F(MainFormTest, ExceptionsAreShownAndAFailedCriticalActionSavesACopyAndCloses) {
  // No critical action is running here, so the text is just shown under its heading.
  Main->HandleException("plain failure");
  EXPECT_TRUE(Shown("Exception:\r\nplain failure"));

  const std::string path = Dir / "a.rtf";
  test::WriteAll(path, "{\\rtf1 Alpha\\par}");
  // The 0 is a result code and not an index: a second document opened beside another one returns 0
  // too.
  ASSERT_EQ(Disp->OpenDocument(path, DetectFormatValue(), 0), 0);
  TDocument& doc = Disp->GetDocs(0);
  doc.Modified = true;
  // From here on a failure counts as one that may have left the document half changed, which is
  // what makes HandleException offer the emergency copy.
  Disp->StartCriticalAction(doc);
  // Forgets the box of the plain failure, so that Shown finds only what the next one raises.
  Boxes.Calls.clear();
  // One answer for each box: mrOk for the report of the failure, mrYes for the offer to save.
  Boxes.Answers = {mrOk, mrYes};
  Main->HandleException("half-way");
  EXPECT_TRUE(Shown("\"half-way\"\r\nraised while executing sensitive operation"));
  EXPECT_TRUE(Shown("Quillmar could try to save"));
  // The copy lies beside the original, with the suffix put before the extension.
  EXPECT_NE(test::ReadAll(Dir / "a_Emergency saving.rtf").find("Alpha"), std::string::npos);
  EXPECT_EQ(Disp->DocCount(), 0);
  // Both states must be over once the document is closed, or the next plain exception would be
  // treated as an emergency as well.
  EXPECT_FALSE(Disp->InCriticalAction());
  EXPECT_FALSE(Main->InEmergency());
}

TEST_F(MainFormTest, DroppedFilesOpenAsDocuments) {
  const std::string path = Dir / "dropped.rtf";
  test::WriteAll(path, "{\\rtf1 Dropped\\par}");
  QMimeData data;
  // The events keep only a pointer to data, so it has to outlive both of them.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Main.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Main.get(), &drop);
  // Lets work that the drop has posted run before the documents are counted.
  QCoreApplication::processEvents();
  ASSERT_EQ(Disp->DocCount(), 1);
  EXPECT_EQ(Disp->GetDocs(0).FileName, path);
}

// Closing the active one of two maximised windows leaves the other maximised, and a window that is
// restored gets a proper place of its own.
TEST_F(MainFormTest, TheNextWindowStaysMaximisedAndRestoresToAProperPlace) {
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  QMdiArea* area = Main->MdiArea();
  ASSERT_EQ(area->subWindowList().size(), 2);
  ASSERT_TRUE(area->activeSubWindow()->isMaximized());
  Main->RunCommand(cmCloseDoc);
  QCoreApplication::processEvents();
  ASSERT_EQ(Disp->DocCount(), 1);
  // The second document was the active one and is closed, so index 0 is the one left.
  QMdiSubWindow* left = qobject_cast<QMdiSubWindow*>(Main->DocumentWindow(Disp->GetDocs(0)));
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(area->activeSubWindow(), left);
  EXPECT_TRUE(left->isMaximized());
  // The maximised flag alone would not show a window that kept an old size; it must really fill
  // the viewport.
  EXPECT_EQ(left->size(), area->viewport()->size());
  left->showNormal();
  EXPECT_GT(left->width(), area->viewport()->width() / 2);
  EXPECT_GT(left->height(), area->viewport()->height() / 2);
}

// Window captions follow one rule (a name, not a path that depends on where the file lies), and the
// title of the application stays out of the window titles that Qt makes.
TEST_F(MainFormTest, WindowsAreNamedAlike) {
  // Stands in for the save dialog: it fills in name and format and returns true, as if the user
  // had accepted.
  Disp->Context().ChooseSaveName = [this](TDocument&, std::string& name, int& format) {
    name = Dir / "saved.rtf";
    format = fmtRtf;
    return true;
  };
  // Saved into the current folder, opened from another.
  PushCurrentFolder();
  ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  TDocument& fresh = Disp->GetDocs(0);
  // Both results are kept and asserted only after PopCurrentFolder, because a failing ASSERT
  // leaves the test at once and would skip the way back.
  const int saved = Disp->SaveAs(fresh);
  std::filesystem::create_directory(Dir / "elsewhere");
  test::WriteAll(Dir / "elsewhere/other.rtf", "{\\rtf1 Other\\par}");
  const int opened = Disp->OpenDocument(Dir / "elsewhere/other.rtf", DetectFormatValue(), 0);
  PopCurrentFolder();
  ASSERT_EQ(saved, srDone);
  ASSERT_EQ(opened, 0);
  auto titleOf = [this](int i) { return Main->DocumentWindow(Disp->GetDocs(i))->windowTitle().toStdString(); };
  EXPECT_EQ(titleOf(0), "saved.rtf");
  EXPECT_EQ(titleOf(1), "other.rtf");
  EXPECT_FALSE(QGuiApplication::applicationDisplayName().contains(QStringLiteral("Quillmar 1.0")));
}

// A document that loses parts on opening says so at once.
TEST_F(MainFormTest, OpeningWithDataLossesSaysSo) {
  test::WriteAll(Dir / "table.rtf", "{\\rtf1 Before\\par\\trowd\\cellx1000\\cellx2000 A\\cell B\\cell\\row After\\par}");
  ASSERT_EQ(Disp->OpenDocument(Dir / "table.rtf", DetectFormatValue(), 0), 0);
  EXPECT_EQ(Main->GetStatusText(),
            "\"table.rtf\" was opened with some data losses (tables, footnotes etc.): these parts are not shown as "
            "they are in the file and will not be saved");
  test::WriteAll(Dir / "plain.rtf", "{\\rtf1 Plain\\par}");
  ASSERT_EQ(Disp->OpenDocument(Dir / "plain.rtf", DetectFormatValue(), 0), 0);
  // Without losses the message starts with the file name and a colon instead.
  EXPECT_EQ(Main->GetStatusText().rfind("\"plain.rtf\": ", 0), 0u) << Main->GetStatusText();
}

// An object whose event handler fails.
class TThrowingObject : public QObject {
public:
  bool event(QEvent* e) override {
    // Only User events fail; the rest go to QObject, so Qt can handle the object normally.
    if (e->type() == QEvent::User) throw EQuillmar("handler failed");
    return QObject::event(e);
  }
};

TEST(ApplicationTest, NoExceptionLeavesAnEventHandler) {
  // The cast succeeds only if the test program was started with a TApplication as its application
  // object.
  auto* app = dynamic_cast<TApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  std::string reported;
  app->SetExceptionHandler([&](const std::string& text) { reported = text; });
  TThrowingObject object;
  QEvent event(QEvent::User);
  // The exception must end inside the application's event delivery; the sender sees just false, as
  // for an event nobody handled.
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));
  EXPECT_EQ(reported, "handler failed");
  // The handler refers to the local variable reported, so it has to go before this test returns.
  app->SetExceptionHandler(nullptr);
}

}  // namespace
}  // namespace qm
