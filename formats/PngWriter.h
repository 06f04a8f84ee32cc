// Encoding a bitmap as a PNG file: 8-bit RGB when every pixel is opaque, RGBA otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace qm {

// The PNG file of the bitmap, compressed at level (0 none .. 9 smallest; clamped). Empty for an
// empty bitmap.
std::vector<uint8_t> EncodePng(const TBitmap& bitmap, int level);

}  // namespace qm
