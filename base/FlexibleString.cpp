/*
 * Implements a byte buffer on malloc and realloc. Changes of length go through Resize and
 * Reallocate, which may move or free the block, so pointers taken from Data() before such a call
 * must not be used after it. Length 0 means a null block with capacity 0. Reallocate throws before
 * it updates the capacity, so a failed resize leaves the old bytes and length valid.
 */
#include "base/FlexibleString.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/Errors.h"

namespace qm {

// Examples: 100 gives 128, 255 gives 256, and 256 gives 256 + 64 = 320.
size_t TFlexibleString::CapacityFor(size_t length) {
  if (length == 0) return 0;
  if (length < 256) {
    size_t c = 16;
    while (c < length) c *= 2;
    return c;
  }
  return length + length / 4;
}

uint8_t* Reallocate(uint8_t* block, size_t& capacity, size_t newLength) {
  if (newLength == 0) {
    std::free(block);
    capacity = 0;
    return nullptr;
  }
  // Grow by the rule; shrink only when the rule's capacity falls below half of the current one,
  // so that a run of small changes does not reallocate every time.
  const size_t want = TFlexibleString::CapacityFor(newLength);
  // With capacity 1250, length 500 wants 625, exactly half, and keeps the block; length 499 wants
  // 623 and shrinks it.
  if (newLength <= capacity && want >= capacity / 2) return block;
  auto* p = static_cast<uint8_t*>(std::realloc(block, want));
  // When realloc fails the old block stays allocated and still belongs to the caller.
  if (!p) throw EOutOfMemory();
  capacity = want;
  return p;
}

TFlexibleString::TFlexibleString(TFlexibleString&& other) noexcept
    : FCapacity(std::exchange(other.FCapacity, 0)),
      FData(std::exchange(other.FData, nullptr)),
      FLength(std::exchange(other.FLength, 0)) {}

TFlexibleString& TFlexibleString::operator=(const TFlexibleString& other) {
  if (this != &other) AssignString(other);
  return *this;
}

TFlexibleString& TFlexibleString::operator=(TFlexibleString&& other) noexcept {
  if (this != &other) {
    std::free(FData);
    FCapacity = std::exchange(other.FCapacity, 0);
    FData = std::exchange(other.FData, nullptr);
    FLength = std::exchange(other.FLength, 0);
  }
  return *this;
}

TFlexibleString::~TFlexibleString() { std::free(FData); }

void TFlexibleString::Resize(size_t newLength) {
  FData = Reallocate(FData, FCapacity, newLength);
  FLength = newLength;
}

void TFlexibleString::SetLength(size_t n) {
  const size_t old = FLength;
  Resize(n);
  // After growth realloc leaves the new bytes undefined, hence the fill.
  if (n > old) std::memset(FData + old, 0, n - old);
}

void TFlexibleString::AppendByte(uint8_t b) {
  Resize(FLength + 1);
  FData[FLength - 1] = b;
}

// Written byte by byte, lowest first, so the stored order does not depend on the machine:
// 0x01020304 becomes 04 03 02 01.
void TFlexibleString::AppendInt(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                        static_cast<uint8_t>(u >> 24)};
  Append(b, 4);
}

namespace {
void MakeItem(uint8_t out[8], uint8_t code, uint8_t aux, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  out[0] = 0;
  out[1] = code;
  out[2] = aux;
  out[3] = static_cast<uint8_t>(u);
  out[4] = static_cast<uint8_t>(u >> 8);
  out[5] = static_cast<uint8_t>(u >> 16);
  out[6] = static_cast<uint8_t>(u >> 24);
  out[7] = 1;
}
}  // namespace

// Code 0x0205 with value 300 (0x12C) appends 00 05 02 2C 01 00 00 01.
void TFlexibleString::AppendItem(uint16_t code, int32_t value) {
  uint8_t b[8];
  MakeItem(b, static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8), value);
  Append(b, 8);
}

void TFlexibleString::InsertItem(size_t at, uint8_t code, int32_t value) {
  uint8_t b[8];
  MakeItem(b, code, 0, value);
  Insert(b, at, 8);
}

void TFlexibleString::Append(const void* bytes, size_t n) {
  if (n == 0) return;
  const size_t old = FLength;
  // `bytes` may point into this buffer.
  if (bytes >= FData && bytes < FData + FLength) {
    // Kept as an offset, because Resize may move the block and leave the caller's pointer
    // dangling.
    const size_t off = static_cast<const uint8_t*>(bytes) - FData;
    Resize(old + n);
    std::memmove(FData + old, FData + off, n);
    return;
  }
  Resize(old + n);
  std::memcpy(FData + old, bytes, n);
}

void TFlexibleString::Insert(const void* bytes, size_t at, size_t n) {
  if (at > FLength) RaiseIndexError("Byte", static_cast<int64_t>(at), static_cast<int64_t>(FLength), "Insert",
                                    "TFlexibleString");
  if (n == 0) return;
  TFlexibleString copy;
  // A source inside this buffer is copied out first: Resize may move it and the shift below may
  // overwrite it. The copy must live until the final memcpy.
  if (bytes >= FData && bytes < FData + FLength) {
    copy.Assign(bytes, n);
    bytes = copy.FData;
  }
  const size_t old = FLength;
  Resize(old + n);
  std::memmove(FData + at + n, FData + at, old - at);
  std::memcpy(FData + at, bytes, n);
}

void TFlexibleString::Delete(size_t at, size_t n) {
  // Comparing n with the bytes left avoids at + n, which could wrap for a huge n.
  if (at > FLength || n > FLength - at)
    RaiseIndexError("Byte", static_cast<int64_t>(at), static_cast<int64_t>(FLength), "Delete", "TFlexibleString");
  if (n == 0) return;
  // The tail moves down before Resize, which may cut off or free the end of the block.
  std::memmove(FData + at, FData + at + n, FLength - at - n);
  Resize(FLength - n);
}

void TFlexibleString::Assign(const void* bytes, size_t n) {
  if (bytes == FData && n <= FLength) {
    Resize(n);
    return;
  }
  // Filled apart from the old block, so a source inside this buffer stays readable and a failed
  // allocation leaves the old content in place.
  TFlexibleString tmp;
  tmp.Resize(n);
  if (n) std::memcpy(tmp.FData, bytes, n);
  *this = std::move(tmp);
}

void TFlexibleString::Read(void* to, size_t at, size_t n) const {
  if (at > FLength || n > FLength - at)
    RaiseIndexError("Byte", static_cast<int64_t>(at), static_cast<int64_t>(FLength), "Read", "TFlexibleString");
  if (n) std::memcpy(to, FData + at, n);
}

}  // namespace qm
