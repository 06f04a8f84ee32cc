/*
 * Packs tab stops into single words and keeps them in a list that is searched linearly. Add only
 * appends, so the list must be sorted before NextTabStop can give the nearest stop to the right;
 * AddTabAtPosition and MoveTabStop sort it themselves. Both also look up the clamped position
 * before adding, so they do not create a second stop at a position already taken. The index-based
 * methods check the index against 0 .. Count() - 1 first.
 */
#include "engine/TabTable.h"

#include <algorithm>

#include "base/Errors.h"

namespace qm {

TTabStop PackTab(int32_t position, uint32_t kind, uint32_t leader) {
  // The clamp keeps the position inside its 24 bits, so that it cannot spill into the kind:
  // 0x1000000 becomes 0xFFFFFF, and -200 becomes 15.
  const int32_t pos = position < 16 ? kMinTabPosition : std::min(position, kMaxTabPosition);
  return static_cast<TTabStop>(pos) | (kind & 0xFu) << 24 | (leader & 0xFu) << 28;
}

TTabStop TTabTable::GetTabStops(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseIndexError("Tab stop", index, Count(), "GetTabStops", "TTabTable");
  return FTabStops[static_cast<size_t>(index)];
}

void TTabTable::SetTabStops(int32_t index, TTabStop stop) {
  if (index < 0 || index >= Count()) RaiseIndexError("Tab stop", index, Count(), "SetTabStops", "TTabTable");
  FTabStops[static_cast<size_t>(index)] = stop;
}

void TTabTable::DeleteTabStop(int32_t index) {
  if (index < 0 || index >= Count()) RaiseIndexError("Tab stop", index, Count(), "DeleteTabStop", "TTabTable");
  FTabStops.erase(FTabStops.begin() + index);
}

void TTabTable::Add(TTabStop stop) {
  if (Count() >= kMaxTabStops) return;
  if (TabPosition(stop) < kMinTabPosition) stop = (stop & 0xFF000000u) | static_cast<TTabStop>(kMinTabPosition);
  FTabStops.push_back(stop);
}

int32_t TTabTable::IndexOfPosition(int32_t position) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (TabPosition(FTabStops[static_cast<size_t>(i)]) == position) return i;
  return -1;
}

void TTabTable::DeletePosition(int32_t position) {
  const int32_t i = IndexOfPosition(position);
  if (i >= 0) DeleteTabStop(i);
}

void TTabTable::Sort() {
  std::stable_sort(FTabStops.begin(), FTabStops.end(),
                   [](TTabStop a, TTabStop b) { return TabPosition(a) < TabPosition(b); });
}

TTabStop TTabTable::NextTabStop(int32_t x, bool inclusive) const {
  for (const TTabStop s : FTabStops) {
    if (TabKind(s) == tkBar) continue;
    const int32_t p = TabPosition(s);
    if (p > x || (inclusive && p == x)) return s;
  }
  return kNoTabStop;
}

}  // namespace qm

namespace qm {

int32_t AddTabAtPosition(TTabTable& table, int32_t position) {
  if (table.Count() >= kMaxTabStops) return kMsgTooManyTabStops;
  const TTabStop stop = PackTab(position, tkLeft, tlNone);
  // The clamped position is compared, not the argument: asking for 3 finds an existing stop at 15.
  if (table.HasPosition(TabPosition(stop))) return 0;
  table.Add(stop);
  table.Sort();
  return 0;
}

int32_t MoveTabStop(TTabTable& table, int32_t index, int32_t position) {
  const TTabStop old = table.GetTabStops(index);
  // Removed first, so that the stop does not meet itself as a duplicate when its position stays
  // the same, and so that a table of exactly 50 has room for Add.
  table.DeleteTabStop(index);
  const TTabStop moved = PackTab(position, TabKind(old), TabLeader(old));
  if (!table.HasPosition(TabPosition(moved))) table.Add(moved);
  table.Sort();
  return table.IndexOfPosition(TabPosition(moved));
}

void ChangeTabStopStyle(TTabTable& table, int32_t index, uint32_t kind, uint32_t leader) {
  const TTabStop old = table.GetTabStops(index);
  const uint32_t newLeader = TabKind(old) == tkBar ? TabLeader(old) : leader;
  table.SetTabStops(index, PackTab(TabPosition(old), kind, newLeader));
}

}  // namespace qm
