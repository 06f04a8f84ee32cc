// IFontBackend: installed fonts, face resolution, and the measurements of a face at a pixel size,
// in the terms the layout engine uses (Windows-style text metrics, 256 byte advances, kerning pairs
// between bytes of the charset's code page).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm {

// Font character sets (the values of the Windows LOGFONT field).
enum : int32_t {
  ANSI_CHARSET = 0,
  DEFAULT_CHARSET = 1,
  SYMBOL_CHARSET = 2,
  MAC_CHARSET = 77,
  SHIFTJIS_CHARSET = 128,
  HANGEUL_CHARSET = 129,
  GB2312_CHARSET = 134,
  CHINESEBIG5_CHARSET = 136,
  OEM_CHARSET = 255,
  JOHAB_CHARSET = 130,
  HEBREW_CHARSET = 177,
  ARABIC_CHARSET = 178,
  GREEK_CHARSET = 161,
  TURKISH_CHARSET = 162,
  VIETNAMESE_CHARSET = 163,
  THAI_CHARSET = 222,
  EASTEUROPE_CHARSET = 238,
  RUSSIAN_CHARSET = 204,
  BALTIC_CHARSET = 186,
};

// Font type flags as the enumeration reports them.
enum : int32_t { RASTER_FONTTYPE = 1, DEVICE_FONTTYPE = 2, TRUETYPE_FONTTYPE = 4 };

// An installed family (one entry per family for the ANSI and symbol enumerations).
struct TFontFamilyInfo {
  std::string Name;  // Windows-1252
  int32_t CharSet = ANSI_CHARSET;
  int32_t FontType = TRUETYPE_FONTTYPE;
  uint8_t PitchAndFamily = 0;
};

// One (face, charset) pair of the enumeration of all installed faces.
struct TFaceCharSet {
  std::string Name;
  int32_t CharSet = ANSI_CHARSET;
  uint8_t PitchAndFamily = 0;
};

struct TFaceRequest {
  std::string Family;  // Windows-1252; at most 31 characters are significant
  int32_t CharSet = DEFAULT_CHARSET;
  bool Bold = false;
  bool Italic = false;
};

// The face actually used for a request.
struct TResolvedFace {
  std::string File;        // font file path
  int32_t FaceIndex = 0;   // face in a collection
  std::string FamilyName;  // the family the system chose (Windows-1252)
  int32_t CharSet = ANSI_CHARSET;  // the charset whose code page maps the 256 bytes
  bool Symbol = false;     // bytes map through the font's symbol cmap
  bool SyntheticBold = false;
  bool SyntheticItalic = false;

  bool Valid() const { return !File.empty(); }
};

// Windows TEXTMETRIC values plus the outline metrics used for underline and strike-out, all in pixels.
struct TTextMetrics {
  int32_t Height = 0;  // Ascent + Descent
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t InternalLeading = 0;
  int32_t ExternalLeading = 0;
  int32_t AveCharWidth = 0;
  int32_t MaxCharWidth = 0;
  int32_t Weight = 400;
  int32_t Overhang = 0;
  uint8_t Italic = 0;
  uint8_t Underlined = 0;
  uint8_t StruckOut = 0;
  uint8_t FirstChar = 0;
  uint8_t LastChar = 255;
  uint8_t DefaultChar = '?';
  uint8_t BreakChar = ' ';
  uint8_t PitchAndFamily = 0;
  uint8_t CharSet = 0;
  int32_t UnderlinePosition = 0;  // below the baseline, positive down
  int32_t UnderlineThickness = 1;
  int32_t StrikeoutPosition = 0;  // above the baseline, positive up
  int32_t StrikeoutThickness = 1;
};

// A kerning pair between two bytes of the face's code page; amounts in pixels at the font's size.
struct TKerningPair {
  uint16_t First = 0;
  uint16_t Second = 0;
  int32_t Amount = 0;
};

// A face measured at one pixel height (the em height: a Windows LOGFONT height of -PixelHeight).
struct TFontMeasures {
  TResolvedFace Face;
  int32_t PixelHeight = 0;
  TTextMetrics Metrics;
  std::array<int32_t, 256> Widths{};   // advance of each byte
  std::array<uint32_t, 256> Glyphs{};  // glyph id of each byte (0 = missing)
};

class IFontBackend {
public:
  virtual ~IFontBackend() = default;
  // Installed families for the ANSI and the symbol enumerations, scalable faces only.
  virtual std::vector<TFontFamilyInfo> Families() = 0;
  // Every installed face with each charset it covers.
  virtual std::vector<TFaceCharSet> FaceCharSets() = 0;
  // The face used for a request (never fails while any font is installed: an unknown family gives
  // the face the system substitutes).
  virtual TResolvedFace Resolve(const TFaceRequest& request) = 0;
  // Metrics, advances and glyph ids of a resolved face at an em height in pixels (1 and up).
  virtual std::shared_ptr<const TFontMeasures> Measure(const TResolvedFace& face, int32_t pixelHeight) = 0;
  // Kerning pairs between bytes 0..255 of the face's code page, sorted by (First, Second).
  virtual std::vector<TKerningPair> KerningPairs(const TResolvedFace& face, int32_t pixelHeight) = 0;
  // The installed fonts changed: forget matches and measures (results already handed out stay valid).
  virtual void FontsChanged() {}
};

}  // namespace qm
