// Encoding a bitmap as a GIF file (giflib): its own palette when it has at most 256 colours, else
// a palette quantized from it; pixels with alpha below 128 become the transparent colour of a
// Graphics Control Extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace qm {

// False, with the reason in error, for an empty bitmap, one wider or higher than 65535 pixels, or a
// failure of the library.
bool EncodeGif(const TBitmap& bitmap, std::vector<uint8_t>& out, std::string& error);

}  // namespace qm
