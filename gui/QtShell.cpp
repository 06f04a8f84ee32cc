/*
 * Opens addresses through the desktop and reports the modifier keys and mouse buttons held.
 * OpenAddress returns 0 on success and otherwise the failure message that PrepareAddress chose,
 * whether the address was refused, failed the scheme check or could not be opened.
 */
#include "gui/QtShell.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "platform/KeyNames.h"
#include "platform/ShellAddress.h"

namespace qm {

int TQtShell::OpenAddress(const std::string& address) {
  const TShellAddress prepared = PrepareAddress(address);
  if (prepared.Kind == TAddressKind::Refused) return prepared.FailureMessage;
  const QUrl url(QString::fromUtf8(prepared.Url.data(), static_cast<qsizetype>(prepared.Url.size())),
                 QUrl::TolerantMode);
  const QString scheme = url.scheme();
  // Checked on the URL as Qt parsed it, so another scheme, such as file, never reaches openUrl.
  // QUrl gives the scheme in lower case, which makes the plain comparison enough.
  const bool allowed = prepared.Kind == TAddressKind::Mail
                           ? scheme == QLatin1String("mailto")
                           : scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                                 scheme == QLatin1String("ftp");
  if (!url.isValid() || !allowed) return prepared.FailureMessage;
  return QDesktopServices::openUrl(url) ? 0 : prepared.FailureMessage;
}

// Qt's modifiers do not tell left from right, so 0xA0 and 0xA1 both answer for either Shift. The
// modifiers are queried from the window system at this moment.
bool TQtShell::IsKeyHeld(int virtualKey) {
  switch (virtualKey) {
    case 0x01: return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case 0x02: return QGuiApplication::mouseButtons() & Qt::RightButton;
    case 0x04: return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    case 0x10: case 0xA0: case 0xA1: return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    case 0x11: case 0xA2: case 0xA3: return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    case 0x12: case 0xA4: case 0xA5: return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    default: return false;
  }
}

// Alt and the middle button add no bit to the result.
int TQtShell::MouseKeyState() {
  const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  int state = 0;
  if (keys & Qt::ShiftModifier) state |= mkShift;
  if (keys & Qt::ControlModifier) state |= mkCtrl;
  if (buttons & Qt::LeftButton) state |= mkLeft;
  if (buttons & Qt::RightButton) state |= mkRight;
  return state;
}

std::string TQtShell::StyleKeyText(uint16_t shortcut) { return ShortcutKeyText(shortcut); }

}  // namespace qm
