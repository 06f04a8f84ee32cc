/*
 * Brings stored page sizes and margins into range and turns them into pixels. Validation edits the
 * twips in place, while the derivation only reads them, so a changed size or margin shows in
 * pixels after the derivation runs again. The derivation does no range checks of its own.
 */
#include "engine/PageParams.h"

#include <algorithm>

#include "engine/Units.h"

namespace qm {

namespace {

// Two margins at the limit still leave a fifth of the dimension for text. Working in tenths, 12240
// twips gives 48960 and a largest margin of 4896.
int32_t ClampMargin(int32_t margin, int32_t dimension) {
  // 40 % of the dimension, rounded to nearest.
  const int64_t limit10 = static_cast<int64_t>(dimension) * 4;
  if (margin < 0) return 0;
  if (static_cast<int64_t>(margin) * 10 > limit10) return static_cast<int32_t>((limit10 + 5) / 10);
  return margin;
}

}  // namespace

void ValidatePageParams(TPageParams& p) {
  // The size is clamped first because the margin limits are taken from it.
  p.PageWidth = std::clamp(p.PageWidth, MinPageSize, MaxPageSize);
  p.PageHeight = std::clamp(p.PageHeight, MinPageSize, MaxPageSize);
  p.Orientation = p.Orientation ? 1 : 0;
  p.MarginLeft = ClampMargin(p.MarginLeft, p.PageWidth);
  p.MarginRight = ClampMargin(p.MarginRight, p.PageWidth);
  p.MarginTop = ClampMargin(p.MarginTop, p.PageHeight);
  p.MarginBottom = ClampMargin(p.MarginBottom, p.PageHeight);
}

void ComputeDerivedPageValues(TPageParams& p, const TPageMetrics& m) {
  const int64_t textWidth = static_cast<int64_t>(p.PageWidth) - p.MarginLeft - p.MarginRight;
  const int64_t textHeight = static_cast<int64_t>(p.PageHeight) - p.MarginTop - p.MarginBottom;
  p.TextWidth = ClampToInt32(textWidth);
  p.TextHeight = TwipsToPixels(ClampToInt32(textHeight), m.ScreenDpi);
  p.PageWidthPx = TwipsToPixels(p.PageWidth, m.ScreenDpi);
  p.PageHeightPx = TwipsToPixels(p.PageHeight, m.ScreenDpi);
  p.MarginLeftPx = TwipsToPixels(p.MarginLeft, m.ScreenDpi);
  p.MarginRightPx = TwipsToPixels(p.MarginRight, m.ScreenDpi);
  p.MarginTopPx = TwipsToPixels(p.MarginTop, m.ScreenDpi);
  p.MarginBottomPx = TwipsToPixels(p.MarginBottom, m.ScreenDpi);
  p.PageWidthView = TwipsToPixels(p.PageWidth, m.ZoomDpiX);
  p.PageHeightView = TwipsToPixels(p.PageHeight, m.ZoomDpiY);
  // View margins scale layout pixels that are already rounded, while the view page size comes
  // straight from twips, so the two round separately.
  p.MarginLeftView = LayoutToView(p.MarginLeftPx, m.EffectiveZoom);
  p.MarginRightView = LayoutToView(p.MarginRightPx, m.EffectiveZoom);
  p.MarginTopView = LayoutToView(p.MarginTopPx, m.Zoom);
  p.MarginBottomView = LayoutToView(p.MarginBottomPx, m.Zoom);
}

}  // namespace qm
