/*
 * Converts between Windows-1252 bytes and QString. FromAnsi makes one character per byte and loses
 * nothing, as bytes without a character keep their own value; ToAnsi writes '?' for what the code
 * page lacks.
 */
#include "platform/qt/QtText.h"

namespace qm {

namespace {

// Bytes 0x80..0x9F.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char AnsiOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  // Searches the table in reverse: 0x20AC is found at b = 0 and gives byte 0x80.
  for (int b = 0; b < 32; ++b)
    if (kCp1252High[b] == c) return static_cast<char>(0x80 + b);
  return '?';
}

}  // namespace

QString FromAnsi(std::string_view text) {
  QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  QChar* p = out.data();
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    *p++ = QChar(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
  }
  return out;
}

std::string ToAnsi(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    // A surrogate pair is one character and gives one '?', so its low half is skipped; a lone
    // surrogate becomes '?' through AnsiOf.
    if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
      out += '?';
      ++i;
      continue;
    }
    out += AnsiOf(c.unicode());
  }
  return out;
}

}  // namespace qm
