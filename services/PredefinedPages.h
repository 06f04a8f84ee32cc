// The table of predefined paper sizes, read from the message table on first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TPredefinedPageInfo {
  std::string Name;
  int32_t Width = 0;   // twips
  int32_t Height = 0;  // twips
  int32_t PaperCode = 0;
};

// "width;height;paper code;name"; a field without ";" runs to the end of the text.
TPredefinedPageInfo ParsePredefinedPageInfo(std::string_view text);

class TPredefinedPageInfos {
public:
  // Builds the table from messages 3600 (the count) and 3620 onward.
  TPredefinedPageInfos();
  explicit TPredefinedPageInfos(std::vector<TPredefinedPageInfo> items) : FItems(std::move(items)) {}

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const TPredefinedPageInfo& GetPredefinedPageInfos(int32_t index) const;
  const TPredefinedPageInfo& Items(int32_t index) const { return GetPredefinedPageInfos(index); }
  // The first entry whose width and height are both within 20 twips, else the last one ("custom").
  int32_t FindBySize(int32_t width, int32_t height) const;
  int32_t PaperCodeOf(int32_t width, int32_t height) const;

private:
  std::vector<TPredefinedPageInfo> FItems;
};

// The program's table, made on first use.
const TPredefinedPageInfos& PredefinedPageInfos();

}  // namespace qm
