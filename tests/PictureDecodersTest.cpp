// PCX and Targa files made here, one for each rule of the decoders that a corpus picture may not
// show: palettes by version, planes, padding, runs, row orders, mirrored rows, alpha, and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/PcxImage.h"
#include "formats/TargaImage.h"

namespace qm {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A PCX header; rows follow as given (already run-length coded).
Bytes Pcx(int version, int bits, int planes, int width, int height, int bytesPerLine, const Bytes& rows) {
  Bytes b(128, 0);
  b[0] = 0x0A;
  b[1] = static_cast<uint8_t>(version);
  b[2] = 1;
  b[3] = static_cast<uint8_t>(bits);
  Put16(b, 8, width - 1);
  Put16(b, 10, height - 1);
  b[65] = static_cast<uint8_t>(planes);
  Put16(b, 66, bytesPerLine);
  for (int i = 0; i < 48; ++i) b[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(i < 3 ? 2 : 0x40 + i);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TPCXImage ReadPcx(const Bytes& b, bool ok = true) {
  TPCXImage pic;
  EXPECT_EQ(pic.LoadFromStream(b), ok);
  return pic;
}

TEST(PcxImage, PalettesPlanesAndRuns) {
  // Version 3 has the default colours whatever its header holds; version 2 widens components 0..3.
  EXPECT_EQ(ReadPcx(Pcx(3, 1, 4, 1, 1, 1, {0x00, 0x00, 0x00, 0x00})).Palette[0], 0x000000u);
  EXPECT_EQ(ReadPcx(Pcx(3, 1, 4, 1, 1, 1, {0x00, 0x00, 0x00, 0x00})).Palette[7], 0xAAAAAAu);
  EXPECT_EQ(ReadPcx(Pcx(2, 1, 4, 1, 1, 1, {0x00, 0x00, 0x00, 0x00})).Palette[0], 0xAAAAAAu);
  // One plane of one bit is black and white whatever the palette.
  const TPCXImage bw = ReadPcx(Pcx(5, 1, 1, 9, 1, 2, {0x80, 0x80}));
  EXPECT_EQ(bw.Argb(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(bw.Argb(1, 0), 0xFF000000u);
  EXPECT_EQ(bw.Argb(8, 0), 0xFFFFFFFFu);
  // Four planes of one bit: plane 0 is the lowest bit of the index.
  const TPCXImage planes = ReadPcx(Pcx(5, 1, 4, 2, 1, 1, {0x80, 0x40, 0xC1, 0xC0, 0x00}));
  EXPECT_EQ(planes.BitsPerPixel, 8);
  EXPECT_EQ(planes.Row(0)[0], 1 + 4);
  EXPECT_EQ(planes.Row(0)[1], 2 + 4);
  // 24 bits with an odd width: the pad byte of each plane is not shown; a run byte 0xC0 yields nothing.
  const TPCXImage rgb = ReadPcx(Pcx(5, 8, 3, 1, 1, 2, {0xC0, 0x55, 0x10, 0x7E, 0x20, 0x7E, 0xC2, 0x30}));
  EXPECT_EQ(rgb.Width, 1);
  EXPECT_EQ(rgb.Argb(0, 0), 0xFF102030u);
  // A run goes on into the next row.
  const TPCXImage runs = ReadPcx(Pcx(5, 8, 1, 2, 2, 2, {0xC4, 0x07}));
  EXPECT_EQ(runs.Row(1)[1], 7);
  // The 256 colours after the data.
  Bytes withPalette = Pcx(5, 8, 1, 1, 1, 1, {0x05});
  withPalette.push_back(0x0C);
  for (int i = 0; i < 256; ++i) withPalette.insert(withPalette.end(), {uint8_t(i), 0x11, 0x22});
  EXPECT_EQ(ReadPcx(withPalette).Argb(0, 0), 0xFF051122u);

  // Refused: not PCX, depths it does not decode, rows wider than their bytes, no size, short data.
  ReadPcx({0x0B}, false);
  ReadPcx(Pcx(5, 16, 1, 1, 1, 2, {0, 0}), false);
  ReadPcx(Pcx(5, 8, 2, 1, 1, 1, {0, 0}), false);
  ReadPcx(Pcx(5, 8, 1, 10, 1, 9, Bytes(9, 0)), false);
  ReadPcx(Pcx(5, 8, 1, 0, 1, 1, {0}), false);
  ReadPcx(Pcx(5, 8, 1, 4, 2, 4, {1, 2, 3, 4, 5}), false);
  // A size the data cannot hold is refused before it is allocated.
  ReadPcx(Pcx(5, 8, 3, 65535, 65535, 65535, {0xFF, 0}), false);
}

// A Targa header; the rest follows as given.
Bytes Tga(int type, int depth, int width, int height, int descriptor, const Bytes& rest, int mapLength = 0,
          int mapBits = 0, int mapFirst = 0) {
  Bytes b(18, 0);
  b[1] = mapLength ? 1 : 0;
  b[2] = static_cast<uint8_t>(type);
  Put16(b, 3, mapFirst);
  Put16(b, 5, mapLength);
  b[7] = static_cast<uint8_t>(mapBits);
  Put16(b, 12, width);
  Put16(b, 14, height);
  b[16] = static_cast<uint8_t>(depth);
  b[17] = static_cast<uint8_t>(descriptor);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

TTargaImage ReadTga(const Bytes& b, bool ok = true) {
  TTargaImage pic;
  EXPECT_EQ(pic.LoadFromStream(b), ok);
  return pic;
}

TEST(TargaImage, OrdersRunsMapsAndRefusals) {
  // Grey without a map is a grey ramp; without the top-down bit the first row is the bottom one.
  const TTargaImage grey = ReadTga(Tga(3, 8, 1, 2, 0, {0x10, 0x20}));
  EXPECT_EQ(grey.BitsPerPixel, 8);
  EXPECT_EQ(grey.Argb(0, 0), 0xFF202020u);
  EXPECT_EQ(grey.Argb(0, 1), 0xFF101010u);
  // Right to left: each row is mirrored.
  const TTargaImage mirrored = ReadTga(Tga(2, 24, 2, 1, 0x30, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(mirrored.Argb(0, 0), 0xFF060504u);
  // Run-length 32 bits (packets crossing rows) give the raw picture; 8 alpha bits keep alpha.
  const Bytes raw = {1, 2, 3, 0x80, 1, 2, 3, 0x80, 1, 2, 3, 0x80, 9, 9, 9, 0x40};
  const Bytes rle = {0x82, 1, 2, 3, 0x80, 0x00, 9, 9, 9, 0x40};
  const TTargaImage a = ReadTga(Tga(2, 32, 2, 2, 0x28, raw)), b = ReadTga(Tga(10, 32, 2, 2, 0x28, rle));
  EXPECT_EQ(a.Pixels, b.Pixels);
  EXPECT_EQ(a.Argb(1, 1), 0x40090909u);
  const TBitmap drawn = a.ToBitmap();
  ASSERT_EQ(drawn.Pixels.size(), 4u);
  EXPECT_EQ(drawn.Pixel(1, 1), 0x40090909u);
  EXPECT_EQ(ReadTga(Tga(2, 32, 2, 2, 0x20, raw)).Argb(0, 0), 0xFF030201u);  // no alpha bits: opaque
  // A map of 16-bit entries gives the colours of 16-bit pixels of the same values; the first entry
  // may be past 0.
  const TTargaImage mapped = ReadTga(Tga(1, 8, 1, 1, 0, {0x1F, 0x7C, 1}, 1, 16, 1));
  const TTargaImage direct = ReadTga(Tga(2, 16, 1, 1, 0, {0x1F, 0x7C}));
  EXPECT_EQ(mapped.Argb(0, 0), direct.Argb(0, 0));
  EXPECT_EQ(direct.Argb(0, 0), 0xFFFF00FFu);

  // Refused: other types, depths a type does not have, a mapped picture without its map, no size,
  // data that end early, and a size the data cannot hold before it is allocated.
  ReadTga(Tga(4, 8, 1, 1, 0, {0}), false);
  ReadTga(Tga(2, 8, 1, 1, 0, {0}), false);
  ReadTga(Tga(1, 8, 1, 1, 0, {0}), false);
  ReadTga(Tga(2, 24, 0, 1, 0, {}), false);
  ReadTga(Tga(2, 24, 2, 1, 0, {1, 2, 3}), false);
  ReadTga(Tga(10, 24, 1, 2, 0, {0x80, 1, 2, 3}), false);
  ReadTga(Tga(10, 32, 65535, 65535, 0, {0xFF, 1, 2, 3, 4}), false);
}

}  // namespace
}  // namespace qm
