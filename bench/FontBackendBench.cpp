// The font backend: measuring a new size of a face that is already open, and building the kerning
// pairs of a face at one size. Uses the fonts of the test configuration when it is present.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/FreeTypeFontBackend.h"

namespace qm {
namespace {

// Points fontconfig at the test fonts beside this source file unless FONTCONFIG_FILE is set.
void UseTestFonts() {
  std::string source = __FILE__;
  const std::string tail = "bench/FontBackendBench.cpp";
  if (source.size() > tail.size() && source.compare(source.size() - tail.size(), tail.size(), tail) == 0) {
    const std::string config = source.substr(0, source.size() - tail.size()) + "tests/data/fonts/fonts.conf";
    setenv("FONTCONFIG_FILE", config.c_str(), 0);
  }
}

TFreeTypeFontBackend& Backend() {
  static TFreeTypeFontBackend* backend = [] {
    UseTestFonts();
    return new TFreeTypeFontBackend();
  }();
  return *backend;
}

void BM_MeasureNewSizeOfOpenFace(benchmark::State& state) {
  TFreeTypeFontBackend& b = Backend();
  const TResolvedFace face = b.Resolve({"Times New Roman", DEFAULT_CHARSET, false, false});
  b.Measure(face, 16);  // the face is open
  int32_t size = 17;
  for (auto _ : state) {
    // Every size is new to the measures cache (it holds at most 512 entries).
    benchmark::DoNotOptimize(b.Measure(face, size));
    size = size >= 100000 ? 17 : size + 1;
  }
}
BENCHMARK(BM_MeasureNewSizeOfOpenFace)->Unit(benchmark::kMicrosecond);

void BM_KerningPairs(benchmark::State& state) {
  TFreeTypeFontBackend& b = Backend();
  const TResolvedFace face = b.Resolve({"Liberation Serif", ANSI_CHARSET, false, false});
  for (auto _ : state) benchmark::DoNotOptimize(b.KerningPairs(face, 16));
}
BENCHMARK(BM_KerningPairs)->Unit(benchmark::kMicrosecond);

// The first request for a face's pairs, which also reads its 'kern' table.
void BM_KerningPairsFirstRequest(benchmark::State& state) {
  UseTestFonts();
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<TFreeTypeFontBackend>();
    const TResolvedFace face = b->Resolve({"Liberation Serif", ANSI_CHARSET, false, false});
    b->Measure(face, 16);
    state.ResumeTiming();
    benchmark::DoNotOptimize(b->KerningPairs(face, 16));
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KerningPairsFirstRequest)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
}  // namespace qm
