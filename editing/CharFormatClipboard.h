// The program-wide character-format clipboard: copy the character format of the selection (or of
// the caret), paste it into any document.
#pragma once

#include "services/Attrs.h"

namespace qm {

class TDocument;

class TCharFormatClipboard {
public:
  TCharAttrs CharAttrs = NoCharAttrs();  // NONE where the copied selection was mixed
  bool Filled = false;

  // Takes the document's SelCharAttrs. Fonts are registered program-wide, so the attributes mean
  // the same in every document.
  void Copy(const TDocument& document);
};

TCharFormatClipboard& CharFormatClipboard();

}  // namespace qm
