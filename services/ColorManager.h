// User-interface colour elements, colour schemes and their text form, palettes, and the 16 standard
// colours of documents.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemColors.h"
#include "base/Color.h"

namespace qm {

enum TColorElement : int {
  ceAutoText,
  ceSpecialSymbol,
  cePageBackground,
  cePageMarginBorder,
  ceInterpageSpace,
  cePageBorderAndShadow,
  ceRulerBackground,
  ceRulerMargin,
  ceRulerCore,
  ceRulerText,
  ceRulerTabPosition,
  ceRulerGrayedTabPosition,
  ceRulerNewTabPosition,
  ceWarningBackground,  // then text and text border; the same for error, information, confirmation, custom
  ceCustomTextBorder = 27,
  kColorElementCount = 28
};

// The default of an element: its system colour from `system`, or its fixed colour.
TColorRef DefaultElementColor(int element, const ISystemColors& system = FixedSystemColors());
// Display name (messages 3200 + element).
std::string ColorElementName(int element);

// 28 colours, one per element; -1 is the element's default.
struct TColorScheme {
  static constexpr int32_t kDefault = -1;

  std::string Name;
  std::array<int32_t, kColorElementCount> Colors;

  TColorScheme() { Colors.fill(kDefault); }
};

// "Name_" then 8 hex digits per element, most significant first; without "_" there is no name; missing
// trailing groups are default; a character that is not a hex digit counts as 0.
TColorScheme ParseColorScheme(std::string_view text);
// Groups up to the last element that is not default. With the name: "Name_" first; without it a scheme
// of defaults is the empty text (the form of the user's scheme in the settings).
std::string ColorSchemeText(const TColorScheme& scheme, bool withName);
bool SchemesEqual(const TColorScheme& a, const TColorScheme& b);

struct TPaletteColor {
  TColorRef Color = 0;  // resolved RGB; the GUI makes its brushes from it
};

class TColorPalette {
public:
  TColorPalette() = default;
  TColorPalette(const TColorScheme& scheme, const ISystemColors& system) { Fill(scheme, system); }
  // Each element: the scheme's colour unless default, else the element's default read now.
  void Fill(const TColorScheme& scheme, const ISystemColors& system);
  TColorRef ColorOf(int element) const;
  const TPaletteColor& operator[](int element) const { return FColors[static_cast<size_t>(element)]; }

private:
  std::array<TPaletteColor, kColorElementCount> FColors{};
};

// ---- standard colours ----
constexpr int32_t kStandardColorCount = 16;
// Colour number 1..16: Black, Blue, Aqua, Lime, Fuchsia, Red, Yellow, White, Navy, Teal, Green, Purple,
// Maroon, Olive, Gray, Lightgray.
TColorRef StandardColor(int32_t number);
// Message 3060 + number ("Auto" for 0).
std::string StandardColorName(int32_t number);
// 1..16: the first standard colour with the least sum of channel differences.
int32_t NearestStandardColor(TColorRef rgb);

// A colour of a document's colour table as written with a colour index.
struct TColorRecord {
  TColorRef Color = 0;
  bool Auto = false;
  int32_t StandardNumber = 0;  // set by StandardColorNumbers
};
// 0 for the automatic colour, else the nearest standard colour.
void StandardColorNumbers(std::span<TColorRecord> records);

class TColorManager {
public:
  // system: where the elements' system defaults come from (not owned; null: fixed colours). Becomes the
  // source of the message windows' colours.
  explicit TColorManager(const ISystemColors* system = nullptr);
  ~TColorManager();
  TColorManager(const TColorManager&) = delete;
  TColorManager& operator=(const TColorManager&) = delete;

  // The first manager created, or null: the program's, made by TTextServices (app/) at start-up and
  // by the command-line modes; tests make their own.
  static TColorManager* Instance();

  // Loaded on first use from the message table.
  int32_t PredefinedColorSchemeCount();
  const TColorScheme& GetPredefinedColorSchemes(int32_t index);

  // The user's scheme (from the options).
  void SetUserScheme(const TColorScheme& scheme);

  // "Auto Text" black, everything else default; made on first use.
  const TColorPalette& PrintPalette();
  const TColorPalette& ActivePalette() { return FPrinting ? PrintPalette() : FUserPalette; }
  void UsePrintPalette() { FPrinting = true; }
  void UseUserPalette() { FPrinting = false; }
  TColorRef ColorOf(int element);

  // After the desktop's colours changed: refill the user palette, drop the print palette, then run the
  // repaint handler (repaint of open documents).
  void SystemColorsChanged();
  void SetRepaintHandler(std::function<void()> handler) { FRepaint = std::move(handler); }

private:
  void LoadPredefinedSchemes();

  const ISystemColors& FSystem;
  std::vector<TColorScheme> FPredefined;
  bool FPredefinedLoaded = false;
  TColorScheme FUserScheme;
  TColorPalette FUserPalette;
  std::optional<TColorPalette> FPrintPalette;
  bool FPrinting = false;
  std::function<void()> FRepaint;
};

}  // namespace qm
