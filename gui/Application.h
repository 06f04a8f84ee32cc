// TApplication: the QApplication of the program. No exception ever leaves an event handler into
// Qt's event loop: notify() catches it and hands its text to the exception handler (by default
// message 430 in an error box); a silent abort ends quietly.
#pragma once

#include <QApplication>
#include <functional>
#include <string>

namespace qm {

// The application title (message 100, or 125 with the session name), which message boxes and the
// tray show. It is kept here rather than as Qt's application display name, which Qt would append
// to every window title.
void SetApplicationTitle(std::string title);
std::string ApplicationTitle();

// Sets the application title for its lifetime and puts the old one back (Statistics names itself so).
class TApplicationTitleScope {
public:
  explicit TApplicationTitleScope(std::string title) : FSaved(ApplicationTitle()) {
    SetApplicationTitle(std::move(title));
  }
  ~TApplicationTitleScope() { SetApplicationTitle(std::move(FSaved)); }
  TApplicationTitleScope(const TApplicationTitleScope&) = delete;
  TApplicationTitleScope& operator=(const TApplicationTitleScope&) = delete;

private:
  std::string FSaved;
};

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
