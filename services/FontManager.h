// The font registry (installed families, the fonts documents refer to, face substitutions) and the
// cache of measured fonts that layout and painting read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "services/Attrs.h"
#include "platform/FontBackend.h"

namespace qm {

class TKerningPairsManager;

// One installed font family.
struct TFontFamily {
  std::string Name;
  int32_t CharSet = ANSI_CHARSET;
  int32_t FontType = TRUETYPE_FONTTYPE;
  uint8_t PitchAndFamily = 0;
  bool Registered = false;  // at least one registered font is linked to it
};

// A font as documents refer to it (by its index, in character attribute 0).
struct TRegisteredFont {
  bool Exists = false;       // an installed family carries it
  int32_t Family = -1;       // index into the families, -1 when none
  int32_t FontNumber = 0;    // equal for all registrations of one name
  std::string Name;          // as requested
  int32_t CharSet = ANSI_CHARSET;        // as requested
  int32_t ActualCharSet = ANSI_CHARSET;  // used to create the font
  int32_t PitchAndFamily = 0;
};

// One font measured at one device height.
struct TSharedFont {
  explicit TSharedFont(std::shared_ptr<const TFontMeasures> measures)
      : Measures(std::move(measures)), Widths(Measures->Widths) {}

  TCharAttrs Attributes;  // slot 1 holds the device height
  std::shared_ptr<const TFontMeasures> Measures;
  TTextMetrics TextMetrics;
  int32_t Ascent = 0;
  int32_t Descent = 0;  // descent plus external leading
  std::span<const int32_t, 256> Widths;  // into Measures
  int32_t UseCount = 0;

  const TResolvedFace& Face() const { return Measures->Face; }
  // Same font: font index, height and slots 2 to 5 equal.
  bool SameFont(const TCharAttrs& attrs, int32_t height) const {
    return Attributes[caFont] == attrs[caFont] && Attributes[caSize] == height && Attributes[caBold] == attrs[caBold] &&
           Attributes[caItalic] == attrs[caItalic] && Attributes[caStrike] == attrs[caStrike] &&
           Attributes[caUnderline] == attrs[caUnderline];
  }
};

// The system default character set: that of the locale's ANSI code page, else that of the system's
// ANSI code page.
int32_t SystemDefaultCharSet(uint32_t localeId, int systemCodePage);

// Case-insensitive order of font names (Windows-1252 upper case); negative, zero or positive.
int CompareFontNames(std::string_view a, std::string_view b);

class TFontManager {
public:
  static constexpr int32_t kMaxSharedFonts = 40;
  static constexpr int32_t kEvictedFonts = 10;

  // Builds the family list and registers the start-up fonts. The backend is not owned and must outlive
  // the manager. defaultCharSet: the system default character set.
  explicit TFontManager(IFontBackend& backend, int32_t defaultCharSet = ANSI_CHARSET);
  ~TFontManager();
  TFontManager(const TFontManager&) = delete;
  TFontManager& operator=(const TFontManager&) = delete;

  // The first manager created, or null: the program's, made by TTextServices (app/) at start-up and
  // by the command-line modes; tests make their own.
  static TFontManager* Instance();

  IFontBackend& Backend() const { return FBackend; }
  int32_t DefaultCharSet() const { return FDefaultCharSet; }

  // ---- registry ----
  int32_t FontsFamilyCount() const { return static_cast<int32_t>(FFontsFamilies.size()); }
  const TFontFamily& GetFontsFamilies(int32_t index) const;
  int32_t RegisteredFontCount() const { return static_cast<int32_t>(FRegisteredFonts.size()); }
  const TRegisteredFont& GetRegisteredFonts(int32_t index) const;

  // The registered-font index for a name (charset NONE: any registration of the name, else the default
  // charset). Indexes are never reused.
  int32_t RegisterFont(std::string_view name, int32_t charSet, bool allowTrimming, int32_t pitchAndFamily);
  // Family index by name without regard to case, or -1.
  int32_t FindFamily(std::string_view name) const;
  // Registered-font index by name without regard to case (the last one wins), or -1.
  int32_t FindRegisteredFont(std::string_view name) const;
  // The registration with that font number and charset, made from the first one of the number when absent.
  int32_t FontWithCharSet(int32_t fontNumber, int32_t charSet);
  // The code page a registered font's bytes stand in (kSymbolCodePage for symbol fonts, the ANSI code
  // page for DEFAULT_CHARSET and unknown indexes); 0 for the double-byte and other sets without one.
  int FontCodePage(int32_t font) const;
  // The font and bytes that show ch in a run of `font`: the font itself when its code page holds ch,
  // else the same name registered with the character set of the first code page that does
  // (CodePageHolding; the Symbol font for the Symbol encoding; a letter with combining marks where
  // only that holds it; from a symbol font, the default font). False when no code page holds ch.
  bool FontForChar(int32_t font, char32_t ch, int documentCodePage, int32_t& outFont, std::string& bytes);
  // For the font boxes: an empty name with a font given is refused; a name no registration carries is
  // used only when the user confirms. On success fontIndex is the registration of the name.
  bool CheckFontName(int32_t& fontIndex, std::string_view name);
  // Clears names and fills it with the family names in list order.
  void FillFamilyNames(std::vector<std::string>& names) const;

  int32_t ArialIndex() const { return FArialIndex; }
  int32_t TimesNewRomanIndex() const { return FTimesNewRomanIndex; }
  int32_t SymbolIndex() const { return FSymbolIndex; }

  // ---- shared fonts ----
  // Makes the font of the attributes at a device height current and returns it.
  const TSharedFont& SelectFont(const TCharAttrs& attrs, int32_t height, bool strictFaceCheck = false,
                                bool select = true);
  // The current font (null before the first SelectFont); it stays valid while held.
  std::shared_ptr<const TSharedFont> CurrentFont() const { return FCurrent; }
  bool Selected() const { return FSelected; }
  int32_t SharedFontCount() const { return static_cast<int32_t>(FSharedFonts.size()); }
  const TSharedFont& GetSharedFonts(int32_t index) const;
  // Most used first.
  void SortCacheByUse();

  // Faces the system gave in place of requested ones.
  const std::vector<std::string>& SubstitutedNames() const { return FSubstitutedNames; }
  const std::vector<std::string>& SubstituteFaces() const { return FSubstituteFaces; }

  // Size of superscript and subscript text: size * 65 / 100, rounded.
  static int32_t ReducedSize(int32_t size);

  // After the installed fonts changed: relink the registrations to the new family list, empty the
  // caches, then run the documents handler (re-layout of open documents).
  void SystemFontsChanged();
  void SetDocumentsRefreshHandler(std::function<void()> handler) { FDocumentsRefresh = std::move(handler); }
  // The kerning cache emptied with the font caches (set by the kerning manager).
  void SetKerningCache(TKerningPairsManager* kerning) { FKerning = kerning; }

private:
  void BuildFamilyList();
  int32_t FindFamilyIndex(std::string_view name) const;
  int32_t RegisterInFamily(std::string_view name, int32_t charSet, int32_t family, int32_t pitchAndFamily);
  int32_t AppendFamilyRegistration(int32_t family);
  void UpdateRegisteredFlags();
  int32_t AppendRegistration(TRegisteredFont reg);
  void RebuildFamilyIndex();
  const std::vector<int32_t>* RegistrationsNamed(std::string_view name) const;
  std::shared_ptr<TSharedFont> CreateSharedFont(const TCharAttrs& attrs, int32_t height);
  std::string SubstituteOf(const std::string& face) const;
  void AddSubstitution(const std::string& requested, const std::string& actual);
  void ClearCaches();

  IFontBackend& FBackend;
  int32_t FDefaultCharSet;
  std::vector<TFontFamily> FFontsFamilies;
  std::vector<TRegisteredFont> FRegisteredFonts;
  // Registration indexes in list order: by upper-cased name, and by family.
  std::unordered_map<std::string, std::vector<int32_t>> FNameIndex;
  std::vector<std::vector<int32_t>> FFamilyIndex;
  std::vector<std::shared_ptr<TSharedFont>> FSharedFonts;
  std::shared_ptr<TSharedFont> FCurrent;
  std::vector<std::string> FSubstitutedNames;
  std::vector<std::string> FSubstituteFaces;
  bool FSelected = false;
  bool FEnumerating = false;
  bool FStrictFaceCheck = false;
  int32_t FNextFontNumber = 0;
  int32_t FArialIndex = -1;
  int32_t FTimesNewRomanIndex = -1;
  int32_t FSymbolIndex = -1;
  std::function<void()> FDocumentsRefresh;
  TKerningPairsManager* FKerning = nullptr;
};

}  // namespace qm
