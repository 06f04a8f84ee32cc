// TMetafile: a Windows metafile (WMF, with or without the placeable header) or an enhanced metafile
// (EMF) split into its records, every record checked to lie inside the data, with the header's
// picture frame. MetafilePlayer draws it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qm {

// A rectangle with fractions: a picture frame.
struct TRectD {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
};

enum class TMetafileKind : uint8_t { Wmf, Emf };

struct TMetafileRecord {
  uint32_t Type = 0;    // the EMF record type, or the WMF function number
  uint32_t Offset = 0;  // of the record in the data
  uint32_t Size = 0;    // bytes of the whole record
};

struct TMetafileHeader {
  // EMF: rclBounds (device pixels, inclusive) and rclFrame (0.01 mm, inclusive), the reference
  // device in pixels and millimetres, the handle count (object table size, 1 and up).
  int32_t Bounds[4] = {0, 0, 0, 0};
  int32_t Frame[4] = {0, 0, 0, 0};
  int32_t DevicePixels[2] = {0, 0};
  int32_t DeviceMillimeters[2] = {0, 0};
  uint32_t Handles = 1;
  // WMF: the placeable header's bounds (logical units) and units per inch; the object count.
  bool Placeable = false;
  int16_t PlaceableBounds[4] = {0, 0, 0, 0};
  uint16_t UnitsPerInch = 0;
  uint16_t Objects = 0;
};

class TMetafile {
public:
  static constexpr size_t kMaxRecords = 1 << 20;
  static constexpr uint32_t kMaxObjects = 65536;

  // Reads WMF or EMF data (copied). False, with the reason in error, for anything else or for a
  // damaged file: a record that is too short or goes past the data, too many records or objects,
  // a header that contradicts itself.
  bool Parse(std::span<const uint8_t> data, std::string* error = nullptr);
  // Whether the data start like a WMF (placeable or not) or an EMF.
  static bool LooksLikeMetafile(std::span<const uint8_t> data);

  TMetafileKind Kind() const { return FKind; }
  const TMetafileHeader& Header() const { return FHeader; }
  const std::vector<TMetafileRecord>& Records() const { return FRecords; }
  // A record's parameters: its bytes after the size and type.
  std::span<const uint8_t> Params(const TMetafileRecord& r) const;
  // The whole record (EMF offsets inside a record count from its start).
  std::span<const uint8_t> Bytes(const TMetafileRecord& r) const;

  // The picture's frame: EMF in reference device pixels (rclFrame converted, or rclBounds when the
  // frame is empty); WMF in logical units (the placeable bounds, else the window the records set,
  // else the extent of the drawing). Never empty: a degenerate frame becomes 1 x 1.
  const TRectD& Frame() const { return FFrame; }
  // The size the picture is meant to have, in pixels at dpi (1 .. 16384 each). A WMF without a
  // placeable header has the EMF's size when it carries one, else its frame in the units of the
  // mapping mode its records set (pixels at 96 dpi for MM_TEXT, twips for the scalable modes).
  void NaturalSize(int32_t dpi, int32_t& width, int32_t& height) const;
  // WMF: the enhanced metafile its comment escapes carry, complete and parsed (the picture the WMF
  // was made from; it is played in the WMF's place), else null.
  const TMetafile* Embedded() const { return FEmbedded.get(); }

private:
  bool ParseWmf(std::string* error);
  bool ParseEmf(std::string* error);
  void WmfFrameFromRecords();
  void WmfEmbeddedEmf();

  TMetafileKind FKind = TMetafileKind::Emf;
  TMetafileHeader FHeader;
  std::vector<uint8_t> FData;
  size_t FWmfStart = 0;  // after the placeable header
  std::vector<TMetafileRecord> FRecords;
  TRectD FFrame{0, 0, 1, 1};
  bool FFrameFromRecords = false;
  uint16_t FWmfMapMode = 1;  // the first mapping mode the records set (MM_TEXT without one)
  std::shared_ptr<const TMetafile> FEmbedded;
};

// EMF record types the parser and player know by name.
enum : uint32_t {
  EMR_HEADER = 1, EMR_EOF = 14, EMR_GDICOMMENT = 70,
};

// WMF function numbers the parser knows by name.
enum : uint32_t {
  META_EOF = 0x0000, META_SETMAPMODE = 0x0103, META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C,
  META_ESCAPE = 0x0626,
};

}  // namespace qm
