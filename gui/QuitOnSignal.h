// Turns SIGTERM, SIGINT and SIGHUP into an orderly close of the main window, so that a session
// end or a kill from a terminal goes through the normal shutdown (options saved, files closed).
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace qm {

class TQuitOnSignal : public QObject {
  Q_OBJECT
public:
  // Closes `window` (or quits the application when it is null) when a signal arrives.
  explicit TQuitOnSignal(QWidget* window, QObject* parent = nullptr);
  ~TQuitOnSignal() override;

private:
  void OnSignal();

  QWidget* FWindow;
  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace qm
