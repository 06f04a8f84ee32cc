// The compact DIB form, BMP files, the metafiles that draw a bitmap, GIF files and the rendering of
// metafiles to bitmaps, each read back by our own decoders, our metafile parser and player, and
// giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/GifWriter.h"
#include "formats/PictureConvert.h"
#include "platform/Bitmap.h"
#include "platform/PictureCodec.h"
#include "services/Metafile.h"
#include "services/MetafilePlayer.h"

namespace qm {
namespace {

using TBytes = std::vector<uint8_t>;

// Reads a little-endian word. The index is not checked, so at + 1 must lie inside the data; tests
// that read a header assert the size first where it could be short.
uint32_t U16(const TBytes& d, size_t at) { return static_cast<uint32_t>(d[at] | d[at + 1] << 8); }
uint32_t U32(const TBytes& d, size_t at) { return U16(d, at) | U16(d, at + 2) << 16; }
// Appends the low byte first, the order U32 reads.
void Put32(TBytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

constexpr uint32_t kOpaque = 0xFF000000u;
// Pixels are ARGB with alpha in the top byte, so opaque black is not 0. The GIF reader below
// relies on that to use 0 for transparent.
constexpr uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu, W = 0xFFFFFFFFu, K = 0xFF000000u;

// The first pixel is the top left one and rows follow without padding. The number of pixels is not
// compared with the size, which lets a caller pass an empty list and append the pixels afterwards.
TBitmap MakeBitmap(int32_t w, int32_t h, std::vector<uint32_t> pixels) {
  TBitmap b;
  b.Width = w;
  b.Height = h;
  b.Pixels = std::move(pixels);
  return b;
}

// A bitmap of `colours` distinct colours, padded by repeating them to width x 2 (odd widths, so
// that rows need padding).
TBitmap Colourful(int colours, int32_t width) {
  TBitmap b = MakeBitmap(width, 2, {});
  // The multiplier is odd, so modulo 2^24 different indices give different colours even where the
  // product overflows 24 bits. All the colours occur only if width * 2 is at least their number.
  for (int32_t i = 0; i < width * 2; ++i)
    b.Pixels.push_back(kOpaque | (static_cast<uint32_t>(i % colours) * 0x010307u & 0xFFFFFF));
  return b;
}

// A canvas over a bitmap: rectangles filled, bitmaps stretched by nearest pixel, the rest through
// the defaults. Enough for metafiles that draw rectangles and DIBs.
class TBitmapCanvas : public ICanvas {
public:
  explicit TBitmapCanvas(TBitmap& target) : FTarget(target) {}
  // A null clip lifts the clipping and goes back to the whole bitmap.
  void SetClip(const TRect* clip) override { FClip = clip ? *clip : TRect{0, 0, FTarget.Width, FTarget.Height}; }
  void FillRect(const TRect& r, TColorRef c) override {
    // Cutting to the bitmap as well as to the clip keeps the pixel index in range, since a clip
    // may reach beyond the bitmap.
    const TRect x = r.Intersected(FClip).Intersected({0, 0, FTarget.Width, FTarget.Height});
    // A TColorRef has red in its low byte and blue in the third, the reverse of the pixels:
    // 0x0000FF becomes 0xFFFF0000.
    const uint32_t argb = kOpaque | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    for (int32_t y = x.Top; y < x.Bottom; ++y)
      for (int32_t i = x.Left; i < x.Right; ++i) FTarget.Pixels[static_cast<size_t>(y * FTarget.Width + i)] = argb;
  }
  void InvertRect(const TRect&) override {}
  void InvertPolygon(std::span<const TPoint>) override {}
  void DrawGlyphs(const TFontMeasures&, int32_t, int32_t, std::span<const uint8_t>, std::span<const int32_t>, TColorRef,
                  uint32_t) override {}
  void DrawBitmap(const TBitmap& bitmap, const TRect& dest) override {
    const TRect x = dest.Intersected(FClip).Intersected({0, 0, FTarget.Width, FTarget.Height});
    for (int32_t y = x.Top; y < x.Bottom; ++y)
      for (int32_t i = x.Left; i < x.Right; ++i) {
        // The source pixel is computed from the offset in the full destination, not in the clipped
        // part, so clipping does not shift the picture. Two source pixels over four give 0, 0, 1,
        // 1. The loop runs only for pixels inside dest, so the divisor is not zero.
        const int32_t sx = (i - dest.Left) * bitmap.Width / dest.Width();
        const int32_t sy = (y - dest.Top) * bitmap.Height / dest.Height();
        FTarget.Pixels[static_cast<size_t>(y * FTarget.Width + i)] = bitmap.Pixel(sx, sy);
      }
  }

private:
  // Held by reference: the bitmap must outlive the canvas, and drawing changes it at once.
  TBitmap& FTarget;
  TRect FClip{0, 0, 1 << 30, 1 << 30};
};

class TTestPainter : public IBitmapPainter {
public:
  // The new pixels are all 0, which is transparent, so the background is filled in first; what the
  // drawing leaves untouched then comes out as opaque background.
  bool Paint(int32_t w, int32_t h, TColorRef background, const std::function<void(ICanvas&)>& draw, TBitmap& out,
             std::string&) override {
    out = MakeBitmap(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h)));
    TBitmapCanvas canvas(out);
    canvas.FillRect({0, 0, w, h}, background);
    draw(canvas);
    return true;
  }
};

// The painter is registered globally by pointer, so it is withdrawn in TearDown before the
// fixture, and Painter with it, is destroyed. The GIF writer tests do without this fixture because
// they render no metafile.
class PictureConvert : public ::testing::Test {
protected:
  void SetUp() override { SetBitmapPainter(&Painter); }
  void TearDown() override { SetBitmapPainter(nullptr); }
  TTestPainter Painter;
};

// The pixels of a packed DIB as our decoder reads them.
std::vector<uint32_t> Decoded(const TBytes& dib) {
  TBitmap b;
  std::string error;
  // EXPECT is used and not ASSERT because a fatal assertion can stand only in a function returning
  // void.
  EXPECT_TRUE(DecodePackedDib(dib, b, &error)) << error;
  return b.Pixels;
}

// The metafile rendered through the test painter.
TBitmap Rendered(const TBytes& data) {
  TMetafile mf;
  std::string error;
  EXPECT_TRUE(mf.Parse(data, &error)) << error;
  TBitmap out;
  EXPECT_TRUE(MetafileToBitmap(mf, out, error)) << error;
  return out;
}

// An EMF of a header alone: the frame (0.01 mm) and the reference device.
TBytes EmfHeader(int32_t frameW, int32_t frameH, int32_t devPx, int32_t devMm) {
  TBytes out;
  // The 22 values up to the device sizes make up the 88-byte header record. The bounds run from 0
  // to 10 inclusive, which is where the 11 x 11 pixels of the size test come from. The total of
  // 108 bytes counts the end record too.
  for (uint32_t v : {1u, 88u, 0u, 0u, 10u, 10u, 0u, 0u}) Put32(out, v);
  Put32(out, static_cast<uint32_t>(frameW));
  Put32(out, static_cast<uint32_t>(frameH));
  for (uint32_t v : {0x464D4520u, 0x10000u, 108u, 2u, 1u, 0u, 0u, 0u}) Put32(out, v);
  for (int32_t v : {devPx, devPx, devMm, devMm}) Put32(out, static_cast<uint32_t>(v));
  // The end record, 20 bytes long, repeats its own size in its last field.
  for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(out, v);
  return out;
}

TEST_F(PictureConvert, CompactDepthFollowsTheColourCount) {
  struct TCase {
    int Colours;
    uint32_t Bits;
  } cases[] = {{1, 1}, {2, 1}, {3, 4}, {16, 4}, {17, 8}, {256, 8}, {257, 24}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Colours);
    // With width colours + 3 and two rows there are more pixels than colours, so each colour
    // occurs at least once.
    const TBitmap bitmap = Colourful(c.Colours, c.Colours + 3);
    EXPECT_EQ(CountColours(bitmap).size(), static_cast<size_t>(c.Colours));
    const TBytes dib = MakeCompact(bitmap);
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(U32(dib, 0), 40u);
    EXPECT_EQ(U16(dib, 14), c.Bits);
    // The palette holds just the colours in use, not the full range of the depth: 17 colours take
    // 8 bits a pixel but 17 entries, not 256. At 24 bits there is none.
    const uint32_t entries = c.Bits == 24 ? 0 : static_cast<uint32_t>(c.Colours);
    EXPECT_EQ(U32(dib, 32), entries);
    // Rows are padded to 4 bytes. For 3 colours the width is 6, so a row has 6 * 4 = 24 bits and
    // (24 + 31) / 32 * 4 = 4 bytes.
    const uint32_t stride = (static_cast<uint32_t>(bitmap.Width) * c.Bits + 31) / 32 * 4;
    EXPECT_EQ(U32(dib, 20), stride * 2);
    EXPECT_EQ(dib.size(), 40 + 4 * entries + stride * 2);
    // The palette starts at byte 40, so this compares entry i - 1 with entry i; being strictly
    // ascending also means no colour is listed twice.
    for (uint32_t i = 1; i < entries; ++i) EXPECT_LT(U32(dib, 36 + 4 * i), U32(dib, 40 + 4 * i)) << "palette sorted";
    EXPECT_EQ(Decoded(dib), bitmap.Pixels);
  }
}

TEST_F(PictureConvert, ColourCountStopsAfterTheRowPast256) {
  // Three rows of 300 colours each: the walk ends with the bottom row.
  TBitmap bitmap = MakeBitmap(300, 3, {});
  // Each of the 900 pixels has a colour of its own, from 0 at the top left to 899 at the bottom
  // right, so the result tells which pixels were visited.
  for (uint32_t i = 0; i < 900; ++i) bitmap.Pixels.push_back(kOpaque | i);
  const std::vector<uint32_t> colours = CountColours(bitmap);
  // The limit is checked after a whole row: the count passes 256 within the bottom row, that row
  // is finished at 300, and the other two are not read.
  ASSERT_EQ(colours.size(), 300u);
  EXPECT_EQ(colours.front(), 899u) << "bottom row, rightmost pixel first";
}

TEST_F(PictureConvert, TransparentPixelsBecomeWhite) {
  const TBitmap bitmap = MakeBitmap(3, 1, {R, 0x00123456u, 0x7F0000FFu});
  const std::vector<uint32_t> colours = CountColours(bitmap);
  // No pixel stores white, so its presence shows that the replacement happens while counting;
  // otherwise the palette would lack the entry the pixels need. Half-transparent blue, alpha 0x7F,
  // is replaced as well and not blended.
  EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFFFFFFu), colours.end());
  EXPECT_EQ(Decoded(MakeCompact(bitmap)), (std::vector<uint32_t>{R, W, W}));
  // Through an enhanced and a Windows metafile and back.
  EXPECT_EQ(Rendered(BitmapToMetafile(bitmap)).Pixels, (std::vector<uint32_t>{R, W, W}));
  TBytes wmf;
  std::string error;
  ASSERT_TRUE(BitmapToWinMetafile(bitmap, wmf, error)) << error;
  EXPECT_EQ(Rendered(wmf).Pixels, (std::vector<uint32_t>{R, W, W}));
}

TEST_F(PictureConvert, BlackAndWhiteMetafileRendersAsOneBitBlackWhite) {
  const TBitmap bitmap = MakeBitmap(5, 3, {K, W, K, W, K, W, W, W, W, W, K, K, K, K, K});
  const TBytes emf = BitmapToMetafile(bitmap);
  const TBitmap rendered = Rendered(emf);
  ASSERT_EQ(rendered.Width, 5);
  ASSERT_EQ(rendered.Height, 3);
  EXPECT_EQ(rendered.Pixels, bitmap.Pixels);
  const TBytes dib = MakeCompact(rendered);
  // One bit a pixel holds only as long as rendering adds no third colour; a single blended pixel
  // would raise the depth to 4.
  EXPECT_EQ(U16(dib, 14), 1u);
  // The palette is sorted, so black comes first at byte 40 and white second at byte 44.
  EXPECT_EQ(U32(dib, 40), 0x000000u);
  EXPECT_EQ(U32(dib, 44), 0xFFFFFFu);
}

TEST_F(PictureConvert, MetafilesMadeFromBitmapsReadBack) {
  const TBitmap bitmap = Colourful(300, 37);
  std::string error;
  TMetafile emf, wmf;
  ASSERT_TRUE(emf.Parse(BitmapToMetafile(bitmap), &error)) << error;
  EXPECT_EQ(emf.Kind(), TMetafileKind::Emf);
  // The bitmap is carried by one record between the first and the last.
  ASSERT_EQ(emf.Records().size(), 3u);
  EXPECT_EQ(emf.Records()[1].Type, 81u);
  int32_t w = 0, h = 0;
  // The size is recovered from the metafile itself and must be exactly that of the bitmap, or the
  // comparison of pixels after rendering would see a stretched picture.
  MetafileBitmapSize(emf, w, h);
  EXPECT_EQ(w, 37);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(Rendered(BitmapToMetafile(bitmap)).Pixels, bitmap.Pixels);

  TBytes wmfBytes;
  ASSERT_TRUE(BitmapToWinMetafile(bitmap, wmfBytes, error)) << error;
  ASSERT_TRUE(wmf.Parse(wmfBytes, &error)) << error;
  EXPECT_TRUE(wmf.Header().Placeable);
  // At 96 units an inch one unit is one pixel at 96 dpi.
  EXPECT_EQ(wmf.Header().UnitsPerInch, 96);
  uint16_t sum = 0;
  // The checksum is the exclusive or of the first ten 16-bit words and is stored in the eleventh,
  // at byte 20, which ends the 22-byte placeable header.
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(U16(wmfBytes, i));
  EXPECT_EQ(U16(wmfBytes, 20), sum) << "placeable checksum";
  // The size counts 16-bit words from the standard header on, without the 22 bytes in front of it.
  EXPECT_EQ(U32(wmfBytes, 22 + 6), (wmfBytes.size() - 22) / 2) << "size in words";
  EXPECT_EQ(Rendered(wmfBytes).Pixels, bitmap.Pixels);

  TBytes tooWide;
  // Windows metafiles store coordinates as signed 16-bit numbers, so 32767 is the largest that
  // fits and a width of 32768 has to be refused.
  EXPECT_FALSE(BitmapToWinMetafile(MakeBitmap(32768, 1, std::vector<uint32_t>(32768, R)), tooWide, error));
  EXPECT_TRUE(BitmapToMetafile(TBitmap()).empty());
}

TEST_F(PictureConvert, BmpFileHoldsTheCompactDib) {
  const TBitmap bitmap = Colourful(5, 7);
  const TBytes bmp = EncodeBmp(bitmap);
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  // The pixels start after 14 bytes of file header, 40 of bitmap header and five palette entries
  // of 4 bytes, at byte 74.
  EXPECT_EQ(U32(bmp, 10), 54u + 4 * 5);
  // Without its 14-byte file header the rest is a packed DIB, which the decoder can read directly.
  EXPECT_EQ(Decoded(TBytes(bmp.begin() + 14, bmp.end())), bitmap.Pixels);
  EXPECT_EQ(U32(EncodeBmp(Colourful(257, 300)), 10), 54u) << "24 bits: no palette";
}

TEST_F(PictureConvert, EmfSizeComesFromFrameAndReferenceDevice) {
  struct TCase {
    int32_t FrameW, FrameH, DevPx, DevMm, W, H;
  } cases[] = {
      {2540, 2540, 1024, 271, 96, 96},   // 96 dpi, millimetres rounded
      {2540, 2540, 1920, 508, 96, 96},   // 96 dpi exactly
      {5080, 2540, 2480, 210, 600, 300},  // 300 dpi
      {0, 0, 1920, 508, 96, 96},         // no frame: the bounds (11 x 11 reference pixels) at 96 dpi
  };
  for (const TCase& c : cases) {
    TMetafile mf;
    ASSERT_TRUE(mf.Parse(EmfHeader(c.FrameW, c.FrameH, c.DevPx, c.DevMm)));
    int32_t w = 0, h = 0;
    // The size is the frame in inches times the dpi of the device. For the first row, 2540 units
    // are 25.4 mm, and 25.4 * 1024 / 271 = 95.98 rounds to 96; for the third, 50.8 * 2480 / 210 =
    // 599.9 rounds to 600.
    MetafileBitmapSize(mf, w, h);
    if (c.FrameW == 0) {
      EXPECT_EQ(w, 11);
      EXPECT_EQ(h, 11);
      continue;
    }
    EXPECT_EQ(w, c.W) << c.FrameW << " on " << c.DevPx << "/" << c.DevMm;
    EXPECT_EQ(h, c.H) << c.FrameH << " on " << c.DevPx << "/" << c.DevMm;
  }
}

TEST_F(PictureConvert, RenderingNeedsAPainter) {
  // Takes away the painter that SetUp installed. Parsing needs none, so the failure has to come
  // from the rendering, and with a message.
  SetBitmapPainter(nullptr);
  TMetafile mf;
  ASSERT_TRUE(mf.Parse(EmfHeader(2540, 2540, 1920, 508)));
  TBitmap out;
  std::string error;
  EXPECT_FALSE(MetafileToBitmap(mf, out, error));
  EXPECT_FALSE(error.empty());
  SetPictureDecoder(nullptr);
  TBytes emf;
  EXPECT_FALSE(GifToMetafile(TBytes{'G', 'I', 'F'}, emf, error));
}

TEST_F(PictureConvert, WmfRecordsGetAPlaceableHeader) {
  // SetWindowExt 1000 x 500, then the end.
  const TBytes bits{1, 0, 9, 0, 0, 3, 14, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0,
                    5, 0, 0, 0, 0x0C, 0x02, 0xF4, 0x01, 0xE8, 0x03, 3, 0, 0, 0, 0, 0};
  struct TCase {
    int32_t Mode, Width, Goal, W, H;
  } cases[] = {
      {8, 0, 1440, 96, 48},     // the goal width: 1000 units are one inch
      {8, 2540, 0, 96, 48},     // anisotropic without a goal: the width in 0.01 mm
      {1, 0, 0, 1000, 500},     // MM_TEXT: pixels
      {6, 0, 0, 67, 33},        // MM_TWIPS
  };
  for (const TCase& c : cases) {
    TBytes out;
    std::string error;
    // In mode 8 the goal of 1440 twips or the width of 2540 hundredths of a millimetre makes 1000
    // units one inch, hence 96 px, and 500 units 48. In mode 6 a unit is a twip: 1000 / 1440 * 96
    // = 66.7 rounds to 67, and 500 units give 33.
    ASSERT_TRUE(PlaceableWmf(bits, c.Mode, c.Width, c.Goal, out, error)) << error;
    TMetafile mf;
    ASSERT_TRUE(mf.Parse(out, &error)) << error;
    EXPECT_TRUE(mf.Header().Placeable);
    int32_t w = 0, h = 0;
    MetafileBitmapSize(mf, w, h);
    EXPECT_EQ(w, c.W) << "mode " << c.Mode;
    EXPECT_EQ(h, c.H) << "mode " << c.Mode;
    TBytes again;
    // The output goes in again with the same arguments, and the bytes must come back unchanged.
    ASSERT_TRUE(PlaceableWmf(out, c.Mode, c.Width, c.Goal, again, error));
    EXPECT_EQ(again, out) << "a placeable header is not added twice";
  }
  TBytes out;
  std::string error;
  EXPECT_FALSE(PlaceableWmf(TBytes{1, 2, 3}, 8, 0, 0, out, error));
}

// ---- GIF ----

struct TGifRead {
  // The initial value of Transparent is no valid palette index, so without a transparent colour no
  // pixel matches it.
  int Width = 0, Height = 0, Transparent = NO_TRANSPARENT_COLOR, Colours = 0;
  std::vector<uint32_t> Pixels;  // 0 for the transparent colour
};

bool ReadGif(const TBytes& data, TGifRead& out) {
  struct TSource {
    const TBytes* Data;
    size_t At = 0;
  } source{&data};
  // Hands giflib the next bytes and advances the position. Near the end it copies what is left and
  // returns the smaller count, which tells the library that the data has run out.
  auto read = [](GifFileType* gif, GifByteType* buf, int n) {
    auto* s = static_cast<TSource*>(gif->UserData);
    const size_t take = std::min(static_cast<size_t>(n), s->Data->size() - s->At);
    std::memcpy(buf, s->Data->data() + s->At, take);
    s->At += take;
    return static_cast<int>(take);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read, &error);
  if (!gif) return false;
  // The order matters, as the colour map and the image list are looked at only after the whole
  // file was read. A file with several images or without a global palette counts as a failure
  // here.
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap;
  if (ok) {
    out.Width = gif->SWidth;
    out.Height = gif->SHeight;
    out.Colours = gif->SColorMap->ColorCount;
    GraphicsControlBlock gcb;
    // A file without a graphics control block leaves the initial value, which means no
    // transparency.
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) out.Transparent = gcb.TransparentColor;
    const SavedImage& image = gif->SavedImages[0];
    // The screen size is used for the raster, so the single image must cover the whole screen.
    // Pixels are appended, so the caller has to pass an empty result.
    for (int i = 0; i < out.Width * out.Height; ++i) {
      const int index = image.RasterBits[i];
      const GifColorType c = gif->SColorMap->Colors[index];
      out.Pixels.push_back(index == out.Transparent ? 0 : kOpaque | c.Red << 16 | c.Green << 8 | c.Blue);
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

TEST(GifWriter, FewColoursKeepTheirPaletteAndTransparency) {
  const TBitmap bitmap = MakeBitmap(3, 2, {R, G, B, 0x00FFFFFFu, R, 0x10000000u});
  TBytes gif;
  std::string error;
  ASSERT_TRUE(EncodeGif(bitmap, gif, error)) << error;
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  TGifRead read;
  ASSERT_TRUE(ReadGif(gif, read));
  EXPECT_EQ(read.Width, 3);
  EXPECT_EQ(read.Height, 2);
  // Three opaque colours and one shared entry for both pixels that are not opaque, alpha 0 and
  // alpha 0x10. That entry follows the colours, at index 3.
  EXPECT_EQ(read.Colours, 4);
  EXPECT_EQ(read.Transparent, 3);
  EXPECT_EQ(read.Pixels, (std::vector<uint32_t>{R, G, B, 0, R, 0}));

  ASSERT_TRUE(EncodeGif(MakeBitmap(1, 1, {K}), gif, error));
  // Resetting the result within the call drops the pixels and the transparent index of the first
  // file.
  ASSERT_TRUE(ReadGif(gif, read = {}));
  EXPECT_EQ(read.Transparent, NO_TRANSPARENT_COLOR);
  EXPECT_EQ(read.Colours, 2) << "a palette holds at least two entries";
}

TEST(GifWriter, ManyColoursAreQuantized) {
  // A gradient of 64 x 64 colours; giflib's median cut leaves errors of up to 32 on it.
  TBitmap bitmap = MakeBitmap(64, 64, {});
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) bitmap.Pixels.push_back(kOpaque | (x * 4) << 16 | (y * 4) << 8 | 0x80);
  // The transparent pixel needs a palette entry of its own, so the 4096 colours of the gradient
  // have to share the remaining ones of the 256.
  bitmap.Pixels[5] = 0;  // one transparent pixel
  TBytes gif;
  std::string error;
  ASSERT_TRUE(EncodeGif(bitmap, gif, error)) << error;
  TGifRead read;
  ASSERT_TRUE(ReadGif(gif, read));
  EXPECT_EQ(read.Colours, 256);
  ASSERT_NE(read.Transparent, NO_TRANSPARENT_COLOR);
  ASSERT_EQ(read.Pixels.size(), bitmap.Pixels.size());
  EXPECT_EQ(read.Pixels[5], 0u);
  // Counts the colour channels that are off by more than 48, a margin above the expected 32, so
  // the check does not depend on the exact palette chosen.
  int far = 0;
  for (size_t i = 0; i < read.Pixels.size(); ++i) {
    if (i == 5) continue;
    const uint32_t a = read.Pixels[i], b = bitmap.Pixels[i];
    for (int shift : {0, 8, 16})
      far += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 48;
    EXPECT_NE(a, 0u) << "only the transparent pixel is transparent";
  }
  EXPECT_EQ(far, 0);
}

TEST(GifWriter, EmptyAndHugeBitmapsAreRefused) {
  TBytes gif;
  std::string error;
  EXPECT_FALSE(EncodeGif(TBitmap(), gif, error));
  // GIF stores its sizes in 16 bits, so 65535 is the largest width.
  EXPECT_FALSE(EncodeGif(MakeBitmap(65536, 1, std::vector<uint32_t>(65536, R)), gif, error));
  EXPECT_FALSE(error.empty());
}

// Every metafile of the corpus becomes a bitmap of its natural size and an EMF of that bitmap.
TEST_F(PictureConvert, CorpusMetafilesRenderAndConvert) {
  // The corpus folder comes from a macro set at build time. The test is skipped, not failed, where
  // the folder does not exist.
  const std::filesystem::path dir = std::filesystem::path(QM_TEST_CORPUS) / "metafiles";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::FILE* f = std::fopen(entry.path().c_str(), "rb");
    ASSERT_TRUE(f);
    TBytes data;
    // The character is kept as an int because EOF must stay distinct from the byte 0xFF, which is
    // common in binary data.
    for (int c; (c = std::fgetc(f)) != EOF;) data.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    SCOPED_TRACE(entry.path().filename().string());
    TMetafile mf;
    ASSERT_TRUE(mf.Parse(data));
    TBitmap bitmap;
    std::string error;
    ASSERT_TRUE(MetafileToBitmap(mf, bitmap, error)) << error;
    int32_t w = 0, h = 0;
    MetafileBitmapSize(mf, w, h);
    EXPECT_EQ(bitmap.Width, w);
    EXPECT_EQ(bitmap.Height, h);
    // The rendered bitmap is opaque, as the painter fills the background first, so no pixel turns
    // white on the way and the round trip has to be exact.
    EXPECT_EQ(Rendered(BitmapToMetafile(bitmap)).Pixels, bitmap.Pixels);
    ++seen;
  }
  // Keeps the test from passing on an empty or nearly empty folder, where the loop would check
  // little or nothing.
  EXPECT_GT(seen, 10);
}

}  // namespace
}  // namespace qm
