// EncodePng checked by reading its files back with a small PNG reader over zlib: signature, chunk
// CRCs, header, and every pixel through all five row filters.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/PngWriter.h"

namespace qm {
namespace {

using Bytes = std::vector<uint8_t>;

// Unchecked like any raw read: Decode calls it only after comparing the chunk's extent with the
// file size.
uint32_t BE32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Pixels are 0xAARRGGBB from the top row down, the layout TBitmap is compared in. ColorType stays
// -1 until an IHDR is read, so a file without one cannot match an expected type.
struct TDecoded {
  int32_t Width = 0, Height = 0, ColorType = -1;
  std::vector<uint32_t> Pixels;
  std::vector<std::string> Chunks;
};

// Reads an 8-bit RGB or RGBA PNG; fails the test on a bad signature, CRC, stream or filter.
TDecoded Decode(const Bytes& png) {
  TDecoded d;
  const Bytes sig = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(png.size() > 8 && Bytes(png.begin(), png.begin() + 8) == sig);
  Bytes zdata;
  size_t at = 8;
  // 12 bytes are the smallest chunk: length, type and CRC with no data.
  while (at + 12 <= png.size()) {
    const uint32_t len = BE32(png, at);
    EXPECT_LE(at + 12 + len, png.size());
    // The EXPECT above only records the failure, and ASSERT cannot be used in a function that
    // returns a value. This return keeps the reads below inside the file.
    if (at + 12 + len > png.size()) return d;
    const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    const uLong crc = crc32(crc32(0, Z_NULL, 0), png.data() + at + 4, len + 4);
    EXPECT_EQ(BE32(png, at + 8 + len), crc) << type;
    const uint8_t* data = png.data() + at + 8;
    if (type == "IHDR") {
      d.Width = static_cast<int32_t>(BE32(png, at + 8));
      d.Height = static_cast<int32_t>(BE32(png, at + 12));
      EXPECT_EQ(data[8], 8);
      d.ColorType = data[9];
      // Compression, filter method and interlace must be 0; the loops below read plain rows from
      // top to bottom.
      EXPECT_EQ(data[10] | data[11] | data[12], 0);
    } else if (type == "IDAT") {
      // The IDAT chunks are pieces of one zlib stream, so they are joined first and inflated
      // together.
      zdata.insert(zdata.end(), data, data + len);
    }
    d.Chunks.push_back(type);
    at += 12 + len;
  }
  EXPECT_EQ(at, png.size());
  const size_t bpp = d.ColorType == 6 ? 4 : 3;
  const size_t stride = static_cast<size_t>(d.Width) * bpp;
  // Each row has one filter byte before its pixels.
  Bytes raw((stride + 1) * static_cast<size_t>(d.Height));
  // uncompress takes the capacity in rawLen and leaves the real length there, which must fill the
  // buffer exactly.
  uLongf rawLen = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &rawLen, zdata.data(), zdata.size()), Z_OK);
  EXPECT_EQ(rawLen, raw.size());
  // The row above the first one counts as zeros for the filters.
  Bytes prev(stride, 0), row(stride);
  for (int32_t y = 0; y < d.Height; ++y) {
    const uint8_t* line = raw.data() + static_cast<size_t>(y) * (stride + 1);
    EXPECT_LE(line[0], 4);
    for (size_t i = 0; i < stride; ++i) {
      // The neighbours are the same component of the pixel to the left, above, and above left, so
      // the step back is bpp bytes. Left of the first pixel they are 0.
      const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int pred = 0;
      if (line[0] == 1) pred = a;
      if (line[0] == 2) pred = b;
      if (line[0] == 3) pred = (a + b) / 2;
      if (line[0] == 4) {
        // The Paeth filter picks the neighbour nearest to a + b - c, ties going to a, then b. With
        // a = 10, b = 20, c = 15, p is 15 and c is taken. p can leave 0..255, so it must be an
        // int.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
      row[i] = static_cast<uint8_t>(line[1 + i] + pred);
    }
    for (int32_t x = 0; x < d.Width; ++x) {
      const uint8_t* p = row.data() + static_cast<size_t>(x) * bpp;
      const uint32_t alpha = bpp == 4 ? p[3] : 0xFF;
      d.Pixels.push_back(alpha << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
    }
    // Filters refer to the decoded row above, not to its filtered bytes.
    prev = row;
  }
  return d;
}

// A picture with gradients, noise and flat areas, so that every filter wins some rows.
TBitmap Sample(int32_t w, int32_t h, bool transparent) {
  TBitmap b{w, h, {}};
  // A fixed seed makes the same picture in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245 + 12345;
      // Every fifth row is noise; the others are grey, where multiplying by 0x010101 copies one
      // byte to three: 0x2A becomes 0x2A2A2A.
      uint32_t p = y % 5 == 0 ? (seed >> 8) : static_cast<uint32_t>((x * 7 + y * 3) & 0xFF) * 0x010101u;
      if (y % 7 == 3) p = 0x336699;
      // Alpha rises from 0 at the left edge to 255 at the right. The max avoids a division by zero
      // for a width of 1.
      const uint32_t a = transparent ? static_cast<uint32_t>((x * 255) / std::max(1, w - 1)) : 0xFF;
      b.Pixels.push_back(a << 24 | (p & 0xFFFFFF));
    }
  return b;
}

TEST(PngWriter, PixelsComeBackAtEveryLevel) {
  struct TCase { int32_t w, h; bool transparent; int level; };
  // Levels -3 and 42 lie outside zlib's 0 to 9 and must still give a valid file.
  for (const TCase& c : {TCase{1, 1, false, 6}, TCase{37, 23, false, 0}, TCase{37, 23, false, 1},
                         TCase{64, 40, false, 9}, TCase{33, 19, true, 6}, TCase{5, 300, true, 0},
                         TCase{20, 20, false, -3}, TCase{20, 20, true, 42}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " transparent " << c.transparent << " level " << c.level);
    const TBitmap bmp = Sample(c.w, c.h, c.transparent);
    const TDecoded d = Decode(EncodePng(bmp, c.level));
    EXPECT_EQ(d.Width, c.w);
    EXPECT_EQ(d.Height, c.h);
    EXPECT_EQ(d.ColorType, c.transparent ? 6 : 2);
    // Exact equality also requires the colours under alpha 0 to survive.
    EXPECT_EQ(d.Pixels, bmp.Pixels);
    ASSERT_FALSE(d.Chunks.empty());
    EXPECT_EQ(d.Chunks.front(), "IHDR");
    EXPECT_EQ(d.Chunks.back(), "IEND");
  }
}

TEST(PngWriter, OneTranslucentPixelMakesRgba) {
  TBitmap b{3, 2, std::vector<uint32_t>(6, 0xFF102030)};
  EXPECT_EQ(Decode(EncodePng(b, 6)).ColorType, 2);
  // Pixel 4 lies in the second row, so looking for alpha in the first row alone would miss it.
  b.Pixels[4] = 0xFE102030;
  const TDecoded d = Decode(EncodePng(b, 6));
  EXPECT_EQ(d.ColorType, 6);
  EXPECT_EQ(d.Pixels, b.Pixels);
}

TEST(PngWriter, LargeDataSplitsIntoSeveralIdatChunks) {
  // Noise does not compress: at level 0 the stream passes the 1 MiB chunk size.
  const TBitmap bmp = Sample(700, 700, false);
  TBitmap noisy = bmp;
  uint32_t seed = 7;
  // The shift leaves 24 random bits and the OR keeps alpha at 255. The raw data is then 700 * (700
  // * 3 + 1) = 1470700 bytes, past 1048576.
  for (auto& p : noisy.Pixels) p = 0xFF000000u | ((seed = seed * 1664525 + 1013904223) >> 8);
  const TDecoded d = Decode(EncodePng(noisy, 0));
  EXPECT_GT(std::count(d.Chunks.begin(), d.Chunks.end(), "IDAT"), 1);
  EXPECT_EQ(d.Pixels, noisy.Pixels);
}

TEST(PngWriter, EmptyBitmapGivesNothing) {
  EXPECT_TRUE(EncodePng(TBitmap{}, 6).empty());
  // The sizes are valid here but there are no pixels, so the sizes alone must not be relied on.
  EXPECT_TRUE(EncodePng(TBitmap{4, 4, {}}, 6).empty());
}

}  // namespace
}  // namespace qm
