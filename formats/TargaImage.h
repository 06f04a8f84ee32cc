// Targa pictures ("Targa Image", extension "tga"): colour-mapped (8-bit indexes into a map of 15-,
// 16-, 24- or 32-bit entries), true colour (15, 16, 24 or 32 bits) and grey (8 bits, or 16 with
// alpha), uncompressed or run-length coded, rows in any of the four orders. 32-bit pixels keep
// their alpha when the descriptor gives 8 alpha bits. Read strictly forwards through a
// bounds-checked cursor; another kind of file, a colour map that does not fit its entries, or data
// that end early are refused, leaving the picture as it was.
#pragma once

#include <cstdint>
#include <span>

#include "formats/PictureBitmap.h"

namespace qm {

class TTargaImage : public TPictureBitmap {
public:
  // Replaces the picture with the file's; false (the picture unchanged) when it is refused.
  bool LoadFromStream(std::span<const uint8_t> data);
};

}  // namespace qm
