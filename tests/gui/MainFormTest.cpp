#include "gui/MainForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QUrl>
#include <memory>

#include "formats/DocFormats.h"
#include "base/Errors.h"
#include "base/MessageBox.h"
#include "app/Options.h"
#include "app/TextServices.h"
#include "gui/Application.h"
#include "tests/FontTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/gui/MainWindowFixture.h"

namespace qm {
namespace {

class MainFormTest : public test::TMainWindowFixture {};

TEST_F(MainFormTest, StatusBarPanelsFollowTheActiveDocument) {
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  TDocument& doc = Disp->GetDocs(0);
  ASSERT_EQ(Main->ActiveDocument(), &doc);
  doc.ResolvePos(doc.Caret);
  Main->UpdateControls();
  EXPECT_EQ(Main->PanelText(0), "Page 1 (1)");
  EXPECT_EQ(Main->PanelText(1).rfind("At ", 0), 0u) << Main->PanelText(1);
  EXPECT_NE(Main->PanelText(1).find("Line 1  Col 1"), std::string::npos) << Main->PanelText(1);
  EXPECT_EQ(Main->PanelText(2), "");
  EXPECT_EQ(Main->PanelText(3), "Insert");
  EXPECT_EQ(Main->PanelText(4), "100000");  // a newly created document
  // Icon hints by slot: only shown icons have one.
  EXPECT_EQ(Main->PanelHint(4, 1 + 7), "Newly created document");
  EXPECT_EQ(Main->PanelHint(4, 1 + 15 + 7), "");
  EXPECT_EQ(Main->PanelHint(3), "Insert/Overwrite mode (double click to toggle value)");

  doc.Modified = true;
  Main->PanelDoubleClicked(3);
  Main->UpdateControls();
  EXPECT_EQ(Main->PanelText(2), "Modified");
  EXPECT_EQ(Main->PanelText(3), "Overwrite");

  Disp->CloseDocument(doc);
  Main->UpdateControls();
  for (int i : {0, 1, 2, 3}) EXPECT_EQ(Main->PanelText(i), "") << i;
  Main->PanelDoubleClicked(3);  // nothing without a document
  EXPECT_TRUE(Main->Overwrite());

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
  Main->StepProgress(25);
  EXPECT_EQ(Main->ProgressBar()->value(), 2);
  Main->StepProgress(29);  // still inside the step that 25 began
  EXPECT_EQ(Main->ProgressBar()->value(), 2);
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
    FAIL();
  } catch (const EQuillmar& e) {
    EXPECT_STREQ(e.what(), "Trying to restore statusbar state when it wasn't saved - TMainForm.RestoreStatusBarState");
  }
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
  Main->HandleException("plain failure");
  EXPECT_TRUE(Shown("Exception:\r\nplain failure"));

  const std::string path = Dir / "a.rtf";
  test::WriteAll(path, "{\\rtf1 Alpha\\par}");
  ASSERT_EQ(Disp->OpenDocument(path, DetectFormatValue(), 0), 0);
  TDocument& doc = Disp->GetDocs(0);
  doc.Modified = true;
  Disp->StartCriticalAction(doc);
  Boxes.Calls.clear();
  Boxes.Answers = {mrOk, mrYes};
  Main->HandleException("half-way");
  EXPECT_TRUE(Shown("\"half-way\"\r\nraised while executing sensitive operation"));
  EXPECT_TRUE(Shown("Quillmar could try to save"));
  EXPECT_NE(test::ReadAll(Dir / "a_Emergency saving.rtf").find("Alpha"), std::string::npos);
  EXPECT_EQ(Disp->DocCount(), 0);
  EXPECT_FALSE(Disp->InCriticalAction());
  EXPECT_FALSE(Main->InEmergency());
}

TEST_F(MainFormTest, DroppedFilesOpenAsDocuments) {
  const std::string path = Dir / "dropped.rtf";
  test::WriteAll(path, "{\\rtf1 Dropped\\par}");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Main.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Main.get(), &drop);
  QCoreApplication::processEvents();
  ASSERT_EQ(Disp->DocCount(), 1);
  EXPECT_EQ(Disp->GetDocs(0).FileName, path);
}

// An object whose event handler fails.
class TThrowingObject : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw EQuillmar("handler failed");
    return QObject::event(e);
  }
};

TEST(ApplicationTest, NoExceptionLeavesAnEventHandler) {
  auto* app = dynamic_cast<TApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  std::string reported;
  app->SetExceptionHandler([&](const std::string& text) { reported = text; });
  TThrowingObject object;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));
  EXPECT_EQ(reported, "handler failed");
  app->SetExceptionHandler(nullptr);
}

}  // namespace
}  // namespace qm
