// Plain-text throughput with coding conversion: reading and writing about 20 MB of Russian prose as
// KOI8-R (a table lookup per byte) and as UTF-8 (characters through the code pages), from memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/Document.h"
#include "formats/CodingManager.h"
#include "formats/InputWindow.h"
#include "formats/TextReader.h"
#include "formats/TextWriter.h"
#include "platform/CodePages.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"

namespace qm {
namespace {

// Times the plain-text reader and writer on one Russian text kept in memory in two codings. The
// constructor makes the text once as cp1251 and derives both byte strings from it, and Text()
// hands the same object to the four benchmarks. The read benchmarks parse a byte string into a new
// document per iteration; the write benchmarks fill one document before timing starts and write it
// out repeatedly.
struct TBenchText {
  TFakeFontBackend Backend;
  std::unique_ptr<TFontManager> Fonts;
  std::unique_ptr<TCodingManager> Codings;
  int Koi8 = 0;
  std::string Koi8Bytes;  // the text in KOI8-R
  std::string Utf8Bytes;  // the text in UTF-8 with a French line now and then

  TBenchText() {
    SetAnsiCodePage(1251);
    Fonts = std::make_unique<TFontManager>(Backend, CharSetOfCodePage(1251));
    Codings = TCodingManager::BuiltIn(1251);
    Koi8 = Codings->FindCoding("koi8-r");
    // Words of cp1251 letters, 80 to a line.
    static const char* const kWords[] = {"\xEF\xF0\xE8\xE2\xE5\xF2", "\xEC\xE8\xF0", "\xE4\xEE\xEC", "\xF1\xEB\xEE\xE2\xEE",
                                         "\xE8", "\xED\xE0", "\xF2\xE5\xEA\xF1\xF2", "\xF1\xF2\xF0\xE0\xED\xE8\xF6\xE0"};
    std::string ansi;
    uint32_t seed = 1;
    while (ansi.size() < (20u << 20)) {
      for (int w = 0; w < 80; ++w) {
        // The seed is fixed and the arithmetic wraps at 32 bits, so each run gets the same text.
        // The word comes from the upper bits because the lowest bits of such a generator repeat
        // after a few steps.
        seed = seed * 1103515245u + 12345u;
        ansi += kWords[(seed >> 16) % 8];
        ansi += ' ';
      }
      ansi += "\r\n";
    }
    Koi8Bytes = ansi;
    // Converts the copy in place from coding 0, so ansi stays in cp1251 as the source for the
    // UTF-8 text below.
    Codings->Convert(Koi8Bytes.data(), Koi8Bytes.size(), 0, Koi8);
    // UTF-8: the same text, every tenth line French.
    const auto& table = CodePageToUnicode(1251);
    int line = 0;
    for (size_t i = 0; i < ansi.size(); ++i) {
      const auto b = static_cast<uint8_t>(ansi[i]);
      // The \r of a line is already copied when its \n arrives. The tenth \n therefore adds a line
      // break, the French sentence and a \r, and the plain copy below supplies the closing \n.
      if (b == '\n' && ++line % 10 == 0) Utf8Bytes += "\nD\xC3\xA9j\xC3\xA0 vu, tr\xC3\xA8s \xC3\xA9l\xC3\xA9gant.\r";
      if (b < 0x80) {
        Utf8Bytes += static_cast<char>(b);
        continue;
      }
      const char32_t ch = table[b];
      // Two bytes hold U+0080 to U+07FF, which covers the Cyrillic letters used here: 0xEF is
      // U+043F and becomes 0xD0 0xBF.
      Utf8Bytes += static_cast<char>(0xC0 | ch >> 6);
      Utf8Bytes += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }

  void Read(TDocument& doc, const std::string& bytes, int coding) const {
    TInputWindow in;
    in.AttachMemory(bytes.data(), bytes.size());
    in.Refill();
    TTextReadOptions o;
    o.Coding = coding;
    o.Codings = Codings.get();
    o.Fonts = Fonts.get();
    ReadText(in, doc, o);
  }
  std::string Write(const TDocument& doc, int coding) const {
    TTextWriteOptions o;
    o.Coding = coding;
    o.Codings = Codings.get();
    o.Fonts = Fonts.get();
    std::string out;
    // Cyrillic letters take two bytes in UTF-8, so 20 MiB of cp1251 stays below 40 MiB plus the
    // few French lines; the reserve avoids regrowing the string within the timed loop.
    out.reserve(48u << 20);
    WriteText(doc, o, out);
    return out;
  }
};

TBenchText& Text() {
  static TBenchText text;
  return text;
}

void BM_TextReadKoi8r(benchmark::State& state) {
  const TBenchText& t = Text();
  for (auto _ : state) {
    TDocument doc(true);
    t.Read(doc, t.Koi8Bytes, t.Koi8);
    benchmark::DoNotOptimize(doc.ParagraphCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.Koi8Bytes.size()));
}

void BM_TextWriteKoi8r(benchmark::State& state) {
  const TBenchText& t = Text();
  TDocument doc(true);
  t.Read(doc, t.Koi8Bytes, t.Koi8);
  size_t size = 0;
  for (auto _ : state) {
    const std::string out = t.Write(doc, t.Koi8);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_TextReadUtf8(benchmark::State& state) {
  const TBenchText& t = Text();
  for (auto _ : state) {
    TDocument doc(true);
    t.Read(doc, t.Utf8Bytes, t.Codings->Utf8Coding());
    benchmark::DoNotOptimize(doc.ParagraphCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.Utf8Bytes.size()));
}

void BM_TextWriteUtf8(benchmark::State& state) {
  const TBenchText& t = Text();
  TDocument doc(true);
  t.Read(doc, t.Utf8Bytes, t.Codings->Utf8Coding());
  size_t size = 0;
  for (auto _ : state) {
    const std::string out = t.Write(doc, t.Codings->Utf8Coding());
    // Throughput is based on the bytes written, and their number is known only after a write.
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_TextReadKoi8r)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWriteKoi8r)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextReadUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWriteUtf8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
