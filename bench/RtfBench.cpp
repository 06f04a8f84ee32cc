// RTF write throughput of a large text-heavy document to memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/Document.h"
#include "formats/RtfWriter.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"

namespace qm {
namespace {

struct TBenchDoc {
  TFakeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TDocument Doc{true};

  // About `bytes` of paragraphs of prose with a bold word and an accented letter here and there.
  explicit TBenchDoc(size_t bytes) {
    static const char* const kWords[] = {"the",   "quick", "brown",  "fox",   "jumps", "over",  "lazy",
                                         "dog",   "while", "caf\xE9", "pages", "print", "layout", "text"};
    size_t total = 0;
    uint32_t seed = 1;
    TParagraph* par = &Doc.GetParagraphs(0);
    while (total < bytes) {
      for (int w = 0; w < 80; ++w) {
        seed = seed * 1103515245u + 12345u;
        const char* word = kWords[(seed >> 16) % 14];
        const bool bold = (seed >> 8) % 40 == 0;
        if (bold) AppendCode(par->Content, caBold, 1);
        par->Content.Append(word, std::char_traits<char>::length(word));
        if (bold) AppendCode(par->Content, caBold, 0);
        par->Content.AppendByte(' ');
      }
      AppendCode(par->Content, fcSpecial, skParagraphEnd);
      par->RebuildPlainText();
      total += par->Content.Length();
      if (total < bytes) par = &Doc.AppendParagraph(par);
    }
  }
};

void BM_RtfWriteTextHeavy(benchmark::State& state) {
  static const auto doc = std::make_unique<TBenchDoc>(20u << 20);
  TRtfWriteOptions options;
  options.Fonts = &doc->Fonts;
  std::string out;
  out.reserve(24u << 20);
  for (auto _ : state) {
    out.clear();
    TRtfStringSink sink(out);
    TRtfWriter writer(doc->Doc, options, sink);
    writer.Write();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
  state.counters["output_MB"] = static_cast<double>(out.size()) / (1 << 20);
}
BENCHMARK(BM_RtfWriteTextHeavy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
