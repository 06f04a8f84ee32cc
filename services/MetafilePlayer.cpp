/*
 * Replays a parsed metafile on a canvas inside a destination rectangle. PlayMetafile builds a
 * TPlayer, whose Play sends the records in file order to PlayEmf or PlayWmf. A record changes the
 * drawing state in FDc, fills or frees a slot of the object table, or draws with what earlier
 * records left there, so the order must be kept. Logical points become canvas pixels through a
 * cached transform that has to be marked dirty when the mapping state changes, and clip changes go
 * to the canvas through ApplyClip. While a path is open, lines and shapes are collected in the
 * path buffers instead of being drawn, until a later record strokes, fills, clips with or drops
 * them.
 */
#include "services/MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/CodePages.h"
#include "platform/FontBackend.h"
#include "services/FontManager.h"

namespace qm {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCoordLimit = 1e6;       // device coordinates are kept within this
// SaveDC copies the state up to this depth; deeper saves are only counted, so that the restores
// matching them still find the right level.
constexpr size_t kMaxSavedStates = 256;
// About 4.2 million points. Figures and LineOn leave out an addition that would take the path past
// this, so a long run of path records cannot grow the buffers without end.
constexpr size_t kMaxPathPoints = 1 << 22;
// 134217728 pixels, summed over the source bitmaps of one play. A 4096 x 4096 bitmap counts
// 16777216, so eight of them fit and a ninth is skipped.
constexpr uint64_t kMaxBitmapPixelsPerPlay = uint64_t{128} << 20;
constexpr size_t kMaxFontCache = 64;

// EMF record types.
enum : uint32_t {
  EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5, EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_SETPIXELV = 15, EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25,
  EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27, EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ANGLEARC = 41, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47, EMR_LINETO = 54, EMR_ARCTO = 55,
  EMR_POLYDRAW = 56, EMR_SETARCDIRECTION = 57, EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62, EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_FLATTENPATH = 65, EMR_WIDENPATH = 66,
  EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76, EMR_STRETCHBLT = 77,
  EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89, EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91, EMR_POLYDRAW16 = 92,
  EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95, EMR_ALPHABLEND = 114,
};

// WMF functions.
enum : uint32_t {
  // META_SETMAPMODE is declared in Metafile.h too. Code inside this unnamed namespace finds this
  // one first, because the inner scope is searched before qm; a use in qm after the unnamed
  // namespace closes would be ambiguous.
  META_SAVEDC = 0x001E, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103, META_SETPOLYFILLMODE = 0x0106,
  META_RESTOREDC = 0x0127, META_SELECTCLIPREGION = 0x012C, META_SELECTOBJECT = 0x012D, META_SETTEXTALIGN = 0x012E,
  META_DIBCREATEPATTERNBRUSH = 0x0142, META_DELETEOBJECT = 0x01F0, META_CREATEPATTERNBRUSH = 0x01F9,
  META_SETBKCOLOR = 0x0201, META_SETTEXTCOLOR = 0x0209, META_OFFSETWINDOWORG = 0x020F, META_LINETO = 0x0213,
  META_MOVETO = 0x0214, META_OFFSETCLIPRGN = 0x0220, META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC, META_POLYGON = 0x0324, META_POLYLINE = 0x0325,
  META_SCALEWINDOWEXT = 0x0410, META_EXCLUDECLIPRECT = 0x0415, META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418, META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F, META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538, META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D, META_CREATEREGION = 0x06FF,
  META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830, META_BITBLT = 0x0922, META_DIBBITBLT = 0x0940,
  META_EXTTEXTOUT = 0x0A32, META_STRETCHBLT = 0x0B23, META_DIBSTRETCHBLT = 0x0B41, META_SETDIBTODEV = 0x0D33,
  META_STRETCHDIB = 0x0F43, META_CREATEPALETTE = 0x00F7,
};

// The values run from 1 to 8 without gaps, which lets the EMR_SETMAPMODE case accept a mode by
// testing just the first and last.
enum : int { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC };
// The line styles fit in the low four bits, so CanvasPen masks with 0x0F to separate them from
// flags above, such as PS_GEOMETRIC.
enum : uint32_t { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME, PS_USERSTYLE, PS_ALTERNATE };
enum : uint32_t { PS_GEOMETRIC = 0x10000 };
enum : uint32_t { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6 };
// These are not independent bits: TA_CENTER (6) contains TA_RIGHT (2), and TA_BASELINE (24)
// contains TA_BOTTOM (8). Text therefore masks with the wider value and compares the result, since
// a plain bit test would take centred text for right-aligned.
enum : uint32_t { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_PDY = 0x2000 };
enum : uint32_t { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
enum : int { OPAQUE = 2, WINDING = 2, AD_CLOCKWISE = 2 };

// Little-endian reads that give 0 past the end and remember that they did.
class TReader {
public:
  explicit TReader(std::span<const uint8_t> d) : FData(d) {}
  // Compares n with what is left after at, instead of adding the two, so that a huge offset or
  // length cannot wrap around and pass. With 10 bytes, (8, 2) fits and (8, 3) does not.
  bool Has(size_t at, size_t n) const { return at <= FData.size() && n <= FData.size() - at; }
  // Puts the value together byte by byte, so neither the alignment of the record nor the byte
  // order of the machine matters. The casts come before the shifts because a byte shifted as int
  // could run into the sign bit.
  uint32_t U32(size_t at) {
    if (!Has(at, 4)) return Miss();
    return static_cast<uint32_t>(FData[at]) | static_cast<uint32_t>(FData[at + 1]) << 8 |
           static_cast<uint32_t>(FData[at + 2]) << 16 | static_cast<uint32_t>(FData[at + 3]) << 24;
  }
  int32_t I32(size_t at) { return static_cast<int32_t>(U32(at)); }
  uint16_t U16(size_t at) {
    if (!Has(at, 2)) return static_cast<uint16_t>(Miss());
    return static_cast<uint16_t>(FData[at] | FData[at + 1] << 8);
  }
  int16_t I16(size_t at) { return static_cast<int16_t>(U16(at)); }
  uint8_t U8(size_t at) {
    if (!Has(at, 1)) return static_cast<uint8_t>(Miss());
    return FData[at];
  }
  float F32(size_t at) {
    const uint32_t v = U32(at);
    float f;
    static_assert(sizeof f == sizeof v);
    // Copies the bit pattern, since the file stores IEEE floats. The result may be NaN or
    // infinite, so the callers test it before it enters a transform.
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
  // WMF parameters are 16-bit words.
  int16_t W(size_t i) { return I16(2 * i); }
  // Takes 64-bit arguments so that a product such as count * 8 can be checked before it is
  // narrowed. A range that does not fit gives an empty span and makes Ok false; a zero-length
  // range right at the end is accepted.
  std::span<const uint8_t> Sub(uint64_t at, uint64_t n) {
    if (at > FData.size() || n > FData.size() - at) {
      Miss();
      return {};
    }
    return FData.subspan(static_cast<size_t>(at), static_cast<size_t>(n));
  }
  size_t Size() const { return FData.size(); }
  // Once a read has missed, this stays false for the life of the reader. A handler can thus read
  // its fields in a row and test once, before it uses them.
  bool Ok() const { return FOk; }

private:
  uint32_t Miss() {
    FOk = false;
    return 0;
  }
  std::span<const uint8_t> FData;
  bool FOk = true;
};

// x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy.
struct TXform {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  TPointF Apply(double x, double y) const { return {M11 * x + M21 * y + Dx, M12 * x + M22 * y + Dy}; }
  // This one first, then `next`.
  TXform Then(const TXform& n) const {
    return {M11 * n.M11 + M12 * n.M21, M11 * n.M12 + M12 * n.M22, M21 * n.M11 + M22 * n.M21,
            M21 * n.M12 + M22 * n.M22, Dx * n.M11 + Dy * n.M21 + n.Dx, Dx * n.M12 + Dy * n.M22 + n.Dy};
  }
  bool Finite() const {
    return std::isfinite(M11) && std::isfinite(M12) && std::isfinite(M21) && std::isfinite(M22) && std::isfinite(Dx) &&
           std::isfinite(Dy);
  }
};

struct TPenDef {
  uint32_t Style = PS_SOLID;
  double Width = 0;  // logical units
  // When true, CanvasPen ignores Width and leaves the canvas pen's default width, so the line does
  // not scale with the picture.
  bool Cosmetic = true;
  TColorRef Color = 0;
};

struct TBrushDef {
  uint32_t Style = BS_SOLID;
  TColorRef Color = 0xFFFFFF;
  uint32_t Hatch = 0;
  // Negative means that Color is used as it stands. From 0 up, CanvasBrush mixes the text and
  // background colours at the time of drawing, so a later colour change also changes how a brush
  // already selected looks.
  double Background = -1;  // a monochrome pattern: the share of its pixels in the background colour
};

struct TFontDef {
  // Logical units: a negative height is the em size, a positive one the cell height including
  // internal leading (see Measures), and 0 makes Text use 13 pixels.
  int32_t Height = 0;
  // Tenths of a degree, counterclockwise: 900 makes the text run upwards.
  int32_t Escapement = 0;
  int32_t Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  uint8_t CharSet = DEFAULT_CHARSET;
  std::string Face = "Arial";
};

// A slot of the handle table. The data of the different kinds lie side by side and Kind tells
// which of them counts; okOther marks a slot that is taken but has no effect when selected, such
// as a palette.
struct TObject {
  enum TKind : uint8_t { okEmpty, okPen, okBrush, okFont, okRegion, okOther } Kind = okEmpty;
  TPenDef Pen;
  TBrushDef Brush;
  TFontDef Font;
  TRectD Region;  // WMF: logical bounds
};

// The state that SaveDC copies and RestoreDC brings back as a whole. A field added here is saved
// along with the rest; the object table, the open path and the cached transform are kept outside
// and survive a restore.
struct TDc {
  int MapMode = MM_TEXT;
  double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
  TXform World;
  TPenDef Pen;
  TBrushDef Brush;
  TFontDef Font;
  TColorRef TextColor = 0, BkColor = 0xFFFFFF;
  int BkMode = OPAQUE;
  uint32_t TextAlign = 0;
  // 1 is alternate filling; a value equal to WINDING makes the canvas fill by winding number, and
  // other values count as alternate.
  int FillMode = 1;
  int ArcDirection = 1;
  double CurX = 0, CurY = 0;  // logical
  bool HasClip = false;
  // Stored after mapping, so a later change of the window or the world transform leaves an
  // existing clip where it is. It counts only while HasClip is true.
  TRectD Clip;  // canvas pixels
};

TColorRef Color(uint32_t c) { return c & 0xFFFFFF; }

// NaN and both infinities become 0 and other values are cut to the limit, which keeps the casts to
// int32_t in ToRect within range.
double Clamp(double v) { return std::isfinite(v) ? std::clamp(v, -kCoordLimit, kCoordLimit) : 0; }

// A number of steps for v, lo when v is not finite.
int Steps(double v, double lo, double hi) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, lo, hi)) : static_cast<int>(lo); }

// Puts the edges in order. A mapping with a negative scale, as in the metric modes where y grows
// upwards, turns top into bottom.
TRectD Normalized(TRectD r) {
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return r;
}

// Rectangles that do not overlap give one without area instead of a negative size: 0..10 with
// 20..30 comes out as 20..20.
TRectD Intersect(const TRectD& a, const TRectD& b) {
  TRectD r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

// Without points the result is the zero rectangle, so callers that must tell that case apart test
// for it first, as EMR_SELECTCLIPPATH does.
TRectD Bounds(std::span<const TPointF> pts) {
  if (pts.empty()) return {};
  TRectD r{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
  for (const TPointF& p : pts) {
    r.Left = std::min(r.Left, p.X);
    r.Right = std::max(r.Right, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

// Rounds halves upwards for negative values too: 2.5 becomes 3 and -2.5 becomes -2. Two rectangles
// that share an edge are thus rounded to the same pixel line, with neither gap nor overlap.
TRect ToRect(const TRectD& r) {
  return {static_cast<int32_t>(std::floor(Clamp(r.Left) + 0.5)), static_cast<int32_t>(std::floor(Clamp(r.Top) + 0.5)),
          static_cast<int32_t>(std::floor(Clamp(r.Right) + 0.5)), static_cast<int32_t>(std::floor(Clamp(r.Bottom) + 0.5))};
}

// Appends the points of a cubic curve after p0 (p0 itself not included).
void Flatten(std::vector<TPointF>& out, TPointF p0, TPointF p1, TPointF p2, TPointF p3) {
  // The length of the control polygon is at least that of the curve, so it serves as a cheap upper
  // estimate for choosing the number of steps.
  const double length = std::hypot(p1.X - p0.X, p1.Y - p0.Y) + std::hypot(p2.X - p1.X, p2.Y - p1.Y) +
                        std::hypot(p3.X - p2.X, p3.Y - p2.Y);
  // About one line for 4 pixels: a polygon 100 pixels long gives 25 steps. At the last step t is
  // exactly 1, so the curve ends on p3 and the next one can join it without a gap.
  const int steps = Steps(length / 4, 2, 64);
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * p0.X + b * p1.X + c * p2.X + d * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y});
  }
}

// Plays one metafile once; the state left by one record is what the next one starts from. It keeps
// references to the metafile, the canvas and the options, which must therefore outlive it.
class TPlayer {
public:
  TPlayer(const TMetafile& mf, ICanvas& canvas, const TRect& dest, const TMetafilePlayOptions& options)
      : FMf(mf), FCanvas(canvas), FDest(dest), FOptions(options) {
    // The backend given in the options wins over the font manager's. With neither, FFonts stays
    // null, Measures returns null and Text draws no glyphs.
    FFonts = options.Fonts;
    if (!FFonts && TFontManager::Instance()) FFonts = &TFontManager::Instance()->Backend();
    FDocCodePage = options.DocumentCodePage ? options.DocumentCodePage : AnsiCodePage();
    FEmf = mf.Kind() == TMetafileKind::Emf;
    const TRectD& frame = mf.Frame();
    if (FEmf) {
      const int32_t* px = mf.Header().DevicePixels;
      const int32_t* mm = mf.Header().DeviceMillimeters;
      // Pixels per millimetre of the reference device, which the metric mapping modes need: 1920
      // pixels over 508 mm give 3.78, that is 96 dpi. If one of the sizes is not positive, the 96
      // dpi defaults of the fields stay.
      if (px[0] > 0 && px[1] > 0 && mm[0] > 0 && mm[1] > 0) {
        FPxPerMmX = static_cast<double>(px[0]) / mm[0];
        FPxPerMmY = static_cast<double>(px[1]) / mm[1];
      }
      // Scales and shifts the frame onto the destination. With a frame from 100 to 300 and a
      // destination from 0 to 400, kx is 2 and the shift is 0 - 100 * 2 = -200, so 100 lands on 0
      // and 300 on 400. The division relies on the frame never being empty.
      const double kx = dest.Width() / frame.Width(), ky = dest.Height() / frame.Height();
      FToDest = {kx, 0, 0, ky, dest.Left - frame.Left * kx, dest.Top - frame.Top * ky};
      FObjects.resize(mf.Header().Handles);
    } else {
      // A WMF starts with its frame as the window, so a file that sets no window still fills the
      // destination. Window records in the file replace these values.
      FDc.MapMode = MM_ANISOTROPIC;
      FDc.WinOrgX = frame.Left;
      FDc.WinOrgY = frame.Top;
      FDc.WinExtX = frame.Width();
      FDc.WinExtY = frame.Height();
      FObjects.resize(mf.Header().Objects);
    }
    FBase = TRectD{static_cast<double>(dest.Left), static_cast<double>(dest.Top), static_cast<double>(dest.Right),
                   static_cast<double>(dest.Bottom)};
    // The caller's clip narrows the base rectangle, with which ApplyClip intersects whatever the
    // metafile asks for; records can therefore shrink the visible area but not widen it beyond
    // this.
    if (options.Clip) {
      const TRect& c = *options.Clip;
      FBase = Intersect(FBase, {static_cast<double>(c.Left), static_cast<double>(c.Top), static_cast<double>(c.Right),
                                static_cast<double>(c.Bottom)});
    }
  }

  TMetafilePlayResult Play() {
    TMetafilePlayResult result;
    if (FDest.Empty()) return result;
    // Must come before the first record, since a picture without clip records would otherwise draw
    // outside the destination.
    ApplyClip();
    for (const TMetafileRecord& r : FMf.Records()) {
      // A false result means that the record was unknown, damaged or not supported; it is counted
      // and playing goes on with the next one, because the records lie at offsets that the parser
      // has already fixed.
      const bool played = FEmf ? PlayEmf(r) : PlayWmf(r);
      ++(played ? result.Played : result.Skipped);
    }
    // Hands the canvas back with the caller's clip instead of the one the last record left.
    FCanvas.SetClip(FOptions.Clip);
    return result;
  }

private:
  // ---- mapping ----
  const TXform& Map() {
    if (FMapDirty) {
      // An EMF point passes through the world transform, then the window-to-viewport mapping in
      // reference device pixels, then FToDest. For a WMF PageXform already leads to canvas pixels,
      // so the other two steps are identity.
      FMap = (FEmf ? FDc.World : TXform{}).Then(PageXform()).Then(FEmf ? FToDest : TXform{});
      // Extreme extents or transforms can overflow. The zero matrix sends the drawing to a single
      // point instead of letting NaN spread into the coordinates.
      if (!FMap.Finite()) FMap = {0, 0, 0, 0, 0, 0};
      FMapDirty = false;
    }
    return FMap;
  }
  // Has to follow a write to World, MapMode or the window and viewport fields of FDc, or P goes on
  // using the old transform. The record handlers get here by leaving their switch with break, and
  // RestoreDC calls it itself.
  void Changed() { FMapDirty = true; }

  TXform PageXform() const {
    double sx = 1, sy = 1, vx = FDc.VpOrgX, vy = FDc.VpOrgY;
    // The size of one logical unit in millimetres gives the scale. It is negative for y because
    // the metric modes count upwards: at 96 dpi, 100 units of MM_LOMETRIC are 10 mm, so 37.8
    // pixels to the right or up.
    auto metric = [&](double mm) {
      sx = FPxPerMmX * mm;
      sy = -FPxPerMmY * mm;
    };
    if (!FEmf) {
      // The window onto the destination; the metafile's viewport records do not apply.
      vx = FDest.Left;
      vy = FDest.Top;
      // With a window 1000 units wide on a destination 500 pixels wide that starts at 20, sx is
      // 0.5 and x = 400 lands on 220, if the window's origin is 0.
      sx = FDest.Width() / NonZero(FDc.WinExtX);
      sy = FDest.Height() / NonZero(FDc.WinExtY);
      if (FDc.MapMode == MM_ISOTROPIC) Isotropic(sx, sy);
    } else {
      switch (FDc.MapMode) {
        case MM_LOMETRIC: metric(0.1); break;
        case MM_HIMETRIC: metric(0.01); break;
        // The English modes count hundredths and thousandths of an inch, and twips are 1/1440
        // inch, here all turned into millimetres: 0.01 inch is 0.254 mm.
        case MM_LOENGLISH: metric(0.254); break;
        case MM_HIENGLISH: metric(0.0254); break;
        case MM_TWIPS: metric(25.4 / 1440); break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
          sx = FDc.VpExtX / NonZero(FDc.WinExtX);
          sy = FDc.VpExtY / NonZero(FDc.WinExtY);
          if (FDc.MapMode == MM_ISOTROPIC) Isotropic(sx, sy);
          break;
        default: break;
      }
    }
    // The shift makes the window origin fall on the viewport origin, whatever the scale.
    return {sx, 0, 0, sy, vx - FDc.WinOrgX * sx, vy - FDc.WinOrgY * sy};
  }
  // A zero or non-finite extent counts as 1, which keeps the scale divisions defined for files
  // that set an empty window.
  static double NonZero(double v) { return v == 0 || !std::isfinite(v) ? 1 : v; }
  // Both axes take the smaller scale, so the picture fits and keeps its proportions, while each
  // axis keeps its own direction: 2 and -0.5 become 0.5 and -0.5.
  static void Isotropic(double& sx, double& sy) {
    const double m = std::min(std::fabs(sx), std::fabs(sy));
    sx = std::copysign(m, sx);
    sy = std::copysign(m, sy);
  }

  // Maps a logical point with the state at this moment. Points are mapped as their record is
  // played, so those already in a path do not move when the mapping changes before the path is
  // drawn.
  TPointF P(double x, double y) {
    const TPointF p = Map().Apply(x, y);
    return {Clamp(p.X), Clamp(p.Y)};
  }
  // Device pixels of one logical unit along x and along y.
  double UnitX() { return std::hypot(Map().M11, Map().M12); }
  // Measured as the length of the mapped unit vector, so a rotation does not change it, while
  // reading M22 alone would give 0 at 90 degrees.
  double UnitY() { return std::hypot(Map().M21, Map().M22); }
  // Maps the four corners, because two opposite ones do not bound a rotated rectangle. The result
  // is the upright box around it.
  TRectD MapRect(double l, double t, double r, double b) {
    const TPointF pts[4] = {P(l, t), P(r, t), P(r, b), P(l, b)};
    return Bounds(pts);
  }

  // ---- clipping ----
  void ApplyClip() {
    TRectD r = FBase;
    if (FDc.HasClip) r = Intersect(r, FDc.Clip);
    const TRect clip = ToRect(r);
    // Spares the canvas a call when the rounded rectangle has not changed. FClipSet is needed
    // because FApplied holds nothing meaningful before the first call.
    if (FClipSet && clip == FApplied) return;
    FCanvas.SetClip(&clip);
    FApplied = clip;
    FClipSet = true;
  }
  void CombineClip(const TRectD& rect, uint32_t mode) {
    // The rectangle is expected in canvas pixels. The clip is kept as a single rectangle, so the
    // modes that would give another shape are approximated.
    const TRectD r = Normalized(rect);
    switch (mode) {
      case RGN_AND: FDc.Clip = FDc.HasClip ? Intersect(FDc.Clip, r) : r; FDc.HasClip = true; break;
      case RGN_COPY: FDc.Clip = r; FDc.HasClip = true; break;
      // The union becomes the box around both rectangles and may let through some area between
      // them. Without a clip everything inside the base is visible already, so there is nothing to
      // add.
      case RGN_OR:
        if (FDc.HasClip)
          FDc.Clip = {std::min(FDc.Clip.Left, r.Left), std::min(FDc.Clip.Top, r.Top), std::max(FDc.Clip.Right, r.Right),
                      std::max(FDc.Clip.Bottom, r.Bottom)};
        break;
      case RGN_DIFF: Exclude(r); break;
      default: break;
    }
    ApplyClip();
  }
  // Only a band that covers the clip across is taken away.
  void Exclude(const TRectD& r) {
    TRectD c = FDc.HasClip ? FDc.Clip : FBase;
    // A band across the full width cuts the clip from above or below: taking rows 0..30 out of a
    // clip from 0 to 100 leaves 30..100. If the band covers the clip completely, Top meets Bottom
    // and nothing stays visible.
    if (r.Left <= c.Left && r.Right >= c.Right) {
      if (r.Top <= c.Top && r.Bottom > c.Top) c.Top = std::min(r.Bottom, c.Bottom);
      else if (r.Bottom >= c.Bottom && r.Top < c.Bottom) c.Bottom = std::max(r.Top, c.Top);
      else return;
    } else if (r.Top <= c.Top && r.Bottom >= c.Bottom) {
      if (r.Left <= c.Left && r.Right > c.Left) c.Left = std::min(r.Right, c.Right);
      else if (r.Right >= c.Right && r.Left < c.Right) c.Right = std::max(r.Left, c.Left);
      else return;
    } else {
      // A hole or a corner cut out would leave a shape that one rectangle cannot hold, so the clip
      // stays as it was and more is drawn rather than less.
      return;
    }
    FDc.Clip = c;
    FDc.HasClip = true;
  }

  // ---- pens and brushes ----
  TPen CanvasPen() {
    TPen pen;
    pen.Color = FDc.Pen.Color;
    switch (FDc.Pen.Style & 0x0F) {
      case PS_NULL: pen.Style = TPenStyle::Null; break;
      case PS_DASH: pen.Style = TPenStyle::Dash; break;
      case PS_DOT: case PS_ALTERNATE: pen.Style = TPenStyle::Dot; break;
      case PS_DASHDOT: pen.Style = TPenStyle::DashDot; break;
      case PS_DASHDOTDOT: pen.Style = TPenStyle::DashDotDot; break;
      default: pen.Style = TPenStyle::Solid; break;
    }
    if (!FDc.Pen.Cosmetic) {
      // The canvas pen has one width, so the two scales are averaged: a width of 10 at scales of
      // 0.5 and 0.7 becomes 6 pixels.
      const double w = FDc.Pen.Width * (UnitX() + UnitY()) / 2;
      pen.Width = std::isfinite(w) ? std::clamp(w, 0.0, 4096.0) : 0;
    }
    return pen;
  }
  TBrush CanvasBrush() {
    TBrush brush;
    switch (FDc.Brush.Style) {
      // Relies on a fresh TBrush being a null brush, as do the callers that pass TBrush{} for no
      // fill.
      case BS_NULL: return brush;
      case BS_HATCHED:
        // Hatch numbers 0 to 5 become the THatch values 1 to 6, and larger numbers from a file are
        // held at the last one.
        brush.Hatch = static_cast<THatch>(std::min<uint32_t>(FDc.Brush.Hatch, 5) + 1);
        brush.OpaqueHatch = FDc.BkMode == OPAQUE;
        brush.Background = FDc.BkColor;
        break;
      default: break;
    }
    brush.Null = false;
    brush.Color = FDc.Brush.Color;
    if (FDc.Brush.Background >= 0) {  // 0 bits in the text colour, 1 bits in the background colour
      const double k = std::min(FDc.Brush.Background, 1.0);
      // Mixes one colour channel at a time and leaves it at its own bit position, ready for the OR
      // below. Black text on a white background with a share of 0.5 gives 127.5, rounded to 128,
      // in each channel.
      auto mix = [&](int shift) {
        const double v = ((FDc.TextColor >> shift) & 0xFF) * (1 - k) + ((FDc.BkColor >> shift) & 0xFF) * k;
        return static_cast<TColorRef>(std::lround(v)) << shift;
      };
      brush.Color = mix(0) | mix(8) | mix(16);
    }
    return brush;
  }

  // ---- drawing ----
  // Figures in canvas pixels: added to the path while one is open, else drawn.
  void Figures(std::vector<TPointF>& pts, std::vector<TPathFigure>& figs, bool stroke, bool fill) {
    // The counts in figs must add up to the number of points, in the same order; the callers see
    // to that. In a path the pen, brush and fill flags are ignored here, since the record that
    // draws the path decides them.
    if (pts.empty()) return;
    if (FInPath) {
      // The shape added now becomes the last figure in the list. Without ending the open one, a
      // following LineTo would append its points to this shape.
      EndFigure();
      if (FPathPoints.size() + pts.size() > kMaxPathPoints) return;
      FPathPoints.insert(FPathPoints.end(), pts.begin(), pts.end());
      FPathFigures.insert(FPathFigures.end(), figs.begin(), figs.end());
      return;
    }
    TPen pen = stroke ? CanvasPen() : TPen{};
    if (!stroke) pen.Style = TPenStyle::Null;
    const TBrush brush = fill ? CanvasBrush() : TBrush{};
    if (!pen.Visible() && brush.Null) return;
    FCanvas.DrawPath(pts, figs, pen, brush, FDc.FillMode == WINDING);
  }
  void Shape(std::vector<TPointF> pts, bool closed, bool fill) {
    std::vector<TPathFigure> figs{{static_cast<uint32_t>(pts.size()), closed}};
    Figures(pts, figs, true, fill);
  }
  // A line on from the current position (LineTo, PolylineTo, PolyBezierTo, ArcTo).
  void LineOn(const std::vector<TPointF>& more) {
    // Takes points already mapped, but starts from the logical current position in FDc. Callers
    // must therefore set CurX and CurY to the new end after this call, not before.
    if (more.empty()) return;
    if (FInPath) {
      // The first line after a move opens a figure with the current position as its first point;
      // later lines lengthen the same figure. A move and three LineTo records thus give one figure
      // of 4 points, whose corners are joined.
      if (!FFigureOpen) {
        if (FPathPoints.size() >= kMaxPathPoints) return;
        FPathPoints.push_back(P(FDc.CurX, FDc.CurY));
        FPathFigures.push_back({1, false});
        FFigureOpen = true;
      }
      if (FPathPoints.size() + more.size() > kMaxPathPoints) return;
      FPathPoints.insert(FPathPoints.end(), more.begin(), more.end());
      FPathFigures.back().Count += static_cast<uint32_t>(more.size());
      return;
    }
    std::vector<TPointF> pts{P(FDc.CurX, FDc.CurY)};
    pts.insert(pts.end(), more.begin(), more.end());
    std::vector<TPathFigure> figs{{static_cast<uint32_t>(pts.size()), false}};
    Figures(pts, figs, true, false);
  }
  void EndFigure() { FFigureOpen = false; }
  // Adds nothing to an open path by itself. LineOn puts the new position in when a line really
  // starts there, so repeated moves leave no one-point figures behind.
  void MoveTo(double x, double y) {
    FDc.CurX = x;
    FDc.CurY = y;
    EndFigure();
  }

  // Points of the arc of the ellipse in the box from the direction of (xs, ys) to that of (xe, ye),
  // logical units; whole ellipse when `full`.
  std::vector<std::pair<double, double>> ArcPoints(double l, double t, double r, double b, double xs, double ys,
                                                   double xe, double ye, bool full) {
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
    double a0 = 0, a1 = 2 * kPi;
    if (!full) {
      // Gives the ellipse's parameter angle, not the plain angle of the direction, hence the
      // factors rx and ry crosswise. For a box 200 x 100 and a point at its top right corner, both
      // arguments are 5000 and the angle is 45 degrees; the arc then starts where the line from
      // the centre to that corner cuts the ellipse.
      a0 = std::atan2(-(ys - cy) * rx, (xs - cx) * ry);
      a1 = std::atan2(-(ye - cy) * rx, (xe - cx) * ry);
      // Moves the end angle to the side of the start that the direction asks for. Because equal
      // angles are moved too, the same start and end give a whole turn and not an empty arc.
      if (FDc.ArcDirection == AD_CLOCKWISE) {
        while (a1 >= a0) a1 -= 2 * kPi;
      } else {
        while (a1 <= a0) a1 += 2 * kPi;
      }
    }
    const double radius = std::max(rx * UnitX(), ry * UnitY());
    const double sweep = std::fabs(a1 - a0);
    // About one line for 3 pixels of arc, between 8 and 360: a full circle with a radius of 100
    // pixels has 628 pixels of arc and gets 209 steps.
    const int n = Steps(radius * sweep / 3, 8, 360);
    std::vector<std::pair<double, double>> out;
    out.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
      // The last point of a whole ellipse would repeat the first; the closed figure joins them
      // itself.
      if (full && i == n) break;
      const double a = a0 + (a1 - a0) * i / n;
      // The minus turns angles that grow counterclockwise into coordinates where y grows
      // downwards. The points stay logical, so a world transform can still rotate or skew the
      // ellipse when they are mapped.
      out.emplace_back(cx + rx * std::cos(a), cy - ry * std::sin(a));
    }
    return out;
  }
  std::vector<TPointF> Mapped(const std::vector<std::pair<double, double>>& logical) {
    std::vector<TPointF> out;
    out.reserve(logical.size());
    for (const auto& [x, y] : logical) out.push_back(P(x, y));
    return out;
  }

  void Rectangle(double l, double t, double r, double b) { Shape({P(l, t), P(r, t), P(r, b), P(l, b)}, true, true); }
  void Ellipse(double l, double t, double r, double b) { Shape(Mapped(ArcPoints(l, t, r, b, 0, 0, 0, 0, true)), true, true); }
  void RoundRect(double l, double t, double r, double b, double w, double h) {
    const TRectD box = Normalized({l, t, r, b});
    // w and h are the full axes of the corner ellipse, so half of them is the radius. It is held
    // to half the box so that neighbouring corners cannot overlap; at that limit the sides vanish
    // and an ellipse remains.
    const double rx = std::min(std::fabs(w) / 2, box.Width() / 2), ry = std::min(std::fabs(h) / 2, box.Height() / 2);
    if (rx <= 0 || ry <= 0) return Rectangle(l, t, r, b);
    std::vector<TPointF> pts;
    // The centres of the corner arcs, listed to match the angles below: c = 0 runs from 0 to 90
    // degrees at the top right, c = 1 from 90 to 180 at the top left, then bottom left and bottom
    // right. Another order would make the outline cross itself.
    const double corners[4][2] = {{box.Right - rx, box.Top + ry}, {box.Left + rx, box.Top + ry},
                                  {box.Left + rx, box.Bottom - ry}, {box.Right - rx, box.Bottom - ry}};
    const int steps = Steps(std::max(rx * UnitX(), ry * UnitY()) / 2, 2, 90);
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i <= steps; ++i) {
        const double a = kPi / 2 * (c + static_cast<double>(i) / steps);
        pts.push_back(P(corners[c][0] + rx * std::cos(a), corners[c][1] - ry * std::sin(a)));
      }
    Shape(std::move(pts), true, true);
  }
  // kind: 0 arc, 1 chord, 2 pie.
  void Arc(int kind, double l, double t, double r, double b, double xs, double ys, double xe, double ye) {
    auto logical = ArcPoints(l, t, r, b, xs, ys, xe, ye, false);
    // The centre added as the last point turns the closed outline into a wedge. A chord has no
    // extra point, so closing it joins the two ends of the arc directly.
    if (kind == 2) logical.emplace_back((l + r) / 2, (t + b) / 2);
    Shape(Mapped(logical), kind != 0, kind != 0);
  }

  void Pixel(double x, double y, TColorRef color) {
    const TPointF p = P(x, y);
    // A pixel covers one logical unit of the scaled picture, at least 1 canvas pixel so that it
    // stays visible when shrunk and at most 64. Neighbouring pixels then meet when the picture is
    // enlarged.
    const double w = std::clamp(UnitX(), 1.0, 64.0), h = std::clamp(UnitY(), 1.0, 64.0);
    const TRect r = ToRect({p.X, p.Y, p.X + w, p.Y + h});
    if (!FInPath) FCanvas.FillRect(r, color);
  }

  // ---- paths ----
  void BeginPath() {
    // Starts afresh: a path that was ended but not yet drawn is dropped.
    FInPath = true;
    FPathPoints.clear();
    FPathFigures.clear();
    EndFigure();
  }
  void CloseFigure() {
    // Just a figure built by LineOn can still be open; those added by Figures brought their own
    // Closed flag. Afterwards the next line begins a new figure.
    if (FInPath && FFigureOpen && !FPathFigures.empty()) FPathFigures.back().Closed = true;
    EndFigure();
  }
  void DrawThePath(bool stroke, bool fill) {
    // The path must have been ended first. Drawing uses it up, so a second fill or stroke record
    // without a new path finds no points and does nothing.
    if (FInPath || FPathPoints.empty()) return;
    TPen pen = stroke ? CanvasPen() : TPen{};
    if (!stroke) pen.Style = TPenStyle::Null;
    const TBrush brush = fill ? CanvasBrush() : TBrush{};
    // An area needs closed outlines, so open figures are closed here. When stroke and fill come
    // together, the pen gets the same figures with the closing line included.
    if (fill)
      for (TPathFigure& f : FPathFigures) f.Closed = true;
    if (pen.Visible() || !brush.Null) FCanvas.DrawPath(FPathPoints, FPathFigures, pen, brush, FDc.FillMode == WINDING);
    FPathPoints.clear();
    FPathFigures.clear();
  }

  // ---- objects ----
  // WMF: the lowest free slot, the table growing up to its cap; EMF: the slot given.
  TObject* NewObject(uint32_t index, bool wmf) {
    // WMF records do not name a slot: the file counts on the lowest free one being used and later
    // selects by that number. The pointer returned is good until the next call, since growing the
    // table may move the slots.
    if (wmf) {
      for (TObject& o : FObjects)
        if (o.Kind == TObject::okEmpty) return &o;
      if (FObjects.size() >= TMetafile::kMaxObjects) return nullptr;
      return &FObjects.emplace_back();
    }
    // Slot 0 is not available to EMF objects, and the upper limit keeps a damaged index from
    // making the table huge. An index past the header's handle count still works, because the
    // table grows to reach it.
    if (index == 0 || index >= TMetafile::kMaxObjects) return nullptr;
    if (index >= FObjects.size()) FObjects.resize(index + 1);
    FObjects[index] = {};
    return &FObjects[index];
  }
  void Select(uint32_t index) {
    // In an EMF the top bit marks a stock object, which has no slot in the table. WMF indexes come
    // from 16-bit words and go straight to the table.
    if (FEmf && (index & 0x80000000u)) return SelectStock(index & 0x7FFFFFFFu);
    if (index >= FObjects.size()) return;
    const TObject& o = FObjects[index];
    switch (o.Kind) {
      // The definition is copied into the state, so deleting the object or reusing its slot later
      // does not change what is drawn with.
      case TObject::okPen: FDc.Pen = o.Pen; break;
      case TObject::okBrush: FDc.Brush = o.Brush; break;
      case TObject::okFont: FDc.Font = o.Font; break;
      case TObject::okRegion:
        // The region is kept in logical units and mapped here, with the window in force when it is
        // selected rather than when it was created.
        FDc.Clip = Normalized(MapRect(o.Region.Left, o.Region.Top, o.Region.Right, o.Region.Bottom));
        FDc.HasClip = true;
        ApplyClip();
        break;
      default: break;
    }
  }
  // The numbers are those of GetStockObject: 0 to 4 the brushes from white to black, 5 the null
  // brush, 6 to 8 the white, black and null pens, then the fonts. The fonts all become the default
  // font here, and a number without a branch leaves the state alone.
  void SelectStock(uint32_t n) {
    static const TColorRef grays[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
    if (n <= 4) FDc.Brush = {BS_SOLID, grays[n], 0};
    else if (n == 5) FDc.Brush = {BS_NULL, 0, 0};
    else if (n == 6) FDc.Pen = {PS_SOLID, 0, true, 0xFFFFFF};
    else if (n == 7) FDc.Pen = {PS_SOLID, 0, true, 0};
    else if (n == 8) FDc.Pen = {PS_NULL, 0, true, 0};
    else if ((n >= 10 && n <= 14) || n == 16 || n == 17) FDc.Font = {};
    else if (n == 18) FDc.Brush = {BS_SOLID, 0xFFFFFF, 0};
    else if (n == 19) FDc.Pen = {PS_SOLID, 0, true, 0};
  }
  void Delete(uint32_t index) {
    // Emptying the slot makes it okEmpty again, so in a WMF the next creation can reuse this
    // number.
    if (index < FObjects.size()) FObjects[index] = {};
  }
  // A pattern brush: the pattern's mean colour.
  // A monochrome pattern takes its colours from the DC where it is used: the share of 1 bits.
  static TBrushDef MonoBrush(std::span<const uint8_t> info, std::span<const uint8_t> bits) {
    TBrushDef b;
    TReader h(info);
    const bool core = h.U32(0) == 12;
    // The 12-byte core header stores 16-bit sizes. In the longer headers a negative height means
    // that rows run from the top; the absolute value is taken in 64 bits because the lowest
    // int32_t has no positive counterpart in 32.
    const int64_t w = core ? h.U16(4) : h.I32(4), height = core ? h.U16(6) : std::abs(int64_t{h.I32(8)});
    if (!h.Ok() || w <= 0 || w > 4096 || height <= 0 || height > 4096) return PatternBrush(info, bits);
    // Rows are padded to 32 bits: a width of 8 takes 4 bytes, a width of 33 takes 8.
    const auto stride = static_cast<size_t>((w + 31) / 32 * 4);
    if (stride * static_cast<size_t>(height) > bits.size()) return PatternBrush(info, bits);
    int64_t ones = 0;
    // Bit 7 of a byte is its leftmost pixel, and padding bits beyond the width are not counted.
    // The order of the rows has no influence on the sum: a checkerboard of 8 x 8 has 32 ones of 64
    // and gives 0.5.
    for (int64_t y = 0; y < height; ++y)
      for (int64_t x = 0; x < w; ++x) ones += (bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
    b.Background = static_cast<double>(ones) / static_cast<double>(w * height);
    return b;
  }
  static TBrushDef PatternBrush(std::span<const uint8_t> info, std::span<const uint8_t> bits) {
    TBitmap pattern;
    TBrushDef b;
    // Middle grey stands in when the pattern cannot be decoded, so the area is still filled.
    b.Color = DecodeDib(info, bits, pattern) ? AverageColor(pattern, 0x808080) : 0x808080;
    return b;
  }

  // ---- saved states ----
  void SaveDC() {
    // Past the limit just the number of saves is kept, as RestoreDC needs the true depth.
    if (FSaved.size() < kMaxSavedStates) FSaved.push_back(FDc);
    else ++FLostSaves;
  }
  void RestoreDC(int32_t n) {
    size_t keep;
    const size_t depth = FSaved.size() + FLostSaves;
    // Negative numbers count back from the latest save, positive ones are levels counted from 1.
    // With three saves, -1 gives keep = 2, the latest state, and 1 gives keep = 0, the first. Zero
    // and levels that do not exist change nothing.
    if (n < 0) {
      if (static_cast<size_t>(-static_cast<int64_t>(n)) > depth) return;
      keep = depth - static_cast<size_t>(-static_cast<int64_t>(n));
    } else {
      if (n == 0 || static_cast<size_t>(n) > depth) return;
      keep = static_cast<size_t>(n) - 1;
    }
    // With 256 states kept and 2 lost, restoring -1 gives keep = 257 and leaves 1 lost save. The
    // state itself stays as it is, and the next restores come down to the kept ones in step with
    // the file.
    if (keep >= FSaved.size()) {  // states that were not kept: only the count goes back
      FLostSaves = keep - FSaved.size();
      return;
    }
    FLostSaves = 0;
    // The copy must come before the resize, which destroys this state and those saved after it.
    // The mapping and the clip may both differ afterwards, hence the two calls below.
    FDc = FSaved[keep];
    FSaved.resize(keep);
    Changed();
    ApplyClip();
  }

  // ---- text ----
  struct TTextItem {
    int CodePage = 0;
    // The character's code in CodePage, which is also the index into the Widths of the font
    // measured for that code page.
    uint8_t Byte = '?';
    double Advance = NAN;  // logical units, NaN: the font's
  };

  std::shared_ptr<const TFontMeasures> Measures(int codePage, double pixels) {
    if (!FFonts) return nullptr;
    const TFontDef& f = FDc.Font;
    const int32_t charSet = codePage == kSymbolCodePage ? SYMBOL_CHARSET : CharSetOfCodePage(codePage);
    const bool bold = f.Weight >= 600;
    const auto px = static_cast<int32_t>(std::clamp(std::round(pixels), 1.0, 4096.0));
    // The key holds what influences the result. The sign of the height belongs to it because the
    // same pixel size is measured differently as a cell height and as an em size.
    const auto key = std::make_tuple(f.Face, charSet, bold, f.Italic, px, f.Height > 0);
    auto it = FFontCache.find(key);
    if (it != FFontCache.end()) return it->second;
    // The whole cache is dropped when full. Text may still hold measures from it, and the shared
    // pointers keep those alive.
    if (FFontCache.size() >= kMaxFontCache) FFontCache.clear();
    TFaceRequest request;
    // A Windows font name has room for 31 characters and the terminating zero.
    request.Family = f.Face.substr(0, 31);
    request.CharSet = charSet;
    request.Bold = bold;
    request.Italic = f.Italic;
    const TResolvedFace face = FFonts->Resolve(request);
    std::shared_ptr<const TFontMeasures> m;
    if (face.Valid()) {
      m = FFonts->Measure(face, px);
      // A positive height is the cell height: the em is smaller by the internal leading.
      if (m && f.Height > 0 && m->Metrics.Height > px) {
        // One step of proportion: if a size of 20 gives a cell 25 high, the em becomes 20 * 20 /
        // 25 = 16, whose cell is about the 20 asked for. The size is held to at least 1.
        const auto em = static_cast<int32_t>(std::max(1L, std::lround(static_cast<double>(px) * px / m->Metrics.Height)));
        m = FFonts->Measure(face, em);
      }
    }
    // A null result is stored as well, so a font that cannot be resolved is not searched for again
    // with each text.
    FFontCache.emplace(key, m);
    return m;
  }

  int FontCodePage() const {
    // 0 stands for a character set without a single-byte code page; ByteItems then goes through
    // Unicode, and other callers fall back on FDocCodePage.
    const int cp = TextCodePageOfCharSet(FDc.Font.CharSet);
    return cp ? cp : 0;
  }

  // Items of Unicode text: each character in the code page that holds it (the font's first).
  void AddUnicode(std::vector<TTextItem>& items, char32_t ch, double advance) {
    TTextItem item;
    item.Advance = advance;
    const int fontCp = FontCodePage();
    // Symbol fonts have their characters at U+F020 to U+F0FF, but files also use the plain byte
    // values. The low byte is the code in both cases: U+F0B7 becomes 0xB7.
    if (fontCp == kSymbolCodePage && (ch < 0x100 || (ch >= 0xF020 && ch <= 0xF0FF))) {
      item.CodePage = kSymbolCodePage;
      item.Byte = static_cast<uint8_t>(ch & 0xFF);
    } else if (ch < 0x20) {
      item.CodePage = fontCp && fontCp != kSymbolCodePage ? fontCp : FDocCodePage;
      item.Byte = static_cast<uint8_t>(ch);
    } else {
      uint8_t byte = '?';
      const int cp = CodePageHolding(ch, fontCp == kSymbolCodePage ? 0 : fontCp, FDocCodePage, byte);
      // A character that no code page holds is still added, as a question mark, so it keeps its
      // place and its advance in the line.
      item.CodePage = cp ? cp : (fontCp ? fontCp : FDocCodePage);
      item.Byte = cp ? byte : '?';
    }
    items.push_back(item);
  }

  // Items of 8-bit text in the font's character set (advances per byte, may be empty).
  std::vector<TTextItem> ByteItems(std::span<const uint8_t> text, const std::vector<double>& dx) {
    std::vector<TTextItem> items;
    const int cp = FontCodePage();
    auto dxOf = [&](size_t i) { return i < dx.size() ? dx[i] : NAN; };
    if (cp) {
      for (size_t i = 0; i < text.size(); ++i) items.push_back({cp, text[i], dxOf(i)});
      return items;
    }
    // Double-byte and other sets: through Unicode, a character's advance the sum of its bytes'.
    TCharSetDecoder decoder(FDc.Font.CharSet);
    std::u32string chars;
    double pending = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      // The advances of bytes that have not yet made a character are collected: a double-byte
      // character whose bytes have 6 and 6 gets 12.
      pending += std::isnan(dxOf(i)) ? 0 : dxOf(i);
      const size_t before = chars.size();
      // Decodes one byte at a time, since this shows which byte completes a character and thus
      // where the collected advance belongs. The decoder keeps a lead byte between the calls.
      decoder.Decode(&text[i], 1, chars);
      for (size_t k = before; k < chars.size(); ++k) {
        AddUnicode(items, chars[k], dx.empty() ? NAN : pending);
        pending = 0;
      }
    }
    return items;
  }

  std::vector<TTextItem> WideItems(std::span<const uint8_t> utf16, size_t count, const std::vector<double>& dx) {
    std::vector<TTextItem> items;
    TReader r(utf16);
    auto dxOf = [&](size_t i) { return i < dx.size() ? dx[i] : NAN; };
    for (size_t i = 0; i < count; ++i) {
      char32_t ch = r.U16(2 * i);
      double advance = dxOf(i);
      // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600. The advances of both halves are added and the second unit is skipped; a half
      // without its partner goes on as it is.
      if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < count) {
        const char32_t low = r.U16(2 * i + 2);
        if (low >= 0xDC00 && low < 0xE000) {
          ch = 0x10000 + ((ch - 0xD800) << 10) + (low - 0xDC00);
          if (!dx.empty()) advance += dxOf(i + 1);
          ++i;
        }
      }
      AddUnicode(items, ch, advance);
    }
    return items;
  }

  // Draws text at (x, y) logical (the current position with TA_UPDATECP), with ExtTextOut's options
  // and rectangle (logical).
  void Text(double x, double y, std::vector<TTextItem> items, uint32_t options, const TRectD* rect) {
    if (FInPath) return;
    const bool updateCp = FDc.TextAlign & TA_UPDATECP;
    if (updateCp) {
      x = FDc.CurX;
      y = FDc.CurY;
    }
    const bool clipped = rect && (options & ETO_CLIPPED);
    // A copy of the whole state, of which RestoreClip takes back just the clip. The change to CurX
    // at the end must survive, so this must not be assigned to FDc as a whole.
    const TDc savedClip = FDc;
    if (rect && (options & ETO_OPAQUE)) {
      const TRectD box = Normalized(MapRect(rect->Left, rect->Top, rect->Right, rect->Bottom));
      FCanvas.FillRect(ToRect(box), FDc.BkColor);
    }
    if (clipped) CombineClip(MapRect(rect->Left, rect->Top, rect->Right, rect->Bottom), RGN_AND);

    const double unitY = UnitY(), unitX = UnitX();
    // The height in canvas pixels. Text less than half a pixel high is not drawn, but an opaque
    // rectangle has been filled by then and the clip is put back before leaving.
    const double height = FDc.Font.Height ? std::fabs(static_cast<double>(FDc.Font.Height)) * unitY : 13;
    const int mainCp = FontCodePage() ? FontCodePage() : FDocCodePage;
    const std::shared_ptr<const TFontMeasures> main =
        items.empty() || !std::isfinite(height) || height < 0.5 ? nullptr : Measures(mainCp, std::min(height, 4096.0));
    if (!main) {
      if (clipped) RestoreClip(savedClip);
      return;
    }

    // Advances in canvas pixels.
    std::vector<std::shared_ptr<const TFontMeasures>> fonts(items.size());
    std::vector<double> advances(items.size());
    double total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      fonts[i] = items[i].CodePage == mainCp ? main : Measures(items[i].CodePage, std::min(height, 4096.0));
      // A character whose own code page has no font is drawn with the main font, using the same
      // byte.
      if (!fonts[i]) fonts[i] = main;
      // The font's widths are already canvas pixels, while an advance from the record is logical
      // and must be scaled. An advance of 0 is a real value that stacks characters, which is why
      // NaN marks the missing ones.
      const double a = std::isnan(items[i].Advance) ? fonts[i]->Widths[items[i].Byte] : items[i].Advance * unitX;
      advances[i] = std::isfinite(a) ? std::clamp(a, -16384.0, 16384.0) : 0;
      total += advances[i];
    }

    double angle = FDc.Font.Escapement / 10.0;
    // Adds the rotation of the world transform, taken from where it sends the x axis. The minus is
    // there because y grows downwards: M11 = 0 and M12 = -1 give 90 degrees, text running upwards.
    if (FEmf && (FDc.World.M12 != 0 || FDc.World.M21 != 0))
      angle += std::atan2(-FDc.World.M12, FDc.World.M11) * 180 / kPi;
    if (!std::isfinite(angle)) angle = 0;
    const double c = std::cos(angle * kPi / 180), s = std::sin(angle * kPi / 180);
    // Unit vectors along the baseline and from it towards the descenders, in canvas pixels: (1, 0)
    // and (0, 1) at 0 degrees, (0, -1) and (1, 0) at 90.
    const TPointF along{c, -s}, down{s, c};

    const TPointF ref = P(x, y);
    // The canvas draws from the left end of the baseline, so the reference point is moved there.
    // For centred text 80 pixels wide, shift is 40; for top alignment with an ascent of 12, drop
    // is 12. Both are applied along the rotated directions, so rotated text aligns as well.
    double shift = 0, drop = 0;
    const uint32_t horizontal = FDc.TextAlign & TA_CENTER;
    if (horizontal == TA_CENTER) shift = total / 2;
    else if (horizontal == TA_RIGHT) shift = total;
    const uint32_t vertical = FDc.TextAlign & TA_BASELINE;
    if (vertical == 0) drop = main->Metrics.Ascent;
    else if (vertical == TA_BOTTOM) drop = -main->Metrics.Descent;
    const TPointF origin{Clamp(ref.X - along.X * shift + down.X * drop), Clamp(ref.Y - along.Y * shift + down.Y * drop)};

    if (FDc.BkMode == OPAQUE && !(options & ETO_OPAQUE)) {
      // The background is a four-cornered figure from ascent to descent over the whole advance,
      // drawn as a path because it turns with the text. It must come before the glyphs, which it
      // would otherwise cover.
      const double a = main->Metrics.Ascent, d = main->Metrics.Descent;
      std::vector<TPointF> box{{origin.X - down.X * a, origin.Y - down.Y * a},
                               {origin.X - down.X * a + along.X * total, origin.Y - down.Y * a + along.Y * total},
                               {origin.X + down.X * d + along.X * total, origin.Y + down.Y * d + along.Y * total},
                               {origin.X + down.X * d, origin.Y + down.Y * d}};
      for (TPointF& p : box) p = {Clamp(p.X), Clamp(p.Y)};
      const TPathFigure fig{4, true};
      TPen none;
      none.Style = TPenStyle::Null;
      TBrush fill;
      fill.Null = false;
      fill.Color = FDc.BkColor;
      FCanvas.DrawPath(box, std::span<const TPathFigure>(&fig, 1), none, fill, false);
    }

    uint32_t decorations = 0;
    if (FDc.Font.Underline) decorations |= tdUnderline;
    if (FDc.Font.StrikeOut) decorations |= tdStrikeOut;
    double at = 0;
    std::vector<uint8_t> bytes;
    std::vector<double> runAdvances;
    // Draws neighbouring items that share a font in one call, starting each run where the widths
    // of the earlier ones end. A change of code page within the line begins a new run.
    for (size_t i = 0; i < items.size();) {
      size_t j = i;
      bytes.clear();
      runAdvances.clear();
      double width = 0;
      while (j < items.size() && fonts[j] == fonts[i]) {
        bytes.push_back(items[j].Byte);
        runAdvances.push_back(advances[j]);
        width += advances[j];
        ++j;
      }
      FCanvas.DrawGlyphsAt(*fonts[i], {Clamp(origin.X + along.X * at), Clamp(origin.Y + along.Y * at)}, angle, bytes,
                           runAdvances, FDc.TextColor, decorations);
      at += width;
      i = j;
    }
    if (clipped) RestoreClip(savedClip);
    // The pixels are turned back into logical units: 60 pixels at 0.5 pixels a unit move the
    // position by 120. The test avoids dividing by 0 when the transform has collapsed.
    if (updateCp && unitX > 0) FDc.CurX += total / unitX;
  }
  void RestoreClip(const TDc& saved) {
    FDc.HasClip = saved.HasClip;
    FDc.Clip = saved.Clip;
    ApplyClip();
  }

  // ---- bitmaps ----
  // Draws a DIB's part (sx, sy, sw, sh; sy from the bottom row when `bottomUpSource` and the DIB is
  // stored bottom-up) over the logical rectangle (x, y, w, h) with a raster operation.
  // `blend`: AlphaBlend's BLENDFUNCTION, 0 for the other records.
  void Bitmap(std::span<const uint8_t> info, std::span<const uint8_t> bits, double x, double y, double w, double h,
              int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop, bool bottomUpSource, uint32_t blend = 0) {
    if (FInPath) return;
    TBitmap bitmap;
    if (info.size() < 12) return;
    const uint32_t headerSize = TReader(info).U32(0);
    const int64_t rawHeight = headerSize == 12 ? TReader(info).U16(6) : TReader(info).I32(8);
    const int64_t rawWidth = headerSize == 12 ? TReader(info).U16(4) : TReader(info).I32(4);
    if (rawWidth <= 0 || rawHeight == 0) return;
    const uint64_t pixels = static_cast<uint64_t>(rawWidth) * static_cast<uint64_t>(rawHeight < 0 ? -rawHeight : rawHeight);
    // The size comes from the header and is charged before decoding, so a header that claims huge
    // dimensions costs no memory. The min keeps the subtraction from going below zero.
    if (pixels > kMaxBitmapPixelsPerPlay - std::min(FBitmapPixels, kMaxBitmapPixelsPerPlay)) return;
    FBitmapPixels += pixels;
    if (!DecodeDib(info, bits, bitmap)) return;
    if (blend) Blend(bitmap, info, bits, rawHeight < 0, blend);
    // Here sy counts from the bottom row, while the decoded bitmap is addressed from the top. For
    // a height of 100, sy = 10 and sh = 20, the part starts at row 70. The sum is done in 64 bits
    // and clamped, since the values come from the file.
    if (bottomUpSource && rawHeight > 0)
      sy = static_cast<int32_t>(std::clamp<int64_t>(int64_t{bitmap.Height} - sy - sh, -(int64_t{1} << 31), (int64_t{1} << 31) - 1));
    TBitmap part = CropBitmap(bitmap, sx, sy, sw, sh);
    if (part.Empty()) return;
    // This byte holds the operation's truth table. The usual pair of a mask and an image works
    // without reading the canvas: white under AND (0x88) and black under OR (0xEE) or XOR (0x66)
    // leave the destination as it is, so those pixels become transparent. The other pixels are
    // copied, inverted for 0x33.
    const uint32_t op = (rop >> 16) & 0xFF;
    for (uint32_t& p : part.Pixels) {
      const uint32_t rgb = p & 0xFFFFFF;
      if ((op == 0x88 && rgb == 0xFFFFFF) || ((op == 0xEE || op == 0x66) && rgb == 0)) p = 0;  // leaves the background
      else if (op == 0x33) p ^= 0xFFFFFF;
    }
    TPointF a = P(x, y), b = P(x + w, y + h);
    // A negative width or a mirrored mapping puts the corners in reverse order. The pixels are
    // mirrored to match, as the destination rectangle needs its edges in order.
    if (a.X > b.X) {
      std::swap(a.X, b.X);
      for (int32_t r = 0; r < part.Height; ++r) {
        auto row = part.Pixels.begin() + static_cast<ptrdiff_t>(r) * part.Width;
        std::reverse(row, row + part.Width);
      }
    }
    if (a.Y > b.Y) {
      std::swap(a.Y, b.Y);
      // Half the height is enough, as each swap settles two rows; with an odd height the middle
      // row stays where it is.
      for (int32_t r = 0; r < part.Height / 2; ++r)
        std::swap_ranges(part.Pixels.begin() + static_cast<ptrdiff_t>(r) * part.Width,
                         part.Pixels.begin() + static_cast<ptrdiff_t>(r + 1) * part.Width,
                         part.Pixels.begin() + static_cast<ptrdiff_t>(part.Height - 1 - r) * part.Width);
    }
    const TRect dest = ToRect({a.X, a.Y, b.X, b.Y});
    if (!dest.Empty()) FCanvas.DrawBitmap(part, dest);
  }
  // AlphaBlend: the fourth byte of 32-bit pixels is their (premultiplied) alpha when the blend says
  // so; the constant alpha applies to every pixel.
  static void Blend(TBitmap& bitmap, std::span<const uint8_t> info, std::span<const uint8_t> bits, bool topDown,
                    uint32_t blend) {
    // The bytes of a BLENDFUNCTION from the lowest up are operation, flags, constant alpha and
    // alpha format, so the constant sits in bits 16 to 23 and the per-pixel flag in bit 24.
    const uint32_t constant = (blend >> 16) & 0xFF;
    const bool perPixel = (blend >> 24) & 1;
    TReader h(info);
    const auto stride = static_cast<size_t>(bitmap.Width) * 4;
    if (perPixel && h.U32(0) >= 40 && h.U16(14) == 32 && stride * static_cast<size_t>(bitmap.Height) <= bits.size()) {
      for (int32_t row = 0; row < bitmap.Height; ++row) {
        const uint8_t* src = bits.data() + stride * static_cast<size_t>(row);
        // Reads the alpha from the raw data, whose first row is the bottom one unless the DIB is
        // stored from the top, and finds the matching row of the decoded bitmap.
        uint32_t* dst = bitmap.Pixels.data() + static_cast<size_t>(topDown ? row : bitmap.Height - 1 - row) * bitmap.Width;
        for (int32_t x = 0; x < bitmap.Width; ++x) {
          const uint32_t a = src[4 * x + 3];
          uint32_t c = dst[x];
          // Divides the premultiplied colour by its alpha: 64 at an alpha of 128 becomes 127.
          // Values larger than the alpha are held at 255, and an alpha of 0 gives 0 instead of a
          // division by zero.
          auto un = [&](int shift) { return a ? std::min<uint32_t>(255, ((c >> shift) & 0xFF) * 255 / a) << shift : 0; };
          dst[x] = a << 24 | un(16) | un(8) | un(0);
        }
      }
    }
    // Scales the alpha each pixel has by now: 255 with a constant of 128 becomes 128. At 255 the
    // constant changes nothing, so the loop is spared.
    if (constant < 255)
      for (uint32_t& p : bitmap.Pixels) p = ((p >> 24) * constant / 255) << 24 | (p & 0xFFFFFF);
  }

  // A raster operation without a source bitmap.
  void PatBlt(double x, double y, double w, double h, uint32_t rop) {
    if (FInPath) return;
    const uint32_t op = (rop >> 16) & 0xFF;
    TBrush brush;
    brush.Null = false;
    // Black and white fills do not use the brush. 0xF0 copies the pattern, and 0x5A, which would
    // combine it with the canvas by XOR, is drawn as a plain copy. Other operations need the
    // pixels underneath and draw nothing.
    if (op == 0x00) brush.Color = 0;
    else if (op == 0xFF) brush.Color = 0xFFFFFF;
    else if (op == 0xF0 || op == 0x5A) brush = CanvasBrush();
    else return;
    if (brush.Null) return;
    std::vector<TPointF> pts{P(x, y), P(x + w, y), P(x + w, y + h), P(x, y + h)};
    const TPathFigure fig{4, true};
    TPen none;
    none.Style = TPenStyle::Null;
    FCanvas.DrawPath(pts, std::span<const TPathFigure>(&fig, 1), none, brush, false);
  }

  // ---- EMF records ----
  // Points of a poly record: count at `at`, points after it (16-bit or 32-bit).
  bool EmfPoints(TReader& r, size_t countAt, bool small, std::vector<std::pair<double, double>>& out) {
    const uint64_t count = r.U32(countAt);
    const size_t size = small ? 4 : 8;
    // The count is compared with the room in the record before memory is reserved for it. The
    // subtraction cannot wrap, because Ok tells that the count's own 4 bytes were there.
    if (!r.Ok() || count > (r.Size() - countAt - 4) / size) return false;
    out.clear();
    out.reserve(static_cast<size_t>(count));
    for (size_t i = 0; i < count; ++i) {
      const size_t at = countAt + 4 + i * size;
      if (small) out.emplace_back(r.I16(at), r.I16(at + 2));
      else out.emplace_back(r.I32(at), r.I32(at + 4));
    }
    return r.Ok();
  }
  std::vector<TPointF> Bezier(double x0, double y0, const std::vector<std::pair<double, double>>& pts, size_t from) {
    std::vector<TPointF> out;
    TPointF p0 = P(x0, y0);
    // Takes the points in threes, two controls and an end that starts the next curve; one or two
    // left over are ignored. The start point is not in the result, so the caller adds it or relies
    // on LineOn to do so.
    for (size_t i = from; i + 2 < pts.size(); i += 3) {
      const TPointF p1 = P(pts[i].first, pts[i].second), p2 = P(pts[i + 1].first, pts[i + 1].second),
                    p3 = P(pts[i + 2].first, pts[i + 2].second);
      Flatten(out, p0, p1, p2, p3);
      p0 = p3;
    }
    return out;
  }

  bool PlayEmf(const TMetafileRecord& rec) {
    // Offsets in r count from after the type and size, 8 bytes into the record. The offsets stored
    // in records for bitmaps, strings and advances count from the record's start, so those go
    // through whole.
    TReader r(FMf.Params(rec));
    TReader whole(FMf.Bytes(rec));
    std::vector<std::pair<double, double>> pts;
    switch (rec.Type) {
      case EMR_HEADER: case EMR_EOF: return true;
      // Accepted without effect here: comments (EMF+ among them) and device settings.
      case EMR_GDICOMMENT: case 13: case 16: case 20: case 21: case 23: case 28: case 48: case 50: case 51: case 52:
      case 58: case 98: case 115: return true;
      case 49: {  // EMR_CREATEPALETTE takes a slot
        // The slot is marked as used although palettes have no effect, so that selecting or
        // deleting its number does no harm to other objects.
        TObject* o = NewObject(r.U32(0), false);
        if (o) o->Kind = TObject::okOther;
        return o != nullptr;
      }
      case EMR_POLYGON: case EMR_POLYGON16: case EMR_POLYLINE: case EMR_POLYLINE16: {
        if (!EmfPoints(r, 16, rec.Type == EMR_POLYGON16 || rec.Type == EMR_POLYLINE16, pts)) return false;
        const bool polygon = rec.Type == EMR_POLYGON || rec.Type == EMR_POLYGON16;
        Shape(Mapped(pts), polygon, polygon);
        return true;
      }
      case EMR_POLYLINETO: case EMR_POLYLINETO16:
        if (!EmfPoints(r, 16, rec.Type == EMR_POLYLINETO16, pts)) return false;
        if (pts.empty()) return true;
        LineOn(Mapped(pts));
        FDc.CurX = pts.back().first;
        FDc.CurY = pts.back().second;
        return true;
      case EMR_POLYBEZIER: case EMR_POLYBEZIER16:
        if (!EmfPoints(r, 16, rec.Type == EMR_POLYBEZIER16, pts)) return false;
        if (pts.empty()) return true;
        {
          std::vector<TPointF> line{P(pts[0].first, pts[0].second)};
          const std::vector<TPointF> rest = Bezier(pts[0].first, pts[0].second, pts, 1);
          line.insert(line.end(), rest.begin(), rest.end());
          Shape(std::move(line), false, false);
        }
        return true;
      case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16:
        if (!EmfPoints(r, 16, rec.Type == EMR_POLYBEZIERTO16, pts)) return false;
        if (pts.size() < 3) return true;
        LineOn(Bezier(FDc.CurX, FDc.CurY, pts, 0));
        // The end of the last complete curve: of 8 points two triples are used, and 8 / 3 * 3 - 1
        // = 5 is the index of the last point drawn.
        FDc.CurX = pts[pts.size() / 3 * 3 - 1].first;
        FDc.CurY = pts[pts.size() / 3 * 3 - 1].second;
        return true;
      case EMR_POLYPOLYGON: case EMR_POLYPOLYGON16: case EMR_POLYPOLYLINE: case EMR_POLYPOLYLINE16: {
        const bool small = rec.Type == EMR_POLYPOLYGON16 || rec.Type == EMR_POLYPOLYLINE16;
        const bool polygon = rec.Type == EMR_POLYPOLYGON || rec.Type == EMR_POLYPOLYGON16;
        const uint64_t polys = r.U32(16), total = r.U32(20);
        const uint64_t size = small ? 4 : 8;
        // Each count is first held below the record's size on its own, so the products in the last
        // comparison stay small enough not to overflow.
        if (!r.Ok() || polys > r.Size() / 4 || total > r.Size() / size || 24 + polys * 4 + total * size > r.Size())
          return false;
        std::vector<TPathFigure> figs;
        uint64_t sum = 0;
        for (uint64_t i = 0; i < polys; ++i) {
          const uint32_t n = r.U32(24 + 4 * i);
          sum += n;
          if (sum > total) return false;
          figs.push_back({n, polygon});
        }
        std::vector<TPointF> mapped;
        const size_t at = static_cast<size_t>(24 + polys * 4);
        // Maps as many points as the figures claim, not the total from the header, since Figures
        // needs the counts and the points to agree. Points beyond the sum are left out.
        for (uint64_t i = 0; i < sum; ++i) {
          const size_t p = at + static_cast<size_t>(i * size);
          mapped.push_back(small ? P(r.I16(p), r.I16(p + 2)) : P(r.I32(p), r.I32(p + 4)));
        }
        if (!r.Ok()) return false;
        Figures(mapped, figs, true, polygon);
        return true;
      }
      case EMR_POLYDRAW: case EMR_POLYDRAW16: return PolyDraw(r, rec.Type == EMR_POLYDRAW16);
      // Cases that change the mapping leave by break, so that the code after the switch marks the
      // transform dirty. The others return directly.
      case EMR_SETWINDOWEXTEX: FDc.WinExtX = r.I32(0); FDc.WinExtY = r.I32(4); break;
      case EMR_SETWINDOWORGEX: FDc.WinOrgX = r.I32(0); FDc.WinOrgY = r.I32(4); break;
      case EMR_SETVIEWPORTEXTEX: FDc.VpExtX = r.I32(0); FDc.VpExtY = r.I32(4); break;
      case EMR_SETVIEWPORTORGEX: FDc.VpOrgX = r.I32(0); FDc.VpOrgY = r.I32(4); break;
      case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: {
        const int32_t xn = r.I32(0), xd = r.I32(4), yn = r.I32(8), yd = r.I32(12);
        if (!r.Ok() || xd == 0 || yd == 0) return false;
        double& ex = rec.Type == EMR_SCALEWINDOWEXTEX ? FDc.WinExtX : FDc.VpExtX;
        double& ey = rec.Type == EMR_SCALEWINDOWEXTEX ? FDc.WinExtY : FDc.VpExtY;
        ex = ex * xn / xd;
        ey = ey * yn / yd;
        break;
      }
      case EMR_SETMAPMODE: {
        const uint32_t mode = r.U32(0);
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return false;
        FDc.MapMode = static_cast<int>(mode);
        break;
      }
      case EMR_SETWORLDTRANSFORM: {
        const TXform x{r.F32(0), r.F32(4), r.F32(8), r.F32(12), r.F32(16), r.F32(20)};
        if (!r.Ok() || !x.Finite()) return false;
        FDc.World = x;
        break;
      }
      case EMR_MODIFYWORLDTRANSFORM: {
        const TXform x{r.F32(0), r.F32(4), r.F32(8), r.F32(12), r.F32(16), r.F32(20)};
        const uint32_t mode = r.U32(24);
        if (!r.Ok() || !x.Finite()) return false;
        // Mode 2 applies the new transform before the current one and mode 3 after it. With a
        // current shift by 10 and a new scale of 2, x = 5 goes to 20 in mode 2 and to 30 in mode
        // 3.
        if (mode == 1) FDc.World = {};
        else if (mode == 2) FDc.World = x.Then(FDc.World);
        else if (mode == 3) FDc.World = FDc.World.Then(x);
        else if (mode == 4) FDc.World = x;
        else return false;
        if (!FDc.World.Finite()) FDc.World = {};
        break;
      }
      case EMR_SETBKMODE: FDc.BkMode = static_cast<int>(r.U32(0)); return r.Ok();
      case EMR_SETPOLYFILLMODE: FDc.FillMode = static_cast<int>(r.U32(0)); return r.Ok();
      case EMR_SETTEXTALIGN: FDc.TextAlign = r.U32(0); return r.Ok();
      case EMR_SETTEXTCOLOR: FDc.TextColor = Color(r.U32(0)); return r.Ok();
      case EMR_SETBKCOLOR: FDc.BkColor = Color(r.U32(0)); return r.Ok();
      case EMR_SETARCDIRECTION: FDc.ArcDirection = static_cast<int>(r.U32(0)); return r.Ok();
      case EMR_MOVETOEX: MoveTo(r.I32(0), r.I32(4)); return r.Ok();
      case EMR_LINETO: {
        const double x = r.I32(0), y = r.I32(4);
        if (!r.Ok()) return false;
        LineOn({P(x, y)});
        FDc.CurX = x;
        FDc.CurY = y;
        return true;
      }
      case EMR_SETPIXELV: Pixel(r.I32(0), r.I32(4), Color(r.U32(8))); return r.Ok();
      case EMR_RECTANGLE: case EMR_ELLIPSE: case EMR_ROUNDRECT: {
        const double l = r.I32(0), t = r.I32(4), rt = r.I32(8), b = r.I32(12);
        if (rec.Type == EMR_ROUNDRECT) {
          const double w = r.I32(16), h = r.I32(20);
          if (!r.Ok()) return false;
          RoundRect(l, t, rt, b, w, h);
        } else {
          if (!r.Ok()) return false;
          if (rec.Type == EMR_RECTANGLE) Rectangle(l, t, rt, b);
          else Ellipse(l, t, rt, b);
        }
        return true;
      }
      case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: {
        double v[8];
        for (int i = 0; i < 8; ++i) v[i] = r.I32(4 * static_cast<size_t>(i));
        if (!r.Ok()) return false;
        if (rec.Type == EMR_ARCTO) {
          const std::vector<TPointF> arc = Mapped(ArcPoints(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], false));
          // Unlike EMR_ARC this draws a line from the current position to the start of the arc,
          // then the arc. The logical end of the arc becomes the new position, so the next line
          // joins it.
          LineOn(arc);
          const auto end = ArcPoints(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], false).back();
          FDc.CurX = end.first;
          FDc.CurY = end.second;
        } else {
          Arc(rec.Type == EMR_ARC ? 0 : rec.Type == EMR_CHORD ? 1 : 2, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        }
        return true;
      }
      case EMR_ANGLEARC: {
        const double cx = r.I32(0), cy = r.I32(4), radius = r.U32(8), start = r.F32(12), sweep = r.F32(16);
        if (!r.Ok() || !std::isfinite(start) || !std::isfinite(sweep)) return false;
        // The start angle is reduced to one turn and the sweep held to a full turn either way, so
        // odd values cannot wind round many times. A negative sweep runs clockwise.
        const double s = std::fmod(start, 360.0) * kPi / 180, e = s + std::clamp(sweep, -360.0, 360.0) * kPi / 180;
        const int n = Steps(std::fabs(e - s) * radius * UnitX() / 3, 2, 360);
        std::vector<TPointF> line;
        for (int i = 0; i <= n; ++i) {
          const double a = s + (e - s) * i / n;
          line.push_back(P(cx + radius * std::cos(a), cy - radius * std::sin(a)));
        }
        LineOn(line);
        FDc.CurX = cx + radius * std::cos(e);
        FDc.CurY = cy - radius * std::sin(e);
        return true;
      }
      case EMR_SAVEDC: SaveDC(); return true;
      case EMR_RESTOREDC: RestoreDC(r.I32(0)); return r.Ok();
      case EMR_SELECTOBJECT: Select(r.U32(0)); return r.Ok();
      case EMR_DELETEOBJECT: Delete(r.U32(0)); return r.Ok();
      case EMR_CREATEPEN: {
        const uint32_t index = r.U32(0), style = r.U32(4);
        const int32_t width = r.I32(8);
        const uint32_t color = r.U32(16);
        if (!r.Ok()) return false;
        TObject* o = NewObject(index, false);
        if (!o) return false;
        o->Kind = TObject::okPen;
        // The width is clamped before abs, because the lowest int32_t has no positive counterpart.
        // Width 0 is the hairline that keeps its thickness at any scale.
        o->Pen = {style, static_cast<double>(std::abs(std::clamp(width, -(1 << 20), 1 << 20))), width == 0, Color(color)};
        return true;
      }
      case EMR_EXTCREATEPEN: {
        const uint32_t index = r.U32(0), style = r.U32(20), width = r.U32(24), brushStyle = r.U32(28), color = r.U32(32);
        if (!r.Ok()) return false;
        TObject* o = NewObject(index, false);
        if (!o) return false;
        o->Kind = TObject::okPen;
        const bool geometric = style & PS_GEOMETRIC;
        // A pen with a null brush draws nothing, so it is stored as a null pen. Here the geometric
        // flag decides whether the width scales, not the width itself as in EMR_CREATEPEN.
        o->Pen = {brushStyle == BS_NULL ? uint32_t{PS_NULL} : style, static_cast<double>(std::min<uint32_t>(width, 1u << 20)),
                  !geometric, Color(color)};
        return true;
      }
      case EMR_CREATEBRUSHINDIRECT: {
        const uint32_t index = r.U32(0), style = r.U32(4), color = r.U32(8), hatch = r.U32(12);
        if (!r.Ok()) return false;
        TObject* o = NewObject(index, false);
        if (!o) return false;
        o->Kind = TObject::okBrush;
        o->Brush = {style == BS_HATCHED || style == BS_NULL ? style : uint32_t{BS_SOLID}, Color(color), hatch};
        return true;
      }
      case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: {
        const uint32_t index = r.U32(0), offBmi = r.U32(8), cbBmi = r.U32(12), offBits = r.U32(16), cbBits = r.U32(20);
        if (!r.Ok()) return false;
        TObject* o = NewObject(index, false);
        if (!o) return false;
        o->Kind = TObject::okBrush;
        const auto info = whole.Sub(offBmi, cbBmi), bits = whole.Sub(offBits, cbBits);
        o->Brush = rec.Type == EMR_CREATEMONOBRUSH ? MonoBrush(info, bits) : PatternBrush(info, bits);
        return true;
      }
      case EMR_EXTCREATEFONTINDIRECTW: {
        const uint32_t index = r.U32(0);
        // A LOGFONTW takes 92 bytes: 28 of numbers and flags, then 32 UTF-16 units of name.
        // Testing it before NewObject leaves the slot untouched when the record is too short, and
        // the reads below cannot miss.
        if (!r.Has(4, 92)) return false;
        TObject* o = NewObject(index, false);
        if (!o) return false;
        o->Kind = TObject::okFont;
        TFontDef& f = o->Font;
        f.Height = r.I32(4);
        f.Escapement = r.I32(12);
        f.Weight = r.I32(20);
        f.Italic = r.U8(24);
        f.Underline = r.U8(25);
        f.StrikeOut = r.U8(26);
        f.CharSet = r.U8(27);
        f.Face.clear();
        for (size_t i = 0; i < 32; ++i) {
          const char32_t ch = r.U16(32 + 2 * i);
          if (!ch) break;
          uint8_t byte;
          // The name is kept as bytes of code page 1252, with a question mark for characters
          // outside it.
          f.Face.push_back(ch < 0x80 ? static_cast<char>(ch) : ByteOfChar(1252, ch, byte) ? static_cast<char>(byte) : '?');
        }
        if (f.Face.empty()) f.Face = "Arial";
        return true;
      }
      case EMR_BEGINPATH: BeginPath(); return true;
      // The points stay until a record draws them, clips with them, drops them or begins another
      // path.
      case EMR_ENDPATH: FInPath = false; EndFigure(); return true;
      case EMR_CLOSEFIGURE: CloseFigure(); return true;
      case EMR_ABORTPATH: FInPath = false; FPathPoints.clear(); FPathFigures.clear(); return true;
      // Curves are already turned into lines when they enter the path, so flattening has nothing
      // left to do. Widening is accepted without changing the path.
      case EMR_FLATTENPATH: case EMR_WIDENPATH: return true;
      case EMR_FILLPATH: DrawThePath(false, true); return true;
      case EMR_STROKEPATH: DrawThePath(true, false); return true;
      case EMR_STROKEANDFILLPATH: DrawThePath(true, true); return true;
      case EMR_SELECTCLIPPATH: {
        const uint32_t mode = r.U32(0);
        if (!r.Ok() || FInPath) return false;
        // The clip is the box around the path, as the clip is one rectangle. The points are canvas
        // pixels already and need no mapping.
        if (!FPathPoints.empty()) CombineClip(Bounds(FPathPoints), mode);
        FPathPoints.clear();
        FPathFigures.clear();
        return true;
      }
      case EMR_INTERSECTCLIPRECT: case EMR_EXCLUDECLIPRECT: {
        const TRectD box = MapRect(r.I32(0), r.I32(4), r.I32(8), r.I32(12));
        if (!r.Ok()) return false;
        CombineClip(box, rec.Type == EMR_INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF);
        return true;
      }
      case EMR_OFFSETCLIPRGN: {
        // The difference of two mapped points is the offset in canvas pixels; the origins cancel
        // out and just scale and rotation remain. Without a clip there is nothing to move.
        const TPointF a = P(0, 0), b = P(r.I32(0), r.I32(4));
        if (!r.Ok()) return false;
        if (FDc.HasClip) {
          FDc.Clip = {FDc.Clip.Left + b.X - a.X, FDc.Clip.Top + b.Y - a.Y, FDc.Clip.Right + b.X - a.X,
                      FDc.Clip.Bottom + b.Y - a.Y};
          ApplyClip();
        }
        return true;
      }
      case EMR_EXTSELECTCLIPRGN: {
        const uint32_t size = r.U32(0), mode = r.U32(4);
        if (!r.Ok()) return false;
        // The header of a region takes 32 bytes, so a smaller size means that no region follows.
        // With RGN_COPY this removes the clip, and with the other modes it makes no sense.
        if (size < 32) {
          if (mode != RGN_COPY) return false;
          FDc.HasClip = false;
          ApplyClip();
          return true;
        }
        TReader rgn(r.Sub(8, size));
        const uint64_t count = rgn.U32(8);
        if (!rgn.Ok() || count > (rgn.Size() - 32) / 16) return false;
        TRectD box{};
        for (uint64_t i = 0; i < count; ++i) {
          const size_t at = static_cast<size_t>(32 + 16 * i);
          // Region data are in device units, so the window and world transforms must not be
          // applied, just the step from the reference device to the destination. The rectangles
          // are then merged into the box around them.
          const TPointF a = FToDest.Apply(rgn.I32(at), rgn.I32(at + 4)), b = FToDest.Apply(rgn.I32(at + 8), rgn.I32(at + 12));
          const TRectD one = Normalized({a.X, a.Y, b.X, b.Y});
          box = i == 0 ? one
                       : TRectD{std::min(box.Left, one.Left), std::min(box.Top, one.Top), std::max(box.Right, one.Right),
                                std::max(box.Bottom, one.Bottom)};
        }
        CombineClip({Clamp(box.Left), Clamp(box.Top), Clamp(box.Right), Clamp(box.Bottom)}, mode);
        return true;
      }
      case EMR_EXTTEXTOUTW: case EMR_EXTTEXTOUTA: return EmfText(rec, whole, rec.Type == EMR_EXTTEXTOUTW);
      case EMR_STRETCHDIBITS: {
        const int32_t x = r.I32(16), y = r.I32(20), sx = r.I32(24), sy = r.I32(28), sw = r.I32(32), sh = r.I32(36);
        const uint32_t offBmi = r.U32(40), cbBmi = r.U32(44), offBits = r.U32(48), cbBits = r.U32(52), rop = r.U32(60);
        const int32_t w = r.I32(64), h = r.I32(68);
        if (!r.Ok()) return false;
        // A blit without a source is a fill with the current brush or with plain black or white,
        // depending on the operation.
        if (cbBmi == 0) {
          PatBlt(x, y, w, h, rop);
          return true;
        }
        const auto info = whole.Sub(offBmi, cbBmi), bits = whole.Sub(offBits, cbBits);
        if (!whole.Ok()) return false;
        Bitmap(info, bits, x, y, w, h, sx, sy, sw, sh, rop, true);
        return true;
      }
      case EMR_BITBLT: case EMR_STRETCHBLT: {
        const int32_t x = r.I32(16), y = r.I32(20), w = r.I32(24), h = r.I32(28);
        const uint32_t rop = r.U32(32);
        const int32_t sx = r.I32(36), sy = r.I32(40);
        const uint32_t offBmi = r.U32(76), cbBmi = r.U32(80), offBits = r.U32(84), cbBits = r.U32(88);
        if (!r.Ok()) return false;
        if (cbBmi == 0) {
          PatBlt(x, y, w, h, rop);
          return true;
        }
        // BitBlt does not scale, so the source has the size of the destination; EMR_STRETCHBLT
        // carries a size of its own in two more fields.
        int32_t sw = w, sh = h;
        if (rec.Type == EMR_STRETCHBLT) {
          sw = r.I32(92);
          sh = r.I32(96);
          if (!r.Ok()) return false;
        }
        const auto info = whole.Sub(offBmi, cbBmi), bits = whole.Sub(offBits, cbBits);
        if (!whole.Ok()) return false;
        Bitmap(info, bits, x, y, w, h, sx, sy, sw, sh, rop, false);
        return true;
      }
      case EMR_ALPHABLEND: {
        const int32_t x = r.I32(16), y = r.I32(20), w = r.I32(24), h = r.I32(28);
        const uint32_t blend = r.U32(32);
        const int32_t sx = r.I32(36), sy = r.I32(40);
        const uint32_t offBmi = r.U32(76), cbBmi = r.U32(80), offBits = r.U32(84), cbBits = r.U32(88);
        const int32_t sw = r.I32(92), sh = r.I32(96);
        if (!r.Ok() || cbBmi == 0) return false;
        const auto info = whole.Sub(offBmi, cbBmi), bits = whole.Sub(offBits, cbBits);
        if (!whole.Ok()) return false;
        // The added top bit keeps the value from being 0, which Bitmap takes as no blending, even
        // when the constant alpha and the format are 0. Blend does not look at that bit.
        Bitmap(info, bits, x, y, w, h, sx, sy, sw, sh, 0x00CC0020, false, blend | 0x80000000u);
        return true;
      }
      case EMR_SETDIBITSTODEVICE: {
        const int32_t x = r.I32(16), y = r.I32(20), sx = r.I32(24), sy = r.I32(28), sw = r.I32(32), sh = r.I32(36);
        const uint32_t offBmi = r.U32(40), cbBmi = r.U32(44), offBits = r.U32(48), cbBits = r.U32(52);
        if (!r.Ok()) return false;
        const auto info = whole.Sub(offBmi, cbBmi), bits = whole.Sub(offBits, cbBits);
        if (!whole.Ok()) return false;
        Bitmap(info, bits, x, y, sw, sh, sx, sy, sw, sh, 0x00CC0020, true);
        return true;
      }
      default: return false;
    }
    if (!r.Ok()) return false;
    Changed();
    return true;
  }

  bool PolyDraw(TReader& r, bool small) {
    std::vector<std::pair<double, double>> pts;
    if (!EmfPoints(r, 16, small, pts)) return false;
    const size_t typesAt = 20 + pts.size() * (small ? 4 : 8);
    // One type byte for each point follows the points, so the list starts at 20 + 4 or 8 bytes a
    // point. It is checked as a whole before the loop.
    if (!r.Has(typesAt, pts.size())) return false;
    for (size_t i = 0; i < pts.size(); ++i) {
      const uint8_t type = r.U8(typesAt + i);
      const auto [x, y] = pts[i];
      switch (type & 0x06) {
        case 6: MoveTo(x, y); break;  // PT_MOVETO
        case 2: LineOn({P(x, y)}); FDc.CurX = x; FDc.CurY = y; break;  // PT_LINETO
        case 4:  // PT_BEZIERTO, three points
          // A curve needs this point and the next two; i then skips the two used here. If the list
          // ends too early, nothing is drawn for it and the position stays.
          if (i + 2 < pts.size()) {
            std::vector<std::pair<double, double>> three(pts.begin() + static_cast<ptrdiff_t>(i),
                                                          pts.begin() + static_cast<ptrdiff_t>(i) + 3);
            LineOn(Bezier(FDc.CurX, FDc.CurY, three, 0));
            FDc.CurX = three[2].first;
            FDc.CurY = three[2].second;
            i += 2;
          }
          break;
        default: break;
      }
      if (type & 1) CloseFigure();
    }
    return true;
  }

  bool EmfText(const TMetafileRecord& rec, TReader& whole, bool wide) {
    TReader r(FMf.Params(rec));
    const double x = r.I32(28), y = r.I32(32);
    const uint32_t count = r.U32(36), offString = r.U32(40), options = r.U32(44);
    const TRectD rect{static_cast<double>(r.I32(48)), static_cast<double>(r.I32(52)), static_cast<double>(r.I32(56)),
                      static_cast<double>(r.I32(60))};
    const uint32_t offDx = r.U32(64);
    if (!r.Ok()) return false;
    // A rectangle counts when an option uses it and it has an area; otherwise Text gets null and
    // neither fills nor clips.
    const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) && rect.Right > rect.Left && rect.Bottom > rect.Top;
    // Text fills the opaque rectangle itself, but it is not called without characters or with
    // glyph indices, so the fill is done here for those. Files use this as a cheap way to paint a
    // rectangle.
    if (hasRect && (options & ETO_OPAQUE) && (count == 0 || (options & ETO_GLYPH_INDEX)))
      FCanvas.FillRect(ToRect(Normalized(MapRect(rect.Left, rect.Top, rect.Right, rect.Bottom))), FDc.BkColor);
    // Glyph indices are not drawn (the rectangle is).
    if (count == 0 || (options & ETO_GLYPH_INDEX)) return count == 0;
    const uint64_t bytes = static_cast<uint64_t>(count) * (wide ? 2 : 1);
    const std::span<const uint8_t> text = whole.Sub(offString, bytes);
    if (!whole.Ok()) return false;
    std::vector<double> dx;
    if (offDx && count) {
      // With ETO_PDY the array holds pairs of x and y advances, 8 bytes for each character, of
      // which the x part is used.
      const uint64_t per = options & ETO_PDY ? 8 : 4;
      TReader d(whole.Sub(offDx, count * per));
      // Advances that do not fit in the record are left out, and the text is drawn with the font's
      // own widths instead of being refused.
      if (whole.Ok())
        for (uint32_t i = 0; i < count; ++i) dx.push_back(d.I32(i * per));
    }
    Text(x, y, wide ? WideItems(text, count, dx) : ByteItems(text, dx), options, hasRect ? &rect : nullptr);
    return true;
  }

  // ---- WMF records ----
  bool PlayWmf(const TMetafileRecord& rec) {
    TReader r(FMf.Params(rec));
    const size_t words = r.Size() / 2;
    auto w = [&](size_t i) { return static_cast<double>(r.W(i)); };
    // Whether a blit record carries no bitmap (its size is fixed by its function number).
    const bool noBitmap = rec.Size / 2 == (rec.Type >> 8) + 3;
    switch (rec.Type) {
      case META_EOF: return true;
      // Accepted without effect: the viewport (the destination is the viewport), device settings,
      // palettes, escapes.
      case 0x020D: case 0x020E: case 0x0211: case 0x0412: case 0x0104: case 0x0107: case 0x0108: case 0x020A:
      case 0x0231: case 0x0234: case 0x0035: case 0x0037: case 0x0139: case 0x0436: case 0x0626: return true;
      // WMF parameters are stored last argument first, so y comes before x here, and a rectangle
      // reads as bottom, right, top, left from w(0) to w(3).
      case META_SETWINDOWORG: FDc.WinOrgY = w(0); FDc.WinOrgX = w(1); break;
      case META_SETWINDOWEXT: FDc.WinExtY = w(0); FDc.WinExtX = w(1); break;
      case META_OFFSETWINDOWORG: FDc.WinOrgY += w(0); FDc.WinOrgX += w(1); break;
      case META_SCALEWINDOWEXT: {
        const double yd = w(0), yn = w(1), xd = w(2), xn = w(3);
        if (!r.Ok() || xd == 0 || yd == 0) return false;
        FDc.WinExtX = FDc.WinExtX * xn / xd;
        FDc.WinExtY = FDc.WinExtY * yn / yd;
        break;
      }
      case META_SETMAPMODE: {
        const int mode = r.W(0);
        if (!r.Ok()) return false;
        // Since the window is stretched over the destination in any case, the other modes need no
        // unit sizes of their own; only MM_ISOTROPIC matters, as it keeps the proportions.
        FDc.MapMode = mode == MM_ISOTROPIC ? MM_ISOTROPIC : MM_ANISOTROPIC;
        break;
      }
      case META_SETBKMODE: FDc.BkMode = r.W(0); return r.Ok();
      case META_SETPOLYFILLMODE: FDc.FillMode = r.W(0); return r.Ok();
      case META_SETTEXTALIGN: FDc.TextAlign = r.U16(0); return r.Ok();
      case META_SETTEXTCOLOR: FDc.TextColor = Color(r.U32(0)); return r.Ok();
      case META_SETBKCOLOR: FDc.BkColor = Color(r.U32(0)); return r.Ok();
      case META_MOVETO: MoveTo(w(1), w(0)); return r.Ok();
      case META_LINETO: {
        const double x = w(1), y = w(0);
        if (!r.Ok()) return false;
        LineOn({P(x, y)});
        FDc.CurX = x;
        FDc.CurY = y;
        return true;
      }
      case META_SETPIXEL: Pixel(w(3), w(2), Color(r.U32(0))); return r.Ok();
      case META_RECTANGLE: case META_ELLIPSE:
        if (words < 4) return false;
        if (rec.Type == META_RECTANGLE) Rectangle(w(3), w(2), w(1), w(0));
        else Ellipse(w(3), w(2), w(1), w(0));
        return true;
      case META_ROUNDRECT:
        if (words < 6) return false;
        RoundRect(w(5), w(4), w(3), w(2), w(1), w(0));
        return true;
      case META_ARC: case META_PIE: case META_CHORD:
        if (words < 8) return false;
        Arc(rec.Type == META_ARC ? 0 : rec.Type == META_CHORD ? 1 : 2, w(7), w(6), w(5), w(4), w(3), w(2), w(1), w(0));
        return true;
      case META_POLYGON: case META_POLYLINE: {
        const size_t n = static_cast<uint16_t>(r.W(0));
        // One word for the count and two for each point: 3 points need 7 words. The test comes
        // before the points are mapped.
        if (!r.Ok() || 1 + 2 * n > words) return false;
        std::vector<TPointF> pts;
        for (size_t i = 0; i < n; ++i) pts.push_back(P(w(1 + 2 * i), w(2 + 2 * i)));
        Shape(std::move(pts), rec.Type == META_POLYGON, rec.Type == META_POLYGON);
        return true;
      }
      case META_POLYPOLYGON: {
        const size_t polys = static_cast<uint16_t>(r.W(0));
        if (!r.Ok() || 1 + polys > words) return false;
        std::vector<TPathFigure> figs;
        size_t total = 0;
        for (size_t i = 0; i < polys; ++i) {
          const uint16_t n = static_cast<uint16_t>(r.W(1 + i));
          total += n;
          figs.push_back({n, true});
        }
        if (1 + polys + 2 * total > words) return false;
        std::vector<TPointF> pts;
        for (size_t i = 0; i < total; ++i) pts.push_back(P(w(1 + polys + 2 * i), w(2 + polys + 2 * i)));
        Figures(pts, figs, true, true);
        return true;
      }
      case META_SAVEDC: SaveDC(); return true;
      case META_RESTOREDC: RestoreDC(r.W(0)); return r.Ok();
      case META_SELECTOBJECT: Select(static_cast<uint16_t>(r.W(0))); return r.Ok();
      case META_DELETEOBJECT: Delete(static_cast<uint16_t>(r.W(0))); return r.Ok();
      case META_SELECTCLIPREGION: {
        const uint16_t index = static_cast<uint16_t>(r.W(0));
        if (!r.Ok()) return false;
        // An index that does not name a region takes the clip away, which is how a file goes back
        // to drawing in the whole picture.
        if (index < FObjects.size() && FObjects[index].Kind == TObject::okRegion) {
          Select(index);
        } else {
          FDc.HasClip = false;
          ApplyClip();
        }
        return true;
      }
      case META_CREATEPENINDIRECT: {
        // The slot is taken before the fields are read and stays taken when they are damaged.
        // Otherwise the objects created later would get numbers one lower than the file expects.
        TObject* o = NewObject(0, true);
        if (!o) return false;
        o->Kind = TObject::okPen;
        const uint16_t style = r.U16(0);
        const int16_t width = r.I16(2);
        o->Pen = {style, static_cast<double>(std::abs(width)), width == 0, Color(r.U32(6))};
        if (!r.Ok()) o->Pen = {};  // the slot is taken all the same
        return r.Ok();
      }
      case META_CREATEBRUSHINDIRECT: {
        TObject* o = NewObject(0, true);
        if (!o) return false;
        o->Kind = TObject::okBrush;
        const uint16_t style = r.U16(0);
        const uint32_t color = r.U32(2);
        const uint16_t hatch = r.U16(6);
        o->Brush = {style == BS_HATCHED || style == BS_NULL ? style : uint32_t{BS_SOLID}, Color(color), hatch};
        if (!r.Ok()) o->Brush = {};
        return r.Ok();
      }
      case META_CREATEFONTINDIRECT: {
        TObject* o = NewObject(0, true);
        if (!o) return false;
        o->Kind = TObject::okFont;
        TFontDef& f = o->Font;
        f.Height = r.I16(0);
        f.Escapement = r.I16(4);
        f.Weight = r.I16(8);
        f.Italic = r.U8(10);
        f.Underline = r.U8(11);
        f.StrikeOut = r.U8(12);
        f.CharSet = r.U8(13);
        f.Face.clear();
        // The name starts at byte 18 and may be cut short by the end of the record, so the loop
        // stops at a zero, at 32 bytes or at the end, whichever comes first.
        for (size_t i = 18; i < r.Size() && i < 18 + 32; ++i) {
          const uint8_t ch = r.U8(i);
          if (!ch) break;
          f.Face.push_back(static_cast<char>(ch));
        }
        if (f.Face.empty()) f.Face = "Arial";
        // A damaged font becomes the default one in its slot, so selecting it still gives usable
        // text.
        if (!r.Ok()) f = {};
        return r.Ok();
      }
      case META_DIBCREATEPATTERNBRUSH: {
        TObject* o = NewObject(0, true);
        if (!o) return false;
        o->Kind = TObject::okBrush;
        const uint16_t style = r.U16(0);
        o->Brush = {BS_SOLID, 0x808080, 0};
        // The pattern is decoded when it is a packed DIB, which follows the two words of style and
        // usage. In the other case the grey set above stays.
        if (style != BS_PATTERN && r.Size() > 4) {
          TBitmap pattern;
          if (DecodePackedDib(r.Sub(4, r.Size() - 4), pattern)) o->Brush.Color = AverageColor(pattern, 0x808080);
        }
        return true;
      }
      case META_CREATEPATTERNBRUSH: case META_CREATEPALETTE: {
        TObject* o = NewObject(0, true);
        if (!o) return false;
        o->Kind = rec.Type == META_CREATEPALETTE ? TObject::okOther : TObject::okBrush;
        o->Brush = {BS_SOLID, 0x808080, 0};
        return true;
      }
      case META_CREATEREGION: {
        TObject* o = NewObject(0, true);
        if (!o) return false;
        o->Kind = TObject::okRegion;
        // Takes just the bounds from the region's header, so a region of another shape clips to
        // the box around it.
        o->Region = {w(7), w(8), w(9), w(10)};
        if (!r.Ok()) o->Kind = TObject::okOther;
        return r.Ok();
      }
      case META_INTERSECTCLIPRECT: case META_EXCLUDECLIPRECT: {
        if (words < 4) return false;
        CombineClip(MapRect(w(3), w(2), w(1), w(0)), rec.Type == META_INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF);
        return true;
      }
      case META_OFFSETCLIPRGN: {
        if (words < 2) return false;
        const TPointF a = P(0, 0), b = P(w(1), w(0));
        if (FDc.HasClip) {
          FDc.Clip = {FDc.Clip.Left + b.X - a.X, FDc.Clip.Top + b.Y - a.Y, FDc.Clip.Right + b.X - a.X,
                      FDc.Clip.Bottom + b.Y - a.Y};
          ApplyClip();
        }
        return true;
      }
      case META_TEXTOUT: {
        const size_t n = static_cast<uint16_t>(r.W(0));
        // The string is padded to a whole word and the position follows it: with 5 characters it
        // takes 6 bytes, so y is at byte 8 and x at byte 10.
        const size_t padded = (n + 1) & ~size_t{1};
        if (!r.Ok() || 2 + padded + 4 > r.Size()) return false;
        const double y = r.I16(2 + padded), x = r.I16(4 + padded);
        Text(x, y, ByteItems(r.Sub(2, n), {}), 0, nullptr);
        return true;
      }
      case META_EXTTEXTOUT: {
        const double y = w(0), x = w(1);
        const size_t n = static_cast<uint16_t>(r.W(2));
        const uint16_t options = r.U16(6);
        if (!r.Ok()) return false;
        // The text follows four words of position, count and options, and comes 8 bytes later when
        // the record has a rectangle, which it does when one of the two options is set.
        size_t at = 8;
        TRectD rect;
        const bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
        if (hasRect) {
          rect = {static_cast<double>(r.I16(8)), static_cast<double>(r.I16(10)), static_cast<double>(r.I16(12)),
                  static_cast<double>(r.I16(14))};
          at = 16;
        }
        const std::span<const uint8_t> text = r.Sub(at, n);
        if (!r.Ok()) return false;
        std::vector<double> dx;
        const size_t dxAt = at + ((n + 1) & ~size_t{1});
        // The advances are optional and used when the complete array is there; with none, dx stays
        // empty and the font's widths apply.
        if (r.Has(dxAt, 2 * n))
          for (size_t i = 0; i < n; ++i) dx.push_back(r.I16(dxAt + 2 * i));
        if (hasRect && (options & ETO_OPAQUE) && (n == 0 || (options & ETO_GLYPH_INDEX)))
          FCanvas.FillRect(ToRect(Normalized(MapRect(rect.Left, rect.Top, rect.Right, rect.Bottom))), FDc.BkColor);
        if (n == 0 || (options & ETO_GLYPH_INDEX)) return n == 0;
        Text(x, y, ByteItems(text, dx), options, hasRect ? &rect : nullptr);
        return true;
      }
      case META_PATBLT:
        if (words < 6) return false;
        PatBlt(w(5), w(4), w(3), w(2), r.U32(0));
        return true;
      case META_BITBLT: case META_STRETCHBLT:
        // Device-dependent bitmaps are not drawn; without one these are pattern fills.
        if (!noBitmap) return false;
        if (rec.Type == META_BITBLT && words >= 9) PatBlt(w(8), w(7), w(6), w(5), r.U32(0));
        else if (rec.Type == META_STRETCHBLT && words >= 11) PatBlt(w(10), w(9), w(8), w(7), r.U32(0));
        else return false;
        return true;
      case META_DIBBITBLT: {
        // The high byte of the function number is the count of parameter words without a bitmap,
        // and the size and type take 3 more: 0x0940 gives 9 + 3 = 12 words. This form has one
        // unused word before the sizes, which is why its indexes are one higher than those with a
        // bitmap.
        if (noBitmap) {
          if (words < 9) return false;
          PatBlt(w(8), w(7), w(6), w(5), r.U32(0));
          return true;
        }
        if (words < 8) return false;
        const auto dib = r.Sub(16, r.Size() - 16);
        return WmfDib(dib, w(7), w(6), w(5), w(4), static_cast<int32_t>(w(3)), static_cast<int32_t>(w(2)),
                      static_cast<int32_t>(w(5)), static_cast<int32_t>(w(4)), r.U32(0), false);
      }
      case META_DIBSTRETCHBLT: {
        if (noBitmap) {
          if (words < 11) return false;
          PatBlt(w(10), w(9), w(8), w(7), r.U32(0));
          return true;
        }
        if (words < 10) return false;
        const auto dib = r.Sub(20, r.Size() - 20);
        return WmfDib(dib, w(9), w(8), w(7), w(6), static_cast<int32_t>(w(5)), static_cast<int32_t>(w(4)),
                      static_cast<int32_t>(w(3)), static_cast<int32_t>(w(2)), r.U32(0), false);
      }
      case META_STRETCHDIB: {
        if (words < 11) return false;
        // The DIB starts right after the 11 parameter words, at byte 22. The third word, w(2),
        // tells how its colours are given and is not used.
        const auto dib = r.Sub(22, r.Size() - 22);
        return WmfDib(dib, w(10), w(9), w(8), w(7), static_cast<int32_t>(w(6)), static_cast<int32_t>(w(5)),
                      static_cast<int32_t>(w(4)), static_cast<int32_t>(w(3)), r.U32(0), true);
      }
      case META_SETDIBTODEV: {
        if (words < 9) return false;
        const auto dib = r.Sub(18, r.Size() - 18);
        // This function does not scale, so the same width and height serve for the source and the
        // destination, and the operation is a plain copy.
        return WmfDib(dib, w(8), w(7), w(6), w(5), static_cast<int32_t>(w(4)), static_cast<int32_t>(w(3)),
                      static_cast<int32_t>(w(6)), static_cast<int32_t>(w(5)), 0x00CC0020, true);
      }
      default: return false;
    }
    if (!r.Ok()) return false;
    Changed();
    return true;
  }

  bool WmfDib(std::span<const uint8_t> dib, double x, double y, double w, double h, int32_t sx, int32_t sy, int32_t sw,
              int32_t sh, uint32_t rop, bool bottomUpSource) {
    // A packed DIB has its pixels directly behind the header and colours, so the size of that
    // first part is where to cut. A size of 0 means a header that cannot be used, and the record
    // counts as skipped.
    const size_t infoSize = DibInfoSize(dib);
    if (!infoSize) return false;
    Bitmap(dib.subspan(0, infoSize), dib.subspan(infoSize), x, y, w, h, sx, sy, sw, sh, rop, bottomUpSource);
    return true;
  }

  const TMetafile& FMf;
  ICanvas& FCanvas;
  TRect FDest;
  const TMetafilePlayOptions& FOptions;
  IFontBackend* FFonts = nullptr;
  int FDocCodePage = 1252;
  bool FEmf = true;
  // Used when the EMF header gives no usable device size: 96 pixels to an inch of 25.4 mm.
  double FPxPerMmX = 96 / 25.4, FPxPerMmY = 96 / 25.4;
  TXform FToDest;
  TDc FDc;
  std::vector<TDc> FSaved;
  // Saves made beyond kMaxSavedStates. They lie above the ones in FSaved, so restores use them up
  // first.
  size_t FLostSaves = 0;
  std::vector<TObject> FObjects;
  TXform FMap;
  bool FMapDirty = true;
  TRectD FBase;
  // The rectangle last given to the canvas, after rounding; ApplyClip compares with it.
  TRect FApplied;
  bool FClipSet = false;
  // FFigureOpen says that the last figure of the path may still be lengthened by LineOn. It has a
  // meaning only while FInPath is true.
  bool FInPath = false, FFigureOpen = false;
  std::vector<TPointF> FPathPoints;
  std::vector<TPathFigure> FPathFigures;
  uint64_t FBitmapPixels = 0;
  std::map<std::tuple<std::string, int32_t, bool, bool, int32_t, bool>, std::shared_ptr<const TFontMeasures>> FFontCache;
};

}  // namespace

TMetafilePlayResult PlayMetafile(const TMetafile& metafile, ICanvas& canvas, const TRect& dest,
                                 const TMetafilePlayOptions& options) {
  // A metafile that has not been parsed has no records; leaving here avoids setting up a player
  // for nothing.
  if (metafile.Records().empty()) return {};
  // The enhanced metafile carried inside a WMF takes its place completely: it is fitted to the
  // same destination with its own frame, and the counts returned are those of its records.
  if (const TMetafile* embedded = metafile.Embedded()) return PlayMetafile(*embedded, canvas, dest, options);
  TPlayer player(metafile, canvas, dest, options);
  return player.Play();
}

}  // namespace qm
