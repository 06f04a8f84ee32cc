// The template chooser, and the template commands run through the real dialogs.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "gui/dialogs/FileDialogs.h"
#include "gui/dialogs/TemplateDlg.h"
#include "app/DocDispatcher.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/ModalSupport.h"

namespace qm {
namespace {

using test::WhileModal;

// Keeps the order of the rows, so comparing the result checks sorting as well as content.
QStringList Names(const QListWidget& list) {
  QStringList names;
  for (int i = 0; i < list.count(); ++i) names << list.item(i)->text();
  return names;
}

// A failed ASSERT leaves only this helper; the calling test goes on with its old selection.
void Select(TTemplateDlg& dlg, const QString& name) {
  const auto found = dlg.List()->findItems(name, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << name.toStdString();
  dlg.List()->setCurrentItem(found.front());
}

// Gives each test a templates folder with Memo.rtf written by the test, and Plain.rtf known only
// as a built-in because its file is removed. Normal.rtf is expected to be there without the test
// writing it.
class TemplateDlgTest : public test::TMainWindowFixture {
protected:
  void SetUp() override {
    // The tests look for a child widget of QFileDialog, which exists only when Qt draws the dialog
    // itself.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    TMainWindowFixture::SetUp();
    // The trailing slash matters: the tests form paths by appending a file name directly.
    Folder = Dir / "Templates/";
    Disp->SetTemplatesFolder(Folder);
    ASSERT_TRUE(Disp->EnsureTemplatesFolder());
    test::WriteAll(Folder + "Memo.rtf", "{\\rtf1 Memo text\\par}");
    // Comes after EnsureTemplatesFolder, so that a Plain.rtf made there does not survive into the
    // test.
    std::filesystem::remove(Folder + "Plain.rtf");
    Options.LoadSave.UseDocFolder = true;
    Options.LoadSave.DocFolder = Dir.Path + "/";
  }
  std::string Folder;
};

TEST_F(TemplateDlgTest, ListsSelectsDeletesAndChooses) {
  TChooseDocTemplateData data = CreateFromTemplateData();
  data.TemplateName = "Normal.rtf";
  // The callback tells the dialog which template paths are in use; here only Normal.rtf is.
  TTemplateDlg dlg(data, Folder, [this](const std::string& path) { return path == Folder + "Normal.rtf"; });
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Create Document From Template"));
  EXPECT_EQ(dlg.OkButton()->text(), QStringLiteral("Create"));
  EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("Cancel"));
  EXPECT_TRUE(dlg.DeleteButton()->isVisible());
  // Plain.rtf is listed although SetUp removed its file.
  EXPECT_EQ(Names(*dlg.List()), (QStringList{"Memo.rtf", "Normal.rtf", "Plain.rtf"}));
  EXPECT_EQ(dlg.List()->currentItem()->text(), QStringLiteral("Normal.rtf"));

  // A built-in without its file cannot be deleted.
  Select(dlg, QStringLiteral("Plain.rtf"));
  EXPECT_FALSE(dlg.DeleteButton()->isEnabled());
  // An open template is in use.
  Select(dlg, QStringLiteral("Normal.rtf"));
  // With Yes ready as the answer, the file can survive only because the dialog refuses, not
  // because the user declined.
  Boxes.Answers = {mrYes};
  QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
  EXPECT_TRUE(Shown("Cannot delete Document Template \"Normal.rtf\""));
  EXPECT_TRUE(std::filesystem::exists(Folder + "Normal.rtf"));
  // No keeps it; Yes deletes it and the list follows.
  Select(dlg, QStringLiteral("Memo.rtf"));
  ASSERT_TRUE(dlg.DeleteButton()->isEnabled());
  // Forgets the boxes of the refused deletion, so the next check concerns this click alone.
  Boxes.Calls.clear();
  Boxes.Answers = {mrNo};
  QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
  EXPECT_TRUE(Shown("Are you sure you want to completely delete Document Template \"Memo.rtf\"?"));
  EXPECT_EQ(dlg.List()->count(), 3);
  Boxes.Answers = {mrYes};
  QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
  EXPECT_FALSE(std::filesystem::exists(Folder + "Memo.rtf"));
  EXPECT_EQ(Names(*dlg.List()), (QStringList{"Normal.rtf", "Plain.rtf"}));
  // Deleting the current row must leave another one current.
  ASSERT_NE(dlg.List()->currentItem(), nullptr);

  // A double click chooses.
  Select(dlg, QStringLiteral("Plain.rtf"));
  QListWidgetItem* plain = dlg.List()->currentItem();
  // Emits the signal directly, so the test does not depend on where the row is drawn.
  emit dlg.List()->itemDoubleClicked(plain);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The dialog writes the choice back into the record the caller passed in.
  EXPECT_EQ(data.TemplateName, "Plain.rtf");
}

TEST_F(TemplateDlgTest, TheOtherRecordsShowTheirTexts) {
  TChooseDocTemplateData manage = DocumentTemplatesData();
  TTemplateDlg dlg(manage, Folder);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Document Templates"));
  EXPECT_EQ(dlg.OkButton()->text(), QStringLiteral("Edit"));
  EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("Close"));
  QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  // Closing leaves the caller's record without a choice.
  EXPECT_TRUE(manage.TemplateName.empty());

  TChooseDocTemplateData choose = ChooseTemplateData();
  TTemplateDlg chooser(choose, Folder);
  chooser.show();
  EXPECT_FALSE(chooser.DeleteButton()->isVisible());
  EXPECT_EQ(chooser.OkButton()->text(), QStringLiteral("Choose"));
}

TEST_F(TemplateDlgTest, CreateFromTemplateAndEditATemplate) {
  // 105: the last template used is offered first; the new document takes its text.
  Options.Internal.LastUsedDocTemplate = "Memo.rtf";
  QString offered;
  // The handler is set up before the command runs, because the command blocks in the dialog until
  // it closes. Returning false ends the handler's work; returning true keeps it for another round.
  WhileModal<TTemplateDlg>([&](TTemplateDlg& d) {
    offered = d.List()->currentItem() ? d.List()->currentItem()->text() : QString();
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    return false;
  });
  ASSERT_TRUE(RunCreateFromTemplate(Main.get(), *Disp));
  EXPECT_EQ(offered, QStringLiteral("Memo.rtf"));
  ASSERT_EQ(Disp->DocCount(), 1);
  // Compares only the first nine characters, the length of "Memo text", so whatever follows them
  // does not matter.
  EXPECT_EQ(Disp->GetDocs(0).GetParagraphs(0).PlainText.View().substr(0, 9), "Memo text");
  // The new document gets a fresh name and counts as untitled, so it is not tied to the template's
  // file.
  EXPECT_EQ(FileNameOnly(Disp->GetDocs(0).FileName), "Doc01.rtf");
  EXPECT_TRUE(Disp->GetDocs(0).StateFlag(dsUntitled));

  // Another choice is remembered; cancelling makes nothing.
  WhileModal<TTemplateDlg>([](TTemplateDlg& d) {
    Select(d, QStringLiteral("Plain.rtf"));
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    return false;
  });
  ASSERT_TRUE(RunCreateFromTemplate(Main.get(), *Disp));
  // SetUp removed the file of Plain.rtf, so this also shows that a built-in can be chosen without
  // one.
  EXPECT_EQ(Options.Internal.LastUsedDocTemplate, "Plain.rtf");
  EXPECT_EQ(Disp->GetDocs(1).PageParams.MarginLeft, 1134);
  WhileModal<TTemplateDlg>([](TTemplateDlg& d) {
    d.reject();
    return false;
  });
  EXPECT_FALSE(RunCreateFromTemplate(Main.get(), *Disp));
  EXPECT_EQ(Disp->DocCount(), 2);

  // 125: the template itself opens, off the recent list.
  WhileModal<TTemplateDlg>([](TTemplateDlg& d) {
    Select(d, QStringLiteral("Memo.rtf"));
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    return false;
  });
  ASSERT_TRUE(RunDocumentTemplates(Main.get(), *Disp));
  ASSERT_EQ(Disp->DocCount(), 3);
  // Here the document keeps the template's own path, unlike the Doc01.rtf made from the same
  // template above.
  EXPECT_EQ(Disp->GetDocs(2).FileName, Folder + "Memo.rtf");
  EXPECT_EQ(Disp->MemorizedDocCount(), 0);
  EXPECT_EQ(Main->ActiveDocument(), &Disp->GetDocs(2));
}

TEST_F(TemplateDlgTest, SaveAsTemplateStartsInTheFolderAndAsksAgainOutsideIt) {
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  TDocument& doc = Disp->GetDocs(0);
  std::vector<QString> folders;
  int shown = 0;
  WhileModal<QFileDialog>([&](QFileDialog& d) {
    // Finds the name field by the object name Qt gives it. If it is not there, this may be a
    // different dialog or one not ready, so the handler stays for another try.
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return true;
    folders.push_back(d.directory().absolutePath());
    ++shown;
    // The first round types a path outside the templates folder, which must be refused. The second
    // types the bare name Letter, which must end up as Letter.rtf inside it.
    edit->setText(PathToQt(shown == 1 ? Dir / "outside.rtf" : std::string("Letter")));
    // QFileDialog makes accept protected, but it is public in QDialog; the call is virtual, so the
    // file dialog's own version still runs.
    static_cast<QDialog&>(d).accept();
    // True after the first dialog keeps the handler for the second one; false after that ends it.
    return shown < 2;
  });
  EXPECT_EQ(RunSaveAsTemplate(Main.get(), *Disp, doc), srDone);
  EXPECT_EQ(shown, 2);
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders.front(), PathToQt(Dir / "Templates"));
  EXPECT_TRUE(Shown("Document Templates should be saved to this folder"));
  EXPECT_FALSE(std::filesystem::exists(Dir / "outside.rtf"));
  EXPECT_TRUE(std::filesystem::exists(Folder + "Letter.rtf"));
  // Saving as a template must not rename the open document.
  EXPECT_EQ(FileNameOnly(doc.FileName), "Doc01.rtf");  // a copy
}

TEST_F(TemplateDlgTest, OpenDialogRemembersTheFolder) {
  test::WriteAll(Dir / "a.rtf", "{\\rtf1 A\\par}");
  WhileModal<QFileDialog>([&](QFileDialog& d) {
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return true;
    // The bare name is resolved against the folder passed to RunOpenDocumentDialog.
    edit->setText(QStringLiteral("a.rtf"));
    static_cast<QDialog&>(d).accept();
    return false;
  });
  ASSERT_TRUE(RunOpenDocumentDialog(Main.get(), *Disp, Dir.Path));
  ASSERT_EQ(Disp->DocCount(), 1);
  EXPECT_EQ(Disp->GetDocs(0).FileName, Dir / "a.rtf");
  // The history holds the folder with a trailing slash, though it was passed in without one being
  // added.
  EXPECT_EQ(Disp->FolderHistory(fhOpen).Strings(), std::vector<std::string>{Dir.Path + "/"});
}

}  // namespace
}  // namespace qm
