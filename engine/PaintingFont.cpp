/*
 * Chooses the font a run is painted with and works out where its text stands vertically. Size and
 * resolution give a pixel height, and the metrics of the font selected at that height place the
 * run. Line baselines come from layout metrics and the zoom instead, and a run's top is measured
 * from a baseline.
 */
#include "engine/PaintingFont.h"

#include <algorithm>

#include "engine/Document.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "engine/Units.h"
#include "services/FontManager.h"
#include "base/Errors.h"

namespace qm {

namespace {

// Sizes painting makes fonts for, half-points (the range layout uses).
constexpr int32_t kMinSize = 1;
constexpr int32_t kMaxSize = 3276;

int32_t ValidFontIndex(const TFontManager& fonts, int32_t index) {
  if (index >= 0 && index < fonts.RegisteredFontCount()) return index;
  const int32_t def = ProgramDefaultCharAttrs()[caFont];
  if (def >= 0 && def < fonts.RegisteredFontCount()) return def;
  return fonts.TimesNewRomanIndex() >= 0 ? fonts.TimesNewRomanIndex() : 0;
}

}  // namespace

int32_t PaintingSize(const TCharAttrs& attrs) {
  const int32_t size = std::clamp(attrs[caSize], kMinSize, kMaxSize);
  return attrs[caScript] != 0 ? TFontManager::ReducedSize(size) : size;
}

int32_t PaintingFontHeight(int32_t sizeHalfPoints, int32_t dpiY) {
  // round(dpiY * size / 144): a remainder above 71 of 144 rounds up.
  const int64_t p = static_cast<int64_t>(std::max(dpiY, 1)) * std::max(sizeHalfPoints, 0);
  int64_t h = p / 144;
  if (p % 144 > 71) ++h;
  return -static_cast<int32_t>(std::clamp<int64_t>(h, 3, 1 << 20));
}

int32_t TPaintingFont::RunTop(int32_t baselineY) const {
  // Ascent and Descent belong to the reduced font, so * 100 / 65 estimates the full-size ones.
  // With 13 and 3 at baseline 100, a superscript starts at 80, and a subscript at 100 + 4 - 16 =
  // 88, ending at 104.
  switch (Script) {
    case 1: return baselineY - Ascent * 100 / 65;
    case 2: return baselineY + Descent * 100 / 65 - Ascent - Descent;
    default: return baselineY - Ascent;
  }
}

TPaintingFont SelectPaintingFont(const TCharAttrs& attrs, int32_t dpiY, bool printing) {
  TFontManager* fonts = TFontManager::Instance();
  if (!fonts) RaiseInternalError("No font manager", "TPaintingFont.Select");
  TCharAttrs fa = attrs;
  fa[caFont] = ValidFontIndex(*fonts, attrs[caFont]);
  fa[caBold] = attrs[caBold] == 1 ? 1 : 0;
  fa[caItalic] = attrs[caItalic] == 1 ? 1 : 0;
  fa[caStrike] = attrs[caStrike] == 1 ? 1 : 0;
  fa[caUnderline] = attrs[caUnderline] == 1 ? 1 : 0;
  TPaintingFont f;
  f.Height = PaintingFontHeight(PaintingSize(attrs), dpiY);
  fonts->SelectFont(fa, f.Height, printing);
  // Read straight after SelectFont, as it returns the manager's current selection. Holding it in
  // f.Font also keeps the metrics behind m alive.
  f.Font = fonts->CurrentFont();
  const TTextMetrics& m = f.Font->TextMetrics;
  f.Ascent = m.Ascent;
  f.Descent = m.Descent;
  f.Leading = m.ExternalLeading;
  f.Script = attrs[caScript] == 1 || attrs[caScript] == 2 ? attrs[caScript] : 0;
  f.Italic = fa[caItalic] != 0;
  f.Bold = fa[caBold] != 0;
  return f;
}

int32_t ZoomedBaseline(int32_t ascentPx, int32_t descentPx, int32_t zoom) {
  const int64_t a = static_cast<int64_t>(ascentPx) * zoom;
  int64_t v = a / 100;
  const int64_t r = a % 100;
  // With ascent 15 at zoom 110, 1650 leaves remainder 50 and gives 17. A descent of 6 leaves 60,
  // which is larger, so the result drops back to 16; a descent of 5 leaves 50 and it stays 17.
  if (r >= 50) {
    ++v;
    if (r < (static_cast<int64_t>(descentPx) * zoom) % 100) --v;
  }
  return ClampToInt32(v);
}

int32_t LineBaseline(const TParLine& line, int32_t zoom) {
  return ZoomedBaseline(line.SpaceBeforePx() + line.Ascent, line.Descent, zoom);
}

int32_t VertOffsetPixels(int32_t raiseUp, int32_t vertOffset, int32_t dpiY) {
  // NONE counts as offset 0. A raise of 3 with an offset of -2 moves the text down 5 points, or
  // 100 twips.
  const int64_t points = static_cast<int64_t>(raiseUp) - (vertOffset == NONE ? 0 : vertOffset);
  return TwipsToPixels(ClampToInt32(points * 20), dpiY);
}

}  // namespace qm
