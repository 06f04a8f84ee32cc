// ICanvas: what the document painter draws on - a window's line image, a page image, a printer or
// a PDF page. Coordinates are device pixels, y down.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/Color.h"
#include "platform/Bitmap.h"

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
  // The same pixels as rectangles that do not overlap (each pixel once, for inverting).
  std::vector<TRect> Disjoint() const {
    std::vector<TRect> out;
    for (size_t i = 0; i < FRects.size(); ++i) {
      std::vector<TRect> earlier(FRects.begin(), FRects.begin() + static_cast<std::ptrdiff_t>(i));
      Subtract(FRects[i], earlier, 0, out);
    }
    return out;
  }
  // The parts of r outside every rectangle of holes[from..].
  static void Subtract(const TRect& r, const std::vector<TRect>& holes, size_t from, std::vector<TRect>& out) {
    if (r.Empty()) return;
    for (size_t i = from; i < holes.size(); ++i) {
      const TRect& h = holes[i];
      if (!r.Intersects(h)) continue;
      const TRect x = r.Intersected(h);
      Subtract({r.Left, r.Top, r.Right, x.Top}, holes, i + 1, out);
      Subtract({r.Left, x.Bottom, r.Right, r.Bottom}, holes, i + 1, out);
      Subtract({r.Left, x.Top, x.Left, x.Bottom}, holes, i + 1, out);
      Subtract({x.Right, x.Top, r.Right, x.Bottom}, holes, i + 1, out);
      return;
    }
    out.push_back(r);
  }

private:
  std::vector<TRect> FRects;
};

// Text decorations of a glyph run.
enum : uint32_t { tdUnderline = 1, tdStrikeOut = 2, tdDoubleUnderline = 4 };

// A point in device pixels with fractions (paths, pictures).
struct TPointF {
  double X = 0, Y = 0;
  bool operator==(const TPointF&) const = default;
};

enum class TPenStyle : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Null };

// How outlines are drawn.
struct TPen {
  TColorRef Color = 0;
  double Width = 0;  // device pixels; below 1 draws one pixel wide
  TPenStyle Style = TPenStyle::Solid;
  bool Visible() const { return Style != TPenStyle::Null; }
};

enum class THatch : uint8_t { None, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };

// How areas are filled: nothing, a colour, or hatch lines of the colour (on `Background` when
// `OpaqueHatch`, else on what is there).
struct TBrush {
  bool Null = true;
  TColorRef Color = 0;
  THatch Hatch = THatch::None;
  bool OpaqueHatch = false;
  TColorRef Background = 0xFFFFFF;
};

// One figure of a path: its number of points, and whether its outline returns to its start.
struct TPathFigure {
  uint32_t Count = 0;
  bool Closed = false;
};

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

  // ---- pictures ----
  // The figures (their points one after another) filled with the brush, by the nonzero winding rule
  // or else alternately, and outlined with the pen. The default fills by scan lines and outlines
  // with pixel steps, through FillRect.
  virtual void DrawPath(std::span<const TPointF> points, std::span<const TPathFigure> figures, const TPen& pen,
                        const TBrush& brush, bool winding) {
    DefaultFill(points, figures, brush, winding);
    DefaultOutline(points, figures, pen);
  }
  // A bitmap stretched over dest; the default fills dest with the bitmap's mean colour.
  virtual void DrawBitmap(const TBitmap& bitmap, const TRect& dest) {
    if (!bitmap.Empty()) FillRect(dest, AverageColor(bitmap, 0));
  }
  // Glyphs as DrawGlyphs draws them, from `origin` along a baseline turned counterclockwise by
  // `angle` degrees, with advances in fractions of pixels. The default rounds the positions and
  // draws through DrawGlyphs (a turned line one glyph at a time, the glyphs upright).
  virtual void DrawGlyphsAt(const TFontMeasures& font, TPointF origin, double angle, std::span<const uint8_t> bytes,
                            std::span<const double> advances, TColorRef color, uint32_t decorations) {
    const size_t n = std::min(bytes.size(), advances.size());
    if (n == 0) return;
    if (angle == 0) {
      std::vector<int32_t> whole(n);
      double at = origin.X;
      for (size_t i = 0; i < n; ++i) {
        whole[i] = static_cast<int32_t>(std::lround(at + advances[i]) - std::lround(at));
        at += advances[i];
      }
      DrawGlyphs(font, static_cast<int32_t>(std::lround(origin.X)), static_cast<int32_t>(std::lround(origin.Y)),
                 bytes.first(n), whole, color, decorations);
      return;
    }
    const double c = std::cos(angle * 3.14159265358979323846 / 180), s = std::sin(angle * 3.14159265358979323846 / 180);
    double along = 0;
    for (size_t i = 0; i < n; ++i) {
      const int32_t advance = static_cast<int32_t>(std::lround(advances[i]));
      DrawGlyphs(font, static_cast<int32_t>(std::lround(origin.X + along * c)),
                 static_cast<int32_t>(std::lround(origin.Y - along * s)), bytes.subspan(i, 1),
                 std::span<const int32_t>(&advance, 1), color, decorations);
      along += advances[i];
    }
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

protected:
  // Scan-line fill through FillRect, sampled at pixel centres.
  void DefaultFill(std::span<const TPointF> points, std::span<const TPathFigure> figures, const TBrush& brush,
                   bool winding) {
    if (brush.Null || points.empty()) return;
    double top = points[0].Y, bottom = points[0].Y;
    for (const TPointF& p : points) {
      top = std::min(top, p.Y);
      bottom = std::max(bottom, p.Y);
    }
    const double limit = 1 << 20;
    const auto y0 = static_cast<int32_t>(std::floor(std::clamp(top, -limit, limit)));
    const auto y1 = static_cast<int32_t>(std::ceil(std::clamp(bottom, -limit, limit)));
    std::vector<std::pair<double, int>> crossings;
    for (int32_t y = y0; y < y1 && y - y0 < 8192; ++y) {
      const double cy = y + 0.5;
      crossings.clear();
      size_t first = 0;
      for (const TPathFigure& f : figures) {
        if (first + f.Count > points.size()) break;
        for (uint32_t i = 0; i < f.Count; ++i) {
          const TPointF a = points[first + i], b = points[first + (i + 1) % f.Count];
          if ((a.Y <= cy) == (b.Y <= cy)) continue;
          crossings.emplace_back(a.X + (cy - a.Y) * (b.X - a.X) / (b.Y - a.Y), b.Y > a.Y ? 1 : -1);
        }
        first += f.Count;
      }
      std::sort(crossings.begin(), crossings.end());
      int inside = 0;
      for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        inside = winding ? inside + crossings[i].second : inside ^ 1;
        if (inside == 0) continue;
        const auto x0 = static_cast<int32_t>(std::lround(std::clamp(crossings[i].first, -limit, limit)));
        const auto x1 = static_cast<int32_t>(std::lround(std::clamp(crossings[i + 1].first, -limit, limit)));
        if (x1 > x0) FillRect({x0, y, x1, y + 1}, brush.Color);
      }
    }
  }
  // Outlines one pixel wide, a filled square at each step.
  void DefaultOutline(std::span<const TPointF> points, std::span<const TPathFigure> figures, const TPen& pen) {
    if (!pen.Visible()) return;
    const auto size = static_cast<int32_t>(std::clamp(pen.Width, 1.0, 64.0));
    size_t first = 0;
    for (const TPathFigure& f : figures) {
      if (first + f.Count > points.size()) break;
      const uint32_t segments = f.Closed ? f.Count : (f.Count ? f.Count - 1 : 0);
      for (uint32_t i = 0; i < segments; ++i) {
        const TPointF a = points[first + i], b = points[first + (i + 1) % f.Count];
        const double steps = std::clamp(std::ceil(std::max(std::fabs(b.X - a.X), std::fabs(b.Y - a.Y))), 1.0, 8192.0);
        for (int k = 0; k <= static_cast<int>(steps); ++k) {
          const auto x = static_cast<int32_t>(std::floor(std::clamp(a.X + (b.X - a.X) * k / steps, -1e6, 1e6)));
          const auto y = static_cast<int32_t>(std::floor(std::clamp(a.Y + (b.Y - a.Y) * k / steps, -1e6, 1e6)));
          FillRect({x - size / 2, y - size / 2, x - size / 2 + size, y - size / 2 + size}, pen.Color);
        }
      }
      first += f.Count;
    }
  }
};

}  // namespace qm
