// Line layout: a paragraph's content broken into TParLines that fit its text width, with tabs,
// bullets, breaks and objects resolved, aligned, justified and given their heights. Positions are
// in precise units and heights in layout pixels, so the zoom never changes a line break.
//
// Layout reads fonts through the program's font manager (TFontManager::Instance) and kerning
// through TKerningPairsManager::Instance when one exists. One layout runs at a time (it selects
// fonts in the font manager and prepares tabs in the document's tab manager).
#pragma once

#include <cstdint>
#include <utility>

namespace qm {

struct TEmbeddedData;

class TParagraph;
class TParLine;

// Builds all lines of the paragraph (normalising it first when needed); the old lines go first,
// taken off their pages.
void LayOutParagraph(TParagraph& paragraph);

// Lays out one existing line again in place after an edit inside it (the typing fast path). The
// caller has already moved ContentLength of this line and ContentStart/FirstPos of the later ones
// by the edit (AdjustLinesForEdit). True when the lines are now exactly what a fresh layout of
// the paragraph would give; otherwise the line is left as it was and the caller lays the
// paragraph out again.
bool RefillLine(TParLine& line);

// Moves line `lineIndex`'s ContentLength by byteDelta and the ContentStart and FirstPos of the
// lines after it by byteDelta and posDelta: the bookkeeping of an edit inside that line.
void AdjustLinesForEdit(TParagraph& paragraph, int32_t lineIndex, int32_t byteDelta, int32_t posDelta);

// The position in the line nearest to x (layout pixels from the left margin); never behind the
// paragraph end mark.
int32_t PosFromX(const TParLine& line, int32_t xPx);

// The half-open range of positions covered by the span x1..x2 (view pixels from the page's left
// edge, in any order).
std::pair<int32_t, int32_t> SelectionSpan(const TParLine& line, int32_t x1, int32_t x2);

// Height of the line in view pixels for painting: down to the next line on the page when that
// starts further down; at least 1.
int32_t VisibleHeight(const TParLine& line);

// The room layout leaves before a bulleted paragraph's first line, precise units: the bullet's
// width, at least 270 twips and at least the first-line outdent (firstIndent < 0), at dpi.
int32_t BulletIndent(int32_t bulletWidth, int32_t firstIndent, int32_t dpi);

// An object's size in twips and its scale in percent; an id that resolves to nothing (null) gets a
// placeholder size.
struct TObjectExtent {
  int64_t Width = 480, Height = 480, ScaleX = 100, ScaleY = 100;
};
TObjectExtent ObjectExtentOf(const TEmbeddedData* object);
// A size of twips at a scale in pixels at `dpi` (times any unit it carries), rounded.
int64_t ScaledObjectSize(int64_t twips, int64_t scale, int64_t dpi);

}  // namespace qm
