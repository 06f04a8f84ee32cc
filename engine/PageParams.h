// Page geometry: the stored values and the pixel values derived from them.
#pragma once

#include <cstdint>

namespace qm {

struct TPageParams {
  int32_t PageWidth = 12240;   // twips, as laid out (exchanged for landscape)
  int32_t PageHeight = 15840;  // twips
  uint8_t Orientation = 0;     // 0 portrait, 1 landscape
  int32_t TextHeight = 0;      // layout pixels, derived
  int32_t MarginLeft = 1800;   // twips
  int32_t MarginRight = 1800;
  int32_t MarginTop = 1440;
  int32_t MarginBottom = 1440;
  // Derived, layout pixels.
  int32_t PageWidthPx = 0, PageHeightPx = 0;
  int32_t MarginLeftPx = 0, MarginRightPx = 0, MarginTopPx = 0, MarginBottomPx = 0;
  // Derived, view pixels.
  int32_t PageWidthView = 0, PageHeightView = 0;
  int32_t MarginLeftView = 0, MarginRightView = 0, MarginTopView = 0, MarginBottomView = 0;
  int32_t TextWidth = 0;  // twips, derived

  bool operator==(const TPageParams&) const = default;
};

constexpr int32_t MinPageSize = 1440;   // 1 inch
constexpr int32_t MaxPageSize = 31680;  // 22 inches

// Clamps page size to 1..22 inches and each margin to 0..40 % of the dimension it reduces.
void ValidatePageParams(TPageParams& p);

// The resolutions and zooms the derived values are computed with.
struct TPageMetrics {
  int32_t ScreenDpi = 96;
  int32_t ZoomDpiX = 96;
  int32_t ZoomDpiY = 96;
  int32_t Zoom = 100;
  int32_t EffectiveZoom = 100;
};

// TextWidth, TextHeight and every pixel value from the stored values.
void ComputeDerivedPageValues(TPageParams& p, const TPageMetrics& m);

}  // namespace qm
