// The checks of the picture fuzz targets: a refused file leaves the picture as it was, a decoded one
// has a positive size within the allocation limit, pixels for every row, and colours for every pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/PictureBitmap.h"

namespace qm::fuzz {

template <class TImage>
int CheckPicture(const uint8_t* data, size_t size) {
  TImage pic;
  if (!pic.LoadFromStream(std::span<const uint8_t>(data, size))) {
    if (!pic.Empty() || !pic.Pixels.empty()) __builtin_trap();
    return 0;
  }
  if (pic.Empty() || pic.Pixels.size() != pic.Stride * static_cast<size_t>(pic.Height) ||
      pic.Pixels.size() > kMaxPictureBytes)
    __builtin_trap();
  uint32_t sum = 0;
  for (int32_t y = 0; y < pic.Height; ++y)
    for (int32_t x = 0; x < pic.Width; ++x) sum += pic.Argb(x, y);
  return sum == 1 ? 1 : 0;
}

}  // namespace qm::fuzz
