#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"
#include "base/Errors.h"
#include "base/MessageBox.h"
#include "base/ResConst.h"

namespace qm {
namespace {

// The fake, plus what a real system does: an unknown family resolves to "Arial", "Courier New" has no
// Greek face (the system gives "Arial" for it unless the default charset is asked for), and every face
// has two pixels of external leading.
class TSubstitutingBackend : public TFakeFontBackend {
public:
  TSubstitutingBackend() {
    SetFamilies({{"Times New Roman", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x12},
                 {"arial", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x22},
                 {"Courier New", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x31},
                 {"Symbol", SYMBOL_CHARSET, TRUETYPE_FONTTYPE, 0x52},
                 {"Bitmap Sans", ANSI_CHARSET, RASTER_FONTTYPE, 0x22}});
    Faces = {{"Courier New", RUSSIAN_CHARSET, 0x31}, {"Arial", RUSSIAN_CHARSET, 0x22}};
  }
  std::vector<TFaceCharSet> FaceCharSets() override { return Faces; }
  TResolvedFace Resolve(const TFaceRequest& request) override {
    TFaceRequest r = request;
    bool known = false;
    for (const TFontFamilyInfo& f : Families()) known = known || SameFamily(f.Name, r.Family);
    if (!known || (SameFamily(r.Family, "Courier New") && r.CharSet == GREEK_CHARSET)) r.Family = "Arial";
    return TFakeFontBackend::Resolve(r);
  }
  std::shared_ptr<const TFontMeasures> Measure(const TResolvedFace& face, int32_t pixelHeight) override {
    auto m = std::make_shared<TFontMeasures>(*TFakeFontBackend::Measure(face, pixelHeight));
    m->Metrics.ExternalLeading = 2;
    return m;
  }
  static bool SameFamily(const std::string& a, const std::string& b) { return CompareFontNames(a, b) == 0; }

  std::vector<TFaceCharSet> Faces;
};

TCharAttrs Attrs(int32_t font, int32_t bold = 0) {
  TCharAttrs a;
  a[caFont] = font;
  a[caSize] = 24;
  a[caBold] = bold;
  return a;
}

class FontManagerTest : public ::testing::Test {
protected:
  TSubstitutingBackend FBackend;
  std::unique_ptr<TFontManager> FFonts = std::make_unique<TFontManager>(FBackend, ANSI_CHARSET);
  TFontManager& Fonts() { return *FFonts; }
  const TRegisteredFont& Reg(int32_t i) { return Fonts().GetRegisteredFonts(i); }
};

TEST_F(FontManagerTest, StartUpRegistersFamiliesFacesThenTheThreeProgramFonts) {
  // Sorted without regard to case; the proportional raster family is left out.
  std::vector<std::string> names;
  Fonts().FillFamilyNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"arial", "Courier New", "Symbol", "Times New Roman"}));

  // One registration per family, in list order, each with its own font number and the family's charset.
  for (int32_t f = 0; f < 4; ++f) {
    EXPECT_EQ(Reg(f).Family, f);
    EXPECT_TRUE(Reg(f).Exists);
    EXPECT_EQ(Reg(f).FontNumber, f);
    EXPECT_EQ(Reg(f).CharSet, Fonts().GetFontsFamilies(f).CharSet);
    EXPECT_TRUE(Fonts().GetFontsFamilies(f).Registered);
  }
  // The enumerated Russian faces keep their charset as the actual one.
  EXPECT_EQ(Reg(4).Name, "Courier New");
  EXPECT_EQ(Reg(4).FontNumber, 1);
  EXPECT_EQ(Reg(4).ActualCharSet, RUSSIAN_CHARSET);
  EXPECT_EQ(Reg(5).Name, "Arial");
  EXPECT_EQ(Reg(5).FontNumber, 0);
  EXPECT_EQ(Fonts().RegisteredFontCount(), 6);

  // Arial and Times New Roman are the family registrations; "Symbol" asked with charset 1 is the symbol one.
  EXPECT_EQ(Fonts().ArialIndex(), 0);
  EXPECT_EQ(Fonts().TimesNewRomanIndex(), 3);
  EXPECT_EQ(Fonts().SymbolIndex(), 2);
  EXPECT_EQ(Reg(2).CharSet, SYMBOL_CHARSET);
  EXPECT_EQ(ProgramDefaultCharAttrs()[caFont], 3);
}

TEST_F(FontManagerTest, RegisteringFindsFamiliesAndReusesRegistrations) {
  const int32_t count = Fonts().RegisteredFontCount();
  // A family name plus one more word links to the family when trimming is allowed.
  const int32_t cyr = Fonts().RegisterFont("Arial Cyr", EASTEUROPE_CHARSET, true, 0);
  EXPECT_EQ(cyr, count);
  EXPECT_EQ(Reg(cyr).Family, Fonts().FindFamily("ARIAL"));
  EXPECT_TRUE(Reg(cyr).Exists);
  EXPECT_EQ(Reg(cyr).FontNumber, Reg(0).FontNumber);
  EXPECT_EQ(Reg(cyr).ActualCharSet, ANSI_CHARSET);  // the default charset outside the enumeration
  EXPECT_EQ(Fonts().RegisterFont("arial", EASTEUROPE_CHARSET, false, 0), cyr);  // same family, same charset

  // Without trimming, or with a single word, no family.
  const int32_t loose = Fonts().RegisterFont("Arial Black", ANSI_CHARSET, false, 0);
  EXPECT_FALSE(Reg(loose).Exists);
  EXPECT_EQ(Reg(loose).Family, -1);
  EXPECT_FALSE(Reg(Fonts().RegisterFont("ArialX", ANSI_CHARSET, true, 0)).Exists);

  // An unknown name: same charset, same index; another charset, a new index with the same number.
  const int32_t a = Fonts().RegisterFont("Fancy Script", ANSI_CHARSET, false, 0);
  EXPECT_EQ(Fonts().RegisterFont("FANCY SCRIPT", ANSI_CHARSET, false, 0), a);
  const int32_t b = Fonts().RegisterFont("Fancy Script", RUSSIAN_CHARSET, false, 0);
  EXPECT_NE(b, a);
  EXPECT_EQ(Reg(b).FontNumber, Reg(a).FontNumber);
  EXPECT_EQ(Reg(b).ActualCharSet, RUSSIAN_CHARSET);
  EXPECT_NE(Reg(loose).FontNumber, Reg(a).FontNumber);
  // Charset NONE takes any registration of the name.
  EXPECT_EQ(Fonts().RegisterFont("Fancy Script", NONE, false, 0), a);
  EXPECT_EQ(Fonts().RegisterFont("Arial Cyr", NONE, true, 0), cyr);
  EXPECT_EQ(Fonts().FindRegisteredFont("fancy script"), b);  // the last one wins
  EXPECT_EQ(Fonts().FindRegisteredFont("Nothing"), -1);
  EXPECT_EQ(Fonts().FindFamily("Nothing"), -1);
}

TEST_F(FontManagerTest, SymbolFamiliesTakeOnlyTheSymbolCharset) {
  for (int32_t charSet : {ANSI_CHARSET, DEFAULT_CHARSET, RUSSIAN_CHARSET, SYMBOL_CHARSET})
    EXPECT_EQ(Fonts().RegisterFont("Symbol", charSet, false, 0), Fonts().SymbolIndex()) << charSet;
  // Found by dropping the last word, it keeps its family.
  const int32_t extra = Fonts().RegisterFont("Symbol Extra", RUSSIAN_CHARSET, true, 0);
  EXPECT_EQ(Reg(extra).CharSet, SYMBOL_CHARSET);
  EXPECT_EQ(Reg(extra).Family, Fonts().FindFamily("Symbol"));
  // The symbol charset on another family becomes the default charset.
  EXPECT_EQ(Fonts().RegisterFont("Times New Roman", SYMBOL_CHARSET, false, 0), Fonts().TimesNewRomanIndex());

  const int32_t symbolNumber = Reg(Fonts().SymbolIndex()).FontNumber;
  EXPECT_EQ(Fonts().FontWithCharSet(symbolNumber, RUSSIAN_CHARSET), Fonts().SymbolIndex());
  const int32_t timesNumber = Reg(Fonts().TimesNewRomanIndex()).FontNumber;
  EXPECT_EQ(Fonts().FontWithCharSet(timesNumber, SYMBOL_CHARSET), Fonts().TimesNewRomanIndex());
  const int32_t greek = Fonts().FontWithCharSet(timesNumber, GREEK_CHARSET);
  EXPECT_EQ(greek, Fonts().RegisteredFontCount() - 1);
  EXPECT_EQ(Reg(greek).Name, "Times New Roman");
  EXPECT_EQ(Reg(greek).FontNumber, timesNumber);
  EXPECT_EQ(Reg(greek).CharSet, GREEK_CHARSET);
  EXPECT_EQ(Fonts().FontWithCharSet(timesNumber, GREEK_CHARSET), greek);
  EXPECT_THROW(Fonts().FontWithCharSet(999, ANSI_CHARSET), EQuillmar);
}

TEST_F(FontManagerTest, ListIndexErrorsNameTheListAndGetter) {
  const int32_t n = Fonts().RegisteredFontCount();
  try {
    Fonts().GetRegisteredFonts(n);
    FAIL();
  } catch (const EQuillmar& e) {
    EXPECT_EQ(std::string(e.what()), IndexErrorText("Registered font", n, n, "GetRegisteredFonts", "TFontManager"));
  }
  try {
    Fonts().GetFontsFamilies(-1);
    FAIL();
  } catch (const EQuillmar& e) {
    EXPECT_EQ(std::string(e.what()), IndexErrorText("Font family", -1, 4, "GetFontsFamilies", "TFontManager"));
  }
  EXPECT_THROW(Fonts().SelectFont(Attrs(n), 20), EQuillmar);
  EXPECT_THROW(Fonts().SelectFont(Attrs(NONE), 20), EQuillmar);
  EXPECT_EQ(Fonts().SharedFontCount(), 0);
}

TEST_F(FontManagerTest, SelectFontMeasuresOnceAndRecordsSubstitutionsOnce) {
  const TSharedFont& f = Fonts().SelectFont(Attrs(Fonts().ArialIndex(), 1), 20);
  EXPECT_EQ(f.Ascent, 16);
  EXPECT_EQ(f.Descent, 4 + 2);  // descent plus external leading
  EXPECT_EQ(f.Widths['A'], 10);
  EXPECT_EQ(f.Attributes[caSize], 20);
  EXPECT_TRUE(f.Face().SyntheticBold);
  EXPECT_TRUE(Fonts().Selected());
  EXPECT_EQ(FBackend.MeasureCount, 1);
  // The same font again, or at another requested size with the same height, is not measured again.
  TCharAttrs other = Attrs(Fonts().ArialIndex(), 1);
  other[caSize] = 48;
  EXPECT_EQ(&Fonts().SelectFont(other, 20, false, false), &f);
  EXPECT_EQ(FBackend.MeasureCount, 1);
  EXPECT_TRUE(Fonts().SubstitutedNames().empty());

  // A font that is not installed is made under the face the system gives, recorded once.
  const int32_t fancy = Fonts().RegisterFont("Fancy Script", ANSI_CHARSET, false, 0);
  EXPECT_EQ(Fonts().SelectFont(Attrs(fancy), 20).Face().FamilyName, "Arial");
  Fonts().SelectFont(Attrs(fancy), 30);
  Fonts().SelectFont(Attrs(fancy, 1), 30);
  EXPECT_EQ(Fonts().SubstitutedNames(), std::vector<std::string>{"Fancy Script"});
  EXPECT_EQ(Fonts().SubstituteFaces(), std::vector<std::string>{"Arial"});

  // Outside the enumeration a family's font is made with the default charset.
  const int32_t greek = Fonts().RegisterFont("Courier New", GREEK_CHARSET, false, 0);
  EXPECT_EQ(Reg(greek).ActualCharSet, ANSI_CHARSET);
  EXPECT_EQ(Fonts().SelectFont(Attrs(greek), 20).Face().FamilyName, "Courier New");

  // A face without its enumerated charset is made again with the default charset, and nothing is recorded.
  FBackend.Faces = {{"Courier New", GREEK_CHARSET, 0x31}};
  TFontManager withGreek(FBackend, ANSI_CHARSET);
  const int32_t g = withGreek.RegisterFont("Courier New", GREEK_CHARSET, false, 0);
  EXPECT_EQ(withGreek.GetRegisteredFonts(g).ActualCharSet, GREEK_CHARSET);
  EXPECT_EQ(withGreek.SelectFont(Attrs(g), 20, true).Face().FamilyName, "Courier New");
  EXPECT_TRUE(withGreek.SubstitutedNames().empty());
  EXPECT_EQ(withGreek.SelectFont(Attrs(g), 21, false).Face().FamilyName, "Courier New");
  EXPECT_TRUE(withGreek.SubstitutedNames().empty());
}

TEST_F(FontManagerTest, FullCacheEvictsTenButHeldAndCurrentFontsStayValid) {
  const int32_t arial = Fonts().ArialIndex();
  Fonts().SelectFont(Attrs(arial), 1);
  const std::shared_ptr<const TSharedFont> held = Fonts().CurrentFont();
  for (int32_t h = 2; h <= TFontManager::kMaxSharedFonts; ++h) Fonts().SelectFont(Attrs(arial), h);
  ASSERT_EQ(Fonts().SharedFontCount(), 40);
  // The oldest font (height 1) is the last entry; make it current, then ask for a 41st font.
  Fonts().SelectFont(Attrs(arial), 1);
  EXPECT_EQ(Fonts().CurrentFont(), held);
  Fonts().SelectFont(Attrs(arial), 41);
  EXPECT_EQ(Fonts().SharedFontCount(), 31);
  EXPECT_EQ(Fonts().GetSharedFonts(0).Attributes[caSize], 41);
  // Heights 2..11 went; the font current at the time (height 1) stayed.
  bool heldCached = false;
  for (int32_t i = 0; i < Fonts().SharedFontCount(); ++i) {
    const int32_t h = Fonts().GetSharedFonts(i).Attributes[caSize];
    EXPECT_FALSE(h >= 2 && h <= 11) << h;
    heldCached = heldCached || h == 1;
  }
  EXPECT_TRUE(heldCached);

  // An evicted font that a caller holds stays readable; asked again, it is made again.
  Fonts().SelectFont(Attrs(arial), 3);
  const std::shared_ptr<const TSharedFont> evicted = Fonts().CurrentFont();
  for (int32_t h = 100; h < 140; ++h) Fonts().SelectFont(Attrs(arial), h);
  EXPECT_EQ(evicted->Widths['x'], 1);
  EXPECT_EQ(evicted->Attributes[caSize], 3);
  const int measured = FBackend.MeasureCount;
  Fonts().SelectFont(Attrs(arial), 3);
  EXPECT_EQ(FBackend.MeasureCount, measured + 1);

  // Sorting by use puts the most used first.
  for (int k = 0; k < 3; ++k) {
    Fonts().SelectFont(Attrs(arial), 120);
    Fonts().SelectFont(Attrs(arial), 130);
  }
  Fonts().SelectFont(Attrs(arial), 120);
  Fonts().SortCacheByUse();
  EXPECT_EQ(Fonts().GetSharedFonts(0).Attributes[caSize], 120);
  EXPECT_EQ(Fonts().GetSharedFonts(1).Attributes[caSize], 130);
}

TEST_F(FontManagerTest, CheckFontNameAsksBeforeUsingAnUnknownName) {
  TScriptedMessageBoxHost host;
  SetMessageBoxHost(&host);
  SetGlassDlgs(false);
  struct Case {
    const char* name;
    int32_t index;
    int answer;
    bool ok;
    size_t prompts;
  };
  const int32_t russianCourier = 4;
  const Case cases[] = {
      {"", 0, mrNone, false, 1},                // blank with a font given: refused
      {"  ", NONE, mrNone, true, 0},            // blank without a font: nothing to change
      {"Courier New", 0, mrNone, true, 0},      // a registered name: no question
      {"Fancy Script", 0, mrNo, false, 1},      // declined
      {"Fancy Script", russianCourier, mrYes, true, 1},  // confirmed: registered with the previous charset
  };
  for (const Case& c : cases) {
    host.Calls.clear();
    host.Answers = {c.answer};
    int32_t index = c.index;
    EXPECT_EQ(Fonts().CheckFontName(index, c.name), c.ok) << c.name;
    EXPECT_EQ(host.Calls.size(), c.prompts) << c.name;
    if (!c.ok) {
      EXPECT_EQ(index, c.index);
    }
  }
  int32_t index = 0;
  host.Calls.clear();
  Fonts().CheckFontName(index, "");
  ASSERT_EQ(host.Calls.size(), 1u);
  EXPECT_EQ(host.Calls[0].Text, MessageLineBreaks(Msg(2540)));
  host.Calls.clear();
  host.Answers = {mrYes};
  index = russianCourier;
  ASSERT_TRUE(Fonts().CheckFontName(index, "Other Script"));
  ASSERT_EQ(host.Calls.size(), 1u);
  EXPECT_EQ(host.Calls[0].Kind, mtConfirmation);
  EXPECT_EQ(host.Calls[0].Text, MessageLineBreaks(FormatMsg(2560, "Other Script")));
  EXPECT_EQ(Reg(index).Name, "Other Script");
  EXPECT_EQ(Reg(index).CharSet, RUSSIAN_CHARSET);
  EXPECT_EQ(Reg(index).PitchAndFamily, 32);
  SetMessageBoxHost(nullptr);
  SetGlassDlgs(true);
}

TEST_F(FontManagerTest, FontChangeRelinksRegistrationsAndEmptiesTheCaches) {
  TKerningPairsManager kerning(Fonts());
  int refreshed = 0;
  Fonts().SetDocumentsRefreshHandler([&] { ++refreshed; });
  const int32_t courier = Fonts().FindRegisteredFont("Courier New");  // the Russian one
  const int32_t courierCyr = Fonts().RegisterFont("Courier New Cyr", RUSSIAN_CHARSET, true, 0);
  const int32_t georgia = Fonts().RegisterFont("Georgia Pro", ANSI_CHARSET, true, 0);
  EXPECT_FALSE(Reg(georgia).Exists);
  Fonts().SelectFont(Attrs(Fonts().RegisterFont("Fancy Script", ANSI_CHARSET, false, 0)), 20);
  kerning.SelectCurrent();
  const int32_t before = Fonts().RegisteredFontCount();

  FBackend.SetFamilies({{"Arial", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x22},
                        {"Georgia", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x12},
                        {"Symbol", SYMBOL_CHARSET, TRUETYPE_FONTTYPE, 0x52},
                        {"Times New Roman", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x12},
                        {"Verdana", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x22}});
  Fonts().SystemFontsChanged();

  // Every Arial registration keeps its family, Courier New lost its own, "Georgia Pro" found one.
  const int32_t arial = Fonts().FindFamily("Arial");
  EXPECT_EQ(Reg(0).Family, arial);
  EXPECT_EQ(Reg(5).Family, arial);
  for (int32_t i : {1, courier, courierCyr}) {
    EXPECT_FALSE(Reg(i).Exists) << i;
    EXPECT_EQ(Reg(i).Family, -1) << i;
  }
  EXPECT_EQ(Reg(georgia).Family, Fonts().FindFamily("Georgia"));
  EXPECT_TRUE(Fonts().GetFontsFamilies(Fonts().FindFamily("Georgia")).Registered);
  // Only Verdana was missing a registration.
  ASSERT_EQ(Fonts().RegisteredFontCount(), before + 1);
  EXPECT_EQ(Reg(before).Name, "Verdana");
  EXPECT_EQ(Reg(before).Family, Fonts().FindFamily("Verdana"));
  EXPECT_EQ(Reg(Fonts().TimesNewRomanIndex()).Family, Fonts().FindFamily("Times New Roman"));

  EXPECT_EQ(Fonts().SharedFontCount(), 0);
  EXPECT_EQ(Fonts().CurrentFont(), nullptr);
  EXPECT_TRUE(Fonts().SubstitutedNames().empty());
  EXPECT_EQ(kerning.Count(), 0);
  EXPECT_EQ(refreshed, 1);
}

TEST(FontManagerHelpers, ReducedSizeRoundsAndDefaultCharSetFallsBack) {
  const int32_t cases[][2] = {{24, 16}, {20, 13}, {10, 7}, {2, 1}, {0, 0}, {-10, -7}, {1000000, 650000}};
  for (const auto& c : cases) EXPECT_EQ(TFontManager::ReducedSize(c[0]), c[1]) << c[0];
  EXPECT_EQ(SystemDefaultCharSet(0x0419, 1252), RUSSIAN_CHARSET);
  EXPECT_EQ(SystemDefaultCharSet(0x0409, 1251), RUSSIAN_CHARSET);  // ANSI (0) falls back as well
  EXPECT_EQ(SystemDefaultCharSet(0x0439, 1250), EASTEUROPE_CHARSET);  // Hindi has no ANSI code page
}

}  // namespace
}  // namespace qm
