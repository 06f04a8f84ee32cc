/*
 * Packs the document's flags into one 64-bit word and undoes temporary changes through a stack of
 * old values. A guard pushes on construction and pops on destruction, so guards must end in
 * reverse order of their creation.
 */
#include "engine/StateFlags.h"

#include "base/Errors.h"

namespace qm {

void TDocStateFlags::Check(int n, const char* method) {
  if (n < 0 || n >= dsFlagCount) RaiseIndexError("DocState flag", n, dsFlagCount, method, "TDocument");
}

bool TDocStateFlags::Get(int n) const {
  Check(n, "StateFlag");
  return (FBits >> n) & 1u;
}

void TDocStateFlags::Set(int n, bool value) {
  Check(n, "SetStateFlag");
  const uint64_t bit = uint64_t{1} << n;
  FBits = value ? FBits | bit : FBits & ~bit;
}

void TDocStateFlags::Push(int n, bool value) {
  Check(n, "PushStateFlag");
  FStack.push_back({static_cast<uint8_t>(n), Get(n)});
  Set(n, value);
}

void TDocStateFlags::Pop(size_t count) {
  if (count > FStack.size())
    RaiseInternalError("Attempt to pop DocState flag from empty DocStateFlagStack", "TDocument.PopDocStateFlags");
  // When one flag was pushed twice, its oldest saved value has to be written last.
  for (; count > 0; --count) {
    const TEntry e = FStack.back();
    FStack.pop_back();
    Set(e.Flag, e.OldValue);
  }
}

TStateFlagGuard::~TStateFlagGuard() {
  // Pairs with the constructor's push; the stack cannot be shorter unless someone popped ours.
  if (FFlags.StackDepth() > 0) FFlags.Pop(1);
}

}  // namespace qm
