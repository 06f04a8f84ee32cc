// Integers in binary, octal, hexadecimal and roman notation, letter numbering and grouped
// thousands. Every parser raises EConvertError("Invalid integer constant") on bad input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// An optional "-" or "+", then digits; blanks around the sign and the digits are ignored. The value
// must fit in 32 bits (-2147483648 is accepted). Hexadecimal digits are case-insensitive.
int32_t ParseBinary(std::string_view text);
int32_t ParseOctal(std::string_view text);
int32_t ParseHex(std::string_view text);
// I V X L C D M in either case; a letter followed by one of higher worth counts as their
// difference and takes both ("IIV" is 5).
int32_t ParseRoman(std::string_view text);

// "-" for negative numbers, then the digits of the absolute value (upper case); 0 gives "0".
std::string FormatBinary(int32_t n);
std::string FormatOctal(int32_t n);
std::string FormatHex(int32_t n);
// Empty for 0 and negative numbers.
std::string FormatRoman(int32_t n);
// A, B, ... Z, AA, BB, ... ZZ, AAA ...; empty for n <= 0.
std::string FormatLetters(int32_t n);
// Rounded to a whole number, thousands separated by blanks: "-1 234 567".
std::string FormatGrouped(double x);

}  // namespace qm
