#include "shell/LocaleInfo.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include "shell/Utils.h"

namespace qm {

namespace {

struct TLanguageCodePage {
  uint16_t Primary;
  uint16_t CodePage;
};

// Primary language (low 10 bits) -> ANSI code page, for languages whose sublanguages agree.
constexpr TLanguageCodePage kLanguages[] = {
    {0x01, 1256},  // Arabic
    {0x02, 1251},  // Bulgarian
    {0x03, 1252},  // Catalan
    {0x05, 1250},  // Czech
    {0x06, 1252},  // Danish
    {0x07, 1252},  // German
    {0x08, 1253},  // Greek
    {0x09, 1252},  // English
    {0x0A, 1252},  // Spanish
    {0x0B, 1252},  // Finnish
    {0x0C, 1252},  // French
    {0x0D, 1255},  // Hebrew
    {0x0E, 1250},  // Hungarian
    {0x0F, 1252},  // Icelandic
    {0x10, 1252},  // Italian
    {0x11, 932},   // Japanese
    {0x12, 949},   // Korean
    {0x13, 1252},  // Dutch
    {0x14, 1252},  // Norwegian
    {0x15, 1250},  // Polish
    {0x16, 1252},  // Portuguese
    {0x18, 1250},  // Romanian
    {0x19, 1251},  // Russian
    {0x1B, 1250},  // Slovak
    {0x1C, 1250},  // Albanian
    {0x1D, 1252},  // Swedish
    {0x1E, 874},   // Thai
    {0x1F, 1254},  // Turkish
    {0x20, 1256},  // Urdu
    {0x21, 1252},  // Indonesian
    {0x22, 1251},  // Ukrainian
    {0x23, 1251},  // Belarusian
    {0x24, 1250},  // Slovenian
    {0x25, 1257},  // Estonian
    {0x26, 1257},  // Latvian
    {0x27, 1257},  // Lithuanian
    {0x29, 1256},  // Farsi
    {0x2A, 1258},  // Vietnamese
    {0x2D, 1252},  // Basque
    {0x2F, 1251},  // Macedonian
    {0x36, 1252},  // Afrikaans
    {0x38, 1252},  // Faroese
    {0x3C, 1252},  // Irish
    {0x3E, 1252},  // Malay
    {0x3F, 1251},  // Kazakh
    {0x40, 1251},  // Kyrgyz
    {0x41, 1252},  // Swahili
    {0x44, 1251},  // Tatar
    {0x50, 1251},  // Mongolian
    {0x56, 1252},  // Galician
};

// Languages whose script, and so code page, depends on the sublanguage.
struct TLocaleCodePage {
  uint16_t Language;
  uint16_t CodePage;
};
constexpr TLocaleCodePage kLocales[] = {
    {0x0404, 950},  {0x0804, 936},  {0x0C04, 950},  {0x1004, 936},  {0x1404, 950},   // Chinese
    {0x041A, 1250}, {0x081A, 1250}, {0x0C1A, 1251}, {0x101A, 1250}, {0x141A, 1250},  // Croatian,
    {0x181A, 1250}, {0x1C1A, 1251}, {0x201A, 1251},                                  // Serbian, Bosnian
    {0x042C, 1254}, {0x082C, 1251},                                                  // Azeri
    {0x0443, 1254}, {0x0843, 1251},                                                  // Uzbek
};

}  // namespace

int LocaleCodePage(uint32_t locale) {
  const auto language = static_cast<uint16_t>(locale & 0xFFFF);
  for (const TLocaleCodePage& l : kLocales)
    if (l.Language == language) return l.CodePage;
  const uint16_t primary = language & 0x3FF;
  for (const TLocaleCodePage& l : kLocales)
    if ((l.Language & 0x3FF) == primary) return 0;  // a sublanguage we do not know
  for (const TLanguageCodePage& l : kLanguages)
    if (l.Primary == primary) return l.CodePage;
  return 0;
}

int CodePageCharset(int codePage) {
  switch (codePage) {
    case 1252: return 0;    // ANSI
    case 1250: return 238;  // Eastern Europe
    case 1251: return 204;  // Russian
    case 1253: return 161;  // Greek
    case 1254: return 162;  // Turkish
    case 1255: return 177;  // Hebrew
    case 1256: return 178;  // Arabic
    case 1257: return 186;  // Baltic
    case 1258: return 163;  // Vietnamese
    case 874: return 222;   // Thai
    case 932: return 128;   // Shift-JIS
    case 936: return 134;   // GB2312
    case 949: return 129;   // Hangul
    case 950: return 136;   // Big5
    case 1361: return 130;  // Johab
    default: return 0;
  }
}

int LocaleCharset(uint32_t locale, bool fallback, int systemCodePage) {
  const int charset = CodePageCharset(LocaleCodePage(locale));
  return charset == 0 && fallback ? CodePageCharset(systemCodePage) : charset;
}

std::string LanguageName(uint32_t locale) {
  const uint32_t lcid = locale & 0xFFFF;
  if (lcid == 0) return {};
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = uloc_getLocaleForLCID(lcid, name, static_cast<int32_t>(sizeof(name)), &status);
  if (U_FAILURE(status) || n <= 0 || status == U_STRING_NOT_TERMINATED_WARNING) return {};
  icu::UnicodeString display;
  icu::Locale(name).getDisplayName(icu::Locale::getEnglish(), display);
  std::string utf8;
  display.toUTF8String(utf8);
  return Utf8ToWin1252(utf8);
}

}  // namespace qm
