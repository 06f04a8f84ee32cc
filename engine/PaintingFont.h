// The font text is painted with at a zoomed resolution, and where a line's text stands vertically:
// the zoomed baseline of a line and the top of a run (superscript and subscript included).
// Shared by the page painter and the caret.
#pragma once

#include <cstdint>
#include <memory>

#include "services/Attrs.h"

namespace qm {

class TParLine;
struct TSharedFont;

// The size painted for character attributes, half-points: caSize, or the reduced script size
// (65 %, rounded) when caScript is set.
int32_t PaintingSize(const TCharAttrs& attrs);

// The font height (negative device pixels, the em height) of a size in half-points at a
// vertical resolution: -max(3, round(dpiY * size / 144)).
int32_t PaintingFontHeight(int32_t sizeHalfPoints, int32_t dpiY);

// A sized font selected for painting.
struct TPaintingFont {
  std::shared_ptr<const TSharedFont> Font;  // stays valid while held
  int32_t Height = 0;   // negative, as PaintingFontHeight
  int32_t Ascent = 0;   // of the font, pixels
  int32_t Descent = 0;  // of the font (without external leading), pixels
  int32_t Leading = 0;  // external leading, pixels
  int32_t Script = 0;   // 0 none, 1 superscript, 2 subscript
  bool Italic = false;
  bool Bold = false;

  bool Valid() const { return Font != nullptr; }
  // Top of a run whose line baseline is at `baselineY`: the small text of a superscript is
  // aligned with the top of the full-size text, that of a subscript with its bottom.
  int32_t RunTop(int32_t baselineY) const;
  // Where the run's own glyph baseline stands.
  int32_t RunBaseline(int32_t baselineY) const { return RunTop(baselineY) + Ascent; }
};

// Selects the painting font of the attributes at the vertical resolution dpiY through the font
// manager's sized-font cache (TFontManager::Instance(), which must exist). An unknown font index
// falls back like layout does. With `printing` the face is matched exactly.
TPaintingFont SelectPaintingFont(const TCharAttrs& attrs, int32_t dpiY, bool printing = false);

// A layout-pixel value scaled by the zoom with the baseline rounding: v = a * zoom / 100 is
// rounded up when the remainder r = a * zoom mod 100 is at least 50, and then lowered again when
// r is below (descent * zoom) mod 100.
int32_t ZoomedBaseline(int32_t ascentPx, int32_t descentPx, int32_t zoom);

// The baseline of a line's full-size text, from the line's top, in view pixels at the zoom.
int32_t LineBaseline(const TParLine& line, int32_t zoom);

// The vertical move of text with the vertical offset `vertOffset` (points, positive up) in a line
// raised by `raiseUp` points, in view pixels at dpiY (positive down).
int32_t VertOffsetPixels(int32_t raiseUp, int32_t vertOffset, int32_t dpiY);

}  // namespace qm
