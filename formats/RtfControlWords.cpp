/*
 * Expands the word lists of the header into three sorted constant arrays and looks words up in
 * them by index or by text. The checks at compile time tie each array to its enum, so an index
 * found here can be cast to the enumerator.
 */
#include "formats/RtfControlWords.h"

#include <algorithm>
#include <array>
#include <span>

namespace qm {

namespace {

#define QM_RTF_TEXT(id, text) std::string_view(text),
constexpr std::array kValueWords{QM_RTF_VALUE_WORDS(QM_RTF_TEXT)};
constexpr std::array kFormattingWords{QM_RTF_FORMATTING_WORDS(QM_RTF_TEXT)};
constexpr std::array kDestinationWords{QM_RTF_DESTINATION_WORDS(QM_RTF_TEXT)};
#undef QM_RTF_TEXT

static_assert(kValueWords.size() == static_cast<size_t>(TRtfValueWord::Count));
static_assert(kFormattingWords.size() == static_cast<size_t>(TRtfFormattingWord::Count));
static_assert(kDestinationWords.size() == static_cast<size_t>(TRtfDestinationWord::Count));

// Binary search needs the tables strictly sorted.
template <size_t N>
constexpr bool StrictlySorted(const std::array<std::string_view, N>& words) {
  // A strict comparison rejects duplicates as well as a wrong order.
  for (size_t i = 1; i < N; ++i)
    if (!(words[i - 1] < words[i])) return false;
  return true;
}
static_assert(StrictlySorted(kValueWords));
static_assert(StrictlySorted(kFormattingWords));
static_assert(StrictlySorted(kDestinationWords));

std::span<const std::string_view> Table(TRtfTable table) {
  switch (table) {
    case TRtfTable::Value: return kValueWords;
    case TRtfTable::Formatting: return kFormattingWords;
    case TRtfTable::Destination: return kDestinationWords;
  }
  // Reached only with a value outside the enum; an empty table then makes each lookup fail
  // quietly.
  return {};
}

}  // namespace

int32_t RtfWordCount(TRtfTable table) { return static_cast<int32_t>(Table(table).size()); }

std::string_view RtfWordText(TRtfTable table, int32_t index) {
  const auto words = Table(table);
  if (index < 0 || static_cast<size_t>(index) >= words.size()) return {};
  return words[static_cast<size_t>(index)];
}

int32_t FindRtfWord(TRtfTable table, std::string_view word) {
  const auto words = Table(table);
  const auto it = std::lower_bound(words.begin(), words.end(), word);
  // lower_bound gives the first word not less than the one sought, so equality must still be
  // tested: an unlisted bold would stop at bullet.
  if (it == words.end() || *it != word) return -1;
  return static_cast<int32_t>(it - words.begin());
}

}  // namespace qm
