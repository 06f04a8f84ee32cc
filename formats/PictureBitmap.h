// The decoded form of a bitmap picture: 1 bit per pixel with a two-entry palette, 8 bits with a
// palette of 256 entries, 24 bits (blue, green, red) or 32 bits (blue, green, red, alpha). Rows
// run top to bottom. The picture decoders of the core (PCX, Targa) produce it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Bitmap.h"

namespace qm {

// The most bytes of pixels a decoded picture may take; a larger one is refused before allocating.
inline constexpr uint64_t kMaxPictureBytes = 256ull << 20;

struct TPictureBitmap {
  int32_t Width = 0, Height = 0;
  int BitsPerPixel = 0;                // 1, 8, 24 or 32
  std::array<uint32_t, 256> Palette{};  // 0xRRGGBB of the 1- and 8-bit forms
  size_t Stride = 0;                   // bytes of a row
  std::vector<uint8_t> Pixels;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  // Sizes the picture (pixels cleared to 0); false when the size is not positive or the pixels
  // would pass kMaxPictureBytes.
  bool Allocate(int64_t width, int64_t height, int bitsPerPixel);
  uint8_t* Row(int32_t y) { return Pixels.data() + static_cast<size_t>(y) * Stride; }
  const uint8_t* Row(int32_t y) const { return Pixels.data() + static_cast<size_t>(y) * Stride; }
  // The colour of a pixel as 0xAARRGGBB (opaque unless the picture has 32 bits).
  uint32_t Argb(int32_t x, int32_t y) const;
  // The picture as 32-bit pixels, for drawing.
  TBitmap ToBitmap() const;
};

// A bounds-checked cursor over a picture file, read strictly forwards.
class TPictureCursor {
public:
  explicit TPictureCursor(std::span<const uint8_t> data) : FData(data) {}
  size_t Remaining() const { return FData.size() - FPos; }
  bool Byte(uint8_t& b) {
    if (FPos >= FData.size()) return false;
    b = FData[FPos++];
    return true;
  }
  bool Word(uint16_t& w) {
    if (Remaining() < 2) return false;
    w = static_cast<uint16_t>(FData[FPos] | FData[FPos + 1] << 8);
    FPos += 2;
    return true;
  }
  bool Skip(size_t n) {
    if (Remaining() < n) return false;
    FPos += n;
    return true;
  }
  // n bytes from the current position (advanced past them); empty when fewer are left.
  std::span<const uint8_t> Take(size_t n) {
    if (Remaining() < n) return {};
    const auto s = FData.subspan(FPos, n);
    FPos += n;
    return s;
  }
  std::span<const uint8_t> Data() const { return FData; }

private:
  std::span<const uint8_t> FData;
  size_t FPos = 0;
};

}  // namespace qm
