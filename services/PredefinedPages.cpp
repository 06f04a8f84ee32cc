/*
 * Builds a table of paper sizes from message texts and answers lookups by index or by size. One
 * message gives the number of entries, and each entry message is cut at its semicolons into a
 * single record. A size lookup takes the first near match and falls back to the last record, so
 * the order of the messages matters.
 */
#include "services/PredefinedPages.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "base/Errors.h"
#include "base/ResConst.h"

namespace qm {

namespace {

constexpr int32_t kMsgPageCount = 3600;
constexpr int32_t kMsgFirstPage = 3620;
constexpr int32_t kMaxPages = 200;
constexpr int32_t kSizeTolerance = 20;

// Takes the first field off text and moves text past its semicolon. Once text is used up, further
// calls return empty fields, which FieldNumber reads as 0: "100;200" gives width 100, height 200,
// paper code 0 and no name.
std::string_view NextField(std::string_view& text) {
  const size_t semi = text.find(';');
  const std::string_view field = text.substr(0, semi);
  text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
  return field;
}

// A bad number reads as 0.
int32_t FieldNumber(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  // Digits before other characters still count, so "12x" reads as 12.
  int32_t v = 0;
  if (std::from_chars(field.data(), field.data() + field.size(), v).ec != std::errc()) return 0;
  return v;
}

}  // namespace

// Each NextField call consumes text, so these statements must stay in field order.
TPredefinedPageInfo ParsePredefinedPageInfo(std::string_view text) {
  TPredefinedPageInfo info;
  info.Width = FieldNumber(NextField(text));
  info.Height = FieldNumber(NextField(text));
  info.PaperCode = FieldNumber(NextField(text));
  info.Name = std::string(NextField(text));
  return info;
}

TPredefinedPageInfos::TPredefinedPageInfos() {
  // An unreadable or negative count gives an empty table.
  const int32_t count = std::clamp(FieldNumber(Msg(kMsgPageCount)), 0, kMaxPages);
  FItems.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) FItems.push_back(ParsePredefinedPageInfo(Msg(kMsgFirstPage + i)));
}

const TPredefinedPageInfo& TPredefinedPageInfos::GetPredefinedPageInfos(int32_t index) const {
  if (index < 0 || index >= Count())
    RaiseIndexError("Predefined page info", index, Count(), "GetPredefinedPageInfos", "TPredefinedPageInfos");
  return FItems[static_cast<size_t>(index)];
}

int32_t TPredefinedPageInfos::FindBySize(int32_t width, int32_t height) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TPredefinedPageInfo& p = FItems[static_cast<size_t>(i)];
    // Widened to 64 bits so that the difference of two extreme values cannot overflow. With an
    // entry width of 12000, 12020 matches and 12021 does not.
    if (std::abs(static_cast<int64_t>(p.Width) - width) <= kSizeTolerance &&
        std::abs(static_cast<int64_t>(p.Height) - height) <= kSizeTolerance)
      return i;
  }
  // This is -1 for an empty table, which PaperCodeOf turns into paper code 0.
  return Count() - 1;
}

int32_t TPredefinedPageInfos::PaperCodeOf(int32_t width, int32_t height) const {
  const int32_t index = FindBySize(width, height);
  return index >= 0 ? FItems[static_cast<size_t>(index)].PaperCode : 0;
}

const TPredefinedPageInfos& PredefinedPageInfos() {
  static const TPredefinedPageInfos infos;
  return infos;
}

}  // namespace qm
