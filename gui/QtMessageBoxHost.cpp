/*
 * Shows the program's messages as modal dialogs owned by the main window and returns the modal
 * result of the button chosen. The tinted dialog falls back to the standard box when it cannot
 * prepare its background, and all boxes run through one helper that restores the keyboard focus.
 * Without a widget application the plain box goes to the headless host, while the other two raise
 * an internal error, having no answer to return.
 */
#include "gui/QtMessageBoxHost.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <map>

#include "gui/QtText.h"
#include "base/Errors.h"
#include "gui/Application.h"
#include "gui/GlassMsgDlg.h"

namespace qm {

namespace {

// The cast also fails for a plain QCoreApplication or QGuiApplication, neither of which can carry
// widgets.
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

// Runs a message box modally. The window that had the keyboard focus gets it back afterwards: without
// a window manager that hands the activation back, it would take keys with no caret shown.
int ExecRestoringFocus(QDialog& box) {
  // The box runs a nested event loop in which the focused widget may be destroyed. The QPointer
  // then becomes null and the restore is skipped.
  const QPointer<QWidget> focus = QApplication::focusWidget();
  const int result = box.exec();
  if (focus && focus->isVisible()) {
    focus->window()->activateWindow();
    focus->setFocus(Qt::ActiveWindowFocusReason);
  }
  return result;
}

}  // namespace

// A hidden main window is not used as parent; the box then stands as a window of its own.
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
  QMessageBox box(QMessageBox::NoIcon, FromAnsi(ApplicationTitle()), BoxText(text), QMessageBox::Ok,
                  Owner());
  box.setTextFormat(Qt::PlainText);
  ExecRestoringFocus(box);
}

int TQtMessageBoxHost::ShowGlassDialog(const TMessageDlgInfo& info) {
  RequireWidgets();
  TGlassForm form(info, Owner());
  // Only where the desktop behind can be shown and the text stands out on it.
  if (!form.PrepareBitmap())
    return ShowStandardDialog(info.Text, static_cast<TMsgDlgType>(info.DlgType), info.Buttons);
  return ExecRestoringFocus(form);
}

// Buttons are added in enum order, and each pointer is stored with its modal result. The value
// returned by exec is ignored, because it does not identify a button added by caption and role.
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
    // Kinds with no Qt counterpart get the program's own caption. For the rest the cast holds
    // because both Qt enums use the same values.
    QPushButton* button = sb == QDialogButtonBox::NoButton
                              ? box.addButton(StandardButtonCaption(kind1), QMessageBox::YesRole)
                              : box.addButton(static_cast<QMessageBox::StandardButton>(sb));
    results[button] = ModalResultOf(kind1);
    // An empty optional equals no kind, so a set without a default or cancel button leaves that
    // choice to Qt.
    if (def == kind1) box.setDefaultButton(button);
    if (esc == kind1) box.setEscapeButton(button);
  }
  ExecRestoringFocus(box);
  // A null or unknown clicked button is not in the map and counts as cancel.
  const auto it = results.find(box.clickedButton());
  return it != results.end() ? it->second : mrCancel;
}

}  // namespace qm
