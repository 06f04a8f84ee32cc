/*
 * Carries a paragraph format from one document to another, together with its own copy of the tab
 * stops, because a tab table index has meaning only in the tab manager that issued it.
 */
#include "editing/ParFormatClipboard.h"

#include "engine/Document.h"
#include "engine/TabManager.h"

namespace qm {

void TParFormatingStateClipboard::Copy(const TDocument& document) {
  ParAttrs = document.SelParAttrs;
  Tabs.Clear();
  const int32_t table = ParAttrs[paTabTable];
  if (table != NONE && table != -1) {
    if (document.TabManager.IsTable(table))
      Tabs.Assign(document.TabManager.GetTabTables(table));
    else
      ParAttrs[paTabTable] = -1;
  }
  Filled = true;
}

TParAttrs TParFormatingStateClipboard::AttrsToPaste(TTabManager& target) const {
  TParAttrs a = ParAttrs;
  a[paStyle] = NONE;
  // Registering the stops gives an index valid in the target; NONE and -1 pass through without
  // registering a table.
  if (a[paTabTable] != NONE && a[paTabTable] != -1) a[paTabTable] = target.Register(Tabs);
  return a;
}

void TParFormatingStateClipboard::CopyFromDialog(const TParAttrs& attrs) {
  // Without the stops the table index would point at nothing that Tabs holds.
  ParAttrs = attrs;
  // The caller supplies attributes but no stops, so an index kept here would make AttrsToPaste
  // register an empty table.
  ParAttrs[paTabTable] = NONE;
  Tabs.Clear();
  Filled = true;
}

TParAttrs TParFormatingStateClipboard::PasteIntoDialog(const TParAttrs& dialogAttrs) const {
  TParAttrs a = ParAttrs;
  a[paStyle] = dialogAttrs[paStyle];
  a[paTabTable] = dialogAttrs[paTabTable];
  return a;
}

TParFormatingStateClipboard& ParFormatingStateClipboard() {
  static TParFormatingStateClipboard clipboard;
  return clipboard;
}

}  // namespace qm
