// TStyle: a named partial set of character and paragraph attributes with a base style, a next
// style and a hotkey; and the merging and description of style attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "services/Attrs.h"

namespace qm {

class TStyleList;

// Key code plus modifier bits; 0 = none.
using THotKey = uint16_t;
constexpr THotKey hkShift = 8192;
constexpr THotKey hkCtrl = 16384;
constexpr THotKey hkAlt = 32768;
constexpr THotKey hkModifiers = hkShift | hkCtrl | hkAlt;

// What describing a style needs from the other managers. Empty functions use simple defaults.
struct TStyleDescribeEnv {
  // The family name of an installed font, else its registered name.
  std::function<std::string(int32_t fontIndex)> FontName;
  // A length in twips in the user's measurement unit: the number and the unit's suffix.
  std::function<std::pair<std::string, std::string>(int32_t twips)> Length;
  std::function<std::string(THotKey key)> HotKeyText;
};

// "Shift+Ctrl+Alt+" before the key's letter or digit ("#code" for other keys).
std::string DefaultHotKeyText(THotKey key);
// A number with at most two decimals, trailing zeros dropped ("1.5", "12").
std::string FormatDecimal(double value);

class TStyle {
public:
  TStyle();

  TStyleList* Owner = nullptr;
  int32_t Number = -1;
  int32_t BuiltIn = 0;
  int32_t BuiltInIndex = -1;  // 0 "Normal", 1..9 headings
  std::string Name;
  std::string DisplayName;
  int32_t BasedOn = -1;
  int32_t NextStyle = -1;
  THotKey HotKey = 0;
  TCharAttrs CharAttrs;  // NONE = inherited
  TParAttrs ParAttrs;    // NONE = inherited; paStyle is the style's own index
  int32_t OldIndex = -1, NewIndex = -1, Mark = 0;

  // Every field except Owner and Number.
  void AssignFrom(const TStyle& other);
  bool IsHeading() const { return BuiltInIndex >= 1 && BuiltInIndex <= 9; }
  // The style's index in its owner (its paStyle when that is right); -1 without owner.
  int32_t Index() const;

  // The effective attributes: program defaults (no script, no widow control) overlaid by the
  // bases from the outermost one to the style itself. The chain ends at -1, at an index that names
  // no style, at a style met before, or after the base with index stop. Language and bullet NONE.
  void ResolveAttrs(TCharAttrs& charAttrs, TParAttrs& parAttrs, int32_t stop = -1) const;
  // The text of the style dialogs: attributes, a line break, the hotkey.
  std::string Describe(const TStyleDescribeEnv& env = {}) const;
};

// Paragraph attributes b over a: set slots override, and the indents follow the first-line rule
// (the left indent as the outer edge when b sets only one of them).
void MergeParAttrs(TParAttrs& a, const TParAttrs& b);
void MergeCharAttrs(TCharAttrs& a, const TCharAttrs& b);

// The description items of the set slots, joined by "; ".
std::string DescribeAttrs(const TCharAttrs& charAttrs, const TParAttrs& parAttrs, const TStyleDescribeEnv& env);

}  // namespace qm
