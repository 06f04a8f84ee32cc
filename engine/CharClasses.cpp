/*
 * Answers class questions about one byte of plain text from 256-entry tables, so a query costs a
 * lookup and a mask. The fixed sets come from a table built at compile time and do not depend on a
 * language. Letter and digit tests go from language to code page to a table that is filled on
 * first use and then shared by later callers. The system code page is one process-wide value,
 * which SetSystemCodePage replaces and IsAlphaSystem reads.
 */
#include "engine/CharClasses.h"

#include <unicode/uchar.h>

#include <array>
#include <mutex>

#include "platform/CodePages.h"
#include "platform/LocaleInfo.h"

namespace qm {

namespace {

enum : uint8_t {
  cWordSep = 1,
  cLineEnd = 2,
  cBreakAfter = 4,
  cSentenceEnd = 8,
  cUnsafeName = 16,
  cLink = 32,
  cLinkPunct = 64
};

constexpr bool IsAsciiAlnum(unsigned c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The loop stops at the terminating zero, so c = 0 matches no set.
constexpr bool In(unsigned c, const char* set) {
  for (; *set; ++set)
    if (static_cast<unsigned char>(*set) == c) return true;
  return false;
}

// The flags are separate bits, so one byte can belong to several sets: '.' gets cWordSep,
// cSentenceEnd, cLink and cLinkPunct, 1 + 8 + 32 + 64 = 105.
constexpr std::array<uint8_t, 256> BuildSets() {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    uint8_t f = 0;
    if ((c >= 2 && c <= 11) || c == ' ' || (c > ' ' && c < 127 && !IsAsciiAlnum(c) && c != '\'') || c == 132 ||
        c == 133 || (c >= 145 && c <= 148) || c == 171 || c == 187)
      f |= cWordSep;
    if (c >= 2 && c <= 4) f |= cLineEnd;
    if (c == 5 || c == 10 || c == 11 || c == 12 || c == ' ' || c == '-') f |= cBreakAfter;
    if (c == 4 || c == '!' || c == '.' || c == '?' || c == 133) f |= cSentenceEnd;
    if (In(c, "\"*/:<>?\\|") || c == 132 || c == 147 || c == 171 || c == 187) f |= cUnsafeName;
    if (IsAsciiAlnum(c) || c >= 128 || In(c, "#%&'()-./:=?\\_~@")) f |= cLink;
    if (In(c, "#%&()-.:=?@")) f |= cLinkPunct;
    t[c] = f;
  }
  return t;
}

constexpr std::array<uint8_t, 256> kSets = BuildSets();

// Letter classes per code page, built once from the code page's mapping to Unicode.
enum : uint8_t { lAlpha = 1, lAlnum = 2 };

constexpr auto& kCodePages = kSingleByteCodePages;
constexpr size_t kCodePageCount = kSingleByteCodePages.size();

struct TLetterTables {
  std::array<std::array<uint8_t, 256>, kCodePageCount> Table{};
  std::array<std::once_flag, kCodePageCount> Once;
};

TLetterTables& LetterTables() {
  static TLetterTables t;
  return t;
}

const std::array<uint8_t, 256>& LetterTable(int codePage) {
  TLetterTables& t = LetterTables();
  const size_t slot = CodePageSlot(codePage);
  // Concurrent first callers wait here until one of them has filled the row; the slots have
  // separate flags, so one code page does not hold up another.
  std::call_once(t.Once[slot], [&t, slot] {
    const std::array<char32_t, 256>& cps = CodePageToUnicode(kCodePages[slot]);
    for (unsigned b = 0; b < 256; ++b) {
      uint8_t f = 0;
      // Bytes below 32 are special kinds in plain text, so they get no letter flag whatever the
      // code page maps them to.
      if (b >= 32) {
        if (u_isalpha(static_cast<UChar32>(cps[b]))) f |= lAlpha;
        if (u_isalnum(static_cast<UChar32>(cps[b]))) f |= lAlnum;
      }
      t.Table[slot][b] = f;
    }
  });
  return t.Table[slot];
}

int gSystemCodePage = 1252;

}  // namespace

bool IsWordSeparator(uint8_t c) { return kSets[c] & cWordSep; }
bool IsLineEnder(uint8_t c) { return kSets[c] & cLineEnd; }
bool IsBreakAfter(uint8_t c) { return kSets[c] & cBreakAfter; }
bool IsSentenceEnder(uint8_t c) { return kSets[c] & cSentenceEnd; }
bool IsUnsafeInFileName(uint8_t c) { return kSets[c] & cUnsafeName; }
bool IsLinkChar(uint8_t c) { return kSets[c] & cLink; }
bool IsLinkPunct(uint8_t c) { return kSets[c] & cLinkPunct; }

int CodePageOfLanguage(int32_t languageId) {
  // Languages without a single-byte code page classify by 1252.
  return kCodePages[CodePageSlot(LocaleCodePage(static_cast<uint32_t>(languageId) & 0xFFFF))];
}

bool IsAlnumInLanguage(uint8_t c, int32_t languageId) {
  return LetterTable(CodePageOfLanguage(languageId))[c] & lAlnum;
}

bool IsAlphaInLanguage(uint8_t c, int32_t languageId) {
  return LetterTable(CodePageOfLanguage(languageId))[c] & lAlpha;
}

bool IsAlphaSystem(uint8_t c) { return LetterTable(gSystemCodePage)[c] & lAlpha; }

// Stores the kCodePages entry that the slot lookup chose, not the argument itself, so the value
// kept is one that has a letter table.
void SetSystemCodePage(int codePage) { gSystemCodePage = kCodePages[CodePageSlot(codePage)]; }

}  // namespace qm
