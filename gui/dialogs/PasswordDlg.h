// The password dialogs of encrypted documents: one field to open a document, two (password and
// retyped password) to give a document a new password. The typed text never stays in the dialog: OK
// moves it into a TSecret and clears the fields.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "formats/EncryptedFormat.h"

class QLineEdit;

namespace qm {

class TPasswordDlg : public QDialog {
  Q_OBJECT

public:
  enum TMode { pmOpen, pmSave };

  TPasswordDlg(TMode mode, QWidget* parent = nullptr);
  ~TPasswordDlg() override;

  TMode Mode() const { return FMode; }
  // The accepted password; empty until OK passed the checks.
  const TSecret& Password() const { return *FPassword; }
  // Moves the accepted password into `password` and wipes the dialog's copy.
  void TakePassword(TSecret& password);

  QLineEdit* PasswordEdit() const { return FPasswordEdit; }
  QLineEdit* RetypedEdit() const { return FRetypedEdit; }  // null when opening

  void accept() override;
  void reject() override;
  void done(int result) override;

private:
  void ClearFields();

  TMode FMode;
  QLineEdit* FPasswordEdit = nullptr;
  QLineEdit* FRetypedEdit = nullptr;
  std::unique_ptr<TSecret> FPassword;
};

// Asks through the password dialogs, modal over parent (may be null).
class TQtPasswordProvider : public IPasswordProvider {
public:
  explicit TQtPasswordProvider(QWidget* parent = nullptr) : FParent(parent) {}
  bool AskOpenPassword(const std::string& fileName, TSecret& password) override;
  bool AskSavePassword(const std::string& docName, TSecret& password) override;

private:
  bool Ask(TPasswordDlg::TMode mode, const std::string& name, TSecret& password);
  QWidget* FParent;
};

}  // namespace qm
