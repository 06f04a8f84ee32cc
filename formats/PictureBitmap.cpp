/*
 * Sizes a picture's pixel store and reads it back as 32-bit ARGB, one pixel at a time through Argb
 * or whole through ToBitmap, which calls Argb for each pixel.
 */
#include "formats/PictureBitmap.h"

namespace qm {

bool TPictureBitmap::Allocate(int64_t width, int64_t height, int bitsPerPixel) {
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
  // Rows are rounded up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel) + 7) / 8;
  if (stride > kMaxPictureBytes || stride * static_cast<uint64_t>(height) > kMaxPictureBytes) return false;
  // Fields change only after the checks above, so a refused size leaves the picture as it was.
  Width = static_cast<int32_t>(width);
  Height = static_cast<int32_t>(height);
  BitsPerPixel = bitsPerPixel;
  Stride = static_cast<size_t>(stride);
  Pixels.assign(Stride * static_cast<size_t>(Height), 0);
  return true;
}

uint32_t TPictureBitmap::Argb(int32_t x, int32_t y) const {
  const uint8_t* row = Row(y);
  switch (BitsPerPixel) {
    // The leftmost pixel is the high bit: x = 10 reads byte 1 shifted right by 5.
    case 1: return 0xFF000000u | Palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 8: return 0xFF000000u | Palette[row[x]];
    case 24: {
      const uint8_t* p = row + 3 * static_cast<size_t>(x);
      return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    // Only this case takes alpha from the pixel; the others force it opaque.
    default: {
      const uint8_t* p = row + 4 * static_cast<size_t>(x);
      return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
             p[0];
    }
  }
}

TBitmap TPictureBitmap::ToBitmap() const {
  TBitmap out;
  if (Empty()) return out;
  out.Width = Width;
  out.Height = Height;
  out.Pixels.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  uint32_t* p = out.Pixels.data();
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) *p++ = Argb(x, y);
  return out;
}

}  // namespace qm
