#include "platform/CodePages.h"

#include <unicode/ucnv.h>

#include <cstdio>
#include <mutex>

namespace qm {

namespace {

constexpr auto& kCodePages = kSingleByteCodePages;
constexpr size_t kCodePageCount = kSingleByteCodePages.size();
constexpr size_t kSlot1252 = 3;
static_assert(kCodePages[kSlot1252] == 1252);

void Decode(int codePage, std::array<char32_t, 256>& out) {
  char name[32];
  std::snprintf(name, sizeof name, "windows-%d", codePage);
  out = DecodeBytesWithIcu(name, true);
}

struct TTables {
  std::array<std::array<char32_t, 256>, kCodePageCount> Table{};
  std::array<std::once_flag, kCodePageCount> Once;
};

TTables& Tables() {
  static TTables t;
  return t;
}

int gAnsiCodePage = 1252;

}  // namespace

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
    if (!conv || U_FAILURE(err)) {
      if (b < 128) out[b] = b;
      continue;
    }
    const char src = static_cast<char>(b);
    UChar dest[4];
    UErrorCode e = U_ZERO_ERROR;
    ucnv_reset(conv);
    const int32_t n = ucnv_toUChars(conv, dest, 4, &src, 1, &e);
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

const std::array<char32_t, 256>& CodePageToUnicode(int codePage) {
  TTables& t = Tables();
  const size_t slot = CodePageSlot(codePage);
  std::call_once(t.Once[slot], [&t, slot] { Decode(kCodePages[slot], t.Table[slot]); });
  return t.Table[slot];
}

int AnsiCodePage() { return gAnsiCodePage; }

void SetAnsiCodePage(int codePage) {
  if (IsSingleByteCodePage(codePage)) gAnsiCodePage = codePage;
}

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

size_t CodePageSlot(int codePage) {
  for (size_t i = 0; i < kCodePageCount; ++i)
    if (kCodePages[i] == codePage) return i;
  return kSlot1252;
}

}  // namespace qm
