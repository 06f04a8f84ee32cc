// TDocumentController: a document window's keyboard and mouse input turned into caret moves,
// selections, scrolling and zooming, through TDocumentView and IViewHost. Window-system free: the
// window feeds it plain events (Windows virtual-key codes, window coordinates).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/DocumentView.h"
#include "engine/TextPos.h"
#include "engine/ViewHost.h"
#include "platform/KeyCodes.h"

namespace qm {

enum TMouseButton : int { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

struct TMouseEvent {
  TPoint Pos;  // window pixels
  TMouseButton Button = mbLeft;
  uint32_t Shift = 0;
};

struct TWheelEvent {
  TPoint Pos;
  int32_t Delta = 0;  // 120 a notch, positive away from the user
  uint32_t Shift = 0;
};

// Hit areas.
enum : int { haText = 0, haTopBand = 1, haLeftMargin = 2, haRightOfLine = 3, haBelowLastLine = 4, haNoPage = 5 };

struct TDocHitInfo {
  int Area = haNoPage;
  int32_t Page = NONE;
  TTextPos Caret;             // nearest caret position, Line filled
  TTextPos CharPos;           // the character cell under the mouse; Paragraph NONE when none or a space
  bool InSelection = false;
  TTextRange LinkRange;
  bool OnLink = false;
  bool OnObject = false;
  TRect ObjectRect;           // page area
  int Handle = 0;             // resize handle 1..8 of the single selected object, 0 none
  TCharAttrs Attrs;           // formatting under the mouse (the cursor shows it)
};

// Mouse modes of the main window.
enum : int { mmNormal = 0, mmHand = 1, mmFormatByTemplate = 2, mmMagnifier = 3 };

// Units of a drag selection.
enum : int { suChars = 0, suSentences = 1, suLines = 2, suParagraphs = 3, suWords = 4 };

// MouseState bits.
enum : uint32_t {
  msSelecting = 1,
  msDragPending = 2,
  msDragCopy = 4,
  msDragAnnounced = 8,
  msColumnSelection = 0x20,
  msResizing = 0x40,
  msPanning = 0x80,
  msAutoScroll = 0x100,
  msCapsWarning = 0x200,
  msNumWarning = 0x400,
  msTrackHint = 0x1000
};

class TDocumentController {
public:
  explicit TDocumentController(TDocumentView& view);
  TDocumentController(const TDocumentController&) = delete;
  TDocumentController& operator=(const TDocumentController&) = delete;

  TDocumentView& View;
  TDocument& Document;
  IViewHost& Host;

  // ---- hooks wired by the program ----
  // Hotkeys and style shortcuts, asked first; true when the key was taken.
  std::function<bool(const TKeyEvent&)> HotkeyHandler;
  // Keys that navigation does not take (editing keys); true when taken.
  std::function<bool(const TKeyEvent&)> EditKeyHandler;
  // Typed characters (Unicode, from U+0020); nothing happens without a handler.
  std::function<void(char32_t c)> CharHandler;
  // An object resized with the mouse: its position and new scales in percent (the program runs
  // the picture-format operation); nothing happens without a handler.
  std::function<void(const TTextPos& at, int32_t scaleX, int32_t scaleY)> ObjectScaleHandler;
  // The options that shape the input (taken from the program's options by the window).
  bool SelWholeWords = true;
  bool DragDrop = true;
  int MouseMode = mmNormal;
  bool HideAllMode = false;

  // ---- input ----
  bool KeyDown(const TKeyEvent& e);
  void KeyUp(const TKeyEvent& e);
  void Char(char32_t c);
  void MouseDown(const TMouseEvent& e);
  void MouseDoubleClick(const TMouseEvent& e);
  void MouseMove(const TMouseEvent& e);
  void MouseUp(const TMouseEvent& e);
  void Wheel(const TWheelEvent& e);
  void Timer(int id);
  // A scroll bar moved by the user to a position.
  void ScrollBarChanged(TScrollBarKind bar, int32_t position);
  // The vertical thumb is dragged to a position; the hint follows. Released: the hint goes.
  void VerThumbTrack(int32_t position);
  void VerThumbReleased();
  void FocusIn();
  void FocusOut();
  // Ends any mouse action (Esc, focus loss, the view became busy elsewhere).
  void CancelMode();

  // ---- operations ----
  TDocHitInfo HitTest(TPoint window);
  // Sets the caret without scrolling.
  void MoveCaretTo(const TTextPos& p);
  void ExtendSelectionTo(const TTextPos& p);
  // A mouse action runs (background work waits).
  bool Busy() const { return (MouseState & (msSelecting | msDragPending | msResizing | msPanning | msColumnSelection)) != 0; }
  // The text of the thumb hint for a vertical scroll position; empty when there is no hint.
  std::string TrackHintText(int32_t position, int32_t* page = nullptr);

  // ---- state ----
  int32_t DesiredX = NONE;  // precise units
  TRect PageJumpAnchor;     // window pixels; empty = none
  uint32_t MouseState = 0;
  int SelectUnit = suChars;
  int64_t LastDblClickTime = -1000000;
  TTextPos LineAnchor;       // Paragraph and Line
  int32_t ParagraphAnchor = 0;
  TTextRange SentenceAnchor;
  TTextRange WordAnchor;     // the double-clicked word
  TPoint PanStartScroll, PanStartMouse;
  TPoint AutoScrollPoint;
  int32_t WheelAccumulator = 0;
  int32_t TrackHintPage = NONE;
  std::string TrackHintTextShown;
  // Resizing an object by a handle: rectangles in view-area pixels.
  struct TResizeState {
    TTextPos At;
    int Handle = 0;
    TRect Start, Current;
    int32_t MinW = 1, MinH = 1, MaxW = 1, MaxH = 1;  // 5 % and 1000 % of the natural size
    int32_t ScaleX = 100, ScaleY = 100;               // at the start
    TPoint Offset;                                    // handle point minus mouse
  } Resize;
  // The scales the current resize rectangle stands for (5..1000 each).
  void ResizeScales(int32_t& scaleX, int32_t& scaleY) const;

private:
  bool Navigate(const TKeyEvent& e);
  TTextPos PosInLineAt(int32_t paragraph, int32_t line, int32_t x, bool shift);
  void PageJump(bool down, bool shift);
  void CtrlPageJump(bool down, bool shift);
  void MoveOrExtend(const TTextPos& target, bool shift, bool horizontal);
  void SelectRange(const TTextPos& anchor, const TTextPos& moving);
  void StartSelecting(int unit);
  void DragSelectTo(TPoint window);
  void UpdateAutoScroll(TPoint window);
  void StopAutoScroll();
  void UpdateCursor(const TMouseEvent& e);
  void StartResize(const TDocHitInfo& hit, TPoint window);
  void ResizeTo(TPoint window);
  void SetResizeFeedback(const TRect& area);
  void Magnify(const TMouseEvent& e, bool in);
  void ZoomCommand(bool in, const TZoomAnchor* anchor);
  bool WithinDoubleClickTime() const;
  TTextPos DocumentEnd() const;
  TTextPos LineStart(int32_t paragraph, int32_t line) const;
  TTextPos LineEnd(int32_t paragraph, int32_t line) const;
  bool PrevLine(int32_t& paragraph, int32_t& line);
  bool NextLine(int32_t& paragraph, int32_t& line);

  TTextPos FPendingClickPos;
  TTextPos FDesiredFor;
  TTextPos FDragAnchor;  // where a drag selection started  // where the last vertical move left the caret
  bool FClickOnlySetCaret = false;
};

}  // namespace qm
