/*
 * Maps bytes to Unicode and back for the Windows single-byte code pages and the Symbol font's
 * encoding, and decodes other charsets through a stateful ICU converter. Each byte-to-character
 * table is built once, on first use, and the code page's reverse map is derived from it. Searches
 * for a code page that holds a character read the reverse maps: the font's, then the document's,
 * then a fixed order. A character found nowhere can be tried again as a letter with combining
 * marks, and ComposeUtf8 uses both searches to decide which compositions to keep.
 */
#include "platform/CodePages.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace qm {

namespace {

constexpr auto& kCodePages = kSingleByteCodePages;
constexpr size_t kCodePageCount = kSingleByteCodePages.size();
// The slot CodePageSlot falls back to. The assertion below stops the build if the list changes so
// that slot 3 is no longer 1252.
constexpr size_t kSlot1252 = 3;
static_assert(kCodePages[kSlot1252] == 1252);

void Decode(int codePage, std::array<char32_t, 256>& out) {
  char name[32];
  std::snprintf(name, sizeof name, "windows-%d", codePage);
  out = DecodeBytesWithIcu(name, true);
}

// Table[i] may be read only after call_once on Once[i] has filled it; CodePageToUnicode keeps to
// that order.
struct TTables {
  std::array<std::array<char32_t, 256>, kCodePageCount> Table{};
  std::array<std::once_flag, kCodePageCount> Once;
};

TTables& Tables() {
  // Constructed on the first call, so the tables can also be used while other static objects are
  // being initialized.
  static TTables t;
  return t;
}

// The code page that charset 1 stands for. It starts as 1252, and SetAnsiCodePage accepts only
// listed code pages, so it always has a table.
int gAnsiCodePage = 1252;

// The Symbol font's encoding: bytes 0x20..0x7E that differ from ASCII, and the upper half (bracket
// and arrow extension pieces, which have no character of their own, are left out).
std::array<char32_t, 256> MakeSymbolTable() {
  std::array<char32_t, 256> t{};
  for (char32_t b = 0x20; b < 0x7F; ++b) t[b] = b;
  const std::pair<uint8_t, char32_t> low[] = {
      {0x22, 0x2200}, {0x24, 0x2203}, {0x27, 0x220B}, {0x2A, 0x2217}, {0x2D, 0x2212}, {0x40, 0x2245},
      {0x41, 0x0391}, {0x42, 0x0392}, {0x43, 0x03A7}, {0x44, 0x0394}, {0x45, 0x0395}, {0x46, 0x03A6},
      {0x47, 0x0393}, {0x48, 0x0397}, {0x49, 0x0399}, {0x4A, 0x03D1}, {0x4B, 0x039A}, {0x4C, 0x039B},
      {0x4D, 0x039C}, {0x4E, 0x039D}, {0x4F, 0x039F}, {0x50, 0x03A0}, {0x51, 0x0398}, {0x52, 0x03A1},
      {0x53, 0x03A3}, {0x54, 0x03A4}, {0x55, 0x03A5}, {0x56, 0x03C2}, {0x57, 0x03A9}, {0x58, 0x039E},
      {0x59, 0x03A8}, {0x5A, 0x0396}, {0x5C, 0x2234}, {0x5E, 0x22A5}, {0x60, 0},      {0x61, 0x03B1},
      {0x62, 0x03B2}, {0x63, 0x03C7}, {0x64, 0x03B4}, {0x65, 0x03B5}, {0x66, 0x03C6}, {0x67, 0x03B3},
      {0x68, 0x03B7}, {0x69, 0x03B9}, {0x6A, 0x03D5}, {0x6B, 0x03BA}, {0x6C, 0x03BB}, {0x6D, 0x03BC},
      {0x6E, 0x03BD}, {0x6F, 0x03BF}, {0x70, 0x03C0}, {0x71, 0x03B8}, {0x72, 0x03C1}, {0x73, 0x03C3},
      {0x74, 0x03C4}, {0x75, 0x03C5}, {0x76, 0x03D6}, {0x77, 0x03C9}, {0x78, 0x03BE}, {0x79, 0x03C8},
      {0x7A, 0x03B6}, {0x7E, 0x223C}};
  // Overrides the ASCII values set above: 0x41 changes from U+0041 to U+0391, and 0x60 goes back
  // to 0, meaning undefined.
  for (const auto& [b, c] : low) t[b] = c;
  static constexpr char32_t high[96] = {
      0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663,  // A0
      0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,  // A8
      0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,  // B0
      0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0,      0,      0x21B5,  // B8
      0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,  // C0
      0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,  // C8
      0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,  // D0
      0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,  // D8
      0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0,      0,       // E0
      0,      0,      0,      0,      0,      0,      0,      0,       // E8
      0,      0x232A, 0x222B, 0x2320, 0,      0x2321, 0,      0,       // F0
      0,      0,      0,      0,      0,      0,      0,      0};      // F8
  // Index 0 is byte 0xA0, so byte 0xB1 takes high[17], U+00B1. Bytes 0x7F to 0x9F keep the 0 they
  // were initialized with.
  for (unsigned i = 0; i < 96; ++i) t[0xA0 + i] = high[i];
  return t;
}

const std::array<char32_t, 256>& SymbolTable() {
  static const std::array<char32_t, 256> table = MakeSymbolTable();
  return table;
}

// Byte of each character below U+10000 of one code page (the lowest byte when several stand for it);
// 0 where the code page lacks the character.
struct TReverseMap {
  // One entry for each value below 0x10000, so callers must check the character before indexing. 0
  // can mean "not held" because bytes below 32 are never entered.
  std::vector<uint8_t> Bytes = std::vector<uint8_t>(0x10000, 0);
};

// The extra last slot belongs to Symbol. An unknown code page gets the map of 1252 through
// CodePageSlot, so a caller that needs a refusal has to check first, as ByteOfChar does.
const TReverseMap& ReverseMap(int codePage) {
  static std::array<TReverseMap, kCodePageCount + 1> maps;
  static std::array<std::once_flag, kCodePageCount + 1> once;
  const size_t slot = codePage == kSymbolCodePage ? kCodePageCount : CodePageSlot(codePage);
  std::call_once(once[slot], [slot] {
    const auto& table = CodePageToUnicode(slot == kCodePageCount ? kSymbolCodePage : kCodePages[slot]);
    // Runs from 255 down to 32, so the lowest byte is written last and wins: Symbol has U+00AE at
    // 0xD2 and 0xE2, and the map keeps 0xD2.
    for (unsigned b = 256; b-- > 32;)
      if (table[b] && table[b] < 0x10000) maps[slot].Bytes[table[b]] = static_cast<uint8_t>(b);
  });
  return maps[slot];
}

// The order in which the other code pages are tried: Western and Central European, Cyrillic,
// Greek, Turkish, Baltic, then the scripts of their own.
constexpr int kMappingOrder[] = {1252, 1250, 1251, 1253, 1254, 1257, 1255, 1256, 874, 1258, kSymbolCodePage};

}  // namespace

// Decodes each of the 256 byte values on its own; 0 in the result marks a byte without a
// character.
std::array<char32_t, 256> DecodeBytesWithIcu(const char* converterName, bool dropC1AndPrivateUse) {
  std::array<char32_t, 256> out{};
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(converterName, &err);
  if (conv && U_SUCCESS(err)) {
    // Undefined bytes must fail instead of turning into a substitution character.
    UErrorCode e = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  }
  for (unsigned b = 0; b < 256; ++b) {
    out[b] = 0;
    // Without a converter the table still maps ASCII to itself and leaves the upper half
    // undefined.
    if (!conv || U_FAILURE(err)) {
      if (b < 128) out[b] = b;
      continue;
    }
    const char src = static_cast<char>(b);
    UChar dest[4];
    UErrorCode e = U_ZERO_ERROR;
    // Each byte starts from a clean state, so one that failed or was only a lead byte cannot
    // affect the next.
    ucnv_reset(conv);
    const int32_t n = ucnv_toUChars(conv, dest, 4, &src, 1, &e);
    // Only a single UTF-16 unit counts; a byte that gives several, or none, stays undefined.
    if (!U_SUCCESS(e) || n != 1 || dest[0] == 0xFFFD) continue;
    // Windows code pages give their undefined bytes as C1 controls or private-use characters.
    if (dropC1AndPrivateUse && ((dest[0] >= 0x80 && dest[0] <= 0x9F) || (dest[0] >= 0xE000 && dest[0] <= 0xF8FF)))
      continue;
    out[b] = dest[0];
  }
  if (conv) ucnv_close(conv);
  return out;
}

bool IsSingleByteCodePage(int codePage) {
  for (int cp : kCodePages)
    if (cp == codePage) return true;
  return false;
}

// The reference stays valid, as the tables are static. A code page not in the list yields the
// table of 1252.
const std::array<char32_t, 256>& CodePageToUnicode(int codePage) {
  if (codePage == kSymbolCodePage) return SymbolTable();
  TTables& t = Tables();
  const size_t slot = CodePageSlot(codePage);
  std::call_once(t.Once[slot], [&t, slot] { Decode(kCodePages[slot], t.Table[slot]); });
  return t.Table[slot];
}

int AnsiCodePage() { return gAnsiCodePage; }

void SetAnsiCodePage(int codePage) {
  // Any other code page is ignored and the previous setting stays.
  if (IsSingleByteCodePage(codePage)) gAnsiCodePage = codePage;
}

// Returns 0 for a charset without a single-byte code page here, such as 128, and also for 2, which
// only TextCodePageOfCharSet maps to Symbol.
int CodePageOfCharSet(int32_t charSet) {
  switch (charSet) {
    case 0: return 1252;
    case 1: return gAnsiCodePage;
    case 238: return 1250;
    case 204: return 1251;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 163: return 1258;
    case 222: return 874;
    default: return 0;
  }
}

int TextCodePageOfCharSet(int32_t charSet) {
  return charSet == 2 ? kSymbolCodePage : CodePageOfCharSet(charSet);
}

// Not an exact inverse of CodePageOfCharSet: 932 gives 128, but 128 gives 0 there. Both 1252 and
// an unknown code page give 0.
int32_t CharSetOfCodePage(int codePage) {
  switch (codePage) {
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    case 1258: return 163;
    case 874: return 222;
    case 932: return 128;
    case 936: return 134;
    case 949: return 129;
    case 950: return 136;
    case 1361: return 130;
    case kSymbolCodePage: return 2;
    default: return 0;
  }
}

bool IsDoubleByteCharSet(int32_t charSet) {
  // Keep these in step with the charsets that CharSetConverterName gives a windows-9xx converter.
  return charSet == 128 || charSet == 129 || charSet == 134 || charSet == 136 || (charSet >= 78 && charSet <= 81);
}

// A name does not imply double-byte text: 77 has one too. For nullptr, TCharSetDecoder keeps only
// ASCII.
const char* CharSetConverterName(int32_t charSet) {
  switch (charSet) {
    case 77: return "macintosh";
    case 78:
    case 128: return "windows-932";
    case 79:
    case 129: return "windows-949";
    case 80:
    case 134: return "windows-936";
    case 81:
    case 136: return "windows-950";
    default: return nullptr;
  }
}

const std::vector<uint8_t>& CharToByteTable(int codePage) { return ReverseMap(codePage).Bytes; }

bool ByteOfChar(int codePage, char32_t ch, uint8_t& byte) {
  // The first test keeps the index inside the map; the second is needed because ReverseMap would
  // answer for 1252 when given an unknown code page.
  if (ch >= 0x10000 || (codePage != kSymbolCodePage && !IsSingleByteCodePage(codePage))) return false;
  byte = ReverseMap(codePage).Bytes[ch];
  return byte != 0;
}

// Returns the first code page that has the character, with its byte, or 0. With 1252 for both font
// and document, U+0416 is found in 1251 as byte 0xC6. A code page argument of 0 is skipped.
int CodePageHolding(char32_t ch, int fontCodePage, int documentCodePage, uint8_t& byte) {
  if (fontCodePage && ByteOfChar(fontCodePage, ch, byte)) return fontCodePage;
  if (documentCodePage && ByteOfChar(documentCodePage, ch, byte)) return documentCodePage;
  for (int cp : kMappingOrder)
    if (ByteOfChar(cp, ch, byte)) return cp;
  return 0;
}

TCharSetDecoder::TCharSetDecoder(int32_t charSet) : FCharSet(charSet) {
  const char* name = CharSetConverterName(charSet);
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = name ? ucnv_open(name, &err) : nullptr;
  // A charset without a name and a converter that fails to open both end as null, which Decode
  // handles.
  if (conv && U_FAILURE(err)) {
    ucnv_close(conv);
    conv = nullptr;
  }
  FConverter = conv;
}

TCharSetDecoder::~TCharSetDecoder() {
  if (FConverter) ucnv_close(static_cast<UConverter*>(FConverter));
}

void TCharSetDecoder::Reset() {
  // Drops a lead byte left over from an earlier Decode call, so unrelated text can follow.
  if (FConverter) ucnv_reset(static_cast<UConverter*>(FConverter));
}

// Appends to out and may be called piece by piece: a character split between two calls is
// completed by the second, because the converter keeps its state.
void TCharSetDecoder::Decode(const uint8_t* data, size_t size, std::u32string& out) {
  auto* conv = static_cast<UConverter*>(FConverter);
  if (!conv) {
    for (size_t i = 0; i < size; ++i) out.push_back(data[i] < 0x80 ? data[i] : 0xFFFD);
    return;
  }
  const char* src = reinterpret_cast<const char*>(data);
  const char* end = src + size;
  UChar buffer[256];
  // Declared outside the loop so that a surrogate pair split between two buffer fills is still
  // joined.
  char32_t high = 0;
  while (src < end) {
    UChar* target = buffer;
    UErrorCode err = U_ZERO_ERROR;
    // The flush argument is false, so a lead byte at the end of the data waits for the next call
    // instead of counting as truncated.
    ucnv_toUnicode(conv, &target, buffer + 256, &src, end, nullptr, false, &err);
    // A full buffer is no failure: src has advanced, and the next round continues from there.
    if (U_FAILURE(err) && err != U_BUFFER_OVERFLOW_ERROR) {
      ucnv_reset(conv);
      out.push_back(0xFFFD);
      break;
    }
    for (const UChar* u = buffer; u < target; ++u) {
      const char32_t c = *u;
      if (c >= 0xD800 && c <= 0xDBFF) {
        high = c;
        continue;
      }
      if (c >= 0xDC00 && c <= 0xDFFF) {
        // The pair D840 DC00 gives 0x10000 + (0x40 << 10) + 0 = U+20000. A low half with no high
        // half before it becomes U+FFFD.
        out.push_back(high ? 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00) : 0xFFFD);
        high = 0;
        continue;
      }
      out.push_back(c);
    }
  }
}

// Finds a code page that can write ch as a letter byte followed by mark bytes. Returns 0, with
// bytes untouched, when there is none.
int CodePageHoldingDecomposed(char32_t ch, int fontCodePage, int documentCodePage, std::string& bytes) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
  if (U_FAILURE(err) || ch > 0x10FFFF) return 0;
  icu::UnicodeString parts;
  // A decomposition into one character, such as U+2126 into U+03A9, has no marks to write and is
  // refused.
  if (!nfd->getDecomposition(static_cast<UChar32>(ch), parts) || parts.countChar32() < 2) return 0;
  std::u32string chars;
  for (int32_t i = 0; i < parts.length(); i = parts.moveIndex32(i, 1)) chars.push_back(static_cast<char32_t>(parts.char32At(i)));
  auto tryCodePage = [&](int cp) {
    if (cp == 0 || cp == kSymbolCodePage) return false;
    // The letter takes the marks that make a character of the code page; the others follow it.
    char32_t base = chars[0];
    std::string marks;
    for (size_t k = 1; k < chars.size(); ++k) {
      // Each mark is tried on the letter built so far, even after an earlier mark was set aside.
      // U+1EAD is a, U+0323, U+0302: in 1258 the dot below becomes mark byte 0xF2, then a and
      // U+0302 join as 0xE2, giving E2 F2.
      const UChar32 both = nfc->composePair(static_cast<UChar32>(base), static_cast<UChar32>(chars[k]));
      uint8_t b = 0;
      if (both >= 0 && ByteOfChar(cp, static_cast<char32_t>(both), b)) {
        base = static_cast<char32_t>(both);
      } else if (ByteOfChar(cp, chars[k], b)) {
        marks.push_back(static_cast<char>(b));
      } else {
        // One mark that neither joins nor has a byte of its own rules out the whole code page.
        return false;
      }
    }
    uint8_t first = 0;
    if (!ByteOfChar(cp, base, first)) return false;
    // Written only once everything has succeeded, so a failed attempt leaves nothing for the next
    // code page.
    bytes.assign(1, static_cast<char>(first));
    bytes += marks;
    return true;
  };
  if (tryCodePage(fontCodePage)) return fontCodePage;
  if (tryCodePage(documentCodePage)) return documentCodePage;
  for (int cp : kMappingOrder)
    if (tryCodePage(cp)) return cp;
  return 0;
}

// Composes letters and marks from byte offset `from` on. Text before it is copied unread, so a
// mark standing exactly at `from` is not joined to the letter before it.
void ComposeUtf8(std::string& utf8, size_t from) {
  if (from >= utf8.size()) return;
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
  if (U_FAILURE(err)) return;
  // Whether reading a character back gives it again: a code page holds it, whole or as a letter
  // and marks.
  auto held = [](UChar32 c) {
    uint8_t byte = 0;
    std::string bytes;
    // Zeros for font and document leave just the fixed search order. ASCII is accepted at once,
    // which also covers control characters, absent from the reverse maps.
    return c < 0x80 || CodePageHolding(static_cast<char32_t>(c), 0, 0, byte) != 0 ||
           CodePageHoldingDecomposed(static_cast<char32_t>(c), 0, 0, bytes) != 0;
  };
  // Each letter with the combining marks after it is normalized on its own; characters without
  // marks stay as they are (NFC would replace some of them, U+232A by U+3009 say), and so does a
  // group whose composed form a code page does not hold.
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto n = static_cast<int32_t>(utf8.size());
  std::string out(utf8, 0, from);
  bool changed = false;
  int32_t i = static_cast<int32_t>(from);
  while (i < n) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // Results collect in out, so returning here leaves the caller's string entirely unchanged.
    if (c < 0) return;  // not UTF-8: left alone
    int32_t end = i;
    while (end < n) {
      int32_t k = end;
      UChar32 mark;
      U8_NEXT(p, k, n, mark);
      // A malformed sequence ends the group too; the outer loop then reads it as the next
      // character and gives up.
      if (mark < 0 || u_getCombiningClass(mark) == 0) break;
      end = k;
    }
    const std::string_view group(utf8.data() + start, static_cast<size_t>(end - start));
    i = end;
    if (end == start + U8_LENGTH(c)) {
      out += group;
      continue;
    }
    std::string composed;
    icu::StringByteSink<std::string> sink(&composed);
    // ICU calls do nothing when handed a failed status, so a failure in one group must not carry
    // over to the next.
    err = U_ZERO_ERROR;
    nfc->normalizeUTF8(0, icu::StringPiece(group.data(), static_cast<int32_t>(group.size())), sink, nullptr, err);
    // For e and U+0301 the result is U+00E9, which 1252 holds, so it replaces the group. A group
    // already composed counts as no change.
    bool ok = U_SUCCESS(err) && composed != group;
    for (int32_t k = 0, m = static_cast<int32_t>(composed.size()); ok && k < m;) {
      UChar32 x;
      U8_NEXT(reinterpret_cast<const uint8_t*>(composed.data()), k, m, x);
      ok = x >= 0 && held(x);
    }
    out += ok ? std::string_view(composed) : group;
    changed = changed || ok;
  }
  if (changed) utf8 = std::move(out);
}

size_t CodePageSlot(int codePage) {
  for (size_t i = 0; i < kCodePageCount; ++i)
    if (kCodePages[i] == codePage) return i;
  // Callers always get a usable index, but cannot tell an unknown code page from 1252.
  return kSlot1252;
}

}  // namespace qm
