#include "editing/CriticalAction.h"

#include "shell/DocDispatcher.h"

namespace qm {

TCriticalAction::TCriticalAction(TDocument* document) {
  if (TDocDispatcher* d = TDocDispatcher::Instance()) {
    d->StartCriticalAction(*document);
    FCounted = true;
  }
}

void TCriticalAction::Finish() {
  if (!FCounted) return;
  FCounted = false;
  if (TDocDispatcher* d = TDocDispatcher::Instance()) d->FinishCriticalAction();
}

}  // namespace qm
