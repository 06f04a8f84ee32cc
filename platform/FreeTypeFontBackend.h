// The font backend on fontconfig (installed faces, matching) and FreeType (font tables).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FontBackend.h"

namespace qm {

// Fonts are those of the fontconfig configuration in force when the backend is made
// (FONTCONFIG_FILE is honoured); only TrueType and OpenType outline faces are seen. The metrics
// follow the Windows rules on the font's own tables: the unhinted design advances scaled to the em
// height and rounded, so results do not depend on the FreeType version. Use from one thread.
class TFreeTypeFontBackend : public IFontBackend {
public:
  TFreeTypeFontBackend();
  ~TFreeTypeFontBackend() override;
  TFreeTypeFontBackend(const TFreeTypeFontBackend&) = delete;
  TFreeTypeFontBackend& operator=(const TFreeTypeFontBackend&) = delete;

  std::vector<TFontFamilyInfo> Families() override;
  std::vector<TFaceCharSet> FaceCharSets() override;
  TResolvedFace Resolve(const TFaceRequest& request) override;
  void FontsChanged() override;
  std::shared_ptr<const TFontMeasures> Measure(const TResolvedFace& face, int32_t pixelHeight) override;
  std::vector<TKerningPair> KerningPairs(const TResolvedFace& face, int32_t pixelHeight) override;

private:
  TResolvedFace ResolveUncached(const std::string& family, const TFaceRequest& request);

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A text dump of measures (face, metrics, widths and glyph ids), for comparing runs.
std::string DumpMeasures(const TFontMeasures& measures);

}  // namespace qm
