// Decoding of the picture files a document holds (PNG, JPEG, BMP, GIF) into bitmaps. The core has
// no decoder of these: the program registers one (Qt's image readers under an allocation limit).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/Bitmap.h"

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

}  // namespace qm
