// PDF export of one paragraph of a million characters (12 pt words of 2..9 letters): laid out,
// painted page by page through the Qt canvas into a QPdfWriter and written to a file, as
// --convert-to pdf does. Once in "Times", which fontconfig gives as an OpenType face with CFF
// outlines (Nimbus Roman), once in "Times New Roman" (TrueType, Liberation Serif); four million
// characters show whether the cost grows linearly.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "bench/QtBenchEnvironment.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "gui/PdfExport.h"

namespace qm {
namespace {

std::unique_ptr<TDocument> MakeLongParagraph(int32_t font, size_t chars) {
  auto doc = std::make_unique<TDocument>(true);
  doc->InitNewDocument();
  TParagraph& p = doc->GetParagraphs(0);
  p.Content.Clear();
  AppendCode(p.Content, caFont, font);
  std::mt19937 rng(11);
  for (size_t n = 0; n < chars;) {
    const size_t word = 2 + rng() % 8;
    for (size_t k = 0; k < word && n < chars; ++k, ++n) p.Content.AppendByte(static_cast<uint8_t>('a' + rng() % 26));
    if (n < chars) {
      p.Content.AppendByte(' ');
      ++n;
    }
  }
  AppendCode(p.Content, fcSpecial, skParagraphEnd);
  p.RebuildPlainText();
  p.ContentChanged();
  return doc;
}

void ExportLongParagraph(benchmark::State& state, const char* fontName) {
  bench::TQtBenchEnvironment& env = bench::QtEnv();
  const int32_t font = env.Fonts.RegisterFont(fontName, ANSI_CHARSET, false, 0);
  const TResolvedFace face = env.Backend.Resolve({fontName, ANSI_CHARSET, false, false});
  state.SetLabel(face.FamilyName + " " + std::filesystem::path(face.File).filename().string());
  auto doc = MakeLongParagraph(font, static_cast<size_t>(state.range(0)));
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("qm-pdfbench-" + std::to_string(getpid()) + ".pdf")).string();
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    doc->ClearLayout();
    state.ResumeTiming();
    if (!ExportPdf(*doc, path, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::error_code ec;
  state.counters["pages"] = doc->PageCount();
  state.counters["pdf_bytes"] = benchmark::Counter(static_cast<double>(std::filesystem::file_size(path, ec)),
                                                   benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  std::filesystem::remove(path, ec);
}

void BM_PdfOfLongParagraphCff(benchmark::State& state) { ExportLongParagraph(state, "Times"); }
BENCHMARK(BM_PdfOfLongParagraphCff)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);

void BM_PdfOfLongParagraphTrueType(benchmark::State& state) { ExportLongParagraph(state, "Times New Roman"); }
BENCHMARK(BM_PdfOfLongParagraphTrueType)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
