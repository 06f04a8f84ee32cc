#include "base/Errors.h"

namespace qm {

namespace {
std::string& OomText() {
  static std::string text = "Out Of Memory";
  return text;
}
}  // namespace

EOutOfMemory::EOutOfMemory() : EQuillmar(OomText()) {}

void SetOutOfMemoryText(std::string text) { OomText() = std::move(text); }
const std::string& OutOfMemoryText() { return OomText(); }

void RaiseInternalError(std::string_view what, std::string_view where) {
  std::string text(what);
  text += " - ";
  text += where;
  throw EQuillmar(text);
}

std::string IndexErrorText(std::string_view subject, int64_t index, int64_t count, std::string_view method,
                           std::string_view cls) {
  std::string s(subject);
  s += " index is out of bounds (";
  s += subject;
  s += " invalid index: " + std::to_string(index) + ", ";
  s += subject;
  s += " count: " + std::to_string(count) + ") - ";
  if (!cls.empty()) {
    s += cls;
    s += '.';
  }
  s += method;
  return s;
}

void RaiseIndexError(std::string_view subject, int64_t index, int64_t count, std::string_view method,
                     std::string_view cls) {
  throw EQuillmar(IndexErrorText(subject, index, count, method, cls));
}

}  // namespace qm
