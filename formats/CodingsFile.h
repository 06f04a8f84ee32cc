// The codings file ("Codings.qcc"): an ini file read byte for byte, and the decoding of its table
// strings and probability sequences.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// An ini file as the profile functions read it: "[Section]" lines, "Key=Value" lines, both names
// compared without case; the first section of a name and the first key of a name win. Values lose
// surrounding spaces and tabs, then one pair of enclosing double quotes. Other lines (comments,
// blank lines, lines without '=') are ignored. Bytes are kept as they are.
class TIniText {
public:
  explicit TIniText(std::string_view text);
  // The value of a key, or def when the section or key is absent.
  std::string Value(std::string_view section, std::string_view key, std::string_view def = {}) const;
  // The value as a decimal number (leading sign and digits, the rest ignored), or def.
  int64_t IntValue(std::string_view section, std::string_view key, int64_t def) const;

private:
  struct TEntry {
    std::string Key;
    std::string Value;
  };
  struct TSection {
    std::string Name;
    std::vector<TEntry> Entries;
  };
  const TSection* FindSection(std::string_view name) const;
  std::vector<TSection> FSections;
};

using TByteTable = std::array<uint8_t, 256>;

// Identity tables.
TByteTable IdentityTable();
// Applies a to-ANSI table string (and a from-ANSI one, derived from it when empty) to the tables.
void ApplyTableStrings(std::string_view toAnsi, std::string_view fromAnsi, TByteTable& toTable, TByteTable& fromTable);
// The weights of a probability sequence (0 for bytes it does not list).
TByteTable WeightsOfSequence(std::string_view sequence);

}  // namespace qm
