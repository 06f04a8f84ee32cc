/*
 * Stores a line's character positions as packed 32-bit entries and derives its height, page index
 * and ending from them, its metrics and its paragraph. Layout fills the entries in one go through
 * AssignPositions, and the checked accessors then read or change single ones. A change to the
 * position keeps the italic flag, and a change to the flag keeps the position.
 */
#include "engine/ParLine.h"

#include <algorithm>
#include <cstdlib>

#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/Paragraph.h"
#include "engine/Units.h"
#include "base/Errors.h"

namespace qm {

// Sign and magnitude rather than two's complement: -5 in italic becomes 0xC0000005. The clamp
// keeps large values from spilling into the two flag bits.
uint32_t TParLine::Encode(int32_t v, bool italic) {
  const int64_t c = std::clamp<int64_t>(v, -kMaxPreciseMagnitude, kMaxPreciseMagnitude);
  uint32_t e = c < 0 ? kNegativeBit | static_cast<uint32_t>(-c) : static_cast<uint32_t>(c);
  if (italic) e |= kItalicBit;
  return e;
}

void TParLine::Check(int32_t i, const char* method) const {
  // i == Count is allowed, since that entry is the right edge. Before the first AssignPositions
  // every index raises.
  if (i < 0 || i > Count || !FPositions) RaiseIndexError("Char position", i, Count, method, "TParLine");
}

int32_t TParLine::GetPreciseCharPositions(int32_t i) const {
  Check(i, "GetPreciseCharPositions");
  return X(i);
}

void TParLine::SetPreciseCharPositions(int32_t i, int32_t v) {
  Check(i, "SetPreciseCharPositions");
  FPositions[i] = Encode(v, Italic(i));
}

void TParLine::ShiftPreciseCharPosition(int32_t i, int32_t d) {
  Check(i, "ShiftPreciseCharPosition");
  // The sum is formed in 64 bits, so a large shift saturates instead of overflowing.
  FPositions[i] = Encode(ClampToInt32(static_cast<int64_t>(X(i)) + d), Italic(i));
}

bool TParLine::GetCharPositionItalic(int32_t i) const {
  Check(i, "GetCharPositionItalic");
  return Italic(i);
}

void TParLine::SetCharPositionItalic(int32_t i, bool italic) {
  Check(i, "SetCharPositionItalic");
  FPositions[i] = Encode(X(i), italic);
}

int32_t TParLine::PosPx(int32_t i) const { return FromPrecise(GetPreciseCharPositions(i)); }

// Count is not touched here; the caller must keep it in step with n, because Check relies on it.
void TParLine::AssignPositions(const int32_t* xs, const uint8_t* italic, int32_t n) {
  // Count + 2 entries at least; reused while large enough.
  const auto need = static_cast<uint32_t>(n) + 2;
  // A much too large buffer is replaced as well. For n = 10, need is 12 and capacities from 12 to
  // 26 are reused.
  if (!FPositions || FCapacity < need || FCapacity > need + need / 2 + 8) {
    FPositions.reset(new uint32_t[need]);
    FCapacity = need;
  }
  for (int32_t i = 0; i <= n; ++i) FPositions[i] = Encode(xs[i], italic[i] != 0);
  // The spare entry repeats the right edge, so position n + 1 reads as a zero-width step.
  FPositions[n + 1] = FPositions[n];
}

int32_t TParLine::IndexOnPage() const {
  if (!Page) RaiseInternalError("Page is nil", "TParLine.GetLineNrOnPage");
  return Page->IndexOfLine(*this);
}

int32_t TParLine::SpaceBeforePx() const {
  // Only the first line of a paragraph carries the space before it.
  if (FIndex != 0 || !Paragraph) return 0;
  const int32_t dpi = Paragraph->Document ? Paragraph->Document->ScreenDpi : ScreenDpi();
  return std::max(0, TwipsToPixels(Paragraph->Attrs[paSpaceBefore], dpi));
}

int32_t TParLine::NaturalHeight() const {
  const int32_t dpi = Paragraph && Paragraph->Document ? Paragraph->Document->ScreenDpi : ScreenDpi();
  const int64_t offsets = TwipsToPixels(PointsToTwips(static_cast<int32_t>(RaiseUp) + LowerDown), dpi);
  return static_cast<int32_t>(std::min<int64_t>(offsets + SpaceBeforePx() + Ascent + Descent, kMaxLineHeight));
}

uint8_t TParLine::LastChar() const {
  // 0 stands for no character, on an empty line or one without a paragraph.
  if (Count <= 0 || !Paragraph) return 0;
  return Paragraph->CharAt(FirstPos + Count - 1);
}

bool TParLine::EndsWithPageBreak() const { return LastChar() == skPageBreak; }

bool TParLine::EndsWithBreak() const {
  const uint8_t c = LastChar();
  return c == skLineBreak || c == skPageBreak;
}

bool TParLine::IsLastLine() const { return Paragraph && FIndex == Paragraph->LineCount() - 1; }

}  // namespace qm
