#include "gui/QtMessageBoxHost.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <map>

#include "gui/QtText.h"
#include "base/Errors.h"
#include "gui/GlassMsgDlg.h"

namespace qm {

namespace {

bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void RequireWidgets() {
  if (!HaveWidgets()) RaiseInternalError("No widget application to show a message", "TQtMessageBoxHost");
}

// Message text for a box: plain text, CR LF as LF.
QString BoxText(const std::string& text) {
  QString s = FromAnsi(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

QMessageBox::Icon IconOf(TMsgDlgType kind) {
  switch (kind) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QWidget* TQtMessageBoxHost::Owner() const {
  return FMainWindow && FMainWindow->isVisible() ? FMainWindow.data() : nullptr;
}

bool TQtMessageBoxHost::IsShuttingDown() { return FShuttingDown || QCoreApplication::closingDown(); }

void TQtMessageBoxHost::BringToFront() {
  if (!FMainWindow || !FMainWindow->isVisible()) return;
  FMainWindow->raise();
  FMainWindow->activateWindow();
}

bool TQtMessageBoxHost::IsMainWindowVisible() { return FMainWindow && FMainWindow->isVisible(); }

void TQtMessageBoxHost::HideMainWindow() {
  if (FMainWindow) FMainWindow->hide();
}

void TQtMessageBoxHost::ShowPlainBox(const std::string& text) {
  if (!HaveWidgets()) {
    THeadlessMessageBoxHost().ShowPlainBox(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), BoxText(text), QMessageBox::Ok,
                  Owner());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

int TQtMessageBoxHost::ShowGlassDialog(const TMessageDlgInfo& info) {
  RequireWidgets();
  return TGlassForm::Execute(info, Owner());
}

int TQtMessageBoxHost::ShowStandardDialog(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons) {
  RequireWidgets();
  QMessageBox box(IconOf(kind), MessageKindCaption(kind), BoxText(text), QMessageBox::NoButton, Owner());
  box.setTextFormat(Qt::PlainText);  // file names and other user text are never markup
  std::map<QAbstractButton*, int> results;
  const std::optional<TMsgDlgBtn> def = DefaultButtonOf(buttons);
  const std::optional<TMsgDlgBtn> esc = CancelButtonOf(buttons);
  for (int k = 0; k < kMsgDlgBtnCount; ++k) {
    const auto kind1 = static_cast<TMsgDlgBtn>(k);
    if (!HasButton(buttons, kind1)) continue;
    const QDialogButtonBox::StandardButton sb = StandardButtonOf(kind1);
    QPushButton* button = sb == QDialogButtonBox::NoButton
                              ? box.addButton(StandardButtonCaption(kind1), QMessageBox::YesRole)
                              : box.addButton(static_cast<QMessageBox::StandardButton>(sb));
    results[button] = ModalResultOf(kind1);
    if (def == kind1) box.setDefaultButton(button);
    if (esc == kind1) box.setEscapeButton(button);
  }
  box.exec();
  const auto it = results.find(box.clickedButton());
  return it != results.end() ? it->second : mrCancel;
}

}  // namespace qm
