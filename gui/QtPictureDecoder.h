// The picture codecs of the program: Qt's image readers (PNG, JPEG, BMP, GIF) with an allocation
// limit, the size checked before anything is decoded; painting into a bitmap through a TQtCanvas on
// a QImage; JPEG files through Qt's image writer.
#pragma once

#include "platform/PictureCodec.h"

namespace qm {

class TQtPictureDecoder : public IPictureDecoder {
public:
  bool Decode(std::span<const uint8_t> data, int32_t maxWidth, int32_t maxHeight, TBitmap& out,
              std::string& error) override;
};

class TQtBitmapPainter : public IBitmapPainter {
public:
  bool Paint(int32_t width, int32_t height, TColorRef background, const std::function<void(ICanvas&)>& draw,
             TBitmap& out, std::string& error) override;
};

class TQtJpegEncoder : public IJpegEncoder {
public:
  bool EncodeJpeg(const TBitmap& bitmap, int quality, std::vector<uint8_t>& out, std::string& error) override;
};

// Registers one decoder for the whole process (idempotent).
void RegisterQtPictureDecoder();
// Registers one bitmap painter and one JPEG encoder for the whole process (idempotent).
void RegisterQtPicturePainter();

}  // namespace qm
