/*
 * Maps between Windows language ids, POSIX-style locale names, code pages, charsets and display
 * names. Numeric ids go through two constant tables to a code page, and from there to a charset;
 * names go through a third table to an id. Only the display name relies on ICU. The functions keep
 * no state, and unknown input ends in a default (0, an empty string, US English or metric) instead
 * of an error.
 */
#include "platform/LocaleInfo.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include "base/Utils.h"
#include "platform/CodePages.h"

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
  // The whole 16-bit id, sublanguage in the top 6 bits: 0x0C1A is sublanguage 3 of primary 0x1A.
  uint16_t Language;
  uint16_t CodePage;
};
// One row here claims the whole primary language: LocaleCodePage then returns 0 for its unlisted
// sublanguages and does not reach kLanguages, so list each sublanguage that needs a code page.
constexpr TLocaleCodePage kLocales[] = {
    {0x0404, 950},  {0x0804, 936},  {0x0C04, 950},  {0x1004, 936},  {0x1404, 950},   // Chinese
    {0x041A, 1250}, {0x081A, 1250}, {0x0C1A, 1251}, {0x101A, 1250}, {0x141A, 1250},  // Croatian,
    {0x181A, 1250}, {0x1C1A, 1251}, {0x201A, 1251},                                  // Serbian, Bosnian
    {0x042C, 1254}, {0x082C, 1251},                                                  // Azeri
    {0x0443, 1254}, {0x0843, 1251},                                                  // Uzbek
};

}  // namespace

// Looks for the exact id first, then for the primary language. 0x0C1A matches a row and gives
// 1251; 0x0407 matches none, is reduced to primary 0x07 and gives 1252. The mask drops the bits
// above the language id, such as the sort order. The result is 0 when no code page is known.
int LocaleCodePage(uint32_t locale) {
  const auto language = static_cast<uint16_t>(locale & 0xFFFF);
  for (const TLocaleCodePage& l : kLocales)
    if (l.Language == language) return l.CodePage;
  const uint16_t primary = language & 0x3FF;
  // Must come before the kLanguages search, so that a language with several scripts yields
  // "unknown" and not a guess: 0x001A has no row of its own but shares primary 0x1A, hence 0.
  for (const TLocaleCodePage& l : kLocales)
    if ((l.Language & 0x3FF) == primary) return 0;  // a sublanguage we do not know
  for (const TLanguageCodePage& l : kLanguages)
    if (l.Primary == primary) return l.CodePage;
  return 0;
}

int LocaleCharset(uint32_t locale, bool fallback, int systemCodePage) {
  const int charset = CharSetOfCodePage(LocaleCodePage(locale));
  // The test is on the charset, not on the code page, so a 0 from CharSetOfCodePage leads to the
  // system code page whatever locale produced it. Without fallback the 0 is returned as it is.
  return charset == 0 && fallback ? CharSetOfCodePage(systemCodePage) : charset;
}

std::string LanguageName(uint32_t locale) {
  const uint32_t lcid = locale & 0xFFFF;
  if (lcid == 0) return {};
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = uloc_getLocaleForLCID(lcid, name, static_cast<int32_t>(sizeof(name)), &status);
  // An unterminated result is only a warning in ICU, which U_FAILURE lets through, yet the name is
  // read below as a C string, so it is tested separately.
  if (U_FAILURE(status) || n <= 0 || status == U_STRING_NOT_TERMINATED_WARNING) return {};
  icu::UnicodeString display;
  icu::Locale(name).getDisplayName(icu::Locale::getEnglish(), display);
  std::string utf8;
  display.toUTF8String(utf8);
  // Callers get Windows-1252 bytes, not UTF-8.
  return Utf8ToWin1252(utf8);
}

namespace {

struct TLocaleId {
  std::string_view Name;
  int32_t Id;
};

// Windows language ids: language alone (default sublanguage), then language with territory.
constexpr TLocaleId kLocaleIds[] = {
    {"ar", 0x0401},    {"bg", 0x0402},    {"ca", 0x0403},    {"zh", 0x0804},    {"zh_TW", 0x0404},
    {"zh_HK", 0x0C04}, {"cs", 0x0405},    {"da", 0x0406},    {"de", 0x0407},    {"de_CH", 0x0807},
    {"de_AT", 0x0C07}, {"el", 0x0408},    {"en", 0x0409},    {"en_GB", 0x0809}, {"en_AU", 0x0C09},
    {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"es", 0x0C0A},    {"es_MX", 0x080A},
    {"fi", 0x040B},    {"fr", 0x040C},    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C},
    {"he", 0x040D},    {"hu", 0x040E},    {"is", 0x040F},    {"it", 0x0410},    {"it_CH", 0x0810},
    {"ja", 0x0411},    {"ko", 0x0412},    {"nl", 0x0413},    {"nl_BE", 0x0813}, {"nb", 0x0414},
    {"no", 0x0414},    {"nn", 0x0814},    {"pl", 0x0415},    {"pt", 0x0816},    {"pt_BR", 0x0416},
    {"ro", 0x0418},    {"ru", 0x0419},    {"hr", 0x041A},    {"sk", 0x041B},    {"sq", 0x041C},
    {"sv", 0x041D},    {"sv_FI", 0x081D}, {"th", 0x041E},    {"tr", 0x041F},    {"id", 0x0421},
    {"uk", 0x0422},    {"be", 0x0423},    {"sl", 0x0424},    {"et", 0x0425},    {"lv", 0x0426},
    {"lt", 0x0427},    {"vi", 0x042A},    {"eu", 0x042D},    {"mk", 0x042F},    {"af", 0x0436},
    {"ka", 0x0437},    {"hi", 0x0439},    {"ms", 0x043E},    {"kk", 0x043F},    {"sw", 0x0441},
    {"gl", 0x0456},
};

}  // namespace

// "de_CH.UTF-8" is cut to "de_CH"; the language "de" sets 0x0407, then the full name replaces it
// with 0x0807. "de_LU" has no row and keeps 0x0407, while "C" or an empty name keeps the initial
// 0x0409. Matching is case-sensitive and expects an underscore.
int32_t LocaleIdFromName(std::string_view locale) {
  // "ll_CC.codeset@modifier"
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::string_view language = locale.substr(0, locale.find('_'));
  int32_t id = 0x0409;
  for (const TLocaleId& entry : kLocaleIds)
    if (entry.Name == language) id = entry.Id;
  // Runs second so that a territory's own id overrides the language default; swapping the loops
  // would lose it.
  for (const TLocaleId& entry : kLocaleIds)
    if (entry.Name == locale) id = entry.Id;
  return id;
}

// Decides by territory alone: "en_US.UTF-8" is not metric, "en_GB" is. A name without a territory,
// such as "en" or "C", counts as metric.
bool MetricFromLocaleName(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return true;
  std::string_view territory = locale.substr(underscore + 1);
  return territory != "US" && territory != "LR" && territory != "MM";
}

}  // namespace qm
