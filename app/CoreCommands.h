// Handlers of the commands that the document core carries out by itself: deletion (also of the
// caret's line or its parts), undo, selection, character and paragraph formatting, copying and
// pasting formats, special characters and line breaks, the date and time, and sorting.
#pragma once

namespace qm {

class TCommandManager;

// Each handler acts on the manager's target document at the time it runs.
void RegisterCoreCommands(TCommandManager& manager);

}  // namespace qm
