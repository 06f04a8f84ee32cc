// Where the RTF writer's bytes go: a file descriptor or a memory string.
#pragma once

#include <cstddef>
#include <string>

namespace qm {

class IRtfSink {
public:
  virtual ~IRtfSink() = default;
  // Takes all n bytes or raises EQuillmar.
  virtual void Write(const char* data, size_t n) = 0;
};

// Appends to a caller-owned string (clipboard, internal copies, tests).
class TRtfStringSink : public IRtfSink {
public:
  explicit TRtfStringSink(std::string& target) : FTarget(target) {}
  void Write(const char* data, size_t n) override { FTarget.append(data, n); }

private:
  std::string& FTarget;
};

// Writes to an open file descriptor (not owned). A failed write raises EQuillmar with the
// system's error text; short writes and interrupted calls are continued.
class TRtfFileSink : public IRtfSink {
public:
  explicit TRtfFileSink(int fd) : FFd(fd) {}
  void Write(const char* data, size_t n) override;

private:
  int FFd;
};

}  // namespace qm
