// The desktop's colours that colour elements may default to. The GUI supplies them from its palette;
// without it fixed colours stand in.
#pragma once

#include "base/Color.h"

namespace qm {

enum TSystemColor : int { scWindowText, scWindow, scAppWorkspace, scButtonFace, scButtonShadow, scSystemColorCount };

class ISystemColors {
public:
  virtual ~ISystemColors() = default;
  virtual TColorRef SystemColor(TSystemColor color) const = 0;
};

// Fixed colours: black text on white, grey workspace and buttons.
class TFixedSystemColors : public ISystemColors {
public:
  TColorRef SystemColor(TSystemColor color) const override;
};

const ISystemColors& FixedSystemColors();

}  // namespace qm
