// The picture decoder of the program: Qt's image readers (PNG, JPEG, BMP, GIF) with an allocation
// limit, the size checked before anything is decoded.
#pragma once

#include "platform/PictureCodec.h"

namespace qm {

class TQtPictureDecoder : public IPictureDecoder {
public:
  bool Decode(std::span<const uint8_t> data, int32_t maxWidth, int32_t maxHeight, TBitmap& out,
              std::string& error) override;
};

// Registers one decoder for the whole process (idempotent).
void RegisterQtPictureDecoder();

}  // namespace qm
