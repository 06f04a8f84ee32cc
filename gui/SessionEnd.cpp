#include "gui/SessionEnd.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QString>
#include <csignal>
#include <cstdlib>

#include "base/MessageBox.h"
#include "platform/TempFiles.h"

namespace qm {

namespace {

int gSignalFds[2] = {-1, -1};
TSessionEnd* gSessionEnd = nullptr;
QtMessageHandler gPreviousHandler = nullptr;
bool gAtExitRegistered = false;
bool gEnding = false;

void HandleSignal(int) {
  const char b = 1;
  // Async-signal-safe; a full pipe only means the end is already on its way.
  [[maybe_unused]] ssize_t n = ::write(gSignalFds[0], &b, 1);
}

// Qt reports a broken display connection as a warning, then calls exit(1).
void WatchQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (gPreviousHandler) gPreviousHandler(type, context, message);
  if (gSessionEnd && type != QtDebugMsg && type != QtInfoMsg &&
      (message.contains(QLatin1String("X11 connection broke")) ||
       message.contains(QLatin1String("Wayland connection broke"))))
    gSessionEnd->EndNow();
}

// Whatever else makes the process exit while the window is up (another way of losing the display).
void AtExit() {
  if (gSessionEnd) gSessionEnd->EndNow();
}

}  // namespace

TSessionEnd::TSessionEnd(std::function<void()> writeSafeCopies, QObject* parent)
    : QObject(parent), FWriteSafeCopies(std::move(writeSafeCopies)) {
  gSessionEnd = this;
  if (gSignalFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalFds) == 0) {
    FNotifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSessionEnd::OnSignal);
    struct sigaction sa {};
    sa.sa_handler = HandleSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  }
  gPreviousHandler = qInstallMessageHandler(WatchQtMessages);
  if (!gAtExitRegistered) gAtExitRegistered = std::atexit(AtExit) == 0;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { WriteSafeCopies(); });
}

TSessionEnd::~TSessionEnd() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
  qInstallMessageHandler(gPreviousHandler);
  gPreviousHandler = nullptr;
  if (gSessionEnd == this) gSessionEnd = nullptr;
}

void TSessionEnd::WriteSafeCopies() {
  // No question may hold the end up: failures go to standard error.
  THeadlessMessageBoxHost quiet;
  IMessageBoxHost& previous = MessageBoxHost();
  SetMessageBoxHost(&quiet);
  try {
    if (FWriteSafeCopies) FWriteSafeCopies();
  } catch (...) {
  }
  SetMessageBoxHost(&previous);
}

void TSessionEnd::EndNow() {
  if (!gEnding) {
    gEnding = true;
    WriteSafeCopies();
    RemoveCreatedTempFiles();
  }
  // No destructors: closing the documents now would delete the safe copies just written.
  std::_Exit(0);
}

void TSessionEnd::OnSignal() {
  char buf[16];
  while (::read(gSignalFds[1], buf, sizeof buf) > 0) {
  }
  EndNow();
}

}  // namespace qm
