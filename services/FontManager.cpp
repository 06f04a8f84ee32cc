/*
 * Turns font names and charsets into registration indexes, the values kept in the caFont slot, and
 * turns attributes plus a height into shared, measured fonts. The backend's families are sorted by
 * name, each gets a registration, and later requests reuse a registration or append a new one.
 * SelectFont then goes from the registration to a face, has the backend resolve and measure it,
 * and caches the result. Registrations are never removed or moved here, so an index stays valid
 * when the system's fonts change; only its link to a family is redone and the font cache emptied.
 */
#include "services/FontManager.h"

#include <algorithm>
#include <cstdlib>

#include "services/KerningPairs.h"
#include "base/Errors.h"
#include "platform/CodePages.h"
#include "platform/LocaleInfo.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"
#include "base/Utils.h"

namespace qm {

namespace {

TFontManager* gInstance = nullptr;

constexpr size_t kMaxFaceName = 31;
constexpr int32_t kMsgBlankFontName = 2540;
constexpr int32_t kMsgFontAbsent = 2560;

// Variable pitch in the low bits of PitchAndFamily.
constexpr uint8_t kVariablePitch = 2;

std::string FaceName(std::string_view name) { return std::string(name.substr(0, kMaxFaceName)); }

// An empty name also counts as blank, since all_of is true for an empty range.
bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The name without its last word, or nothing when it has a single word.
bool WithoutLastWord(std::string_view name, std::string_view& trimmed) {
  const size_t space = name.rfind(' ');
  if (space == std::string_view::npos) return false;
  // Drops one word only: "Arial Black Italic" gives "Arial Black". The result is a view into the
  // name and lives no longer than the name's text.
  trimmed = name.substr(0, space);
  return true;
}

}  // namespace

int32_t SystemDefaultCharSet(uint32_t localeId, int systemCodePage) {
  return LocaleCharset(localeId, true, systemCodePage);
}

// Ignores case by the rules of code page 1252 and puts a name before its longer forms: "arial"
// comes before "Arial Black". BuildFamilyList sorts with this order and FindFamilyIndex searches
// by it, so both must go on using the same comparison.
int CompareFontNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<uint8_t>(UpperChar1252(a[i]));
    const auto y = static_cast<uint8_t>(UpperChar1252(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

TFontManager::TFontManager(IFontBackend& backend, int32_t defaultCharSet)
    : FBackend(backend),
      FDefaultCharSet(defaultCharSet == SYMBOL_CHARSET || defaultCharSet < 0 ? ANSI_CHARSET : defaultCharSet) {
  // The order matters: families come first because registrations refer to them by position. One
  // registration per family follows, so at this point registration f belongs to family f.
  BuildFamilyList();
  for (int32_t f = 0; f < FontsFamilyCount(); ++f) AppendFamilyRegistration(f);
  // While this is set, RegisterInFamily keeps the charset reported by the backend as the actual
  // one instead of replacing it with the default.
  FEnumerating = true;
  try {
    for (const TFaceCharSet& face : FBackend.FaceCharSets())
      RegisterFont(face.Name, face.CharSet, true, face.PitchAndFamily);
  } catch (...) {
    FEnumerating = false;
    throw;
  }
  FEnumerating = false;
  // The fixed fonts are registered even when not installed; they then have no family. Trimming is
  // off, so "Times New Roman" cannot end up in a family called "Times New".
  FArialIndex = RegisterFont("Arial", FDefaultCharSet, false, 32);
  FTimesNewRomanIndex = RegisterFont("Times New Roman", FDefaultCharSet, false, 16);
  FSymbolIndex = RegisterFont("Symbol", DEFAULT_CHARSET, false, 0);
  SetProgramDefaultFontIndex(FTimesNewRomanIndex);
  if (!gInstance) gInstance = this;
}

TFontManager::~TFontManager() {
  if (gInstance == this) gInstance = nullptr;
}

TFontManager* TFontManager::Instance() { return gInstance; }

const TFontFamily& TFontManager::GetFontsFamilies(int32_t index) const {
  if (index < 0 || index >= FontsFamilyCount())
    RaiseIndexError("Font family", index, FontsFamilyCount(), "GetFontsFamilies", "TFontManager");
  return FFontsFamilies[static_cast<size_t>(index)];
}

const TRegisteredFont& TFontManager::GetRegisteredFonts(int32_t index) const {
  if (index < 0 || index >= RegisteredFontCount())
    RaiseIndexError("Registered font", index, RegisteredFontCount(), "GetRegisteredFonts", "TFontManager");
  return FRegisteredFonts[static_cast<size_t>(index)];
}

const TSharedFont& TFontManager::GetSharedFonts(int32_t index) const {
  if (index < 0 || index >= SharedFontCount())
    RaiseIndexError("Shared font", index, SharedFontCount(), "GetSharedFonts", "TFontManager");
  return *FSharedFonts[static_cast<size_t>(index)];
}

void TFontManager::BuildFamilyList() {
  FFontsFamilies.clear();
  for (const TFontFamilyInfo& info : FBackend.Families()) {
    // Proportional raster fonts cannot be scaled to the layout's sizes.
    if ((info.FontType & RASTER_FONTTYPE) && (info.PitchAndFamily & 3) == kVariablePitch) continue;
    TFontFamily family;
    family.Name = info.Name;
    family.CharSet = info.CharSet;
    family.FontType = info.FontType;
    family.PitchAndFamily = info.PitchAndFamily;
    FFontsFamilies.push_back(std::move(family));
  }
  std::stable_sort(FFontsFamilies.begin(), FFontsFamilies.end(),
                   [](const TFontFamily& a, const TFontFamily& b) { return CompareFontNames(a.Name, b.Name) < 0; });
  // Family positions may have changed, so the old lists are worthless. After a rebuild the Family
  // fields of existing registrations are stale too, until SystemFontsChanged has linked them
  // again.
  FFamilyIndex.assign(FFontsFamilies.size(), {});
}

int32_t TFontManager::FindFamilyIndex(std::string_view name) const {
  // A binary search, valid only while the list keeps the order of CompareFontNames. Among equal
  // names it finds the first.
  const auto it = std::lower_bound(FFontsFamilies.begin(), FFontsFamilies.end(), name,
                                   [](const TFontFamily& f, std::string_view n) { return CompareFontNames(f.Name, n) < 0; });
  if (it == FFontsFamilies.end() || CompareFontNames(it->Name, name) != 0) return -1;
  return static_cast<int32_t>(it - FFontsFamilies.begin());
}

int32_t TFontManager::FindFamily(std::string_view name) const { return FindFamilyIndex(name); }

int32_t TFontManager::FindRegisteredFont(std::string_view name) const {
  const std::vector<int32_t>* named = RegistrationsNamed(name);
  // Gives the newest registration with this name, whether or not the font is installed. A list is
  // created only together with its first entry, so back() always has an element.
  return named ? named->back() : -1;
}

const std::vector<int32_t>* TFontManager::RegistrationsNamed(std::string_view name) const {
  const auto it = FNameIndex.find(UpperCase1252(name));
  return it == FNameIndex.end() ? nullptr : &it->second;
}

int32_t TFontManager::AppendRegistration(TRegisteredFont reg) {
  // The index is the position the registration is about to take. It is entered in the name index
  // and, with a family, in the family index, so every new registration must come through here to
  // be found later.
  const auto index = static_cast<int32_t>(FRegisteredFonts.size());
  FNameIndex[UpperCase1252(reg.Name)].push_back(index);
  if (reg.Family >= 0) {
    FFamilyIndex[static_cast<size_t>(reg.Family)].push_back(index);
    FFontsFamilies[static_cast<size_t>(reg.Family)].Registered = true;
  }
  FRegisteredFonts.push_back(std::move(reg));
  return index;
}

// Only the family lists need rebuilding: names and positions of registrations do not change, so
// the name index stays right.
void TFontManager::RebuildFamilyIndex() {
  FFamilyIndex.assign(FFontsFamilies.size(), {});
  for (size_t i = 0; i < FRegisteredFonts.size(); ++i)
    if (FRegisteredFonts[i].Family >= 0)
      FFamilyIndex[static_cast<size_t>(FRegisteredFonts[i].Family)].push_back(static_cast<int32_t>(i));
}

int32_t TFontManager::AppendFamilyRegistration(int32_t family) {
  const TFontFamily& f = FFontsFamilies[static_cast<size_t>(family)];
  TRegisteredFont reg;
  reg.Exists = true;
  reg.Family = family;
  reg.FontNumber = FNextFontNumber++;
  reg.Name = f.Name;
  reg.CharSet = reg.ActualCharSet = f.CharSet;
  reg.PitchAndFamily = 0;
  return AppendRegistration(std::move(reg));
}

int32_t TFontManager::RegisterFont(std::string_view name, int32_t charSet, bool allowTrimming, int32_t pitchAndFamily) {
  int32_t family = FindFamilyIndex(name);
  std::string_view trimmed;
  // "Arial Narrow" falls back to the family "Arial" when it has no family of its own. A new
  // registration still carries the full name that was asked for.
  if (family < 0 && allowTrimming && WithoutLastWord(name, trimmed)) family = FindFamilyIndex(trimmed);
  return RegisterInFamily(name, charSet, family, pitchAndFamily);
}

// A symbol family takes only the symbol charset and other families never take it; the charset is
// corrected within the family already found, so a name found by dropping its last word keeps its family.
int32_t TFontManager::RegisterInFamily(std::string_view name, int32_t charSet, int32_t family, int32_t pitchAndFamily) {
  int32_t fontNumber = -1;
  const std::vector<int32_t>* named = RegistrationsNamed(name);
  if (family >= 0) {
    // Without a charset, the earliest registration with this name in the family will do; if there
    // is none, the default charset is used for the search below.
    if (charSet == NONE) {
      if (named)
        for (int32_t i : *named)
          if (FRegisteredFonts[static_cast<size_t>(i)].Family == family) return i;
      charSet = FDefaultCharSet;
    }
    const std::vector<int32_t>& inFamily = FFamilyIndex[static_cast<size_t>(family)];
    // Matches on the charset alone, so "Arial Bold" trimmed to "Arial" can return the registration
    // named "Arial". Without a match the loop ends on the family's oldest registration, whose font
    // number the new one takes over.
    for (auto it = inFamily.rbegin(); it != inFamily.rend(); ++it) {
      const TRegisteredFont& reg = FRegisteredFonts[static_cast<size_t>(*it)];
      if (reg.CharSet == charSet) return *it;
      fontNumber = reg.FontNumber;
    }
    const int32_t familyCharSet = FFontsFamilies[static_cast<size_t>(family)].CharSet;
    if (familyCharSet == SYMBOL_CHARSET && charSet != SYMBOL_CHARSET)
      return RegisterInFamily(name, SYMBOL_CHARSET, family, pitchAndFamily);
    // The constructor replaces a symbol default with ANSI_CHARSET, so the corrected charset meets
    // neither condition in the nested call and the recursion ends there.
    if (charSet == SYMBOL_CHARSET && familyCharSet != SYMBOL_CHARSET)
      return RegisterInFamily(name, FDefaultCharSet, family, pitchAndFamily);
  } else {
    // Without a family only the name can identify the font. Registrations that do have a family
    // are skipped; the others supply an exact match or, failing that, the font number to share.
    if (named) {
      for (int32_t i : *named) {
        const TRegisteredFont& reg = FRegisteredFonts[static_cast<size_t>(i)];
        if (reg.Family >= 0) continue;
        if (charSet == NONE || reg.CharSet == charSet) return i;
        if (fontNumber < 0) fontNumber = reg.FontNumber;
      }
    }
    if (charSet == NONE) charSet = FDefaultCharSet;
  }

  TRegisteredFont reg;
  // Registrations of one font in several charsets share a number, and FontWithCharSet relies on
  // that to move between them. A fresh number is drawn only for a font without an earlier
  // registration.
  reg.FontNumber = fontNumber >= 0 ? fontNumber : FNextFontNumber++;
  reg.Name = std::string(name);
  reg.Family = family;
  reg.Exists = family >= 0;
  reg.CharSet = reg.ActualCharSet = charSet;
  reg.PitchAndFamily = pitchAndFamily;
  // CharSet keeps what was asked for and decides the text's code page, while ActualCharSet is what
  // the backend is asked for. After start-up the latter is the default charset for an installed
  // family.
  if (family >= 0 && !FEnumerating) reg.ActualCharSet = FDefaultCharSet;
  return AppendRegistration(std::move(reg));
}

int TFontManager::FontCodePage(int32_t font) const {
  // An index outside the list, NONE included, is treated as text in the system's ANSI code page.
  if (font < 0 || font >= RegisteredFontCount()) return AnsiCodePage();
  const TRegisteredFont& reg = FRegisteredFonts[static_cast<size_t>(font)];
  if (reg.ActualCharSet == SYMBOL_CHARSET) return kSymbolCodePage;
  return TextCodePageOfCharSet(reg.CharSet);
}

bool TFontManager::FontForChar(int32_t font, char32_t ch, int documentCodePage, int32_t& outFont, std::string& bytes) {
  // Tries the font's own code page, then others, and picks a registration that fits the page
  // found. On failure outFont is left unchanged, but bytes may already have been overwritten.
  const int own = FontCodePage(font);
  // Private-use characters U+F020..U+F0FF stand for the bytes of a symbol font.
  if (own == kSymbolCodePage && ch >= 0xF020 && ch <= 0xF0FF) {
    // U+F041, for example, becomes the single byte 0x41 in the same font.
    outFont = font;
    bytes.assign(1, static_cast<char>(ch & 0xFF));
    return true;
  }
  uint8_t byte = 0;
  int cp = CodePageHolding(ch, own, documentCodePage, byte);
  if (cp != 0)
    bytes.assign(1, static_cast<char>(byte));
  else
    cp = CodePageHoldingDecomposed(ch, own, documentCodePage, bytes);
  if (cp == 0) return false;
  // The font changes only when its own code page cannot hold the character, which keeps runs of
  // text in one font as far as possible.
  if (cp == own) {
    outFont = font;
  } else if (cp == kSymbolCodePage && FSymbolIndex >= 0) {
    outFont = FSymbolIndex;
  } else {
    // A symbol font has no registrations of other charsets: text leaves it for the default font.
    const int32_t base = font >= 0 && font < RegisteredFontCount() && own != kSymbolCodePage ? font : FTimesNewRomanIndex;
    if (base < 0) return false;
    outFont = FontWithCharSet(FRegisteredFonts[static_cast<size_t>(base)].FontNumber, CharSetOfCodePage(cp));
  }
  return true;
}

int32_t TFontManager::FontWithCharSet(int32_t fontNumber, int32_t charSet) {
  int32_t first = -1;
  for (int32_t i = 0; i < RegisteredFontCount() && first < 0; ++i)
    if (FRegisteredFonts[static_cast<size_t>(i)].FontNumber == fontNumber) first = i;
  if (first < 0) RaiseIndexError("Font number", fontNumber, FNextFontNumber, "FontWithCharSet", "TFontManager");
  const int32_t family = FRegisteredFonts[static_cast<size_t>(first)].Family;
  if (family >= 0) {
    const int32_t familyCharSet = FFontsFamilies[static_cast<size_t>(family)].CharSet;
    // A symbol family and an ordinary charset, or the reverse, do not go together; the family's
    // own charset wins, as it is known to exist there.
    if ((familyCharSet == SYMBOL_CHARSET) != (charSet == SYMBOL_CHARSET)) charSet = familyCharSet;
  }
  for (int32_t i = first; i < RegisteredFontCount(); ++i) {
    const TRegisteredFont& reg = FRegisteredFonts[static_cast<size_t>(i)];
    if (reg.FontNumber == fontNumber && reg.CharSet == charSet) return i;
  }
  // Works on a copy because the first registration must keep its own charset. Name, family and
  // font number carry over, so the new entry is found by the same number next time.
  TRegisteredFont copy = FRegisteredFonts[static_cast<size_t>(first)];
  copy.CharSet = copy.ActualCharSet = charSet;
  return AppendRegistration(std::move(copy));
}

bool TFontManager::CheckFontName(int32_t& fontIndex, std::string_view name) {
  if (IsBlank(name)) {
    // NONE also stands for a selection with differing fonts, so a blank name is a valid answer
    // there and leaves those fonts alone.
    if (fontIndex == NONE) return true;  // nothing chosen, nothing to change
    ShowMessageBox(Msg(kMsgBlankFontName), mtWarning, mbOKSet);
    return false;
  }
  // The question is asked only for a name with no registration; one registered earlier without
  // being installed passes. Answering anything but yes leaves fontIndex as it was.
  if (FindRegisteredFont(name) < 0 &&
      ShowMessageBox(FormatMsg(kMsgFontAbsent, name), mtConfirmation, mbYesNoSet) != mrYes)
    return false;
  // The new font keeps the charset of the previous one, or 0 when there was no valid previous
  // font.
  const int32_t charSet =
      fontIndex >= 0 && fontIndex < RegisteredFontCount() ? FRegisteredFonts[static_cast<size_t>(fontIndex)].CharSet : 0;
  fontIndex = RegisterFont(name, charSet, true, 32);
  return true;
}

void TFontManager::FillFamilyNames(std::vector<std::string>& names) const {
  names.clear();
  names.reserve(FFontsFamilies.size());
  // The names come out in family order, so position i in the list is family index i.
  for (const TFontFamily& f : FFontsFamilies) names.push_back(f.Name);
}

// ---- shared fonts ----

const TSharedFont& TFontManager::SelectFont(const TCharAttrs& attrs, int32_t height, bool strictFaceCheck, bool select) {
  // The usual case in a run of text with the same attributes: no search, and UseCount does not go
  // up, so it counts changes to a font rather than calls.
  if (FCurrent && FCurrent->SameFont(attrs, height)) {
    if (select) FSelected = true;
    return *FCurrent;
  }
  for (const std::shared_ptr<TSharedFont>& font : FSharedFonts) {
    if (font == FCurrent || !font->SameFont(attrs, height)) continue;
    FCurrent = font;
    FSelected = select;
    ++font->UseCount;
    return *font;
  }

  std::shared_ptr<TSharedFont> font;
  // The flag reaches CreateSharedFont through this member, so it is cleared on both ways out;
  // otherwise a strict request that threw would affect the next one. As the font is created before
  // the cache is touched, a failure leaves cache and current font unchanged.
  FStrictFaceCheck = strictFaceCheck;
  try {
    font = CreateSharedFont(attrs, height);
  } catch (...) {
    FStrictFaceCheck = false;
    throw;
  }
  FStrictFaceCheck = false;

  // Full cache: the last ten entries go, never the current font; holders keep theirs alive.
  if (SharedFontCount() >= kMaxSharedFonts) {
    int32_t evicted = 0;
    // Walking backwards means that an erase shifts only entries already visited.
    for (size_t i = FSharedFonts.size(); i-- > 0 && evicted < kEvictedFonts;) {
      if (FSharedFonts[i] == FCurrent) continue;
      FSharedFonts.erase(FSharedFonts.begin() + static_cast<std::ptrdiff_t>(i));
      ++evicted;
    }
  }
  // New fonts enter at the front, away from the end where entries are evicted.
  FSharedFonts.insert(FSharedFonts.begin(), font);
  // FCurrent shares ownership, so the returned reference holds at least until another font is
  // selected or the caches are cleared.
  FCurrent = font;
  ++font->UseCount;
  FSelected = true;
  return *font;
}

std::string TFontManager::SubstituteOf(const std::string& face) const {
  // The two vectors run in parallel: a requested name and its replacement stand at the same
  // position. A face without a record is returned unchanged.
  for (size_t i = 0; i < FSubstitutedNames.size(); ++i)
    if (SameText(FSubstitutedNames[i], face)) return FaceName(FSubstituteFaces[i]);
  return face;
}

// One record per requested name: a face the system keeps substituting is not recorded again.
void TFontManager::AddSubstitution(const std::string& requested, const std::string& actual) {
  if (actual.empty()) return;
  for (const std::string& name : FSubstitutedNames)
    if (SameText(name, requested)) return;
  FSubstitutedNames.push_back(requested);
  FSubstituteFaces.push_back(actual);
}

std::shared_ptr<TSharedFont> TFontManager::CreateSharedFont(const TCharAttrs& attrs, int32_t height) {
  const TRegisteredFont& reg = GetRegisteredFonts(attrs[caFont]);
  // An installed font asks for its family's name, so a registration "Arial Narrow" linked to
  // "Arial" requests "Arial". Otherwise an earlier substitution is used directly, if there is one.
  const std::string face = reg.Exists && reg.Family >= 0
                               ? FaceName(FFontsFamilies[static_cast<size_t>(reg.Family)].Name)
                               : SubstituteOf(FaceName(reg.Name));
  TFaceRequest request;
  request.Family = face;
  request.CharSet = reg.ActualCharSet;
  request.Bold = attrs[caBold] != 0;
  request.Italic = attrs[caItalic] != 0;
  TResolvedFace resolved = FBackend.Resolve(request);

  if (!SameText(resolved.FamilyName, face)) {
    // A different face may come back only because the wanted one lacks this charset, so a specific
    // charset is dropped for a second try before the result counts as a substitution.
    const bool ownCharSet = request.CharSet != ANSI_CHARSET && request.CharSet != DEFAULT_CHARSET;
    if (ownCharSet) {
      request.CharSet = DEFAULT_CHARSET;
      resolved = FBackend.Resolve(request);
    }
    if (!FStrictFaceCheck && !SameText(resolved.FamilyName, face)) AddSubstitution(face, resolved.FamilyName);
  }

  // The sign of the height is dropped and 0 becomes 1, so the backend is never asked for an empty
  // size: -240 is measured as 240.
  std::shared_ptr<const TFontMeasures> measures = FBackend.Measure(resolved, std::max(1, std::abs(height)));
  if (!measures) {
    // A face that cannot be measured still gets a measures object with default contents, so the
    // code below and the font itself never meet a null pointer.
    auto empty = std::make_shared<TFontMeasures>();
    empty->Face = resolved;
    measures = std::move(empty);
  }
  auto font = std::make_shared<TSharedFont>(measures);
  font->Attributes = attrs;
  // The size slot holds the height as passed, sign included, and not the caller's caSize, so these
  // attributes differ from the requested ones in that slot.
  font->Attributes[caSize] = height;
  font->TextMetrics = measures->Metrics;
  font->TextMetrics.Italic = attrs[caItalic] != 0;
  font->TextMetrics.Underlined = attrs[caUnderline] != 0;
  font->TextMetrics.StruckOut = attrs[caStrike] != 0;
  font->Ascent = measures->Metrics.Ascent;
  // External leading is added to the descent, so Ascent + Descent is the full line height: 18, 4
  // and a leading of 1 give 18 + 5 = 23.
  font->Descent = measures->Metrics.Descent + measures->Metrics.ExternalLeading;
  return font;
}

void TFontManager::SortCacheByUse() {
  // Puts the most used fonts at the front, farthest from eviction; fonts with equal counts keep
  // their order.
  std::stable_sort(FSharedFonts.begin(), FSharedFonts.end(),
                   [](const auto& a, const auto& b) { return a->UseCount > b->UseCount; });
}

int32_t TFontManager::ReducedSize(int32_t size) {
  // Takes 65 percent, rounding halves away from zero: 24 gives 15.6 and so 16, 10 gives 7 and -10
  // gives -7. The 64-bit product cannot overflow.
  const int64_t p = static_cast<int64_t>(size) * 65;
  return static_cast<int32_t>(p >= 0 ? (p + 50) / 100 : (p - 50) / 100);
}

void TFontManager::UpdateRegisteredFlags() {
  for (TFontFamily& f : FFontsFamilies) f.Registered = false;
  for (const TRegisteredFont& reg : FRegisteredFonts)
    if (reg.Family >= 0) FFontsFamilies[static_cast<size_t>(reg.Family)].Registered = true;
}

void TFontManager::ClearCaches() {
  FSharedFonts.clear();
  // The current font has to go as well, or SelectFont would return it through its shortcut without
  // looking at the emptied cache.
  FCurrent.reset();
  FSelected = false;
  FSubstitutedNames.clear();
  FSubstituteFaces.clear();
}

// Every registration carrying a family's name is linked to it (not only the first one, so that the
// other charsets of a font keep their family).
void TFontManager::SystemFontsChanged() {
  // The backend must refresh first, because BuildFamilyList reads the families from it.
  FBackend.FontsChanged();
  BuildFamilyList();
  std::vector<bool> linked(FRegisteredFonts.size(), false);
  auto link = [&](size_t i, int32_t family) {
    FRegisteredFonts[i].Exists = true;
    FRegisteredFonts[i].Family = family;
    FFontsFamilies[static_cast<size_t>(family)].Registered = true;
    linked[i] = true;
  };
  // Full names are matched before shortened ones, so "Arial Narrow" goes to its own family if
  // there is one and falls back to "Arial" only in the second pass.
  for (size_t i = 0; i < FRegisteredFonts.size(); ++i) {
    const int32_t family = FindFamilyIndex(FRegisteredFonts[i].Name);
    if (family >= 0) link(i, family);
  }
  for (size_t i = 0; i < FRegisteredFonts.size(); ++i) {
    std::string_view trimmed;
    if (linked[i] || !WithoutLastWord(FRegisteredFonts[i].Name, trimmed)) continue;
    const int32_t family = FindFamilyIndex(trimmed);
    if (family >= 0) link(i, family);
  }
  for (size_t i = 0; i < linked.size(); ++i) {
    if (linked[i]) continue;
    // A registration whose font has gone stays in the list without a family, since attributes may
    // still hold its index. It is linked again if the font returns.
    FRegisteredFonts[i].Exists = false;
    FRegisteredFonts[i].Family = -1;
  }
  RebuildFamilyIndex();
  // Newly installed families get a registration of their own, as in the constructor. This comes
  // after the index rebuild, which makes room for them and would otherwise list them twice if it
  // only added.
  for (int32_t f = 0; f < FontsFamilyCount(); ++f)
    if (!FFontsFamilies[static_cast<size_t>(f)].Registered) AppendFamilyRegistration(f);
  UpdateRegisteredFlags();

  // Cached fonts and substitutions were resolved against the old set of fonts. They and the
  // kerning data go before the documents refresh, so that the new layout does not measure with
  // them.
  ClearCaches();
  if (FKerning) FKerning->Clear();
  if (FDocumentsRefresh) FDocumentsRefresh();
}

}  // namespace qm
