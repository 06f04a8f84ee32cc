/*
 * Turns colour schemes into the RGB values the program draws with, and maps document colours to
 * sixteen numbered standard ones. A scheme holds one value per element, where -1 stands for the
 * default; filling a palette replaces each -1 with a system or fixed colour read at that moment. A
 * palette is therefore a snapshot and has to be refilled when the desktop's colours change. The
 * manager keeps the user's scheme for that purpose, along with a print palette made on demand, and
 * the first manager created also supplies the colours of message windows.
 */
#include "services/ColorManager.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "base/Errors.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"

namespace qm {

namespace {

TColorManager* gInstance = nullptr;

constexpr int32_t kMsgElementNames = 3200;
constexpr int32_t kMsgStandardColorNames = 3060;
constexpr int32_t kMsgSchemeCount = 3100;
constexpr int32_t kMsgFirstScheme = 3120;
constexpr int32_t kMaxPredefinedSchemes = 100;

struct TElementDefault {
  int System;  // a TSystemColor, or -1 for the fixed colour
  TColorRef Color;
};

// Indexed by TColorElement, so the rows must stay in the order of the enum. Color counts only
// where System is -1. The first 13 rows are followed by five message kinds of three colours each,
// which gives 28.
constexpr TElementDefault kElementDefaults[kColorElementCount] = {
    {scWindowText, 0},                 // Auto Text
    {scWindowText, 0},                 // Special Symbol
    {scWindow, 0},                     // Page Background
    {-1, RGBColor(0, 0, 255)},         // Page Margin Border
    {scAppWorkspace, 0},               // Interpage Space
    {scWindowText, 0},                 // Page Border and Shadow
    {scButtonFace, 0},                 // Ruler Background
    {scButtonShadow, 0},               // Ruler Left/Right Margin
    {scWindow, 0},                     // Ruler Core
    {scWindowText, 0},                 // Ruler Text
    {scWindowText, 0},                 // Ruler Tab Position
    {scButtonFace, 0},                 // Ruler Grayed Tab Position
    {-1, RGBColor(255, 0, 0)},         // Ruler New Tab Position
    // Warning, error, information, confirmation, custom: background, text, text border
    {-1, kDefaultMessageColors[0]},  {-1, kDefaultMessageColors[1]},  {-1, kDefaultMessageColors[2]},
    {-1, kDefaultMessageColors[3]},  {-1, kDefaultMessageColors[4]},  {-1, kDefaultMessageColors[5]},
    {-1, kDefaultMessageColors[6]},  {-1, kDefaultMessageColors[7]},  {-1, kDefaultMessageColors[8]},
    {-1, kDefaultMessageColors[9]},  {-1, kDefaultMessageColors[10]}, {-1, kDefaultMessageColors[11]},
    {-1, kDefaultMessageColors[12]}, {-1, kDefaultMessageColors[13]}, {-1, kDefaultMessageColors[14]},
};

constexpr TColorRef kStandardColors[kStandardColorCount] = {
    RGBColor(0, 0, 0),     RGBColor(0, 0, 255),     RGBColor(0, 255, 255), RGBColor(0, 255, 0),
    RGBColor(255, 0, 255), RGBColor(255, 0, 0),     RGBColor(255, 255, 0), RGBColor(255, 255, 255),
    RGBColor(0, 0, 128),   RGBColor(0, 128, 128),   RGBColor(0, 128, 0),   RGBColor(128, 0, 128),
    RGBColor(128, 0, 0),   RGBColor(128, 128, 0),   RGBColor(128, 128, 128), RGBColor(192, 192, 192)};

void CheckElement(int element, const char* method, const char* cls) {
  if (element < 0 || element >= kColorElementCount) RaiseIndexError("Color element", element, kColorElementCount, method, cls);
}

// Returns 0 for a character that is not a hex digit, so a damaged digit spoils its own group
// without shifting the groups after it.
uint32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  return 0;
}

}  // namespace

TColorRef DefaultElementColor(int element, const ISystemColors& system) {
  CheckElement(element, "DefaultElementColor", "");
  const TElementDefault& d = kElementDefaults[element];
  return d.System >= 0 ? system.SystemColor(static_cast<TSystemColor>(d.System)) : d.Color;
}

std::string ColorElementName(int element) {
  CheckElement(element, "ColorElementName", "");
  return Msg(kMsgElementNames + element);
}

TColorScheme ParseColorScheme(std::string_view text) {
  TColorScheme scheme;
  // Hex digits never contain "_", so the last one ends the name.
  const size_t bar = text.rfind('_');
  // "Blue_my_0000FF00" gives the name "Blue_my" and 0000FF00 for element 0. The name is copied
  // before the view moves on to the digits.
  if (bar != std::string_view::npos) {
    scheme.Name = std::string(text.substr(0, bar));
    text.remove_prefix(bar + 1);
  }
  // Stops at the last element or when fewer than 8 characters remain, so extra groups and an
  // incomplete last group are ignored, and elements not reached keep the default set by the
  // constructor.
  for (size_t e = 0; e < scheme.Colors.size() && text.size() >= 8; ++e, text.remove_prefix(8)) {
    uint32_t v = 0;
    for (size_t k = 0; k < 8; ++k) v = v << 4 | HexDigit(text[k]);
    // FFFFFFFF becomes -1, which is kDefault; this is how a default between two set colours is
    // read back.
    scheme.Colors[e] = static_cast<int32_t>(v);
  }
  return scheme;
}

std::string ColorSchemeText(const TColorScheme& scheme, bool withName) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Defaults are dropped only from the end, because a group's position tells its element. With
  // only element 2 set, three groups are written, the first two as FFFFFFFF.
  size_t groups = scheme.Colors.size();
  while (groups > 0 && scheme.Colors[groups - 1] == TColorScheme::kDefault) --groups;
  std::string text = withName ? scheme.Name + "_" : std::string();
  for (size_t e = 0; e < groups; ++e) {
    const auto v = static_cast<uint32_t>(scheme.Colors[e]);
    for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(v >> shift) & 0xF];
  }
  return text;
}

// Names are not compared: two schemes with the same 28 values are equal whatever they are called.
bool SchemesEqual(const TColorScheme& a, const TColorScheme& b) { return a.Colors == b.Colors; }

// ---- palettes ----

void TColorPalette::Fill(const TColorScheme& scheme, const ISystemColors& system) {
  for (int e = 0; e < kColorElementCount; ++e) {
    // The default is recognised on all 32 bits, before the mask is applied: FFFFFFFF is the
    // default, while 01FFFFFF is plain white.
    const int32_t c = scheme.Colors[static_cast<size_t>(e)];
    // Only the RGB bytes count: the high byte of a stored value carries no colour.
    FColors[static_cast<size_t>(e)].Color =
        c == TColorScheme::kDefault ? DefaultElementColor(e, system) : static_cast<TColorRef>(c) & 0xFFFFFF;
  }
}

TColorRef TColorPalette::ColorOf(int element) const {
  CheckElement(element, "ColorOf", "TColorPalette");
  return FColors[static_cast<size_t>(element)].Color;
}

// ---- standard colours ----

TColorRef StandardColor(int32_t number) {
  // Numbers start at 1 while the table starts at 0. The automatic colour, 0, has a name but no RGB
  // value, so it is rejected here and accepted by StandardColorName.
  if (number < 1 || number > kStandardColorCount)
    RaiseIndexError("Standard color", number, kStandardColorCount, "StandardColor", "");
  return kStandardColors[number - 1];
}

std::string StandardColorName(int32_t number) {
  if (number < 0 || number > kStandardColorCount)
    RaiseIndexError("Standard color", number, kStandardColorCount + 1, "StandardColorName", "");
  return Msg(kMsgStandardColorNames + number);
}

int32_t NearestStandardColor(TColorRef rgb) {
  auto channel = [](TColorRef c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  // 765 is 3 * 255, the largest possible sum. The distances to black and to white add up to
  // exactly that, so one of them is always smaller and the initial result is always replaced.
  int best = 765;
  int32_t result = kStandardColorCount;
  for (int32_t n = 1; n <= kStandardColorCount; ++n) {
    const TColorRef s = kStandardColors[n - 1];
    const int d = std::abs(channel(rgb, 0) - channel(s, 0)) + std::abs(channel(rgb, 8) - channel(s, 8)) +
                  std::abs(channel(rgb, 16) - channel(s, 16));
    // The strict comparison keeps the lower number on a tie: (64, 0, 0) is 64 away from both Black
    // and Maroon and gives Black, number 1.
    if (d < best) {
      best = d;
      result = n;
    }
  }
  return result;
}

void StandardColorNumbers(std::span<TColorRecord> records) {
  for (TColorRecord& r : records) r.StandardNumber = r.Auto ? 0 : NearestStandardColor(r.Color);
}

// ---- TColorManager ----

TColorManager::TColorManager(const ISystemColors* system) : FSystem(system ? *system : FixedSystemColors()) {
  // A palette starts with every element 0, so it has to be filled before its first use.
  FUserPalette.Fill(FUserScheme, FSystem);
  if (!gInstance) {
    gInstance = this;
    // Message windows take the user's colours, also while printing uses the print palette.
    SetMessageColorSource([this](int element) { return FUserPalette.ColorOf(element); });
  }
}

TColorManager::~TColorManager() {
  // The message colour source captured this object, so it is removed before the object goes.
  // Another manager that already exists does not take over; the next one constructed does.
  if (gInstance == this) {
    SetMessageColorSource({});
    gInstance = nullptr;
  }
}

TColorManager* TColorManager::Instance() { return gInstance; }

void TColorManager::LoadPredefinedSchemes() {
  // Marks the list as loaded even when it turns out empty, so the messages are not read again at
  // each call.
  FPredefinedLoaded = true;
  FPredefined.clear();
  const std::string countText = Msg(kMsgSchemeCount);
  // Stays 0 when the message is not a number, because from_chars leaves the value alone on
  // failure. The clamp below then limits the loop to 0..100 schemes.
  int32_t count = 0;
  std::from_chars(countText.data(), countText.data() + countText.size(), count);
  count = std::clamp(count, 0, kMaxPredefinedSchemes);
  for (int32_t i = 0; i < count; ++i) FPredefined.push_back(ParseColorScheme(Msg(kMsgFirstScheme + i)));
}

int32_t TColorManager::PredefinedColorSchemeCount() {
  if (!FPredefinedLoaded) LoadPredefinedSchemes();
  return static_cast<int32_t>(FPredefined.size());
}

const TColorScheme& TColorManager::GetPredefinedColorSchemes(int32_t index) {
  // Asking for the count loads the list on first use, so the index is checked against the real
  // size.
  const int32_t count = PredefinedColorSchemeCount();
  if (index < 0 || index >= count)
    RaiseIndexError("Predefined color scheme", index, count, "GetPredefinedColorSchemes", "TColorManager");
  return FPredefined[static_cast<size_t>(index)];
}

void TColorManager::SetUserScheme(const TColorScheme& scheme) {
  // The scheme is kept beside the palette because the palette no longer tells which colours were
  // defaults; SystemColorsChanged needs that to refill it.
  FUserScheme = scheme;
  FUserPalette.Fill(FUserScheme, FSystem);
}

const TColorPalette& TColorManager::PrintPalette() {
  if (!FPrintPalette) {
    TColorScheme scheme;
    // Automatic text prints black even when the desktop's window text has another colour; the
    // other elements still follow their defaults.
    scheme.Colors[ceAutoText] = static_cast<int32_t>(RGBColor(0, 0, 0));
    FPrintPalette.emplace(scheme, FSystem);
  }
  return *FPrintPalette;
}

TColorRef TColorManager::ColorOf(int element) { return ActivePalette().ColorOf(element); }

void TColorManager::SystemColorsChanged() {
  // Both palettes are brought up to date before the handler runs, so that the repaint does not
  // draw with the old colours. A reference obtained from PrintPalette ends with the reset.
  FUserPalette.Fill(FUserScheme, FSystem);
  FPrintPalette.reset();
  if (FRepaint) FRepaint();
}

}  // namespace qm
