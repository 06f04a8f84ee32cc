/*
 * Builds fonts, colours and kerning in member order, then installs a style manager made with the
 * Arial index, which the destructor clears first.
 */
#include "app/TextServices.h"

#include "platform/CodePages.h"
#include "engine/StyleManager.h"

namespace qm {

TTextServices::TTextServices(const ISystemColors* system, int32_t localeId)
    : FFonts(FFontBackend, SystemDefaultCharSet(static_cast<uint32_t>(localeId), AnsiCodePage())),
      FColors(system),
      FKerning(FFonts) {
  SetStyleManager(std::make_unique<TStyleManager>(FFonts.ArialIndex()));
}

TTextServices::~TTextServices() { SetStyleManager(nullptr); }

}  // namespace qm
