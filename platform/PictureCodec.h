// Decoding of the picture files a document holds (PNG, JPEG, BMP, GIF) into bitmaps, painting into
// a bitmap, and JPEG encoding. The core has none of these: the program registers them (Qt's image
// readers under an allocation limit, a canvas over an image, Qt's JPEG writer).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/Color.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

namespace qm {

class IPictureDecoder {
public:
  virtual ~IPictureDecoder() = default;
  // Decodes a picture file; with maxWidth and maxHeight above 0 a larger picture may come out
  // scaled down to fit them (keeping its proportions). False, with the reason in error, for a
  // damaged, unknown or too large picture (more than kMaxBitmapPixels).
  virtual bool Decode(std::span<const uint8_t> data, int32_t maxWidth, int32_t maxHeight, TBitmap& out,
                      std::string& error) = 0;
};

// The registered decoder; null when none is (pictures are then drawn as placeholders).
IPictureDecoder* PictureDecoder();
void SetPictureDecoder(IPictureDecoder* decoder);

// Paints into a bitmap: a canvas of width x height pixels filled with background, handed to draw.
class IBitmapPainter {
public:
  virtual ~IBitmapPainter() = default;
  // False, with the reason in error, when the bitmap cannot be made (empty or larger than
  // kMaxBitmapPixels, out of memory); out is then empty.
  virtual bool Paint(int32_t width, int32_t height, TColorRef background, const std::function<void(ICanvas&)>& draw,
                     TBitmap& out, std::string& error) = 0;
};

// The registered painter; null when none is (metafiles cannot then become bitmaps).
IBitmapPainter* BitmapPainter();
void SetBitmapPainter(IBitmapPainter* painter);

// Encodes bitmaps as JPEG files.
class IJpegEncoder {
public:
  virtual ~IJpegEncoder() = default;
  // quality 0..100; the bitmap's alpha is dropped. False, with the reason in error, on failure.
  virtual bool EncodeJpeg(const TBitmap& bitmap, int quality, std::vector<uint8_t>& out, std::string& error) = 0;
};

IJpegEncoder* JpegEncoder();
void SetJpegEncoder(IJpegEncoder* encoder);

}  // namespace qm
