// Character and paragraph attribute records and the program-wide defaults.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace qm {

// Not set, or not the same across a selection.
constexpr int32_t NONE = std::numeric_limits<int32_t>::min();

// Character attribute slots; the slot number is also the format-code number in content streams.
enum TCharSlot : int {
  caFont,        // index into the program's font table
  caSize,        // half-points
  caBold,        // 0/1
  caItalic,      // 0/1
  caStrike,      // 0/1
  caUnderline,   // 0/1
  caColor,       // 0 automatic, 1.. colour table
  caScript,      // 0 none, 1 superscript, 2 subscript
  caExpansion,   // twips after every character, may be negative
  caVertOffset,  // points, positive up
  caKerning,     // threshold in half-points, 0 = none
  caLanguage,    // Windows language identifier
  caCount
};

enum TParSlot : int {
  paFirstIndent,      // twips, relative to the left indent
  paLeftIndent,       // twips
  paLineSpacing,      // twips, see paLineSpacingMult
  paLineSpacingMult,  // 1: multiple of single (240 = single); 0: >0 at least, <0 exactly, 0 single
  paRightIndent,      // twips
  paAlignment,        // 0 left, 1 centred, 2 right, 3 justified
  paKeepWithNext,
  paKeepIntact,
  paPageBreakBefore,
  paWidowControl,
  paSpaceBefore,  // twips
  paSpaceAfter,   // twips
  paStyle,        // index in the document's style list
  paTabTable,     // index in the tab manager, -1 none
  paBullet,
  paCount
};

struct TCharAttrs {
  std::array<int32_t, caCount> V{};
  int32_t& operator[](int slot) { return V[static_cast<size_t>(slot)]; }
  int32_t operator[](int slot) const { return V[static_cast<size_t>(slot)]; }
  bool operator==(const TCharAttrs&) const = default;
};

struct TParAttrs {
  std::array<int32_t, paCount> V{};
  int32_t& operator[](int slot) { return V[static_cast<size_t>(slot)]; }
  int32_t operator[](int slot) const { return V[static_cast<size_t>(slot)]; }
  bool operator==(const TParAttrs&) const = default;
};

// Every slot NONE.
TCharAttrs NoCharAttrs();
TParAttrs NoParAttrs();

// Keeps in `common` only the slots equal in `other`; the rest become NONE.
void MergeCommon(TCharAttrs& common, const TCharAttrs& other);
void MergeCommon(TParAttrs& common, const TParAttrs& other);

// The program default character attributes: the starting state of every content stream.
const TCharAttrs& ProgramDefaultCharAttrs();
// Set when the font manager has registered the default font.
void SetProgramDefaultFontIndex(int32_t fontIndex);
// Set at start-up from the user's locale.
void SetProgramDefaultLanguage(int32_t languageId);

const TParAttrs& ProgramDefaultParAttrs();

// A paragraph completed while being built: multiple line spacing of 0 or less becomes single.
void RepairLineSpacing(TParAttrs& attrs);

}  // namespace qm
