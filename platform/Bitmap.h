// TBitmap: a picture decoded into memory (32-bit ARGB pixels, top row first), and the decoder of
// device-independent bitmaps as metafiles and the clipboard carry them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm {

struct TBitmap {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB, row after row from the top

  bool Empty() const { return Width <= 0 || Height <= 0 || Pixels.size() != static_cast<size_t>(Width) * static_cast<size_t>(Height); }
  uint32_t Pixel(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]; }
};

// Decoded bitmaps larger than this are refused.
inline constexpr uint64_t kMaxBitmapPixels = uint64_t{64} << 20;

// The bytes of a DIB's header with its colour masks and palette (BITMAPCOREHEADER or
// BITMAPINFOHEADER and its longer forms); 0 when the header is damaged or does not fit in `info`.
size_t DibInfoSize(std::span<const uint8_t> info);

// Decodes a DIB from its header (with masks and palette) and its pixel rows: 1, 2, 4, 8, 16, 24
// and 32 bits per pixel, uncompressed, with colour masks, or RLE4/RLE8 (pixels the runs skip are
// left transparent). False, with the reason in error when given, for a damaged, unsupported or
// too large bitmap.
bool DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, TBitmap& out, std::string* error = nullptr);

// The same for a packed DIB: header, masks, palette and rows one after another.
bool DecodePackedDib(std::span<const uint8_t> dib, TBitmap& out, std::string* error = nullptr);

// The bitmap's part from (x, y), width x height, clipped to the bitmap (empty when nothing is left).
TBitmap CropBitmap(const TBitmap& bitmap, int32_t x, int32_t y, int32_t width, int32_t height);

// The mean colour of the opaque pixels (0x00BBGGRR); `fallback` for an empty bitmap.
uint32_t AverageColor(const TBitmap& bitmap, uint32_t fallback);

}  // namespace qm
