/*
 * Binds view command ids to small functions that scroll, zoom or switch modes.
 * RegisterViewCommands wraps them in handlers that look up the target document when the command
 * runs, so without a target nothing happens. Scrolling ends in ClampScroll and ScrollTo, zoom
 * commands end in StorePreviewZoom, and mouse modes end in SelectMouseMode. Preview and normal
 * mode each have a profile in TOptions: CopyProfile makes one current, then SelectProfileMouseMode
 * picks its mouse mode. The handlers hold pointers to the manager and host, so both must outlive
 * them.
 */
#include "app/ViewCommands.h"

#include <algorithm>
#include <functional>

#include "engine/Document.h"
#include "engine/DocumentController.h"
#include "engine/DocumentView.h"
#include "engine/StateFlags.h"
#include "engine/Units.h"
#include "app/CommandIds.h"
#include "app/CommandManager.h"
#include "app/CommandTable.h"
#include "app/Options.h"

namespace qm {

namespace {

// The vertical scroll bar's line step (its menu's Scroll Up and Scroll Down).
constexpr int32_t kLineStep = 16;
// Alt+arrows; also the gap added to a page height by the page steps.
constexpr int32_t kScrollStep = 10;
constexpr int32_t kEventPreview = 2100;

// UnregisterViewCommands walks this list alone, so an id registered below but absent here would
// keep its handler and the host pointer in it.
const int32_t kViewCommandIds[] = {
    cmPreview, cmMouseMode, cmEasyHand, cmFormatByTemplateMode, cmMagnifyingGlass, cmSwapPreviewMouseMode, cmRefresh,
    cmScrollStepLeft, cmScrollStepRight, cmScrollStepUp, cmScrollStepDown, cmCentrePage, cmScrollPageUp,
    cmScrollPageDown, cmSpecialSymbols, cmPageMarginBorders, cmScrollBarTop, cmScrollBarBottom, cmScrollBarPageUp,
    cmScrollBarPageDown, cmScrollBarLineUp, cmScrollBarLineDown, cmZoomPageWidth, cmZoomTextWidth, cmZoomWholePage,
    cmZoomOnePage, cmZoomTwoPages, cmZoom100, cmZoomOut, cmZoomIn, cmSetZoom, cmZoomStep};

// The sums are 64-bit, so they cannot wrap near the int32 limits. From Y = 5 a step of -10 asks
// for -5, which ClampScroll then brings into range.
void ScrollBy(TDocumentView& view, int64_t dx, int64_t dy) {
  view.ScrollTo(view.ClampScroll({ClampToInt32(view.Scroll.X + dx), ClampToInt32(view.Scroll.Y + dy)}));
}

void ScrollVertTo(TDocumentView& view, int64_t y) { view.ScrollTo(view.ClampScroll({view.Scroll.X, ClampToInt32(y)})); }

// The page under the window's centre (the first visible one when the centre is between pages)
// comes to the middle of the window.
void CentrePageHorizontally(TDocumentView& view) {
  const TRect& a = view.DocArea;
  const TZoomAnchor anchor = view.AnchorAt({(a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2});
  const int32_t page = anchor.Page != NONE ? anchor.Page : view.FirstVisiblePage();
  const TRect r = view.PageRect(page);
  // Scroll offset that puts the page's middle at the window's middle: a page from 100 to 900 in a
  // window 600 wide gives 500 - 300 = 200.
  const int64_t x = (static_cast<int64_t>(r.Left) + r.Right) / 2 - view.Width() / 2;
  view.ScrollTo(view.ClampScroll({ClampToInt32(x), view.Scroll.Y}));
}

// Lines are laid out again (fonts or measurements may have changed) and the window repaints.
void RefreshDocument(TDocumentView& view) {
  TDocument& doc = view.Document;
  // Paragraphs are marked before SetZoom, which is called with the unchanged percentage just to
  // rebuild the view.
  doc.InvalidateAllParagraphs();
  // The page values, the grid, the caret and a full repaint.
  view.SetZoom(doc.Zoom);
}

// Call it after the view has changed its zoom, because percentage and mode are read back from the
// document. Zooming outside preview leaves the stored values alone.
void StorePreviewZoom(IViewCommandHost& host, const TDocument& doc) {
  TOptions* o = host.Options();
  if (!o || !doc.PreviewMode) return;
  o->Preview.ZoomFactor = doc.Zoom;
  o->Preview.ZoomKind = doc.ZoomMode;
}

// A fit mode 1..5, else the percentage clamped to 10..500.
void SetZoomRecord(IViewCommandHost& host, TDocumentView& view, const TZoomPreset& z) {
  if (z.FitMode >= zmPageWidth && z.FitMode <= zmTwoPages) {
    view.SetZoomMode(static_cast<uint8_t>(z.FitMode));
  } else {
    // SetZoom receives a percentage alone; without this line a former fit mode could be stored
    // beside the new percentage.
    view.Document.ZoomMode = zmExplicit;
    view.SetZoom(std::clamp(z.Percent, MinZoom, MaxZoom));
  }
  StorePreviewZoom(host, view.Document);
}

void ZoomByStep(IViewCommandHost& host, TDocumentView& view, const TZoomStep& s) {
  // Increase alone gives the direction, so a negative step becomes 0 instead of reversing the
  // zoom.
  const int32_t step = std::clamp(s.Step, 0, MaxZoom);
  const TZoomAnchor anchor = view.AnchorAt({s.X, s.Y});
  view.ZoomStep(s.Increase, step, anchor.Page != NONE ? &anchor : nullptr);
  StorePreviewZoom(host, view.Document);
}

// Keeps the host, the document's controller and, in preview, the stored profile on the same mode.
// The cursor is refreshed last, when the new mode is in place.
void SelectMouseMode(IViewCommandHost& host, TDocument& doc, int32_t mode) {
  host.SetMouseMode(mode);
  if (TDocumentController* c = host.ControllerOf(doc)) c->MouseMode = mode;
  // The normal profile's mouse mode always stays 0.
  if (TOptions* o = host.Options(); o && doc.PreviewMode) o->Preview.Profile.MouseMode = mode;
  host.RefreshMouseCursor();
}

// Entering "Format By Template" first copies the character format under the caret
// (cmCopyFontFormat); without that command the mode cannot be entered.
void EnterMouseMode(TCommandManager& m, IViewCommandHost& host, TDocument& doc, int32_t mode) {
  // Choosing mode 2 while it is active does not copy the format again.
  if (mode == 2 && host.MouseMode() != 2) {
    if (!m.HasHandler(cmCopyFontFormat)) return;
    m.Execute(cmCopyFontFormat);
  }
  SelectMouseMode(host, doc, mode);
}

// Copies the profile of a mode into the current view settings and into the document's view.
void CopyProfile(IViewCommandHost& host, TDocument& doc, bool preview) {
  TOptions* o = host.Options();
  if (!o) return;
  // CurrentView has to be filled before its MarginBorders is handed to the view.
  o->ApplyViewProfile(preview ? o->Preview.Profile : o->View.Profile);
  if (TDocumentView* view = host.ViewOf(doc)) view->PaintOptions.MarginBorders = o->CurrentView.MarginBorders;
}

// Normal mode asks for 0. A stored value outside 0..3, or equal to the current mode, changes
// nothing; a stored 2 goes through EnterMouseMode and so copies the font format first.
void SelectProfileMouseMode(TCommandManager& m, IViewCommandHost& host, TDocument& doc) {
  TOptions* o = host.Options();
  if (!o) return;
  const int32_t mode = doc.PreviewMode ? o->Preview.Profile.MouseMode : 0;
  if (mode >= 0 && mode <= 3 && mode != host.MouseMode()) EnterMouseMode(m, host, doc, mode);
}

void TogglePreview(TCommandManager& m, IViewCommandHost& host, TDocument& doc) {
  TDocumentView* view = host.ViewOf(doc);
  if (!view) return;
  const bool on = !doc.PreviewMode;
  // The window lays its parts out under the profile of the new mode.
  CopyProfile(host, doc, on);
  // SelectProfileMouseMode reads doc.PreviewMode, so the switch must come before it. CopyProfile
  // ran before the switch and therefore got the new mode as an argument.
  view->SetPreviewMode(on);
  SelectProfileMouseMode(m, host, doc);
  host.ViewOptionsChanged();
  view->Host.PlayEvent(kEventPreview);
}

void ToggleSpecialSymbols(IViewCommandHost& host, TDocument& doc) {
  const bool show = !doc.StateFlag(dsShowSpecial);
  doc.SetStateFlag(dsShowSpecial, show);
  // Outside preview the choice also becomes the default for new documents.
  if (TOptions* o = host.Options(); o && !doc.PreviewMode) o->NewDocParams.SpecSymbols = show;
  if (TDocumentView* view = host.ViewOf(doc)) view->RepaintAll();
}

// With options present, their flag decides the new state and the view follows, even if the two
// differed. Without options the view's own flag is flipped; with neither there is nothing to
// toggle.
void ToggleMarginBorders(IViewCommandHost& host, TDocument& doc) {
  TDocumentView* view = host.ViewOf(doc);
  TOptions* o = host.Options();
  bool on;
  if (o) {
    on = !o->CurrentView.MarginBorders;
    o->CurrentView.MarginBorders = on;
    (doc.PreviewMode ? o->Preview.Profile : o->View.Profile).MarginBorders = on;
  } else if (view) {
    on = !view->PaintOptions.MarginBorders;
  } else {
    return;
  }
  if (view) {
    view->PaintOptions.MarginBorders = on;
    view->RepaintAll();
  }
  host.ViewOptionsChanged();
}

}  // namespace

void RegisterViewCommands(TCommandManager& manager, IViewCommandHost& host) {
  TCommandManager* m = &manager;
  IViewCommandHost* h = &host;
  // The document is looked up at each run, not at registration, so one handler serves whichever
  // document is the target then.
  auto onDoc = [m](int32_t id, std::function<void(TDocument&)> fn) {
    m->Register(id, [m, fn = std::move(fn)] {
      if (TDocument* doc = m->TargetDocument()) fn(*doc);
    });
  };
  auto onView = [m, h](int32_t id, std::function<void(TDocumentView&)> fn) {
    m->Register(id, [m, h, fn = std::move(fn)] {
      if (TDocument* doc = m->TargetDocument())
        if (TDocumentView* view = h->ViewOf(*doc)) fn(*view);
    });
  };

  onDoc(cmPreview, [m, h](TDocument& d) { TogglePreview(*m, *h, d); });

  for (int32_t mode = 0; mode <= 3; ++mode) {
    // Checked once, at registration: cmCopyFontFormat must be registered before this function
    // runs, or mode 2 gets no command.
    if (mode == 2 && !m->HasHandler(cmCopyFontFormat)) continue;
    // Choosing the active mode again returns to 0: with mode 3 active, cmMouseMode + 3 enters mode
    // 0.
    onDoc(cmMouseMode + mode,
          [m, h, mode](TDocument& d) { EnterMouseMode(*m, *h, d, h->MouseMode() == mode ? 0 : mode); });
  }
  // Mode 3 goes to 1; modes 0, 1 and 2 go to 3. As 2 is not a target, the format copy in
  // EnterMouseMode is not needed.
  onDoc(cmSwapPreviewMouseMode, [h](TDocument& d) { SelectMouseMode(*h, d, h->MouseMode() == 3 ? 1 : 3); });

  onView(cmRefresh, RefreshDocument);

  onView(cmScrollStepLeft, [](TDocumentView& v) { ScrollBy(v, -kScrollStep, 0); });
  onView(cmScrollStepRight, [](TDocumentView& v) { ScrollBy(v, kScrollStep, 0); });
  onView(cmScrollStepUp, [](TDocumentView& v) { ScrollBy(v, 0, -kScrollStep); });
  onView(cmScrollStepDown, [](TDocumentView& v) { ScrollBy(v, 0, kScrollStep); });
  onView(cmCentrePage, CentrePageHorizontally);
  // Read at each run, so it follows the current page height: 1100 gives a step of 1110.
  auto pageStep = [](TDocumentView& v) { return int64_t{v.Document.PageParams.PageHeightView} + kScrollStep; };
  onView(cmScrollPageUp, [pageStep](TDocumentView& v) { ScrollBy(v, 0, -pageStep(v)); });
  onView(cmScrollPageDown, [pageStep](TDocumentView& v) { ScrollBy(v, 0, pageStep(v)); });

  onDoc(cmSpecialSymbols, [h](TDocument& d) { ToggleSpecialSymbols(*h, d); });
  onDoc(cmPageMarginBorders, [h](TDocument& d) { ToggleMarginBorders(*h, d); });

  onView(cmScrollBarTop, [](TDocumentView& v) { ScrollVertTo(v, 0); });
  // A document shorter than the window gives a negative value here, which is left to ClampScroll.
  onView(cmScrollBarBottom, [](TDocumentView& v) { ScrollVertTo(v, int64_t{v.Extent.Y} - v.Height()); });
  // Nine tenths of the window, so that a strip of the previous view stays visible: a height of 800
  // moves by 720.
  onView(cmScrollBarPageUp, [](TDocumentView& v) { ScrollBy(v, 0, -(v.Height() * 9 / 10)); });
  onView(cmScrollBarPageDown, [](TDocumentView& v) { ScrollBy(v, 0, v.Height() * 9 / 10); });
  onView(cmScrollBarLineUp, [](TDocumentView& v) { ScrollBy(v, 0, -kLineStep); });
  onView(cmScrollBarLineDown, [](TDocumentView& v) { ScrollBy(v, 0, kLineStep); });

  for (int32_t id = cmFirstZoomPreset; id <= cmLastZoomPreset; ++id) {
    TZoomPreset preset{};
    ZoomPresetOf(id, preset);
    // The preset is captured by value, since the local one ends with each pass of the loop.
    onView(id, [h, preset](TDocumentView& v) { SetZoomRecord(*h, v, preset); });
  }
  onView(cmZoomOut, [h](TDocumentView& v) { ZoomByStep(*h, v, {false, 0, 0, 10}); });
  onView(cmZoomIn, [h](TDocumentView& v) { ZoomByStep(*h, v, {true, 0, 0, 10}); });
  // Without a point on a page the zoom keeps the caret (or the first visible text) in place.
  m->RegisterWithData(cmSetZoom, [m, h](const TCommandData& data) {
    // Null when the command carries another kind of data; the command then does nothing.
    const auto* z = std::get_if<TZoomPreset>(&data);
    TDocument* doc = m->TargetDocument();
    TDocumentView* view = doc ? h->ViewOf(*doc) : nullptr;
    if (z && view) SetZoomRecord(*h, *view, *z);
  });
  m->RegisterWithData(cmZoomStep, [m, h](const TCommandData& data) {
    const auto* s = std::get_if<TZoomStep>(&data);
    TDocument* doc = m->TargetDocument();
    TDocumentView* view = doc ? h->ViewOf(*doc) : nullptr;
    if (s && view) ZoomByStep(*h, *view, *s);
  });
}

void UnregisterViewCommands(TCommandManager& manager) {
  for (int32_t id : kViewCommandIds) manager.Unregister(id);
}

void ViewScrollInfo(TCommandManager& manager, IViewCommandHost& host, int32_t& pos, int32_t& max, int32_t& page) {
  pos = max = page = 0;
  TDocument* doc = manager.TargetDocument();
  const TDocumentView* view = doc ? host.ViewOf(*doc) : nullptr;
  if (!view) return;
  pos = view->Scroll.Y;
  // The whole extent, not the last scroll position: with extent 3000 and height 800 this is 3000,
  // while cmScrollBarBottom aims at 2200.
  max = view->Extent.Y;
  page = view->Height();
}

void ApplyViewProfile(TCommandManager& manager, IViewCommandHost& host, TDocument& doc) {
  // Selecting mode 2 executes cmCopyFontFormat, which is given no document, so doc is made the
  // target until this function returns.
  const TTargetOverride target(manager, &doc);
  CopyProfile(host, doc, doc.PreviewMode);
  SelectProfileMouseMode(manager, host, doc);
}

}  // namespace qm
