/*
 * Catches what event handlers throw and reports it once. notify wraps each delivery and passes a
 * text to ReportException, which calls the installed handler or falls back to message 430. The
 * title functions share one string, replaced by message 100 while it is empty.
 */
#include "gui/Application.h"

#include <cstdio>
#include <exception>
#include <new>

#include "base/Errors.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"
#include "base/Utils.h"

namespace qm {

namespace {
std::string& Title() {
  static std::string title;
  return title;
}
}  // namespace

void SetApplicationTitle(std::string title) { Title() = std::move(title); }

std::string ApplicationTitle() { return Title().empty() ? Msg(100) : Title(); }

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const EAbort&) {
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so it must be caught before it to get its own text.
    ReportException(OutOfMemoryText().empty() ? std::string("Out Of Memory") : OutOfMemoryText());
  } catch (const std::exception& e) {
    ReportException(e.what());
  } catch (...) {
    ReportException("Unknown exception");
  }
  // An event whose handler threw counts as not handled.
  return false;
}

void TApplication::ReportException(const std::string& text) {
  if (FReporting) {
    // A failure while the last one is being shown: no second box.
    std::fprintf(stderr, "Quillmar: %s\n", Win1252ToUtf8(text).c_str());
    return;
  }
  FReporting = true;
  try {
    if (FHandler)
      FHandler(text);
    else
      ShowError(FormatMsg(430, text));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Quillmar: %s\n", Win1252ToUtf8(e.what()).c_str());
  } catch (...) {
  }
  // Reached on every path past the guard, since both catches swallow what the handler throws.
  FReporting = false;
}

}  // namespace qm
