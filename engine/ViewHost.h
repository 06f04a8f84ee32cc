// IViewHost: what a document view and its input controller need from the window that shows them.
// Coordinates are window pixels (the document area's origin is DocArea().Left/Top), y down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Canvas.h"

namespace qm {

// Mouse cursors by index.
enum TCursorIndex : int {
  crArrow = 0,
  crNormalCaret = 1,
  crItalicCaret = 2,
  crBoldCaret = 3,
  crBoldItalicCaret = 4,
  crSelectLine = 5,
  crDragText = 6,
  crDuplicateText = 7,
  crSelectObject = 8,
  crFormatByTemplateNormalCaret = 9,  // 9..12: the four carets of format-by-template mode
  crFormatByTemplateNormalArrow = 13,
  crFormatByTemplateSelectLine = 14,
  crHand = 15,
  crFist = 16,
  crMagnifyingGlass = 17,
  crFinger = 18,
  // The system's sizing cursors (object handles).
  crSizeNWSE = 19,
  crSizeNESW = 20,
  crSizeNS = 21,
  crSizeWE = 22
};

enum TScrollBarKind : int { sbHorizontal = 0, sbVertical = 1 };

struct TScrollBarInfo {
  int32_t Max = 0;          // the range is 0 .. Max (the extent)
  int32_t PageSize = 0;     // the window's size along the bar (thumb size)
  int32_t LargeChange = 0;  // 90 % of the window's size
  int32_t SmallChange = 16;
  int32_t Position = 0;
};

// The caret the window draws (and blinks) itself.
struct TCaretShape {
  int32_t Width = 2;
  int32_t Height = 1;
  bool Italic = false;  // a staircase slanting up to the right, SlantBlocks steps of 4 pixels
  bool Bold = false;    // italic steps 3 pixels wide instead of 2
  int32_t SlantBlocks = 0;
};

// Timers the controller starts.
enum : int { tmAutoScroll = 3 };

// Commands the controller runs (their meaning belongs to the command manager).
enum : int32_t {
  cmOutsidePageDoubleClick = 260,
  cmPreview = 290,
  cmZoomOut = 6195,
  cmZoomIn = 6196,
  cmHideAll = 7000,
  cmFormatByTemplate = 12040,
  cmObjectDefault = 15000,
  cmOpenLink = 202500,
  cmZoomStep = 206200
};

class IViewHost {
public:
  virtual ~IViewHost() = default;

  // ---- area and painting ----
  // The document area: the client area less ruler and visible scroll bars.
  virtual TRect DocArea() const = 0;
  // The window is to paint this rectangle (through TDocumentView::PaintView) soon.
  virtual void Invalidate(const TRect& r) = 0;
  // Moves the pixels of `area` by dx, dy and invalidates the strip left uncovered.
  virtual void ScrollWindow(int32_t dx, int32_t dy, const TRect& area) = 0;
  // Paints what is invalid now.
  virtual void UpdateWindow() = 0;
  // The ruler, scroll bars and document area are to be laid out again (view profile changes).
  virtual void LayoutParts() {}

  // ---- scroll bars (setting them must not come back as a scroll event) ----
  virtual void SetScrollBar(TScrollBarKind bar, const TScrollBarInfo& info) = 0;
  virtual void SetScrollPos(TScrollBarKind bar, int32_t position) = 0;

  // ---- caret ----
  virtual bool HasFocus() const = 0;
  virtual void CreateCaret(const TCaretShape& shape) = 0;
  virtual void DestroyCaret() = 0;
  virtual void SetCaretPos(TPoint p) = 0;  // top-left of the caret, window pixels
  virtual void ShowCaret() = 0;
  virtual void HideCaret() = 0;

  // ---- mouse ----
  virtual void SetCursor(int cursorIndex) = 0;
  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;
  // The busy cursor while pages are built; nested calls count.
  virtual void BeginBusy() {}
  virtual void EndBusy() {}

  // ---- time ----
  virtual void StartTimer(int id, int32_t intervalMs) = 0;
  virtual void StopTimer(int id) = 0;
  // Monotonic milliseconds.
  virtual int64_t TickCount() const = 0;
  virtual int32_t DoubleClickTime() const { return 500; }
  // The system's wheel scroll lines (3 when outside 0..100).
  virtual int32_t WheelLines() const { return 3; }

  // ---- the program around ----
  // Runs a command; false when the host does not know it (the caller may then act itself).
  virtual bool RunCommand(int32_t id, const std::string& text = {}) {
    (void)id;
    (void)text;
    return false;
  }
  // Shows the named popup menus together at a window point.
  virtual void PopupMenus(const std::vector<std::string>& names, TPoint at) {
    (void)names;
    (void)at;
  }
  // The main window refreshes its status bar, menus and toolbars (caret, page, zoom).
  virtual void RefreshStatus() {}
  // Text shown in the status bar while a mouse action runs; empty: the status bar as it was.
  virtual void ShowStatusText(const std::string& text) { (void)text; }
  // A program event (sounds); ignored while there are none.
  virtual void PlayEvent(int32_t id) { (void)id; }
  // The hint beside the vertical thumb ("Page %d" and a heading); an empty text hides it.
  virtual void ShowTrackHint(const std::string& text, int32_t y) {
    (void)text;
    (void)y;
  }
};

}  // namespace qm
