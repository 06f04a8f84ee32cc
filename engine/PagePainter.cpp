/*
 * Paints laid-out lines, page backgrounds, margin lines and page numbers onto a canvas. PaintPage
 * goes down the page: background above the lines, top number, the lines, background below, bottom
 * number. A TLinePainter serves one line: it turns layout positions into pixel widths, then walks
 * the paragraph's content bytes, gathering characters into runs that Flush draws whenever an
 * attribute or a special position interrupts them. Bar tabs, selection and margin lines follow the
 * text, because inverting works on what is already painted. On screen a line is composed in an
 * off-screen image if the canvas provides one; printing draws directly and skips background,
 * special marks, selection and margin lines.
 */
#include "engine/PagePainter.h"

#include "engine/PictureImages.h"

#include <algorithm>
#include <vector>

#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/LineLayout.h"
#include "engine/Page.h"
#include "engine/PaintingFont.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "engine/PictureImages.h"
#include "engine/Units.h"
#include "services/ColorManager.h"
#include "services/FontManager.h"
#include "engine/TabTable.h"
#include "base/NumberConv.h"
#include "base/ResConst.h"

namespace qm {

namespace {

// Single-byte codes as in the Windows Latin code page, where 150 and 151 are dashes. With special
// characters shown, the degree sign stands for a nonbreaking space and the en dash for a
// nonbreaking hyphen.
constexpr uint8_t kPilcrow = 182;
constexpr uint8_t kMiddleDot = 183;
constexpr uint8_t kDegree = 176;
constexpr uint8_t kEnDash = 150;
constexpr uint8_t kEmDash = 151;
// The same code as the middle dot; DrawBullet prefers the symbol font for it, where this code is a
// round bullet.
constexpr uint8_t kBulletChar = 183;
constexpr int32_t kPageBreakLabelMsg = 1080;
constexpr int32_t kPageNumberSize = 22;  // half-points

// Changes A to Z only, whatever the locale, so other bytes pass through untouched.
std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Phase in the five-pixel dot pattern, kept in 0..4 for negative coordinates too: -3 gives (-3 +
// 5) % 5 = 2, where a plain remainder would be negative.
int32_t Mod5(int64_t v) { return static_cast<int32_t>(((v % 5) + 5) % 5); }
int32_t Zoomed(int32_t v, int32_t zoom) { return LayoutToView(v, zoom); }

// The context's own palette wins over the colour manager's active one. The fallback is static
// because the function returns a reference that must stay valid after the call.
const TColorPalette& PaletteOf(const TPaintContext& ctx) {
  if (ctx.Palette) return *ctx.Palette;
  if (TColorManager* cm = TColorManager::Instance()) return cm->ActivePalette();
  static const TColorPalette fallback(TColorScheme{}, FixedSystemColors());
  return fallback;
}

// Indexes outside 1..kStandardColorCount, such as 0 or NONE, mean the automatic text colour of the
// palette.
TColorRef TextColor(const TColorPalette& palette, int32_t index) {
  if (index >= 1 && index <= kStandardColorCount) return StandardColor(index);
  return palette.ColorOf(ceAutoText);
}

// Tests for exactly 1, so an attribute holding NONE adds no decoration.
uint32_t Decorations(const TCharAttrs& a) {
  uint32_t d = 0;
  if (a[caUnderline] == 1) d |= tdUnderline;
  if (a[caStrike] == 1) d |= tdStrikeOut;
  return d;
}

// The painted rectangle of a page: the page clipped to the document area.
TRect PageClip(const TPaintContext& ctx) {
  // An empty Clip means no restriction, not that nothing is visible.
  return ctx.Clip.Empty() ? ctx.PageRect : ctx.PageRect.Intersected(ctx.Clip);
}

// Where the margin lines stand, canvas coordinates.
struct TMarginLines {
  int32_t Left, Right, Top, Bottom;
};

// The left and top lines stand on the last pixel of the margin, the right and bottom ones on the
// first pixel past the text area, so none covers text. With page.Left 0 and a left margin of 100,
// the line is at x = 99 and text starts at 100.
TMarginLines MarginLinesOf(const TDocument& doc, const TRect& page) {
  const TPageParams& pp = doc.PageParams;
  return {page.Left + pp.MarginLeftView - 1, page.Right - pp.MarginRightView, page.Top + pp.MarginTopView - 1,
          page.Bottom - pp.MarginBottomView};
}

// ---- one line ----

class TLinePainter {
public:
  // Keeps references to the line, its paragraph, the context and the palette, so all must outlive
  // the painter. The line must have a paragraph, since the pointer is dereferenced here; PaintLine
  // tests it beforehand.
  TLinePainter(TDocument& doc, TParLine& line, const TPaintContext& ctx)
      : Doc(doc), Line(line), Par(*line.Paragraph), Ctx(ctx), Palette(PaletteOf(ctx)), Zoom(doc.Zoom) {}

  void Paint(ICanvas& canvas, const TRect& lineRect);

private:
  // Valid for 0..Line.Count: the entry after the last position is the right edge of the line's
  // text.
  int32_t X(int32_t i) const { return VX[static_cast<size_t>(i)]; }
  void SelectFont();
  void Flush();
  void Add(uint8_t c, int32_t pos);
  void DrawLoneChar(uint8_t c, int32_t pos);
  void DrawBullet();
  void DrawLineBreak(int32_t pos);
  void DrawPageBreak(int32_t pos);
  void DrawTab(int32_t pos, uint8_t aux);
  void DrawOptionalHyphenMarker(int32_t pos);
  void DrawObject(int32_t pos, const TFormatCode& code);
  void DrawHandles(const TRect& r);
  void DrawObjectPlaceholder(const TRect& r, bool isObject, bool selected);
  void DrawParagraphMarkers();
  void DrawBarTabs();
  void DrawSelection();
  void DrawMarginLines();
  // Clips to the visible part of the line. Inverting the same pixels twice restores them, so
  // callers must not pass overlapping rectangles for one mark.
  void Invert(const TRect& r) { C->InvertRect(r.Intersected(Area)); }

  TDocument& Doc;
  TParLine& Line;
  TParagraph& Par;
  const TPaintContext& Ctx;
  const TColorPalette& Palette;
  int32_t Zoom;

  // Either the off-screen line image, with its own origin, or the canvas itself, where DX and DY
  // stay 0.
  ICanvas* C = nullptr;
  TRect Rect;         // the line, in the coordinates of C
  TRect Area;         // what C shows of it
  int32_t DX = 0, DY = 0;  // canvas coordinates + (DX, DY) = coordinates of C
  int32_t TextLeft = 0;
  int32_t Baseline = 0;    // of the full-size text, coordinates of C
  std::vector<int32_t> VX;  // x of each position, coordinates of C
  std::vector<int32_t> W;   // advance of each position

  // State of the content walk: the attributes in force at the current position, and the font and
  // colour derived from them. Font is stale while FontDirty is set, so code that measures or draws
  // with it must call SelectFont first.
  TCharAttrs Attrs;
  TPaintingFont Font;
  bool FontDirty = true;
  TColorRef Color = 0;
  bool BulletPending = false;
  // The pending run: bytes and advances run in parallel, beginning at position RunFirst. It covers
  // consecutive positions sharing one font, colour and decoration, which is why anything that
  // changes these must flush before it changes them.
  std::vector<uint8_t> RunBytes;
  std::vector<int32_t> RunAdvances;
  int32_t RunFirst = 0;
};

void TLinePainter::SelectFont() {
  Font = SelectPaintingFont(Attrs, Doc.ZoomDpiY, Ctx.Printing);
  FontDirty = false;
}

// Shifts the line's baseline by the line's own raise and the character's vertical offset, then
// lets the font adjust the result. Bullets, tabs and text all go through here so that they line
// up.
int32_t RunBaseline(const TPaintingFont& f, int32_t lineBaseline, const TParLine& line, const TCharAttrs& a, int32_t dpiY) {
  return f.RunBaseline(lineBaseline + VertOffsetPixels(line.RaiseUp, a[caVertOffset], dpiY));
}

// Draws the pending run with the current attributes. An empty run returns before any font is
// selected, so several attribute codes in a row cost no font lookups. A pending bullet is drawn
// first; it uses a local font, so Font still fits the run even though DrawBullet sets FontDirty.
void TLinePainter::Flush() {
  if (RunBytes.empty()) return;
  if (FontDirty) SelectFont();
  if (BulletPending) DrawBullet();
  C->DrawGlyphs(*Font.Font->Measures, X(RunFirst), RunBaseline(Font, Baseline, Line, Attrs, Doc.ZoomDpiY), RunBytes,
                RunAdvances, Color, Decorations(Attrs));
  RunBytes.clear();
  RunAdvances.clear();
}

// Records the position only for the first byte of a run; later glyphs are placed by their
// advances. These come from W, so a substituted mark takes exactly the room of the character it
// replaces.
void TLinePainter::Add(uint8_t c, int32_t pos) {
  if (RunBytes.empty()) RunFirst = pos;
  RunBytes.push_back(c);
  RunAdvances.push_back(W[static_cast<size_t>(pos)]);
}

// The first Flush ends the run before this position, the second draws the character as a run of
// its own.
void TLinePainter::DrawLoneChar(uint8_t c, int32_t pos) {
  Flush();
  Add(c, pos);
  Flush();
}

// Draws the bullet left of the text, with the size and colour in force at the paragraph's end. The
// flag is cleared first, so the bullet is tried once even without a font manager. Without a symbol
// font, the font of the paragraph's end is used.
void TLinePainter::DrawBullet() {
  BulletPending = false;
  TFontManager* fonts = TFontManager::Instance();
  if (!fonts) return;
  TCharAttrs end = Par.CharAttrsAtConst(Par.Length());
  const int32_t symbol = fonts->SymbolIndex() >= 0 ? fonts->SymbolIndex() : end[caFont];
  // Where layout put the text without the bullet area: the indent layout added for the bullet.
  TCharAttrs layoutAttrs = Par.LoadLineStartAttrs(Line.StartAttrs);
  layoutAttrs[caFont] = symbol;
  // Sizes are half-points, 144 to the inch, and PreciseScale makes the result a height in precise
  // units. With a scale of 8, size 24 at 96 dpi gives 24 * 8 * 96 / 144 = 128 units, or 16 pixels.
  // The clamp keeps a missing or zero size at 1 or more.
  const int32_t size = std::clamp(layoutAttrs[caSize], 1, 3276) * PreciseScale;
  const int32_t dpi = Doc.ScreenDpi;
  const int32_t b = fonts->SelectFont(layoutAttrs, -MulDiv(size, dpi, 144)).Widths[kBulletChar];
  // The indent is worked out from the bullet's width at screen resolution, then taken off the text
  // start and zoomed. Using the zoomed font's width here would let the bullet drift from the place
  // layout reserved.
  const int32_t ind = BulletIndent(b, Par.Attrs[paFirstIndent], dpi);
  const int32_t x = TextLeft + MulDiv(Line.X(0) - ind, Zoom, 800);

  // Painting uses the attributes of the paragraph's end, while the measuring above used those at
  // the line's start; the two sizes may differ.
  end[caFont] = symbol;
  const TPaintingFont bf = SelectPaintingFont(end, Doc.ZoomDpiY, Ctx.Printing);
  const uint8_t bullet = kBulletChar;
  const int32_t advance = bf.Font->Widths[kBulletChar];
  C->DrawGlyphs(*bf.Font->Measures, x, RunBaseline(bf, Baseline, Line, end, Doc.ZoomDpiY),
                std::span<const uint8_t>(&bullet, 1), std::span<const int32_t>(&advance, 1),
                TextColor(Palette, end[caColor]), 0);
  FontDirty = true;  // the run's font is selected again
}

// The arrow stays 11 x 7 pixels at every zoom; only the box it is centred in grows. At zoom 200
// the box is 22 wide, so the arrow starts (22 - 11) / 2 = 5 pixels after the position.
void TLinePainter::DrawLineBreak(int32_t pos) {
  Flush();
  if (FontDirty) SelectFont();
  const TColorRef c = Palette.ColorOf(ceSpecialSymbol);
  const int32_t boxW = std::max(1, MulDiv(11, Zoom, 100));
  const int32_t top = Font.RunTop(Baseline);
  const int32_t h = Font.Ascent + Font.Descent;
  const int32_t left = X(pos) + (boxW - 11) / 2;
  const int32_t y = top + (h - 7) / 2;
  // A return arrow: the stem down the right, the shaft along the bottom, the head at the left.
  C->FillRect({left + 9, y, left + 11, y + 5}, c);
  C->FillRect({left + 2, y + 4, left + 11, y + 5}, c);
  C->FillRect({left + 2, y + 2, left + 3, y + 7}, c);
  C->FillRect({left + 1, y + 3, left + 2, y + 6}, c);
  C->FillRect({left, y + 4, left + 1, y + 5}, c);
}

// Centres a small label in the width of the page break, with a rule on either side. The label has
// a font of its own, so FontDirty is set to have the text font selected again.
void TLinePainter::DrawPageBreak(int32_t pos) {
  Flush();
  TFontManager* fonts = TFontManager::Instance();
  if (!fonts) return;
  TCharAttrs la = ProgramDefaultCharAttrs();
  la[caFont] = fonts->ArialIndex() >= 0 ? fonts->ArialIndex() : la[caFont];
  la[caSize] = 16;
  const TPaintingFont lf = SelectPaintingFont(la, Doc.ZoomDpiY, Ctx.Printing);
  FontDirty = true;
  std::string label;
  // A missing message text must not stop painting, so the English label takes over.
  try {
    label = Msg(kPageBreakLabelMsg);
  } catch (...) {
    label = "Required page break";
  }
  // Bytes are read as unsigned because they index the width table: a signed char above 127 would
  // give a negative index.
  const auto* bytes = reinterpret_cast<const uint8_t*>(label.data());
  std::vector<int32_t> adv(label.size());
  int32_t labelW = 0;
  for (size_t i = 0; i < label.size(); ++i) labelW += adv[i] = lf.Font->Widths[bytes[i]];
  const int32_t width = W[static_cast<size_t>(pos)];
  const int32_t left = X(pos);
  const int32_t x = left + (width - labelW) / 2;
  const int32_t base = Baseline;
  C->DrawGlyphs(*lf.Font->Measures, x, base, std::span<const uint8_t>(bytes, label.size()), adv,
                Palette.ColorOf(ceAutoText), 0);
  // Rules are drawn only when at least one pixel remains on each side; a label wider than its box
  // starts left of it and gets none.
  if (width - labelW >= 2) {
    const TColorRef c = Palette.ColorOf(ceSpecialSymbol);
    const int32_t y = base - lf.Ascent + (lf.Ascent + lf.Descent) / 2;
    const int32_t t = std::max(1, MulDiv(1, Zoom, 100));
    C->FillRect({left, y, x, y + t}, c);
    C->FillRect({x + labelW, y, left + width, y + t}, c);
  }
}

// Draws the arrow mark, if shown, and the leader. The upper four bits of aux choose the leader,
// the lower four hold the tab kind: 0x1 in the upper half means dots, 0 means no leader and values
// above 3 are ignored.
void TLinePainter::DrawTab(int32_t pos, uint8_t aux) {
  Flush();
  if (FontDirty) SelectFont();
  const int32_t left = X(pos);
  const int32_t width = W[static_cast<size_t>(pos)];
  const int32_t base = RunBaseline(Font, Baseline, Line, Attrs, Doc.ZoomDpiY);
  if (Ctx.ShowSpecial && !Ctx.Printing) {
    // A right arrow of 10 x 5 pixels centred in the tab's box.
    const TColorRef c = Palette.ColorOf(ceSpecialSymbol);
    const int32_t top = base - Font.Ascent;
    const int32_t x = left + (width - 10) / 2;
    const int32_t y = top + (Font.Ascent + Font.Descent - 5) / 2;
    C->FillRect({x, y + 2, x + 9, y + 3}, c);
    C->FillRect({x + 7, y + 1, x + 8, y + 4}, c);
    C->FillRect({x + 6, y, x + 7, y + 5}, c);
    C->FillRect({x + 9, y + 2, x + 10, y + 3}, c);
  }
  static constexpr uint8_t kLeaders[4] = {0, '.', '-', '_'};
  const uint32_t leader = aux >> 4;
  if (leader == 0 || leader > 3 || width <= 0) return;
  const uint8_t ch = kLeaders[leader];
  const int32_t cw = Font.Font->Widths[ch];
  if (cw <= 0) return;
  // Only whole leader characters are drawn. A 50-pixel tab with a 4-pixel dot takes 12 dots and
  // leaves 2 pixels; these go before the dots, so that the leader ends at the following text, or
  // are halved for a centre tab.
  const int32_t n = width / cw;
  if (n <= 0) return;
  const int32_t rest = width - n * cw;
  const int32_t x = left + ((aux & 0xF) == tkCenter ? rest / 2 : rest);
  const std::vector<uint8_t> bytes(static_cast<size_t>(n), ch);
  const std::vector<int32_t> adv(static_cast<size_t>(n), cw);
  C->DrawGlyphs(*Font.Font->Measures, x, base, bytes, adv, Color, 0);
}

// A thin upright line with a hook to the right at the top and to the left at the bottom. It
// reaches 2 pixels left of the position and so may touch the character before it; the advance
// stays as layout set it.
void TLinePainter::DrawOptionalHyphenMarker(int32_t pos) {
  Flush();
  if (FontDirty) SelectFont();
  const TColorRef c = Palette.ColorOf(ceSpecialSymbol);
  const int32_t top = Font.RunTop(Baseline) + 2;
  const int32_t h = std::max(1, Font.Ascent + Font.Descent - 4);
  const int32_t x = X(pos);
  C->FillRect({x, top, x + 1, top + h}, c);
  C->FillRect({x, top, x + 3, top + 1}, c);
  C->FillRect({x - 2, top + h - 1, x + 1, top + h}, c);
}

// The code's value is the object's id. The scaled object stands with its lower edge on the
// baseline, after the same vertical offsets as text, and is then drawn, deferred or replaced by a
// placeholder according to PictDrawing.
void TLinePainter::DrawObject(int32_t pos, const TFormatCode& code) {
  Flush();
  const auto id = static_cast<TObjectId>(code.Value);
  const TEmbeddedData* obj = Doc.EmbeddedAt(id);
  const TObjectExtent e = ObjectExtentOf(obj);
  const int32_t w = ClampToInt32(ScaledObjectSize(e.Width, e.ScaleX, Doc.ZoomDpiX));
  const int32_t h = ClampToInt32(ScaledObjectSize(e.Height, e.ScaleY, Doc.ZoomDpiY));
  const int32_t x = X(pos);
  const int32_t bottom = Baseline + VertOffsetPixels(Line.RaiseUp, Attrs[caVertOffset], Doc.ZoomDpiY);
  const TRect r{x, bottom - h, x + w, bottom};
  // On paper the object may extend beyond its line and is held only to the page; on screen it is
  // cut to the visible part of the line.
  const TRect clip = Ctx.Printing ? Ctx.PageRect : Area;
  const bool printing = Ctx.Printing;
  // True when the selection is exactly this one object. It then shows handles, and DrawSelection
  // leaves it uninverted.
  const bool alone = !printing && Doc.HasSelection() && Doc.IsSingleObject(Doc.Selection()) &&
                     Doc.SelStart.Paragraph == Par.Index && Doc.SelStart.Offset == Line.FirstPos + pos;
  const int32_t mode = Ctx.Options.PictDrawing;
  if (mode == 2 && !printing && !Doc.PreviewMode) {
    DrawObjectPlaceholder(r, code.Code == fcObject, alone);
  } else if (mode == 1 && !printing && !Doc.PreviewMode && Ctx.RepaintQueue && obj && !PictureIsLoaded(*obj) &&
             !Doc.StateFlag(dsDrawObjectsAtOnce)) {
    // Drawn when the program is idle; one request an object.
    TObjectRepaint job{id, r.Offset(Ctx.Scroll.X - DX, Ctx.Scroll.Y - DY), Doc.Zoom};
    auto& queue = *Ctx.RepaintQueue;
    // An equal earlier request is removed before the new one goes to the end, so repeated painting
    // does not lengthen the queue and the request carries the current zoom.
    std::erase_if(queue, [&](const TObjectRepaint& q) { return q.Object == id && q.Rect == job.Rect; });
    queue.push_back(job);
  } else if (!obj || !DrawPicture(*C, *obj, r, printing, &clip)) {
    // A picture that cannot be drawn: a frame of its size stands in for it.
    C->DrawPlaceholder(r, Palette.ColorOf(ceSpecialSymbol));
  }
  // Handles come last because they invert the picture beneath them.
  if (alone) DrawHandles(r);
}

// Eight 6 x 6 squares at the corners and edge middles and a frame around, inverted as one.
void TLinePainter::DrawHandles(const TRect& r) {
  // The frame and the squares overlap. Collecting them in a region and inverting its disjoint
  // parts touches each pixel once; inverting them one by one would restore the shared pixels and
  // leave gaps.
  TRegion handles;
  const TRect frame = r.Inflated(1);
  handles.Add({frame.Left, frame.Top, frame.Right, frame.Top + 1});
  handles.Add({frame.Left, frame.Bottom - 1, frame.Right, frame.Bottom});
  handles.Add({frame.Left, frame.Top, frame.Left + 1, frame.Bottom});
  handles.Add({frame.Right - 1, frame.Top, frame.Right, frame.Bottom});
  const int32_t xs[3] = {r.Left, (r.Left + r.Right) / 2, r.Right};
  const int32_t ys[3] = {r.Top, (r.Top + r.Bottom) / 2, r.Bottom};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != 1 || j != 1) handles.Add({xs[i] - 3, ys[j] - 3, xs[i] + 3, ys[j] + 3});
  for (const TRect& part : handles.Disjoint()) Invert(part);
}

// Placeholder mode: a frame and "Picture" or "OLE Object" in an 8-point font, centred.
void TLinePainter::DrawObjectPlaceholder(const TRect& r, bool isObject, bool selected) {
  // A selected object gets its frame from DrawHandles instead.
  if (!selected) C->DrawPlaceholder(r, Palette.ColorOf(cePageBorderAndShadow));
  TFontManager* fonts = TFontManager::Instance();
  if (!fonts || r.Empty()) return;
  TCharAttrs la = ProgramDefaultCharAttrs();
  la[caFont] = fonts->ArialIndex() >= 0 ? fonts->ArialIndex() : la[caFont];
  la[caSize] = 16;
  const TPaintingFont lf = SelectPaintingFont(la, Doc.ZoomDpiY, false);
  FontDirty = true;
  std::string label;
  try {
    label = Msg(isObject ? 1120 : 1100);
  } catch (...) {
    label = isObject ? "OLE Object" : "Picture";
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(label.data());
  std::vector<int32_t> adv(label.size());
  int32_t labelW = 0;
  for (size_t i = 0; i < label.size(); ++i) labelW += adv[i] = lf.Font->Widths[bytes[i]];
  const int32_t x = r.Left + (r.Width() - labelW) / 2;
  const int32_t base = r.Top + (r.Height() - lf.Ascent - lf.Descent) / 2 + lf.Ascent;
  const TRect inner = r.Intersected(Area);
  if (inner.Empty()) return;
  // The clip is narrowed to the object so that a long label cannot spill over neighbouring text,
  // then set back to the line's visible area for what is drawn next.
  C->SetClip(&inner);
  C->DrawGlyphs(*lf.Font->Measures, x, base, std::span<const uint8_t>(bytes, label.size()), adv,
                Palette.ColorOf(ceAutoText), 0);
  C->SetClip(&Area);
}

// Shows the paragraph's keep and page break settings in the margin beside its first line, by
// inverting the background, which must therefore be filled already.
void TLinePainter::DrawParagraphMarkers() {
  if (Line.IndexInParagraph() != 0 || !Ctx.ShowSpecial || Ctx.Printing) return;
  auto on = [&](int slot) { return Par.Attrs[slot] != NONE && Par.Attrs[slot] != 0; };
  const bool marks[3] = {on(paKeepWithNext), on(paKeepIntact), on(paPageBreakBefore)};
  if (!marks[0] && !marks[1] && !marks[2]) return;
  const int32_t textTop = Baseline - Zoomed(Line.Ascent, Zoom);
  const int32_t textMid = textTop + (Baseline - textTop + Zoomed(Line.Descent, Zoom)) / 2;
  // In this mode a single square stands for any combination of the three settings.
  if (Ctx.Options.MarginImgs == 0) {
    const int32_t s = std::max(1, Zoomed(6, Zoom));
    const int32_t x = TextLeft - Zoomed(12, Zoom);
    Invert({x, textMid - s / 2, x + s, textMid - s / 2 + s});
    return;
  }
  // The pictures run from right to left. At zoom 100 they start 24, 37 and 50 pixels left of the
  // text; a setting that is off leaves no gap, since x moves only after a picture is drawn.
  const int32_t w = std::max(1, Zoomed(12, Zoom)), h = std::max(1, Zoomed(10, Zoom));
  int32_t x = TextLeft - Zoomed(24, Zoom);
  const int32_t y = textMid - h / 2;
  for (int k = 0; k < 3; ++k) {
    if (!marks[k]) continue;
    // Three small pictures: a frame with a bar across (keep with next), a frame with a bar down
    // (keep intact), a filled block (page break before).
    const TRect r{x, y, x + w, y + h};
    if (k == 2) {
      Invert(r);
    } else {
      // The sides leave out the top and bottom rows: a corner inverted twice would vanish.
      Invert({r.Left, r.Top, r.Right, r.Top + 1});
      Invert({r.Left, r.Bottom - 1, r.Right, r.Bottom});
      Invert({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1});
      Invert({r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1});
      if (k == 0)
        Invert({r.Left + 2, r.Top + h / 2, r.Right - 2, r.Top + h / 2 + 1});
      else
        Invert({r.Left + w / 2, r.Top + 2, r.Left + w / 2 + 1, r.Bottom - 2});
    }
    x -= Zoomed(12, Zoom) + 1;
  }
}

// Draws an upright bar through the whole line height at each bar tab. The bar is 20 twips, one
// point, wide but never thinner than a pixel.
void TLinePainter::DrawBarTabs() {
  const int32_t table = Par.Attrs[paTabTable];
  if (!Doc.TabManager.IsTable(table)) return;
  const int32_t w = std::max(1, TwipsToPixels(20, Doc.ZoomDpiX));
  for (const TTabStop stop : Doc.TabManager.GetTabTables(table).Stops()) {
    if (TabKind(stop) != tkBar) continue;
    // Goes through screen pixels and precise units like the text positions, so bars round the same
    // way as text at any zoom.
    const int32_t x = TextLeft + MulDiv(ToPrecise(TwipsToPixels(TabPosition(stop), Doc.ScreenDpi)), Zoom, 800);
    Invert({x, Rect.Top, x + w, Rect.Bottom});
  }
}

// Inverts the selected part of this line. A text selection takes precedence; a column selection is
// looked at only when there is none.
void TLinePainter::DrawSelection() {
  const int32_t pi = Par.Index;
  const int32_t first = Line.FirstPos, last = Line.FirstPos + Line.Count;
  if (Doc.HasSelection()) {
    const TTextRange sel = Doc.Selection();
    if (pi < sel.Start.Paragraph || pi > sel.End.Paragraph) return;
    // A paragraph inside the selection counts from 0 to its length; the bounds are then cut to
    // this line's positions, and an empty rest means the line is untouched.
    int32_t from = pi == sel.Start.Paragraph ? sel.Start.Offset : 0;
    int32_t to = pi == sel.End.Paragraph ? sel.End.Offset : Par.Length();
    from = std::max(from, first);
    to = std::min(to, last);
    if (from >= to) return;
    if (Doc.IsSingleObject(sel)) {
      const uint8_t c = Par.CharAt(from);
      if (c == skPicture || c == skObject) return;  // the object shows its own selection
    }
    const int32_t a = from - first, b = to - first;
    int32_t x1 = X(a), x2 = X(b);
    if (x2 - x1 < 1) x2 = x1 + 3;  // a mark without width
    const int32_t top = Rect.Top, bottom = Rect.Bottom;
    const int32_t baseDist = Baseline - top;
    const int32_t descent = std::max(0, bottom - Baseline);
    // Next to italic characters the edge is slanted, so that leaning glyphs are not cut. The top
    // moves right by a quarter of the height above the baseline, the bottom left by a quarter of
    // the descent: 16 above and 4 below give shifts of 4 and 1.
    const bool italicStart = a < Line.Count && Line.Italic(a);
    const bool italicEnd = b > 0 && Line.Italic(b - 1);
    if (!italicStart && !italicEnd) {
      Invert({x1, top, x2, bottom});
      return;
    }
    const int32_t up = baseDist / 4, down = descent / 4;
    const TPoint pts[4] = {{x1 + (italicStart ? up : 0), top},
                           {x2 + (italicEnd ? up : 0), top},
                           {x2 - (italicEnd ? down : 0), bottom},
                           {x1 - (italicStart ? down : 0), bottom}};
    C->InvertPolygon(pts);
    return;
  }
  const TColumnSelection* cs = Ctx.ColumnSelection;
  if (!cs || !cs->Active || pi < cs->FirstParagraph || pi > cs->LastParagraph) return;
  // The two edges may come in either order, depending on the direction of the drag.
  int32_t x1 = std::min(cs->Left, cs->Right), x2 = std::max(cs->Left, cs->Right);
  // Step-like columns snap to whole character positions of each line; otherwise the edges are
  // plain distances from the page's left side and cut straight through characters.
  if (Ctx.Options.StepLikeColumns) {
    const auto span = SelectionSpan(Line, x1, x2);
    x1 = X(span.first);
    x2 = X(span.second);
  } else {
    const int32_t pageLeft = Ctx.PageRect.Left + DX;
    x1 += pageLeft;
    x2 += pageLeft;
  }
  if (x2 > x1) Invert({x1, Rect.Top, x2, Rect.Bottom});
}

void TLinePainter::DrawMarginLines() {
  const TMarginLines m = MarginLinesOf(Doc, Ctx.PageRect.Offset(DX, DY));
  const TColorRef on = Palette.ColorOf(cePageMarginBorder), off = Palette.ColorOf(cePageBackground);
  const int32_t top = Area.Top, bottom = Area.Bottom;
  // The phase is taken from the scrolled canvas position, not from the line image, so that dots
  // run on unbroken from line to line and stay in place while scrolling. A line at canvas y 103
  // without scrolling starts at phase 3, in an image or not.
  const int64_t phaseY = static_cast<int64_t>(top) - DY + Ctx.Scroll.Y;
  for (const int32_t x : {m.Left, m.Right})
    if (x >= Area.Left && x < Area.Right) C->DottedLine({x, top}, bottom - top, true, Mod5(phaseY), on, off, true);
  for (const int32_t y : {m.Top, m.Bottom})
    if (y >= top && y < bottom) {
      const int64_t phaseX = static_cast<int64_t>(Area.Left) - DX + Ctx.Scroll.X;
      C->DottedLine({Area.Left, y}, Area.Width(), false, Mod5(phaseX), on, off, true);
    }
}

// Paints the whole line. Geometry is settled first, then the background, the text from the content
// walk, and the inverted marks on top.
void TLinePainter::Paint(ICanvas& canvas, const TRect& lineRect) {
  const bool printing = Ctx.Printing;
  TRect visible = lineRect;
  if (!printing) visible = lineRect.Intersected(PageClip(Ctx));
  if (visible.Empty()) return;
  C = printing ? nullptr : canvas.BeginLineImage(visible.Width(), visible.Height());
  // An exception leaves the line image free again (and copies nothing).
  struct TImageGuard {
    ICanvas* Canvas;
    bool Open;
    ~TImageGuard() {
      if (Open) Canvas->EndLineImage({}, {});
    }
  } guard{&canvas, C != nullptr};
  if (C) {
    DX = -visible.Left;
    DY = -visible.Top;
  } else {
    C = &canvas;
    // Without a line image the drawing goes straight to the canvas, where a clip takes over the
    // image's task of holding it to the visible part.
    if (!printing) C->SetClip(&visible);
  }
  Rect = lineRect.Offset(DX, DY);
  Area = visible.Offset(DX, DY);
  if (!printing) C->FillRect(Area, Palette.ColorOf(cePageBackground));

  const TPageParams& pp = Doc.PageParams;
  TextLeft = Ctx.PageRect.Left + DX + pp.MarginLeftView;
  Baseline = Rect.Top + LineBaseline(Line, Zoom);

  const int32_t n = Line.Count;
  // One entry more than the positions, so that an empty line still has a valid VX[0] and an end
  // position.
  W.resize(static_cast<size_t>(std::max(n, 0)) + 1);
  VX.resize(static_cast<size_t>(std::max(n, 0)) + 1);
  if (n > 0) WidthsAtZoom(Line, 0, n, Zoom, W.data());
  VX[0] = TextLeft + MulDiv(Line.X(0), Zoom, 800);
  // Edges are sums of the same whole-pixel widths used as glyph advances, so selection and marks
  // meet the glyphs exactly.
  for (int32_t i = 0; i < n; ++i) VX[static_cast<size_t>(i) + 1] = VX[static_cast<size_t>(i)] + W[static_cast<size_t>(i)];

  DrawParagraphMarkers();

  // Layout keeps the attributes in force at the line's start, so the content before the line need
  // not be read.
  Attrs = Par.LoadLineStartAttrs(Line.StartAttrs);
  FontDirty = true;
  Color = TextColor(Palette, Attrs[caColor]);
  BulletPending = Line.IndexInParagraph() == 0 && Par.Attrs[paBullet] == 1;
  const bool special = Ctx.ShowSpecial && !printing;

  const uint8_t* data = Par.Content.Data();
  const size_t start = static_cast<size_t>(std::max(Line.ContentStart, 0));
  // ContentStart and ContentLength count bytes, whereas pos counts positions. A character followed
  // by a colour code and another character makes two positions, as attribute codes take none.
  const size_t end = std::min(Par.Content.Length(), start + static_cast<size_t>(std::max(Line.ContentLength, 0)));
  int32_t pos = 0;
  size_t i = start;
  // Allows pos == n so that codes without a position after the last character are still read; a
  // positioned code there ends the walk below.
  while (i < end && pos <= n) {
    const uint8_t b = data[i];
    if (b != 0) {
      if (pos < n) Add(special && b == ' ' ? kMiddleDot : b, pos);
      ++pos;
      ++i;
      continue;
    }
    TFormatCode code;
    // An unreadable code ends the walk, but the run gathered so far is still drawn by the Flush
    // after the loop.
    if (!ReadCode(data, end, i, code)) break;
    i += CodeSize;
    if (IsAttrCode(code.Code)) {
      switch (code.Code) {
        case caColor:
          // Flushes before the change, since the pending run must be drawn in the old colour. The
          // font is unaffected and is not selected again.
          Flush();
          Attrs[caColor] = code.Value;
          Color = TextColor(Palette, code.Value);
          break;
        // These do not interrupt the run: the advances come from layout positions, so spacing is
        // already contained in W.
        case caExpansion:
        case caKerning:
        case caLanguage: Attrs[code.Code] = code.Value; break;
        default:
          Flush();
          Attrs[code.Code] = code.Value;
          FontDirty = true;
      }
      continue;
    }
    if (!IsPositionedCode(code.Code)) continue;
    // Everything below uses W[pos] or Line.X(pos + 1), which exist only for pos < n.
    if (pos >= n) break;
    if (code.Code == fcPicture || code.Code == fcObject) {
      DrawObject(pos, code);
      ++pos;
      continue;
    }
    const auto kind = static_cast<uint8_t>(code.Value & 0xFF);
    switch (kind) {
      case skParagraphEnd:
        if (special)
          Add(kPilcrow, pos);
        else
          Flush();
        break;
      case skLineBreak:
        Flush();
        if (special) DrawLineBreak(pos);
        break;
      case skPageBreak:
        Flush();
        if (special) DrawPageBreak(pos);
        break;
      case skTab: DrawTab(pos, code.Aux); break;
      case skNonbreakingSpace:
        if (special)
          Add(kDegree, pos);
        else
          DrawLoneChar(' ', pos);
        break;
      case skNonbreakingHyphen:
        if (special)
          Add(kEnDash, pos);
        else
          DrawLoneChar('-', pos);
        break;
      case skLongDash:
        if (special)
          Add(kEmDash, pos);
        else
          DrawLoneChar(kEmDash, pos);
        break;
      case skShortDash:
        if (special)
          Add(kEnDash, pos);
        else
          DrawLoneChar(kEnDash, pos);
        break;
      case skOptionalHyphen:
        // A hyphen is drawn only where layout gave it width. The precise positions are compared as
        // well, because a narrow hyphen can round to nothing: 5 units at zoom 50 give 250 / 800 =
        // 0 pixels, yet it must appear.
        if (special)
          DrawOptionalHyphenMarker(pos);
        else if (W[static_cast<size_t>(pos)] > 0 || Line.X(pos + 1) > Line.X(pos))
          DrawLoneChar('-', pos);
        else
          Flush();
        break;
      default: Flush();
    }
    ++pos;
  }
  Flush();
  // Covers a first line in which no run was drawn, for instance a paragraph holding only its
  // hidden end mark.
  if (BulletPending && n > 0) DrawBullet();

  DrawBarTabs();
  if (!printing) {
    DrawSelection();
    if (Ctx.Options.MarginBorders) DrawMarginLines();
  }
  if (C != &canvas) {
    // Cleared before the image is ended, so that the guard does not end it a second time.
    guard.Open = false;
    canvas.EndLineImage(visible, visible);
  } else if (!printing) {
    canvas.SetClip(nullptr);
  }
}

// ---- page bands and number ----

// Fills rows top..bottom-1 of the page with the background, the margin lines dotted through it.
void PaintBand(ICanvas& canvas, const TDocument& doc, const TPaintContext& ctx, const TColorPalette& palette, int32_t top,
               int32_t bottom) {
  // The band is cut to the page and the visible area; nothing is painted when it misses the
  // invalid region.
  const TRect& page = ctx.PageRect;
  TRect band{page.Left, std::max(top, page.Top), page.Right, std::min(bottom, page.Bottom)};
  band = band.Intersected(PageClip(ctx));
  if (band.Empty()) return;
  if (ctx.Invalid && !ctx.Invalid->Intersects(band)) return;
  const TColorRef bg = palette.ColorOf(cePageBackground);
  if (!ctx.Options.MarginBorders) {
    canvas.FillRect(band, bg);
    return;
  }
  const TColorRef on = palette.ColorOf(cePageMarginBorder);
  const TMarginLines m = MarginLinesOf(doc, page);
  // Columns of the vertical lines and rows of the horizontal ones stay free of the fill.
  std::vector<int32_t> xs;
  for (const int32_t x : {m.Left, m.Right})
    if (x >= band.Left && x < band.Right) xs.push_back(x);
  // fillRows works from left to right, so the columns must be ascending even if large margins make
  // the lines change sides.
  std::sort(xs.begin(), xs.end());
  std::vector<int32_t> ys;
  for (const int32_t y : {m.Top, m.Bottom})
    if (y >= band.Top && y < band.Bottom) ys.push_back(y);
  std::sort(ys.begin(), ys.end());
  int32_t y0 = band.Top;
  // Fills the rows in pieces around the vertical lines. With columns 99 and 700 in a band from 0
  // to 800, the pieces are 0..99, 100..700 and 701..800, each without its right end.
  auto fillRows = [&](int32_t from, int32_t to) {
    int32_t x0 = band.Left;
    for (const int32_t x : xs) {
      canvas.FillRect({x0, from, x, to}, bg);
      x0 = x + 1;
    }
    canvas.FillRect({x0, from, band.Right, to}, bg);
  };
  for (const int32_t y : ys) {
    if (y > y0) fillRows(y0, y);
    // Uses the same scrolled phase as TLinePainter::DrawMarginLines, so the dots continue from the
    // bands into the lines.
    canvas.DottedLine({band.Left, y}, band.Width(), false, Mod5(static_cast<int64_t>(band.Left) + ctx.Scroll.X), on, bg,
                      false);
    y0 = y + 1;
  }
  if (band.Bottom > y0) fillRows(y0, band.Bottom);
  for (const int32_t x : xs) {
    // The crossing pixels of a horizontal line are drawn again in the vertical pattern.
    canvas.DottedLine({x, band.Top}, band.Height(), true, Mod5(static_cast<int64_t>(band.Top) + ctx.Scroll.Y), on, bg,
                      false);
  }
}

// Paints the number in the top margin for position 0 or the bottom margin for 1; PaintPage calls
// it for both, and at most the call matching PageNumPos draws.
void PaintPageNumber(ICanvas& canvas, const TDocument& doc, const TPage& page, const TPaintContext& ctx,
                     const TColorPalette& palette, int32_t position) {
  const TPageNumberingOptions& o = ctx.Options.PageNum;
  if (!o.ProvideNum || o.PageNumPos != position) return;
  // Pages with a lower index show no number. With StartFrom 3 and HideNums 1 the limit is 3; the
  // page of index 3 then shows 3 - 3 + 2 = 2. The 64-bit sums keep extreme settings from
  // overflowing.
  const int64_t first = static_cast<int64_t>(o.StartFrom) + o.HideNums - 1;
  if (page.Index < first) return;
  const std::string text = PageNumberText(ClampToInt32(static_cast<int64_t>(page.Index) - o.StartFrom + 2), o.PageNumFmt);
  if (text.empty()) return;
  TCharAttrs a = ProgramDefaultCharAttrs();
  a[caSize] = kPageNumberSize;
  const TPaintingFont f = SelectPaintingFont(a, doc.ZoomDpiY, ctx.Printing);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::vector<int32_t> adv(text.size());
  int32_t w = 0;
  for (size_t i = 0; i < text.size(); ++i) w += adv[i] = f.Font->Widths[bytes[i]];
  const int32_t h = f.Ascent + f.Descent;
  const TPageParams& pp = doc.PageParams;
  const TRect& r = ctx.PageRect;
  // Centres the text in the height of its margin. With a margin of 96 and a height of 16 it starts
  // 40 pixels below the page's top, or 56 above its bottom.
  const int32_t top = position == 0 ? r.Top + (pp.MarginTopView - h) / 2 : r.Bottom - (pp.MarginBottomView - h) / 2 - h;
  const int32_t leftX = r.Left + pp.MarginLeftView;
  const int32_t rightX = r.Right - pp.MarginRightView - w;
  // Parity of the page index, not of the number shown. Alignment 3 puts odd indexes at the right
  // and even ones at the left, 4 the reverse; unknown values stay left.
  const bool odd = page.Index % 2 != 0;
  int32_t x = leftX;
  switch (o.PageNumAlign) {
    case 1: x = leftX + (r.Right - pp.MarginRightView - leftX - w) / 2; break;
    case 2: x = rightX; break;
    case 3: x = odd ? rightX : leftX; break;
    case 4: x = odd ? leftX : rightX; break;
    default: break;
  }
  const TRect box{x, top, x + w, top + h};
  if (!ctx.Printing) {
    if (ctx.Invalid && !ctx.Invalid->Intersects(box)) return;
    if (!box.Intersects(PageClip(ctx))) return;
  }
  const TRect pageClip = PageClip(ctx);
  if (!ctx.Printing) canvas.SetClip(&pageClip);
  canvas.DrawGlyphs(*f.Font->Measures, x, top + f.Ascent, std::span<const uint8_t>(bytes, text.size()), adv,
                    palette.ColorOf(ceSpecialSymbol), 0);
  if (!ctx.Printing) canvas.SetClip(nullptr);
}

}  // namespace

// Spans the full page width, margins included, so that painting a line also renews its margin
// background and the marks there.
TRect LineRect(const TDocument& doc, const TParLine& line, const TRect& pageRect) {
  const int32_t top = pageRect.Top + Zoomed(line.Top, doc.Zoom);
  return {pageRect.Left, top, pageRect.Left + doc.PageParams.PageWidthView, top + VisibleHeight(line)};
}

// Turns count + 1 precise positions into whole-pixel widths without accumulating rounding errors.
// 800 is 8 units a pixel times 100 percent. Remainders add up in acc, and each full 800 gives one
// pixel to a recent character. Four widths of 5 units at zoom 100 leave 500 each and come out as
// 0, 1, 0, 1: 2 pixels for a total of 2.5.
void WidthsAtZoom(const int32_t* xs, int32_t count, int32_t zoom, int32_t* out) {
  constexpr int kWindow = 8;
  int32_t rem[kWindow] = {};
  int64_t acc = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t num = (static_cast<int64_t>(xs[i + 1]) - xs[i]) * zoom;
    int64_t q = num / 800, r = num % 800;
    // Rounds down for negative widths too, keeping the remainder in 0..799: -300 becomes -1 with
    // remainder 500. Since acc is also below 800 before the addition, one extra pixel a step is
    // enough.
    if (r < 0) {
      r += 800;
      --q;
    }
    out[i] = ClampToInt32(q);
    rem[i % kWindow] = static_cast<int32_t>(r);
    acc += r;
    if (acc >= 800) {
      // One pixel more for the character among the last eight with the largest remainder (the
      // latest on ties).
      int32_t best = i;
      for (int32_t j = i - 1; j >= std::max(0, i - kWindow + 1); --j)
        if (rem[j % kWindow] > rem[best % kWindow]) best = j;
      ++out[best];
      // The chosen character's remainder drops below zero, so others in the window are preferred
      // for the next pixel.
      rem[best % kWindow] -= 800;
      acc -= 800;
    }
  }
}

void WidthsAtZoom(const TParLine& line, int32_t from, int32_t count, int32_t zoom, int32_t* out) {
  if (count <= 0) return;
  line.GetPreciseCharPositions(from);  // range checks
  line.GetPreciseCharPositions(from + count);
  // Kept between calls to save an allocation for each painted line; the extra entry is the end of
  // the last character.
  thread_local std::vector<int32_t> xs;
  xs.resize(static_cast<size_t>(count) + 1);
  for (int32_t i = 0; i <= count; ++i) xs[static_cast<size_t>(i)] = line.X(from + i);
  WidthsAtZoom(xs.data(), count, zoom, out);
}

// Formats 1 and 3 are the lower-case forms of 2 and 4; any other value gives decimal digits.
std::string PageNumberText(int32_t number, int32_t format) {
  switch (format) {
    case 1: return AsciiLower(FormatLetters(number));
    case 2: return FormatLetters(number);
    case 3: return AsciiLower(FormatRoman(number));
    case 4: return FormatRoman(number);
    default: return std::to_string(number);
  }
}

// Paints one line regardless of the invalid region. A line without a paragraph is skipped here,
// since the painter's constructor would dereference it.
void PaintLine(ICanvas& canvas, TDocument& doc, TParLine& line, const TPaintContext& ctx) {
  if (!line.Paragraph) return;
  TLinePainter(doc, line, ctx).Paint(canvas, LineRect(doc, line, ctx.PageRect));
}

void PaintPage(ICanvas& canvas, TDocument& doc, TPage& page, const TPaintContext& ctx) {
  const TColorPalette& palette = PaletteOf(ctx);
  const TRect clip = PageClip(ctx);
  if (!ctx.Printing) {
    if (clip.Empty() || (ctx.Invalid && !ctx.Invalid->Intersects(clip))) return;
  }
  const TRect& r = ctx.PageRect;
  const int32_t zoom = doc.Zoom;
  int32_t first = 0;
  // Painting can start at a given paragraph: it begins one line before that paragraph's first line
  // on this page. If the paragraph is not on the page, all lines are considered.
  if (ctx.FromParagraph >= 0) {
    const int32_t k = page.FindParInfo(ctx.FromParagraph);
    if (k >= 0) {
      const TParOnPageInfo& info = page.GetPParagraphInfos(k);
      const TParLine& l = info.Paragraph->GetLines(info.FirstLine);
      first = std::max(0, page.IndexOfLine(l) - 1);
    }
  }
  const int32_t count = page.LineCount();
  const int32_t textTop = r.Top + doc.PageParams.MarginTopView;
  // A page without lines has its upper band end at the text area; the lower band then starts there
  // and covers the rest.
  const int32_t linesTop = count > 0 ? r.Top + Zoomed(page.GetPageLines(0).Top, zoom) : textTop;
  if (!ctx.Printing) {
    // Left out when starting from a paragraph, as the area above the lines is then not repainted.
    if (ctx.FromParagraph < 0) PaintBand(canvas, doc, ctx, palette, r.Top, linesTop);
  }
  // Follows the band, whose background would otherwise cover the number.
  PaintPageNumber(canvas, doc, page, ctx, palette, 0);

  int32_t linesBottom = linesTop;
  for (int32_t i = first; i < count; ++i) {
    TParLine& line = page.GetPageLines(i);
    const TRect lr = LineRect(doc, line, r);
    // Updated for skipped lines as well, because the lower band must begin under the last line,
    // painted or not.
    linesBottom = lr.Bottom;
    if (!ctx.Printing) {
      if (lr.Bottom <= clip.Top) continue;
      // Lines are in order down the page, so none after this one can be visible. linesBottom is
      // taken from the last line of the page; otherwise the lower band would start in the middle
      // of the text.
      if (lr.Top >= clip.Bottom) {
        linesBottom = r.Top + Zoomed(page.GetPageLines(count - 1).Top, zoom) + VisibleHeight(page.GetPageLines(count - 1));
        break;
      }
      if (ctx.Invalid && !ctx.Invalid->Intersects(lr)) continue;
    }
    TLinePainter(doc, line, ctx).Paint(canvas, lr);
  }
  if (!ctx.Printing) PaintBand(canvas, doc, ctx, palette, linesBottom, r.Bottom);
  PaintPageNumber(canvas, doc, page, ctx, palette, 1);
}

}  // namespace qm
