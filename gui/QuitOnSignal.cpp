/*
 * Carries a signal into Qt's event loop: the handler writes a byte to one end of a socket pair,
 * and a notifier on the other end calls OnSignal. The detour is needed because a handler may call
 * only async-signal-safe functions, which closing a window is not.
 */
#include "gui/QuitOnSignal.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

namespace qm {

namespace {
int gSignalFds[2] = {-1, -1};

void HandleSignal(int) {
  const char b = 1;
  // Async-signal-safe; a full pipe only means a close is already pending.
  [[maybe_unused]] ssize_t n = ::write(gSignalFds[0], &b, 1);
}
}  // namespace

TQuitOnSignal::TQuitOnSignal(QWidget* window, QObject* parent) : QObject(parent), FWindow(window) {
  // The pair is process-wide and never closed, so a later object reuses it.
  if (gSignalFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalFds) != 0)
    return;
  FNotifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TQuitOnSignal::OnSignal);
  struct sigaction sa {};
  sa.sa_handler = HandleSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

TQuitOnSignal::~TQuitOnSignal() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
}

void TQuitOnSignal::OnSignal() {
  char buf[16];
  // Empties the non-blocking socket, so several signals in quick succession cause one close.
  while (::read(gSignalFds[1], buf, sizeof buf) > 0) {
  }
  if (FWindow)
    FWindow->close();
  else
    QApplication::quit();
}

}  // namespace qm
