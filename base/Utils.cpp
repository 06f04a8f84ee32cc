/*
 * Changes case in Windows-1252 text, converts it to and from UTF-8, and splits paths. Both
 * conversions pass through code points: Win1252ToUtf8 feeds each byte through Win1252ToUnicode
 * into AppendUtf8, while Utf8ToWin1252 lets DecodeUtf8At advance its index and hands the character
 * to UnicodeToWin1252. The table k1252High serves both directions, so a change to it affects
 * reading and writing alike. The path helpers work on the string alone, without touching the file
 * system.
 */
#include "base/Utils.h"

#include <vector>


namespace qm {

// ---- Text ----

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
  // An empty search would match at every position without advancing, so the loop below would never
  // end.
  if (search.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  // The search resumes behind the match in the source text, so inserted text is not scanned again;
  // that is why "&" can become "&&".
  for (size_t at; (at = text.find(search, from)) != std::string_view::npos; from = at + search.size()) {
    out.append(text, from, at - from);
    out.append(replacement);
  }
  out.append(text, from);
  return out;
}

char UpperChar1252(char c) {
  const auto b = static_cast<uint8_t>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // F7 is the division sign, and subtracting 32 would turn it into the multiplication sign D7.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);  // s caron
    case 0x9C: return static_cast<char>(0x8C);  // oe
    case 0x9E: return static_cast<char>(0x8E);  // z caron
    case 0xFF: return static_cast<char>(0x9F);  // y diaeresis
    default: return c;
  }
}

std::string UpperCase1252(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar1252(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar1252(a[i]) != UpperChar1252(b[i])) return false;
  return true;
}

std::string DoubleAmpersands(std::string_view text) { return ReplaceAll(text, "&", "&&"); }

namespace {
// Unicode of the bytes 80..9F; 0 where the code page has no character.
constexpr char16_t k1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // For example, E9 gives C3 (C0 | 3) and then A9 (80 | 29).
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t Win1252ToUnicode(uint8_t b) {
  if (b >= 0x80 && b < 0xA0) return k1252High[b - 0x80] ? k1252High[b - 0x80] : b;  // unused bytes map through
  return b;
}

int UnicodeToWin1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // Values below 80 have already returned, so the index stays within 0..31.
  if (c < 0xA0 && k1252High[c - 0x80] == 0) return static_cast<int>(c);  // the unused bytes
  for (int i = 0; i < 32; ++i)
    if (k1252High[i] != 0 && k1252High[i] == c) return 0x80 + i;
  return -1;
}

std::string Win1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) AppendUtf8(out, Win1252ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

char32_t DecodeUtf8At(std::string_view s, size_t& i) {
  const auto b = static_cast<uint8_t>(s[i]);
  // The lead byte gives the number of continuation bytes; -1 marks a byte that cannot start a
  // sequence, such as a stray 80..BF.
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
  for (int k = 1; ok && k <= extra; ++k) {
    const auto t = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    if ((t & 0xC0) != 0x80) ok = false;
    c = (c << 6) | (t & 0x3F);
  }
  static constexpr char32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
  // C1 81 would decode to 41, which is below 80 and so is refused. Testing ok first keeps an extra
  // of -1 from indexing the array.
  if (ok && c < kShortest[extra]) ok = false;  // overlong forms
  if (!ok) {
    // Moving a single byte lets decoding pick up again at the next valid lead byte and guarantees
    // that callers' loops end.
    ++i;
    return 0xFFFD;
  }
  i += static_cast<size_t>(extra) + 1;
  return c;
}

std::string Utf8ToWin1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const char32_t c = DecodeUtf8At(s, i);
    const int byte = c == 0xFFFD ? -1 : UnicodeToWin1252(c);
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

// ---- Paths ----

std::string ExtractFilePath(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string WithoutExtension(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // The comparison covers two cases: a dot in a folder name ("a.b/c" has its dot at 1, the name at
  // 4) and a name that starts with its only dot.
  if (dot == std::string_view::npos || dot <= nameStart) return std::string(path);
  return std::string(path.substr(0, dot));
}

}  // namespace qm
