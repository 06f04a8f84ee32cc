// RTF throughput: writing a large text-heavy document to memory, and reading text-heavy and
// formatting-dense RTF, from memory and through the open routine from a file.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "bench/BenchFonts.h"
#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "formats/OpenSave.h"
#include "formats/RtfReader.h"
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

// The text-heavy document as RTF (about 20 MB).
const std::string& TextHeavyRtf() {
  static const std::string rtf = [] {
    TBenchDoc doc(20u << 20);
    TRtfWriteOptions options;
    options.Fonts = &doc.Fonts;
    std::string out;
    TRtfStringSink sink(out);
    TRtfWriter(doc.Doc, options, sink).Write();
    return out;
  }();
  return rtf;
}

// About 20 MB where the font, the size or bold changes every 40 characters.
const std::string& FormattingDenseRtf() {
  static const std::string rtf = [] {
    std::string out =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}"
        "{\\f2\\fmodern Courier New;}}\\pard\\plain\\f0\\fs24\n";
    static const char kText[] = "Forty characters of text in every run. ";
    uint32_t seed = 7;
    int n = 0;
    while (out.size() < (20u << 20)) {
      seed = seed * 1103515245u + 12345u;
      switch ((seed >> 16) % 3) {
        case 0: out += "\\f" + std::to_string((seed >> 8) % 3); break;
        case 1: out += "\\fs" + std::to_string(16 + 2 * ((seed >> 8) % 8)); break;
        default: out += (seed >> 8) % 2 ? "\\b" : "\\b0"; break;
      }
      out += ' ';
      out.append(kText, 40);
      if (++n % 20 == 0) out += "\\par\n";
    }
    out += "\\par}";
    return out;
  }();
  return rtf;
}

void ReadFromMemory(benchmark::State& state, const std::string& rtf) {
  static TBenchDoc fonts(0);  // the font registry the reader registers into
  for (auto _ : state) {
    TDocument doc(true);
    TRtfReader reader(std::span(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()));
    if (!reader.Read(doc)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(doc.ParagraphCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rtf.size()));
  state.counters["input_MB"] = static_cast<double>(rtf.size()) / (1 << 20);
}

void BM_RtfReadTextHeavy(benchmark::State& state) { ReadFromMemory(state, TextHeavyRtf()); }
BENCHMARK(BM_RtfReadTextHeavy)->Unit(benchmark::kMillisecond);

void BM_RtfReadFormattingDense(benchmark::State& state) { ReadFromMemory(state, FormattingDenseRtf()); }
BENCHMARK(BM_RtfReadFormattingDense)->Unit(benchmark::kMillisecond);

// Writing the formatting-dense document (read from its RTF) to memory.
void BM_RtfWriteFormattingDense(benchmark::State& state) {
  static TBenchDoc fonts(0);
  const std::string& rtf = FormattingDenseRtf();
  TDocument doc(true);
  TRtfReader reader(std::span(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()));
  if (!reader.Read(doc)) state.SkipWithError("read failed");
  TRtfWriteOptions options;
  options.Fonts = &fonts.Fonts;
  std::string out;
  for (auto _ : state) {
    out.clear();
    TRtfStringSink sink(out);
    TRtfWriter(doc, options, sink).Write();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_RtfWriteFormattingDense)->Unit(benchmark::kMillisecond);

// The RTF in a new temporary file; "" when it cannot be written.
std::string WriteInputFile(const std::string& rtf) {
  char path[] = "/tmp/qm-bench-XXXXXX.rtf";
  const int fd = mkstemps(path, 4);
  if (fd < 0) return {};
  const bool ok = write(fd, rtf.data(), rtf.size()) == static_cast<ssize_t>(rtf.size());
  close(fd);
  if (!ok) unlink(path);
  return ok ? std::string(path) : std::string();
}

// The whole open routine: detection, lock, the input window refilled from the file, the reader.
void OpenFromFile(benchmark::State& state, const std::string& rtf) {
  static TBenchDoc fonts(0);
  const std::string path = WriteInputFile(rtf);
  if (path.empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  for (auto _ : state) {
    TDocument doc(true);
    if (!bench::OpenThroughRoutine(doc, path)) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(doc.ParagraphCount());
  }
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rtf.size()));
}

void BM_RtfOpenFileTextHeavy(benchmark::State& state) { OpenFromFile(state, TextHeavyRtf()); }
BENCHMARK(BM_RtfOpenFileTextHeavy)->Unit(benchmark::kMillisecond);

void BM_RtfOpenFileFormattingDense(benchmark::State& state) { OpenFromFile(state, FormattingDenseRtf()); }
BENCHMARK(BM_RtfOpenFileFormattingDense)->Unit(benchmark::kMillisecond);

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when not there.
int64_t StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  return -1;
}

// Peak memory of opening the 20 MB text-heavy file: the resident high-water mark is reset before the
// open, and the peak over the resident size before it is compared with the file size.
void BM_RtfOpenPeakMemory(benchmark::State& state) {
  static TBenchDoc fonts(0);
  const std::string& rtf = TextHeavyRtf();
  const std::string path = WriteInputFile(rtf);
  if (path.empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  double ratio = 0;
  for (auto _ : state) {
    malloc_trim(0);  // free heap left by building the input goes back, so it is not reused unseen
    const int64_t before = StatusKb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM
    {
      TDocument doc(true);
      if (!bench::OpenThroughRoutine(doc, path)) state.SkipWithError("open failed");
      const int64_t peak = StatusKb("VmHWM");
      ratio = static_cast<double>(peak - before) * 1024.0 / static_cast<double>(rtf.size());
    }
  }
  unlink(path.c_str());
  state.counters["peak_per_file_byte"] = ratio;
}
BENCHMARK(BM_RtfOpenPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
