// A canvas that records the picture calls (paths, bitmaps, glyphs, fills, clips) for the metafile
// tests and fuzz targets.
#pragma once

#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/FontBackend.h"

namespace qm::test {

struct TPictureOp {
  enum TKind { Path, Bitmap, Glyphs, Fill, Clip } Kind = Path;
  std::vector<TPointF> Points;       // Path
  std::vector<TPathFigure> Figures;  // Path
  TPen Pen;                          // Path
  TBrush Brush;                      // Path
  bool Winding = false;              // Path
  TBitmap Image;                     // Bitmap
  TRect Rect;                        // Bitmap: destination; Fill; Clip (empty: none)
  TColorRef Color = 0;               // Fill, Glyphs
  std::string Text;                  // Glyphs: the bytes
  std::vector<double> Advances;      // Glyphs
  TPointF Origin;                    // Glyphs
  double Angle = 0;                  // Glyphs
  int32_t PixelHeight = 0;           // Glyphs
  int32_t CharSet = 0;               // Glyphs: of the face
  uint32_t Decorations = 0;          // Glyphs
};

class TPictureCanvas : public ICanvas {
public:
  // With `keep` false only the counts are kept (for the fuzz targets).
  explicit TPictureCanvas(bool keep = true) : FKeep(keep) {}

  void SetClip(const TRect* clip) override {
    TPictureOp op;
    op.Kind = TPictureOp::Clip;
    op.Rect = clip ? *clip : TRect{};
    Add(std::move(op));
  }
  void FillRect(const TRect& r, TColorRef color) override {
    TPictureOp op;
    op.Kind = TPictureOp::Fill;
    op.Rect = r;
    op.Color = color;
    Add(std::move(op));
  }
  void InvertRect(const TRect&) override {}
  void InvertPolygon(std::span<const TPoint>) override {}
  void DrawGlyphs(const TFontMeasures&, int32_t, int32_t, std::span<const uint8_t>, std::span<const int32_t>, TColorRef,
                  uint32_t) override {}
  void DrawPath(std::span<const TPointF> points, std::span<const TPathFigure> figures, const TPen& pen,
                const TBrush& brush, bool winding) override {
    TPictureOp op;
    op.Kind = TPictureOp::Path;
    op.Points.assign(points.begin(), points.end());
    op.Figures.assign(figures.begin(), figures.end());
    op.Pen = pen;
    op.Brush = brush;
    op.Winding = winding;
    Add(std::move(op));
  }
  void DrawBitmap(const TBitmap& bitmap, const TRect& dest) override {
    TPictureOp op;
    op.Kind = TPictureOp::Bitmap;
    if (FKeep) op.Image = bitmap;
    op.Rect = dest;
    Add(std::move(op));
  }
  void DrawGlyphsAt(const TFontMeasures& font, TPointF origin, double angle, std::span<const uint8_t> bytes,
                    std::span<const double> advances, TColorRef color, uint32_t decorations) override {
    TPictureOp op;
    op.Kind = TPictureOp::Glyphs;
    op.Origin = origin;
    op.Angle = angle;
    op.Text.assign(bytes.begin(), bytes.end());
    op.Advances.assign(advances.begin(), advances.end());
    op.Color = color;
    op.PixelHeight = font.PixelHeight;
    op.CharSet = font.Face.CharSet;
    op.Decorations = decorations;
    Add(std::move(op));
  }

  std::vector<const TPictureOp*> Of(TPictureOp::TKind kind) const {
    std::vector<const TPictureOp*> out;
    for (const TPictureOp& op : Ops)
      if (op.Kind == kind) out.push_back(&op);
    return out;
  }
  // The texts drawn, runs of one call each, in order.
  std::string AllText() const {
    std::string out;
    for (const TPictureOp* op : Of(TPictureOp::Glyphs)) out += op->Text;
    return out;
  }

  std::vector<TPictureOp> Ops;
  size_t Count[5] = {0, 0, 0, 0, 0};

private:
  void Add(TPictureOp op) {
    ++Count[op.Kind];
    if (FKeep) Ops.push_back(std::move(op));
  }
  bool FKeep;
};

}  // namespace qm::test
