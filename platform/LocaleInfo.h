// Windows language identifiers: their ANSI code page, font character set and display name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The default ANSI code page of a language identifier (the low 16 bits of a locale id); 0 when
// the language is unknown or has none (Unicode-only languages).
int LocaleCodePage(uint32_t locale);
// The character set of the locale's code page; with fallback, a result of 0 is replaced by the
// character set of the system's ANSI code page.
int LocaleCharset(uint32_t locale, bool fallback, int systemCodePage);
// The English name of the language and region ("Russian (Russia)") in Windows-1252; "" when the
// identifier is unknown.
std::string LanguageName(uint32_t locale);

// The Windows language id of a POSIX locale name ("ru_RU.UTF-8" -> 0x0419); 0x0409 for "C", "POSIX"
// and unknown languages.
int32_t LocaleIdFromName(std::string_view locale);
// Whether the territory of a locale name measures in metric units (all but US, LR and MM).
bool MetricFromLocaleName(std::string_view locale);

}  // namespace qm
