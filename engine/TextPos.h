// Text positions and ranges. Positions are ordered by (Paragraph, Offset) alone.
#pragma once

#include <cstdint>
#include <limits>

#include "services/Attrs.h"

namespace qm {

// Line hint that prefers the later of two lines meeting at a soft wrap (NONE prefers the earlier).
constexpr int32_t LaterLine = std::numeric_limits<int32_t>::max();

struct TTextPos {
  int32_t Paragraph = 0;
  int32_t Offset = 0;    // 0 .. length - 1; length only as the end of a range
  int32_t LineHint = NONE;
  int32_t Page = NONE;   // filled by ResolvePos
  int32_t Line = NONE;
  int32_t X = NONE;      // precise units inside the line

  TTextPos() = default;
  TTextPos(int32_t paragraph, int32_t offset, int32_t lineHint = NONE)
      : Paragraph(paragraph), Offset(offset), LineHint(lineHint) {}
};

struct TTextRange {
  TTextPos Start;
  TTextPos End;

  TTextRange() = default;
  TTextRange(const TTextPos& start, const TTextPos& end) : Start(start), End(end) {}
};

inline int ComparePos(const TTextPos& a, const TTextPos& b) {
  if (a.Paragraph != b.Paragraph) return a.Paragraph < b.Paragraph ? -1 : 1;
  if (a.Offset != b.Offset) return a.Offset < b.Offset ? -1 : 1;
  return 0;
}

inline bool SamePos(const TTextPos& a, const TTextPos& b) { return ComparePos(a, b) == 0; }

inline bool RangeEmpty(const TTextRange& r) { return SamePos(r.Start, r.End); }

// start <= p < end.
inline bool InRange(const TTextPos& p, const TTextRange& r) {
  return ComparePos(r.Start, p) <= 0 && ComparePos(p, r.End) < 0;
}

inline bool RangesEqual(const TTextRange& a, const TTextRange& b) {
  return SamePos(a.Start, b.Start) && SamePos(a.End, b.End);
}

// The later start and the earlier end; false (and `out` untouched) when they would be reversed.
inline bool IntersectRange(const TTextRange& a, const TTextRange& b, TTextRange& out) {
  const TTextPos& s = ComparePos(a.Start, b.Start) >= 0 ? a.Start : b.Start;
  const TTextPos& e = ComparePos(a.End, b.End) <= 0 ? a.End : b.End;
  if (ComparePos(s, e) > 0) return false;
  out = TTextRange(s, e);
  return true;
}

}  // namespace qm
