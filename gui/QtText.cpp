/*
 * Converts character by character through the Windows-1252 tables, so a byte string and its
 * QString have equal lengths.
 */
#include "gui/QtText.h"

#include "base/Utils.h"

namespace qm {

QString FromAnsi(std::string_view text) {
  QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  QChar* p = out.data();
  // The cast to uint8_t matters where char is signed: byte 0x80 would otherwise reach the table as
  // a negative value.
  for (char ch : text) *p++ = QChar(static_cast<char16_t>(Win1252ToUnicode(static_cast<uint8_t>(ch))));
  return out;
}

std::string ToAnsi(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
      out += '?';
      ++i;
      continue;
    }
    const int byte = UnicodeToWin1252(c.unicode());
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

}  // namespace qm
