// Layout speed: line layout of a 500-page document with a format change every 40 characters,
// layout plus full pagination, re-filling one line after a typed character (page 1 of a 1-page and
// of a 1000-page document), one key in a 1 MB paragraph, and the memory of a laid-out document.
// Fonts are the installed ones through FreeType (Times New Roman -> Liberation Serif).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <random>
#include <string>

#include "bench/BenchFonts.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/LineLayout.h"
#include "engine/Page.h"
#include "engine/ParLine.h"
#include "platform/FreeTypeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"

namespace qm {
namespace {

bench::TBenchFonts& Fonts() { return bench::BenchFonts(); }

// Words of 2..9 letters; a bold code toggles every 40 characters.
void FillParagraph(TParagraph& p, size_t chars, std::mt19937& rng) {
  p.Content.Clear();
  size_t sinceCode = 0;
  bool bold = false;
  for (size_t n = 0; n < chars;) {
    const size_t word = 2 + rng() % 8;
    for (size_t k = 0; k < word && n < chars; ++k, ++n, ++sinceCode) {
      if (sinceCode >= 40) {
        bold = !bold;
        AppendCode(p.Content, caBold, bold ? 1 : 0);
        sinceCode = 0;
      }
      p.Content.AppendByte(static_cast<uint8_t>('a' + rng() % 26));
    }
    p.Content.AppendByte(' ');
    ++n;
    ++sinceCode;
  }
  AppendCode(p.Content, fcSpecial, skParagraphEnd);
  p.RebuildPlainText();
  p.ContentChanged();
}

// Paragraphs of 600 characters until `chars` characters.
std::unique_ptr<TDocument> MakeDocument(size_t chars, size_t paragraphChars = 600) {
  Fonts();
  auto doc = std::make_unique<TDocument>(true);
  std::mt19937 rng(42);
  for (size_t done = 0; done < chars; done += paragraphChars) {
    TParagraph& p = done == 0 ? doc->GetParagraphs(0) : doc->AppendParagraph(&doc->LastParagraph());
    FillParagraph(p, paragraphChars, rng);
  }
  return doc;
}

size_t PlainChars(const TDocument& doc) {
  size_t n = 0;
  for (int32_t i = 0; i < doc.ParagraphCount(); ++i) n += static_cast<size_t>(doc.GetParagraphs(i).Length());
  return n;
}

constexpr size_t k500Pages = 1'800'000;  // about 3600 characters a page with the default page

void BM_LayoutChars(benchmark::State& state) {
  auto doc = MakeDocument(k500Pages);
  for (auto _ : state) {
    for (int32_t i = 0; i < doc->ParagraphCount(); ++i) LayOutParagraph(doc->GetParagraphs(i));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PlainChars(*doc)));
  doc->PaginateAll();
  state.counters["pages"] = doc->PageCount();
}
BENCHMARK(BM_LayoutChars)->Unit(benchmark::kMillisecond);

void BM_LayoutAndPaginate(benchmark::State& state) {
  auto doc = MakeDocument(k500Pages);
  for (auto _ : state) {
    doc->InvalidateAllParagraphs();
    doc->PaginateAll();
  }
  state.counters["pages"] = doc->PageCount();
}
BENCHMARK(BM_LayoutAndPaginate)->Unit(benchmark::kMillisecond);

// One key: insert (odd iterations) or delete (even ones) a letter inside a line of the paragraph
// (from its middle on, the first line with room for another letter), then re-fill that line.
void TypeInLine(benchmark::State& state, TDocument& doc, int32_t parIndex) {
  TParagraph& p = doc.GetParagraphs(parIndex);
  doc.PaginateAll();
  int32_t k = p.LineCount() / 2;
  while (k + 1 < p.LineCount() && p.GetLines(k).X(p.GetLines(k).Count) > p.AvailableWidth - 200) ++k;
  TTextPos pos(parIndex, p.GetLines(k).FirstPos + 2);
  doc.ResolvePos(pos);
  bool inserted = false;
  int64_t refused = 0;
  for (auto _ : state) {
    const size_t at = p.ContentOffset(pos.Offset);
    if (!inserted) {
      p.Content.Insert("e", at, 1);
      p.PlainText.Insert("e", static_cast<size_t>(pos.Offset), 1);
      AdjustLinesForEdit(p, pos.Line, 1, 1);
    } else {
      p.Content.Delete(at, 1);
      p.PlainText.Delete(static_cast<size_t>(pos.Offset), 1);
      AdjustLinesForEdit(p, pos.Line, -1, -1);
    }
    inserted = !inserted;
    if (!RefillLine(p.GetLines(pos.Line))) {
      ++refused;
      LayOutParagraph(p);
    }
  }
  state.counters["refused"] = static_cast<double>(refused);
}

void BM_RefillLine_1Page(benchmark::State& state) {
  auto doc = MakeDocument(3000);
  TypeInLine(state, *doc, 1);
}
BENCHMARK(BM_RefillLine_1Page)->Unit(benchmark::kMicrosecond);

void BM_RefillLine_1000Pages(benchmark::State& state) {
  auto doc = MakeDocument(2 * k500Pages);
  TypeInLine(state, *doc, 1);
}
BENCHMARK(BM_RefillLine_1000Pages)->Unit(benchmark::kMicrosecond);

void BM_KeyIn1MBParagraph(benchmark::State& state) {
  auto doc = MakeDocument(1 << 20, 1 << 20);
  TypeInLine(state, *doc, 0);
}
BENCHMARK(BM_KeyIn1MBParagraph)->Unit(benchmark::kMicrosecond);

// Heap bytes per character of a document read, laid out and paginated.
void BM_MemoryPerChar(benchmark::State& state) {
  Fonts();
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto doc = MakeDocument(k500Pages);
    doc->PaginateAll();
    const size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_char"] = static_cast<double>(after - before) / static_cast<double>(PlainChars(*doc));
  }
}
BENCHMARK(BM_MemoryPerChar)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qm
