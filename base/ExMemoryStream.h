// TExMemoryStream: a read-only stream over memory owned by someone else (a resource, a buffer),
// without copying. Every read and seek is bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/Errors.h"

namespace qm {

class TExMemoryStream {
public:
  enum TSeekOrigin { soBeginning, soCurrent, soEnd };

  TExMemoryStream() = default;
  TExMemoryStream(const void* memory, size_t size) { SetMemory(memory, size); }

  // The memory must outlive the stream (or the next SetMemory); the position goes back to 0.
  void SetMemory(const void* memory, size_t size) {
    if (!memory && size != 0) RaiseInternalError("No memory for a non-empty stream", "TExMemoryStream.SetMemory");
    FMemory = static_cast<const uint8_t*>(memory);
    FSize = size;
    FPosition = 0;
  }

  const uint8_t* Memory() const { return FMemory; }
  size_t Size() const { return FSize; }
  size_t Position() const { return FPosition; }
  size_t Remaining() const { return FSize - FPosition; }

  // Copies up to n bytes; returns how many were copied (fewer at the end).
  size_t Read(void* to, size_t n) {
    const size_t k = n < Remaining() ? n : Remaining();
    if (k > 0) std::memcpy(to, FMemory + FPosition, k);
    FPosition += k;
    return k;
  }

  // Copies exactly n bytes or raises "Stream read error" and leaves the position alone.
  void ReadBuffer(void* to, size_t n) {
    if (n > Remaining()) throw EQuillmar("Stream read error");
    Read(to, n);
  }

  // Returns the new position; a position outside 0..Size raises.
  size_t Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == soBeginning ? 0
                         : origin == soCurrent ? static_cast<int64_t>(FPosition)
                                               : static_cast<int64_t>(FSize);
    // Both operands lie within [INT64_MIN, INT64_MAX] and base >= 0, so compare before adding.
    if (offset < -base || (offset > 0 && static_cast<uint64_t>(offset) > FSize - static_cast<uint64_t>(base)))
      throw EQuillmar("Stream seek out of bounds");
    FPosition = static_cast<size_t>(base + offset);
    return FPosition;
  }
  void SetPosition(size_t position) { Seek(static_cast<int64_t>(position), soBeginning); }

private:
  const uint8_t* FMemory = nullptr;
  size_t FSize = 0;
  size_t FPosition = 0;
};

}  // namespace qm
