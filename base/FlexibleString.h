// TFlexibleString: a growable byte buffer, the storage of paragraph content streams and of
// resource bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm {

class TFlexibleString {
public:
  TFlexibleString() = default;
  TFlexibleString(const void* bytes, size_t n) { Assign(bytes, n); }
  explicit TFlexibleString(std::string_view s) { Assign(s.data(), s.size()); }
  TFlexibleString(const TFlexibleString& other) { AssignString(other); }
  TFlexibleString(TFlexibleString&& other) noexcept;
  TFlexibleString& operator=(const TFlexibleString& other);
  TFlexibleString& operator=(TFlexibleString&& other) noexcept;
  ~TFlexibleString();

  // Capacity that the growth rule gives for a length: below 256 the smallest of 16, 32, 64,
  // 128, 256 that holds it; from 256 on, length + length / 4; 0 for 0.
  static size_t CapacityFor(size_t length);

  size_t Length() const { return FLength; }
  size_t Capacity() const { return FCapacity; }
  bool Empty() const { return FLength == 0; }
  uint8_t* Data() { return FData; }
  const uint8_t* Data() const { return FData; }
  uint8_t operator[](size_t i) const { return FData[i]; }
  uint8_t& operator[](size_t i) { return FData[i]; }
  std::string_view View() const { return {reinterpret_cast<const char*>(FData), FLength}; }

  // New bytes (when growing) are zero.
  void SetLength(size_t n);
  void AppendByte(uint8_t b);
  void AppendInt(int32_t v);
  // An 8-byte format code: 0, code, aux, value (32-bit LE), 1. `code` is a 16-bit word whose high
  // byte is the aux byte.
  void AppendItem(uint16_t code, int32_t value);
  // The same 8 bytes with aux 0, inserted at byte offset `at`.
  void InsertItem(size_t at, uint8_t code, int32_t value);
  void Append(const void* bytes, size_t n);
  void AppendString(const TFlexibleString& other) { Append(other.FData, other.FLength); }
  void Insert(const void* bytes, size_t at, size_t n);
  void Delete(size_t at, size_t n);
  void Assign(const void* bytes, size_t n);
  void AssignString(const TFlexibleString& other) { Assign(other.FData, other.FLength); }
  // Copies n bytes from offset `at`; the range must lie inside the buffer.
  void Read(void* to, size_t at, size_t n) const;
  void Clear() { SetLength(0); }

  bool operator==(const TFlexibleString& o) const { return View() == o.View(); }

private:
  void Resize(size_t newLength);

  size_t FCapacity = 0;
  uint8_t* FData = nullptr;
  size_t FLength = 0;
};

// Applies the growth rule to a caller-owned malloc'ed block: returns the (possibly moved) block
// with room for newLength bytes and updates capacity. Raises EOutOfMemory on failure.
uint8_t* Reallocate(uint8_t* block, size_t& capacity, size_t newLength);

}  // namespace qm
