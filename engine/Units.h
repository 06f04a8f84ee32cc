// Lengths of the engine and the conversions between them.
//   twip          1/1440 inch: page geometry, indents, spacing, tab positions, expansion
//   half-point    1/144 inch: font size, kerning threshold
//   layout pixel  one screen pixel at 100 % zoom (the screen's vertical logical resolution)
//   precise unit  1/8 layout pixel: horizontal positions inside a line
//   view pixel    layout value scaled by the zoom
#pragma once

#include <cstdint>

namespace qm {

constexpr int32_t TwipsPerInch = 1440;
constexpr int32_t PreciseScale = 8;

// Clamps a 64-bit intermediate into the int32 range.
int32_t ClampToInt32(int64_t v);

// a * b / c rounded to nearest, halves away from zero (the Windows MulDiv rule), computed in
// 64 bits and clamped to int32. A zero divisor gives 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Twips to pixels at `dpi` (layout pixels with the screen resolution, view pixels with a zoomed one).
inline int32_t TwipsToPixels(int32_t twips, int32_t dpi) { return MulDiv(twips, dpi, TwipsPerInch); }
inline int32_t PixelsToTwips(int32_t pixels, int32_t dpi) { return MulDiv(pixels, TwipsPerInch, dpi); }

// A layout value scaled by a zoom in percent; unchanged at 100.
inline int32_t LayoutToView(int32_t v, int32_t zoom) { return zoom == 100 ? v : MulDiv(v, zoom, 100); }

// Layout pixels to precise units and back. Negative values take v * 8 - 7 so that the truncating
// division on the way back returns the same value.
int32_t ToPrecise(int32_t v);
int32_t FromPrecise(int32_t v);

inline int32_t PointsToTwips(int32_t points) { return ClampToInt32(static_cast<int64_t>(points) * 20); }

// The screen resolution new documents lay out with: logical pixels per inch, as the toolkit's
// device-independent pixels.
int32_t ScreenDpi();

}  // namespace qm
