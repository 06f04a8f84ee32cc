// MS Word reading: a 96-page Word 6 document of the corpus opened from its file through the open
// routine and laid out (Liberation fonts through FreeType), and the read speed of a text-heavy Word
// 97 file built in memory (paragraphs of 600 characters, bold turned on and off every 100).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/BenchFonts.h"
#include "engine/Document.h"
#include "formats/WordReader.h"
#include "tests/WordFileBuilder.h"

namespace qm {
namespace {


// Times two ways into a document: a corpus file taken through the open routine and then fully
// paginated, and a generated file handed straight to the Word reader without layout. Each
// iteration starts with an empty document, and a failed read reports an error and ends the
// benchmark. The generated file is built on first use and kept for later calls.
void BM_WordOpenAndLayOut96Pages(benchmark::State& state) {
  bench::BenchFonts();
  const std::string path = std::string(QM_BENCH_CORPUS) + "/doc/word6/poi__Bug50955.doc";
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("the corpus file poi__Bug50955.doc is not there");
    return;
  }
  int32_t pages = 0;
  for (auto _ : state) {
    TDocument doc(true);
    if (!bench::OpenThroughRoutine(doc, path)) {
      state.SkipWithError("open failed");
      return;
    }
    doc.PaginateAll();
    pages = doc.PageCount();
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_WordOpenAndLayOut96Pages)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& TextHeavyWordFile() {
  static const std::vector<uint8_t> file = [] {
    static const char* const kWords[] = {"the",   "quick", "brown", "fox",   "jumps", "over",   "lazy",
                                         "dog",   "while", "cafe",  "pages", "print", "layout", "text"};
    test::TWordBuilder b;
    uint32_t seed = 1;
    bool bold = false;
    size_t parStart = 0;
    while (b.Text.size() < (5u << 20)) {
      // Whole words are added until the paragraph has at least 600 characters. From 599, the
      // longest word and its space add 7, so it ends at 600 to 606, or 601 to 607 with the \r that
      // the length in Paras includes.
      while (b.Text.size() - parStart < 600) {
        seed = seed * 1103515245u + 12345u;
        for (const char* w = kWords[(seed >> 16) % 14]; *w; ++w) b.Text.push_back(static_cast<char16_t>(*w));
        b.Text.push_back(u' ');
      }
      b.Text.push_back(u'\r');
      b.Paras.push_back({b.Text.size() - parStart, {}});
      parStart = b.Text.size();
    }
    // The runs cover the text without gaps and take no notice of paragraph ends. The last one gets
    // what is left: 250 characters would give 100, 100 and 50. The flag flips before use, so the
    // first run is bold.
    for (size_t done = 0; done < b.Text.size(); done += 100) {
      bold = !bold;
      b.Chars.push_back({std::min<size_t>(100, b.Text.size() - done), {0x35, 0x08, static_cast<uint8_t>(bold)}});
    }
    return b.Build();
  }();
  return file;
}

void BM_WordReadTextHeavy(benchmark::State& state) {
  bench::BenchFonts();
  const std::vector<uint8_t>& file = TextHeavyWordFile();
  for (auto _ : state) {
    TDocument doc(true);
    TWordReadResult result;
    if (!ReadWordDocument(std::span<const uint8_t>(file), doc, result)) {
      state.SkipWithError(result.ErrorMessage.c_str());
      return;
    }
    benchmark::DoNotOptimize(doc.ParagraphCount());
  }
  // The speed counts bytes of the built file, not characters of text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["input_MB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(BM_WordReadTextHeavy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
