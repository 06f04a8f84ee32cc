// ICanvas: what the document painter draws on - a window's line image, a page image, a printer or
// a PDF page. Coordinates are device pixels, y down.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/Color.h"

namespace qm {

struct TFontMeasures;

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Right and Bottom are exclusive.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  bool Intersects(const TRect& r) const {
    return !Empty() && !r.Empty() && Left < r.Right && r.Left < Right && Top < r.Bottom && r.Top < Bottom;
  }
  TRect Intersected(const TRect& r) const {
    TRect x{std::max(Left, r.Left), std::max(Top, r.Top), std::min(Right, r.Right), std::min(Bottom, r.Bottom)};
    return x.Empty() ? TRect{} : x;
  }
  TRect Offset(int32_t dx, int32_t dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  TRect Inflated(int32_t d) const { return {Left - d, Top - d, Right + d, Bottom + d}; }
  bool operator==(const TRect&) const = default;
};

// A set of rectangles (an invalid region); overlapping rectangles are allowed.
class TRegion {
public:
  TRegion() = default;
  explicit TRegion(const TRect& r) { Add(r); }
  void Add(const TRect& r) {
    if (!r.Empty()) FRects.push_back(r);
  }
  void Clear() { FRects.clear(); }
  bool Empty() const { return FRects.empty(); }
  bool Intersects(const TRect& r) const {
    return std::any_of(FRects.begin(), FRects.end(), [&](const TRect& x) { return x.Intersects(r); });
  }
  const std::vector<TRect>& Rects() const { return FRects; }

private:
  std::vector<TRect> FRects;
};

// Text decorations of a glyph run.
enum : uint32_t { tdUnderline = 1, tdStrikeOut = 2, tdDoubleUnderline = 4 };

class ICanvas {
public:
  virtual ~ICanvas() = default;

  // Drawing is limited to the clip rectangle; null removes the limit.
  virtual void SetClip(const TRect* clip) = 0;
  virtual void FillRect(const TRect& r, TColorRef color) = 0;
  // Inverts the colours of the pixels (selection, markers); a canvas that cannot invert (PDF)
  // paints black instead.
  virtual void InvertRect(const TRect& r) = 0;
  virtual void InvertPolygon(std::span<const TPoint> points) = 0;
  // Bytes of the font's code page drawn with the glyphs layout measured (font.Glyphs), the pen
  // starting at x on the baseline y and moving by the given advances (one per byte).
  virtual void DrawGlyphs(const TFontMeasures& font, int32_t x, int32_t baselineY, std::span<const uint8_t> bytes,
                          std::span<const int32_t> advances, TColorRef color, uint32_t decorations) = 0;

  // A dotted line of `length` pixels from `from`, right or down, in a 5-pixel pattern: pixels 0 and
  // 2 of every 5 in `on`, pixels 1, 3 and 4 in `off` (left untouched when `transparentOff`).
  // `phase` is the pattern index of the first pixel (0..4).
  virtual void DottedLine(TPoint from, int32_t length, bool vertical, int32_t phase, TColorRef on, TColorRef off,
                          bool transparentOff) {
    for (int32_t i = 0; i < length; ++i) {
      const int32_t k = (phase + i) % 5;
      const bool isOn = k == 0 || k == 2;
      if (!isOn && transparentOff) continue;
      const TPoint p = vertical ? TPoint{from.X, from.Y + i} : TPoint{from.X + i, from.Y};
      FillRect({p.X, p.Y, p.X + 1, p.Y + 1}, isOn ? on : off);
    }
  }

  // The stand-in of a picture or object that is not drawn: a frame of its rectangle.
  virtual void DrawPlaceholder(const TRect& r, TColorRef color) {
    if (r.Empty()) return;
    FillRect({r.Left, r.Top, r.Right, r.Top + 1}, color);
    FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
    FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, color);
    FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, color);
  }

  // ---- line images ----
  // A screen canvas paints each line into an off-screen image first: BeginLineImage returns a
  // canvas of width x height pixels with its own origin (0, 0), valid until EndLineImage, which
  // copies the image to `dest` (same size, this canvas's coordinates) clipped to `clip`. Canvases
  // that draw directly (printer, PDF, recording) return null and the line is drawn on them.
  virtual ICanvas* BeginLineImage(int32_t width, int32_t height) {
    (void)width;
    (void)height;
    return nullptr;
  }
  virtual void EndLineImage(const TRect& dest, const TRect& clip) {
    (void)dest;
    (void)clip;
  }
};

}  // namespace qm
