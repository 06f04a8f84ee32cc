/*
 * Checks the FreeType font backend against bundled test fonts, and a fixed-width fake against
 * simple arithmetic. A request goes through Resolve, which picks a file, charset and any synthetic
 * styling; the resulting face then goes to Measure or KerningPairs with a pixel size. Expected
 * values come from tables prepared from the font files or from opening the same file directly with
 * FreeType, so the backend is not compared only with itself.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FakeFontBackend.h"
#include "platform/FreeTypeFontBackend.h"
#include "tests/FontTestSupport.h"

namespace qm {
namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test must come first: with a longer tail the subtraction would wrap around and
  // compare would throw.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class FontBackend : public ::testing::Test {
protected:
  // Members are built in order of declaration, so the test fonts are set up before the backend and
  // outlive it.
  test::TTestFonts FFonts;
  TFreeTypeFontBackend FBackend;

  TResolvedFace Resolve(const std::string& family, int32_t charset = DEFAULT_CHARSET, bool bold = false, bool italic = false) {
    return FBackend.Resolve({family, charset, bold, italic});
  }
};

// A face opened straight with FreeType, to look glyphs up independently of the backend.
class TRawFace {
public:
  explicit TRawFace(const std::string& file) {
    FT_Init_FreeType(&FLibrary);
    // A failed open leaves Face null, which tests assert on before use and the destructor relies
    // on.
    if (FT_New_Face(FLibrary, file.c_str(), 0, &Face) != 0) Face = nullptr;
  }
  ~TRawFace() {
    // A face belongs to its library, so it is released first.
    if (Face) FT_Done_Face(Face);
    FT_Done_FreeType(FLibrary);
  }
  // A copy would release the same FreeType handles a second time.
  TRawFace(const TRawFace&) = delete;
  TRawFace& operator=(const TRawFace&) = delete;
  std::string GlyphName(uint32_t gid) const {
    char name[64] = {};
    // Returns an empty string when the font yields no name, so a comparison fails with a readable
    // message.
    return FT_Get_Glyph_Name(Face, gid, name, sizeof name) == 0 ? name : "";
  }
  FT_Face Face = nullptr;

private:
  FT_Library FLibrary = nullptr;
};

struct TExpectedFace {
  // The base name without extension serves twice: to check which font file was chosen and to find
  // its expectation table.
  const char* File;
  const char* Family;
  bool Bold;
};

// Metrics, the 256 advances and the kerning pairs against the tables read from the font files by
// tools/font_expectations.py.
TEST_F(FontBackend, MatchesTheTablesReadFromTheFontFiles) {
  const TExpectedFace faces[] = {{"LiberationSerif-Regular", "Liberation Serif", false},
                                 {"LiberationSerif-Bold", "Liberation Serif", true},
                                 {"LiberationSans-Regular", "Liberation Sans", false}};
  for (const TExpectedFace& e : faces) {
    SCOPED_TRACE(e.File);
    const TResolvedFace face = Resolve(e.Family, ANSI_CHARSET, e.Bold);
    ASSERT_TRUE(EndsWith(face.File, std::string("/") + e.File + ".ttf")) << face.File;
    EXPECT_EQ(face.FamilyName, e.Family);
    EXPECT_FALSE(face.SyntheticBold);
    std::ifstream in(test::TTestFonts::DataFile(std::string("expected_") + e.File + ".txt"));
    ASSERT_TRUE(in) << "missing expectation table";
    std::vector<TKerningPair> expectedKerning;
    // Kerning is queried once, at the size in the last kern row, so a table must list its kerning
    // pairs for a single size.
    int kernSize = 0, sizes = 0;
    for (std::string line; std::getline(in, line);) {
      std::istringstream s(line);
      std::string kind;
      int ppem = 0;
      // Each row starts with its kind and pixel size; the rest of the line depends on the kind.
      s >> kind >> ppem;
      if (kind == "metrics") {
        int ascent, descent, internal, external, ave;
        s >> ascent >> descent >> internal >> external >> ave;
        const TTextMetrics& m = FBackend.Measure(face, ppem)->Metrics;
        EXPECT_EQ(m.Ascent, ascent) << ppem;
        EXPECT_EQ(m.Descent, descent) << ppem;
        EXPECT_EQ(m.Height, ascent + descent) << ppem;
        EXPECT_EQ(m.InternalLeading, internal) << ppem;
        EXPECT_EQ(m.ExternalLeading, external) << ppem;
        EXPECT_EQ(m.AveCharWidth, ave) << ppem;
        ++sizes;
      } else if (kind == "widths") {
        const auto measures = FBackend.Measure(face, ppem);
        for (unsigned b = 0; b < 256; ++b) {
          // If the row runs out of numbers, w stays -1, so a truncated table cannot pass as a run
          // of zero widths.
          int w = -1;
          s >> w;
          EXPECT_EQ(measures->Widths[b], w) << "byte " << b << " at " << ppem;
        }
      } else if (kind == "kern") {
        TKerningPair p;
        s >> p.First >> p.Second >> p.Amount;
        expectedKerning.push_back(p);
        kernSize = ppem;
      }
    }
    // Guards against a table that is empty or cut short, with which the loop above would check
    // little or nothing and still pass.
    EXPECT_EQ(sizes, 3);
    ASSERT_FALSE(expectedKerning.empty());
    const std::vector<TKerningPair> pairs = FBackend.KerningPairs(face, kernSize);
    // Equal sizes are required before the loop indexes both lists. Order counts too, as pairs are
    // compared position by position.
    ASSERT_EQ(pairs.size(), expectedKerning.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].First, expectedKerning[i].First) << i;
      EXPECT_EQ(pairs[i].Second, expectedKerning[i].Second) << i;
      EXPECT_EQ(pairs[i].Amount, expectedKerning[i].Amount) << i;
    }
  }
}

TEST_F(FontBackend, TimesNewRomanAtTwelvePoints) {
  const TResolvedFace face = Resolve("Times New Roman");
  EXPECT_TRUE(EndsWith(face.File, "/LiberationSerif-Regular.ttf")) << face.File;
  EXPECT_EQ(face.FamilyName, "Times New Roman");  // a stand-in counts as installed
  EXPECT_EQ(face.CharSet, ANSI_CHARSET);
  const auto m = FBackend.Measure(face, 16);
  EXPECT_EQ(m->Metrics.Ascent, 15);
  EXPECT_EQ(m->Metrics.Descent, 4);
  EXPECT_EQ(m->Metrics.ExternalLeading, 1);
  EXPECT_EQ(m->Metrics.Weight, 400);
  EXPECT_GT(m->Metrics.UnderlinePosition, 0);
  EXPECT_GT(m->Metrics.StrikeoutPosition, 0);

  // Byte 0x80 is the euro sign; an undefined byte takes the missing glyph's advance.
  TRawFace raw(face.File);
  ASSERT_TRUE(raw.Face);
  // FreeType looks glyphs up by Unicode value, whereas the backend's tables are indexed by the
  // byte in the code page.
  const FT_UInt euro = FT_Get_Char_Index(raw.Face, 0x20AC);
  ASSERT_NE(euro, 0u);
  EXPECT_EQ(m->Glyphs[0x80], euro);
  // Without scaling, the advance comes in font units, so the expected width is computed from the
  // design value and not from one FreeType has already rounded.
  FT_Load_Glyph(raw.Face, euro, FT_LOAD_NO_SCALE);
  const int64_t upem = raw.Face->units_per_EM;
  // Integer form of advance * 16 / upem, rounded to nearest with halves going up. With 2048 units
  // per em, an advance of 1100 is 8.59 pixels: (35200 + 2048) / 4096 gives 9.
  EXPECT_EQ(m->Widths[0x80], (2 * raw.Face->glyph->advance.x * 16 + upem) / (2 * upem));
  EXPECT_EQ(m->Glyphs[0x81], 0u);
  // Loading glyph 0 overwrites the face's single glyph slot, so the euro's advance has to be
  // compared before this.
  FT_Load_Glyph(raw.Face, 0, FT_LOAD_NO_SCALE);
  EXPECT_EQ(m->Widths[0x81], (2 * raw.Face->glyph->advance.x * 16 + upem) / (2 * upem));
}

TEST_F(FontBackend, SymbolBytesMapToTheSymbolGlyphs) {
  const TResolvedFace face = Resolve("Symbol", DEFAULT_CHARSET);
  EXPECT_TRUE(EndsWith(face.File, "/StandardSymbolsPS.otf")) << face.File;
  EXPECT_EQ(face.FamilyName, "Symbol");
  EXPECT_TRUE(face.Symbol);
  EXPECT_EQ(face.CharSet, SYMBOL_CHARSET);
  const auto m = FBackend.Measure(face, 16);
  TRawFace raw(face.File);
  ASSERT_TRUE(raw.Face);
  // Glyph names show what is really drawn: byte 0x61 is the letter a in text but alpha in a symbol
  // font.
  EXPECT_EQ(raw.GlyphName(m->Glyphs[0x61]), "alpha");
  EXPECT_EQ(raw.GlyphName(m->Glyphs[0x41]), "Alpha");
  EXPECT_EQ(raw.GlyphName(m->Glyphs[0xB7]), "bullet");
  EXPECT_EQ(m->Metrics.CharSet, SYMBOL_CHARSET);
  // Requested under its own name with a text charset, the face still maps as symbol.
  EXPECT_TRUE(Resolve("Standard Symbols PS", ANSI_CHARSET).Symbol);
}

TEST_F(FontBackend, FamiliesListTheInstalledFacesAndTheStandIns) {
  const std::vector<TFontFamilyInfo> families = FBackend.Families();
  // Returns a pointer into families, which stays valid because the vector is const and outlives
  // the lambda.
  auto find = [&families](const std::string& name) -> const TFontFamilyInfo* {
    for (const TFontFamilyInfo& f : families)
      if (f.Name == name) return &f;
    return nullptr;
  };
  const std::pair<const char*, int32_t> expected[] = {
      {"Liberation Serif", ANSI_CHARSET},    {"Liberation Mono", ANSI_CHARSET}, {"Nimbus Roman", ANSI_CHARSET},
      {"Times New Roman", ANSI_CHARSET},     {"Arial", ANSI_CHARSET},           {"Courier New", ANSI_CHARSET},
      {"Standard Symbols PS", SYMBOL_CHARSET}, {"Symbol", SYMBOL_CHARSET}};
  for (auto [name, charset] : expected) {
    const TFontFamilyInfo* f = find(name);
    // Stops on a missing family, since the next lines dereference the pointer.
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f->CharSet, charset) << name;
    EXPECT_EQ(f->FontType, TRUETYPE_FONTTYPE) << name;
  }
  // The low two bits hold the pitch and the high four the family class, so each is masked out
  // before comparing.
  EXPECT_EQ(find("Liberation Mono")->PitchAndFamily & 3, 1);   // fixed pitch
  EXPECT_EQ(find("Liberation Serif")->PitchAndFamily & 3, 2);  // variable pitch
  // 0x20 is the Windows class for sans serif faces (FF_SWISS).
  EXPECT_EQ(find("Liberation Sans")->PitchAndFamily & 0xF0, 0x20);
  EXPECT_FALSE(find("DejaVu Sans"));  // outside the test configuration
  for (size_t i = 1; i < families.size(); ++i) EXPECT_LT(families[i - 1].Name, families[i].Name);
}

TEST_F(FontBackend, FaceCharSetsFollowCoverage) {
  const std::vector<TFaceCharSet> faces = FBackend.FaceCharSets();
  auto has = [&faces](const std::string& name, int32_t charset) {
    return std::any_of(faces.begin(), faces.end(), [&](const TFaceCharSet& f) { return f.Name == name && f.CharSet == charset; });
  };
  // One face is listed once for each charset it covers, so a single family name can match several
  // entries.
  for (int32_t cs : {ANSI_CHARSET, EASTEUROPE_CHARSET, RUSSIAN_CHARSET, GREEK_CHARSET, TURKISH_CHARSET, BALTIC_CHARSET})
    EXPECT_TRUE(has("Liberation Serif", cs)) << cs;
  EXPECT_FALSE(has("Liberation Serif", ARABIC_CHARSET));
  EXPECT_FALSE(has("Liberation Serif", THAI_CHARSET));
  EXPECT_TRUE(has("Standard Symbols PS", SYMBOL_CHARSET));
  // A symbol face is offered only as symbol here; listing it as ANSI would present its glyphs as
  // ordinary letters.
  EXPECT_FALSE(has("Standard Symbols PS", ANSI_CHARSET));
}

TEST_F(FontBackend, ResolveReportsSubstitutionAndSynthesis) {
  const TResolvedFace unknown = Resolve("No Such Family Anywhere");
  ASSERT_TRUE(unknown.Valid());
  EXPECT_EQ(unknown.FamilyName, "Liberation Sans");

  // A real bold italic file exists, so both flags stay false; styling it again would thicken and
  // slant it twice.
  const TResolvedFace bold = Resolve("Liberation Serif", ANSI_CHARSET, true, true);
  EXPECT_TRUE(EndsWith(bold.File, "/LiberationSerif-BoldItalic.ttf")) << bold.File;
  EXPECT_FALSE(bold.SyntheticBold);
  EXPECT_FALSE(bold.SyntheticItalic);
  EXPECT_EQ(FBackend.Measure(bold, 16)->Metrics.Weight, 700);

  // The symbol face has no bold: Windows-style emboldening widens every character by a pixel.
  const TResolvedFace plain = Resolve("Symbol");
  const TResolvedFace emboldened = Resolve("Symbol", DEFAULT_CHARSET, true, true);
  // Both requests lead to the same file, so the differences checked below come from the synthetic
  // style alone.
  EXPECT_EQ(emboldened.File, plain.File);
  EXPECT_TRUE(emboldened.SyntheticBold);
  EXPECT_TRUE(emboldened.SyntheticItalic);
  const auto a = FBackend.Measure(plain, 20);
  const auto b = FBackend.Measure(emboldened, 20);
  // Holds for all 256 bytes, including those that have no glyph of their own.
  for (unsigned c = 0; c < 256; ++c) EXPECT_EQ(b->Widths[c], a->Widths[c] + 1) << c;
  EXPECT_EQ(b->Metrics.Weight, 700);
  EXPECT_EQ(b->Metrics.Italic, 1);
  // The extra pixel is already part of each width, so it is not reported again as overhang.
  EXPECT_EQ(b->Metrics.Overhang, 0);
}

TEST_F(FontBackend, CharSetsChooseTheCodePage) {
  const TResolvedFace russian = Resolve("Liberation Serif", RUSSIAN_CHARSET);
  EXPECT_EQ(russian.CharSet, RUSSIAN_CHARSET);
  TRawFace raw(russian.File);
  ASSERT_TRUE(raw.Face);
  const auto m = FBackend.Measure(russian, 16);
  // In the Russian code page byte 0xC0 is U+0410, while in the Western one it is an accented A.
  // The same font file therefore has to give different glyphs for the two charsets.
  EXPECT_EQ(m->Glyphs[0xC0], FT_Get_Char_Index(raw.Face, 0x410));  // CYRILLIC CAPITAL A
  EXPECT_EQ(m->Metrics.CharSet, RUSSIAN_CHARSET);
  EXPECT_NE(m->Glyphs[0xC0], FBackend.Measure(Resolve("Liberation Serif", ANSI_CHARSET), 16)->Glyphs[0xC0]);
  // Arabic is not covered, and the Japanese charset has no single-byte code page: the system's.
  EXPECT_EQ(Resolve("Liberation Serif", ARABIC_CHARSET).CharSet, ANSI_CHARSET);
  EXPECT_EQ(Resolve("Liberation Serif", SHIFTJIS_CHARSET).CharSet, ANSI_CHARSET);
  EXPECT_EQ(Resolve("Liberation Serif", DEFAULT_CHARSET).CharSet, ANSI_CHARSET);
}

TEST_F(FontBackend, KerningAtLayoutSizes) {
  const TResolvedFace face = Resolve("Times New Roman");
  // Covers a tiny size, where rounding could turn small kerning amounts into zero, and sizes well
  // above those of screen text.
  for (int32_t ppem : {8, 128, 400}) {
    const std::vector<TKerningPair> pairs = FBackend.KerningPairs(face, ppem);
    ASSERT_FALSE(pairs.empty()) << ppem;
    for (size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_LT(pairs[i].First, 256);
      EXPECT_LT(pairs[i].Second, 256);
      // Pairs whose amount rounds to zero must be left out, not listed as no-ops.
      EXPECT_NE(pairs[i].Amount, 0);
      if (i) {
        // Ascending by first character, then by second, with no pair repeated. For example, (A, V)
        // comes before (A, W), and both come before (V, A).
        EXPECT_TRUE(pairs[i - 1].First < pairs[i].First ||
                    (pairs[i - 1].First == pairs[i].First && pairs[i - 1].Second < pairs[i].Second));
      }
    }
  }
  EXPECT_TRUE(FBackend.KerningPairs(Resolve("Symbol"), 16).empty());  // no 'kern' table
}

// Two separate backends must agree on the whole dump of measures, so results cannot depend on what
// an instance has loaded before. Symbol has no bold face, so asking for bold brings synthetic
// widths into the comparison as well.
TEST_F(FontBackend, MeasuresAreTheSameAcrossInstances) {
  TFreeTypeFontBackend other;
  for (const char* family : {"Times New Roman", "Arial", "Courier New", "Symbol", "Nimbus Roman"})
    for (int32_t ppem : {1, 13, 128}) {
      const auto a = FBackend.Measure(FBackend.Resolve({family, DEFAULT_CHARSET, true, false}), ppem);
      const auto b = other.Measure(other.Resolve({family, DEFAULT_CHARSET, true, false}), ppem);
      EXPECT_EQ(DumpMeasures(*a), DumpMeasures(*b)) << family << ' ' << ppem;
    }
}

TEST_F(FontBackend, MeasuresAreCachedAndAVanishedFileStillMeasures) {
  const TResolvedFace face = Resolve("Arial");
  // Compares the returned pointers and not the contents: the second call has to hand back the same
  // measures.
  EXPECT_EQ(FBackend.Measure(face, 16), FBackend.Measure(face, 16));
  TResolvedFace gone = face;
  // Only the path changes, as if the file had been removed between resolving and measuring.
  gone.File = "/nonexistent/quillmar-font.ttf";
  const auto m = FBackend.Measure(gone, 20);
  ASSERT_TRUE(m);
  // The fallback still fills the requested height of 20 pixels and makes a letter half as wide, so
  // layout can go on with usable numbers.
  EXPECT_EQ(m->Metrics.Ascent + m->Metrics.Descent, 20);
  EXPECT_EQ(m->Widths['a'], 10);
  EXPECT_TRUE(FBackend.KerningPairs(gone, 20).empty());
}

// Pins the simple arithmetic of the fake: at size 16 ascent and descent add up to 16 and a letter
// takes half of that, 8. Any family name resolves and is kept as given.
TEST(FakeFontBackend, FixedWidthFaces) {
  TFakeFontBackend fake;
  const TResolvedFace face = fake.Resolve({"Anything At All", DEFAULT_CHARSET, true, false});
  EXPECT_TRUE(face.Valid());
  EXPECT_EQ(face.FamilyName, "Anything At All");
  const auto m = fake.Measure(face, 16);
  EXPECT_EQ(m->Metrics.Ascent, 13);
  EXPECT_EQ(m->Metrics.Descent, 3);
  EXPECT_EQ(m->Widths['a'], 8);
  // A control byte takes no room.
  EXPECT_EQ(m->Widths[0x05], 0);
  // Half of 1 would truncate to zero, but a letter must keep a width of at least one pixel.
  EXPECT_EQ(fake.Measure(face, 1)->Widths['a'], 1);
  // The family name decides here, even against an ANSI charset.
  EXPECT_TRUE(fake.Resolve({"Symbol", ANSI_CHARSET, false, false}).Symbol);
  EXPECT_TRUE(fake.KerningPairs(face, 16).empty());
  // Given out of order on purpose: the pairs must come back sorted, as they do from the FreeType
  // backend.
  fake.SetKerningPairs({{'V', 'A', -2}, {'A', 'V', -1}});
  const std::vector<TKerningPair> pairs = fake.KerningPairs(face, 16);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].First, 'A');
  // Only the two Measure calls above count; resolving faces and asking for kerning leave the
  // counter alone.
  EXPECT_EQ(fake.MeasureCount, 2);
}

}  // namespace
}  // namespace qm
