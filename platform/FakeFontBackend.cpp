/*
 * Produces font answers by plain arithmetic, with no font files read. Resolve turns a request into
 * a face description and Measure derives metrics, widths and glyph ids from the pixel height.
 * Nothing is cached here, so the two counters show how often a caller really asked.
 */
#include "platform/FakeFontBackend.h"

#include <algorithm>
#include <tuple>

#include "platform/CodePages.h"
#include "platform/LocaleInfo.h"
#include "base/Utils.h"

namespace qm {

TFakeFontBackend::TFakeFontBackend() {
  FFamilies = {{"Arial", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x22},
               {"Courier New", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x31},
               {"Symbol", SYMBOL_CHARSET, TRUETYPE_FONTTYPE, 0x52},
               {"Times New Roman", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x12}};
}

std::vector<TFaceCharSet> TFakeFontBackend::FaceCharSets() {
  std::vector<TFaceCharSet> out;
  for (const TFontFamilyInfo& f : FFamilies) out.push_back({f.Name, f.CharSet, f.PitchAndFamily});
  return out;
}

TResolvedFace TFakeFontBackend::Resolve(const TFaceRequest& request) {
  TResolvedFace r;
  r.FamilyName = request.Family.substr(0, 31);
  // A non-empty File makes Valid() true although no such file exists.
  r.File = "fake:" + r.FamilyName;
  r.Symbol = SameText(r.FamilyName, "Symbol");
  if (r.Symbol)
    r.CharSet = SYMBOL_CHARSET;
  else if (request.CharSet == DEFAULT_CHARSET || CodePageOfCharSet(request.CharSet) == 0)
    r.CharSet = CharSetOfCodePage(AnsiCodePage());
  else
    r.CharSet = request.CharSet;
  r.SyntheticBold = request.Bold;
  r.SyntheticItalic = request.Italic;
  return r;
}

std::shared_ptr<const TFontMeasures> TFakeFontBackend::Measure(const TResolvedFace& face, int32_t pixelHeight) {
  ++MeasureCount;
  // Heights of 0 and below count as 1, which gives ascent 1, descent 0 and advance 1.
  const int32_t h = std::max(pixelHeight, 1);
  auto m = std::make_shared<TFontMeasures>();
  m->Face = face;
  m->PixelHeight = h;
  TTextMetrics& t = m->Metrics;
  // For h = 13 this is 54 / 5 = 10, leaving 3 for the descent, so the two always add up to h.
  t.Ascent = (h * 4 + 2) / 5;  // round(0.8 × h), halves up
  t.Descent = h - t.Ascent;
  t.Height = h;
  const int32_t advance = std::max(1, h / 2);
  t.AveCharWidth = t.MaxCharWidth = advance;
  t.Weight = face.SyntheticBold ? 700 : 400;
  t.Italic = face.SyntheticItalic ? 1 : 0;
  t.CharSet = static_cast<uint8_t>(face.CharSet);
  t.PitchAndFamily = 0x30 | 2 | 4;
  t.UnderlinePosition = std::max(1, h / 10);
  t.StrikeoutPosition = h / 4;
  for (unsigned b = 0; b < 256; ++b) {
    m->Widths[b] = b >= 32 ? advance : 0;
    // The glyph id equals the byte; 0 marks the control bytes as missing.
    m->Glyphs[b] = b >= 32 ? b : 0;
  }
  return m;
}

std::vector<TKerningPair> TFakeFontBackend::KerningPairs(const TResolvedFace&, int32_t) {
  ++KerningCount;
  // Sorts a copy, so the order given to SetKerningPairs stays untouched.
  std::vector<TKerningPair> out = FKerning;
  std::sort(out.begin(), out.end(), [](const TKerningPair& a, const TKerningPair& b) {
    return std::tie(a.First, a.Second) < std::tie(b.First, b.Second);
  });
  return out;
}

}  // namespace qm
