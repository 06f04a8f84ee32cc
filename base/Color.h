// The colour type shared by painting, colour schemes and messages.
#pragma once

#include <cstdint>

namespace qm {

// 32-bit colour, red in the low byte.
using TColorRef = uint32_t;
constexpr TColorRef RGBColor(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

}  // namespace qm
