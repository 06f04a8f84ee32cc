// Handlers of the commands that the document core carries out by itself: deletion, undo, selection,
// character and paragraph formatting, special characters and sorting.
#pragma once

namespace qm {

class TCommandManager;

// Each handler acts on the manager's target document at the time it runs.
void RegisterCoreCommands(TCommandManager& manager);

}  // namespace qm
