// The desktop's colours from the application palette.
#pragma once

#include "platform/SystemColors.h"

namespace qm {

class TQtSystemColors : public ISystemColors {
public:
  TColorRef SystemColor(TSystemColor color) const override;
};

}  // namespace qm
