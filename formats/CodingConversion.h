// The logic of the "Convert Text..." dialog: converting text between codings by their tables, and
// finding the conversion that makes the text most like ANSI text.
#pragma once

#include <string>
#include <string_view>

namespace qm {

class TCodingManager;

// One or two (complex) conversions from one coding to another, applied in order.
struct TCodingConversion {
  int From = 0;
  int To = 1;
  bool Complex = false;
  int From2 = 0;
  int To2 = 1;
  bool operator==(const TCodingConversion&) const = default;
};

// Maps every byte of ANSI text through the conversion's tables.
void ApplyConversion(const TCodingManager& codings, const TCodingConversion& conversion, std::string& text);

// Tries every ordered pair of different byte-table codings, then every combination of two such
// pairs, and scores each result with coding 0's weights: the highest wins, the first found on ties
// (simple conversions before complex ones). A simple winner shows codings 0 and 1 as its second pair.
TCodingConversion BestConversion(const TCodingManager& codings, std::string_view text);

// The two lists of a pair never hold the same coding: when the user chooses in one list the coding
// the other holds, the other moves to the next coding, or to the one before the last when the last
// was chosen. Returns the other list's new coding.
int OtherListCoding(int chosen, int other, int count);

}  // namespace qm
