// Document state flags (48 numbered booleans) and the stack that restores temporary changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

enum TDocStateFlag : int {
  dsCreating = 0,
  dsPrinting = 3,
  dsShowSpecial = 4,
  dsTrackCaret = 6,
  dsQuietScroll = 7,
  dsNoPageCountRepaint = 8,
  dsNoRepaintAfterZoom = 9,
  dsNoSelectionRepaint = 10,
  dsPaginating = 11,
  dsNoView = 12,
  dsAllPagesBuilt = 13,
  dsSilentPagination = 14,
  dsPaginatedOnce = 15,
  dsRepaginating = 16,
  dsTypingAttrsSet = 17,
  dsKeepTypingAttrs = 18,
  dsPainting = 19,
  dsPagesChangedInPaint = 20,
  dsNoAutoScroll = 22,
  dsScrollWithMargin = 23,
  dsUntitled = 29,
  dsHeadless = 34,
  dsHasView = 35,
  dsRestored = 36,
  dsEdited = 38,
  dsNoAutosave = 40,
  dsClippyBank = 41,
  dsDrawObjectsAtOnce = 44,
  dsFlagCount = 48
};

class TDocStateFlags {
public:
  bool Get(int n) const;
  void Set(int n, bool value);

  // Records (n, old value) and sets the flag.
  void Push(int n, bool value);
  // Restores the last `count` entries in reverse order; raises and changes nothing when the
  // stack holds fewer.
  void Pop(size_t count);
  size_t StackDepth() const { return FStack.size(); }

private:
  struct TEntry {
    uint8_t Flag;
    bool OldValue;
  };
  static void Check(int n, const char* method);

  uint64_t FBits = 0;
  std::vector<TEntry> FStack;
};

// Pushes a flag for the lifetime of the guard.
class TStateFlagGuard {
public:
  TStateFlagGuard(TDocStateFlags& flags, int n, bool value) : FFlags(flags) { FFlags.Push(n, value); }
  ~TStateFlagGuard();
  TStateFlagGuard(const TStateFlagGuard&) = delete;
  TStateFlagGuard& operator=(const TStateFlagGuard&) = delete;

private:
  TDocStateFlags& FFlags;
};

}  // namespace qm
