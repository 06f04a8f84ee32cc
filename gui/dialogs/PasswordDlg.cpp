/*
 * Asks for a document password in a modal dialog and hands it to the caller as a TSecret.
 * TQtPasswordProvider builds a TPasswordDlg on the stack, runs it and takes the password once it
 * was accepted. Inside, accept() reads the fields through ReadField, has the password checked and
 * stores it in FPassword; a refused password leaves the dialog open with the field in question
 * selected. Closing goes through done(), which empties the fields, so the text must be read before
 * QDialog::accept() runs.
 */
#include "gui/dialogs/PasswordDlg.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <QVBoxLayout>

#include "formats/OpenSave.h"
#include "gui/QtText.h"
#include "base/MessageBox.h"

namespace qm {
namespace {

// Only characters that have a Windows-1252 byte: any other would turn into '?' and weaken the
// password without a word.
class TAnsiValidator : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    for (const QChar c : input) {
      const QString one(c);
      // One character that Windows-1252 lacks makes the whole input Invalid, and QLineEdit then
      // refuses the edit, a paste included. Half of a surrogate pair is no character on its own,
      // so it is refused without a conversion.
      if (c.isSurrogate() || FromAnsi(ToAnsi(one)) != one) return Invalid;
    }
    return Acceptable;
  }
};

// Zeroes the bytes of a string before it is freed.
void Wipe(std::string& s) {
  // Writes through a volatile pointer must be carried out; plain stores to memory about to be
  // released could be optimized away.
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

void Wipe(QString& s) {
  if (!s.isEmpty()) s.fill(QChar(u'\0'));
  s.clear();
}

// The field's text into a secret; the copies made on the way are wiped.
void ReadField(const QLineEdit* edit, TSecret& secret) {
  QString text = edit->text();
  std::string bytes = ToAnsi(text);
  Wipe(text);
  try {
    secret.Assign(bytes);
  } catch (...) {
    // If Assign throws, the plain bytes are still wiped before the error goes on to the caller.
    Wipe(bytes);
    throw;
  }
  Wipe(bytes);
}

QLineEdit* MakePasswordEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(static_cast<int>(kMaxDialogPasswordLength));
  edit->setValidator(new TAnsiValidator(edit));
  edit->setContextMenuPolicy(Qt::NoContextMenu);
  return edit;
}

}  // namespace

TPasswordDlg::TPasswordDlg(TMode mode, QWidget* parent)
    : QDialog(parent), FMode(mode), FPassword(std::make_unique<TSecret>()) {
  setWindowTitle(tr("Specify Password"));
  auto* layout = new QVBoxLayout(this);
  FPasswordEdit = MakePasswordEdit(this);
  if (mode == pmOpen) {
    auto* label = new QLabel(tr("This document is Password-protected. Specify password:"), this);
    label->setBuddy(FPasswordEdit);
    layout->addWidget(label);
    layout->addWidget(FPasswordEdit);
  } else {
    auto* intro = new QLabel(tr("Please specify the password you would like to use to open this document in "
                                "future (Quillmar passwords are case sensitive)."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    FRetypedEdit = MakePasswordEdit(this);
    auto* form = new QFormLayout;
    form->addRow(tr("&Password:"), FPasswordEdit);
    form->addRow(tr("&Retype Password:"), FRetypedEdit);
    layout->addLayout(form);
    auto* warning = new QLabel(
        tr("Attention! Quillmar uses a very strong type of encryption which cannot be cracked. Safeguard your "
           "password very carefully. If you lose a document password, you will not be able to open that "
           "document and access the information inside. Please be cautious!"),
        this);
    warning->setWordWrap(true);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    layout->addWidget(warning);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TPasswordDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TPasswordDlg::reject);
  layout->addWidget(buttons);
  FPasswordEdit->setFocus();
}

TPasswordDlg::~TPasswordDlg() { ClearFields(); }

void TPasswordDlg::TakePassword(TSecret& password) {
  // The copy comes before the clearing, so the password can be taken once.
  password.CopyFrom(*FPassword);
  FPassword->Clear();
}

void TPasswordDlg::ClearFields() {
  if (FPasswordEdit) FPasswordEdit->clear();
  if (FRetypedEdit) FRetypedEdit->clear();
}

void TPasswordDlg::accept() {
  TSecret password;
  TSecret retyped;
  ReadField(FPasswordEdit, password);
  // In pmOpen mode there is no second field: retyped stays empty and CheckOpenPassword does not
  // get it.
  if (FRetypedEdit) ReadField(FRetypedEdit, retyped);
  const TPasswordCheck check =
      FMode == pmOpen ? CheckOpenPassword(password) : CheckSavePasswords(password, retyped);
  if (check.MessageId != 0) {
    // The box runs its own event loop: the dialog may be gone when it returns.
    QPointer<TPasswordDlg> self(this);
    ShowMessageBox(check.Text(), check.Kind, mbOKSet);
    if (!self) return;
    // Field 1 means the retyped password; for another value, or without that field, the focus goes
    // to the password field. Its text is selected so that typing replaces it.
    QLineEdit* field = check.Field == 1 && FRetypedEdit ? FRetypedEdit : FPasswordEdit;
    field->setFocus();
    field->selectAll();
    return;
  }
  FPassword->CopyFrom(password);
  QDialog::accept();
}

void TPasswordDlg::reject() {
  FPassword->Clear();
  QDialog::reject();
}

void TPasswordDlg::done(int result) {
  // QDialog's accept() and reject() both end in this virtual, so clearing here covers OK, Cancel
  // and Escape.
  ClearFields();
  QDialog::done(result);
}

bool TQtPasswordProvider::AskOpenPassword(const std::string& fileName, TSecret& password) {
  return Ask(TPasswordDlg::pmOpen, fileName, password);
}

bool TQtPasswordProvider::AskSavePassword(const std::string& docName, TSecret& password) {
  return Ask(TPasswordDlg::pmSave, docName, password);
}

bool TQtPasswordProvider::Ask(TPasswordDlg::TMode mode, const std::string& name, TSecret& password) {
  TPasswordDlg dlg(mode, FParent);
  // The title set by the constructor is extended with a dash and the name; an empty name leaves it
  // as it was.
  if (!name.empty()) dlg.setWindowTitle(dlg.windowTitle() + QStringLiteral(" - ") + FromAnsi(FileNameOnly(name)));
  // On cancel, password is left as the caller passed it.
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.TakePassword(password);
  return true;
}

}  // namespace qm
