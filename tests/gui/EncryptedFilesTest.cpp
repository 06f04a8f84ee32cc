// An encrypted document saved and opened through the main window asks for its passwords in the
// program's dialogs.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "gui/dialogs/PasswordDlg.h"
#include "editing/EditCommands.h"
#include "engine/Paragraph.h"
#include "formats/OpenSave.h"
#include "tests/ModelNotation.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/ModalSupport.h"

namespace qm {
namespace {

class EncryptedFilesTest : public test::TMainWindowFixture {};

TEST_F(EncryptedFilesTest, SaveAndOpenAskForThePassword) {
  ASSERT_TRUE(Disp->NewDocument(fmtRtf));
  TDocument& doc = Disp->GetDocs(0);
  ASSERT_TRUE(TypeText(doc, "Locked words"));
  int asked = 0;
  test::WhileModal<TPasswordDlg>([&asked](TPasswordDlg& dlg) {
    ++asked;
    dlg.PasswordEdit()->setText("Sesame42");
    // The second field is filled only where the dialog has one, so the null test must stay.
    if (dlg.RetypedEdit()) dlg.RetypedEdit()->setText("Sesame42");
    dlg.accept();
    return false;
  });
  const std::string path = Dir / "locked.cod";
  ASSERT_EQ(SaveDocumentAs(doc, Disp->FileState(doc), Disp->Context(), path, fmtEncrypted), srDone);
  // Saving asks once: both fields are filled within a single dialog.
  EXPECT_EQ(asked, 1);
  const std::string bytes = test::ReadAll(path);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(bytes.rfind(std::string(kEncryptedSignature), 0), 0u);
  EXPECT_EQ(bytes.find("Locked"), std::string::npos);  // never in the clear
  // Closing leaves the window without documents, so the counts below show what opening alone adds.
  // The reference doc must not be used from here on.
  Disp->CloseDocument(doc);

  // A wrong password is refused; the right one opens the text.
  test::WhileModal<TPasswordDlg>([](TPasswordDlg& dlg) {
    dlg.PasswordEdit()->setText("wrong");
    dlg.accept();
    return false;
  });
  // OpenDocument returns 0 on success. A refused password must give another value and also leave
  // no half-opened document in the list.
  EXPECT_NE(Disp->OpenDocument(path, DetectFormatValue(), 0), 0);
  EXPECT_EQ(Disp->DocCount(), 0);
  test::WhileModal<TPasswordDlg>([](TPasswordDlg& dlg) {
    dlg.PasswordEdit()->setText("Sesame42");
    dlg.accept();
    return false;
  });
  ASSERT_EQ(Disp->OpenDocument(path, DetectFormatValue(), 0), 0);
  ASSERT_EQ(Disp->DocCount(), 1);
  EXPECT_EQ(test::Plain(Disp->GetDocs(0).GetParagraphs(0).Content), "Locked words\x02");
  // The document was created as RTF, but once opened from this file its format is the encrypted
  // one.
  EXPECT_EQ(Disp->GetDocs(0).Format, fmtEncrypted);
}

}  // namespace
}  // namespace qm
