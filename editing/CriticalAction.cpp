/*
 * Brackets a multi-step change between a start and a finish on the installed registry, if there is
 * one.
 */
#include "editing/CriticalAction.h"

namespace qm {

namespace {
ICriticalActionRegistry* gRegistry = nullptr;
}  // namespace

void SetCriticalActionRegistry(ICriticalActionRegistry* registry) { gRegistry = registry; }

TCriticalAction::TCriticalAction(TDocument* document) {
  if (gRegistry) {
    gRegistry->StartCriticalAction(*document);
    FCounted = true;
  }
}

void TCriticalAction::Finish() {
  if (!FCounted) return;
  // Cleared before the call, so a second Finish does nothing.
  FCounted = false;
  if (gRegistry) gRegistry->FinishCriticalAction();
}

}  // namespace qm
