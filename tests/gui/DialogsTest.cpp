/*
 * Drives the password, coding and file dialogs through their widgets and checks what they hand
 * back to the program. Message boxes go to a scripted host that records their text and gives
 * prepared answers, so nothing waits for a user. Some tests build a dialog and call accept() on it
 * directly. Where the code under test runs the dialog modally, a callback has to be set up with
 * WhileModal before the blocking call, and it then fills in and closes the dialog from inside that
 * call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <string>

#include "gui/dialogs/CodingChoiceDlg.h"
#include "gui/dialogs/FileDialogs.h"
#include "gui/dialogs/PasswordDlg.h"
#include "formats/CodingManager.h"
#include "formats/DocFormats.h"
#include "base/MessageBox.h"
#include "tests/gui/ModalSupport.h"

namespace qm {
namespace {

class DialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) GTEST_SKIP() << "needs the test program's QApplication";
    // Qt's own file dialog is made of widgets that a test can find and fill in; a native one would
    // offer no such children.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
  }
  TScriptedMessageBoxHost Host;
  // The scope takes a reference to Host, so Host must be declared first. It is then also destroyed
  // last.
  TMessageBoxHostScope HostScope{Host};
};

using test::WhileModal;

bool Holds(const TSecret& secret, std::string_view expected) {
  bool same = false;
  // The secret's bytes are reached only inside the callback, so the comparison is made there and
  // just the answer leaves it. Comparing views also compares lengths, so a matching prefix is not
  // enough.
  secret.Use([&](const char* data, size_t size) { same = std::string_view(data, size) == expected; });
  return same;
}

TEST_F(DialogsTest, SavePasswordChecksKeepTheDialogOpen) {
  struct Case {
    const char* password;
    const char* retyped;
    const char* message;  // part of the text shown; null: accepted
    int field;            // 0 password, 1 retyped
  } cases[] = {
      {"", "", "non-blank", 0},
      {"Secret7", "Secret7", "shorter than 8", 0},
      {"Secret78", "", "retype", 1},
      {"Secret78", "secret78", "must be the same", 1},
      {"Secret78", "Secret78", nullptr, 0},
  };
  for (const Case& c : cases) {
    Host.Calls.clear();
    TPasswordDlg dlg(TPasswordDlg::pmSave);
    dlg.PasswordEdit()->setText(c.password);
    dlg.RetypedEdit()->setText(c.retyped);
    dlg.accept();
    if (!c.message) {
      EXPECT_TRUE(Host.Calls.empty());
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      EXPECT_TRUE(Holds(dlg.Password(), c.password));
      // Accepting moves the password into the secret and leaves both edit fields empty.
      EXPECT_TRUE(dlg.PasswordEdit()->text().isEmpty());
      EXPECT_TRUE(dlg.RetypedEdit()->text().isEmpty());
      continue;
    }
    ASSERT_EQ(Host.Calls.size(), 1u) << c.message;
    EXPECT_NE(Host.Calls[0].Text.find(c.message), std::string::npos) << Host.Calls[0].Text;
    EXPECT_NE(dlg.result(), QDialog::Accepted) << c.message;
    EXPECT_TRUE(dlg.Password().Empty());
    // The dialog is never shown, so no widget has real keyboard focus. focusWidget() still names
    // the child that last asked for it, which is where the user would continue typing.
    EXPECT_EQ(dlg.focusWidget(), c.field == 1 ? dlg.RetypedEdit() : dlg.PasswordEdit()) << c.message;
  }
}

TEST_F(DialogsTest, OpenPasswordTakesAnyNonEmptyText) {
  TPasswordDlg dlg(TPasswordDlg::pmOpen);
  EXPECT_EQ(dlg.RetypedEdit(), nullptr);
  EXPECT_EQ(dlg.PasswordEdit()->echoMode(), QLineEdit::Password);
  dlg.accept();
  ASSERT_EQ(Host.Calls.size(), 1u);
  EXPECT_NE(Host.Calls[0].Text.find("non-blank"), std::string::npos);
  // Characters without a byte in the program's coding cannot be typed.
  dlg.PasswordEdit()->insert(QStringLiteral("x\u00e9"));
  // insert() runs the field's validation, as typing does, whereas setText() would bypass it. The
  // Cyrillic letter is refused and the text before it stays. The two characters left are then
  // accepted, since opening has no minimum length.
  dlg.PasswordEdit()->insert(QStringLiteral("\u0416"));
  EXPECT_EQ(dlg.PasswordEdit()->text(), QStringLiteral("x\u00e9"));
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(Holds(dlg.Password(), "x\xE9"));
}

TEST_F(DialogsTest, ProviderAsksThroughTheDialog) {
  TQtPasswordProvider provider;
  TSecret password;
  WhileModal<TPasswordDlg>([](TPasswordDlg& dlg) {
    dlg.PasswordEdit()->setText("Secret78");
    dlg.RetypedEdit()->setText("Secret78");
    dlg.accept();
    return false;
  });
  ASSERT_TRUE(provider.AskSavePassword("/tmp/doc.cod", password));
  EXPECT_TRUE(Holds(password, "Secret78"));

  TSecret none;
  WhileModal<TPasswordDlg>([](TPasswordDlg& dlg) {
    dlg.PasswordEdit()->setText("typed");
    dlg.reject();
    return false;
  });
  // Text was typed before the cancel, so the empty secret shows that a rejected dialog passes
  // nothing on.
  EXPECT_FALSE(provider.AskOpenPassword("/tmp/doc.cod", none));
  EXPECT_TRUE(none.Empty());
}

TEST_F(DialogsTest, CodingPreviewFollowsTheSelection) {
  TCodingManager codings(nullptr, 1252);
  const std::string sample = "caf\xC3\xA9\r\nx\n\ny";
  const int detected = codings.DetectCoding(sample, true);
  ASSERT_EQ(detected, codings.Utf8Coding());
  TCodingChoiceDlg dlg(codings, sample, detected, true);
  EXPECT_EQ(dlg.List()->count(), codings.CodingCount());
  EXPECT_EQ(dlg.Coding(), detected);
  // The preview shows a single line break both for "\r\n" and for the two line feeds in a row. In
  // the coding of row 0 below, the two bytes of the accented letter appear as two separate
  // characters.
  EXPECT_EQ(dlg.PreviewEdit()->toPlainText(), QStringLiteral("caf\u00e9\nx\ny"));
  dlg.List()->setCurrentRow(0);
  EXPECT_EQ(dlg.PreviewEdit()->toPlainText(), QStringLiteral("caf\u00c3\u00a9\nx\ny"));
  EXPECT_EQ(dlg.Format(), TCodingManager::CodingToFormat(0));
  dlg.PreviewCheck()->setChecked(false);
  EXPECT_TRUE(dlg.PreviewEdit()->toPlainText().isEmpty());
  EXPECT_FALSE(dlg.PreviewEnabled());
}

TEST_F(DialogsTest, FiltersAndNames) {
  int count = 0;
  EXPECT_EQ(QtFileFilter("A (*.a)|*.a|B|*.b;*.c|All Files (*.*)|*.*", &count),
            QStringLiteral("A (*.a);;B (*.b *.c);;All Files (*)"));
  EXPECT_EQ(count, 3);
  struct Case {
    const char* typed;
    int format;
    const char* written;
  } cases[] = {{"/d/a.", fmtRtf, "/d/a"}, {"/d/a", fmtRtf, "/d/a.rtf"}, {"/d/a", fmtEncrypted, "/d/a.cod"},
               {"/d/a.txt", fmtRtf, "/d/a.txt"}};
  for (const Case& c : cases) EXPECT_EQ(SaveNameAsWritten(c.typed, c.format), c.written) << c.typed;
}

TEST_F(DialogsTest, OpenDialogGivesFilesAndFormat) {
  QTemporaryDir dir;
  for (const char* n : {"a.rtf", "b.txt"}) {
    QFile f(dir.filePath(n));
    // The files must exist, because the dialog's ExistingFiles mode does not accept names it
    // cannot find.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  auto dlg = MakeOpenDocumentDialog(nullptr, PathFromQt(dir.path()));
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Open Document"));
  EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFiles);
  const QStringList filters = dlg->nameFilters();
  ASSERT_EQ(filters.size(), DocFormatCount() + 1);

  dlg->selectNameFilter(filters.back());
  WhileModal<QFileDialog>([](QFileDialog& d) {
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return true;
    edit->setText(QStringLiteral("\"a.rtf\" \"b.txt\""));
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own checks still run.
    static_cast<QDialog&>(d).accept();
    return false;
  });
  ASSERT_EQ(dlg->exec(), QDialog::Accepted);
  TOpenDialogResult result = OpenDialogResult(*dlg);
  ASSERT_EQ(result.Files.size(), 2u);
  EXPECT_EQ(result.Files[0], PathFromQt(dir.filePath("a.rtf")));
  EXPECT_EQ(result.Format, DetectFormatValue());

  // Filters stand in the order of the format numbers, with the detecting one added at the end, so
  // a format's number is also the index of its filter.
  dlg->selectNameFilter(filters[fmtWindowsWrite]);
  EXPECT_EQ(OpenDialogResult(*dlg).Format, fmtWindowsWrite);
}

TEST_F(DialogsTest, SaveAsAsksBeforeReplacingTheFileAsWritten) {
  QTemporaryDir dir;
  {
    QFile f(dir.filePath("doc.cod"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const std::string proposed = PathFromQt(dir.filePath("doc"));
  auto dlg = MakeSaveAsDialog(nullptr, "Save Document As...", proposed, fmtEncrypted);
  std::string name;
  int format = fmtRtf;
  SaveAsDialogResult(*dlg, name, format);
  EXPECT_EQ(format, fmtEncrypted);
  EXPECT_EQ(name, proposed);

  // "doc" is written as "doc.cod", which exists: No shows the dialog again, Yes takes the name.
  Host.Answers = {mrNo, mrYes};
  int shown = 0;
  WhileModal<QFileDialog>([&shown](QFileDialog& d) {
    ++shown;
    static_cast<QDialog&>(d).accept();
    // Returning true keeps the callback in place for the second showing, after the answer No;
    // returning false ends it. The count then proves that the dialog came back exactly once.
    return shown < 2;
  });
  name = proposed;
  format = fmtEncrypted;
  ASSERT_TRUE(ExecSaveAsDialog(nullptr, "Save Document As...", name, format));
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(Host.Calls.size(), 2u);
  EXPECT_NE(Host.Calls[0].Text.find("doc.cod"), std::string::npos);
  // The caller gets the name as chosen, without the extension, although the question was about
  // "doc.cod".
  EXPECT_EQ(name, proposed);
  EXPECT_EQ(format, fmtEncrypted);

  // Cancel gives nothing.
  WhileModal<QFileDialog>([](QFileDialog& d) {
    d.reject();
    return false;
  });
  EXPECT_FALSE(ExecSaveAsDialog(nullptr, "Save Document As...", name, format));
}

}  // namespace
}  // namespace qm
