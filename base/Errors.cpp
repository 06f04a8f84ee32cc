/*
 * Composes the program's failure texts and raises them as EQuillmar. The raise helpers build one
 * string and throw it; the text functions return theirs for callers that show or extend a message.
 */
#include "base/Errors.h"

#include <string.h>

#include "base/ResConst.h"

namespace qm {

namespace {
// Built on first use, so it is ready whatever order static objects are initialised in.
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

// Subject Byte, index 9, count 4, Delete and TFlexibleString give "Byte index is out of bounds
// (Byte invalid index: 9, Byte count: 4) - TFlexibleString.Delete".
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

std::string SystemErrorText(int err) {
  if (err == 0) return {};
  // Null for a number the C library does not know; the text is then "Error" and the number.
  const char* text = strerrordesc_np(err);
  return text ? std::string(text) : "Error " + std::to_string(err);
}

std::string WithSystemReason(std::string_view text, int err) {
  if (err == 0) return std::string(text);
  return FormatMsg(251, text, SystemErrorText(err));
}

std::string ShownName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    // Plain char may be signed; bytes from 0x80 up would then be negative and count as below 0x20.
    const auto b = static_cast<unsigned char>(ch);
    // The bytes of Windows-1252 without a character stand for the C1 controls of the same value.
    const bool control = b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    if (!control) {
      out += ch;
      continue;
    }
    out += "\\x";
    // Byte 0x1B has halves 1 and 11, which give the digits 1 and B.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace qm
