// The editing keys and formatting shortcuts of a document window: typing keys (Backspace, Delete,
// Enter, Tab, Ins) and the formatting, indent, spacing and undo shortcuts, each run as one
// operation or one undo step.
#pragma once

#include <cstdint>

namespace qm {

class TDocument;

// What a key did.
enum TEditKeyResult : int {
  ekNotMine,          // not an editing key: navigation or the window may take it
  ekDone,             // handled (the document may or may not have changed)
  ekToggleOverwrite   // Ins: the window's insert/overwrite mode flips
};

// key: a virtual-key code, shift: the event's shift state (platform/KeyCodes.h).
TEditKeyResult RunEditKey(TDocument& doc, int32_t key, uint32_t shift);

// A typed character (32..255) at the caret or over the selection.
bool RunTypedChar(TDocument& doc, uint8_t c, bool overwrite);

}  // namespace qm
