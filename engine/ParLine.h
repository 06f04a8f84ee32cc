// TParLine: one laid-out line of a paragraph - its precise character positions, metrics, height
// and place on a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qm {

class TParagraph;
class TPage;

// Positions are kept in 30 bits plus sign; layout clamps every x into this range.
constexpr int32_t kMaxPreciseMagnitude = (1 << 30) - 1;
// Stored line heights, ascents and descents never exceed this (layout pixels).
constexpr int32_t kMaxLineHeight = 1 << 22;

class TParLine {
public:
  TParLine(TParagraph* paragraph, int32_t indexInParagraph) : Paragraph(paragraph), FIndex(indexInParagraph) {}
  TParLine(const TParLine&) = delete;
  TParLine& operator=(const TParLine&) = delete;

  int32_t FontAscent = 0;  // largest text-font ascent (precise while filling, then pixels)
  TParagraph* Paragraph;
  int32_t StartAttrs = -1;  // offset of the start snapshot in the paragraph's LineStartAttrs, -1 = defaults
  int32_t Ascent = 0;       // objects included
  int32_t Descent = 0;      // descent plus external leading
  int32_t ContentStart = 0;
  int32_t ContentLength = 0;
  int32_t Height = 0;  // layout pixels, spacing and space before/after included
  int32_t Top = 0;     // on its page, layout pixels from the page's top edge
  int32_t FirstPos = 0;
  int32_t Count = 0;
  int16_t RaiseUp = 0, LowerDown = 0;  // points
  TPage* Page = nullptr;

  // ---- precise positions: entry i is the left edge of position i, entry Count the right edge ----
  int32_t GetPreciseCharPositions(int32_t i) const;
  void SetPreciseCharPositions(int32_t i, int32_t v);
  void ShiftPreciseCharPosition(int32_t i, int32_t d);
  bool GetCharPositionItalic(int32_t i) const;
  void SetCharPositionItalic(int32_t i, bool italic);
  // Layout pixels, rounded to nearest.
  int32_t PosPx(int32_t i) const;

  // Unchecked access for the engine's loops.
  int32_t X(int32_t i) const { return Decode(FPositions[i]); }
  bool Italic(int32_t i) const { return (FPositions[i] & kItalicBit) != 0; }
  // Replaces the positions with n + 1 entries (xs[0..n]) and their italic flags.
  void AssignPositions(const int32_t* xs, const uint8_t* italic, int32_t n);

  // ---- derived ----
  int32_t IndexInParagraph() const { return FIndex; }
  int32_t IndexOnPage() const;
  int32_t GetLineNrOnPage() const { return IndexOnPage(); }
  int32_t SpaceBeforePx() const;
  int32_t NaturalHeight() const;
  uint8_t LastChar() const;
  bool EndsWithPageBreak() const;
  bool EndsWithBreak() const;
  bool IsLonePageBreak() const { return Count == 1 && EndsWithPageBreak(); }
  bool IsLastLine() const;

  static int32_t Decode(uint32_t e) {
    const auto m = static_cast<int32_t>(e & kMagnitude);
    return (e & kNegativeBit) ? -m : m;
  }
  static uint32_t Encode(int32_t v, bool italic);

private:
  static constexpr uint32_t kItalicBit = 0x80000000u;
  static constexpr uint32_t kNegativeBit = 0x40000000u;
  static constexpr uint32_t kMagnitude = 0x3FFFFFFFu;

  void Check(int32_t i, const char* method) const;

  std::unique_ptr<uint32_t[]> FPositions;
  uint32_t FCapacity = 0;
  int32_t FIndex;
};

}  // namespace qm
