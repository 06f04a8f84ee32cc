/*
 * Keeps one program-wide pointer to the installed options and falls back to built-in defaults
 * while it is null.
 */
#include "editing/EditOptions.h"

namespace qm {

namespace {
const TEditOptions* gOptions = nullptr;
}  // namespace

const TEditOptions& EditOptions() {
  static const TEditOptions defaults;
  return gOptions ? *gOptions : defaults;
}

void SetEditOptions(const TEditOptions* options) { gOptions = options; }

}  // namespace qm
