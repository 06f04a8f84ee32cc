// Handlers of the view commands: preview, mouse modes, refresh, scrolling, special symbols, page
// margin borders and zoom. They act on the view of the command manager's target document.
#pragma once

#include <cstdint>

namespace qm {

class TCommandManager;
class TDocument;
class TDocumentView;
class TDocumentController;
struct TOptions;

// What the view commands need from the windows around them.
class IViewCommandHost {
public:
  virtual ~IViewCommandHost() = default;
  // The view and input controller of the window that shows a document; null when it has none.
  virtual TDocumentView* ViewOf(TDocument& doc) = 0;
  virtual TDocumentController* ControllerOf(TDocument& doc) = 0;
  // The program's options; null: nothing is stored.
  virtual TOptions* Options() = 0;

  // The main window's mouse mode: 0 editing, 1 "Easy Hand", 2 "Format By Template",
  // 3 "Magnifying Glass".
  virtual int32_t MouseMode() = 0;
  // Sets it for every document window.
  virtual void SetMouseMode(int32_t mode) = 0;
  // After a mouse-mode change: the window under the mouse pointer updates its cursor (a mouse
  // move sent to it).
  virtual void RefreshMouseCursor() {}
  // A view option changed: every document window lays out its parts again and repaints.
  virtual void ViewOptionsChanged() {}
};

// Registers the handlers of cmPreview, the mouse modes (cmMouseMode .. cmMagnifyingGlass,
// cmSwapPreviewMouseMode), cmRefresh, the scrolling commands (cmScrollStepLeft .. cmScrollPageDown),
// cmSpecialSymbols, cmPageMarginBorders, the scroll bar's menu (cmScrollBarTop .. cmScrollBarLineDown),
// the zoom presets, cmZoomOut, cmZoomIn, cmSetZoom and cmZoomStep (app/CommandIds.h).
// cmFormatByTemplateMode starts by running cmCopyFontFormat, so it is registered only when that
// already has a handler.
void RegisterViewCommands(TCommandManager& manager, IViewCommandHost& host);
void UnregisterViewCommands(TCommandManager& manager);

// The vertical scroll position, its maximum and the page size of the target document's view,
// which the rules of cmScrollBarTop .. cmScrollBarLineDown read (all 0 without a target or view).
void ViewScrollInfo(TCommandManager& manager, IViewCommandHost& host, int32_t& pos, int32_t& max, int32_t& page);

// The view profile of the document's mode (preview or normal) becomes the current view settings,
// and the profile's mouse mode is selected (command cmMouseMode + mode) when it differs.
void ApplyViewProfile(TCommandManager& manager, IViewCommandHost& host, TDocument& doc);

}  // namespace qm
