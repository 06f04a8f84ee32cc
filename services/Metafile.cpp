/*
 * Parses WMF and EMF data into a list of records that point into an owned copy of the bytes, and
 * works out the picture's frame and natural size. Parse resets the state and picks the format; the
 * format's parser then checks each record's size before storing it, which is what lets Bytes and
 * Params slice without checks of their own. For a WMF the frame and the embedded EMF are derived
 * from the finished record list, so they come last. NaturalSize reads the results of a successful
 * Parse.
 */
#include "services/Metafile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kPlaceableSize = 22;
constexpr size_t kWmfHeaderSize = 18;
constexpr size_t kEmfMinHeader = 88;
constexpr uint16_t kMfComment = 0x000F;
constexpr uint32_t kEmbeddedEmfId = 0x43464D57;  // "WMFC"
constexpr size_t kEmbeddedEmfHead = 38;         // escape function .. EMF data size

// These readers assemble little-endian values byte by byte, so alignment does not matter. They
// check no bounds; the caller must have done so.
uint16_t U16(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }
int16_t I16(std::span<const uint8_t> d, size_t at) { return static_cast<int16_t>(U16(d, at)); }
uint32_t U32(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 | static_cast<uint32_t>(d[at + 2]) << 16 |
         static_cast<uint32_t>(d[at + 3]) << 24;
}
int32_t I32(std::span<const uint8_t> d, size_t at) { return static_cast<int32_t>(U32(d, at)); }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// The negated test makes NaN degenerate as well. A mirrored rectangle with negative width or
// height passes if it is large enough.
bool Degenerate(const TRectD& r) {
  return !(std::fabs(r.Width()) >= 1e-9 && std::fabs(r.Height()) >= 1e-9 && std::isfinite(r.Width()) &&
           std::isfinite(r.Height()));
}

// The extent of the coordinates of a WMF's drawing records.
class TExtent {
public:
  void Add(double x, double y) {
    FEmpty = false;
    FRect.Left = std::min(FRect.Left, x);
    FRect.Right = std::max(FRect.Right, x);
    FRect.Top = std::min(FRect.Top, y);
    FRect.Bottom = std::max(FRect.Bottom, y);
  }
  bool Empty() const { return FEmpty; }
  const TRectD& Rect() const { return FRect; }

private:
  bool FEmpty = true;
  // Starts inside out so that the first Add sets all four sides; the rectangle has no meaning
  // while Empty is true.
  TRectD FRect{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
               std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
};

}  // namespace

// Looks only at the leading bytes, so data accepted here can still fail in Parse.
bool TMetafile::LooksLikeMetafile(std::span<const uint8_t> d) {
  if (d.size() >= 4 && U32(d, 0) == kPlaceableKey) return true;
  if (d.size() >= 44 && U32(d, 0) == EMR_HEADER && U32(d, 40) == kEmfSignature) return true;
  return d.size() >= kWmfHeaderSize && (U16(d, 0) == 1 || U16(d, 0) == 2) && U16(d, 2) == 9;
}

bool TMetafile::Parse(std::span<const uint8_t> data, std::string* error) {
  FRecords.clear();
  FHeader = {};
  FFrame = {0, 0, 1, 1};
  FFrameFromRecords = false;
  FEmbedded.reset();
  FData.assign(data.begin(), data.end());
  // Record offsets and sizes are stored in 32 bits.
  if (FData.size() > std::numeric_limits<uint32_t>::max()) return Fail(error, "metafile too large");
  const std::span<const uint8_t> d(FData);
  bool ok;
  // Tested before LooksLikeMetafile, which accepts both formats; whatever it accepts after this is
  // a WMF.
  if (d.size() >= 44 && U32(d, 0) == EMR_HEADER && U32(d, 40) == kEmfSignature) {
    FKind = TMetafileKind::Emf;
    ok = ParseEmf(error);
  } else if (LooksLikeMetafile(d)) {
    FKind = TMetafileKind::Wmf;
    ok = ParseWmf(error);
  } else {
    ok = Fail(error, "not a metafile");
  }
  if (!ok) {
    FRecords.clear();
    FData.clear();
  }
  return ok;
}

bool TMetafile::ParseWmf(std::string* error) {
  const std::span<const uint8_t> d(FData);
  size_t at = 0;
  if (d.size() >= 4 && U32(d, 0) == kPlaceableKey) {
    if (d.size() < kPlaceableSize) return Fail(error, "placeable header cut short");
    FHeader.Placeable = true;
    for (int i = 0; i < 4; ++i) FHeader.PlaceableBounds[i] = I16(d, 6 + 2 * static_cast<size_t>(i));
    FHeader.UnitsPerInch = U16(d, 14);
    at = kPlaceableSize;
  }
  FWmfStart = at;
  if (d.size() < at + kWmfHeaderSize) return Fail(error, "metafile header cut short");
  const uint16_t type = U16(d, at), headerWords = U16(d, at + 2);
  if ((type != 1 && type != 2) || headerWords != 9) return Fail(error, "bad metafile header");
  FHeader.Objects = U16(d, at + 10);
  at += kWmfHeaderSize;
  // Mode 1 holds unless a record sets another; only the first such record counts.
  FWmfMapMode = 1;
  bool haveMapMode = false;

  while (at < d.size()) {
    if (d.size() - at < 6) {
      // A few stray bytes after the last record are tolerated; a record cut short is not.
      if (std::all_of(d.begin() + static_cast<ptrdiff_t>(at), d.end(), [](uint8_t b) { return b == 0; })) break;
      return Fail(error, "metafile record cut short");
    }
    // Sizes count 16-bit words. In 64 bits the doubling below cannot wrap: 0x80000001 words would
    // otherwise become 2 bytes and pass the check.
    const uint64_t words = U32(d, at);
    const uint16_t function = U16(d, at + 4);
    // Size and function alone take 3 words, and a size of 0 would keep the loop in place. A short
    // end record still ends the file but is not stored.
    if (words < 3) {
      if (function == META_EOF) break;
      return Fail(error, "metafile record too short");
    }
    if (words * 2 > d.size() - at) return Fail(error, "metafile record goes past the data");
    if (FRecords.size() >= kMaxRecords) return Fail(error, "too many metafile records");
    FRecords.push_back({function, static_cast<uint32_t>(at), static_cast<uint32_t>(words * 2)});
    if (function == META_SETMAPMODE && !haveMapMode && words >= 4) {
      FWmfMapMode = U16(d, at + 6);
      haveMapMode = true;
    }
    at += static_cast<size_t>(words * 2);
    if (function == META_EOF) break;
  }

  if (FHeader.Placeable) {
    const int16_t* b = FHeader.PlaceableBounds;
    FFrame = {static_cast<double>(b[0]), static_cast<double>(b[1]), static_cast<double>(b[2]), static_cast<double>(b[3])};
  }
  // A placeable header whose bounds enclose no area is treated like a missing one. If the records
  // give no usable frame either, the unit square on the next line stands in, so the frame has a
  // nonzero size.
  if (!FHeader.Placeable || Degenerate(FFrame)) WmfFrameFromRecords();
  if (Degenerate(FFrame)) FFrame = {0, 0, 1, 1};
  WmfEmbeddedEmf();
  return true;
}

// The EMF that comment escapes carry in pieces, each saying how many bytes are still to come; kept
// only when the pieces agree with one another, add up to the whole and parse.
void TMetafile::WmfEmbeddedEmf() {
  std::vector<uint8_t> emf;
  uint32_t total = 0;
  bool started = false;
  for (const TMetafileRecord& r : FRecords) {
    if (r.Type != META_ESCAPE) continue;
    const std::span<const uint8_t> p = Params(r);
    if (p.size() < kEmbeddedEmfHead || U16(p, 0) != kMfComment || U32(p, 4) != kEmbeddedEmfId || U32(p, 8) != 1)
      continue;
    const size_t byteCount = U16(p, 2);
    const uint32_t size = U32(p, 26), remaining = U32(p, 30), whole = U32(p, 34);
    // The byte count starts at offset 4, so 34 of its bytes belong to the head. A count of 134
    // allows at most 100 data bytes and needs 138 bytes of parameters, which keeps the copy below
    // inside the record.
    if (byteCount > p.size() - 4 || byteCount < kEmbeddedEmfHead - 4 || size > byteCount - (kEmbeddedEmfHead - 4) ||
        whole > FData.size())
      return;
    if (!started) total = whole;
    started = true;
    // For a total of 1000, a piece of 600 must leave 400 and the next piece of 400 must leave 0. A
    // lost or repeated piece breaks the sum and drops the EMF.
    if (whole != total || uint64_t{emf.size()} + size + remaining != total) return;
    emf.insert(emf.end(), p.begin() + kEmbeddedEmfHead, p.begin() + static_cast<ptrdiff_t>(kEmbeddedEmfHead + size));
    if (remaining == 0) break;
  }
  // Only an EMF: a WMF inside would be searched for pieces again.
  const std::span<const uint8_t> e(emf);
  if (!started || e.size() != total || e.size() < 44 || U32(e, 0) != EMR_HEADER || U32(e, 40) != kEmfSignature) return;
  auto embedded = std::make_shared<TMetafile>();
  // A failure here leaves FEmbedded empty, and the WMF itself still counts as parsed.
  if (embedded->Parse(e)) FEmbedded = std::move(embedded);
}

// The window that the records set before the first drawing, else the extent of the drawing.
void TMetafile::WmfFrameFromRecords() {
  FFrameFromRecords = true;
  bool haveOrg = false, haveExt = false;
  double ox = 0, oy = 0, ex = 0, ey = 0;
  TExtent extent;
  for (const TMetafileRecord& r : FRecords) {
    const std::span<const uint8_t> p = Params(r);
    const size_t words = p.size() / 2;
    auto w = [&](size_t i) { return static_cast<double>(I16(p, 2 * i)); };
    switch (r.Type) {
      case META_SETWINDOWORG:
        if (words >= 2 && !haveOrg) {
          // Parameters are stored last argument first, so y precedes x.
          oy = w(0);
          ox = w(1);
          haveOrg = true;
        }
        break;
      case META_SETWINDOWEXT:
        if (words >= 2 && !haveExt) {
          ey = w(0);
          ex = w(1);
          // An extent with a zero side is not accepted, and a later record may still supply one.
          haveExt = ex != 0 && ey != 0;
        }
        break;
      case 0x0213: case 0x0214: case 0x041F:  // LineTo, MoveTo, SetPixel: y, x last
        // With four words the first two are SetPixel's colour, so y and x move to words 2 and 3.
        if (words >= 2) extent.Add(w(words >= 4 ? 3 : 1), w(words >= 4 ? 2 : 0));
        break;
      case 0x041B: case 0x0418: case 0x061C: case 0x0817: case 0x081A: case 0x0830:  // boxes: ..., b, r, t, l
        if (words >= 4) {
          // Counted from the end because some of these records carry further parameters before the
          // box.
          extent.Add(w(words - 1), w(words - 2));
          extent.Add(w(words - 3), w(words - 4));
        }
        break;
      case 0x0324: case 0x0325:  // Polygon, Polyline
        if (words >= 1) {
          // The stored count is limited to the points present: a count of 10 in a record of 9
          // words reads 4.
          const size_t n = std::min<size_t>(static_cast<uint16_t>(I16(p, 0)), (words - 1) / 2);
          for (size_t i = 0; i < n; ++i) extent.Add(w(1 + 2 * i), w(2 + 2 * i));
        }
        break;
      case 0x0538:  // PolyPolygon
        if (words >= 1) {
          const size_t polys = static_cast<uint16_t>(I16(p, 0));
          // Without this check the subtraction below could go under zero. Two polygons of 3 and 4
          // points have their counts in words 1 and 2 and their 7 points from word 3 on.
          if (1 + polys > words) break;
          size_t total = 0;
          for (size_t i = 0; i < polys; ++i) total += static_cast<uint16_t>(I16(p, 2 + 2 * i));
          const size_t n = std::min(total, (words - 1 - polys) / 2);
          for (size_t i = 0; i < n; ++i) extent.Add(w(1 + polys + 2 * i), w(2 + polys + 2 * i));
        }
        break;
      case 0x0A32:  // ExtTextOut: y, x first
        if (words >= 2) extent.Add(w(1), w(0));
        break;
      default: break;
    }
  }
  // A window outranks the drawn extent. Negative extents are kept and give a mirrored frame; with
  // neither source the frame stays as it was.
  if (haveExt) {
    FFrame = {ox, oy, ox + ex, oy + ey};
  } else if (!extent.Empty()) {
    FFrame = extent.Rect();
  }
}

bool TMetafile::ParseEmf(std::string* error) {
  const std::span<const uint8_t> d(FData);
  const uint32_t headerSize = U32(d, 4);
  // The minimum of 88 bytes covers the fixed fields read below, the last of which ends at byte 88.
  if (headerSize < kEmfMinHeader || headerSize > d.size() || headerSize % 4) return Fail(error, "bad EMF header");
  for (int i = 0; i < 4; ++i) {
    FHeader.Bounds[i] = I32(d, 8 + 4 * static_cast<size_t>(i));
    FHeader.Frame[i] = I32(d, 24 + 4 * static_cast<size_t>(i));
  }
  const uint32_t handles = U16(d, 56);
  if (handles > kMaxObjects) return Fail(error, "too many EMF objects");
  FHeader.Handles = std::max<uint32_t>(1, handles);
  FHeader.DevicePixels[0] = I32(d, 72);
  FHeader.DevicePixels[1] = I32(d, 76);
  FHeader.DeviceMillimeters[0] = I32(d, 80);
  FHeader.DeviceMillimeters[1] = I32(d, 84);

  // The walk starts at 0 because the header is itself the first record. Data that ends on a record
  // boundary without an end record is accepted.
  size_t at = 0;
  while (at < d.size()) {
    if (d.size() - at < 8) return Fail(error, "EMF record cut short");
    const uint32_t type = U32(d, at), size = U32(d, at + 4);
    // A size under 8 cannot hold type and size, and 0 would never advance the loop.
    if (size < 8 || size % 4) return Fail(error, "bad EMF record size");
    if (size > d.size() - at) return Fail(error, "EMF record goes past the data");
    if (at == 0 && type != EMR_HEADER) return Fail(error, "bad EMF header");
    if (at > 0 && type == EMR_HEADER) return Fail(error, "second EMF header");
    if (FRecords.size() >= kMaxRecords) return Fail(error, "too many EMF records");
    FRecords.push_back({type, static_cast<uint32_t>(at), size});
    at += size;
    if (type == EMR_EOF) break;
  }

  // The frame in reference device pixels.
  const int32_t* f = FHeader.Frame;
  const int32_t* px = FHeader.DevicePixels;
  const int32_t* mm = FHeader.DeviceMillimeters;
  double kx = 96.0 / 25.4 / 100, ky = kx;
  // The frame is in hundredths of a millimetre. A device of 1024 pixels over 320 mm gives 0.032
  // pixels per unit, so 10000 units become 320 pixels. Without usable device sizes, 96 pixels per
  // inch apply.
  if (px[0] > 0 && px[1] > 0 && mm[0] > 0 && mm[1] > 0) {
    kx = static_cast<double>(px[0]) / (mm[0] * 100.0);
    ky = static_cast<double>(px[1]) / (mm[1] * 100.0);
  }
  FFrame = {f[0] * kx, f[1] * ky, f[2] * kx, f[3] * ky};
  // Unlike a WMF's, a mirrored frame is refused here. The bounds include their last pixel, hence
  // the 1 added: 0 to 99 is 100 wide.
  if (Degenerate(FFrame) || FFrame.Width() < 0 || FFrame.Height() < 0) {
    const int32_t* b = FHeader.Bounds;
    FFrame = {static_cast<double>(b[0]), static_cast<double>(b[1]), b[2] + 1.0, b[3] + 1.0};
  }
  if (Degenerate(FFrame) || FFrame.Width() < 0 || FFrame.Height() < 0) FFrame = {0, 0, 1, 1};
  return true;
}

std::span<const uint8_t> TMetafile::Bytes(const TMetafileRecord& r) const {
  return std::span<const uint8_t>(FData).subspan(r.Offset, r.Size);
}

std::span<const uint8_t> TMetafile::Params(const TMetafileRecord& r) const {
  // An EMF record begins with 4 bytes each of type and size, a WMF record with a 4-byte size and a
  // 2-byte function.
  const size_t head = FKind == TMetafileKind::Emf ? 8 : 6;
  return Bytes(r).subspan(std::min<size_t>(head, r.Size));
}

void TMetafile::NaturalSize(int32_t dpi, int32_t& width, int32_t& height) const {
  // A placeable header states its own size and so outranks the embedded EMF.
  if (FEmbedded && !FHeader.Placeable) return FEmbedded->NaturalSize(dpi, width, height);
  double w, h;
  if (FKind == TMetafileKind::Emf) {
    const int32_t* f = FHeader.Frame;
    // An inch is 2540 frame units, so 2540 units at 96 dpi give 96 pixels. The conversion to
    // double comes before the subtraction, which could overflow in 32 bits.
    w = (static_cast<double>(f[2]) - f[0]) * dpi / 2540.0;
    h = (static_cast<double>(f[3]) - f[1]) * dpi / 2540.0;
    if (!(w >= 1 && h >= 1)) {
      w = FFrame.Width() * dpi / 96.0;
      h = FFrame.Height() * dpi / 96.0;
    }
  } else {
    // Placeable: units per inch from the header; plain metafiles by their mapping mode.
    static constexpr double kPerInch[] = {1440, 96, 254, 2540, 100, 1000, 1440, 1440, 1440};
    // A bounds width of 2000 at 1000 units per inch and 96 dpi gives 192 pixels. Zero units per
    // inch and mapping modes past the table fall back to 1440.
    const double perInch = FHeader.Placeable ? (FHeader.UnitsPerInch ? FHeader.UnitsPerInch : 1440.0)
                                             : kPerInch[FWmfMapMode < 9 ? FWmfMapMode : 0];
    w = std::fabs(FFrame.Width()) * dpi / perInch;
    h = std::fabs(FFrame.Height()) * dpi / perInch;
  }
  // Keeps the result between 1 and 16384; NaN fails the comparison and gives 1.
  auto whole = [](double v) { return v >= 1 ? static_cast<int32_t>(std::min(std::round(v), 16384.0)) : 1; };
  width = whole(w);
  height = whole(h);
}

}  // namespace qm
