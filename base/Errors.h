// Exception kinds shared by the whole program.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

// Every failure the program reports carries its text (Windows-1252 bytes, like all program texts).
class EQuillmar : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Unwinds without any message.
class EAbort : public EQuillmar {
public:
  EAbort() : EQuillmar("Operation aborted") {}
};

// Raised on allocation failure; its text is message 200, cached at start-up.
class EOutOfMemory : public EQuillmar {
public:
  EOutOfMemory();
};

// Bad number text ("Invalid integer constant").
class EConvertError : public EQuillmar {
public:
  using EQuillmar::EQuillmar;
};

// Sets the text that EOutOfMemory carries (message 200, looked up once at start-up).
void SetOutOfMemoryText(std::string text);
const std::string& OutOfMemoryText();

// Internal error text: what + " - " + where (where is "Class.Method" or a longer call path).
[[noreturn]] void RaiseInternalError(std::string_view what, std::string_view where);

// subject + " index is out of bounds (" + subject + " invalid index: " + index + ", " + subject +
// " count: " + count + ") - " + cls + "." + method; without class and dot when cls is empty.
std::string IndexErrorText(std::string_view subject, int64_t index, int64_t count, std::string_view method,
                           std::string_view cls);
[[noreturn]] void RaiseIndexError(std::string_view subject, int64_t index, int64_t count, std::string_view method,
                                  std::string_view cls);

// ---- Failures the system reports ----

// The system's reason for an errno value, in English whatever the locale ("No space left on device");
// "" for 0.
std::string SystemErrorText(int err);
// A message with the system's reason after it (message 251, "text (reason)"); the text alone for 0.
std::string WithSystemReason(std::string_view text, int err);
// A file name or path as a message shows it: control characters, and the bytes that would turn into
// them on the way to the screen, as \xNN, so that a name cannot drive a terminal.
std::string ShownName(std::string_view name);

}  // namespace qm
