// Document state flags owned by editing (numbers beside those of engine/StateFlags.h).
#pragma once

namespace qm {

enum TEditStateFlag : int {
  dsApplyingResult = 21,     // ApplyResult is running
  dsUndoing = 24,            // an undo or redo replays sub-operations
  dsObjectsBackInDocument = 25,  // a freed insert/delete keeps the objects of its stream
  dsPastingClipboard = 26,   // typed text takes the clipboard data's language
  dsSystemLanguage = 27,     // typed text takes the system default language
  dsNoInputLanguage = 28,    // typed text keeps its language
  dsOperationCommitted = 45, // the last ExecuteOperation committed an operation
  dsNoOverwrite = 46         // overwrite mode does not delete the next character
};

}  // namespace qm
