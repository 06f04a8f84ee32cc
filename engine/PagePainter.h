// Painting laid-out pages and lines onto an ICanvas: page bands with dotted margin lines, page
// numbers, each line's runs with their fonts and colours, special symbols, tab leaders, bullets,
// object placeholders and the selection. The same painter draws on screen and, with Printing
// set, on a printer or PDF page.
#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "engine/ContentStream.h"
#include "platform/Canvas.h"
#include "engine/ViewOptions.h"

namespace qm {

class TColorPalette;
class TDocument;
class TPage;
class TParLine;

// A rectangular (column) selection: the span Left..Right (view pixels from the page's left edge)
// over the lines of paragraphs FirstParagraph..LastParagraph.
struct TColumnSelection {
  bool Active = false;
  int32_t FirstParagraph = 0;
  int32_t LastParagraph = -1;
  int32_t Left = 0;
  int32_t Right = 0;
};

// A picture left to be drawn when the program is idle.
struct TObjectRepaint {
  TObjectId Object = NoObject;
  TRect Rect;          // page-area pixels
  int32_t Zoom = 100;  // the document's zoom when it was queued
  bool operator==(const TObjectRepaint&) const = default;
};

struct TPaintContext {
  TRect PageRect;                  // the page in canvas coordinates (view pixels)
  TRect Clip;                      // the document area in canvas coordinates; empty: no limit
  const TRegion* Invalid = nullptr;  // what must be painted; null: everything
  bool Printing = false;           // printer or PDF: no screen decoration, every line drawn directly
  bool ShowSpecial = false;        // the document's show-special state
  // Canvas coordinates plus Scroll give page-area coordinates: the phase of the dotted pattern.
  TPoint Scroll;
  TPaintOptions Options;
  const TColorPalette* Palette = nullptr;  // null: the colour manager's active palette
  const TColumnSelection* ColumnSelection = nullptr;
  // Painting from a paragraph (index): from the line before that paragraph's first line on the page.
  int32_t FromParagraph = -1;
  // Pictures drawn when idle: pictures not yet decoded are not drawn but queued here (null: every
  // picture is drawn with the text).
  std::vector<TObjectRepaint>* RepaintQueue = nullptr;
};

// Paints a page (bands, page number, lines) inside the context's clip and invalid region.
void PaintPage(ICanvas& canvas, TDocument& doc, TPage& page, const TPaintContext& ctx);

// Paints one line of a page whose rectangle is ctx.PageRect (through a line image on screen).
void PaintLine(ICanvas& canvas, TDocument& doc, TParLine& line, const TPaintContext& ctx);

// The rectangle of a line on its page: (page left, page top + zoomed Top, page width,
// VisibleHeight).
TRect LineRect(const TDocument& doc, const TParLine& line, const TRect& pageRect);

// Advance widths in view pixels of positions from..from+count-1 of a line at a zoom (percent):
// (x[i+1] - x[i]) * zoom / 800, the remainders carried so that the total keeps its width.
void WidthsAtZoom(const TParLine& line, int32_t from, int32_t count, int32_t zoom, int32_t* out);
// The same over precise positions xs[0..count].
void WidthsAtZoom(const int32_t* xs, int32_t count, int32_t zoom, int32_t* out);

// A page number in a number format: 0 decimal, 1 lower-case letters, 2 upper-case letters,
// 3 lower-case roman, 4 upper-case roman.
std::string PageNumberText(int32_t number, int32_t format);

}  // namespace qm
