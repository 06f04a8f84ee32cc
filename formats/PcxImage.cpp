#include "formats/PcxImage.h"

#include <algorithm>
#include <vector>

namespace qm {

namespace {

constexpr size_t kHeaderSize = 128;

// The 16 colours of a version 3 file, which has no palette of its own (6-bit components).
constexpr uint8_t kDefaultPalette[16][3] = {
    {0, 0, 0},   {0, 0, 32},  {0, 32, 0},  {0, 32, 32},  {32, 0, 0},  {32, 0, 32},  {32, 32, 0},  {42, 42, 42},
    {21, 21, 21}, {0, 0, 63}, {0, 63, 0}, {0, 63, 63}, {63, 0, 0}, {63, 0, 63}, {63, 63, 0}, {63, 63, 63}};

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }
uint32_t Widen6(uint8_t c) { return static_cast<uint32_t>(c << 2 | c >> 4); }

// Run-length data: a byte of 0xC0 or more repeats the next byte (its low six bits) times. A run
// may go on into the next row.
class TRleReader {
public:
  explicit TRleReader(TPictureCursor& in) : FData(in.Data()), FPos(in.Data().size() - in.Remaining()) {}
  bool Row(std::vector<uint8_t>& out) {
    size_t n = 0;
    const size_t size = out.size(), end = FData.size();
    const uint8_t* d = FData.data();
    while (n < size) {
      if (FCount > 0) {
        const size_t k = std::min<size_t>(FCount, size - n);
        std::fill_n(out.begin() + static_cast<ptrdiff_t>(n), k, FValue);
        n += k;
        FCount -= k;
        continue;
      }
      // Literal bytes up to the next run.
      while (n < size && FPos < end && d[FPos] < 0xC0) out[n++] = d[FPos++];
      if (n == size) break;
      if (FPos + 2 > end) return false;
      FCount = d[FPos] & 0x3F;
      FValue = d[FPos + 1];
      FPos += 2;
    }
    return true;
  }

private:
  std::span<const uint8_t> FData;
  size_t FPos;
  size_t FCount = 0;
  uint8_t FValue = 0;
};

}  // namespace

bool TPCXImage::LoadFromStream(std::span<const uint8_t> data) {
  TPictureCursor in(data);
  const std::span<const uint8_t> h = in.Take(kHeaderSize);
  if (h.empty() || h[0] != 0x0A) return false;
  auto word = [&h](size_t at) { return static_cast<int64_t>(h[at] | h[at + 1] << 8); };
  const int version = h[1];
  const int bits = h[3];
  const int64_t width = word(8) - word(4) + 1;
  const int64_t height = word(10) - word(6) + 1;
  const int planes = h[65];
  const size_t bytesPerLine = static_cast<size_t>(word(66));

  // The forms this reader decodes.
  int form = 0;
  if (bits == 1 && planes >= 1 && planes <= 4) form = planes == 1 ? 1 : 8;
  else if ((bits == 2 || bits == 4) && planes == 1) form = 8;
  else if (bits == 8 && planes == 1) form = 8;
  else if (bits == 8 && planes == 3) form = 24;
  else if (bits == 8 && planes == 4) form = 32;
  if (form == 0 || width <= 0 || height <= 0) return false;
  // A row's bits must fit the bytes per line of each plane.
  if (bytesPerLine == 0 || static_cast<uint64_t>(bytesPerLine) * 8 < static_cast<uint64_t>(width) * bits) return false;

  // Data too short for the size given are refused before anything is allocated (a byte of data
  // gives at most 63 bytes of rows).
  const uint64_t rowBytes = static_cast<uint64_t>(bytesPerLine) * static_cast<uint64_t>(planes);
  if (rowBytes * static_cast<uint64_t>(height) > 63 * static_cast<uint64_t>(in.Remaining())) return false;

  TPictureBitmap out;
  if (!out.Allocate(width, height, form)) return false;

  // The palette: the header's 16 colours (version 3: the default ones), for 8 bits the 256 colours
  // after the image data, else a grey ramp.
  for (int i = 0; i < 16; ++i) {
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
      uint8_t v = h[16 + 3 * i + k];
      if (version == 2 && v < 4) v = static_cast<uint8_t>(v * 85);
      c[k] = version == 3 ? Widen6(kDefaultPalette[i][k]) : v;
    }
    out.Palette[static_cast<size_t>(i)] = Rgb(c[0], c[1], c[2]);
  }
  if (form == 1) {
    out.Palette[0] = 0x000000;
    out.Palette[1] = 0xFFFFFF;
  } else if (bits == 8 && planes == 1) {
    const bool stored = data.size() >= kHeaderSize + 769 && data[data.size() - 769] == 0x0C;
    for (size_t i = 0; i < 256; ++i) {
      const uint8_t* p = data.data() + data.size() - 768 + 3 * i;
      out.Palette[i] = stored ? Rgb(p[0], p[1], p[2]) : Rgb(static_cast<uint32_t>(i), static_cast<uint32_t>(i),
                                                             static_cast<uint32_t>(i));
    }
  }

  std::vector<uint8_t> row(bytesPerLine * static_cast<size_t>(planes));
  TRleReader rle(in);
  const auto w = static_cast<size_t>(width);
  for (int32_t y = 0; y < out.Height; ++y) {
    if (!rle.Row(row)) return false;
    uint8_t* dest = out.Row(y);
    if (form == 1) {
      std::copy_n(row.begin(), out.Stride, dest);
    } else if (bits == 1) {
      // Plane d gives bit d of the palette index.
      for (size_t x = 0; x < w; ++x) {
        uint8_t index = 0;
        for (int d = 0; d < planes; ++d)
          index |= static_cast<uint8_t>(((row[static_cast<size_t>(d) * bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1)
                                        << d);
        dest[x] = index;
      }
    } else if (bits != 8) {
      const int perByte = 8 / bits;
      const int mask = (1 << bits) - 1;
      for (size_t x = 0; x < w; ++x)
        dest[x] = static_cast<uint8_t>((row[x / static_cast<size_t>(perByte)] >>
                                        (8 - bits * (1 + static_cast<int>(x % static_cast<size_t>(perByte))))) &
                                       mask);
    } else if (form == 8) {
      std::copy_n(row.begin(), w, dest);
    } else {
      // Planes red, green, blue (and alpha) to blue, green, red (, alpha) per pixel.
      const size_t step = form / 8;
      const uint8_t* r = row.data();
      const uint8_t* g = r + bytesPerLine;
      const uint8_t* b = g + bytesPerLine;
      const uint8_t* a = b + bytesPerLine;
      for (size_t x = 0; x < w; ++x) {
        uint8_t* p = dest + step * x;
        p[0] = b[x];
        p[1] = g[x];
        p[2] = r[x];
        if (step == 4) p[3] = a[x];
      }
    }
  }
  static_cast<TPictureBitmap&>(*this) = std::move(out);
  return true;
}

}  // namespace qm
