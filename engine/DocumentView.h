// TDocumentView: the zoom-dependent geometry of one document window - zoom modes, the page grid
// and extent, scrolling, invalidation, the caret - and the loop that paints the visible pages.
// Coordinates: "page area" is the whole grid of pages (view pixels, origin at its top-left);
// "window" is the host window (the document area starts at DocArea.Left/Top).
#pragma once

#include <cstdint>

#include "services/Attrs.h"
#include "engine/Document.h"
#include "engine/PagePainter.h"
#include "engine/PaintingFont.h"
#include "engine/ViewHost.h"
#include "platform/Canvas.h"

namespace qm {

class TPage;
class TParLine;

// Zoom modes.
enum : uint8_t { zmExplicit = 0, zmPageWidth = 1, zmTextWidth = 2, zmWholePage = 3, zmOnePage = 4, zmTwoPages = 5 };
constexpr int32_t MinZoom = 10;
constexpr int32_t MaxZoom = 500;
// Gap between pages and around the grid, view pixels.
constexpr int32_t PageGap = 10;

// ScrollIntoView modes.
enum : int { siPlain = 0, siUpperHalf = 1, siWithMargin = 2 };

// SetCaret flags read when the caret is placed.
enum : int { cfKeepShape = 0x100 };

// A window point that a zoom keeps in place: the page under it and its offset inside that page
// (view pixels at the zoom before the change). Page NONE: the point is not on a page.
struct TZoomAnchor {
  TPoint Window;
  int32_t Page = NONE;
  TPoint InPage;
};

// Draws one page's content with the page's rectangle at `pageRect` (window pixels), limited to the
// invalid region, in place of the page painter (engine/PagePainter.h).
class IPageContentPainter {
public:
  virtual ~IPageContentPainter() = default;
  virtual void PaintPage(ICanvas& canvas, TPage& page, const TRect& pageRect, const TRegion& invalid,
                         const TRect& docArea) = 0;
};

class TDocumentView : public IDocumentObserver {
public:
  // Becomes the document's observer; the caller keeps both alive longer than the view.
  // The settings come from the program's options (the window hands them in); by default the defaults.
  TDocumentView(TDocument& document, IViewHost& host, const TViewSettings& settings = {});
  ~TDocumentView() override;
  TDocumentView(const TDocumentView&) = delete;
  TDocumentView& operator=(const TDocumentView&) = delete;

  TDocument& Document;
  IViewHost& Host;
  IPageContentPainter* ContentPainter = nullptr;  // null: the page painter
  // The painter's view options (from the program's options; the window updates them).
  TPaintOptions PaintOptions;

  TRect DocArea;          // window pixels
  TPoint Extent;          // width (X) and height (Y) of the page area, at least the window's size
  TPoint Scroll;          // the window's top-left corner in the page area
  int32_t Columns = 1, Rows = 1;
  TRegion InvalidRegion;  // window pixels, what the current paint pass paints
  TRect ResizeFeedback;   // window pixels: the new size of an object being resized; empty none
  // Settings restored when preview mode ends.
  TPoint SavedScroll;
  bool SavedShowSpecial = false;
  int32_t SavedZoom = 100;
  uint8_t SavedZoomMode = zmExplicit;
  // Attributes the caret was shaped for.
  TCharAttrs CaretAttrs;
  bool CaretShown = false;
  // Bring the caret a third of the free space away from the edge it came through (the window
  // keeps this in step with the edit option).
  bool DiscrVerScroll = false;

  // A colour of the active scheme (the default scheme without a colour manager).
  static TColorRef ElementColor(int element);

  int32_t Width() const { return DocArea.Width(); }
  int32_t Height() const { return DocArea.Height(); }
  // The document area changed (window resize, ruler or scroll bars shown or hidden): the zoom of a
  // fitted mode and the grid follow.
  void SetDocArea(const TRect& area);

  // ---- zoom ----
  // The zoom the current mode gives for the window (the stored zoom in the explicit mode).
  int32_t ComputeZoom() const;
  void SetZoom(int32_t percent, const TZoomAnchor* anchor = nullptr);
  void SetZoomMode(uint8_t mode);
  // Zoom in or out by `step` percent in the explicit mode, keeping the anchor's point in place.
  void ZoomStep(bool in, int32_t step, const TZoomAnchor* anchor = nullptr);
  // The anchor for a window point (its page found in the grid).
  TZoomAnchor AnchorAt(TPoint window) const;
  void SetPreviewMode(bool on);

  // ---- page grid ----
  void UpdatePageGrid();
  TRect PageRect(int32_t i) const;  // page area
  int32_t FirstVisiblePage() const;
  int32_t LastVisiblePage() const;
  TPoint ToWindow(TPoint area) const { return {area.X - Scroll.X + DocArea.Left, area.Y - Scroll.Y + DocArea.Top}; }
  TPoint ToArea(TPoint window) const { return {window.X - DocArea.Left + Scroll.X, window.Y - DocArea.Top + Scroll.Y}; }
  TRect ToWindow(const TRect& r) const;
  // The visible part of the page area.
  TRect ViewRect() const { return {Scroll.X, Scroll.Y, Scroll.X + Width(), Scroll.Y + Height()}; }
  // The rectangle repainted for a line (the painter's line rectangle and one pixel more), page area.
  TRect LineRect(const TParLine& line) const;

  // ---- painting ----
  // Paints the invalid region: pages (built as needed), borders, shadows and the interpage space.
  void PaintView(ICanvas& canvas, const TRegion& invalid);
  // Pictures left for idle time (the option to draw pictures when idle): drawn now, where their
  // zoom is still the document's and they are in the window.
  void ProcessRepaintQueue();
  std::vector<TObjectRepaint> RepaintQueue;
  void RepaintAll();
  void RepaintRange(const TTextRange& range) override;
  void RepaintSelectionChange(const TTextRange& oldRange, const TTextRange& newRange);

  // ---- scrolling ----
  void ScrollTo(TPoint p);
  void ScrollVert(int32_t y);
  void ScrollHorz(int32_t x);
  void ScrollIntoView(const TRect& r, int mode);
  void ScrollToCaret(int mode);
  // The scroll that shows the beginning of the text when a window is first shown.
  void InitialScroll();
  // Clamps a scroll position to 0 .. extent - window.
  TPoint ClampScroll(TPoint p) const;

  // ---- caret ----
  void UpdateCaretShape();
  void UpdateCaretPos();
  TRect CaretRect() const;  // page area
  bool CaretFullyVisible() const;
  void PlaceCaret(int flags = 0);
  // The window got or lost the keyboard focus: the caret is created or destroyed.
  void FocusIn();
  void FocusOut();
  void HideCaret();
  void ShowCaret();

  // ---- document events ----
  void SelectionChanged() override;
  void CaretMoved(int flags) override;
  void PaginationProgress(int32_t pageCount) override;
  void PageCountHintChanged() override;
  void LayoutChanged(const TLayoutChange& change) override;
  // Menus, toolbars and the style box follow through the main window's refresh.
  void CommandStatesChanged() override { Host.RefreshStatus(); }
  void StyleListChanged() override { Host.RefreshStatus(); }

private:
  // A rectangle relative to its page at the zoom it was taken at.
  struct TRefRect {
    bool Valid = false;
    int32_t Page = 0;
    TRect Rel;
    int32_t Zoom = 100;
  };
  TRefRect ReferenceRect() const;
  void ApplyScrollBars();
  void BuildPagesUpTo(int32_t lastIndex);
  int32_t PageHeightStep() const;
  TPage* CaretPage() const;

  TPaintingFont FCaretFont;
  TCaretShape FCaretShape;
  TTextPos FPlaced;  // where the caret was last placed
  TPreviewOptions* FPreviewOptions;
  bool FCaretCreated = false;
  int32_t FLastPageCount = 0;
};

}  // namespace qm
