/*
 * Carries out the engine's drawing calls with a QPainter, for the screen or for printing. Text
 * goes through a shared cache of raw fonts, and rotated text is reduced to the ordinary glyph
 * routine under a transformed painter. A screen canvas can also lend out one shared off-screen
 * image: BeginLineImage hands over a canvas on it, and EndLineImage copies the finished part to
 * the real target and frees it for the next line. Fonts and the image's painter depend on the Qt
 * application, so they are released when it ends or changes.
 */
#include "gui/QtCanvas.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPolygon>
#include <QRawFont>
#include <QString>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FontBackend.h"

namespace qm {

namespace {

// The off-screen line image shared by all screen canvases, with one painter kept open on it.
struct TLineImage {
  // Kept between lines and grown when needed, so it is often larger than the line being drawn.
  QImage Image;
  std::unique_ptr<QPainter> Painter;
  std::unique_ptr<TQtCanvas> Canvas;
  // Set between BeginLineImage and EndLineImage; a second request meanwhile gets no image.
  bool InUse = false;

  // The canvas refers to the painter and the painter to the image, so they go in that order. Call
  // this before replacing Image, which must not change under an active painter.
  void Close() {
    Canvas.reset();
    if (Painter) Painter->end();
    Painter.reset();
  }
  // Does nothing when a painter is already open, so consecutive lines share one painter and one
  // canvas.
  bool Open() {
    if (Painter) return true;
    if (Image.isNull()) return false;
    Painter = std::make_unique<QPainter>();
    if (!Painter->begin(&Image)) {
      Painter.reset();
      return false;
    }
    Canvas = std::make_unique<TQtCanvas>(*Painter);
    return true;
  }
};

// Raw fonts by (file, face, pixel size); font files are read once. For PDF the font is taken
// through the font database from the same file, so that the writer can embed it as text (a raw
// font made from bytes has no file and would be drawn as outlines).
class TRawFontCache {
public:
  QRawFont Get(const TFontMeasures& m, bool embeddable) {
    // Measures are shared and long-lived: looked up by address, checked by content.
    const TKey key{&m, embeddable};
    // Runs of text in one font are answered from the last entry without a hash lookup.
    if (FLast.Valid && FLast.Key == key && FLast.Matches(m)) return FLast.Font;
    auto it = FFonts.find(key);
    // An address may have been reused for other measures; the content check notices this and the
    // entry is built anew.
    if (it == FFonts.end() || !it->second.Matches(m)) {
      // The cache is emptied as a whole once it holds more than 200 entries. Fonts already handed
      // out stay usable, because QRawFont shares its data by reference count.
      if (FFonts.size() > 200) FFonts.clear();
      TEntry e{key, m.Face.File, m.Face.FaceIndex, m.PixelHeight, Make(m, embeddable), true};
      it = FFonts.insert_or_assign(key, std::move(e)).first;
    }
    FLast = it->second;
    return FLast.Font;
  }
  void Clear() {
    // FLast holds a font of its own, so clearing the map alone would keep one alive.
    FFonts.clear();
    FLast = {};
    FData.clear();
    FFileIds.clear();  // the application's fonts go with it
    FDatabaseFamilies.clear();
  }
private:
  // The same measures can need two fonts, one from bytes for the screen and one from the database
  // for PDF, so the flag is part of the key.
  struct TKey {
    const TFontMeasures* Measures = nullptr;
    bool Embeddable = false;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    size_t operator()(const TKey& k) const { return std::hash<const void*>()(k.Measures) ^ (k.Embeddable ? 1 : 0); }
  };
  // Holds copies of the identifying values, since the measures behind the address may change.
  // Valid says that the entry has been filled, not that its font could be loaded.
  struct TEntry {
    TKey Key;
    std::string File;
    int32_t FaceIndex = 0;
    int32_t PixelHeight = 0;
    QRawFont Font;
    bool Valid = false;
    bool Matches(const TFontMeasures& m) const {
      return PixelHeight == m.PixelHeight && FaceIndex == m.Face.FaceIndex && File == m.Face.File;
    }
  };

  // Reads the file on first use and keeps its bytes. A file that cannot be read is remembered as
  // empty, so it is not tried again until Clear, and the result is an invalid font.
  QRawFont Make(const TFontMeasures& m, bool embeddable) {
    const QString file = QString::fromStdString(m.Face.File);
    auto data = FData.find(file);
    if (data == FData.end()) {
      QFile f(file);
      QByteArray bytes;
      if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
      data = FData.insert(file, bytes);
    }
    QRawFont font;
    if (!data.value().isEmpty()) font.loadFromData(data.value(), std::max(1, m.PixelHeight), QFont::PreferNoHinting);
    if (embeddable && font.isValid()) {
      // When the database has no matching font, the one made from bytes is kept and the text is
      // still drawn.
      const QRawFont fromFile = FromDatabase(file, font, m.PixelHeight);
      if (fromFile.isValid()) font = fromFile;
    }
    return font;
  }

  // The font of the file as the font database has it. Several installed files may carry the
  // family (a Type 1 and an OpenType copy, told apart by their foundry): the one taken is the
  // candidate with the file's style and 'head' table (which holds the checksum of the whole file).
  QRawFont FromDatabase(const QString& file, const QRawFont& raw, int32_t pixelHeight) {
    const QString key = file + QLatin1Char('\n') + raw.styleName();
    auto known = FDatabaseFamilies.find(key);
    // Only the family name is remembered, so the font is made again for the pixel height asked
    // for. An empty name records an earlier search that found nothing.
    if (known != FDatabaseFamilies.end()) return known.value().isEmpty() ? QRawFont() : DatabaseFont(known.value(), raw, pixelHeight);
    auto id = FFileIds.find(file);
    // A failed registration gives -1, which is stored too and keeps the file from being registered
    // again.
    if (id == FFileIds.end()) id = FFileIds.insert(file, QFontDatabase::addApplicationFont(file));
    QString chosen;
    const QByteArray head = raw.fontTable("head");
    if (id.value() >= 0 && !head.isEmpty()) {
      QStringList candidates;
      const QStringList all = QFontDatabase::families();
      for (const QString& family : QFontDatabase::applicationFontFamilies(id.value())) {
        // The plain family name is tried first, then the names with a foundry added, in the form
        // "Family [Foundry]".
        candidates << family;
        for (const QString& f : all)
          if (f.startsWith(family + QStringLiteral(" [")) && f.endsWith(QLatin1Char(']'))) candidates << f;
      }
      for (const QString& family : candidates) {
        const QRawFont font = DatabaseFont(family, raw, pixelHeight);
        // The database may answer with a different font than the one asked for, so style and
        // 'head' table are compared before the family is accepted.
        if (font.isValid() && font.styleName() == raw.styleName() && font.fontTable("head") == head) {
          chosen = family;
          break;
        }
      }
    }
    FDatabaseFamilies.insert(key, chosen);
    return chosen.isEmpty() ? QRawFont() : DatabaseFont(chosen, raw, pixelHeight);
  }

  static QRawFont DatabaseFont(const QString& family, const QRawFont& raw, int32_t pixelHeight) {
    QFont font(family);
    font.setStyleName(raw.styleName());
    font.setPixelSize(std::max(1, pixelHeight));
    font.setHintingPreference(QFont::PreferNoHinting);
    // Keeps Qt from mixing in other fonts for missing characters; the glyph indexes used here
    // belong to one font file.
    font.setStyleStrategy(QFont::NoFontMerging);
    return QRawFont::fromFont(font);
  }

  std::unordered_map<TKey, TEntry, TKeyHash> FFonts;
  TEntry FLast;
  QHash<QString, QByteArray> FData;
  QHash<QString, int> FFileIds;
  QHash<QString, QString> FDatabaseFamilies;  // file and style -> database family, empty when none
};

// Fonts and the line painter hold resources of the application (font engines, the painter's
// font): they are dropped when the application ends and never destroyed at exit.
struct TQtPaintResources {
  TRawFontCache Fonts;
  TLineImage Line;
  QCoreApplication* App = nullptr;

  void Release() {
    Line.Close();
    Fonts.Clear();
  }
};

TQtPaintResources& Resources() {
  static TQtPaintResources* r = new TQtPaintResources;
  // A change of application drops what belonged to the old one and registers the release for the
  // new one. The routine runs while that application is being destroyed, when its fonts can still
  // be freed.
  if (r->App != QCoreApplication::instance()) {
    r->Release();
    r->App = QCoreApplication::instance();
    if (r->App) qAddPostRoutine([] { Resources().Release(); });
  }
  return *r;
}

TRawFontCache& RawFonts() { return Resources().Fonts; }

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

}  // namespace

// Red is in the lowest byte: 0x102030 gives red 0x30, green 0x20 and blue 0x10.
QColor ToQColor(TColorRef c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

// The painter is held by reference and must outlive the canvas. Line images are for the screen
// only; on a printing canvas they would turn text into pixels.
TQtCanvas::TQtCanvas(QPainter& painter, bool printing)
    : FPainter(painter), FPrinting(printing), FLineImages(!printing) {}

TQtCanvas::~TQtCanvas() = default;

// A new rectangle replaces the current clip rather than narrowing it; null turns clipping off.
void TQtCanvas::SetClip(const TRect* clip) {
  if (clip)
    FPainter.setClipRect(ToQRect(*clip));
  else
    FPainter.setClipping(false);
}

void TQtCanvas::FillRect(const TRect& r, TColorRef color) {
  if (r.Empty()) return;
  FPainter.fillRect(ToQRect(r), ToQColor(color));
}

void TQtCanvas::InvertRect(const TRect& r) {
  if (r.Empty()) return;
  // Printing has no pixels to invert, so the area is filled with black, which is what inverting
  // white paper gives.
  if (FPrinting) {
    FPainter.fillRect(ToQRect(r), Qt::black);
    return;
  }
  const QPainter::CompositionMode old = FPainter.compositionMode();
  // XOR with white flips the colour bits, so inverting the same rectangle twice restores it.
  FPainter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  FPainter.fillRect(ToQRect(r), Qt::white);
  FPainter.setCompositionMode(old);
}

void TQtCanvas::InvertPolygon(std::span<const TPoint> points) {
  if (points.size() < 3) return;
  QPolygon poly;
  for (const TPoint& p : points) poly << QPoint(p.X, p.Y);
  FPainter.save();
  FPainter.setPen(Qt::NoPen);
  // Smoothed edges would be only partly inverted, and a second call would not bring them back.
  FPainter.setRenderHint(QPainter::Antialiasing, false);
  if (!FPrinting) {
    FPainter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    FPainter.setBrush(Qt::white);
  } else {
    FPainter.setBrush(Qt::black);
  }
  FPainter.drawPolygon(poly);
  FPainter.restore();
}

// Places each glyph by the sum of the advances before it, then draws the decorations over the full
// width. Only as many bytes are drawn as have an advance.
void TQtCanvas::DrawGlyphs(const TFontMeasures& font, int32_t x, int32_t baselineY, std::span<const uint8_t> bytes,
                           std::span<const int32_t> advances, TColorRef color, uint32_t decorations) {
  const size_t n = std::min(bytes.size(), advances.size());
  if (n == 0) return;
  const QColor qc = ToQColor(color);
  QRawFont raw = RawFonts().Get(font, FPrinting);
  int32_t total = 0;
  if (raw.isValid()) {
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    glyphs.reserve(static_cast<qsizetype>(n));
    positions.reserve(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) {
      const uint32_t g = font.Glyphs[bytes[i]];
      // Glyph 0 means the font has no such character: nothing is drawn, but its advance counts.
      // With advances 10, 12 and 8 and the second glyph missing, the others stand at 0 and 22 and
      // the total is 30.
      if (g != 0) {
        glyphs.push_back(g);
        positions.push_back(QPointF(total, 0));
      }
      total += advances[i];
    }
    if (!glyphs.isEmpty()) {
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes(glyphs);
      run.setPositions(positions);
      if (FPainter.pen().color() != qc || FPainter.pen().style() != Qt::SolidLine) FPainter.setPen(qc);
      if (font.Face.SyntheticItalic) {
        FPainter.save();
        FPainter.translate(x, baselineY);
        // Slants the text around the baseline, which is why the origin is moved there first. With
        // y pointing down, a point 10 above the baseline moves 2 to the right.
        FPainter.setTransform(QTransform(1, 0, -0.2, 1, 0, 0), true);
        FPainter.drawGlyphRun(QPointF(0, 0), run);
        // Bold is imitated by a second copy shifted right by 1/24 of the height, at least one
        // pixel: 2 at height 48, 1 at height 16.
        if (font.Face.SyntheticBold) FPainter.drawGlyphRun(QPointF(std::max(1, font.PixelHeight / 24), 0), run);
        FPainter.restore();
      } else {
        FPainter.drawGlyphRun(QPointF(x, baselineY), run);
        if (font.Face.SyntheticBold) FPainter.drawGlyphRun(QPointF(x + std::max(1, font.PixelHeight / 24), baselineY), run);
      }
    }
  } else {
    // Without a usable font the width is still added up, so underline and strikeout keep their
    // length.
    for (size_t i = 0; i < n; ++i) total += advances[i];
  }
  if (decorations & tdUnderline) {
    const int32_t t = std::max(1, font.Metrics.UnderlineThickness);
    const int32_t y = baselineY + std::max(1, font.Metrics.UnderlinePosition);
    FPainter.fillRect(QRect(x, y, total, t), qc);
  }
  if (decorations & tdStrikeOut) {
    const int32_t t = std::max(1, font.Metrics.StrikeoutThickness);
    // The strikeout position is measured upwards from the baseline, the underline position
    // downwards.
    const int32_t y = baselineY - std::max(1, font.Metrics.StrikeoutPosition);
    FPainter.fillRect(QRect(x, y, total, t), qc);
  }
}

void TQtCanvas::DottedLine(TPoint from, int32_t length, bool vertical, int32_t phase, TColorRef on, TColorRef off,
                           bool transparentOff) {
  if (length <= 0) return;
  if (!transparentOff) FPainter.fillRect(vertical ? QRect(from.X, from.Y, 1, length) : QRect(from.X, from.Y, length, 1), ToQColor(off));
  QVector<QPoint> points;
  points.reserve(length / 2 + 2);
  for (int32_t i = 0; i < length; ++i) {
    // The pattern repeats every five pixels, with dots at 0 and 2. Phase 0 and length 7 give dots
    // at 0, 2 and 5; a line drawn in pieces stays even if each piece passes on its phase.
    const int32_t k = (phase + i) % 5;
    if (k == 0 || k == 2) points.push_back(vertical ? QPoint(from.X, from.Y + i) : QPoint(from.X + i, from.Y));
  }
  FPainter.save();
  FPainter.setRenderHint(QPainter::Antialiasing, false);
  // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
  FPainter.setPen(QPen(ToQColor(on), 0));
  FPainter.drawPoints(points.data(), static_cast<int>(points.size()));
  FPainter.restore();
}

void TQtCanvas::DrawPath(std::span<const TPointF> points, std::span<const TPathFigure> figures, const TPen& pen,
                         const TBrush& brush, bool winding) {
  QPainterPath path;
  path.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
  size_t first = 0;
  for (const TPathFigure& f : figures) {
    // Figures take their points one after another from the shared list. One that claims more than
    // remain ends the path, and earlier figures are still drawn: with 5 points and counts 3 and 4,
    // the second stops at 4 > 2. Subtracting cannot wrap, because first never passes the size.
    if (f.Count > points.size() - first) break;
    if (f.Count > 0) {
      path.moveTo(points[first].X, points[first].Y);
      for (uint32_t i = 1; i < f.Count; ++i) path.lineTo(points[first + i].X, points[first + i].Y);
      if (f.Closed) path.closeSubpath();
    }
    first += f.Count;
  }
  if (path.isEmpty()) return;
  FPainter.save();
  FPainter.setRenderHint(QPainter::Antialiasing, true);
  if (!brush.Null) {
    static const Qt::BrushStyle hatches[] = {Qt::SolidPattern, Qt::HorPattern,    Qt::VerPattern,      Qt::FDiagPattern,
                                             Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // The table is indexed by the hatch value, and values above 6 fall back to the diagonal cross.
    const Qt::BrushStyle style = hatches[std::min<size_t>(static_cast<size_t>(brush.Hatch), 6)];
    // Hatch brushes leave their gaps transparent, so an opaque hatch needs its background painted
    // first.
    if (style != Qt::SolidPattern && brush.OpaqueHatch) FPainter.fillPath(path, ToQColor(brush.Background));
    FPainter.fillPath(path, QBrush(ToQColor(brush.Color), style));
  }
  // Stroked after the fill, so that the outline lies on top of it.
  if (pen.Visible()) {
    QPen qpen(ToQColor(pen.Color));
    qpen.setWidthF(pen.Width < 1 ? 1 : pen.Width);
    qpen.setCapStyle(Qt::RoundCap);
    qpen.setJoinStyle(Qt::RoundJoin);
    switch (pen.Style) {
      case TPenStyle::Dash: qpen.setStyle(Qt::DashLine); break;
      case TPenStyle::Dot: qpen.setStyle(Qt::DotLine); break;
      case TPenStyle::DashDot: qpen.setStyle(Qt::DashDotLine); break;
      case TPenStyle::DashDotDot: qpen.setStyle(Qt::DashDotDotLine); break;
      default: break;
    }
    if (pen.Width < 1) qpen.setCapStyle(Qt::SquareCap);
    // Lines one pixel wide run through pixel centres, as on the device the picture was made for.
    if (pen.Width < 1.5) FPainter.translate(0.5, 0.5);
    FPainter.strokePath(path, qpen);
  }
  FPainter.restore();
}

void TQtCanvas::DrawBitmap(const TBitmap& bitmap, const TRect& dest) {
  if (bitmap.Empty() || dest.Empty()) return;
  // The image only wraps the bitmap's pixels, four bytes each, without copying them; it must not
  // outlive the bitmap.
  const QImage image(reinterpret_cast<const uchar*>(bitmap.Pixels.data()), bitmap.Width, bitmap.Height,
                     static_cast<qsizetype>(bitmap.Width) * 4, QImage::Format_ARGB32);
  FPainter.save();
  // Pictures drawn at another size are filtered, enlarged ones too (photos, scanned pages).
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, dest.Width() != bitmap.Width || dest.Height() != bitmap.Height);
  FPainter.drawImage(ToQRect(dest), image);
  FPainter.restore();
}

void TQtCanvas::DrawGlyphsAt(const TFontMeasures& font, TPointF origin, double angle, std::span<const uint8_t> bytes,
                             std::span<const double> advances, TColorRef color, uint32_t decorations) {
  const size_t n = std::min(bytes.size(), advances.size());
  if (n == 0) return;
  std::vector<int32_t> whole(n);
  double at = 0;
  for (size_t i = 0; i < n; ++i) {
    // Rounds the running positions instead of the single advances, so errors do not add up. Three
    // advances of 2.4 become 2, 3 and 2, a total of 7, where rounding each would give 6.
    whole[i] = static_cast<int32_t>(std::lround(at + advances[i]) - std::lround(at));
    at += advances[i];
  }
  FPainter.save();
  FPainter.translate(origin.X, origin.Y);
  // QPainter turns clockwise for positive angles, so the sign is reversed to make the angle
  // counter-clockwise, in degrees.
  if (angle != 0) FPainter.rotate(-angle);
  DrawGlyphs(font, 0, 0, bytes.first(n), whole, color, decorations);
  FPainter.restore();
}

// Returns null when no line image can be had. The image is not cleared, so the caller has to paint
// the whole width and height it asked for.
ICanvas* TQtCanvas::BeginLineImage(int32_t width, int32_t height) {
  if (!FLineImages || width <= 0 || height <= 0) return nullptr;
  TLineImage& line = Resources().Line;
  if (line.InUse) return nullptr;
  if (line.Image.width() < width || line.Image.height() < height) {
    line.Close();
    // Each side only grows: holding 800 x 20 and asked for 600 x 30, the new image is 800 x 30.
    line.Image = QImage(std::max(width, line.Image.width()), std::max(height, line.Image.height()), QImage::Format_RGB32);
  }
  if (!line.Open()) return nullptr;
  // The shared image may be larger than this line, so drawing is limited to the size asked for.
  line.Painter->setClipRect(QRect(0, 0, width, height));
  line.InUse = true;
  FLineSize = QSize(width, height);
  FLineOpen = true;
  return line.Canvas.get();
}

void TQtCanvas::EndLineImage(const TRect& dest, const TRect& clip) {
  if (!FLineOpen) return;
  FLineOpen = false;
  TLineImage& line = Resources().Line;
  // Freed before the early returns below, or a line that is fully clipped would block the image
  // for good.
  line.InUse = false;
  const TRect target = dest.Intersected(clip);
  if (target.Empty()) return;
  // The visible part in image coordinates: with dest starting at 100 and the clip at 120, copying
  // starts at x = 20.
  const QRect source(target.Left - dest.Left, target.Top - dest.Top, target.Width(), target.Height());
  // right() and bottom() are the last pixel inside, so reaching the width or height means going
  // past what was drawn, and nothing is copied.
  if (source.right() >= FLineSize.width() || source.bottom() >= FLineSize.height()) return;
  FPainter.drawImage(QPoint(target.Left, target.Top), line.Image, source);
}

// Caps the kept image to the given size and never enlarges it: 1920 x 40 capped to 800 x 60
// becomes 800 x 40. A size of zero or less frees it, and while a line is being drawn the call does
// nothing.
void TQtCanvas::ShrinkLineImage(int32_t width, int32_t height) {
  TLineImage& line = Resources().Line;
  if (line.InUse) return;
  line.Close();
  if (width <= 0 || height <= 0) {
    line.Image = QImage();
    return;
  }
  if (line.Image.width() > width || line.Image.height() > height)
    line.Image = QImage(std::min(width, line.Image.width()), std::min(height, line.Image.height()), QImage::Format_RGB32);
}

// Also closes the painter on the line image, not just the fonts; both are made again on the next
// use.
void TQtCanvas::ReleaseFonts() { Resources().Release(); }

}  // namespace qm
