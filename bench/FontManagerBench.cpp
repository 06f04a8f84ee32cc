// The font manager's hot paths over the fixed-width fake backend, so that the manager is measured
// and not the font files.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/FakeFontBackend.h"
#include "platform/FreeTypeFontBackend.h"
#include "services/KerningPairs.h"
#include "services/FontManager.h"

namespace qm {
namespace {

// About as many families as a desktop has installed.
TFakeFontBackend& Backend() {
  static TFakeFontBackend backend = [] {
    TFakeFontBackend b;
    std::vector<TFontFamilyInfo> families = {{"Arial", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x22},
                                             {"Symbol", SYMBOL_CHARSET, TRUETYPE_FONTTYPE, 0x52},
                                             {"Times New Roman", ANSI_CHARSET, TRUETYPE_FONTTYPE, 0x12}};
    for (int i = 0; i < 200; ++i) families.push_back({"Family " + std::to_string(i), ANSI_CHARSET, TRUETYPE_FONTTYPE, 0});
    b.SetFamilies(std::move(families));
    return b;
  }();
  return backend;
}

TCharAttrs Attrs(int32_t font) {
  TCharAttrs a;
  a[caFont] = font;
  a[caSize] = 24;
  return a;
}

void BM_SelectFontCurrent(benchmark::State& state) {
  TFontManager fonts(Backend());
  const TCharAttrs attrs = Attrs(fonts.TimesNewRomanIndex());
  fonts.SelectFont(attrs, 16);
  for (auto _ : state) benchmark::DoNotOptimize(&fonts.SelectFont(attrs, 16));
}
BENCHMARK(BM_SelectFontCurrent);

// Two fonts at the far end of a full cache, taken in turn: every call searches all 40 entries.
void BM_SelectFontCachedNotCurrent(benchmark::State& state) {
  TFontManager fonts(Backend());
  const TCharAttrs attrs = Attrs(fonts.TimesNewRomanIndex());
  for (int32_t h = 1; h <= TFontManager::kMaxSharedFonts; ++h) fonts.SelectFont(attrs, h);
  int32_t h = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&fonts.SelectFont(attrs, h));
    h = 3 - h;
  }
}
BENCHMARK(BM_SelectFontCachedNotCurrent);

// The font table of a large RTF document: 500 distinct names that no family carries.
void BM_RegisterFont500(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 500; ++i) names.push_back("Document Font " + std::to_string(i * 7919 % 1000));
  for (auto _ : state) {
    state.PauseTiming();
    auto fonts = std::make_unique<TFontManager>(Backend());
    state.ResumeTiming();
    for (const std::string& name : names) benchmark::DoNotOptimize(fonts->RegisterFont(name, ANSI_CHARSET, true, 0));
    state.PauseTiming();
    fonts.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RegisterFont500)->Unit(benchmark::kMicrosecond);

// Start-up with the installed fonts: the family list and the registration of every face.
void BM_FontManagerStartup(benchmark::State& state) {
  for (auto _ : state) {
    TFreeTypeFontBackend backend;
    TFontManager fonts(backend);
    benchmark::DoNotOptimize(fonts.TimesNewRomanIndex());
  }
}
BENCHMARK(BM_FontManagerStartup)->Unit(benchmark::kMillisecond)->Iterations(3);

// With the installed fonts: a font at a height not cached yet whose face is already open.
void BM_SelectFontMissFaceOpen(benchmark::State& state) {
  TFreeTypeFontBackend backend;
  TFontManager fonts(backend);
  const TCharAttrs attrs = Attrs(fonts.TimesNewRomanIndex());
  fonts.SelectFont(attrs, 16);
  int32_t h = 17;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&fonts.SelectFont(attrs, h));
    h = h >= 4000 ? 17 : h + 1;
  }
}
BENCHMARK(BM_SelectFontMissFaceOpen)->Unit(benchmark::kMicrosecond);

// Building the kerning table of a font at a height not cached yet.
void BM_KerningTableBuild(benchmark::State& state) {
  TFreeTypeFontBackend backend;
  TFontManager fonts(backend);
  TKerningPairsManager kerning(fonts);
  const TCharAttrs attrs = Attrs(fonts.TimesNewRomanIndex());
  int32_t h = 17;
  for (auto _ : state) {
    const TSharedFont& font = fonts.SelectFont(attrs, h);
    benchmark::DoNotOptimize(&kerning.Select(attrs, h, font.Face()));
    h = h >= 4000 ? 17 : h + 1;
  }
}
BENCHMARK(BM_KerningTableBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
