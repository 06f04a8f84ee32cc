/*
 * Recognises a picture file by its content and turns it into the embedded form a document holds: a
 * picture kind, a natural size, a goal size in twips and the bytes to store. LoadPictureFile reads
 * the file and hands it to PictureFromData, which lets DetectPictureFile choose the route.
 * Metafiles, PNG and JPEG keep their own data, while the other formats are decoded and stored as
 * PNG by FromBitmap. Each route fills a local TEmbeddedData, and the caller's object is replaced
 * only after success. Failures travel up as a short reason, which LoadPictureFile sets into the
 * message for the user.
 */
#include "formats/PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "formats/DocFormats.h"
#include "formats/PcxImage.h"
#include "formats/PngWriter.h"
#include "formats/TargaImage.h"
#include "platform/AtomicFile.h"
#include "platform/PictureCodec.h"
#include "services/Metafile.h"
#include "base/Errors.h"
#include "base/ResConst.h"

namespace qm {

namespace {

using TBytes = std::span<const uint8_t>;

constexpr int32_t kDefaultDpi = 96;
constexpr int64_t kMaxGoalTwips = 31680;  // 22 inches, as documents hold them
constexpr int kPngLevel = 6;

// These readers don't check bounds; each caller has to test the length first.
uint16_t LE16(TBytes d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }
uint32_t LE32(TBytes d, size_t at) {
  return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
}
uint16_t BE16(TBytes d, size_t at) { return static_cast<uint16_t>(d[at] << 8 | d[at + 1]); }
uint32_t BE32(TBytes d, size_t at) {
  return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
}
// A string literal passed here ends at its first zero byte, so a signature that contains one needs
// a string_view with an explicit length.
bool StartsWith(TBytes d, std::string_view s) {
  return d.size() >= s.size() && std::memcmp(d.data(), s.data(), s.size()) == 0;
}

std::string LowerExtension(std::string_view name) {
  std::string ext = FileExtension(name);
  // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
  // may have.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A resolution in dots per inch from dots per metre; nothing when it is not a plausible one.
std::optional<double> DpiOfPerMetre(double perMetre) {
  const double dpi = perMetre * 0.0254;
  // Written as a negated range so that NaN is refused too. 3780 dots per metre give 96.012 and
  // pass; 0, a common way of saying unknown, does not.
  if (!(dpi >= 10 && dpi <= 10000)) return std::nullopt;
  return dpi;
}

struct TResolution {
  double X = kDefaultDpi, Y = kDefaultDpi;
  void Set(std::optional<double> x, std::optional<double> y) {
    // Takes both axes or neither, so that one bad value can't distort the picture; otherwise the
    // 96 dpi default or an earlier valid pair stays.
    if (x && y) {
      X = *x;
      Y = *y;
    }
  }
};

// Twips of n units at perInch units to the inch.
int64_t Twips(double n, double perInch) { return std::llround(std::fabs(n) * 1440.0 / perInch); }

// The goal size, shrunk in proportion to at most 22 inches each way, at least 1 twip.
void SetGoal(TEmbeddedData& e, int64_t width, int64_t height) {
  // One factor serves both sides, the smaller of the two limits, which keeps the proportions:
  // 40000 x 20000 twips give 0.792 and become 31680 x 15840.
  double f = 1;
  if (width > kMaxGoalTwips) f = std::min(f, static_cast<double>(kMaxGoalTwips) / static_cast<double>(width));
  if (height > kMaxGoalTwips) f = std::min(f, static_cast<double>(kMaxGoalTwips) / static_cast<double>(height));
  // The lower bound matters for very long, thin pictures, whose short side could round to 0.
  e.GoalWidth = static_cast<int32_t>(std::clamp<int64_t>(std::llround(static_cast<double>(width) * f), 1, kMaxGoalTwips));
  e.GoalHeight = static_cast<int32_t>(std::clamp<int64_t>(std::llround(static_cast<double>(height) * f), 1, kMaxGoalTwips));
}

// For bitmaps Width and Height are pixels, and only the goal size depends on the resolution: 192
// pixels at 96 dpi are 2880 twips.
void SetBitmapSize(TEmbeddedData& e, int64_t width, int64_t height, const TResolution& res) {
  e.Width = static_cast<int32_t>(width);
  e.Height = static_cast<int32_t>(height);
  SetGoal(e, Twips(static_cast<double>(width), res.X), Twips(static_cast<double>(height), res.Y));
}

bool Fail(std::string& reason, std::string_view why) {
  reason = why;
  return false;
}

bool CheckPixels(int64_t width, int64_t height, std::string& reason) {
  if (width <= 0 || height <= 0) return Fail(reason, "the picture has no size");
  // Multiplied as 64-bit values, since a PNG header can claim nearly 2^32 pixels each way and the
  // product still fits.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxBitmapPixels)
    return Fail(reason, "the picture is too large");
  return true;
}

// ---- metafiles ----

bool FromEmf(TBytes data, TEmbeddedData& e, std::string& reason) {
  TMetafile mf;
  if (!mf.Parse(data, &reason)) return false;
  const TMetafileHeader& h = mf.Header();
  // The frame is in 0.01 mm. Subtracting as doubles avoids overflow when the edges lie far apart.
  double w = static_cast<double>(h.Frame[2]) - h.Frame[0];
  double hh = static_cast<double>(h.Frame[3]) - h.Frame[1];
  if (!(w > 0 && hh > 0)) {
    // No frame: the bounds in reference-device pixels.
    const double pxW = static_cast<double>(h.Bounds[2]) - h.Bounds[0] + 1;
    // Bounds include their last pixel, hence the + 1.
    const double pxH = static_cast<double>(h.Bounds[3]) - h.Bounds[1] + 1;
    const bool device = h.DevicePixels[0] > 0 && h.DevicePixels[1] > 0 && h.DeviceMillimeters[0] > 0 &&
                        h.DeviceMillimeters[1] > 0;
    // 0.01 mm for each pixel: a device of 1920 pixels on 508 mm gives 26.46, the same as the 96
    // dpi fallback.
    w = pxW * (device ? 100.0 * h.DeviceMillimeters[0] / h.DevicePixels[0] : 2540.0 / kDefaultDpi);
    hh = pxH * (device ? 100.0 * h.DeviceMillimeters[1] / h.DevicePixels[1] : 2540.0 / kDefaultDpi);
  }
  // The upper limit protects the conversions to int32_t below.
  if (!(w >= 1 && hh >= 1) || w > INT32_MAX || hh > INT32_MAX) return Fail(reason, "the metafile gives no size");
  e.PictureKind = pkEmf;
  e.Width = static_cast<int32_t>(std::llround(w));
  e.Height = static_cast<int32_t>(std::llround(hh));
  // 2540 units of 0.01 mm make an inch, so a width of 5080 becomes 2880 twips.
  SetGoal(e, Twips(w, 2540), Twips(hh, 2540));
  e.PictureData.assign(data.begin(), data.end());
  return true;
}

constexpr size_t kPlaceableHeaderSize = 22;

bool FromWmf(TBytes data, TEmbeddedData& e, std::string& reason) {
  TMetafile mf;
  if (!mf.Parse(data, &reason)) return false;
  const TMetafileHeader& h = mf.Header();
  // 1440 units to the inch, that is twips, holds unless a placeable header names another scale.
  double w = 0, hh = 0, perInch = 1440;
  if (h.Placeable) {
    // The bounds may be reversed, so only their distance counts.
    w = std::fabs(static_cast<double>(h.PlaceableBounds[2]) - h.PlaceableBounds[0]);
    hh = std::fabs(static_cast<double>(h.PlaceableBounds[3]) - h.PlaceableBounds[1]);
    if (h.UnitsPerInch > 0) perInch = h.UnitsPerInch;
  } else {
    // The window extent the records set, taken in twips.
    for (const TMetafileRecord& r : mf.Records()) {
      if (r.Type != META_SETWINDOWEXT) continue;
      const TBytes p = mf.Params(r);
      if (p.size() < 4) continue;
      // The record stores the height before the width. Both are signed, and a negative extent only
      // turns the axis round.
      hh = std::fabs(static_cast<double>(static_cast<int16_t>(LE16(p, 0))));
      w = std::fabs(static_cast<double>(static_cast<int16_t>(LE16(p, 2))));
      // The first extent with both sides non-zero wins; after a degenerate one the search goes on.
      if (w > 0 && hh > 0) break;
    }
  }
  if (!(w > 0 && hh > 0)) return Fail(reason, "the metafile gives no size");
  e.PictureKind = pkWmf;
  e.MappingMode = 8;  // anisotropic
  // Converts to 0.01 mm: 2000 units at 1000 to the inch are 2 inches, 5080.
  e.Width = static_cast<int32_t>(std::llround(w * 2540 / perInch));
  e.Height = static_cast<int32_t>(std::llround(hh * 2540 / perInch));
  SetGoal(e, Twips(w, perInch), Twips(hh, perInch));
  // The placeable header is dropped and only the records are stored; its scale lives on in the
  // sizes above. PlaceableWmf builds such a header again when one is needed.
  const size_t skip = h.Placeable ? kPlaceableHeaderSize : 0;
  e.PictureData.assign(data.begin() + static_cast<ptrdiff_t>(skip), data.end());
  return true;
}

// ---- files kept as they are ----

bool PngInfo(TBytes d, int64_t& width, int64_t& height, TResolution& res, std::string& reason) {
  // The header chunk must come first: 8 bytes of signature, the length 13 at offset 8, the type at
  // 12, the data from 16 and the checksum up to 33.
  if (d.size() < 33 || BE32(d, 8) != 13 || !StartsWith(d.subspan(12), "IHDR"))
    return Fail(reason, "the PNG header is damaged");
  width = BE32(d, 16);
  height = BE32(d, 20);
  size_t at = 33;
  while (at + 12 <= d.size()) {
    const uint32_t length = BE32(d, at);
    // Compares with what is left instead of adding to the position, so a huge length can't wrap
    // round. A broken chunk ends the search without failing, as the size is already known.
    if (length > d.size() - at - 12) break;
    const TBytes type = d.subspan(at + 4, 4);
    // The resolution chunk has to stand before the image data, so there is no point in looking
    // further.
    if (StartsWith(type, "IDAT") || StartsWith(type, "IEND")) break;
    // The chunk's data start at at + 8: two 32-bit counts, then the unit, where 1 means per metre.
    // With any other unit only the ratio of the sides is given, and the default resolution stays.
    if (StartsWith(type, "pHYs") && length >= 9 && d[at + 16] == 1)
      res.Set(DpiOfPerMetre(BE32(d, at + 8)), DpiOfPerMetre(BE32(d, at + 12)));
    // 12 bytes surround the data: length, type and checksum.
    at += 12 + length;
  }
  return true;
}

bool JpegInfo(TBytes d, int64_t& width, int64_t& height, TResolution& res, std::string& reason) {
  // Starts behind the two-byte start marker and walks from segment to segment until a frame header
  // gives the size.
  size_t at = 2;
  while (at + 4 <= d.size()) {
    if (d[at] != 0xFF) return Fail(reason, "the JPEG data are damaged");
    const uint8_t marker = d[at + 1];
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    // These markers stand alone, with no length field after them.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // no frame before the end or the scan
    const size_t length = BE16(d, at + 2);
    // The length counts its own two bytes, so less than 2 is damage, and the payload is length -
    // 2.
    if (length < 2 || length > d.size() - at - 2) return Fail(reason, "the JPEG data are damaged");
    const TBytes seg = d.subspan(at + 4, length - 2);
    // The name takes 5 bytes with its zero and the version 2 more, which puts the unit at 7 and
    // the densities at 8 and 10.
    if (marker == 0xE0 && seg.size() >= 12 && StartsWith(seg, std::string_view("JFIF\0", 5))) {
      const uint8_t units = seg[7];
      const double x = BE16(seg, 8), y = BE16(seg, 10);
      // Unit 1 is dots per inch and unit 2 dots per centimetre. Both are turned into dots per
      // metre so that they pass the same plausibility test.
      if (units == 1) res.Set(DpiOfPerMetre(x / 0.0254), DpiOfPerMetre(y / 0.0254));
      if (units == 2) res.Set(DpiOfPerMetre(x * 100), DpiOfPerMetre(y * 100));
    }
    // C0 to CF are frame headers except for C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditions).
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (seg.size() < 5) return Fail(reason, "the JPEG data are damaged");
      // Byte 0 is the sample precision; the height comes before the width. A height of 0 is
      // refused later by CheckPixels.
      height = BE16(seg, 1);
      width = BE16(seg, 3);
      return true;
    }
    at += 2 + length;
  }
  return Fail(reason, "the JPEG data are damaged");
}

// A PNG or JPEG file kept as it is: checked by decoding it small when a decoder is registered.
bool Kept(TBytes data, int32_t kind, TEmbeddedData& e, std::string& reason) {
  int64_t width = 0, height = 0;
  TResolution res;
  if (!(kind == pkPng ? PngInfo(data, width, height, res, reason) : JpegInfo(data, width, height, res, reason)))
    return false;
  if (!CheckPixels(width, height, reason)) return false;
  // The probe bitmap is thrown away; only success counts. With no decoder registered the checks of
  // the header are all there is.
  if (IPictureDecoder* decoder = PictureDecoder()) {
    TBitmap probe;
    std::string error;
    if (!decoder->Decode(data, 64, 64, probe, error)) return Fail(reason, error.empty() ? "the picture is damaged" : error);
  }
  e.PictureKind = kind;
  SetBitmapSize(e, width, height, res);
  e.PictureData.assign(data.begin(), data.end());
  return true;
}

// ---- bitmaps stored as PNG ----

bool FromBitmap(const TBitmap& bmp, const TResolution& res, TEmbeddedData& e, std::string& reason) {
  // Checked before encoding, so an oversized bitmap costs no compression.
  if (!CheckPixels(bmp.Width, bmp.Height, reason)) return false;
  if (bmp.Empty()) return Fail(reason, "the picture is damaged");
  std::vector<uint8_t> png = EncodePng(bmp, kPngLevel);
  if (png.empty()) return Fail(reason, "the picture could not be converted");
  e.PictureKind = pkPng;
  SetBitmapSize(e, bmp.Width, bmp.Height, res);
  e.PictureData = std::move(png);
  return true;
}

// The resolution comes from the caller, which reads it from the file's header where the format has
// one, because the bitmap is sized with res alone.
bool Decoded(TBytes data, const TResolution& res, TEmbeddedData& e, std::string& reason) {
  IPictureDecoder* decoder = PictureDecoder();
  if (!decoder) return Fail(reason, "no picture decoder is available");
  TBitmap bmp;
  std::string error;
  if (!decoder->Decode(data, 0, 0, bmp, error)) return Fail(reason, error.empty() ? "the picture is damaged" : error);
  return FromBitmap(bmp, res, e, reason);
}

// The first icon of an animated cursor (RIFF "ACON": a "fram" list of "icon" chunks).
TBytes FirstAniFrame(TBytes d) {
  if (d.size() < 12) return {};
  // The RIFF size leaves out the first 8 bytes. Anything past it is ignored, and a size beyond the
  // data is cut to the data.
  const size_t end = std::min<size_t>(d.size(), size_t{8} + LE32(d, 4));
  size_t at = 12;
  while (at + 8 <= end) {
    const uint32_t size = LE32(d, at + 4);
    if (size > end - at - 8) return {};
    const TBytes body = d.subspan(at + 8, size);
    if (StartsWith(d.subspan(at), "icon")) return body;
    // A list's body opens with its four-byte type, so the chunks inside start at offset 4.
    if (StartsWith(d.subspan(at), "LIST") && body.size() >= 4 && StartsWith(body, "fram")) {
      size_t in = 4;
      while (in + 8 <= body.size()) {
        const uint32_t n = LE32(body, in + 4);
        if (n > body.size() - in - 8) return {};
        if (StartsWith(body.subspan(in), "icon")) return body.subspan(in + 8, n);
        in += 8 + n + (n & 1);
      }
    }
    // Chunks are padded to an even length that the size field leaves out: 5 bytes of data move the
    // position by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace

TPictureFileType DetectPictureFile(std::span<const uint8_t> d, std::string_view fileName) {
  // An EMF opens with record type 1 and carries its signature at offset 40.
  if (d.size() >= 44 && LE32(d, 0) == 1 && LE32(d, 40) == 0x464D4520) return TPictureFileType::Emf;
  if (d.size() >= 4 && LE32(d, 0) == 0x9AC6CDD7) return TPictureFileType::Wmf;
  // A WMF without a placeable header has no signature, so several fields are tested together: type
  // 1 or 2, a header of 9 words and version 1.0 or 3.0.
  if (d.size() >= 18 && (LE16(d, 0) == 1 || LE16(d, 0) == 2) && LE16(d, 2) == 9 &&
      (LE16(d, 4) == 0x0100 || LE16(d, 4) == 0x0300))
    return TPictureFileType::Wmf;
  if (StartsWith(d, "\x89PNG\r\n\x1A\n")) return TPictureFileType::Png;
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return TPictureFileType::Jpeg;
  if (StartsWith(d, "GIF87a") || StartsWith(d, "GIF89a")) return TPictureFileType::Gif;
  if (d.size() >= 26 && StartsWith(d, "BM")) return TPictureFileType::Bmp;
  // Icons and cursors share one directory layout: a zero word, the type and a count of entries,
  // which must not be 0.
  if (d.size() >= 6 && LE16(d, 0) == 0 && LE16(d, 4) > 0) {
    if (LE16(d, 2) == 1) return TPictureFileType::Icon;
    if (LE16(d, 2) == 2) return TPictureFileType::Cursor;
  }
  if (d.size() >= 12 && StartsWith(d, "RIFF") && StartsWith(d.subspan(8), "ACON")) return TPictureFileType::AnimatedCursor;
  // The first byte alone would match too much, so the version and encoding bytes must be valid as
  // well, and the whole 128-byte header present.
  if (d.size() >= 128 && d[0] == 0x0A && d[1] <= 5 && d[1] != 1 && d[2] <= 1) return TPictureFileType::Pcx;
  // This format has no signature at its start, so the name decides, and only after all tests of
  // content have failed: a PNG named .tga is still a PNG.
  if (LowerExtension(fileName) == "tga") return TPictureFileType::Targa;
  return TPictureFileType::Unknown;
}

bool IsPictureFileName(std::string_view fileName) {
  static constexpr std::string_view kExtensions[] = {"bmp", "emf", "wmf", "jpg", "jpeg", "jpe",  "jfif",
                                                     "gif", "png", "pcx", "tga", "ico", "cur", "ani"};
  // Looks at the name alone, while PictureFromData goes by the content, so a file accepted here
  // can still be refused there.
  const std::string ext = LowerExtension(fileName);
  return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

bool PictureFromData(std::span<const uint8_t> data, std::string_view fileName, TEmbeddedData& out,
                     std::string& reason) {
  reason.clear();
  if (data.empty()) return Fail(reason, "the file is empty");
  if (data.size() > kMaxPictureFileBytes) return Fail(reason, "the file is too large");
  // Filled in place of out, so a failure halfway leaves the caller's object untouched.
  TEmbeddedData e;
  bool ok = false;
  switch (DetectPictureFile(data, fileName)) {
    case TPictureFileType::Emf: ok = FromEmf(data, e, reason); break;
    case TPictureFileType::Wmf: ok = FromWmf(data, e, reason); break;
    case TPictureFileType::Png: ok = Kept(data, pkPng, e, reason); break;
    case TPictureFileType::Jpeg: ok = Kept(data, pkJpeg, e, reason); break;
    case TPictureFileType::Bmp: {
      TResolution res;
      // Only an information header of 40 bytes or more has the two resolution fields, at offsets
      // 38 and 42 of the file. They are signed, and a negative one fails the range test in
      // DpiOfPerMetre.
      if (data.size() >= 46 && LE32(data, 14) >= 40)
        res.Set(DpiOfPerMetre(static_cast<int32_t>(LE32(data, 38))), DpiOfPerMetre(static_cast<int32_t>(LE32(data, 42))));
      ok = Decoded(data, res, e, reason);
      break;
    }
    case TPictureFileType::Gif:
    case TPictureFileType::Icon:
    case TPictureFileType::Cursor: ok = Decoded(data, {}, e, reason); break;
    case TPictureFileType::AnimatedCursor: {
      const TBytes frame = FirstAniFrame(data);
      ok = frame.empty() ? Fail(reason, "the animated cursor holds no picture") : Decoded(frame, {}, e, reason);
      break;
    }
    case TPictureFileType::Pcx:
    case TPictureFileType::Targa: {
      TPictureBitmap pic;
      // Both formats share this branch, so the type is asked for again to pick the loader.
      const bool pcx = DetectPictureFile(data, fileName) == TPictureFileType::Pcx;
      bool loaded;
      if (pcx) {
        TPCXImage image;
        loaded = image.LoadFromStream(data);
        pic = std::move(image);
      } else {
        TTargaImage image;
        loaded = image.LoadFromStream(data);
        pic = std::move(image);
      }
      if (!loaded) return Fail(reason, "the picture is damaged or of a form that cannot be read");
      TResolution res;
      if (pcx) {
        // The header holds dots per inch at offsets 12 and 14; dividing by 0.0254 gives the dots
        // per metre that DpiOfPerMetre expects.
        const double x = LE16(data, 12), y = LE16(data, 14);
        res.Set(DpiOfPerMetre(x / 0.0254), DpiOfPerMetre(y / 0.0254));
      }
      ok = FromBitmap(pic.ToBitmap(), res, e, reason);
      break;
    }
    case TPictureFileType::Unknown: return Fail(reason, "not a picture this program can insert");
  }
  if (!ok) {
    // Makes sure a failure always carries a reason, even when a parser gave none.
    if (reason.empty()) reason = "the picture is damaged";
    return false;
  }
  out = std::move(e);
  return true;
}

bool LoadPictureFile(const std::string& path, TEmbeddedData& out, std::string& error) {
  std::string bytes;
  // Asks for one byte more than allowed: a file over the limit then arrives with limit + 1 bytes
  // and is refused by PictureFromData as too large, without being read whole.
  switch (ReadFilePrefix(path, kMaxPictureFileBytes + 1, bytes)) {
    case TFileReadResult::Missing:
      error = FormatMsg(280, ShownName(path));
      return false;
    case TFileReadResult::Failed:
      error = WithSystemReason(FormatMsg(230, ShownName(path)), errno);
      return false;
    case TFileReadResult::Ok: break;
  }
  std::string reason;
  // Only a view of bytes, which is enough because the routes copy or re-encode what they store.
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!PictureFromData(data, path, out, reason)) {
    // The general message about the file is nested in another that adds the reason.
    error = FormatMsg(251, FormatMsg(230, ShownName(path)), reason);
    return false;
  }
  return true;
}

}  // namespace qm
