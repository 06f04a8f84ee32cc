/*
 * Decodes Windows device-independent bitmaps into 32-bit pixels, and crops and averages the
 * result. ParseHeader checks the header first and works out the size of header, masks and palette;
 * DecodeDib relies on those checks for its palette reads, then either expands run-length data or
 * unpacks fixed-length rows. DecodePackedDib splits one buffer at that size and hands both parts
 * to DecodeDib. Decoded pixels are 0xAARRGGBB with the top row first, whatever the order in the
 * source. A failed decode returns false, with a message if the caller gave a string for it.
 */
#include "platform/Bitmap.h"

#include <algorithm>
#include <array>

namespace qm {

namespace {

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

// Little-endian, whatever the host: bytes 34 12 give 0x1234. Neither reader checks bounds; callers
// test the size first.
uint16_t U16(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }
uint32_t U32(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 | static_cast<uint32_t>(d[at + 2]) << 16 |
         static_cast<uint32_t>(d[at + 3]) << 24;
}

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// One colour channel given by a mask: its shift and the largest value it holds.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;

  // Mask 0x7C00 gives Shift 10 and Max 31. A zero mask returns early, as the loop would never end,
  // and leaves Max 0 to mark the channel absent.
  explicit TChannel(uint32_t mask = 0) : Mask(mask) {
    if (!mask) return;
    while (!(mask & 1)) {
      mask >>= 1;
      ++Shift;
    }
    Max = mask;
  }
  uint32_t Value(uint32_t pixel, uint32_t absent) const {
    if (!Max) return absent;
    // Scales to 0..255 with rounding: 16 of 31 gives (16 * 255 + 15) / 31 = 132, and Max gives
    // 255. The product needs 64 bits because a wide channel times 255 overflows 32.
    const uint64_t v = (pixel & Mask) >> Shift;
    return static_cast<uint32_t>(std::min<uint64_t>(255, (v * 255 + Max / 2) / Max));
  }
};

// The parsed header of a DIB.
struct TDibHeader {
  uint32_t HeaderSize = 0;
  // 64 bits, so that negating a height of -2^31 cannot overflow.
  int64_t Width = 0, Height = 0;
  bool TopDown = false;
  uint32_t BitCount = 0;
  uint32_t Compression = BI_RGB;
  uint32_t PaletteEntries = 0;  // entries stored
  uint32_t EntrySize = 4;       // 3 for the core header
  uint32_t MaskBytes = 0;       // masks stored after the header
  std::array<uint32_t, 4> Masks{};
  bool HasMasks = false;
  // Bytes of header, masks and palette together; in a packed DIB the pixel data starts at this
  // offset.
  size_t InfoSize = 0;
};

bool ParseHeader(std::span<const uint8_t> info, TDibHeader& h, std::string* error) {
  if (info.size() < 12) return Fail(error, "bitmap header cut short");
  h.HeaderSize = U32(info, 0);
  // The 12-byte core header has 16-bit sizes, no compression and no palette count, so the defaults
  // stay and the palette size follows from the depth below.
  if (h.HeaderSize == 12) {
    h.Width = U16(info, 4);
    h.Height = U16(info, 6);
    h.BitCount = U16(info, 10);
    h.EntrySize = 3;
  } else if (h.HeaderSize >= 40 && h.HeaderSize <= 124) {
    if (info.size() < h.HeaderSize) return Fail(error, "bitmap header cut short");
    h.Width = static_cast<int32_t>(U32(info, 4));
    h.Height = static_cast<int32_t>(U32(info, 8));
    h.BitCount = U16(info, 14);
    h.Compression = U32(info, 16);
    const uint32_t used = U32(info, 32);
    if (h.BitCount <= 8) {
      if (used > 256) return Fail(error, "bitmap palette too large");
      h.PaletteEntries = used;
    } else {
      h.PaletteEntries = std::min<uint32_t>(used, 256);  // an optional table the pixels do not use
    }
    if (h.Compression == BI_BITFIELDS || h.Compression == BI_ALPHABITFIELDS) {
      const uint32_t count = h.Compression == BI_ALPHABITFIELDS ? 4 : 3;
      // After a 40-byte header the masks follow as extra bytes; larger headers hold them inside,
      // from offset 40, so MaskBytes stays 0. A 52-byte header has room for three masks, one of 56
      // or more also for alpha.
      if (h.HeaderSize == 40) {
        h.MaskBytes = 4 * count;
        if (info.size() < 40 + h.MaskBytes) return Fail(error, "bitmap masks cut short");
        for (uint32_t i = 0; i < count; ++i) h.Masks[i] = U32(info, 40 + 4 * i);
      } else {
        for (uint32_t i = 0; i < 4 && 40 + 4 * i + 4 <= h.HeaderSize; ++i) h.Masks[i] = U32(info, 40 + 4 * i);
        if (count == 3 && h.HeaderSize < 56) h.Masks[3] = 0;
      }
      h.HasMasks = true;
    }
  } else {
    return Fail(error, "unknown bitmap header");
  }
  if (h.Height < 0) {
    h.TopDown = true;
    h.Height = -h.Height;
  }
  if (h.Width <= 0 || h.Height <= 0) return Fail(error, "empty bitmap");
  if (static_cast<uint64_t>(h.Width) * static_cast<uint64_t>(h.Height) > kMaxBitmapPixels)
    return Fail(error, "bitmap too large");
  switch (h.BitCount) {
    case 1: case 2: case 4: case 8:
      // A count of 0 means a full palette: 16 entries at 4 bits.
      if (h.PaletteEntries == 0) h.PaletteEntries = 1u << h.BitCount;
      break;
    case 16: case 24: case 32: break;
    default: return Fail(error, "unsupported bitmap depth");
  }
  switch (h.Compression) {
    case BI_RGB: break;
    case BI_RLE8:
      if (h.BitCount != 8 || h.TopDown) return Fail(error, "bad RLE8 bitmap");
      break;
    case BI_RLE4:
      if (h.BitCount != 4 || h.TopDown) return Fail(error, "bad RLE4 bitmap");
      break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
      if (h.BitCount != 16 && h.BitCount != 32) return Fail(error, "bad bitmap masks");
      break;
    default: return Fail(error, "unsupported bitmap compression");
  }
  h.InfoSize = static_cast<size_t>(h.HeaderSize) + h.MaskBytes + static_cast<size_t>(h.PaletteEntries) * h.EntrySize;
  // Past this check the palette entries are known to lie inside info.
  if (h.InfoSize > info.size()) return Fail(error, "bitmap palette cut short");
  return true;
}

uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Data cut short ends the decoding early without an error, and the pixels set so far stay. Runs
// past the right edge do not wrap to the next row.
void DecodeRle(std::span<const uint8_t> bits, const TDibHeader& h, const std::vector<uint32_t>& palette, TBitmap& out) {
  const bool four = h.Compression == BI_RLE4;
  const int64_t w = h.Width, height = h.Height;
  int64_t x = 0, row = 0;  // row counts from the bottom
  // x moves on even when the pixel is outside and dropped. An index beyond the palette gives
  // opaque black.
  auto put = [&](uint32_t index) {
    if (x < w && row < height) {
      const uint32_t c = index < palette.size() ? palette[index] : 0xFF000000u;
      out.Pixels[static_cast<size_t>(height - 1 - row) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
    }
    ++x;
  };
  size_t i = 0;
  while (i + 1 < bits.size() && row < height) {
    const uint8_t count = bits[i], value = bits[i + 1];
    i += 2;
    if (count) {
      // In RLE4 the two halves of the byte alternate, high first: count 3 and value 0x12 give 1,
      // 2, 1.
      for (int k = 0; k < count && x < w; ++k) put(four ? (k % 2 ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (i + 1 >= bits.size()) break;
      x += bits[i];
      row += bits[i + 1];
      i += 2;
    } else {  // absolute run
      const size_t bytes = four ? (value + 1u) / 2 : value;
      if (i + bytes > bits.size()) break;
      for (int k = 0; k < value; ++k) {
        const uint8_t b = bits[i + (four ? k / 2 : k)];
        put(four ? (k % 2 ? b & 0x0F : b >> 4) : b);
      }
      // Absolute runs are padded to an even length: 5 RLE4 pixels take 3 bytes and i moves on by
      // 4.
      i += (bytes + 1) & ~size_t{1};
    }
  }
}

}  // namespace

size_t DibInfoSize(std::span<const uint8_t> info) {
  TDibHeader h;
  return ParseHeader(info, h, nullptr) ? h.InfoSize : 0;
}

bool DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, TBitmap& out, std::string* error) {
  out = {};
  TDibHeader h;
  if (!ParseHeader(info, h, error)) return false;

  std::vector<uint32_t> palette;
  const size_t paletteAt = h.HeaderSize + h.MaskBytes;
  for (uint32_t i = 0; i < h.PaletteEntries; ++i) {
    const size_t at = paletteAt + static_cast<size_t>(i) * h.EntrySize;
    // Entries are stored blue, green, red; a fourth byte, if there is one, is skipped.
    palette.push_back(Opaque(info[at + 2], info[at + 1], info[at]));
  }

  const auto w = static_cast<size_t>(h.Width), height = static_cast<size_t>(h.Height);
  // Pixels that RLE skips stay transparent.
  out.Pixels.assign(w * height, 0);
  out.Width = static_cast<int32_t>(w);
  out.Height = static_cast<int32_t>(height);

  if (h.Compression == BI_RLE4 || h.Compression == BI_RLE8) {
    DecodeRle(bits, h, palette, out);
    return true;
  }

  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 = 16
  // bytes.
  const uint64_t stride = (static_cast<uint64_t>(w) * h.BitCount + 31) / 32 * 4;
  if (stride * height > bits.size()) {
    out = {};
    return Fail(error, "bitmap rows cut short");
  }
  TChannel red, green, blue, alpha;
  if (h.HasMasks) {
    red = TChannel(h.Masks[0]);
    green = TChannel(h.Masks[1]);
    blue = TChannel(h.Masks[2]);
    alpha = TChannel(h.Masks[3]);
  } else if (h.BitCount == 16) {
    // Without masks, 16-bit pixels are read as 5-5-5; alpha keeps a zero mask, so its Value
    // returns 255, opaque.
    red = TChannel(0x7C00);
    green = TChannel(0x03E0);
    blue = TChannel(0x001F);
  }
  for (size_t r = 0; r < height; ++r) {
    const uint8_t* src = bits.data() + static_cast<size_t>(stride) * r;
    // Source row 0 of a bottom-up bitmap lands in the last output row.
    uint32_t* dst = out.Pixels.data() + (h.TopDown ? r : height - 1 - r) * w;
    for (size_t x = 0; x < w; ++x) {
      switch (h.BitCount) {
        case 1: case 2: case 4: case 8: {
          const size_t bit = x * h.BitCount;
          // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 gives bit 12, so byte 1
          // shifted by 0, its low half.
          const uint32_t index = (src[bit / 8] >> (8 - h.BitCount - bit % 8)) & ((1u << h.BitCount) - 1);
          dst[x] = index < palette.size() ? palette[index] : 0xFF000000u;
          break;
        }
        case 24: dst[x] = Opaque(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
        case 16: {
          const uint32_t p = static_cast<uint32_t>(src[2 * x] | src[2 * x + 1] << 8);
          dst[x] = alpha.Value(p, 255) << 24 | red.Value(p, 0) << 16 | green.Value(p, 0) << 8 | blue.Value(p, 0);
          break;
        }
        case 32: {
          const uint32_t p = static_cast<uint32_t>(src[4 * x]) | static_cast<uint32_t>(src[4 * x + 1]) << 8 |
                             static_cast<uint32_t>(src[4 * x + 2]) << 16 | static_cast<uint32_t>(src[4 * x + 3]) << 24;
          if (h.HasMasks)
            dst[x] = alpha.Value(p, 255) << 24 | red.Value(p, 0) << 16 | green.Value(p, 0) << 8 | blue.Value(p, 0);
          else
            dst[x] = 0xFF000000u | (p & 0x00FFFFFFu);  // the fourth byte is not alpha here
          break;
        }
        default: break;
      }
    }
  }
  return true;
}

bool DecodePackedDib(std::span<const uint8_t> dib, TBitmap& out, std::string* error) {
  out = {};
  TDibHeader h;
  if (!ParseHeader(dib, h, error)) return false;
  return DecodeDib(dib.subspan(0, h.InfoSize), dib.subspan(h.InfoSize), out, error);
}

TBitmap CropBitmap(const TBitmap& bitmap, int32_t x, int32_t y, int32_t width, int32_t height) {
  TBitmap out;
  if (bitmap.Empty()) return out;
  // The request is clipped to the bitmap: x = -10 and width 30 on a bitmap 100 wide give columns 0
  // to 19. 64-bit sums keep x + width from overflowing; nothing left in range gives an empty
  // bitmap.
  const int64_t left = std::max<int64_t>(0, x), top = std::max<int64_t>(0, y);
  const int64_t right = std::min<int64_t>(bitmap.Width, int64_t{x} + width);
  const int64_t bottom = std::min<int64_t>(bitmap.Height, int64_t{y} + height);
  if (right <= left || bottom <= top) return out;
  if (left == 0 && top == 0 && right == bitmap.Width && bottom == bitmap.Height) return bitmap;
  out.Width = static_cast<int32_t>(right - left);
  out.Height = static_cast<int32_t>(bottom - top);
  out.Pixels.reserve(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height));
  for (int64_t r = top; r < bottom; ++r) {
    const auto row = bitmap.Pixels.begin() + static_cast<ptrdiff_t>(r * bitmap.Width);
    out.Pixels.insert(out.Pixels.end(), row + static_cast<ptrdiff_t>(left), row + static_cast<ptrdiff_t>(right));
  }
  return out;
}

uint32_t AverageColor(const TBitmap& bitmap, uint32_t fallback) {
  uint64_t r = 0, g = 0, b = 0, n = 0;
  if (!bitmap.Empty())
    for (const uint32_t p : bitmap.Pixels) {
      // Fully transparent pixels are left out; partly transparent ones count in full.
      if ((p >> 24) == 0) continue;
      r += (p >> 16) & 0xFF;
      g += (p >> 8) & 0xFF;
      b += p & 0xFF;
      ++n;
    }
  if (!n) return fallback;
  // Red goes into the low byte here, the reverse of the order in Pixels.
  return static_cast<uint32_t>(r / n) | static_cast<uint32_t>(g / n) << 8 | static_cast<uint32_t>(b / n) << 16;
}

}  // namespace qm
