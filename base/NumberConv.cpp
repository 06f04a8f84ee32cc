/*
 * Converts 32-bit integers to and from text in bases 2, 8 and 16 and in roman letters, and formats
 * letter numbers and grouped doubles. The base parsers share one digit loop and the base
 * formatters another; the public functions pass in the base or the bits per digit. Parsers reject
 * bad input by throwing, while the roman and letter formatters answer numbers below 1 with empty
 * text.
 */
#include "base/NumberConv.h"

#include <cmath>
#include <cstdio>

#include "base/Errors.h"

namespace qm {

namespace {

[[noreturn]] void Invalid() { throw EConvertError("Invalid integer constant"); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The fallback of 99 lies above each base used here, so the caller's one test against the base
// rejects foreign characters and oversized digits alike.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Accumulates in 64 bits and stops as soon as the magnitude leaves the 32-bit range, so neither
// long digit runs nor values that wrap around can pass.
int32_t ParseInBase(std::string_view text, int base) {
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    // Blanks after the sign are allowed, but a second sign is not stripped: "--1" fails in the
    // digit loop.
    s = TrimBlanks(s.substr(1));
  }
  if (s.empty()) Invalid();
  // The negative side reaches one further, so hexadecimal "-80000000" passes while "80000000" is
  // refused.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t value = 0;
  for (char c : s) {
    const int d = DigitValue(c);
    if (d >= base) Invalid();
    value = value * base + d;
    if (value > limit) Invalid();
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::string FormatInBase(int32_t n, unsigned bits) {
  static const char kDigits[] = "0123456789ABCDEF";
  // The magnitude of -2147483648 needs the unsigned range.
  uint32_t v = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  char buf[40];
  char* p = buf + sizeof(buf);
  const uint32_t mask = (1u << bits) - 1;
  // Digits are written backwards from the end of the buffer; the body runs at least once so that 0
  // yields a digit.
  do {
    *--p = kDigits[v & mask];
    v >>= bits;
  } while (v != 0);
  if (n < 0) *--p = '-';
  return std::string(p, buf + sizeof(buf));
}

int RomanWorth(char c) {
  switch (c) {
    case 'I': case 'i': return 1;
    case 'V': case 'v': return 5;
    case 'X': case 'x': return 10;
    case 'L': case 'l': return 50;
    case 'C': case 'c': return 100;
    case 'D': case 'd': return 500;
    case 'M': case 'm': return 1000;
    default: return 0;
  }
}

void AppendDecade(std::string& out, int digit, char one, char five, char ten) {
  if (digit == 9) {
    out += one;
    out += ten;
  } else if (digit >= 5) {
    out += five;
    out.append(static_cast<size_t>(digit - 5), one);
  } else if (digit == 4) {
    out += one;
    out += five;
  } else {
    out.append(static_cast<size_t>(digit), one);
  }
}

}  // namespace

int32_t ParseBinary(std::string_view text) { return ParseInBase(text, 2); }
int32_t ParseOctal(std::string_view text) { return ParseInBase(text, 8); }
int32_t ParseHex(std::string_view text) { return ParseInBase(text, 16); }

int32_t ParseRoman(std::string_view text) {
  if (text.empty()) Invalid();
  int64_t value = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int worth = RomanWorth(text[i]);
    if (worth == 0) Invalid();
    const int next = i + 1 < text.size() ? RomanWorth(text[i + 1]) : 0;
    if (next > worth) {
      value += next - worth;
      ++i;
    } else {
      value += worth;
    }
    if (value > INT32_MAX) Invalid();
  }
  return static_cast<int32_t>(value);
}

std::string FormatBinary(int32_t n) { return FormatInBase(n, 1); }
std::string FormatOctal(int32_t n) { return FormatInBase(n, 3); }
std::string FormatHex(int32_t n) { return FormatInBase(n, 4); }

std::string FormatRoman(int32_t n) {
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n / 1000), 'M');
  AppendDecade(out, n / 100 % 10, 'C', 'D', 'M');
  AppendDecade(out, n / 10 % 10, 'X', 'L', 'C');
  AppendDecade(out, n % 10, 'I', 'V', 'X');
  return out;
}

// For 28, 27 / 26 + 1 gives two copies and 27 % 26 picks B: "BB". Subtracting 1 first keeps 26 at
// a single Z.
std::string FormatLetters(int32_t n) {
  if (n <= 0) return {};
  return std::string(static_cast<size_t>((n - 1) / 26 + 1), static_cast<char>('A' + (n - 1) % 26));
}

std::string FormatGrouped(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  double r = std::round(x);  // halves away from zero
  if (r == 0) r = 0;         // no "-0"
  char buf[400];
  std::snprintf(buf, sizeof(buf), "%.0f", r);
  std::string digits(buf);
  std::string sign;
  // A sign left in place would count as a digit and turn "-123" into "- 123".
  if (!digits.empty() && digits.front() == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A blank precedes a digit when a multiple of three digits is left: 1234567 becomes "1 234
    // 567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return sign + out;
}

}  // namespace qm
