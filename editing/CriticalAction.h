// A critical action on the open-document registry around a multi-step change. An exception that
// escapes leaves it open on purpose: the application's handler then treats the document as
// damaged. Without a registry (command line, tests) nothing is counted.
#pragma once

namespace qm {

class TDocument;

// Counts the critical actions under way; the application's document dispatcher installs itself
// while it exists (SetCriticalActionRegistry).
class ICriticalActionRegistry {
public:
  virtual ~ICriticalActionRegistry() = default;
  virtual void StartCriticalAction(TDocument& doc) = 0;
  virtual void FinishCriticalAction() = 0;
};

// Null: nothing is counted.
void SetCriticalActionRegistry(ICriticalActionRegistry* registry);

class TCriticalAction {
public:
  explicit TCriticalAction(TDocument* document);
  void Finish();
  TCriticalAction(const TCriticalAction&) = delete;
  TCriticalAction& operator=(const TCriticalAction&) = delete;

private:
  bool FCounted = false;
};

}  // namespace qm
