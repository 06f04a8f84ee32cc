/*
 * Builds picture files in memory field by field and renders metafiles back to bitmaps. Encoding
 * starts in MakeCompact, which takes its palette from CountColours and returns a packed DIB; the
 * BMP, enhanced and Windows metafile writers wrap that same DIB in their own headers, so they
 * agree on colours and depth. Rendering goes the other way: MetafileBitmapSize settles the size,
 * the registered painter plays the records and OpaqueBitmap flattens the alpha. PlaceableWmf and
 * DibFromDdb only put new headers round bits they are given.
 */
#include "formats/PictureConvert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "platform/PictureCodec.h"
#include "services/MetafilePlayer.h"

namespace qm {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// The reference device of the metafiles we make: 1920 x 1440 pixels on 508 x 381 mm, 96 dpi.
constexpr int32_t kRefPixels[2] = {1920, 1440};
// 1920 pixels on 508 mm are 96 to the inch (508 / 25.4 = 20 inches), so one bitmap pixel stays one
// reference pixel.
constexpr int32_t kRefMillimeters[2] = {508, 381};

// Appends the low byte first whatever the byte order of the host: 0x00CC0020 through Put32 becomes
// 20 00 CC 00. Bits above the 16th are dropped, so a value has to be in range before it gets here.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The constant false lets a caller set the reason and leave in one return statement.
bool Fail(std::string& error, const char* why) {
  error = why;
  return false;
}

// Windows' MulDiv: a * b / c rounded half away from zero.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  const int64_t n = a * b;
  // Half the divisor is added away from zero before the truncating division: 7 / 2 gives (7 + 1) /
  // 2 = 4, and -7 / 2 gives (-7 - 1) / 2 = -4.
  const int64_t half = (c < 0 ? -c : c) / 2;
  return (n + (n < 0 ? -half : half)) / c;
}

}  // namespace

// The alpha byte decides alone: 0x7F112233 (alpha 127) becomes white, 0x80112233 becomes 0x112233.
// The result has its top byte clear, which the 0xFFFFFFFF markers below rely on.
uint32_t ColourValue(uint32_t pixel) { return (pixel >> 24) < 128 ? kWhite : pixel & 0xFFFFFF; }

std::vector<uint32_t> CountColours(const TBitmap& bitmap) {
  std::vector<uint32_t> list;
  if (bitmap.Empty()) return list;
  std::unordered_set<uint32_t> seen;
  // Remembers the previous pixel's colour so that runs of one colour skip the hash set. The start
  // value can't equal a ColourValue result, so the first pixel is always looked up.
  uint32_t last = 0xFFFFFFFF;  // no colour value
  for (int32_t y = bitmap.Height - 1; y >= 0; --y) {
    for (int32_t x = bitmap.Width - 1; x >= 0; --x) {
      const uint32_t c = ColourValue(bitmap.Pixel(x, y));
      if (c == last) continue;
      last = c;
      if (seen.insert(c).second) list.push_back(c);
    }
    // Tested once a row, so the list can end well above 256 entries and then be incomplete. That
    // is enough for MakeCompact, which needs no palette beyond 256.
    if (list.size() > 256) break;
  }
  return list;
}

std::vector<uint8_t> MakeCompact(const TBitmap& bitmap) {
  std::vector<uint8_t> dib;
  if (bitmap.Empty()) return dib;
  std::vector<uint32_t> palette = CountColours(bitmap);
  const size_t n = palette.size();
  // The smallest depth that can index every colour: 2 colours take 1 bit, 3 take 4 bits, 17 take
  // 8, and 257 give up the palette.
  const uint32_t bits = n <= 2 ? 1 : n <= 16 ? 4 : n <= 256 ? 8 : 24;
  // Past 256 colours the list may be cut short, so it must not be written; clearing it also brings
  // the head down to the bare 40 bytes.
  if (bits == 24) palette.clear();
  std::sort(palette.begin(), palette.end());
  const auto w = static_cast<size_t>(bitmap.Width), h = static_cast<size_t>(bitmap.Height);
  // Rows are rounded up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
  // = 8 units, 32 bytes with 2 of padding.
  const size_t stride = (w * bits + 31) / 32 * 4;
  const size_t head = 40 + 4 * palette.size();
  dib.reserve(head + stride * h);
  Put32(dib, 40);
  Put32(dib, static_cast<uint32_t>(bitmap.Width));
  Put32(dib, static_cast<uint32_t>(bitmap.Height));
  Put16(dib, 1);
  Put16(dib, bits);
  Put32(dib, 0);  // BI_RGB
  // Capped instead of wrapped when the pixels pass 32 bits; the writers that store a total size
  // refuse such a DIB later.
  Put32(dib, static_cast<uint32_t>(std::min<size_t>(stride * h, std::numeric_limits<uint32_t>::max())));
  Put32(dib, 3780);  // 96 dpi
  Put32(dib, 3780);
  Put32(dib, static_cast<uint32_t>(palette.size()));
  Put32(dib, 0);
  for (const uint32_t c : palette) Put32(dib, c);  // blue, green, red, 0
  // The zero fill is needed: the 1- and 4-bit cases below OR their bits into the row, and the
  // padding bytes are never written.
  dib.resize(head + stride * h, 0);

  // Maps each colour to its place in the sorted palette. It stays empty at 24 bits, where the loop
  // never consults it.
  std::unordered_map<uint32_t, uint32_t> index;
  for (size_t i = 0; i < palette.size(); ++i) index.emplace(palette[i], static_cast<uint32_t>(i));
  for (size_t r = 0; r < h; ++r) {
    uint8_t* row = dib.data() + head + stride * r;
    // The first DIB row is the bottom row of the picture, so the source row runs down from h - 1
    // while r runs up.
    const uint32_t* src = bitmap.Pixels.data() + (h - 1 - r) * w;
    uint32_t lastColour = 0xFFFFFFFF, lastIndex = 0;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t c = ColourValue(src[x]);
      if (bits == 24) {
        row[3 * x] = static_cast<uint8_t>(c);
        row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
        continue;
      }
      // Looks the index up only when the colour changes. The lookup can't miss, since at 256
      // colours or fewer CountColours has walked the whole bitmap.
      if (c != lastColour) {
        lastColour = c;
        lastIndex = index.at(c);
      }
      switch (bits) {
        // The leftmost pixel takes the highest bit: x = 10 goes to byte 1, shifted left by 7 - 2 =
        // 5.
        case 1: row[x / 8] |= static_cast<uint8_t>(lastIndex << (7 - x % 8)); break;
        // Two pixels share a byte, the even x in the high half and the odd x in the low half.
        case 4: row[x / 2] |= static_cast<uint8_t>(x % 2 ? lastIndex : lastIndex << 4); break;
        default: row[x] = static_cast<uint8_t>(lastIndex); break;
      }
    }
  }
  return dib;
}

std::vector<uint8_t> BmpFileFromDib(std::span<const uint8_t> dib) {
  std::vector<uint8_t> out;
  const size_t info = DibInfoSize(dib);
  // A zero size marks a header that could not be read. The second test keeps the 32-bit file size
  // below from wrapping.
  if (!info || dib.size() + 14 > std::numeric_limits<uint32_t>::max()) return out;
  out.reserve(14 + dib.size());
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<uint32_t>(14 + dib.size()));
  Put32(out, 0);
  // The offset of the pixels from the start of the file: with a two-entry palette 14 + 40 + 8 =
  // 62.
  Put32(out, static_cast<uint32_t>(14 + info));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap) { return BmpFileFromDib(MakeCompact(bitmap)); }

TBitmap OpaqueBitmap(const TBitmap& bitmap) {
  TBitmap out = bitmap;
  for (uint32_t& p : out.Pixels) p = 0xFF000000u | ColourValue(p);
  return out;
}

std::vector<uint8_t> BitmapToMetafile(const TBitmap& bitmap) {
  std::vector<uint8_t> out;
  const std::vector<uint8_t> dib = MakeCompact(bitmap);
  if (dib.empty()) return out;
  const size_t info = DibInfoSize(dib);
  const auto w = static_cast<uint32_t>(bitmap.Width), h = static_cast<uint32_t>(bitmap.Height);
  constexpr uint32_t kHeaderSize = 108, kFieldsSize = 80, kEofSize = 20;
  // The 80 bytes of fixed fields come first and the DIB follows them directly, so the offsets
  // stored below count from the start of the record.
  const uint64_t recordSize = kFieldsSize + dib.size();  // a DIB is a multiple of 4 bytes
  const uint64_t total = kHeaderSize + recordSize + kEofSize;
  // The header holds the file size in 32 bits, so a larger result is given up before anything is
  // written.
  if (total > std::numeric_limits<uint32_t>::max()) return out;
  out.reserve(static_cast<size_t>(total));

  // EMR_HEADER
  Put32(out, EMR_HEADER);
  Put32(out, kHeaderSize);
  for (const uint32_t v : {0u, 0u, w - 1, h - 1}) Put32(out, v);  // bounds, inclusive
  // The frame in 0.01 mm at 96 dpi.
  const auto frameW = static_cast<uint32_t>(std::lround(w * 2540.0 / 96)), frameH = static_cast<uint32_t>(std::lround(h * 2540.0 / 96));
  // The frame is what readers take the physical size from: 100 pixels give 2646, and
  // MetafileBitmapSize turns 2646 back into 100.
  for (const uint32_t v : {0u, 0u, frameW, frameH}) Put32(out, v);
  Put32(out, 0x464D4520);  // " EMF"
  Put32(out, 0x10000);
  Put32(out, static_cast<uint32_t>(total));
  // The header itself, the drawing record and the end record; the count has to change if a record
  // is added.
  Put32(out, 3);  // records
  // Nothing creates a GDI object, but entry 0 of the handle table is reserved and still counts.
  Put16(out, 1);  // handles
  Put16(out, 0);
  Put32(out, 0);  // description
  Put32(out, 0);
  Put32(out, 0);  // palette entries
  Put32(out, kRefPixels[0]);
  Put32(out, kRefPixels[1]);
  Put32(out, kRefMillimeters[0]);
  Put32(out, kRefMillimeters[1]);
  Put32(out, 0);  // pixel format
  Put32(out, 0);
  Put32(out, 0);  // OpenGL
  // The device size again, in micrometres; these two fields bring the header to its 108 bytes.
  Put32(out, kRefMillimeters[0] * 1000);
  Put32(out, kRefMillimeters[1] * 1000);

  // EMR_STRETCHDIBITS
  Put32(out, 81);
  Put32(out, static_cast<uint32_t>(recordSize));
  for (const uint32_t v : {0u, 0u, w - 1, h - 1}) Put32(out, v);
  for (const uint32_t v : {0u, 0u, 0u, 0u, w, h}) Put32(out, v);  // dest x, y; source x, y, width, height
  // Offset and size of the DIB's header with palette, then offset and size of its pixels.
  Put32(out, kFieldsSize);
  Put32(out, static_cast<uint32_t>(info));
  Put32(out, static_cast<uint32_t>(kFieldsSize + info));
  Put32(out, static_cast<uint32_t>(dib.size() - info));
  Put32(out, 0);  // DIB_RGB_COLORS
  Put32(out, kSrcCopy);
  Put32(out, w);
  Put32(out, h);
  out.insert(out.end(), dib.begin(), dib.end());

  // EMR_EOF
  for (const uint32_t v : {uint32_t{EMR_EOF}, kEofSize, 0u, 16u, kEofSize}) Put32(out, v);
  return out;
}

bool BitmapToWinMetafile(const TBitmap& bitmap, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (bitmap.Empty()) return Fail(error, "the picture is empty");
  // Width and height are written as 16-bit signed coordinates, which end at 32767.
  if (bitmap.Width > 32767 || bitmap.Height > 32767) return Fail(error, "the picture is too large for a Windows metafile");
  const std::vector<uint8_t> dib = MakeCompact(bitmap);
  const auto w = static_cast<uint32_t>(bitmap.Width), h = static_cast<uint32_t>(bitmap.Height);
  const uint64_t dibWords = dib.size() / 2;
  // Sizes in this format count 16-bit words: 3 for the record's size and function, 11 for the
  // parameters (2 of them the raster operation), then the DIB.
  const uint64_t stretchWords = 3 + 11 + dibWords;
  const uint64_t totalWords = 9 + stretchWords + 3;
  // Halving the limit keeps the size in bytes, not only in words, within 32 bits.
  if (totalWords > std::numeric_limits<uint32_t>::max() / 2) return Fail(error, "the picture is too large for a Windows metafile");
  out.reserve(22 + static_cast<size_t>(totalWords) * 2);

  // The placeable header, with the checksum of its first ten words. The header's bounds are the
  // window: a window set by records makes LibreOffice show the picture at another size.
  Put32(out, kPlaceableKey);
  for (const uint32_t v : {0u, 0u, 0u, w, h, 96u}) Put16(out, v);
  Put32(out, 0);
  uint16_t sum = 0;
  // The checksum is the XOR of the ten words already in the buffer, so it can be computed only
  // once those 20 bytes are complete and nothing else stands before them.
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(out[i] | out[i + 1] << 8);
  Put16(out, sum);

  Put16(out, 1);  // in memory
  Put16(out, 9);
  Put16(out, 0x0300);
  Put32(out, static_cast<uint32_t>(totalWords));
  Put16(out, 0);  // objects
  // The largest record of the file in words. The drawing record is it, as the only other one, the
  // end record, has 3.
  Put32(out, static_cast<uint32_t>(stretchWords));
  Put16(out, 0);

  // META_STRETCHDIB: rop, usage, source height, width, y, x, destination height, width, y, x.
  Put32(out, static_cast<uint32_t>(stretchWords));
  Put16(out, 0x0F43);
  Put32(out, kSrcCopy);
  for (const uint32_t v : {0u, h, w, 0u, 0u, h, w, 0u, 0u}) Put16(out, v);
  out.insert(out.end(), dib.begin(), dib.end());
  Put32(out, 3);
  Put16(out, META_EOF);
  return true;
}

bool GifToMetafile(std::span<const uint8_t> gif, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  IPictureDecoder* decoder = PictureDecoder();
  if (!decoder) return Fail(error, "no picture decoder");
  TBitmap bitmap;
  // The decoder's own reason is left in error.
  if (!decoder->Decode(gif, 0, 0, bitmap, error)) return false;
  out = BitmapToMetafile(bitmap);
  return !out.empty() || Fail(error, "the picture is empty");
}

bool PlaceableWmf(std::span<const uint8_t> bits, int32_t mappingMode, int32_t width, int32_t goalWidth,
                  std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  TMetafile mf;
  if (!mf.Parse(bits, &error)) return false;
  if (mf.Kind() != TMetafileKind::Wmf) return Fail(error, "not a Windows metafile");
  if (mf.Header().Placeable) {
    out.assign(bits.begin(), bits.end());
    return true;
  }
  const TRectD& f = mf.Frame();
  // The window may run right to left or bottom up, so the edges are put in order before the range
  // test and the header.
  const double left = std::min(f.Left, f.Right), right = std::max(f.Left, f.Right);
  const double top = std::min(f.Top, f.Bottom), bottom = std::max(f.Top, f.Bottom);
  if (left < -32768 || top < -32768 || right > 32767 || bottom > 32767)
    return Fail(error, "the picture's bounds do not fit a Windows metafile");
  const double frameWidth = right - left;
  double perInch;
  if (goalWidth > 0) {
    // Units per inch such that the frame spans the goal: 2000 units over 2880 twips (2 inches)
    // give 1000.
    perInch = frameWidth * 1440 / goalWidth;
  } else {
    switch (mappingMode) {
      case 1: perInch = 96; break;     // MM_TEXT: pixels
      case 2: perInch = 254; break;    // MM_LOMETRIC
      case 3: perInch = 2540; break;   // MM_HIMETRIC
      case 4: perInch = 100; break;    // MM_LOENGLISH
      case 5: perInch = 1000; break;   // MM_HIENGLISH
      case 6: perInch = 1440; break;   // MM_TWIPS
      default: perInch = width > 0 ? frameWidth * 2540 / width : 1440; break;
    }
  }
  // The header field has 16 bits, and zero would leave the picture without a scale, so the result
  // is held between 1 and 65535.
  const auto inch = static_cast<uint32_t>(std::clamp(std::lround(perInch), 1L, 65535L));
  out.reserve(22 + bits.size());
  Put32(out, kPlaceableKey);
  Put16(out, 0);
  // Goes through int16_t so that a negative edge keeps its two's complement form: -100 is stored
  // as 0xFF9C.
  for (const double v : {left, top, right, bottom}) Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
  Put16(out, inch);
  Put32(out, 0);
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(out[i] | out[i + 1] << 8);
  Put16(out, sum);
  out.insert(out.end(), bits.begin(), bits.end());
  return true;
}

void MetafileBitmapSize(const TMetafile& metafile, int32_t& width, int32_t& height) {
  width = height = 0;
  if (metafile.Kind() == TMetafileKind::Emf) {
    const TMetafileHeader& h = metafile.Header();
    // Widened before subtracting, since the difference of two 32-bit edges may not fit 32 bits.
    const int64_t fw = int64_t{h.Frame[2]} - h.Frame[0], fh = int64_t{h.Frame[3]} - h.Frame[1];
    if (h.DevicePixels[0] > 0 && h.DevicePixels[1] > 0 && h.DeviceMillimeters[0] > 0 && h.DeviceMillimeters[1] > 0) {
      const int64_t w = MulDiv(fw, h.DevicePixels[0], int64_t{h.DeviceMillimeters[0]} * 100);
      const int64_t ht = MulDiv(fh, h.DevicePixels[1], int64_t{h.DeviceMillimeters[1]} * 100);
      // A frame that is reversed, or so small that it rounds to 0, falls through to NaturalSize.
      if (w >= 1 && ht >= 1 && w <= std::numeric_limits<int32_t>::max() && ht <= std::numeric_limits<int32_t>::max()) {
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(ht);
        return;
      }
    }
  }
  metafile.NaturalSize(96, width, height);
}

bool MetafileToBitmap(const TMetafile& metafile, TBitmap& out, std::string& error) {
  out = TBitmap();
  IBitmapPainter* painter = BitmapPainter();
  if (!painter) return Fail(error, "no picture renderer");
  int32_t w = 0, h = 0;
  MetafileBitmapSize(metafile, w, h);
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kMaxBitmapPixels) return Fail(error, "the picture is too large");
  const TRect dest{0, 0, w, h};
  // The canvas is exactly as large as dest, and dest also serves as the clip, so it has to outlive
  // the playing.
  if (!painter->Paint(w, h, kWhite, [&](ICanvas& canvas) {
        TMetafilePlayOptions options;
        options.Clip = &dest;
        PlayMetafile(metafile, canvas, dest, options);
      }, out, error))
    return false;
  out = OpaqueBitmap(out);
  return true;
}

std::vector<uint8_t> DibFromDdb(std::span<const uint8_t> bits, int32_t width, int32_t height, int32_t bitsPixel,
                                int32_t planes, int32_t widthBytes) {
  if (planes != 1 || (bitsPixel != 1 && bitsPixel != 24 && bitsPixel != 32) || width <= 0 || height <= 0 ||
      width > 65535 || height > 65535)
    return {};
  const uint64_t rowBits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPixel);
  const uint64_t need = (rowBits + 7) / 8;
  // Without a given row length rows are padded to 16 bits: 3 pixels of 24 bits need 9 bytes and
  // take 10, while the DIB row below takes 12.
  const uint64_t stride = widthBytes > 0 ? static_cast<uint64_t>(widthBytes) : (rowBits + 15) / 16 * 2;
  // Every row, the last included, must be present with its padding. This also ties the size
  // allocated below to the size of the input.
  if (stride < need || stride * static_cast<uint64_t>(height) > bits.size()) return {};
  const uint64_t dibStride = (rowBits + 31) / 32 * 4;
  const size_t paletteBytes = bitsPixel == 1 ? 8 : 0;
  std::vector<uint8_t> dib(40 + paletteBytes + dibStride * static_cast<uint64_t>(height), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  // A negative height marks a DIB as top-down, so the rows can be copied in the order they come.
  put32(8, static_cast<uint32_t>(-height));  // top row first, as the bits come
  dib[12] = 1;
  dib[14] = static_cast<uint8_t>(bitsPixel);
  put32(20, static_cast<uint32_t>(dibStride * static_cast<uint64_t>(height)));
  // Entry 0 at offset 40 is already black from the zero fill; only entry 1 needs writing.
  if (bitsPixel == 1) put32(44, 0x00FFFFFF);  // 0 black, 1 white
  for (int32_t y = 0; y < height; ++y)
    std::copy_n(bits.begin() + static_cast<ptrdiff_t>(stride * static_cast<uint64_t>(y)), need,
                dib.begin() + static_cast<ptrdiff_t>(40 + paletteBytes + dibStride * static_cast<uint64_t>(y)));
  return dib;
}

}  // namespace qm
