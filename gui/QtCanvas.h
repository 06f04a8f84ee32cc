// ICanvas over a QPainter: a QImage for the screen, a QPdfWriter page for PDF. Glyphs are drawn
// with a QRawFont made from the font file and pixel size that layout measured, at the painter's
// positions; lines go through one shared, reused off-screen image.
#pragma once

#include <QColor>
#include <QPainter>
#include <memory>

#include "platform/Canvas.h"

namespace qm {

QColor ToQColor(TColorRef c);

class TQtCanvas : public ICanvas {
public:
  // A screen canvas (an image) paints lines through the shared line image and inverts pixels. A
  // printing canvas (PDF, printer) draws directly, paints black for inversion and keeps text as
  // text with the font embedded.
  explicit TQtCanvas(QPainter& painter, bool printing = false);
  ~TQtCanvas() override;
  TQtCanvas(const TQtCanvas&) = delete;
  TQtCanvas& operator=(const TQtCanvas&) = delete;

  void SetClip(const TRect* clip) override;
  void FillRect(const TRect& r, TColorRef color) override;
  void InvertRect(const TRect& r) override;
  void InvertPolygon(std::span<const TPoint> points) override;
  void DrawGlyphs(const TFontMeasures& font, int32_t x, int32_t baselineY, std::span<const uint8_t> bytes,
                  std::span<const int32_t> advances, TColorRef color, uint32_t decorations) override;
  void DottedLine(TPoint from, int32_t length, bool vertical, int32_t phase, TColorRef on, TColorRef off,
                  bool transparentOff) override;
  void DrawPath(std::span<const TPointF> points, std::span<const TPathFigure> figures, const TPen& pen,
                const TBrush& brush, bool winding) override;
  void DrawBitmap(const TBitmap& bitmap, const TRect& dest) override;
  void DrawGlyphsAt(const TFontMeasures& font, TPointF origin, double angle, std::span<const uint8_t> bytes,
                    std::span<const double> advances, TColorRef color, uint32_t decorations) override;
  ICanvas* BeginLineImage(int32_t width, int32_t height) override;
  void EndLineImage(const TRect& dest, const TRect& clip) override;

  QPainter& Painter() { return FPainter; }

  // Shrinks the shared line image (the main window's timer; 0 x 0 frees it).
  static void ShrinkLineImage(int32_t width, int32_t height);
  // Forgets the fonts and the line painter (before the application that made them ends).
  static void ReleaseFonts();

private:
  QPainter& FPainter;
  bool FPrinting;
  bool FLineImages;
  bool FLineOpen = false;
  QSize FLineSize;
};

}  // namespace qm
