// Tab stops packed in one word, and TTabTable: an ordered list of at most 50 of them.
#pragma once

#include <cstdint>
#include <vector>

namespace qm {

// Bits 0-23 position in twips (at least 15), 24-27 kind, 28-31 leader.
using TTabStop = uint32_t;

enum TTabKind : uint32_t { tkLeft = 0, tkCenter = 1, tkRight = 2, tkDecimal = 3, tkBar = 4 };
enum TTabLeader : uint32_t { tlNone = 0, tlDots = 1, tlHyphens = 2, tlUnderline = 3 };

constexpr int32_t kMinTabPosition = 15;
constexpr int32_t kMaxTabPosition = 0xFFFFFF;
constexpr int32_t kMaxTabStops = 50;
// What NextTabStop answers when no stop follows.
constexpr TTabStop kNoTabStop = 0x7FFFFFFF;

// Positions below 16 become 15; positions beyond the 24-bit field are clamped to its maximum.
// Kind and leader keep their low 4 bits.
TTabStop PackTab(int32_t position, uint32_t kind, uint32_t leader);
constexpr int32_t TabPosition(TTabStop stop) { return static_cast<int32_t>(stop & 0xFFFFFFu); }
constexpr uint32_t TabKind(TTabStop stop) { return (stop >> 24) & 0xFu; }
constexpr uint32_t TabLeader(TTabStop stop) { return (stop >> 28) & 0xFu; }

class TTabTable {
public:
  int32_t Count() const { return static_cast<int32_t>(FTabStops.size()); }
  TTabStop GetTabStops(int32_t index) const;
  void SetTabStops(int32_t index, TTabStop stop);
  void DeleteTabStop(int32_t index);

  // Appends; ignored when the table is full. A position below 15 becomes 15.
  void Add(TTabStop stop);
  // The last stop with exactly that position; -1 when none.
  int32_t IndexOfPosition(int32_t position) const;
  bool HasPosition(int32_t position) const { return IndexOfPosition(position) >= 0; }
  void DeletePosition(int32_t position);
  // By position; stops with the same position keep their order.
  void Sort();
  void Assign(const TTabTable& other) { FTabStops = other.FTabStops; }
  void Clear() { FTabStops.clear(); }
  // The first stop in list order that is not a bar tab and lies after x (or at x when inclusive);
  // kNoTabStop when there is none.
  TTabStop NextTabStop(int32_t x, bool inclusive) const;

  bool operator==(const TTabTable& other) const = default;
  const std::vector<TTabStop>& Stops() const { return FTabStops; }

private:
  friend class TTabManager;  // builds effective lists longer than a user table may be
  std::vector<TTabStop> FTabStops;
};

}  // namespace qm

namespace qm {

// Editing helpers of the ruler and the tab dialogs.
constexpr int32_t kMaxEditedTabPosition = 31680;
constexpr int32_t kMsgTooManyTabStops = 2520;  // shown with kMaxTabStops
// Adds a left stop without leader at position unless one is there, then sorts. Returns 0, or the
// message to show (the table is full) when nothing could be added.
int32_t AddTabAtPosition(TTabTable& table, int32_t position);
// Moves stop `index` to a new position keeping its kind and leader; when another stop already has
// that position, only that one stays. Sorts. Returns the index of the stop at the new position.
int32_t MoveTabStop(TTabTable& table, int32_t index, int32_t position);
// The alignment buttons: the kind becomes `kind`; the leader becomes `leader` unless the stop was a
// bar tab (then its stored leader stays).
void ChangeTabStopStyle(TTabTable& table, int32_t index, uint32_t kind, uint32_t leader);

}  // namespace qm
