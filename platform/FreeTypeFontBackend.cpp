/*
 * Finds faces through fontconfig and measures them from their tables through FreeType. A request
 * passes through Match to a file and face index, Open loads that face, Design maps the 256 bytes
 * to glyphs with advances in font units, and Measure or KerningPairs scales these to pixels. No
 * size is ever set on a FreeType face, so one open face serves all pixel heights. Open faces,
 * matches and measures are cached in TImpl without a lock. Family names are Windows-1252 outside
 * and UTF-8 towards fontconfig.
 */
#include "platform/FreeTypeFontBackend.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "platform/CodePages.h"
#include "platform/LocaleInfo.h"
#include "base/Utils.h"

namespace qm {

namespace {

// Families that stand in for the Windows core fonts with the same metrics; the alias counts as
// installed when fontconfig resolves it to one of them.
struct TAlias {
  const char* Name;
  const char* Targets[2];
};
// Both targets must be filled in each row, since AliasResolution passes them to SameText without
// testing for null.
constexpr TAlias kAliases[] = {
    {"Times New Roman", {"Liberation Serif", "Tinos"}},
    {"Arial", {"Liberation Sans", "Arimo"}},
    {"Courier New", {"Liberation Mono", "Cousine"}},
    {"Symbol", {"Standard Symbols PS", "SymbolNeu"}},
};

// Only TrueType and OpenType outline faces take part: the metrics come from their tables.
#define QM_REJECT_FORMAT(f) \
  "<rejectfont><pattern><patelt name=\"fontformat\"><string>" f "</string></patelt></pattern></rejectfont>"
constexpr char kSelectFonts[] =
    "<?xml version=\"1.0\"?><fontconfig><selectfont>"
    "<rejectfont><pattern><patelt name=\"outline\"><bool>false</bool></patelt></pattern></rejectfont>"
    QM_REJECT_FORMAT("Type 1") QM_REJECT_FORMAT("CID Type 1") QM_REJECT_FORMAT("Type 42")
    QM_REJECT_FORMAT("BDF") QM_REJECT_FORMAT("PCF") QM_REJECT_FORMAT("PFR") QM_REJECT_FORMAT("Windows FNT")
    "</selectfont></fontconfig>";
#undef QM_REJECT_FORMAT

// v × ppem / upem rounded half away from zero.
int32_t ScaleRound(int64_t v, int64_t ppem, int64_t upem) {
  // Works on the absolute value and puts the sign back, so both directions round alike: -150 units
  // at 10 pixels and 1000 units per em is -1.5, computed as (3000 + 1000) / 2000 = 2 and returned
  // as -2.
  const int64_t q = (2 * (v < 0 ? -v : v) * ppem + upem) / (2 * upem);
  return static_cast<int32_t>(v < 0 ? -q : q);
}

// v × ppem / upem rounded up (v >= 0).
int32_t ScaleCeil(int64_t v, int64_t ppem, int64_t upem) {
  // With 1854 units at 16 pixels and 2048 units per em the exact value is 14.48 and the result 15.
  // A negative v counts as 0.
  return static_cast<int32_t>((std::max<int64_t>(v, 0) * ppem + upem - 1) / upem);
}

std::string Utf8(const std::string& win1252) { return Win1252ToUtf8(win1252); }

// A fontconfig UTF-8 name in Windows-1252, or nothing when it has characters outside it.
std::optional<std::string> NameOf(const FcChar8* utf8) {
  const std::string s = reinterpret_cast<const char*>(utf8);
  std::string out = Utf8ToWin1252(s);
  // A character without a Windows-1252 byte shows up as an additional "?". Comparing the counts
  // lets a name that contains a question mark of its own pass.
  if (std::count(out.begin(), out.end(), '?') != std::count(s.begin(), s.end(), '?')) return std::nullopt;
  return out;
}

// Glyph ids and design advances of the 256 bytes under one byte mapping of a face.
struct TDesignWidths {
  // Everything here is independent of the pixel size. Glyph 0 means that the face has no character
  // for the byte.
  std::array<uint32_t, 256> Glyphs{};
  std::array<int32_t, 256> Advances{};
};

struct TOpenFace {
  // Null records that the file could not be used, so Open does not try it again.
  FT_Face Face = nullptr;
  bool Symbol = false;
  bool SymbolCmap = false;  // a (3,0) cmap: bytes sit at 0xF000 + byte
  int32_t Upem = 1000;
  // Zero is free as a key because text mappings use real code page numbers.
  std::map<int, TDesignWidths> Designs;  // by code page (0 = symbol mapping)
  // No value means the table has not been read yet; an empty map means it was read and gave no
  // pairs.
  std::optional<std::map<uint32_t, int32_t>> Kerning;  // (left << 16 | right) -> design amount
};

bool HasCharMap(FT_Face face, int platform, int encoding) {
  for (int i = 0; i < face->num_charmaps; ++i)
    if (face->charmaps[i]->platform_id == platform && face->charmaps[i]->encoding_id == encoding) return true;
  return false;
}

bool HasTable(FT_Face face, FT_ULong tag) {
  FT_ULong size = 0;
  // With a null buffer FreeType only reports the table's length. An empty table counts as absent.
  return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &size) == 0 && size > 0;
}

// A symbol face: a (3,0) cmap, the symbol code page bit, or a pictorial face whose Unicode cmap
// holds nothing above U+00FF (it maps the bytes of its own encoding).
bool IsSymbolFace(FT_Face face) {
  if (HasCharMap(face, 3, 0)) return true;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType sets version 0xFFFF when the font has no OS/2 table, so the fields below would mean
  // nothing.
  if (!os2 || os2->version == 0xFFFF) return false;
  if (os2->ulCodePageRange1 & 0x80000000u) return true;
  if (os2->panose[0] != 5) return false;
  // This changes the active charmap of the shared face. Design therefore selects the one it needs
  // before looking up glyphs.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return false;
  FT_UInt gid = 0;
  // FreeType signals the end of the cmap with glyph index 0, not with a character value.
  for (FT_ULong c = FT_Get_First_Char(face, &gid); gid != 0; c = FT_Get_Next_Char(face, c, &gid))
    if (c > 0xFF) return false;
  return true;
}

// The Windows pitch-and-family byte of a face: family in the high nibble, pitch in the low bits
// (FIXED_PITCH 1, VARIABLE_PITCH 2).
uint8_t PitchAndFamilyOf(FT_Face face) {
  const bool fixed = FT_IS_FIXED_WIDTH(face);
  uint8_t family = 0;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // Fixed pitch decides before PANOSE is looked at, so a monospaced face is modern whatever its
  // serifs.
  if (fixed) {
    family = 0x30;  // modern
  } else if (os2 && os2->version != 0xFFFF) {
    // PANOSE kind comes first and the class in the high byte of sFamilyClass serves only when the
    // kind says nothing useful. A proportional text face of kind 2 with serif style 11 gives 0x20
    // | 2 = 0x22; with no usable data the family stays 0.
    const uint8_t kind = os2->panose[0];
    const uint8_t serif = os2->panose[1];
    const int cls = os2->sFamilyClass >> 8;
    if (kind == 2)
      family = serif >= 11 && serif <= 13 ? 0x20 : 0x10;  // swiss : roman
    else if (kind == 3)
      family = 0x40;  // script
    else if (kind == 4 || kind == 5)
      family = 0x50;  // decorative
    else if (cls >= 1 && cls <= 7)
      family = 0x10;
    else if (cls == 8)
      family = 0x20;
    else if (cls == 10)
      family = 0x40;
    else if (cls == 12)
      family = 0x50;
  }
  return static_cast<uint8_t>(family | (fixed ? 1 : 2));
}

// Format 0 subtables of the 'kern' table; pairs are bounded by their count and the table size
// (the 16-bit subtable length overflows in large tables and is not trusted for the last one).
std::map<uint32_t, int32_t> ReadKernTable(FT_Face face) {
  std::map<uint32_t, int32_t> pairs;
  FT_ULong size = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &size) != 0 || size < 4) return pairs;
  std::vector<uint8_t> data(size);
  if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, data.data(), &size) != 0) return pairs;
  // Reads big-endian and does not check bounds, so callers make sure that at + 1 lies inside the
  // data.
  auto u16 = [&data](size_t at) { return static_cast<uint32_t>(data[at] << 8 | data[at + 1]); };
  if (u16(0) != 0) return pairs;  // the Apple layout is not read
  const uint32_t tables = u16(2);
  size_t at = 4;
  for (uint32_t t = 0; t < tables && at + 6 <= size; ++t) {
    const uint32_t length = u16(at + 2);
    const uint32_t coverage = u16(at + 4);
    const size_t body = at + 6;
    // The high byte is the format. Bit 0 marks horizontal kerning, bit 1 minimum values and bit 2
    // cross-stream kerning; only plain horizontal adjustments can be added to advances.
    const bool usable = (coverage >> 8) == 0 && (coverage & 1) && !(coverage & 2) && !(coverage & 4);
    // A length below the 6-byte header still moves on by 6, so the loop cannot stall on a zero
    // length.
    size_t next = at + std::max<uint32_t>(length, 6);
    if ((coverage >> 8) == 0 && body + 8 <= size) {
      const uint32_t count = u16(body);
      // The end comes from the pair count, cut at the table size. A subtable of 12000 pairs needs
      // 72000 bytes, more than its 16-bit length can say.
      const size_t end = std::min<size_t>(body + 8 + size_t{count} * 6, size);
      if (usable) {
        if (coverage & 8) pairs.clear();  // override
        for (size_t p = body + 8; p + 6 <= end; p += 6) {
          const uint32_t key = u16(p) << 16 | u16(p + 2);
          // Amounts for the same pair in several subtables add up. The cast restores the sign:
          // 0xFFCE becomes -50.
          pairs[key] += static_cast<int16_t>(u16(p + 4));
        }
      }
      // Skips the real extent of the pairs even in a format 0 subtable that is not used, or the
      // next header would be read from the middle of the pairs.
      next = std::max(next, end);
    }
    at = next;
  }
  return pairs;
}

// The Unicode characters whose coverage stands for a code page: its letters above ASCII.
bool CoversCodePage(FcCharSet* charset, int codePage) {
  if (!charset) return false;
  const auto& table = CodePageToUnicode(codePage);
  for (unsigned b = 0x80; b < 256; ++b) {
    const char32_t c = table[b];
    // Only letters are tested, so a face that lacks a sign or a quotation mark of the code page
    // still counts as covering it.
    if (c != 0 && u_isalpha(static_cast<UChar32>(c)) && !FcCharSetHasChar(charset, c)) return false;
  }
  return true;
}

constexpr int32_t kTextCharSets[] = {ANSI_CHARSET,   EASTEUROPE_CHARSET, RUSSIAN_CHARSET,
                                     GREEK_CHARSET,  TURKISH_CHARSET,    HEBREW_CHARSET,
                                     ARABIC_CHARSET, BALTIC_CHARSET,     VIETNAMESE_CHARSET,
                                     THAI_CHARSET};

// The charset of the system's ANSI code page.
int32_t SystemCharSet() { return CharSetOfCodePage(AnsiCodePage()); }

}  // namespace

struct TFreeTypeFontBackend::TImpl {
  FcConfig* Config = nullptr;
  FT_Library Library = nullptr;
  // Keyed by file and face index. Entries are never removed before destruction, so pointers
  // returned by Open stay valid as long as the backend does.
  std::map<std::pair<std::string, int32_t>, std::unique_ptr<TOpenFace>> Faces;
  // Shared ownership lets this cache be emptied while callers still hold results from it.
  std::map<std::string, std::shared_ptr<const TFontMeasures>> Measures;
  // Matching through fontconfig costs hundreds of microseconds: each request is matched once.
  std::map<std::string, TResolvedFace> Resolved;

  // Faces go before the library: FT_Done_FreeType releases the faces it still owns, and closing
  // them afterwards would free them twice.
  ~TImpl() {
    for (auto& [key, face] : Faces)
      if (face->Face) FT_Done_Face(face->Face);
    if (Library) FT_Done_FreeType(Library);
    if (Config) FcConfigDestroy(Config);
  }

  // Returns a non-null entry even for a file that cannot be opened; callers must test its Face
  // before use.
  TOpenFace* Open(const std::string& file, int32_t index) {
    auto key = std::make_pair(file, index);
    auto it = Faces.find(key);
    if (it != Faces.end()) return it->second.get();
    auto face = std::make_unique<TOpenFace>();
    if (Library && FT_New_Face(Library, file.c_str(), index, &face->Face) != 0) face->Face = nullptr;
    // The metrics come from sfnt tables and all scaling divides by the units per em, so a face
    // without either is closed and treated as unusable.
    if (face->Face && (!FT_IS_SFNT(face->Face) || face->Face->units_per_EM == 0)) {
      FT_Done_Face(face->Face);
      face->Face = nullptr;
    }
    if (face->Face) {
      face->Upem = face->Face->units_per_EM;
      face->SymbolCmap = HasCharMap(face->Face, 3, 0);
      face->Symbol = IsSymbolFace(face->Face);
    }
    return Faces.emplace(key, std::move(face)).first->second.get();
  }

  // Glyphs and design advances of the bytes: through the code page into the Unicode cmap, or for
  // symbol faces through the symbol cmap (0xF000 + byte, then the byte itself).
  const TDesignWidths& Design(TOpenFace& f, bool symbol, int codePage) {
    // The code page plays no part in a symbol mapping, so all symbol requests for a face share one
    // entry.
    const int key = symbol ? 0 : codePage;
    auto it = f.Designs.find(key);
    if (it != f.Designs.end()) return it->second;
    TDesignWidths d;
    FT_Face face = f.Face;
    bool mapped = false;
    if (symbol && f.SymbolCmap) {
      for (int i = 0; i < face->num_charmaps && !mapped; ++i)
        if (face->charmaps[i]->platform_id == 3 && face->charmaps[i]->encoding_id == 0)
          mapped = FT_Set_Charmap(face, face->charmaps[i]) == 0;
    }
    // Also the way out for symbol faces without a (3,0) cmap, or whose cmap could not be selected.
    if (!mapped) mapped = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    const auto& table = CodePageToUnicode(codePage);
    for (unsigned b = 0; b < 256; ++b) {
      FT_UInt gid = 0;
      if (mapped) {
        if (symbol) {
          // The byte 0x61 is looked up as 0xF061 first and as 0x61 only if that gives no glyph.
          if (f.SymbolCmap) gid = FT_Get_Char_Index(face, 0xF000 + b);
          if (gid == 0) gid = FT_Get_Char_Index(face, b);
        } else if (table[b] != 0 || b == 0) {
          // A zero in the table marks an undefined byte, except at byte 0, where it is the
          // character U+0000 itself. Undefined bytes keep glyph 0.
          gid = FT_Get_Char_Index(face, table[b]);
        }
      }
      FT_Fixed advance = 0;
      // Without scaling FreeType gives the advance in font units, which needs no size on the face
      // and can be scaled exactly later.
      if (FT_Get_Advance(face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0) advance = 0;
      d.Glyphs[b] = gid;
      d.Advances[b] = static_cast<int32_t>(advance);
    }
    // Map nodes do not move, so the returned reference stays valid when other code pages are
    // added.
    return f.Designs.emplace(key, d).first->second;
  }

  // The match of a family, weight and slant; null when no font is installed.
  FcPattern* Match(const std::string& familyUtf8, bool bold, bool italic) {
    // The caller owns the returned pattern and must destroy it. Strings and character sets fetched
    // from it live only as long as it does.
    FcPattern* p = FcPatternCreate();
    if (!familyUtf8.empty())
      FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
    // Added after the requested family as a second choice, so an unknown or empty name still leads
    // to a sensible substitute.
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // fontconfig needs both substitutions before a match: the configuration's rules, aliases
    // included, then defaults for whatever is still unset.
    FcConfigSubstitute(Config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(Config, p, &result);
    FcPatternDestroy(p);
    return m;
  }

  // The first family name of a pattern in Windows-1252 (empty when not representable).
  static std::string FamilyOf(FcPattern* p) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &s) != FcResultMatch) return {};
    return NameOf(s).value_or(std::string());
  }

  // The alias name when `family` resolves to one of its stand-ins, else empty.
  std::string AliasResolution(const std::string& family, FcPattern* match) {
    for (const TAlias& a : kAliases) {
      if (!SameText(family, a.Name)) continue;
      FcChar8* s = nullptr;
      // A face may carry several family names, so all are compared. The result has the spelling of
      // the table: a request for "arial" gives "Arial".
      for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        for (const char* target : a.Targets)
          if (SameText(reinterpret_cast<const char*>(s), target)) return a.Name;
    }
    return {};
  }

  struct TFamilyEntry {
    std::string Name;
    std::string File;
    int32_t Index = 0;
    int Score = 0;  // lower = closer to the regular upright face
    // Null when the pattern has no character set; CoversCodePage then answers false.
    FcCharSet* CharSet = nullptr;  // owned by the font set
  };

  // One entry per installed family with its most regular face; `set` keeps the charsets alive.
  std::vector<TFamilyEntry> ListFamilies(FcFontSet*& set) {
    FcPattern* p = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_OUTLINE,
                                       FC_CHARSET, nullptr);
    set = FcFontList(Config, p, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(p);
    std::map<std::string, TFamilyEntry> byKey;
    for (int i = 0; set && i < set->nfont; ++i) {
      FcPattern* f = set->fonts[i];
      FcBool outline = FcFalse;
      FcChar8* file = nullptr;
      FcChar8* family = nullptr;
      int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      if (FcPatternGetBool(f, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
      if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch) continue;
      if (FcPatternGetString(f, FC_FAMILY, 0, &family) != FcResultMatch) continue;
      FcPatternGetInteger(f, FC_INDEX, 0, &index);
      FcPatternGetInteger(f, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(f, FC_SLANT, 0, &slant);
      const std::optional<std::string> name = NameOf(family);
      if (!name || name->empty()) continue;
      std::string key = *name;
      // Families whose names differ only in case become one entry, which keeps the spelling of the
      // winning face.
      std::transform(key.begin(), key.end(), key.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
      TFamilyEntry e;
      e.Name = *name;
      e.File = reinterpret_cast<const char*>(file);
      e.Index = index;
      // A slant costs more than any weight difference on fontconfig's scale, so upright bold (200
      // - 80 = 120) beats regular italic (1000).
      e.Score = std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
      FcPatternGetCharSet(f, FC_CHARSET, 0, &e.CharSet);
      auto it = byKey.find(key);
      // The same face always wins whatever order fontconfig lists them in.
      if (it == byKey.end() || e.Score < it->second.Score ||
          (e.Score == it->second.Score && std::tie(e.File, e.Index) < std::tie(it->second.File, it->second.Index)))
        byKey[key] = e;
    }
    std::vector<TFamilyEntry> out;
    for (auto& [key, e] : byKey) out.push_back(e);
    return out;
  }
};

namespace {
// The configuration file in force (FONTCONFIG_FILE when set), then the choice of formats.
FcConfig* MakeConfig() {
  FcConfig* config = FcConfigCreate();
  // A failure is only reported; the configuration is still built with what could be loaded.
  if (!FcConfigParseAndLoad(config, nullptr, FcTrue))
    std::fprintf(stderr, "Quillmar: the fontconfig configuration could not be read\n");
  // Must come before the fonts are built, because the reject rules are applied while the font list
  // is gathered.
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kSelectFonts), FcTrue);
  FcConfigBuildFonts(config);
  return config;
}
}  // namespace

TFreeTypeFontBackend::TFreeTypeFontBackend() : FImpl(std::make_unique<TImpl>()) {
  // This configuration belongs to the backend and is passed to each matching and listing call, so
  // the format rules do not affect other users of fontconfig in the process.
  FImpl->Config = MakeConfig();
  // A null library is tolerated: Open then yields entries without a face.
  if (FT_Init_FreeType(&FImpl->Library) != 0) FImpl->Library = nullptr;
}

// Matches and measures are dropped in any case, while the costly rebuild of the font list happens
// only when fontconfig finds its files changed since loading.
void TFreeTypeFontBackend::FontsChanged() {
  FImpl->Resolved.clear();
  FImpl->Measures.clear();
  if (FImpl->Config && !FcConfigUptoDate(FImpl->Config)) {
    FcConfigDestroy(FImpl->Config);
    FImpl->Config = MakeConfig();
  }
}

TFreeTypeFontBackend::~TFreeTypeFontBackend() = default;

std::vector<TFontFamilyInfo> TFreeTypeFontBackend::Families() {
  FcFontSet* set = nullptr;
  std::vector<TFontFamilyInfo> out;
  for (const TImpl::TFamilyEntry& e : FImpl->ListFamilies(set)) {
    TOpenFace* f = FImpl->Open(e.File, e.Index);
    if (!f->Face) continue;
    TFontFamilyInfo info;
    info.Name = e.Name;
    info.CharSet = f->Symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
    info.FontType = TRUETYPE_FONTTYPE;
    info.PitchAndFamily = PitchAndFamilyOf(f->Face);
    out.push_back(info);
  }
  if (set) FcFontSetDestroy(set);
  for (const TAlias& a : kAliases) {
    const bool listed = std::any_of(out.begin(), out.end(), [&a](const TFontFamilyInfo& i) { return SameText(i.Name, a.Name); });
    if (listed) continue;
    FcPattern* m = FImpl->Match(a.Name, false, false);
    if (!m) continue;
    if (!FImpl->AliasResolution(a.Name, m).empty()) {
      FcChar8* file = nullptr;
      int index = 0;
      FcPatternGetString(m, FC_FILE, 0, &file);
      FcPatternGetInteger(m, FC_INDEX, 0, &index);
      // The file name belongs to the pattern, so the face is opened before the pattern is
      // destroyed.
      TOpenFace* f = file ? FImpl->Open(reinterpret_cast<const char*>(file), index) : nullptr;
      if (f && f->Face) {
        TFontFamilyInfo info;
        info.Name = a.Name;
        info.CharSet = f->Symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
        info.PitchAndFamily = PitchAndFamilyOf(f->Face);
        out.push_back(info);
      }
    }
    FcPatternDestroy(m);
  }
  // Aliases were appended at the end, so the order by name has to be made here.
  std::sort(out.begin(), out.end(), [](const TFontFamilyInfo& a, const TFontFamilyInfo& b) {
    return std::tie(a.Name, a.CharSet) < std::tie(b.Name, b.CharSet);
  });
  return out;
}

std::vector<TFaceCharSet> TFreeTypeFontBackend::FaceCharSets() {
  FcFontSet* set = nullptr;
  std::vector<TFaceCharSet> out;
  for (const TImpl::TFamilyEntry& e : FImpl->ListFamilies(set)) {
    TOpenFace* f = FImpl->Open(e.File, e.Index);
    if (!f->Face) continue;
    const uint8_t pitch = PitchAndFamilyOf(f->Face);
    if (f->Symbol) {
      // A symbol face gets this single entry; its bytes have their own encoding, so coverage of
      // text code pages is not tested.
      out.push_back({e.Name, SYMBOL_CHARSET, pitch});
      continue;
    }
    for (int32_t cs : kTextCharSets)
      if (CoversCodePage(e.CharSet, CodePageOfCharSet(cs))) out.push_back({e.Name, cs, pitch});
  }
  // Only now, since the coverage tests above read character sets that belong to the set.
  if (set) FcFontSetDestroy(set);
  return out;
}

TResolvedFace TFreeTypeFontBackend::Resolve(const TFaceRequest& request) {
  const std::string family = request.Family.substr(0, 31);
  // The system charset is part of the key because DEFAULT_CHARSET and the fallbacks depend on it:
  // a later SetAnsiCodePage must not find old answers. Bold Arial with DEFAULT_CHARSET on a 1252
  // system gives "Arial", a line break and "1/0b".
  const std::string key = family + '\n' + std::to_string(request.CharSet) + '/' + std::to_string(SystemCharSet()) +
                          (request.Bold ? "b" : "") + (request.Italic ? "i" : "");
  if (auto hit = FImpl->Resolved.find(key); hit != FImpl->Resolved.end()) return hit->second;
  TResolvedFace r = ResolveUncached(family, request);
  FImpl->Resolved.emplace(key, r);
  return r;
}

// Expects the family already cut to 31 characters. Returns a face whose Valid() is false when
// nothing matches or the matched file cannot be opened.
TResolvedFace TFreeTypeFontBackend::ResolveUncached(const std::string& family, const TFaceRequest& request) {
  TResolvedFace r;
  FcPattern* m = FImpl->Match(Utf8(family), request.Bold, request.Italic);
  if (!m) return r;
  FcChar8* file = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcCharSet* charset = nullptr;
  FcPatternGetString(m, FC_FILE, 0, &file);
  FcPatternGetInteger(m, FC_INDEX, 0, &index);
  FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(m, FC_SLANT, 0, &slant);
  FcPatternGetCharSet(m, FC_CHARSET, 0, &charset);
  TOpenFace* f = file ? FImpl->Open(reinterpret_cast<const char*>(file), index) : nullptr;
  if (!f || !f->Face) {
    FcPatternDestroy(m);
    return r;
  }
  r.File = reinterpret_cast<const char*>(file);
  r.FaceIndex = index;
  // The family as the font names it when it carries the requested name, the alias name when a
  // stand-in was chosen for it, else the family of the substitute.
  FcChar8* s = nullptr;
  // Looks through all names of the match, as the requested one may be a secondary name; the font's
  // own spelling is returned.
  for (int i = 0; r.FamilyName.empty() && FcPatternGetString(m, FC_FAMILY, i, &s) == FcResultMatch; ++i) {
    const std::optional<std::string> name = NameOf(s);
    if (name && SameText(*name, family)) r.FamilyName = *name;
  }
  if (r.FamilyName.empty()) r.FamilyName = FImpl->AliasResolution(family, m);
  if (r.FamilyName.empty()) r.FamilyName = TImpl::FamilyOf(m);
  // Synthesis is requested only when the match lacks the style: a semibold face is bold enough and
  // an oblique one counts as slanted.
  r.SyntheticBold = request.Bold && weight < FC_WEIGHT_DEMIBOLD;
  r.SyntheticItalic = request.Italic && slant == FC_SLANT_ROMAN;
  if (f->Symbol) {
    r.CharSet = SYMBOL_CHARSET;
    r.Symbol = true;
  } else {
    // A charset without a single-byte code page, or one the face does not cover, falls back to
    // the system's.
    r.CharSet = request.CharSet == DEFAULT_CHARSET ? SystemCharSet() : request.CharSet;
    const int codePage = CodePageOfCharSet(r.CharSet);
    // The ANSI set is exempt from the coverage test, so a face lacking a few Western letters still
    // keeps it when asked for.
    if (codePage == 0 || (r.CharSet != ANSI_CHARSET && !CoversCodePage(charset, codePage))) r.CharSet = SystemCharSet();
  }
  // Has to wait until here: file, s and charset all point into the pattern.
  FcPatternDestroy(m);
  return r;
}

std::shared_ptr<const TFontMeasures> TFreeTypeFontBackend::Measure(const TResolvedFace& face, int32_t pixelHeight) {
  const int32_t ppem = std::max(pixelHeight, 1);
  // Holds every input that shapes the result. The family name changes no number, but it is copied
  // into Face, so two names for one file must not share an entry.
  std::string key = face.File;
  key += '\n' + std::to_string(face.FaceIndex) + '/' + std::to_string(face.CharSet) + '/' +
         std::to_string(face.Symbol) + std::to_string(face.SyntheticBold) + std::to_string(face.SyntheticItalic) +
         '/' + std::to_string(ppem) + '/' + face.FamilyName;
  auto cached = FImpl->Measures.find(key);
  if (cached != FImpl->Measures.end()) return cached->second;

  auto m = std::make_shared<TFontMeasures>();
  m->Face = face;
  m->PixelHeight = ppem;
  TTextMetrics& tm = m->Metrics;
  tm.CharSet = static_cast<uint8_t>(face.CharSet);
  TOpenFace* f = face.Valid() ? FImpl->Open(face.File, face.FaceIndex) : nullptr;
  if (!f || !f->Face) {
    // The file has gone: plain metrics of the size so that layout can go on.
    tm.Ascent = (ppem * 4 + 4) / 5;
    // Taken as the remainder, so the height is exactly ppem. All 256 bytes get the same width and
    // glyph 0, and this result is not stored in Measures.
    tm.Descent = ppem - tm.Ascent;
    tm.Height = ppem;
    tm.AveCharWidth = tm.MaxCharWidth = std::max(1, ppem / 2);
    m->Widths.fill(tm.AveCharWidth);
    return m;
  }
  FT_Face ft = f->Face;
  const int64_t upem = f->Upem;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
  // Clearing the pointer lets each later use test for null alone.
  if (os2 && os2->version == 0xFFFF) os2 = nullptr;
  const int64_t hheaAscent = hhea ? hhea->Ascender : ft->ascender;
  const int64_t hheaDescent = hhea ? hhea->Descender : ft->descender;
  const int64_t winAscent = os2 ? os2->usWinAscent : hheaAscent;
  // hhea counts the descender negative below the baseline, the OS/2 value positive, hence the sign
  // change.
  const int64_t winDescent = os2 ? os2->usWinDescent : -hheaDescent;
  // The cell: scaled and rounded up, as the rasteriser's grid-fitted ascent and descent.
  tm.Ascent = ScaleCeil(winAscent, ppem, upem);
  // Both parts round up separately. With 1854 and 434 units at 16 pixels and 2048 per em they are
  // 15 and 4, so the height is 19 and the internal leading 3.
  tm.Descent = ScaleCeil(winDescent, ppem, upem);
  tm.Height = tm.Ascent + tm.Descent;
  tm.InternalLeading = std::max(0, tm.Height - ppem);
  // The line gap counts only as far as the cell has not already used it up by being taller than
  // the hhea ascent and descent. If both heights are 2288 units, a gap of 67 at 16 pixels and 2048
  // per em is 0.52 and gives 1.
  const int64_t lineGap = hhea ? hhea->Line_Gap : 0;
  tm.ExternalLeading =
      ScaleRound(std::max<int64_t>(0, lineGap - ((winAscent + winDescent) - (hheaAscent - hheaDescent))), ppem, upem);
  tm.AveCharWidth = ScaleRound(os2 ? os2->xAvgCharWidth : 0, ppem, upem);
  tm.MaxCharWidth = ScaleRound(hhea ? hhea->advance_Width_Max : ft->max_advance_width, ppem, upem);
  tm.Weight = face.SyntheticBold ? 700 : (os2 ? os2->usWeightClass : 400);
  tm.Italic = (face.SyntheticItalic || (ft->style_flags & FT_STYLE_FLAG_ITALIC)) ? 1 : 0;
  const uint8_t pitch = PitchAndFamilyOf(ft);
  // Text-metric flags: bit 0 set for variable pitch, vector outlines, TrueType outlines.
  tm.PitchAndFamily = static_cast<uint8_t>((pitch & 0xF0) | ((pitch & 3) == 2 ? 1 : 0) | 2 |
                                           (HasTable(ft, TTAG_glyf) ? 4 : 0));
  if (face.Symbol && os2) {
    // Symbol fonts may list their characters from 0xF000 up, and the low byte is the byte used in
    // text: 0xF020 gives 0x20. The last index is capped at 0xF0FF first, so 0xFFFF gives 255.
    tm.FirstChar = static_cast<uint8_t>(std::min<unsigned>(os2->usFirstCharIndex & 0xFF, 255));
    tm.LastChar = static_cast<uint8_t>(std::min<unsigned>(os2->usLastCharIndex, 0xF0FF) & 0xFF);
    tm.DefaultChar = tm.FirstChar;
    // The break character is a space unless the font starts later.
    tm.BreakChar = static_cast<uint8_t>(std::max<unsigned>(tm.FirstChar, ' '));
  }
  if (post) {
    // The font counts positions upwards from the baseline, the metrics downwards, so -217 units
    // becomes a positive distance.
    tm.UnderlinePosition = ScaleRound(-static_cast<int64_t>(post->underlinePosition), ppem, upem);
    // At least one pixel, or the line would vanish at small sizes.
    tm.UnderlineThickness = std::max(1, ScaleRound(post->underlineThickness, ppem, upem));
  }
  if (os2) {
    tm.StrikeoutPosition = ScaleRound(os2->yStrikeoutPosition, ppem, upem);
    tm.StrikeoutThickness = std::max(1, ScaleRound(os2->yStrikeoutSize, ppem, upem));
  }

  // For a symbol face the number only fills the parameter; Design finds those glyphs from the
  // bytes themselves.
  const int codePage = face.Symbol ? 1252 : (CodePageOfCharSet(face.CharSet) ? CodePageOfCharSet(face.CharSet) : 1252);
  const TDesignWidths& d = FImpl->Design(*f, face.Symbol, codePage);
  // Bytes without a glyph are drawn as glyph 0, so they take its advance.
  FT_Fixed missing = 0;
  if (FT_Get_Advance(ft, 0, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &missing) != 0) missing = 0;
  // Synthetic bold widens each byte by one pixel at every size, bytes without a glyph included;
  // the average and maximum widths below follow suit.
  const int32_t bold = face.SyntheticBold ? 1 : 0;
  for (unsigned b = 0; b < 256; ++b) {
    m->Glyphs[b] = d.Glyphs[b];
    m->Widths[b] = ScaleRound(d.Glyphs[b] ? d.Advances[b] : missing, ppem, upem) + bold;
  }
  tm.AveCharWidth += bold;
  tm.MaxCharWidth += bold;

  // At 512 entries the whole cache is dropped rather than single entries, which keeps its size
  // bounded without tracking use.
  if (FImpl->Measures.size() >= 512) FImpl->Measures.clear();  // holders keep theirs
  FImpl->Measures.emplace(key, m);
  return m;
}

// Turns the font's glyph pairs into byte pairs. The table is read once per face, but scaling and
// mapping are repeated on each call, so callers that need the pairs often should keep them.
std::vector<TKerningPair> TFreeTypeFontBackend::KerningPairs(const TResolvedFace& face, int32_t pixelHeight) {
  std::vector<TKerningPair> out;
  const int32_t ppem = std::max(pixelHeight, 1);
  TOpenFace* f = face.Valid() ? FImpl->Open(face.File, face.FaceIndex) : nullptr;
  if (!f || !f->Face) return out;
  if (!f->Kerning) f->Kerning = ReadKernTable(f->Face);
  if (f->Kerning->empty()) return out;
  const int codePage = face.Symbol ? 1252 : (CodePageOfCharSet(face.CharSet) ? CodePageOfCharSet(face.CharSet) : 1252);
  const TDesignWidths& d = FImpl->Design(*f, face.Symbol, codePage);
  // The bytes of each glyph (several bytes may share one).
  std::multimap<uint32_t, uint16_t> bytesOf;
  // Glyph 0 is left out, or all missing characters would be kerned as if they were one letter.
  for (unsigned b = 0; b < 256; ++b)
    if (d.Glyphs[b]) bytesOf.emplace(d.Glyphs[b], static_cast<uint16_t>(b));
  std::vector<uint32_t> glyphs;
  // The multimap is sorted by glyph, so comparing with the last entry is enough to remove
  // duplicates.
  for (const auto& [g, b] : bytesOf)
    if (glyphs.empty() || glyphs.back() != g) glyphs.push_back(g);
  // Walk the pairs of the glyphs that bytes reach; the map is ordered by (left, right).
  for (uint32_t left : glyphs) {
    // The left glyph fills the upper 16 bits, so its pairs lie in one range: for glyph 36 from
    // 0x240000 up to, but not including, 0x250000.
    auto lo = f->Kerning->lower_bound(left << 16);
    auto hi = f->Kerning->lower_bound((left + 1) << 16);
    for (auto it = lo; it != hi; ++it) {
      const uint32_t right = it->first & 0xFFFF;
      if (!bytesOf.count(right)) continue;
      const int32_t amount = ScaleRound(it->second, ppem, f->Upem);
      // Small amounts vanish at small sizes: -20 units at 16 pixels and 2048 per em is -0.16 and
      // rounds to 0.
      if (amount == 0) continue;
      auto [l0, l1] = bytesOf.equal_range(left);
      auto [r0, r1] = bytesOf.equal_range(right);
      // Each byte of the left glyph is paired with each byte of the right one. If space and
      // no-break space share a glyph, a pair with it appears once for either byte.
      for (auto a = l0; a != l1; ++a)
        for (auto b = r0; b != r1; ++b) out.push_back({a->second, b->second, amount});
    }
  }
  // The pairs were produced in glyph order, which need not be byte order, while the interface
  // promises order by bytes.
  std::sort(out.begin(), out.end(), [](const TKerningPair& a, const TKerningPair& b) {
    return std::tie(a.First, a.Second) < std::tie(b.First, b.Second);
  });
  return out;
}

// Writes the measures as plain text, with widths and glyph ids in 16 rows of 16 bytes. The small
// fields are widened to int because a stream would print a uint8_t as a character.
std::string DumpMeasures(const TFontMeasures& m) {
  std::ostringstream s;
  const TTextMetrics& t = m.Metrics;
  s << "face " << m.Face.File << '#' << m.Face.FaceIndex << ' ' << m.Face.FamilyName << " charset "
    << m.Face.CharSet << " symbol " << m.Face.Symbol << " synthetic " << m.Face.SyntheticBold
    << m.Face.SyntheticItalic << '\n';
  s << "pixels " << m.PixelHeight << " height " << t.Height << " ascent " << t.Ascent << " descent " << t.Descent
    << " internal " << t.InternalLeading << " external " << t.ExternalLeading << " ave " << t.AveCharWidth
    << " max " << t.MaxCharWidth << " weight " << t.Weight << " overhang " << t.Overhang << " italic "
    << int{t.Italic} << " chars " << int{t.FirstChar} << '-' << int{t.LastChar} << " default "
    << int{t.DefaultChar} << " break " << int{t.BreakChar} << " pitch " << int{t.PitchAndFamily}
    << " charset " << int{t.CharSet} << " underline " << t.UnderlinePosition << '/' << t.UnderlineThickness
    << " strikeout " << t.StrikeoutPosition << '/' << t.StrikeoutThickness << '\n';
  for (unsigned row = 0; row < 256; row += 16) {
    s << "widths";
    for (unsigned b = row; b < row + 16; ++b) s << ' ' << m.Widths[b];
    s << "\nglyphs";
    for (unsigned b = row; b < row + 16; ++b) s << ' ' << m.Glyphs[b];
    s << '\n';
  }
  return s.str();
}

}  // namespace qm
