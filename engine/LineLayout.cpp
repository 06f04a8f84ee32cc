#include "engine/LineLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/CharClasses.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "engine/Units.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "engine/TabManager.h"
#include "base/Errors.h"

namespace qm {

namespace {

constexpr int32_t kLineBreakWidth = 88;   // 11 layout pixels
constexpr int32_t kPageBreakWidth = 120;  // 15 layout pixels
constexpr uint8_t kPilcrow = 182;
constexpr uint8_t kBulletChar = 183;
// Font sizes layout makes fonts for, half-points (from files they may be anything).
constexpr int32_t kMinLayoutSize = 1;
constexpr int32_t kMaxLayoutSize = 3276;

int32_t ClampX(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxPreciseMagnitude, kMaxPreciseMagnitude)); }
int32_t ClampHeight(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kMaxLineHeight)); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Item classes for the fit check.
enum TItemClass { icOther, icSpace, icTab };
enum TFit { fitAccept, fitEndHere, fitBackToBreak };
// How the line ended: not yet (the content ran out), before a refused item, back at the last break
// opportunity, or behind a line or page break.
enum TLineEnd { endNone, endHere, endBack, endBytes };

struct TMetricsState {
  TCharAttrs Attrs;
  int32_t Ascent = 0, Descent = 0, FontAscent = 0, RaiseUp = 0, LowerDown = 0;
};

// A centre, right or decimal tab whose text is still being measured.
struct TPendingTab {
  int32_t Index = -1;  // position of the tab; -1 none
  int32_t X = 0;       // x of the tab
  int32_t Room = 0;    // from x to the stop
  uint32_t Kind = 0;
};

// The state of the line being filled.
struct TFill {
  int32_t Count = 0;
  int32_t ContentLength = 0;
  int32_t Ascent = 0, Descent = 0, FontAscent = 0;
  int32_t RaiseUp = 0, LowerDown = 0;
  int32_t Height = 0;
  size_t ExaminedEnd = 0;  // byte offset past the last byte the fill looked at

  int32_t LastBreak = 0;      // positions up to the last break opportunity
  size_t BreakEnd = 0;        // byte offset behind it
  bool BreakPending = false;  // nothing changed since it
  TMetricsState AtBreak;      // font and metrics state at it
  int32_t Overhang = 0;       // spaces and tabs let past the right edge
  bool Forced = false;        // the first item was let in though it did not fit
  int32_t PrevPlain = -1;     // the text byte before, for kerning; -1 none
  bool BulletPending = false;
  TPendingTab Tab;
  TLineEnd End = endNone;
  size_t EndAt = 0;  // byte offset where the line's bytes end
};

int32_t ValidFontIndex(const TFontManager& fonts, int32_t index) {
  if (index >= 0 && index < fonts.RegisteredFontCount()) return index;
  const int32_t def = ProgramDefaultCharAttrs()[caFont];
  if (def >= 0 && def < fonts.RegisteredFontCount()) return def;
  return fonts.TimesNewRomanIndex() >= 0 ? fonts.TimesNewRomanIndex() : 0;
}

// Lays out the lines of one paragraph: Fill measures and breaks a line, Finish aligns it and gives
// it its height, Store hands it to a TParLine.
class TLayoutEngine {
public:
  explicit TLayoutEngine(TParagraph& p);
  TLayoutEngine(const TLayoutEngine&) = delete;
  TLayoutEngine& operator=(const TLayoutEngine&) = delete;

  TFill F;

  void LoadAttrs(const TCharAttrs& stored);
  TCharAttrs StoredAttrs() const;
  void Fill(size_t start, size_t limit, int32_t lineIndex, bool lonePageBreakBefore);
  void Finish(int32_t lineIndex, bool lastLine);
  void Store(TParLine& line) const;

private:
  // ---- font state ----
  TCharAttrs Attrs;  // caSize holds the size x 8
  std::shared_ptr<const TSharedFont> Font;
  std::shared_ptr<const TSharedKerningPairs> Kerning;
  const int32_t* Widths = nullptr;
  int32_t FontAsc = 0, FontDesc = 0;
  bool FontItalic = false;
  int32_t Expansion = 0;  // precise units
  bool FontDirty = true;

  // ---- paragraph state ----
  TParagraph* Par = nullptr;
  TDocument* Doc = nullptr;
  TFontManager* Fonts = nullptr;
  TKerningPairsManager* KerningManager = nullptr;
  int32_t Dpi = 96;
  int32_t Avail = 0;
  const TTabTable* Tabs = nullptr;
  std::optional<TTabManager> StandaloneTabs;  // for a paragraph without a document
  uint8_t DecimalSeparator = '.';             // a decimal tab's point besides '.' and ','

  // ---- scratch of the line being filled ----
  // Lines of up to kInlinePositions positions keep it in the engine, so a layout allocates nothing
  // for it; longer ones move it to the heap.
  static constexpr size_t kInlinePositions = 256;
  int32_t InlineXs[kInlinePositions];
  uint8_t InlineItal[kInlinePositions];
  uint8_t InlineKinds[kInlinePositions];
  std::vector<int32_t> HeapXs;
  std::vector<uint8_t> HeapItal, HeapKinds;
  size_t Capacity = kInlinePositions;
  int32_t* Xs = InlineXs;
  uint8_t* Ital = InlineItal;
  uint8_t* Kinds = InlineKinds;  // plain-text byte of each position

  void SelectLayoutFont();
  int32_t TwipsToPreciseUnits(int64_t twips) const {
    return ToPrecise(TwipsToPixels(static_cast<int32_t>(std::clamp<int64_t>(twips, INT32_MIN / 2, INT32_MAX / 2)), Dpi));
  }
  // Room for n positions and the two entries behind them.
  void Reserve(int32_t n) {
    if (static_cast<size_t>(n) + 2 > Capacity) Grow(static_cast<size_t>(n) + 2);
  }
  void Grow(size_t size);

  // ---- the steps of Fill ----
  void StartLine(int32_t lineIndex, bool lonePageBreakBefore);
  void FillText(const uint8_t* data, size_t& i, size_t limit);
  void ApplyAttrCode(const TFormatCode& code);
  void FillSpecial(uint8_t kind, size_t at, size_t next);
  void FillBreak(uint8_t kind, size_t next);
  void FillTab(size_t at, size_t next);
  void FillObject(const TFormatCode& code, size_t at, size_t next);
  void CloseLine(size_t start, size_t limit);
  void BackToBreak();
  // Helpers of the steps.
  void KeepStateAtBreak();
  void IndentForBullet();
  TFit FitItem(int64_t w, int32_t k, TItemClass cls);
  bool EndIfRefused(TFit fit, size_t at, size_t examined);
  void AppendItem(int32_t w, int32_t k, uint8_t kind, int32_t ascent, int32_t fontAscent, int32_t descent, bool metrics,
                  size_t itemEnd);
  void AddOptionalHyphen();
  int32_t DecimalPointAfterTab() const;
  void ResolveTab();
};

TLayoutEngine::TLayoutEngine(TParagraph& p) {
  Par = &p;
  Doc = p.Document;
  Fonts = TFontManager::Instance();
  if (!Fonts) RaiseInternalError("No font manager", "TParagraph.LayOutParagraph");
  KerningManager = TKerningPairsManager::Instance();
  Dpi = Doc ? Doc->ScreenDpi : ScreenDpi();
  const TPageParams page = Doc ? Doc->PageParams : TPageParams{};
  int32_t textWidth = page.TextWidth;
  if (!Doc) textWidth = page.PageWidth - page.MarginLeft - page.MarginRight;
  const int32_t right = p.Attrs[paRightIndent] == NONE ? 0 : p.Attrs[paRightIndent];
  Avail = TwipsToPreciseUnits(static_cast<int64_t>(textWidth) - right);
  p.AvailableWidth = Avail;
  TTabManager& tabs = Doc ? Doc->TabManager : StandaloneTabs.emplace();
  tabs.PrepareTabs(p);
  Tabs = &tabs.Effective();
}

// Moves the scratch to the heap, or to a larger heap block, keeping its entries.
void TLayoutEngine::Grow(size_t size) {
  size = std::max(size, Capacity * 2);
  std::vector<int32_t> xs(size);
  std::vector<uint8_t> ital(size), kinds(size);
  std::memcpy(xs.data(), Xs, Capacity * sizeof(int32_t));
  std::memcpy(ital.data(), Ital, Capacity);
  std::memcpy(kinds.data(), Kinds, Capacity);
  HeapXs = std::move(xs);
  HeapItal = std::move(ital);
  HeapKinds = std::move(kinds);
  Xs = HeapXs.data();
  Ital = HeapItal.data();
  Kinds = HeapKinds.data();
  Capacity = size;
}

void TLayoutEngine::LoadAttrs(const TCharAttrs& stored) {
  Attrs = stored;
  Attrs[caSize] = std::clamp(stored[caSize], kMinLayoutSize, kMaxLayoutSize) * PreciseScale;
  FontDirty = true;
}

TCharAttrs TLayoutEngine::StoredAttrs() const {
  TCharAttrs a = Attrs;
  a[caSize] /= PreciseScale;
  return a;
}

void TLayoutEngine::SelectLayoutFont() {
  TCharAttrs fa = Attrs;
  fa[caFont] = ValidFontIndex(*Fonts, Attrs[caFont]);
  const int32_t height = -MulDiv(Attrs[caSize], Dpi, 144);
  Fonts->SelectFont(fa, height);
  std::shared_ptr<const TSharedFont> metrics = Fonts->CurrentFont();
  FontAsc = metrics->Ascent;
  FontDesc = metrics->Descent;
  int32_t widthHeight = height;
  if (Attrs[caScript] != 0) {
    widthHeight = -MulDiv(TFontManager::ReducedSize(Attrs[caSize]), Dpi, 144);
    Fonts->SelectFont(fa, widthHeight);
    Font = Fonts->CurrentFont();
  } else {
    Font = std::move(metrics);
  }
  Widths = Font->Widths.data();
  FontItalic = Attrs[caItalic] != 0;
  Expansion = Attrs[caExpansion] == 0 ? 0 : TwipsToPreciseUnits(Attrs[caExpansion]);
  Kerning.reset();
  const int32_t threshold = Attrs[caKerning];
  if (KerningManager && threshold > 0 && Attrs[caSize] / PreciseScale >= threshold) {
    KerningManager->Select(fa, widthHeight, Font->Face());
    Kerning = KerningManager->Current();
    if (Kerning && Kerning->Pairs.empty()) Kerning.reset();
  }
  FontDirty = false;
}

// Fills the line from byte `start`: items are measured and appended until one does not fit, a line
// or page break ends the line, or the content runs out at `limit`.
void TLayoutEngine::Fill(size_t start, size_t limit, int32_t lineIndex, bool lonePageBreakBefore) {
  StartLine(lineIndex, lonePageBreakBefore);
  const uint8_t* data = Par->Content.Data();
  size_t i = start;
  while (i < limit && F.End == endNone) {
    if (data[i] != 0) {
      FillText(data, i, limit);
      continue;
    }
    TFormatCode code;
    if (!ReadCode(data, limit, i, code)) break;  // a code cut short: the rest is no item
    const size_t next = i + CodeSize;
    if (IsAttrCode(code.Code))
      ApplyAttrCode(code);
    else if (code.Code == fcSpecial)
      FillSpecial(static_cast<uint8_t>(code.Value & 0xFF), i, next);
    else if (code.Code == fcPicture || code.Code == fcObject)
      FillObject(code, i, next);
    // Any other code is reserved: no position.
    i = next;
  }
  CloseLine(start, limit);
}

// A fresh line: its indent (the first line's, or the second's after a lone page break), the metrics
// of the current font and vertical offset, and whether a bullet comes first.
void TLayoutEngine::StartLine(int32_t lineIndex, bool lonePageBreakBefore) {
  const TParagraph& p = *Par;
  F = TFill{};
  if (FontDirty) SelectLayoutFont();
  const bool firstLine = lineIndex == 0;
  int64_t indent = p.Attrs[paLeftIndent];
  if (firstLine || (lineIndex == 1 && lonePageBreakBefore)) indent += p.Attrs[paFirstIndent];
  Xs[0] = ClampX(TwipsToPreciseUnits(indent));
  Ital[0] = FontItalic;
  F.Ascent = F.FontAscent = FontAsc;
  F.Descent = FontDesc;
  const int32_t vo = Attrs[caVertOffset];
  if (vo > 0) F.RaiseUp = std::min(vo, 32767);
  if (vo < 0) F.LowerDown = vo == INT32_MIN ? 32767 : std::min(-vo, 32767);
  F.BulletPending = firstLine && p.Attrs[paBullet] == 1;
}

// A run of text bytes from i, each kerned against the one before; i ends behind the run, or at the
// byte that ended the line.
void TLayoutEngine::FillText(const uint8_t* data, size_t& i, size_t limit) {
  if (F.BulletPending) IndentForBullet();
  if (FontDirty) SelectLayoutFont();
  for (; i < limit && data[i] != 0; ++i) {
    const uint8_t ch = data[i];
    const int32_t k = Kerning && F.Count >= 1 && F.PrevPlain >= 0 ? KerningAmount(*Kerning, F.PrevPlain, ch) : 0;
    const int32_t w = Widths[ch] + Expansion;
    if (EndIfRefused(FitItem(w, k, ch == ' ' ? icSpace : icOther), i, i + 1)) return;
    AppendItem(w, k, ch, FontAsc, FontAsc, FontDesc, true, i + 1);
    F.PrevPlain = ch;
  }
}

// A character attribute changes; a vertical offset raises the line's room above or below.
void TLayoutEngine::ApplyAttrCode(const TFormatCode& code) {
  KeepStateAtBreak();
  const int32_t v = code.Value;
  switch (code.Code) {
    case caSize:
      Attrs[caSize] = std::clamp(v, kMinLayoutSize, kMaxLayoutSize) * PreciseScale;
      FontDirty = true;
      break;
    case caColor:
    case caLanguage: Attrs[code.Code] = v; break;
    case caVertOffset:
      Attrs[caVertOffset] = v;
      if (v > 0) F.RaiseUp = std::max(F.RaiseUp, std::min(v, 32767));
      if (v < 0) F.LowerDown = std::max(F.LowerDown, v == INT32_MIN ? 32767 : std::min(-v, 32767));
      break;
    default:
      Attrs[code.Code] = v;
      FontDirty = true;
  }
}

// A special character at byte `at`: the paragraph end mark (always taken), a break, a tab, or a
// character drawn from the font (a hyphen that is only optional takes no width inside the line).
void TLayoutEngine::FillSpecial(uint8_t kind, size_t at, size_t next) {
  if (F.BulletPending) IndentForBullet();
  F.PrevPlain = -1;
  if (kind == skParagraphEnd) {
    ResolveTab();
    if (FontDirty) SelectLayoutFont();
    AppendItem(Widths[kPilcrow], 0, kind, FontAsc, FontAsc, FontDesc, false, next);
    return;
  }
  if (kind == skLineBreak || kind == skPageBreak) {
    FillBreak(kind, next);
    return;
  }
  if (FontDirty) SelectLayoutFont();
  if (kind == skTab) {
    FillTab(at, next);
    return;
  }
  int32_t w = 0;
  switch (kind) {
    case skNonbreakingSpace: w = Widths[static_cast<uint8_t>(' ')] + Expansion; break;
    case skNonbreakingHyphen:
    case skOptionalHyphen: w = Widths[static_cast<uint8_t>('-')] + Expansion; break;
    case skLongDash: w = Widths[151] + Expansion; break;
    case skShortDash: w = Widths[150] + Expansion; break;
    default: w = 0;  // a kind that is no character: a zero-width position
  }
  if (EndIfRefused(FitItem(std::max(w, 0), 0, icOther), at, next)) return;
  AppendItem(kind == skOptionalHyphen ? 0 : w, 0, kind, FontAsc, FontAsc, FontDesc, true, next);
}

// A line or page break is taken whatever the room and ends the line behind it; a page break in a
// left-aligned or justified paragraph reaches the right edge.
void TLayoutEngine::FillBreak(uint8_t kind, size_t next) {
  ResolveTab();
  AddOptionalHyphen();
  if (FontDirty) SelectLayoutFont();
  int64_t w = kind == skLineBreak ? kLineBreakWidth : kPageBreakWidth;
  const int32_t align = Par->Attrs[paAlignment];
  if (kind == skPageBreak && (align == 0 || align == 3)) w = std::max<int64_t>(w, static_cast<int64_t>(Avail) - Xs[F.Count]);
  AppendItem(ClampX(w), 0, kind, FontAsc, FontAsc, FontDesc, false, next);
  F.End = endBytes;
  F.EndAt = next;
  F.ExaminedEnd = next;
}

// A tab at byte `at` runs to the next stop. A left stop gives it its width at once; a centre, right
// or decimal stop leaves it pending until the text behind it is measured. The stop's kind and
// leader are written into the code for painting.
void TLayoutEngine::FillTab(size_t at, size_t next) {
  ResolveTab();
  const int32_t x = Xs[F.Count];
  const int64_t xTw = (static_cast<int64_t>(x) + 1) * TwipsPerInch / Dpi / PreciseScale;
  const bool inclusive = F.Count > 0 && Kinds[F.Count - 1] != skTab;
  const TTabStop stop = Tabs->NextTabStop(static_cast<int32_t>(std::clamp<int64_t>(xTw, INT32_MIN, INT32_MAX)), inclusive);
  int32_t w = 0;
  bool pending = false;
  int32_t room = 0;
  uint32_t kindOfTab = tkLeft;
  if (stop != kNoTabStop) {
    kindOfTab = TabKind(stop);
    WriteCodeAux(Par->Content, at, static_cast<uint8_t>((kindOfTab & 0xF) | (TabLeader(stop) & 0xF) << 4));
    room = ClampX(static_cast<int64_t>(TwipsToPreciseUnits(TabPosition(stop))) - x);
    if (kindOfTab == tkLeft)
      w = room;
    else
      pending = true;
  }
  if (EndIfRefused(FitItem(std::max(w, 0), 0, icTab), at, next)) return;
  const int32_t tabAt = F.Count;
  AppendItem(w, 0, skTab, FontAsc, FontAsc, FontDesc, true, next);
  if (pending) F.Tab = TPendingTab{tabAt, Xs[tabAt], room, kindOfTab};
}

// A picture or object at byte `at`, sized from its extent and scale; its height is its ascent.
void TLayoutEngine::FillObject(const TFormatCode& code, size_t at, size_t next) {
  if (FontDirty) SelectLayoutFont();
  KeepStateAtBreak();
  if (F.BulletPending) IndentForBullet();
  F.PrevPlain = -1;
  const TEmbeddedData* obj = Doc ? Doc->EmbeddedAt(static_cast<TObjectId>(code.Value)) : nullptr;
  const TObjectExtent e = ObjectExtentOf(obj);
  const int32_t w = ClampX(ScaledObjectSize(e.Width, e.ScaleX, int64_t{PreciseScale} * Dpi));
  const int32_t h = ClampX(ScaledObjectSize(e.Height, e.ScaleY, int64_t{PreciseScale} * Dpi));
  if (EndIfRefused(FitItem(w, 0, icOther), at, next)) return;
  AppendItem(w, 0, code.Code == fcPicture ? uint8_t{skPicture} : uint8_t{skObject}, h, FontAsc, FontDesc, true, next);
}

// Settles the line as the fill stopped: back at the last break opportunity, before the refused item,
// behind a break, or at `limit` when the content ran out; then its byte length.
void TLayoutEngine::CloseLine(size_t start, size_t limit) {
  switch (F.End) {
    case endBack: BackToBreak(); break;
    case endHere: ResolveTab(); break;
    case endNone:
      AddOptionalHyphen();
      ResolveTab();
      F.EndAt = limit;
      F.ExaminedEnd = limit;
      break;
    case endBytes: break;
  }
  F.ContentLength = static_cast<int32_t>(F.EndAt - start);
}

// Cuts the line back to its last break opportunity, with the font and metrics it had there.
void TLayoutEngine::BackToBreak() {
  F.Count = F.LastBreak;
  F.EndAt = F.BreakEnd;
  if (!F.BreakPending) {
    const TMetricsState& s = F.AtBreak;
    Attrs = s.Attrs;
    F.Ascent = s.Ascent;
    F.Descent = s.Descent;
    F.FontAscent = s.FontAscent;
    F.RaiseUp = s.RaiseUp;
    F.LowerDown = s.LowerDown;
  }
  SelectLayoutFont();
  AddOptionalHyphen();
  ResolveTab();
}

// Keeps the font and metrics state of the last break opportunity before the first change after it.
void TLayoutEngine::KeepStateAtBreak() {
  if (!F.BreakPending) return;
  F.AtBreak.Attrs = Attrs;
  F.AtBreak.Ascent = F.Ascent;
  F.AtBreak.Descent = F.Descent;
  F.AtBreak.FontAscent = F.FontAscent;
  F.AtBreak.RaiseUp = F.RaiseUp;
  F.AtBreak.LowerDown = F.LowerDown;
  F.BreakPending = false;
}

// Before the first item of a bulleted paragraph's first line: room for the bullet.
void TLayoutEngine::IndentForBullet() {
  if (!F.BulletPending || F.Count != 0) return;
  F.BulletPending = false;
  if (FontDirty) SelectLayoutFont();
  TCharAttrs sa = Attrs;
  sa[caFont] = Fonts->SymbolIndex() >= 0 ? Fonts->SymbolIndex() : ValidFontIndex(*Fonts, Attrs[caFont]);
  const int32_t b = Fonts->SelectFont(sa, -MulDiv(Attrs[caSize], Dpi, 144)).Widths[kBulletChar];
  Xs[0] = ClampX(static_cast<int64_t>(Xs[0]) + BulletIndent(b, Par->Attrs[paFirstIndent], Dpi));
  SelectLayoutFont();
}

// Whether an item of width w after kerning k fits. Past the right edge a space may still hang out
// while fewer than two items do, and a tab as the first; the line's first item is let in even when
// it does not fit; otherwise the line ends here or goes back to its last break opportunity. Inline:
// it runs for every character.
inline TFit TLayoutEngine::FitItem(int64_t w, int32_t k, TItemClass cls) {
  if (Xs[F.Count] + w + k <= Avail) return fitAccept;
  if (cls == icSpace) {
    if (F.Overhang < 2) {
      ++F.Overhang;
      return fitAccept;
    }
    return fitEndHere;
  }
  if (cls == icTab) {
    if (F.Overhang == 0) {
      ++F.Overhang;
      return fitAccept;
    }
    return fitEndHere;
  }
  if (F.Overhang > 0 || F.Forced || (F.Count > 0 && F.LastBreak == 0)) return fitEndHere;
  if (F.LastBreak > 0) return fitBackToBreak;
  F.Forced = true;
  return fitAccept;
}

// Ends the line when the fit check refused the item at byte `at`; true then.
bool TLayoutEngine::EndIfRefused(TFit fit, size_t at, size_t examined) {
  if (fit == fitAccept) return false;
  F.End = fit == fitEndHere ? endHere : endBack;
  F.EndAt = at;
  F.ExaminedEnd = examined;
  return true;
}

// Appends an accepted item; its metrics count toward the line's when `metrics` (the first item's
// always), and a break opportunity behind it is noted.
void TLayoutEngine::AppendItem(int32_t w, int32_t k, uint8_t kind, int32_t ascent, int32_t fontAscent, int32_t descent,
                               bool metrics, size_t itemEnd) {
  const int32_t n = F.Count;
  Reserve(n + 1);
  if (k != 0) Xs[n] = ClampX(static_cast<int64_t>(Xs[n]) + k);
  if (w < 0) w = 0;
  Ital[n] = FontItalic;
  Kinds[n] = kind;
  Xs[n + 1] = ClampX(static_cast<int64_t>(Xs[n]) + w);
  Ital[n + 1] = FontItalic;
  if (n == 0) {
    F.Ascent = ascent;
    F.Descent = descent;
    F.FontAscent = fontAscent;
  } else if (metrics) {
    F.Ascent = std::max(F.Ascent, ascent);
    F.Descent = std::max(F.Descent, descent);
    F.FontAscent = std::max(F.FontAscent, fontAscent);
  }
  F.Count = n + 1;
  if (IsBreakAfter(kind)) {
    F.LastBreak = n + 1;
    F.BreakEnd = itemEnd;
    F.BreakPending = true;
  }
}

// A line that ends behind an optional hyphen shows the hyphen.
void TLayoutEngine::AddOptionalHyphen() {
  const int32_t n = F.Count;
  if (n > 0 && Kinds[n - 1] == skOptionalHyphen) {
    if (FontDirty) SelectLayoutFont();
    Xs[n] = ClampX(static_cast<int64_t>(Xs[n]) + Widths[static_cast<uint8_t>('-')]);
  }
}

// The position of the decimal point in the text behind the pending tab: a point next to a digit, or
// a word separator behind one; -1 when there is none.
int32_t TLayoutEngine::DecimalPointAfterTab() const {
  const int32_t first = F.Tab.Index + 1;
  for (int32_t i = first; i < F.Count; ++i) {
    const uint8_t c = Kinds[i];
    const bool digitBefore = i != first && IsDigit(Kinds[i - 1]);
    const bool digitAfter = i + 1 < F.Count && IsDigit(Kinds[i + 1]);
    const bool point = c == '.' || c == ',' || c == DecimalSeparator;
    if ((point && (digitAfter || digitBefore)) || ((IsWordSeparator(c) || c == DecimalSeparator) && digitBefore)) return i;
  }
  return -1;
}

// Gives a pending centre, right or decimal tab its width: the text behind it moves right so that it
// centres on, ends at or has its decimal point at the stop, as far as the room allows.
void TLayoutEngine::ResolveTab() {
  if (F.Tab.Index < 0) return;
  const int64_t t = F.Tab.X, e = Xs[F.Count], d = F.Tab.Room;
  int64_t shift = 0;
  if (F.Tab.Kind == tkCenter) {
    if (e - t < 2 * d) shift = (2 * d + t - e) / 2;
  } else {
    const int32_t point = F.Tab.Kind == tkDecimal ? DecimalPointAfterTab() : -1;
    if (point >= 0)
      shift = d + t - Xs[point];
    else if (e - t < d)
      shift = d + t - e;
  }
  if (shift > 0)
    for (int32_t j = F.Tab.Index + 1; j <= F.Count; ++j) Xs[j] = ClampX(static_cast<int64_t>(Xs[j]) + shift);
  F.Tab.Index = -1;
}

void TLayoutEngine::Finish(int32_t lineIndex, bool lastLine) {
  TParagraph& p = *Par;
  const int32_t n = F.Count;
  // The measured end: no final break mark, no two trailing spaces.
  int32_t end = n;
  if (end > 0 && (Kinds[end - 1] == skParagraphEnd || Kinds[end - 1] == skLineBreak || Kinds[end - 1] == skPageBreak)) --end;
  for (int d = 0; d < 2 && end > 0 && Kinds[end - 1] == ' '; ++d) --end;
  const int64_t slack = std::max<int64_t>(0, static_cast<int64_t>(Avail) - Xs[end]);
  const bool endsWithBreak = n > 0 && (Kinds[n - 1] == skLineBreak || Kinds[n - 1] == skPageBreak);
  switch (p.Attrs[paAlignment]) {
    case 1:
    case 2: {
      const int64_t shift = p.Attrs[paAlignment] == 1 ? slack / 2 : slack;
      if (shift != 0)
        for (int32_t j = 0; j <= n; ++j) Xs[j] = ClampX(Xs[j] + shift);
      break;
    }
    case 3: {
      if (lastLine || endsWithBreak || slack == 0) break;
      int32_t s = 0;
      for (int32_t j = n - 1; j >= 0; --j)
        if (Kinds[j] == skTab) {
          s = j + 1;
          break;
        }
      if (s == 0)
        while (s < end && Kinds[s] == ' ') ++s;
      int32_t m = 0;
      for (int32_t j = s; j <= end - 2; ++j) m += Kinds[j] == ' ';
      if (m == 0) break;
      const double q = static_cast<double>(slack) / m;
      int32_t seen = 0;
      int64_t shift = 0;
      // Positions after the n-th counted space move by round(slack / m * n); the last character
      // keeps its width since no counted space stands at n - 1.
      for (int32_t j = s + 1; j <= n; ++j) {
        if (j - 1 <= end - 2 && Kinds[j - 1] == ' ') shift = static_cast<int64_t>(std::nearbyint(q * ++seen));
        Xs[j] = ClampX(static_cast<int64_t>(Xs[j]) + shift);
      }
      break;
    }
    default: break;
  }
  // Metrics to layout pixels.
  F.Ascent = ClampHeight(FromPrecise(F.Ascent));
  F.Descent = ClampHeight(FromPrecise(F.Descent));
  F.FontAscent = ClampHeight(FromPrecise(F.FontAscent));
  // Height.
  const int32_t ls = p.Attrs[paLineSpacing];
  const bool multiple = p.Attrs[paLineSpacingMult] != 0;
  int64_t h;
  if (!multiple) {
    if (ls < 0)
      h = TwipsToPixels(ClampToInt32(-static_cast<int64_t>(ls)), Dpi);
    else
      h = std::max<int64_t>(static_cast<int64_t>(F.Ascent) + F.Descent, TwipsToPixels(ls, Dpi));
  } else {
    // A multiple of 0 or less lays out as single spacing.
    const int64_t mult = ls <= 0 ? 240 : ls;
    h = (static_cast<int64_t>(F.FontAscent) + F.Descent) * (mult - 240) / 240 + F.Ascent + F.Descent;
    h = std::max<int64_t>(h, 1);
  }
  if (multiple || ls > 0) h += TwipsToPixels(PointsToTwips(F.RaiseUp + F.LowerDown), Dpi);
  if (lineIndex == 0) h += std::max(0, TwipsToPixels(p.Attrs[paSpaceBefore], Dpi));
  if (lastLine) h += std::max(0, TwipsToPixels(p.Attrs[paSpaceAfter], Dpi));
  F.Height = ClampHeight(h);
}

void TLayoutEngine::Store(TParLine& line) const {
  line.AssignPositions(Xs, Ital, F.Count);
  line.Count = F.Count;
  line.ContentLength = F.ContentLength;
  line.Ascent = F.Ascent;
  line.Descent = F.Descent;
  line.FontAscent = F.FontAscent;
  line.RaiseUp = static_cast<int16_t>(F.RaiseUp);
  line.LowerDown = static_cast<int16_t>(F.LowerDown);
  line.Height = F.Height;
}

// Byte offset just behind the last positioned item of the content.
size_t LastItemEnd(const TFlexibleString& content) {
  size_t end = content.Length();
  const uint8_t* d = content.Data();
  while (end > 0) {
    if (d[end - 1] != 1 || end < CodeSize || d[end - CodeSize] != 0) return end;  // a text byte
    if (IsPositionedCode(d[end - CodeSize + 1])) return end;
    end -= CodeSize;
  }
  return 0;
}

// Layouts do not nest: the tab stops a layout walks live in the document's tab manager, and its
// fonts are selected in the font manager.
class TLayoutBusy {
public:
  TLayoutBusy() {
    if (FBusy) RaiseInternalError("Layout is already running", "TParagraph.LayOutParagraph");
    FBusy = true;
  }
  ~TLayoutBusy() { FBusy = false; }
  TLayoutBusy(const TLayoutBusy&) = delete;
  TLayoutBusy& operator=(const TLayoutBusy&) = delete;

private:
  static inline bool FBusy = false;
};

}  // namespace

int32_t BulletIndent(int32_t bulletWidth, int32_t firstIndent, int32_t dpi) {
  auto precise = [dpi](int64_t twips) {
    return ToPrecise(TwipsToPixels(static_cast<int32_t>(std::clamp<int64_t>(twips, INT32_MIN / 2, INT32_MAX / 2)), dpi));
  };
  int32_t ind = std::max(precise(270), bulletWidth);
  if (firstIndent < 0 && firstIndent != NONE) ind = std::max(ind, precise(-static_cast<int64_t>(firstIndent)));
  return ind;
}

TObjectExtent ObjectExtentOf(const TEmbeddedData* obj) {
  TObjectExtent e;
  if (obj) {
    e.Width = obj->IsObject && obj->ObjectWidth > 0 ? obj->ObjectWidth : obj->GoalWidth;
    e.Height = obj->IsObject && obj->ObjectHeight > 0 ? obj->ObjectHeight : obj->GoalHeight;
    e.ScaleX = obj->ScaleX;
    e.ScaleY = obj->ScaleY;
  }
  return e;
}

int64_t ScaledObjectSize(int64_t twips, int64_t scale, int64_t dpi) {
  const int64_t num = std::clamp<int64_t>(twips, 0, INT32_MAX) * std::clamp<int64_t>(dpi, 0, 1 << 20) *
                      std::clamp<int64_t>(scale, 0, 100000);
  return (num + 72000) / 144000;
}

void LayOutParagraph(TParagraph& p) {
  TLayoutBusy busy;
  p.DropLines();
  p.LaidOut = false;
  p.LineStartAttrs.Clear();
  if (!p.Normalized) p.Normalize();
  TLayoutEngine e(p);
  e.LoadAttrs(ProgramDefaultCharAttrs());
  const size_t length = p.Content.Length();
  const size_t itemsEnd = LastItemEnd(p.Content);
  size_t offset = 0;
  int32_t firstPos = 0;
  bool lonePageBreak = false;
  std::vector<std::unique_ptr<TParLine>> lines;
  do {
    const auto index = static_cast<int32_t>(lines.size());
    auto line = std::make_unique<TParLine>(&p, index);
    line->ContentStart = static_cast<int32_t>(offset);
    line->FirstPos = firstPos;
    line->StartAttrs = p.SaveLineStartAttrs(e.StoredAttrs());
    e.Fill(offset, length, index, lonePageBreak);
    size_t end = offset + static_cast<size_t>(e.F.ContentLength);
    if (end >= itemsEnd || end == offset) {
      // Nothing positioned follows: the line takes the rest.
      e.F.ContentLength = static_cast<int32_t>(length - offset);
      end = length;
    }
    const bool last = end >= length;
    e.Finish(index, last);
    e.Store(*line);
    if (index == 0) lonePageBreak = line->Count == 1 && p.CharAt(0) == skPageBreak;
    firstPos += line->Count;
    offset = end;
    lines.push_back(std::move(line));
  } while (offset < length);
  p.Lines = std::move(lines);
  p.LaidOut = true;
}

void AdjustLinesForEdit(TParagraph& p, int32_t lineIndex, int32_t byteDelta, int32_t posDelta) {
  TParLine& line = p.GetLines(lineIndex);
  line.ContentLength += byteDelta;
  for (int32_t k = lineIndex + 1; k < p.LineCount(); ++k) {
    TParLine& l = *p.Lines[static_cast<size_t>(k)];
    l.ContentStart += byteDelta;
    l.FirstPos += posDelta;
  }
}

bool RefillLine(TParLine& line) {
  TParagraph& p = *line.Paragraph;
  if (!p.LaidOut) return false;
  TLayoutBusy busy;
  TLayoutEngine e(p);
  const size_t length = p.Content.Length();
  const int32_t k = line.IndexInParagraph();
  const int32_t lineCount = p.LineCount();
  if (line.ContentStart < 0 || line.ContentLength < 0 || static_cast<size_t>(line.ContentStart) + static_cast<size_t>(line.ContentLength) > length)
    return false;
  const bool lonePageBreak = lineCount > 1 && p.Lines[0]->IsLonePageBreak();

  // Earlier lines whose break looked at bytes of this line must still break where they did.
  for (int32_t j = k - 1; j >= 0; --j) {
    const TParLine& prev = *p.Lines[static_cast<size_t>(j)];
    e.LoadAttrs(p.LoadLineStartAttrs(prev.StartAttrs));
    e.Fill(static_cast<size_t>(prev.ContentStart), length, j, lonePageBreak);
    if (e.F.ExaminedEnd <= static_cast<size_t>(line.ContentStart)) break;
    if (e.F.ContentLength != prev.ContentLength || e.F.Count != prev.Count) return false;
  }

  e.LoadAttrs(p.LoadLineStartAttrs(line.StartAttrs));
  e.Fill(static_cast<size_t>(line.ContentStart), length, k, k == 1 && lonePageBreak);
  if (e.F.Count < 1 || e.F.ContentLength != line.ContentLength) return false;
  const bool last = k == lineCount - 1;
  if (last && static_cast<size_t>(line.ContentStart) + static_cast<size_t>(line.ContentLength) != length) return false;
  if (!last) {
    const TParLine& next = *p.Lines[static_cast<size_t>(k + 1)];
    if (next.FirstPos != line.FirstPos + e.F.Count) return false;
    if (!(e.StoredAttrs() == p.LoadLineStartAttrs(next.StartAttrs))) return false;
    // Whether the first line is a lone page break decides the second line's indent; a first line
    // of one position before or after the edit is laid out again.
    if (k == 0 && (line.Count == 1 || e.F.Count == 1)) return false;
  }
  e.Finish(k, last);
  e.Store(line);
  return true;
}

int32_t PosFromX(const TParLine& line, int32_t xPx) {
  const int32_t n = line.Count;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t pi = FromPrecise(line.X(i));
    if (pi >= xPx) {
      if (i > 0) {
        const int32_t prev = FromPrecise(line.X(i - 1));
        if (static_cast<int64_t>(xPx) - prev < static_cast<int64_t>(pi) - xPx) return i - 1;
      }
      return i;
    }
  }
  if (n > 0 && line.IsLastLine()) return n - 1;
  return n;
}

std::pair<int32_t, int32_t> SelectionSpan(const TParLine& line, int32_t x1, int32_t x2) {
  if (x1 > x2) std::swap(x1, x2);
  if (x1 == x2) return {0, 0};
  const TDocument* doc = line.Paragraph ? line.Paragraph->Document : nullptr;
  const int32_t zoom = doc ? doc->Zoom : 100;
  const int64_t margin = doc ? doc->PageParams.MarginLeftView : 0;
  const int32_t n = line.IsLastLine() ? std::max(line.Count - 1, 0) : line.Count;
  auto edge = [&](int32_t i) { return margin + LayoutToView(FromPrecise(line.X(i)), zoom); };
  int32_t start = n;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t l = edge(i), r = edge(i + 1);
    if (r >= x1 && (l >= x1 || x1 - l < r - x1)) {
      start = i;
      break;
    }
  }
  int32_t end = n;
  for (int32_t j = start; j < n; ++j) {
    const int64_t l = edge(j), r = edge(j + 1);
    if (l > x2 || (l <= x2 && x2 <= r && !(r - x2 < x2 - l))) {
      end = j;
      break;
    }
  }
  return {start, end};
}

int32_t VisibleHeight(const TParLine& line) {
  const TDocument* doc = line.Paragraph ? line.Paragraph->Document : nullptr;
  const int32_t zoom = doc ? doc->Zoom : 100;
  int32_t h = LayoutToView(line.Height, zoom);
  if (line.Page) {
    const int32_t at = line.IndexOnPage();
    if (at + 1 < line.Page->LineCount()) {
      const TParLine& next = line.Page->GetPageLines(at + 1);
      const int32_t diff = LayoutToView(next.Top, zoom) - LayoutToView(line.Top, zoom);
      if (diff > h) h = diff;
    }
  }
  return std::max(h, 1);
}

}  // namespace qm
