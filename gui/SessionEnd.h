// The ends of a session that leave no time for questions: SIGTERM, SIGINT and SIGHUP (a logout, a
// kill, Ctrl+C in the terminal) and the loss of the display. Each writes the safe copies of the
// modified documents at once and ends the program with status 0; the next start offers them. The
// desktop's request to commit data before the session ends writes them as well, without ending.
#pragma once

#include <QObject>
#include <functional>

class QSessionManager;
class QSocketNotifier;

namespace qm {

class TSessionEnd : public QObject {
  Q_OBJECT
public:
  // writeSafeCopies writes the safe copies; it must not ask anything. One object at a time.
  explicit TSessionEnd(std::function<void()> writeSafeCopies, QObject* parent = nullptr);
  ~TSessionEnd() override;

  // Writes the safe copies and ends the process (what a signal or a lost display does).
  [[noreturn]] void EndNow();
  // Writes the safe copies and goes on (what the desktop's commit-data request does).
  void WriteSafeCopies();

private:
  void OnSignal();

  std::function<void()> FWriteSafeCopies;
  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace qm
