// A canvas that records what is drawn on it, for the painter's tests. With line images on, each
// line is recorded on a child canvas and its operations are moved to the target on copying.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/FontBackend.h"

namespace qm::test {

struct TCanvasOp {
  enum TKind { Fill, Invert, InvertPolygon, Glyphs, Dotted, Placeholder, LineImage } Kind = Fill;
  TRect Rect;                     // Fill, Invert, Placeholder, LineImage (the destination)
  std::vector<TPoint> Points;     // InvertPolygon
  TColorRef Color = 0;            // Fill, Glyphs, Placeholder, Dotted (on)
  int32_t X = 0, Y = 0;           // Glyphs: pen start and baseline; Dotted: start
  std::string Text;               // Glyphs: the bytes
  std::vector<int32_t> Advances;  // Glyphs
  int32_t PixelHeight = 0;        // Glyphs: the font's em height
  uint32_t Decorations = 0;
  int32_t Length = 0, Phase = 0;  // Dotted
  bool Vertical = false, TransparentOff = false;

  int32_t Width() const {
    int32_t w = 0;
    for (const int32_t a : Advances) w += a;
    return w;
  }
};

class TRecordingCanvas : public ICanvas {
public:
  explicit TRecordingCanvas(bool lineImages = false) : FLineImages(lineImages) {}

  void SetClip(const TRect* clip) override { Clip = clip ? *clip : TRect{}; }
  void FillRect(const TRect& r, TColorRef color) override {
    TCanvasOp& op = Add(TCanvasOp::Fill);
    op.Rect = r;
    op.Color = color;
  }
  void InvertRect(const TRect& r) override { Add(TCanvasOp::Invert).Rect = r; }
  void InvertPolygon(std::span<const TPoint> points) override {
    Add(TCanvasOp::InvertPolygon).Points.assign(points.begin(), points.end());
  }
  void DrawGlyphs(const TFontMeasures& font, int32_t x, int32_t baselineY, std::span<const uint8_t> bytes,
                  std::span<const int32_t> advances, TColorRef color, uint32_t decorations) override {
    TCanvasOp& op = Add(TCanvasOp::Glyphs);
    op.Color = color;
    op.X = x;
    op.Y = baselineY;
    op.Text.assign(bytes.begin(), bytes.end());
    op.Advances.assign(advances.begin(), advances.end());
    op.PixelHeight = font.PixelHeight;
    op.Decorations = decorations;
  }
  void DottedLine(TPoint from, int32_t length, bool vertical, int32_t phase, TColorRef on, TColorRef,
                  bool transparentOff) override {
    TCanvasOp& op = Add(TCanvasOp::Dotted);
    op.Color = on;
    op.X = from.X;
    op.Y = from.Y;
    op.Length = length;
    op.Phase = phase;
    op.Vertical = vertical;
    op.TransparentOff = transparentOff;
  }
  void DrawPlaceholder(const TRect& r, TColorRef color) override {
    TCanvasOp& op = Add(TCanvasOp::Placeholder);
    op.Rect = r;
    op.Color = color;
  }
  ICanvas* BeginLineImage(int32_t, int32_t) override {
    if (!FLineImages) return nullptr;
    FChild = std::make_unique<TRecordingCanvas>();
    return FChild.get();
  }
  void EndLineImage(const TRect& dest, const TRect&) override {
    Add(TCanvasOp::LineImage).Rect = dest;
    for (TCanvasOp op : FChild->Ops) {
      op.Rect = op.Rect.Offset(dest.Left, dest.Top);
      op.X += dest.Left;
      op.Y += dest.Top;
      for (TPoint& p : op.Points) p = {p.X + dest.Left, p.Y + dest.Top};
      Ops.push_back(std::move(op));
    }
    FChild.reset();
  }

  std::vector<const TCanvasOp*> Of(TCanvasOp::TKind kind) const {
    std::vector<const TCanvasOp*> out;
    for (const TCanvasOp& op : Ops)
      if (op.Kind == kind) out.push_back(&op);
    return out;
  }
  // The glyph runs' texts in drawing order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const TCanvasOp* op : Of(TCanvasOp::Glyphs)) out.push_back(op->Text);
    return out;
  }

  std::vector<TCanvasOp> Ops;
  TRect Clip;

private:
  TCanvasOp& Add(TCanvasOp::TKind kind) {
    Ops.emplace_back();
    Ops.back().Kind = kind;
    return Ops.back();
  }

  bool FLineImages;
  std::unique_ptr<TRecordingCanvas> FChild;
};

}  // namespace qm::test
