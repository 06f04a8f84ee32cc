/*
 * Holds one character format for the whole program, created on first use and overwritten by each
 * copy.
 */
#include "editing/CharFormatClipboard.h"

#include "engine/Document.h"

namespace qm {

void TCharFormatClipboard::Copy(const TDocument& document) {
  CharAttrs = document.SelCharAttrs;
  Filled = true;
}

TCharFormatClipboard& CharFormatClipboard() {
  static TCharFormatClipboard clipboard;
  return clipboard;
}

}  // namespace qm
