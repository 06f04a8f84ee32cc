/*
 * Decodes a Targa picture from memory into a bitmap of 8, 24 or 32 bits per pixel. The header is
 * checked first, then the colour map is read, then the pixels are unpacked in file order into one
 * buffer, and a last pass places them by row and column in the bitmap's own order. The cursor only
 * moves forward, so these reads have to keep the order of the file. Colour-mapped, true-colour and
 * grey pictures, raw or run-length packed, share this path.
 */
#include "formats/TargaImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {

namespace {

constexpr size_t kHeaderSize = 18;

// 0..31 to 0..255, rounded to the nearest.
uint8_t Widen5(uint32_t v) { return static_cast<uint8_t>((v * 255 + 15) / 31); }

// A 15- or 16-bit value (5 bits each of red, green and blue from the top) as blue, green, red.
void Rgb555(uint16_t v, uint8_t* bgr) {
  bgr[0] = Widen5(v & 31);
  bgr[1] = Widen5((v >> 5) & 31);
  bgr[2] = Widen5((v >> 10) & 31);
}

// Reads count pixels of size bytes into out: raw, or run-length packets that may cross rows.
bool ReadPixels(TPictureCursor& in, bool rle, size_t size, size_t count, std::vector<uint8_t>& out) {
  out.resize(size * count);
  if (!rle) {
    // An empty span means too few bytes were left; a request for zero bytes is no failure.
    const auto s = in.Take(out.size());
    if (s.empty() && !out.empty()) return false;
    std::copy(s.begin(), s.end(), out.begin());
    return true;
  }
  size_t n = 0;
  while (n < count) {
    uint8_t header = 0;
    if (!in.Byte(header)) return false;
    // The low seven bits hold the run length less one: 0x83 repeats the next pixel 4 times, 0x03
    // is followed by 4 separate pixels. The cut to count - n keeps a last packet that is too long
    // from writing past the end of out.
    const size_t run = std::min<size_t>((header & 0x7F) + 1u, count - n);
    uint8_t* dest = out.data() + n * size;
    if (header & 0x80) {
      const auto value = in.Take(size);
      if (value.empty()) return false;
      if (size == 1) {
        std::memset(dest, value[0], run);
      } else if (size == 4) {
        uint32_t v;
        std::memcpy(&v, value.data(), 4);
        for (size_t k = 0; k < run; ++k) std::memcpy(dest + 4 * k, &v, 4);
      } else {
        for (size_t k = 0; k < run; ++k) std::memcpy(dest + k * size, value.data(), size);
      }
    } else {
      const auto values = in.Take(run * size);
      if (values.empty()) return false;
      std::memcpy(dest, values.data(), values.size());
    }
    n += run;
  }
  return true;
}

}  // namespace

bool TTargaImage::LoadFromStream(std::span<const uint8_t> data) {
  TPictureCursor in(data);
  const std::span<const uint8_t> h = in.Take(kHeaderSize);
  if (h.empty()) return false;
  auto word = [&h](size_t at) { return static_cast<uint32_t>(h[at] | h[at + 1] << 8); };
  const int mapType = h[1];
  const int type = h[2];
  const uint32_t mapFirst = word(3), mapLength = word(5);
  const int mapBits = h[7];
  const int64_t width = word(12), height = word(14);
  const int depth = h[16];
  const int descriptor = h[17];
  const bool rle = type >= 9;
  // Run-length types are the raw ones plus 8, so 10 & 7 gives 2.
  const int kind = type & 7;  // 1 colour-mapped, 2 true colour, 3 grey
  if ((type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) || width <= 0 || height <= 0)
    return false;
  if ((kind == 1 && (depth != 8 || mapType != 1 || mapLength == 0)) ||
      (kind == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) ||
      (kind == 3 && depth != 8 && depth != 16))
    return false;
  // The first header byte is the length of a field between the header and the colour map.
  if (!in.Skip(h[0])) return false;

  // The colour map, entries mapFirst .. mapFirst + mapLength - 1 (those past 255 are not used).
  std::array<uint32_t, 256> map{};
  std::array<uint8_t, 256> mapAlpha{};
  mapAlpha.fill(0xFF);
  bool mapHasAlpha = false;
  if (mapType != 0 && mapLength != 0) {
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return false;
    const size_t entry = static_cast<size_t>(mapBits + 7) / 8;
    const auto bytes = in.Take(entry * mapLength);
    if (bytes.empty()) return false;
    for (uint32_t i = 0; i < mapLength && mapFirst + i < 256; ++i) {
      const uint8_t* p = bytes.data() + entry * i;
      uint8_t bgr[3] = {p[0], entry > 1 ? p[1] : uint8_t{0}, entry > 2 ? p[2] : uint8_t{0}};
      if (entry == 2) Rgb555(static_cast<uint16_t>(p[0] | p[1] << 8), bgr);
      map[mapFirst + i] = static_cast<uint32_t>(bgr[2]) << 16 | static_cast<uint32_t>(bgr[1]) << 8 | bgr[0];
      if (entry == 4) {
        mapAlpha[mapFirst + i] = p[3];
        mapHasAlpha = mapHasAlpha || p[3] != 0xFF;
      }
    }
  }

  // Data too short for the size given are refused before anything is allocated (a packet gives
  // at most 128 pixels).
  const size_t size = static_cast<size_t>(depth + 7) / 8;
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // For 1000 pixels of 3 bytes, raw data need 3000 bytes; packed data need at least 8 packets of 1
  // + 3 bytes, so 32.
  const uint64_t least = rle ? (count + 127) / 128 * (1 + size) : count * size;
  if (least > in.Remaining()) return false;

  const int alphaBits = descriptor & 0x0F;
  int form = 24;
  // Colour-mapped pixels stay indices with a palette unless the map holds an alpha other than 255
  // and the descriptor declares 8 alpha bits; then each index is resolved to four bytes. For
  // 32-bit true colour without those 8 declared bits, form stays 24 and the fourth byte is
  // dropped.
  if (kind == 1) form = mapHasAlpha && alphaBits == 8 ? 32 : 8;
  else if (kind == 3) form = depth == 8 ? 8 : 32;
  else if (depth == 32 && alphaBits == 8) form = 32;
  // Filled apart from this object, so a failure further down leaves the picture held before
  // unchanged.
  TTargaImage out;
  if (!out.Allocate(width, height, form)) return false;
  if (kind == 1) {
    out.Palette = map;
  } else if (kind == 3 && depth == 8) {
    for (uint32_t i = 0; i < 256; ++i) out.Palette[i] = i << 16 | i << 8 | i;
  }

  const auto w = static_cast<size_t>(width);
  std::vector<uint8_t> pixels;
  if (!ReadPixels(in, rle, size, w * static_cast<size_t>(height), pixels)) return false;

  const bool topDown = (descriptor & 0x20) != 0;
  const bool rightToLeft = (descriptor & 0x10) != 0;
  const size_t outSize = static_cast<size_t>(form) / 8;
  for (int32_t fileRow = 0; fileRow < out.Height; ++fileRow) {
    // Without the top-down flag the file starts with the bottom row: at height 10, file row 0 goes
    // to row 9.
    uint8_t* dest = out.Row(topDown ? fileRow : out.Height - 1 - fileRow);
    const uint8_t* src = pixels.data() + static_cast<size_t>(fileRow) * w * size;
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* p = src + x * size;
      uint8_t* q = dest + (rightToLeft ? w - 1 - x : x) * outSize;
      if (kind == 1) {
        if (form == 8) {
          q[0] = p[0];
        } else {
          const uint32_t c = map[p[0]];
          q[0] = static_cast<uint8_t>(c);
          q[1] = static_cast<uint8_t>(c >> 8);
          q[2] = static_cast<uint8_t>(c >> 16);
          q[3] = mapAlpha[p[0]];
        }
      } else if (kind == 3) {
        // For 8-bit grey this byte is an index into the grey ramp set above; 16-bit grey repeats
        // it in all three colours and takes its second byte as alpha.
        q[0] = p[0];
        if (form == 32) {
          q[1] = q[2] = p[0];
          q[3] = p[1];
        }
      } else if (size == 2) {
        // The top bit of a 16-bit pixel is ignored, as form is 24 here.
        Rgb555(static_cast<uint16_t>(p[0] | p[1] << 8), q);
      } else {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        if (form == 32) q[3] = p[3];
      }
    }
  }
  // Only the bitmap part is moved over, once every pixel is in place.
  static_cast<TPictureBitmap&>(*this) = std::move(out);
  return true;
}

}  // namespace qm
