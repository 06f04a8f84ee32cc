/*
 * Supplies constant colours through ISystemColors. The shared instance is built on first use and
 * holds no state, so callers can all be given the same const reference.
 */
#include "platform/SystemColors.h"

namespace qm {

TColorRef TFixedSystemColors::SystemColor(TSystemColor color) const {
  switch (color) {
    case scWindowText: return RGBColor(0, 0, 0);
    case scWindow: return RGBColor(255, 255, 255);
    case scAppWorkspace: return RGBColor(171, 171, 171);
    case scButtonFace: return RGBColor(240, 240, 240);
    case scButtonShadow: return RGBColor(160, 160, 160);
    case scSystemColorCount: break;
  }
  // Reached for the count enumerator and for values outside the list.
  return RGBColor(0, 0, 0);
}

const ISystemColors& FixedSystemColors() {
  static const TFixedSystemColors colors;
  return colors;
}

}  // namespace qm
