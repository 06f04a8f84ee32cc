// The program-wide paragraph-format clipboard: copy the selection's paragraph format, paste it
// into any document.
#pragma once

#include "services/Attrs.h"
#include "engine/TabTable.h"

namespace qm {

class TDocument;
class TTabManager;

class TParFormatingStateClipboard {
public:
  TTabTable Tabs;      // the copied paragraph's stops
  TParAttrs ParAttrs;  // the copied attributes
  bool Filled = false;

  // Takes the document's SelParAttrs and, when they name a tab table, a copy of its stops (an
  // index that names no table is taken as -1).
  void Copy(const TDocument& document);
  // The attributes to apply in a document with that tab manager: the style is never pasted
  // (NONE); the copied stops are registered there.
  TParAttrs AttrsToPaste(TTabManager& target) const;

  // The paragraph dialog's buttons: the attributes without the tab table. Paste keeps the
  // dialog's own style and tab table.
  void CopyFromDialog(const TParAttrs& attrs);
  TParAttrs PasteIntoDialog(const TParAttrs& dialogAttrs) const;
};

TParFormatingStateClipboard& ParFormatingStateClipboard();

}  // namespace qm
