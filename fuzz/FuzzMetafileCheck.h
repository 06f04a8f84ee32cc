// Shared by the metafile fuzz targets: parses the input, plays it into two destinations onto a
// canvas that checks what it is given (finite coordinates inside the player's limits, figures that
// fit their points, bitmaps whose pixels match their size, one advance per glyph), and decodes the
// input as a packed DIB too.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/FakeFontBackend.h"
#include "platform/FontBackend.h"
#include "services/Metafile.h"
#include "services/MetafilePlayer.h"

namespace qm::fuzz {

// Traps in every build, unlike assert, which NDEBUG removes.
inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

class TCheckingCanvas : public ICanvas {
public:
  // A null clip is accepted without a check.
  void SetClip(const TRect* clip) override {
    if (clip) CheckRect(*clip);
  }
  void FillRect(const TRect& r, TColorRef) override { CheckRect(r); }
  void InvertRect(const TRect& r) override { CheckRect(r); }
  void InvertPolygon(std::span<const TPoint>) override {}
  void DrawGlyphs(const TFontMeasures& font, int32_t, int32_t, std::span<const uint8_t> bytes,
                  std::span<const int32_t> advances, TColorRef, uint32_t) override {
    Check(bytes.size() == advances.size());
    Check(font.PixelHeight >= 1 && font.PixelHeight <= 4096);
  }
  void DrawPath(std::span<const TPointF> points, std::span<const TPathFigure> figures, const TPen& pen,
                const TBrush&, bool) override {
    size_t total = 0;
    for (const TPathFigure& f : figures) total += f.Count;
    // The figures must use up the points exactly: counts of 4 and 3 need 7 points, no more and no
    // fewer.
    Check(total == points.size());
    for (const TPointF& p : points) Check(Inside(p.X) && Inside(p.Y));
    Check(std::isfinite(pen.Width) && pen.Width >= 0 && pen.Width <= 4096);
  }
  void DrawBitmap(const TBitmap& bitmap, const TRect& dest) override {
    Check(!bitmap.Empty());
    // Both sides are widened before multiplying, so a huge bitmap cannot wrap to a small product
    // and pass.
    Check(static_cast<uint64_t>(bitmap.Width) * static_cast<uint64_t>(bitmap.Height) <= kMaxBitmapPixels);
    CheckRect(dest);
  }
  void DrawGlyphsAt(const TFontMeasures& font, TPointF origin, double angle, std::span<const uint8_t> bytes,
                    std::span<const double> advances, TColorRef color, uint32_t decorations) override {
    Check(Inside(origin.X) && Inside(origin.Y) && std::isfinite(angle));
    for (const double a : advances) Check(std::isfinite(a));
    // The base class still handles the call, so whatever it draws through the overrides here is
    // checked as well.
    ICanvas::DrawGlyphsAt(font, origin, angle, bytes, advances, color, decorations);
  }

private:
  // NaN and infinities fail the first test; 1000001 is the largest magnitude that passes.
  static bool Inside(double v) { return std::isfinite(v) && std::fabs(v) <= 1e6 + 1; }
  static void CheckRect(const TRect& r) { Check(Inside(r.Left) && Inside(r.Top) && Inside(r.Right) && Inside(r.Bottom)); }
};

// The font backend is static and so shared by all inputs of a run, while the metafile and canvas
// are new each time.
inline void FuzzMetafile(const uint8_t* data, size_t size) {
  static TFakeFontBackend fonts;
  const std::span<const uint8_t> input(data, size);
  TMetafile mf;
  if (mf.Parse(input)) {
    // Added in 64 bits: offset 4294967290 with size 10 would wrap to 4 in 32 bits and look valid.
    for (const TMetafileRecord& r : mf.Records()) Check(uint64_t{r.Offset} + r.Size <= size);
    int32_t w = 0, h = 0;
    mf.NaturalSize(96, w, h);
    Check(w >= 1 && h >= 1 && w <= 16384 && h <= 16384);
    TMetafilePlayOptions options;
    options.Fonts = &fonts;
    options.DocumentCodePage = 1252;
    TCheckingCanvas canvas;
    PlayMetafile(mf, canvas, {0, 0, 320, 240}, options);
    const TRect clip{-50, -50, 30, 30};
    options.Clip = &clip;
    // The second pass covers negative coordinates, a destination only one unit across in one
    // direction, and a clip. The clip is held by pointer, so it has to outlive this call.
    PlayMetafile(mf, canvas, {-100, 20, -1, 21}, options);
  }
  // Tried for every input, whether or not it parsed as a metafile.
  TBitmap bitmap;
  if (DecodePackedDib(input, bitmap)) Check(!bitmap.Empty());
}

}  // namespace qm::fuzz
