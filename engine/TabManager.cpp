/*
 * Stores each distinct tab table once and builds the stops that apply to a paragraph. The built
 * list is kept with the table, width and limit it came from, and is rebuilt only when one of them
 * changes.
 */
#include "engine/TabManager.h"

#include <algorithm>

#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "base/Errors.h"

namespace qm {

const TTabTable& TTabManager::GetTabTables(int32_t index) const {
  if (!IsTable(index)) RaiseIndexError("Tab table", index, Count(), "GetTabTables", "TTabManager");
  return *FTabTables[static_cast<size_t>(index)];
}

int32_t TTabManager::Register(const TTabTable& table) {
  if (table.Count() == 0) return -1;
  // Tables are only appended, so an index once returned stays valid.
  for (int32_t i = 0; i < Count(); ++i)
    if (*FTabTables[static_cast<size_t>(i)] == table) return i;
  FTabTables.push_back(std::make_unique<TTabTable>(table));
  return Count() - 1;
}

void TTabManager::PrepareTabs(const TParagraph& paragraph) {
  const TDocument* doc = Document ? Document : paragraph.Document;
  const TPageParams page = doc ? doc->PageParams : TPageParams{};
  PrepareTabs(paragraph.Attrs, page.PageWidth, page.MarginLeft);
}

void TTabManager::PrepareTabs(const TParAttrs& attrs, int32_t pageWidth, int32_t marginLeft) {
  const int32_t table = IsTable(attrs[paTabTable]) ? attrs[paTabTable] : -1;
  const int64_t width = UsableDefaultTabWidth();
  const int64_t rightIndent = attrs[paRightIndent] == NONE ? 0 : attrs[paRightIndent];
  // Computed in 64 bits and clamped before narrowing, so extreme indents cannot overflow. A page
  // of 12240 with margin 1800 and no right indent gives 10440.
  const int32_t limit = static_cast<int32_t>(std::clamp<int64_t>(
      static_cast<int64_t>(pageWidth) - marginLeft - rightIndent, -kMaxTabPosition, kMaxTabPosition));
  // Table -1 is a valid key; only NONE forces a rebuild.
  if (FKeyTable != NONE && FKeyTable == table && FKeyWidth == width && FKeyLimit == limit) return;

  FEffective.Clear();
  FKeyTable = table;
  FKeyWidth = static_cast<int32_t>(width);
  FKeyLimit = limit;
  auto& out = FEffective.FTabStops;
  int64_t c = 0;
  if (table >= 0) {
    for (const TTabStop s : GetTabTables(table).Stops()) {
      if (TabKind(s) == tkBar) continue;
      c = TabPosition(s);
      if (c >= limit && !out.empty()) break;
      out.push_back(s);
    }
  }
  while (static_cast<int32_t>(out.size()) < kMaxEffectiveStops) {
    // Gives the next multiple of width strictly after c: with width 720, both 720 and 1000 lead to
    // 1440.
    const int64_t next = width * ((c + width) / width);
    // An empty list takes its first default stop even past the limit, so the result has at least
    // one.
    if (!out.empty() && next > limit) break;
    c = next;
    out.push_back(PackTab(static_cast<int32_t>(std::min<int64_t>(c, kMaxTabPosition)), tkLeft, tlNone));
  }
}

}  // namespace qm
