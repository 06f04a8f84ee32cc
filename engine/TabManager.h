// TTabManager: a document's registered tab tables, its default tab width and the effective stop
// list that line layout walks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "services/Attrs.h"
#include "engine/TabTable.h"

namespace qm {

class TDocument;
class TParagraph;

constexpr int32_t kDefaultTabWidth = 720;
// Bound of the effective list (default stops of a tiny width over a huge indent).
constexpr int32_t kMaxEffectiveStops = 16384;

class TTabManager {
public:
  // The document gives page width and left margin; without one the default page is used.
  explicit TTabManager(TDocument* document = nullptr) : Document(document) {}
  TTabManager(const TTabManager&) = delete;
  TTabManager& operator=(const TTabManager&) = delete;

  TDocument* Document;
  // Twips between default stops; a value of 0 or less is used as kDefaultTabWidth.
  int32_t DefaultTabWidth = kDefaultTabWidth;
  int32_t UsableDefaultTabWidth() const { return DefaultTabWidth > 0 ? DefaultTabWidth : kDefaultTabWidth; }

  int32_t Count() const { return static_cast<int32_t>(FTabTables.size()); }
  // Registered tables never change.
  const TTabTable& GetTabTables(int32_t index) const;
  // A table index that is registered here (not -1, NONE or out of range).
  bool IsTable(int32_t index) const { return index >= 0 && index < Count(); }
  // -1 for an empty table; the first registered table with the same stops; else a new copy's index.
  int32_t Register(const TTabTable& table);

  // Makes Effective() the effective stops of the paragraph: the explicit stops before the limit
  // (page width - left margin - right indent; the first one always), then default stops after the
  // last of them up to the limit. Never empty, no bar tabs. An index that names no table counts
  // as -1.
  void PrepareTabs(const TParagraph& paragraph);
  void PrepareTabs(const TParAttrs& attrs, int32_t pageWidth, int32_t marginLeft);
  const TTabTable& Effective() const { return FEffective; }
  // The table index Effective() was built for; NONE when invalid.
  int32_t EffectiveKey() const { return FKeyTable; }
  void InvalidateEffective() { FKeyTable = NONE; }

private:
  std::vector<std::unique_ptr<TTabTable>> FTabTables;
  TTabTable FEffective;
  // Everything the effective list depends on.
  int32_t FKeyTable = NONE;
  int32_t FKeyWidth = 0;
  int32_t FKeyLimit = 0;
};

}  // namespace qm
