/*
 * Turns zoom, window size and page count into a grid of page rectangles, and paints, scrolls and
 * places the caret from that grid. A zoom change rescales the page values, rebuilds the grid and
 * then restores the scroll position, because page rectangles depend on Extent, Columns and Rows.
 * Painting takes the visible page indices from the scroll position and paginates further when
 * pages are lacking. Document events arrive through the observer methods and end in invalidated
 * rectangles, caret moves or a status refresh. Flags on the document steer nested calls, for
 * instance to scroll silently or to hold back a repaint.
 */
#include "engine/DocumentView.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/ContentStream.h"
#include "engine/Page.h"
#include "engine/PagePainter.h"
#include "engine/PaintingFont.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "engine/Units.h"
#include "services/ColorManager.h"
#include "services/FontManager.h"

namespace qm {

namespace {

// Extents and page positions stay well inside int32 so that window offsets never overflow.
constexpr int64_t kMaxExtent = int64_t{1} << 30;

int32_t ClampExtent(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kMaxExtent)); }

// Fills the parts of r that lie inside the region's rectangles, so border and shadow strips stay
// within the invalid area without a clip being set.
void FillInRegion(ICanvas& canvas, const TRect& r, const TRegion& region, TColorRef color) {
  for (const TRect& x : region.Rects())
    if (r.Intersects(x)) canvas.FillRect(r.Intersected(x), color);
}

bool IsBreakChar(uint8_t c) { return c == skParagraphEnd || c == skLineBreak || c == skPageBreak; }

}  // namespace

TDocumentView::TDocumentView(TDocument& document, IViewHost& host, const TViewSettings& settings)
    : Document(document), Host(host), PaintOptions(settings.Paint), DiscrVerScroll(settings.DiscrVerScroll),
      FPreviewOptions(settings.Preview) {
  // The area has to be known before SetZoom below, since the fitted modes and the grid are
  // computed from its width and height.
  DocArea = Host.DocArea();
  FLastPageCount = Document.PageCount();
  Document.SetObserver(this);
  SetZoom(Document.Zoom);
}

// The document is used here, so it must still exist when the view is destroyed.
TDocumentView::~TDocumentView() { Document.SetObserver(nullptr); }

void TDocumentView::SetDocArea(const TRect& area) {
  DocArea = area;
  // A fitted mode derives its percent from the window size, so it goes through SetZoom, which also
  // rebuilds the grid and repaints. An explicit zoom stays as it is and needs just the new grid.
  if (Document.ZoomMode != zmExplicit) {
    SetZoom(Document.Zoom);
  } else {
    UpdatePageGrid();
    RepaintAll();
  }
}

// ---- zoom ----

int32_t TDocumentView::ComputeZoom() const {
  const TPageParams& p = Document.PageParams;
  const int64_t w = Width(), h = Height();
  const int64_t pw = std::max(p.PageWidthPx, 1), ph = std::max(p.PageHeightPx, 1);
  int64_t a = Document.Zoom;
  // Lowers a width-based zoom when the page would be too high, leaving 20 pixels free. With h =
  // 620, ph = 1000 and z = 80 the page would take 800 pixels against 600 free, so the result is
  // 60.
  auto fitHeight = [&](int64_t z) { return h - 20 < z * ph / 100 ? (h - 20) * 100 / ph : z; };
  switch (Document.ZoomMode) {
    case zmPageWidth: a = (w - 20) * 100 / pw; break;
    case zmTextWidth: a = (w - 40) * 100 / std::max<int64_t>(pw - p.MarginLeftPx - p.MarginRightPx, 1); break;
    case zmWholePage:
    case zmOnePage: a = fitHeight((w - 20) * 100 / pw); break;
    // Two pages side by side need three gaps of PageGap, hence the 30 pixels taken from the width.
    case zmTwoPages: a = fitHeight((w - 30) * 100 / (2 * pw)); break;
    default: break;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(a, MinZoom, MaxZoom));
}

// Picks what a zoom without an anchor should keep in view: the caret when its whole rectangle is
// visible, otherwise the visible part of the text area on the first visible page. The rectangle is
// stored relative to its page together with its zoom, so SetZoom can scale it into the new grid.
// With neither at hand the result stays invalid and the scroll is merely clamped.
TDocumentView::TRefRect TDocumentView::ReferenceRect() const {
  TRefRect ref;
  const TRect view = ViewRect();
  const TRect caret = CaretRect();
  const int32_t caretPage = Document.Caret.Page;
  if (FCaretCreated && caretPage != NONE && caretPage < Document.PageCount() &&
      caret.Intersected(view) == caret && !caret.Empty()) {
    const TRect pr = PageRect(caretPage);
    ref = {true, caretPage, caret.Offset(-pr.Left, -pr.Top), Document.Zoom};
    return ref;
  }
  const int32_t first = FirstVisiblePage();
  if (first < Document.PageCount()) {
    const TPageParams& p = Document.PageParams;
    const TRect pr = PageRect(first);
    const TRect text{pr.Left + p.MarginLeftView, pr.Top + p.MarginTopView, pr.Right - p.MarginRightView,
                     pr.Bottom - p.MarginBottomView};
    const TRect r = text.Intersected(view);
    if (!r.Empty()) ref = {true, first, r.Offset(-pr.Left, -pr.Top), Document.Zoom};
  }
  return ref;
}

void TDocumentView::SetZoom(int32_t percent, const TZoomAnchor* anchor) {
  const int32_t oldZoom = Document.Zoom;
  // Taken before Document.Zoom changes, because page rectangles and the caret still have the old
  // geometry here.
  const TRefRect ref = anchor ? TRefRect{} : ReferenceRect();

  // Stored before the fit because ComputeZoom returns Document.Zoom in the explicit mode. In a
  // fitted mode the requested percent is replaced by the fitted one; while printing the fit is
  // skipped and the request stands.
  Document.Zoom = std::clamp(percent, MinZoom, MaxZoom);
  if (!Document.StateFlag(dsPrinting)) Document.Zoom = ComputeZoom();
  Document.EffectiveZoom = Document.Zoom;
  // A screen of 96 dpi at 150 percent gives 144. The page's view sizes must follow the new zoom
  // before UpdatePageGrid reads them.
  Document.ZoomDpiX = Document.ZoomDpiY = MulDiv(Document.ScreenDpi, Document.Zoom, 100);
  ComputeDerivedPageValues(Document.PageParams, Document.PageMetrics());

  HideCaret();
  {
    // While this flag is set ScrollTo just stores the position. Several corrections may follow one
    // another here, and moving window pixels for them would be wasted; ApplyScrollBars below
    // reports the final position to the host.
    TStateFlagGuard quiet(Document.States(), dsQuietScroll, true);
    UpdatePageGrid();
    const int32_t zoom = Document.Zoom;
    if (anchor) {
      if (anchor->Page != NONE && anchor->Page < Document.PageCount()) {
        // The anchor's page point, scaled, goes back under the same window point.
        const TRect pr = PageRect(anchor->Page);
        // Offsets inside the page scale with the zoom: a point 120 pixels from the page's left
        // edge at 100 percent lies 180 pixels from it at 150 percent. Subtracting the window
        // offset then gives the scroll position that puts it back under the same window point.
        const TPoint at{pr.Left + MulDiv(anchor->InPage.X, zoom, oldZoom), pr.Top + MulDiv(anchor->InPage.Y, zoom, oldZoom)};
        ScrollTo({at.X - (anchor->Window.X - DocArea.Left), at.Y - (anchor->Window.Y - DocArea.Top)});
      }
    } else if (ref.Valid) {
      const TRect pr = PageRect(ref.Page);
      const TRect r{pr.Left + MulDiv(ref.Rel.Left, zoom, ref.Zoom), pr.Top + MulDiv(ref.Rel.Top, zoom, ref.Zoom),
                    pr.Left + MulDiv(ref.Rel.Right, zoom, ref.Zoom), pr.Top + MulDiv(ref.Rel.Bottom, zoom, ref.Zoom)};
      ScrollIntoView(r, siPlain);
      // Leaves 20 pixels to the left of the text, half of the 40 that ComputeZoom keeps free in
      // this mode.
      if (Document.ZoomMode == zmTextWidth)
        ScrollTo({pr.Left + Document.PageParams.MarginLeftView - 20, Scroll.Y});
      // The modes that fit whole pages show the reference page's row whole, from its top.
      if (Document.ZoomMode >= zmWholePage) ScrollTo({Scroll.X, pr.Top - PageGap});
    }
  }
  if (Document.PreviewMode) {
    // Writes through the pointer received in the settings, so the next switch to preview starts
    // with the zoom and mode last used there.
    if (FPreviewOptions) {
      FPreviewOptions->ZoomFactor = Document.Zoom;
      FPreviewOptions->ZoomKind = Document.ZoomMode;
    }
  }
  ApplyScrollBars();
  if (Document.StateFlag(dsTrackCaret) && FCaretCreated) {
    UpdateCaretShape();
    UpdateCaretPos();
  }
  ShowCaret();
  if (!Document.StateFlag(dsNoRepaintAfterZoom)) RepaintAll();
  Host.RefreshStatus();
}

void TDocumentView::SetZoomMode(uint8_t mode) {
  if (mode > zmTwoPages) mode = zmExplicit;
  const bool changed = mode != Document.ZoomMode;
  Document.ZoomMode = mode;
  const int32_t z = ComputeZoom();
  // A new mode goes through SetZoom even when the percent stays equal, because the number of grid
  // columns depends on the mode as well.
  if (changed || z != Document.Zoom) SetZoom(z);
}

void TDocumentView::ZoomStep(bool in, int32_t step, const TZoomAnchor* anchor) {
  // Leaving a fitted mode first is necessary: otherwise SetZoom would replace the stepped percent
  // by the fitted one.
  Document.ZoomMode = zmExplicit;
  // Widened to 64 bits so that a large step cannot overflow before the clamp.
  const int64_t z = static_cast<int64_t>(Document.Zoom) + (in ? step : -static_cast<int64_t>(step));
  SetZoom(static_cast<int32_t>(std::clamp<int64_t>(z, MinZoom, MaxZoom)), anchor);
}

// Searches the visible pages for the one under the point. In the gaps between pages Page stays
// NONE, and SetZoom then leaves the scroll alone apart from clamping it to the new extent.
TZoomAnchor TDocumentView::AnchorAt(TPoint window) const {
  TZoomAnchor a;
  a.Window = window;
  const TPoint p = ToArea(window);
  // LastVisiblePage may name pages that are not built yet, so it is limited to the existing ones.
  const int32_t last = std::min(LastVisiblePage(), Document.PageCount() - 1);
  for (int32_t i = FirstVisiblePage(); i <= last; ++i) {
    const TRect r = PageRect(i);
    if (r.Contains(p)) {
      a.Page = i;
      a.InPage = {p.X - r.Left, p.Y - r.Top};
      break;
    }
  }
  return a;
}

void TDocumentView::SetPreviewMode(bool on) {
  // Returning here also protects the saved settings: a second switch on would overwrite them with
  // the preview's own values.
  if (Document.PreviewMode == on) return;
  if (on) {
    SavedScroll = Scroll;
    SavedShowSpecial = Document.StateFlag(dsShowSpecial);
    SavedZoom = Document.Zoom;
    SavedZoomMode = Document.ZoomMode;
    const TPreviewOptions preview = FPreviewOptions ? *FPreviewOptions : TPreviewOptions{};
    Document.SetStateFlag(dsShowSpecial, preview.SpecSymbols);
    Document.Zoom = std::clamp(preview.ZoomFactor, MinZoom, MaxZoom);
    Document.ZoomMode = static_cast<uint8_t>(std::clamp(preview.ZoomKind, 0, 5));
  } else {
    Document.SetStateFlag(dsShowSpecial, SavedShowSpecial);
    Document.Zoom = SavedZoom;
    Document.ZoomMode = SavedZoomMode;
  }
  Document.PreviewMode = on;
  {
    // The window parts may be rearranged next and change the document area, so the repaint waits
    // for the single RepaintAll at the end.
    TStateFlagGuard noRepaint(Document.States(), dsNoRepaintAfterZoom, true);
    SetZoom(Document.Zoom);
  }
  Host.LayoutParts();
  const TRect area = Host.DocArea();
  // A different area changes the fitted zoom and the grid, so the zoom is computed a second time
  // for the new size.
  if (!(area == DocArea)) {
    DocArea = area;
    TStateFlagGuard noRepaint(Document.States(), dsNoRepaintAfterZoom, true);
    SetZoom(Document.Zoom);
  }
  UpdatePageGrid();
  if (!on) {
    // Done after the grid has its normal size again, since ScrollTo clamps to the current extent.
    // The quiet ScrollTo returns before it tells the host, which makes the ApplyScrollBars call
    // necessary.
    TStateFlagGuard quiet(Document.States(), dsQuietScroll, true);
    ScrollTo(SavedScroll);
    ApplyScrollBars();
  }
  RepaintAll();
  Host.RefreshStatus();
}

// ---- page grid ----

void TDocumentView::UpdatePageGrid() {
  const TPageParams& p = Document.PageParams;
  const int64_t w = std::max(p.PageWidthView, 1), h = std::max(p.PageHeightView, 1);
  const int64_t W = std::max(Width(), 0), H = std::max(Height(), 0);
  // Uses the expected page count when it exceeds the pages built so far, so the extent need not
  // grow with each page that pagination adds. At least one page is assumed, which keeps an empty
  // document's grid valid.
  const int64_t hint = std::max({Document.PageCountHint, Document.PageCount(), 1});
  int64_t columns;
  switch (Document.ZoomMode) {
    case zmTextWidth:
    case zmOnePage: columns = 1; break;
    case zmTwoPages: columns = 2; break;
    // With W = 1000 and w = 300 this gives 990 / 310 = 3 columns. A window too narrow for a page
    // and its gaps gives 0, which is handled below as one column with a horizontally scrollable
    // extent.
    default: columns = (W - PageGap) / (w + PageGap); break;
  }
  columns = std::min(columns, hint);
  int64_t extentX;
  if (columns <= 0) {
    columns = 1;
    extentX = w + 2 * PageGap;
  } else {
    extentX = std::max(W, columns * (w + PageGap) + PageGap);
  }
  // Rounds up: 10 pages in 3 columns need 12 / 3 = 4 rows.
  const int64_t rows = (hint + columns - 1) / columns;
  const int64_t extentY = (h + PageGap) * rows + PageGap;
  Columns = static_cast<int32_t>(columns);
  Rows = static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX));
  Extent = {ClampExtent(std::max(extentX, W)), ClampExtent(std::max(extentY, H))};
  // PageRect reads Columns, Rows and Extent, so the rectangles stored in the pages can be
  // refreshed only after those are set.
  for (int32_t i = 0; i < Document.PageCount(); ++i) {
    const TRect r = PageRect(i);
    Document.GetPages(i).Rect = {r.Left, r.Top, r.Right, r.Bottom};
  }
  // A smaller extent can leave the old scroll position past its end.
  const TPoint clamped = ClampScroll(Scroll);
  if (!(clamped == Scroll)) ScrollTo(clamped);
  ApplyScrollBars();
  if (Document.StateFlag(dsTrackCaret) && FCaretCreated) UpdateCaretPos();
}

// Centres the whole grid in the extent. With Extent.X = 1000 and 3 columns of 300, the free space
// is 1000 - 620 - 300 = 80, so the first page starts at 40 and the second at 350. Columns must be
// at least 1, which UpdatePageGrid ensures.
TRect TDocumentView::PageRect(int32_t i) const {
  const TPageParams& p = Document.PageParams;
  const int64_t w = std::max(p.PageWidthView, 1), h = std::max(p.PageHeightView, 1);
  const int64_t c = i % Columns, r = i / Columns;
  const int64_t left = c * (w + PageGap) + (Extent.X - (w + PageGap) * (Columns - 1) - w) / 2;
  const int64_t top = r * (h + PageGap) + (static_cast<int64_t>(Extent.Y) - (h + PageGap) * (Rows - 1) - h) / 2;
  return {ClampExtent(left), ClampExtent(top), ClampExtent(left + w), ClampExtent(top + h)};
}

int32_t TDocumentView::PageHeightStep() const { return std::max(Document.PageParams.PageHeightView, 1) + PageGap; }

int32_t TDocumentView::FirstVisiblePage() const {
  const int32_t step = PageHeightStep();
  int32_t row = Scroll.Y / step;
  // The shadow of the row above reaches 4 pixels below its pages, so that row still counts just
  // after the boundary. With a step of 1010 and a scroll of 1013, the remainder 3 takes row 1 back
  // to row 0.
  if (Scroll.Y % step < 6 && row > 0) --row;
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(row) * Columns, INT32_MAX));
}

// Gives the last index of the lowest row the window can touch, whether or not such a page exists;
// callers check it against the page count. The upper limit is one below INT32_MAX so that a loop
// running up to and including it can still increment its index.
int32_t TDocumentView::LastVisiblePage() const {
  const int64_t row = (static_cast<int64_t>(Scroll.Y) + Height()) / PageHeightStep() + 1;
  return static_cast<int32_t>(std::min<int64_t>(row * Columns - 1, INT32_MAX - 1));
}

TRect TDocumentView::ToWindow(const TRect& r) const {
  const int32_t dx = DocArea.Left - Scroll.X, dy = DocArea.Top - Scroll.Y;
  return r.Offset(dx, dy);
}

TRect TDocumentView::LineRect(const TParLine& line) const {
  // A line that is not placed on a page has no rectangle; the empty one returned intersects no
  // view.
  if (!line.Page) return {};
  TRect r = qm::LineRect(Document, line, PageRect(line.Page->Index));
  ++r.Bottom;
  return r;
}

TPoint TDocumentView::ClampScroll(TPoint p) const {
  // The inner max keeps the upper bound from going below 0 when the window exceeds the extent, as
  // std::clamp requires ordered bounds.
  return {std::clamp(p.X, 0, std::max(Extent.X - Width(), 0)), std::clamp(p.Y, 0, std::max(Extent.Y - Height(), 0))};
}

void TDocumentView::ApplyScrollBars() {
  TScrollBarInfo h{Extent.X, Width(), Width() * 9 / 10, 16, Scroll.X};
  TScrollBarInfo v{Extent.Y, Height(), Height() * 9 / 10, 16, Scroll.Y};
  Host.SetScrollBar(sbHorizontal, h);
  Host.SetScrollBar(sbVertical, v);
}

// ---- painting ----

TColorRef TDocumentView::ElementColor(int element) {
  if (TColorManager* colors = TColorManager::Instance()) return colors->ActivePalette().ColorOf(element);
  return DefaultElementColor(element);
}

// Pagination can throw, and the host's busy state has to be ended on that path too before the
// exception goes on.
void TDocumentView::BuildPagesUpTo(int32_t lastIndex) {
  const int32_t count = Document.PageCount();
  Host.BeginBusy();
  try {
    Document.Paginate(count, lastIndex, count);
  } catch (...) {
    Host.EndBusy();
    throw;
  }
  Host.EndBusy();
}

void TDocumentView::PaintView(ICanvas& canvas, const TRegion& invalid) {
  InvalidRegion = TRegion();
  for (const TRect& r : invalid.Rects()) InvalidRegion.Add(r.Intersected(DocArea));
  HideCaret();
  const int32_t pagesBefore = Document.PageCount();
  // With tracking off, layout and grid changes during pagination do not move the caret in the
  // middle of a paint pass.
  TStateFlagGuard untracked(Document.States(), dsTrackCaret, false);
  // Collects the areas that pages, borders and shadows cover. Subtracting them from the invalid
  // region at the end leaves the interpage space, so the background is not filled over finished
  // pages.
  std::vector<TRect> holes;
  const TColorRef border = ElementColor(cePageBorderAndShadow);
  const int32_t first = FirstVisiblePage(), last = LastVisiblePage();
  for (int32_t i = first; i <= last; ++i) {
    if (i >= Document.PageCount()) {
      if (Document.StateFlag(dsAllPagesBuilt)) break;
      bool changed;
      {
        TStateFlagGuard painting(Document.States(), dsPainting, true);
        TStateFlagGuard pagesChanged(Document.States(), dsPagesChangedInPaint, false);
        BuildPagesUpTo(last);
        // Read inside the block, while the guard that cleared the flag beforehand is still in
        // force; it thus reports changes made by this pagination alone.
        changed = Document.StateFlag(dsPagesChangedInPaint);
      }
      if (changed) return;  // the grid changed; its full repaint is on the way
      if (i >= Document.PageCount()) break;
    }
    TPage& page = Document.GetPages(i);
    const TRect r = ToWindow(PageRect(i));
    holes.push_back(r.Inflated(1));
    if (InvalidRegion.Intersects(r)) {
      if (ContentPainter) {
        ContentPainter->PaintPage(canvas, page, r, InvalidRegion, DocArea);
      } else {
        TPaintContext ctx;
        ctx.PageRect = r;
        ctx.Clip = DocArea;
        ctx.Invalid = &InvalidRegion;
        ctx.ShowSpecial = Document.StateFlag(dsShowSpecial);
        ctx.Scroll = {Scroll.X - DocArea.Left, Scroll.Y - DocArea.Top};
        ctx.Options = PaintOptions;
        ctx.RepaintQueue = &RepaintQueue;
        qm::PaintPage(canvas, Document, page, ctx);
      }
    }
    const TRect frame = r.Inflated(1);
    FillInRegion(canvas, {frame.Left, frame.Top, frame.Right, r.Top}, InvalidRegion, border);
    FillInRegion(canvas, {frame.Left, r.Bottom, frame.Right, frame.Bottom}, InvalidRegion, border);
    FillInRegion(canvas, {frame.Left, r.Top, r.Left, r.Bottom}, InvalidRegion, border);
    FillInRegion(canvas, {r.Right, r.Top, frame.Right, r.Bottom}, InvalidRegion, border);
    // The shadow is the page shifted by 4 pixels right and down, reduced to the two strips that
    // stick out. It fits into PageGap and does not reach the neighbouring page.
    const TRect shadowBottom{r.Left + 4, r.Bottom, r.Right + 4, r.Bottom + 4};
    const TRect shadowRight{r.Right, r.Top + 4, r.Right + 4, r.Bottom};
    FillInRegion(canvas, shadowBottom, InvalidRegion, border);
    FillInRegion(canvas, shadowRight, InvalidRegion, border);
    holes.push_back(shadowBottom);
    holes.push_back(shadowRight);
  }
  std::vector<TRect> background;
  for (const TRect& r : InvalidRegion.Rects()) TRegion::Subtract(r, holes, 0, background);
  for (const TRect& r : background) canvas.FillRect(r, ElementColor(ceInterpageSpace));
  if (!ResizeFeedback.Empty()) {
    // The new size of an object being resized: a dotted frame.
    const TRect& f = ResizeFeedback;
    // The frame may extend beyond the document area, so it is clipped while drawn and the clip is
    // removed afterwards.
    canvas.SetClip(&DocArea);
    canvas.DottedLine({f.Left, f.Top}, f.Width(), false, 0, 0, 0xFFFFFF, false);
    canvas.DottedLine({f.Left, f.Bottom - 1}, f.Width(), false, 0, 0, 0xFFFFFF, false);
    canvas.DottedLine({f.Left, f.Top}, f.Height(), true, 0, 0, 0xFFFFFF, false);
    canvas.DottedLine({f.Right - 1, f.Top}, f.Height(), true, 0, 0, 0xFFFFFF, false);
    canvas.SetClip(nullptr);
  }
  if (Document.PageCount() != pagesBefore) Host.RefreshStatus();
  FLastPageCount = Document.PageCount();
  ShowCaret();
}

void TDocumentView::ProcessRepaintQueue() {
  if (RepaintQueue.empty()) return;
  std::vector<TObjectRepaint> jobs;
  // The jobs are moved out first, so painting that queues new ones fills a fresh list and does not
  // disturb the loop.
  jobs.swap(RepaintQueue);
  // Stays set until after Host.UpdateWindow, so that painting done within that call draws the
  // pictures instead of queuing them again.
  TStateFlagGuard atOnce(Document.States(), dsDrawObjectsAtOnce, true);
  bool any = false;
  for (const TObjectRepaint& job : jobs) {
    // The rectangle was recorded at another zoom and no longer matches the page area.
    if (job.Zoom != Document.Zoom) continue;
    const TRect r = ToWindow(job.Rect).Intersected(DocArea);
    if (r.Empty()) continue;
    Host.Invalidate(r);
    any = true;
  }
  if (any) Host.UpdateWindow();
}

void TDocumentView::RepaintAll() {
  // Waiting pictures lie in the area about to be painted anew, and that pass queues them again
  // where needed.
  RepaintQueue.clear();
  InvalidRegion = TRegion(DocArea);
  Host.Invalidate(DocArea);
}

void TDocumentView::RepaintRange(const TTextRange& range) {
  TTextRange rg = range;
  if (ComparePos(rg.Start, rg.End) > 0) std::swap(rg.Start, rg.End);
  if (rg.Start.Paragraph < 0 || rg.End.Paragraph >= Document.ParagraphCount()) return;
  // A start at the paragraph's end covers none of its characters, so the repaint begins with the
  // next paragraph.
  if (rg.Start.Paragraph < rg.End.Paragraph &&
      rg.Start.Offset >= Document.GetParagraphs(rg.Start.Paragraph).Length())
    rg.Start = TTextPos(rg.Start.Paragraph + 1, 0);
  const TRect view = ViewRect();
  Document.ForEachParagraphSpan(&rg, [&](int32_t index, int32_t from, int32_t to) {
    const TParagraph& par = Document.GetParagraphs(index);
    if (!par.LaidOut) return;
    // Makes an empty span one character long, so the line at that position is still repainted.
    // With from = to = 5, a line covering 0 to 9 passes both tests below.
    const int32_t until = std::max(to, from + 1);
    for (const auto& line : par.Lines) {
      // Relies on the lines being in text order: once one starts behind the span, the later ones
      // do too.
      if (line->FirstPos >= until) break;
      if (line->FirstPos + line->Count <= from || !line->Page) continue;
      const TRect r = LineRect(*line);
      if (r.Intersects(view)) Host.Invalidate(ToWindow(r).Intersected(DocArea));
    }
  });
}

// Repaints just the text whose selected state differs. Going from 10-20 to 10-30 within a
// paragraph, the starts are equal and give nothing, while the ends give 20-30. Ranges that merely
// touch or lie apart are repainted separately. Both ranges must run from start to end, as the
// helper drops reversed ones.
void TDocumentView::RepaintSelectionChange(const TTextRange& oldRange, const TTextRange& newRange) {
  auto repaint = [this](const TTextPos& a, const TTextPos& b) {
    if (ComparePos(a, b) < 0) RepaintRange(TTextRange(a, b));
  };
  const bool oldEmpty = RangeEmpty(oldRange), newEmpty = RangeEmpty(newRange);
  if (oldEmpty && newEmpty) return;
  if (oldEmpty) return repaint(newRange.Start, newRange.End);
  if (newEmpty) return repaint(oldRange.Start, oldRange.End);
  if (ComparePos(oldRange.End, newRange.Start) <= 0 || ComparePos(newRange.End, oldRange.Start) <= 0) {
    repaint(oldRange.Start, oldRange.End);
    repaint(newRange.Start, newRange.End);
    return;
  }
  auto lo = [](const TTextPos& a, const TTextPos& b) { return ComparePos(a, b) <= 0 ? a : b; };
  auto hi = [](const TTextPos& a, const TTextPos& b) { return ComparePos(a, b) >= 0 ? a : b; };
  repaint(lo(oldRange.Start, newRange.Start), hi(oldRange.Start, newRange.Start));
  repaint(lo(oldRange.End, newRange.End), hi(oldRange.End, newRange.End));
}

// ---- scrolling ----

void TDocumentView::ScrollTo(TPoint p) {
  p = ClampScroll(p);
  if (p == Scroll) return;
  if (Document.StateFlag(dsQuietScroll)) {
    Scroll = p;
    return;
  }
  // A move along one axis can shift the pixels already on screen; a diagonal move repaints the
  // whole area.
  if (p.Y == Scroll.Y)
    ScrollHorz(p.X);
  else if (p.X == Scroll.X)
    ScrollVert(p.Y);
  else {
    Scroll = p;
    RepaintAll();
  }
  Host.SetScrollPos(sbHorizontal, Scroll.X);
  Host.SetScrollPos(sbVertical, Scroll.Y);
  // The caret's page position is unchanged, but its window position depends on the scroll. The
  // one-axis moves also hid it, so it is shown again here.
  if (Document.StateFlag(dsTrackCaret) && FCaretCreated) {
    UpdateCaretPos();
    ShowCaret();
  }
  Host.RefreshStatus();
}

void TDocumentView::ScrollVert(int32_t y) {
  y = ClampScroll({Scroll.X, y}).Y;
  const int64_t d = static_cast<int64_t>(y) - Scroll.Y;
  if (d == 0) return;
  HideCaret();
  // At 85 percent of the height or more, little of the old picture could be reused. With a height
  // of 600, a move of 510 pixels repaints everything and one of 509 shifts the window content.
  if (std::llabs(d) * 100 >= int64_t{85} * Height()) {
    Scroll.Y = y;
    RepaintAll();
    return;
  }
  Host.ScrollWindow(0, static_cast<int32_t>(-d), DocArea);
  // Set before UpdateWindow, because painting the uncovered strip converts page positions with the
  // new scroll.
  Scroll.Y = y;
  Host.UpdateWindow();
}

void TDocumentView::ScrollHorz(int32_t x) {
  x = ClampScroll({x, Scroll.Y}).X;
  const int64_t d = static_cast<int64_t>(x) - Scroll.X;
  if (d == 0) return;
  HideCaret();
  if (std::llabs(d) * 100 >= int64_t{85} * Width()) {
    Scroll.X = x;
    RepaintAll();
    return;
  }
  Host.ScrollWindow(static_cast<int32_t>(-d), 0, DocArea);
  Scroll.X = x;
  Host.UpdateWindow();
}

// Moves by the least amount that shows r, or aligns its left or top edge when it is too large for
// the window. With a width of 800, a scroll of 0 and r.Right = 900, x becomes 100; siWithMargin
// adds a fifth of the width, giving 260.
void TDocumentView::ScrollIntoView(const TRect& r, int mode) {
  const int32_t W = Width(), H = Height();
  const bool margin = mode == siWithMargin && Document.ZoomMode != zmTextWidth;
  int64_t x = Scroll.X, y = Scroll.Y;
  const int64_t oldY = Scroll.Y;
  if (r.Left < x) {
    x = r.Left;
    if (margin) x -= MulDiv(W, 20, 100);
  } else if (r.Right > x + W) {
    if (r.Width() < W) {
      x += r.Right - (x + W);
      if (margin) x += MulDiv(W, 20, 100);
    } else {
      x = r.Left;
    }
  }
  if (r.Top < y) {
    y = r.Top;
  } else if (mode == siUpperHalf) {
    const int64_t middle = y + H / 2;
    if (r.Bottom > middle) y += r.Bottom - middle;
  } else if (r.Bottom > y + H) {
    if (r.Height() < H)
      y += r.Bottom - (y + H);
    else
      y = r.Top;
  }
  // With a height of 600 and a rectangle of 30, the extra distance is 190. The test against the
  // old bottom edge leaves out an upper-half scroll whose rectangle was already in view.
  if (DiscrVerScroll && r.Height() < H) {
    if (y < oldY)
      y -= (H - r.Height()) / 3;
    else if (y > oldY && r.Bottom >= oldY + H)
      y += (H - r.Height()) / 3;
  }
  ScrollTo(ClampScroll({static_cast<int32_t>(std::clamp<int64_t>(x, 0, kMaxExtent)),
                        static_cast<int32_t>(std::clamp<int64_t>(y, 0, kMaxExtent))}));
}

void TDocumentView::ScrollToCaret(int mode) {
  if (Document.StateFlag(dsNoAutoScroll)) return;
  // The upper-half mode runs even for a visible caret, which may stand in the lower half.
  if (mode == siUpperHalf || !CaretFullyVisible()) ScrollIntoView(CaretRect(), mode);
}

void TDocumentView::InitialScroll() {
  // Leaves fitted modes and a view that has already been scrolled alone.
  if (Document.ZoomMode != zmExplicit || !(Scroll == TPoint{})) return;
  if (Document.PageCount() == 0) BuildPagesUpTo(0);
  if (Document.PageCount() == 0) return;
  const TPageParams& p = Document.PageParams;
  const TRect pr = PageRect(0);
  const int32_t left = pr.Left + p.MarginLeftView * 4 / 5, top = pr.Top + p.MarginTopView * 6 / 5;
  // Reaches slightly past the text on both sides. For a page 800 wide with margins of 100, left is
  // 80 and width 630, so the rectangle ends at 710 while the text ends at 700.
  const int32_t width = p.PageWidthView - p.MarginLeftView - p.MarginRightView + p.MarginLeftView * 3 / 10;
  ScrollIntoView({left, top, left + width, top + p.MarginTopView / 2}, siPlain);
}

// ---- caret ----

TPage* TDocumentView::CaretPage() const {
  const int32_t i = Document.Caret.Page;
  // The caret may name a page that is not built, or no page; callers get null then.
  return i != NONE && i >= 0 && i < Document.PageCount() ? &Document.GetPages(i) : nullptr;
}

void TDocumentView::UpdateCaretShape() {
  // Without a selection the caret takes the attributes kept for typing, which can differ from
  // those of the character beside it.
  CaretAttrs = Document.HasSelection() ? Document.CharAttrsAt(Document.Caret) : Document.SelCharAttrs;
  TCaretShape shape;
  int32_t height = 1, descentAll = 0;
  if (TFontManager::Instance()) {
    const TPaintingFont f = SelectPaintingFont(CaretAttrs, Document.ZoomDpiY);
    height = f.Ascent + f.Descent;
    descentAll = f.Descent + f.Leading;
    FCaretFont = f;
  }
  height = std::max(height, 1);
  shape.Height = height;
  shape.Bold = CaretAttrs[caBold] == 1;
  shape.Italic = CaretAttrs[caItalic] == 1;
  if (shape.Italic) {
    // Rounds up a quarter of the height: a caret 18 pixels high gets 5 slant blocks and a width of
    // 6, or 7 when bold as well.
    const int32_t s = (height + 3) / 4;
    shape.SlantBlocks = s;
    shape.Width = s + 1;
    Document.CaretSlantStep = descentAll / 4 + 1 + (descentAll % 4 != 0 ? 1 : 0);
  } else {
    shape.Width = 2;
    Document.CaretSlantStep = 1;
  }
  if (shape.Bold) ++shape.Width;
  Document.CaretWidth = shape.Width;
  Document.CaretHeight = shape.Height;
  FCaretShape = shape;
  // A changed shape needs a new host caret. It counts as hidden until ShowCaret is called.
  if (FCaretCreated) {
    Host.DestroyCaret();
    Host.CreateCaret(shape);
    CaretShown = false;
  }
}

// Computes the caret's page area position and passes the window position to the host. It reads the
// font, height and slant step left by UpdateCaretShape, so a shape change must come first. Without
// a built page or a resolved line, the previous coordinates stay.
void TDocumentView::UpdateCaretPos() {
  TTextPos p = Document.Caret;
  Document.ResolvePos(p);
  Document.Caret = p;
  TPage* page = CaretPage();
  if (!page) return;
  const TParagraph& par = Document.GetParagraphs(p.Paragraph);
  if (p.Line == NONE || p.Line >= par.LineCount()) return;
  const TParLine& line = par.GetLines(p.Line);
  const int32_t zoom = Document.Zoom;
  const TRect pr = PageRect(page->Index);
  // p.X is in layout units multiplied by PreciseScale, and the zoom is a percentage, hence the
  // combined divisor. The slant step moves a leaning caret left.
  Document.CaretX = ClampToInt32(static_cast<int64_t>(pr.Left) + Document.PageParams.MarginLeftView +
                                 MulDiv(p.X, zoom, 100 * PreciseScale) - Document.CaretSlantStep);
  const int32_t baseline = pr.Top + LayoutToView(line.Top, zoom) + LineBaseline(line, zoom);
  int32_t top = FCaretFont.Valid() ? FCaretFont.RunTop(baseline) : baseline - Document.CaretHeight;
  top += VertOffsetPixels(line.RaiseUp, CaretAttrs[caVertOffset] == NONE ? 0 : CaretAttrs[caVertOffset],
                          Document.ZoomDpiY);
  Document.CaretY = top;
  const TPoint w = ToWindow(TPoint{Document.CaretX, Document.CaretY});
  if (FCaretCreated) Host.SetCaretPos(w);
}

TRect TDocumentView::CaretRect() const {
  // Adds 10 pixels on the sides and 2 above and below, so the caret counts as fully visible only
  // with some space around it.
  return {Document.CaretX - 10, Document.CaretY - 2, Document.CaretX + Document.CaretWidth + 10,
          Document.CaretY + Document.CaretHeight + 2};
}

bool TDocumentView::CaretFullyVisible() const {
  const TRect r = CaretRect();
  return r.Intersected(ViewRect()) == r;
}

void TDocumentView::PlaceCaret(int flags) {
  TTextPos c = Document.Caret;
  Document.ResolvePos(c);
  if (!Document.HasSelection()) {
    const TParagraph& par = Document.GetParagraphs(c.Paragraph);
    bool moved = false;
    // Steps back over break characters so the caret stands before them, but not past the start of
    // its line. The position has to be resolved again afterwards, because the offset no longer
    // matches the cached placement.
    while (c.Line != NONE && c.Line < par.LineCount() && c.Offset > par.GetLines(c.Line).FirstPos &&
           IsBreakChar(par.CharAt(c.Offset - 1))) {
      --c.Offset;
      moved = true;
    }
    if (moved) {
      c.LineHint = NONE;
      Document.ResolvePos(c);
    }
  }
  const bool sameSpot = c.Paragraph == FPlaced.Paragraph && c.Offset == FPlaced.Offset && c.Line == FPlaced.Line &&
                        c.Page == FPlaced.Page;
  Document.Caret = c;
  FPlaced = c;
  // An unmoved caret needs neither a new shape nor a scroll while it is visible. If it has been
  // scrolled out of view, the full path below brings it back.
  if (sameSpot && FCaretCreated) {
    UpdateCaretPos();
    if (CaretFullyVisible()) {
      ShowCaret();
      return;
    }
  }
  HideCaret();
  if (!(flags & cfKeepShape)) UpdateCaretShape();
  // ScrollToCaret needs the new page position, so it is computed first; the second call below sets
  // the window position that results from the scroll.
  UpdateCaretPos();
  ScrollToCaret(Document.StateFlag(dsScrollWithMargin) ? siWithMargin : siPlain);
  UpdateCaretPos();
  ShowCaret();
  Host.RefreshStatus();
}

void TDocumentView::HideCaret() {
  // CaretShown keeps the host calls paired: the caret is not hidden twice for one showing.
  if (FCaretCreated && CaretShown) Host.HideCaret();
  CaretShown = false;
}

void TDocumentView::ShowCaret() {
  if (!FCaretCreated || CaretShown) return;
  // A selection is shown in place of the caret, and printing has no use for one.
  if (Document.HasSelection() || Document.StateFlag(dsPrinting)) return;
  Host.ShowCaret();
  CaretShown = true;
}

void TDocumentView::FocusIn() {
  // Zooming, scrolling and layout changes update the caret only while this flag and FCaretCreated
  // are both set.
  Document.SetStateFlag(dsTrackCaret, true);
  FCaretCreated = true;
  UpdateCaretShape();
  Host.CreateCaret(FCaretShape);
  UpdateCaretPos();
  ShowCaret();
  Host.RefreshStatus();
}

void TDocumentView::FocusOut() {
  // Must run while FCaretCreated is still true, or the host would not be told to hide the caret.
  HideCaret();
  if (FCaretCreated) Host.DestroyCaret();
  FCaretCreated = false;
  Document.SetStateFlag(dsTrackCaret, false);
}

// ---- document events ----

void TDocumentView::SelectionChanged() {
  if (Document.HasSelection())
    HideCaret();
  else
    ShowCaret();
  Host.RefreshStatus();
}

void TDocumentView::CaretMoved(int flags) { PlaceCaret(flags); }

void TDocumentView::PaginationProgress(int32_t pageCount) {
  (void)pageCount;
  Host.RefreshStatus();
}

void TDocumentView::PageCountHintChanged() {
  // The number of rows and the extent are derived from the hint, so page positions can shift even
  // though no page was built.
  UpdatePageGrid();
  RepaintAll();
  Host.RefreshStatus();
}

void TDocumentView::LayoutChanged(const TLayoutChange& change) {
  if (change.WholeDocument || change.FirstParagraph != NONE) {
    // Changed paragraphs can alter the page count and page contents, so the grid is rebuilt.
    // Otherwise just the listed lines are repainted, and line references that no longer exist are
    // skipped.
    UpdatePageGrid();
    RepaintAll();
  } else {
    const TRect view = ViewRect();
    for (const TLayoutChange::TLineRef& ref : change.RepaintLines) {
      if (ref.Paragraph < 0 || ref.Paragraph >= Document.ParagraphCount()) continue;
      const TParagraph& par = Document.GetParagraphs(ref.Paragraph);
      if (ref.Line < 0 || ref.Line >= par.LineCount()) continue;
      const TRect r = LineRect(par.GetLines(ref.Line));
      if (r.Intersects(view)) Host.Invalidate(ToWindow(r).Intersected(DocArea));
    }
  }
  // Layout can move the caret's line even when the caret's text position is unchanged.
  if (Document.StateFlag(dsTrackCaret) && FCaretCreated) UpdateCaretPos();
}

}  // namespace qm
