// TApplication: the QApplication of the program. No exception ever leaves an event handler into
// Qt's event loop: notify() catches it and hands its text to the exception handler (by default
// message 430 in an error box); a silent abort ends quietly.
#pragma once

#include <QApplication>
#include <functional>
#include <string>

namespace qm {

class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);

  using TExceptionHandler = std::function<void(const std::string& text)>;
  // Null restores the default (message 430).
  void SetExceptionHandler(TExceptionHandler handler) { FHandler = std::move(handler); }

  bool notify(QObject* receiver, QEvent* event) override;

  // Reports an exception text as notify() does.
  void ReportException(const std::string& text);

private:
  TExceptionHandler FHandler;
  bool FReporting = false;
};

}  // namespace qm
