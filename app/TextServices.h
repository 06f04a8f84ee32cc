// The shared text services, created in start-up order (fonts, colours, kerning, styles) and freed
// in reverse. Both the window program and the command-line converter make one.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/FreeTypeFontBackend.h"
#include "services/ColorManager.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"

namespace qm {

class TTextServices {
public:
  // system: the desktop's colours (null: fixed colours); localeId: the user's Windows language id.
  TTextServices(const ISystemColors* system, int32_t localeId);
  ~TTextServices();
  TTextServices(const TTextServices&) = delete;
  TTextServices& operator=(const TTextServices&) = delete;

  TFontManager& Fonts() { return FFonts; }
  TColorManager& Colors() { return FColors; }

private:
  TFreeTypeFontBackend FFontBackend;
  TFontManager FFonts;
  TColorManager FColors;
  TKerningPairsManager FKerning;
};

}  // namespace qm
