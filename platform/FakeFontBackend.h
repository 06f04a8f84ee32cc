// A font backend for tests: every family exists and every face is fixed-width.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FontBackend.h"

namespace qm {

// Advance = max(1, pixelHeight / 2) for the bytes from 32 up, 0 below; ascent = round(0.8 × h),
// descent = h − ascent, no leading. A family named "Symbol" resolves with the symbol charset.
class TFakeFontBackend : public IFontBackend {
public:
  TFakeFontBackend();

  std::vector<TFontFamilyInfo> Families() override { return FFamilies; }
  std::vector<TFaceCharSet> FaceCharSets() override;
  TResolvedFace Resolve(const TFaceRequest& request) override;
  std::shared_ptr<const TFontMeasures> Measure(const TResolvedFace& face, int32_t pixelHeight) override;
  std::vector<TKerningPair> KerningPairs(const TResolvedFace& face, int32_t pixelHeight) override;

  // The families Families() reports (by default Arial, Courier New, Symbol, Times New Roman).
  void SetFamilies(std::vector<TFontFamilyInfo> families) { FFamilies = std::move(families); }
  // Pairs returned for every face and size (sorted on return).
  void SetKerningPairs(std::vector<TKerningPair> pairs) { FKerning = std::move(pairs); }
  // Calls of Measure and KerningPairs so far (cache tests).
  int MeasureCount = 0;
  int KerningCount = 0;

private:
  std::vector<TFontFamilyInfo> FFamilies;
  std::vector<TKerningPair> FKerning;
};

}  // namespace qm
