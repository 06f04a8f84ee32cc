/*
 * Supplies character and paragraph attribute sets: unset ones, program defaults, and merges that
 * keep the values two sets share. The character defaults are one static object that the setters
 * change in place, so references handed out earlier see the new values.
 */
#include "services/Attrs.h"

namespace qm {

namespace {

TCharAttrs& ProgramCharDefaults() {
  static TCharAttrs a = [] {
    TCharAttrs d;
    d[caFont] = 0;
    d[caSize] = 24;
    d[caLanguage] = 0x0409;
    return d;
  }();
  return a;
}

}  // namespace

TCharAttrs NoCharAttrs() {
  TCharAttrs a;
  a.V.fill(NONE);
  return a;
}

TParAttrs NoParAttrs() {
  TParAttrs a;
  a.V.fill(NONE);
  return a;
}

void MergeCommon(TCharAttrs& common, const TCharAttrs& other) {
  // NONE marks a difference: 24 and 24 stay 24, 24 and 20 become NONE, and a later 24 does not
  // bring the value back.
  for (int i = 0; i < caCount; ++i)
    if (common[i] != other[i]) common[i] = NONE;
}

void MergeCommon(TParAttrs& common, const TParAttrs& other) {
  for (int i = 0; i < paCount; ++i)
    if (common[i] != other[i]) common[i] = NONE;
}

const TCharAttrs& ProgramDefaultCharAttrs() { return ProgramCharDefaults(); }
void SetProgramDefaultFontIndex(int32_t fontIndex) { ProgramCharDefaults()[caFont] = fontIndex; }
void SetProgramDefaultLanguage(int32_t languageId) { ProgramCharDefaults()[caLanguage] = languageId; }

const TParAttrs& ProgramDefaultParAttrs() {
  static const TParAttrs a = [] {
    TParAttrs d;
    d[paLineSpacing] = 240;
    d[paLineSpacingMult] = 1;
    d[paWidowControl] = 1;
    d[paTabTable] = -1;
    return d;
  }();
  return a;
}

void RepairLineSpacing(TParAttrs& attrs) {
  // Zero or negative spacing is replaced by the default 240 only when the multiplier flag is 1.
  if (attrs[paLineSpacingMult] == 1 && attrs[paLineSpacing] <= 0) attrs[paLineSpacing] = 240;
}

}  // namespace qm
