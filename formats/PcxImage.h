// PCX pictures ("PCX Image", extension "pcx"): 1 bit per pixel in 1 to 4 planes, 2 or 4 bits in one
// plane, 8 bits in one plane (with the 256-colour palette at the end of the file), 3 planes (24-bit)
// or 4 planes (with alpha). Run-length rows are read strictly forwards through a bounds-checked
// cursor; a file that is not one of these, whose rows do not fit their bytes per line or whose data
// end early is refused, leaving the picture as it was.
#pragma once

#include <cstdint>
#include <span>

#include "formats/PictureBitmap.h"

namespace qm {

class TPCXImage : public TPictureBitmap {
public:
  // Replaces the picture with the file's; false (the picture unchanged) when it is refused.
  bool LoadFromStream(std::span<const uint8_t> data);
};

}  // namespace qm
