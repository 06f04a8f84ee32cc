// TQuickList: a compact list of plain values (object pointers or integers). Capacities of 1 and 2
// live in two inline slots; larger ones in one heap block that grows by a quarter (from 64 on),
// by 16 (from 8 on) or by 4. The list frees its values only when asked to.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "base/Errors.h"

namespace qm {

// In-place quicksort of the index range lo..hi of any indexed data. compare(i, j) answers <0, 0
// or >0 for the elements at i and j; swap(i, j) exchanges them. The pivot is the middle element
// and is followed by index when it is swapped. The smaller part recurses, the larger one loops,
// so the stack stays logarithmic.
template <class Compare, class Swap>
void QuickSort(int lo, int hi, Compare&& compare, Swap&& swap) {
  while (lo < hi) {
    if (hi - lo == 1) {
      if (compare(lo, hi) > 0) swap(lo, hi);
      return;
    }
    int p = lo + (hi - lo) / 2;
    int i = lo;
    int j = hi;
    do {
      // The bounds only matter for an inconsistent comparison; a sound one stops at the pivot.
      while (i < hi && compare(i, p) < 0) ++i;
      while (j > lo && compare(j, p) > 0) --j;
      if (i <= j) {
        if (i != j) {
          swap(i, j);
          if (p == i)
            p = j;
          else if (p == j)
            p = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(lo, j, compare, swap);
      lo = i;
    } else {
      if (i < hi) QuickSort(i, hi, compare, swap);
      hi = j;
    }
  }
}

template <class T>
class TQuickList {
  static_assert(std::is_trivially_copyable_v<T> &&
                    (std::is_pointer_v<T> || std::is_integral_v<T> || std::is_enum_v<T>),
                "TQuickList holds pointers or integers");

public:
  using TCompare = int (*)(T a, T b, void* context);

  TQuickList() = default;
  TQuickList(const TQuickList& other) { Assign(other); }
  TQuickList(TQuickList&& other) noexcept { Steal(other); }
  TQuickList& operator=(const TQuickList& other) {
    Assign(other);
    return *this;
  }
  TQuickList& operator=(TQuickList&& other) noexcept {
    if (this != &other) {
      Clear();
      Steal(other);
    }
    return *this;
  }
  ~TQuickList() { Clear(); }

  int Count() const { return FCount; }
  int Capacity() const { return FCapacity; }
  bool Empty() const { return FCount == 0; }
  // True when the values live in a heap block rather than the inline slots.
  bool UsesHeap() const { return FItems != FInline; }

  // Grows the capacity when n exceeds it (never shrinks it); new entries are zero.
  void SetCount(int n) {
    if (n < 0) RaiseIndexError("List", n, FCount, "SetCount", "TQuickList");
    Grow(n);
    if (n > FCount) std::memset(static_cast<void*>(FItems + FCount), 0, sizeof(T) * static_cast<size_t>(n - FCount));
    FCount = n;
  }

  T Get(int i) const {
    CheckIndex(i, "Get");
    return FItems[i];
  }
  T operator[](int i) const { return Get(i); }
  void Put(int i, T v) {
    CheckIndex(i, "Put");
    FItems[i] = v;
  }
  T Last() const { return Get(FCount - 1); }

  // Returns the index of the new entry.
  int Add(T v) {
    Grow(FCount + 1);
    FItems[FCount] = v;
    return FCount++;
  }

  void Insert(int i, T v) {
    if (i < 0 || i > FCount) RaiseIndexError("List", i, FCount, "Insert", "TQuickList");
    Grow(FCount + 1);
    std::memmove(static_cast<void*>(FItems + i + 1), FItems + i, sizeof(T) * static_cast<size_t>(FCount - i));
    FItems[i] = v;
    ++FCount;
  }

  void Delete(int i) {
    CheckIndex(i, "Delete");
    std::memmove(static_cast<void*>(FItems + i), FItems + i + 1, sizeof(T) * static_cast<size_t>(FCount - i - 1));
    --FCount;
  }

  // Takes the entry out of the list, then destroys its object.
  void DeleteAndFree(int i)
    requires std::is_pointer_v<T>
  {
    CheckIndex(i, "DeleteAndFree");
    T p = FItems[i];
    Delete(i);
    delete p;
  }

  // Deletes the last occurrence of v; returns its index, -1 when absent.
  int Remove(T v) {
    const int i = IndexOf(v);
    if (i >= 0) Delete(i);
    return i;
  }

  // Searches from the end; -1 when absent.
  int IndexOf(T v) const {
    for (int i = FCount - 1; i >= 0; --i)
      if (FItems[i] == v) return i;
    return -1;
  }
  bool Contains(T v) const { return IndexOf(v) >= 0; }

  // Binary search in a list sorted ascending by value; -1 when absent.
  int FindSorted(T v) const {
    int lo = 0;
    int hi = FCount - 1;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      if (Less(FItems[mid], v))
        lo = mid + 1;
      else if (Less(v, FItems[mid]))
        hi = mid - 1;
      else
        return mid;
    }
    return -1;
  }

  // compare(a, b) answers <0, 0 or >0.
  template <class Compare>
  void Sort(Compare&& compare) {
    QuickSort(
        0, FCount - 1, [&](int i, int j) { return compare(FItems[i], FItems[j]); },
        [this](int i, int j) { std::swap(FItems[i], FItems[j]); });
  }
  void Sort(TCompare compare, void* context) {
    Sort([&](T a, T b) { return compare(a, b, context); });
  }
  void SortByValue() {
    Sort([](T a, T b) { return Less(a, b) ? -1 : Less(b, a) ? 1 : 0; });
  }

  // Frees the heap block; the capacity goes back to 0.
  void Clear() {
    if (UsesHeap()) std::free(FItems);
    FItems = FInline;
    FCount = 0;
    FCapacity = 0;
  }

  // Destroys every object, last first, then empties the list.
  void ClearAndFree()
    requires std::is_pointer_v<T>
  {
    while (FCount > 0) {
      T p = FItems[--FCount];
      delete p;
    }
    Clear();
  }

  void Assign(const TQuickList& other) {
    if (this == &other) return;
    SetCount(other.FCount);
    if (other.FCount > 0) std::memcpy(static_cast<void*>(FItems), other.FItems, sizeof(T) * static_cast<size_t>(other.FCount));
  }

  // Count becomes size / sizeof(T); the values are copied from the bytes.
  void SetFromBytes(const void* bytes, size_t size)
    requires(!std::is_pointer_v<T>)
  {
    const size_t n = size / sizeof(T);
    if (n > static_cast<size_t>(INT_MAX)) throw EOutOfMemory();
    SetCount(static_cast<int>(n));
    if (n > 0) std::memcpy(static_cast<void*>(FItems), bytes, n * sizeof(T));
  }

  void Exchange(int i, int j) {
    CheckIndex(i, "Exchange");
    CheckIndex(j, "Exchange");
    std::swap(FItems[i], FItems[j]);
  }

  // Takes the entry at `from` out and puts it back at `to`.
  void Move(int from, int to) {
    CheckIndex(from, "Move");
    CheckIndex(to, "Move");
    if (from == to) return;
    const T v = FItems[from];
    if (from < to)
      std::memmove(static_cast<void*>(FItems + from), FItems + from + 1, sizeof(T) * static_cast<size_t>(to - from));
    else
      std::memmove(static_cast<void*>(FItems + to + 1), FItems + to, sizeof(T) * static_cast<size_t>(from - to));
    FItems[to] = v;
  }

  void DeleteRange(int i, int n) {
    CheckRange(i, n, "DeleteRange");
    std::memmove(static_cast<void*>(FItems + i), FItems + i + n, sizeof(T) * static_cast<size_t>(FCount - i - n));
    FCount -= n;
  }

  // Takes the entries i..i+n-1 out, then destroys their objects.
  void FreeRange(int i, int n)
    requires std::is_pointer_v<T>
  {
    CheckRange(i, n, "FreeRange");
    std::vector<T> doomed(FItems + i, FItems + i + n);
    DeleteRange(i, n);
    for (T p : doomed) delete p;
  }

  // Inserts n zero entries at i.
  void InsertGap(int i, int n) {
    if (i < 0 || i > FCount) RaiseIndexError("List", i, FCount, "InsertGap", "TQuickList");
    if (n < 0 || n > INT_MAX - FCount) RaiseIndexError("List", n, FCount, "InsertGap", "TQuickList");
    Grow(FCount + n);
    std::memmove(static_cast<void*>(FItems + i + n), FItems + i, sizeof(T) * static_cast<size_t>(FCount - i));
    std::memset(static_cast<void*>(FItems + i), 0, sizeof(T) * static_cast<size_t>(n));
    FCount += n;
  }

  T* Data() { return FItems; }
  const T* Data() const { return FItems; }
  T* begin() { return FItems; }
  T* end() { return FItems + FCount; }
  const T* begin() const { return FItems; }
  const T* end() const { return FItems + FCount; }

  // The capacity after growing from `capacity` to hold `needed` entries.
  static int GrownCapacity(int capacity, int needed) {
    if (needed <= capacity) return capacity;
    // From the inline slots (or nothing) exactly the count.
    if (capacity <= kInline) return needed;
    const int delta = capacity >= 64 ? capacity / 4 : capacity >= 8 ? 16 : 4;
    const int64_t grown = static_cast<int64_t>(capacity) + delta;
    return static_cast<int>(std::max<int64_t>(needed, std::min<int64_t>(grown, MaxCount())));
  }

private:
  static constexpr int kInline = 2;

  static constexpr int64_t MaxCount() {
    return std::min<int64_t>(INT_MAX, static_cast<int64_t>(SIZE_MAX / sizeof(T)));
  }

  static bool Less(T a, T b) {
    if constexpr (std::is_pointer_v<T>)
      return std::less<T>()(a, b);
    else
      return a < b;
  }

  void CheckIndex(int i, const char* method) const {
    if (static_cast<unsigned>(i) >= static_cast<unsigned>(FCount)) RaiseIndexError("List", i, FCount, method, "TQuickList");
  }

  void CheckRange(int i, int n, const char* method) const {
    if (i < 0 || i > FCount) RaiseIndexError("List", i, FCount, method, "TQuickList");
    if (n < 0 || n > FCount - i) RaiseIndexError("List", static_cast<int64_t>(i) + n, FCount, method, "TQuickList");
  }

  void Grow(int needed) {
    if (needed <= FCapacity) return;
    const int capacity = GrownCapacity(FCapacity, needed);
    if (capacity <= kInline) {
      FCapacity = capacity;
      return;
    }
    const size_t bytes = sizeof(T) * static_cast<size_t>(capacity);
    void* block = UsesHeap() ? std::realloc(FItems, bytes) : std::malloc(bytes);
    if (!block) throw EOutOfMemory();
    if (!UsesHeap() && FCount > 0) std::memcpy(block, FInline, sizeof(T) * static_cast<size_t>(FCount));
    FItems = static_cast<T*>(block);
    FCapacity = capacity;
  }

  void Steal(TQuickList& other) noexcept {
    FCount = other.FCount;
    FCapacity = other.FCapacity;
    if (other.UsesHeap()) {
      FItems = other.FItems;
    } else {
      FItems = FInline;
      std::memcpy(static_cast<void*>(FInline), other.FInline, sizeof(FInline));
    }
    other.FItems = other.FInline;
    other.FCount = 0;
    other.FCapacity = 0;
  }

  int FCount = 0;
  int FCapacity = 0;
  T FInline[kInline] = {};
  T* FItems = FInline;
};

}  // namespace qm
