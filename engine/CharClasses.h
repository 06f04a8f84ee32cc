// Character sets used on plain text (one byte per position: text bytes and special kinds).
#pragma once

#include <cstdint>

namespace qm {

// Word boundaries: kinds 2..11, space, ASCII punctuation except the apostrophe, and the
// typographic quotes, ellipsis and guillemets of code page 1252.
bool IsWordSeparator(uint8_t c);
// Paragraph end, line break, page break.
bool IsLineEnder(uint8_t c);
// A line may break after: tab, long and short dash, optional hyphen, space, '-'.
bool IsBreakAfter(uint8_t c);
// Page break, '!', '.', '?', ellipsis.
bool IsSentenceEnder(uint8_t c);
// Characters that cannot stand in a file name made from text.
bool IsUnsafeInFileName(uint8_t c);

// Characters of web and mail addresses, and the punctuation among them that may not end one.
bool IsLinkChar(uint8_t c);
bool IsLinkPunct(uint8_t c);

// The single-byte ANSI code page of a Windows language identifier (1252 for languages that have
// none).
int CodePageOfLanguage(int32_t languageId);

// Letter or digit, and letter, in the code page of the given language.
bool IsAlnumInLanguage(uint8_t c, int32_t languageId);
bool IsAlphaInLanguage(uint8_t c, int32_t languageId);

// Letter in the system's ANSI code page (1252 until set).
bool IsAlphaSystem(uint8_t c);
void SetSystemCodePage(int codePage);

}  // namespace qm
