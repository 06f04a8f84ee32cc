// Editing: one typed character (operation and re-layout of its line) in a short and in a
// 1,000-page document, the undo budget over 100,000 typed characters, sorting 10,000 paragraphs
// and undoing it, bold over a 1 MB selection, pasting 10,000 paragraphs as an insertion stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/BenchDocuments.h"
#include "editing/EditCommands.h"
#include "editing/ExecuteOperation.h"
#include "editing/InsertionStream.h"
#include "editing/OperationManager.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Paragraph.h"
#include "platform/FakeFontBackend.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"

namespace qm {
namespace {

struct TFonts {
  TFakeFontBackend Backend;
  TFontManager Fonts{Backend, ANSI_CHARSET};
  TKerningPairsManager Kerning{Fonts};
};

TFonts& Fonts() {
  static TFonts fonts;
  return fonts;
}

std::string Words(int n, int seed) {
  static const char* words[] = {"alpha", "beta", "gamma", "delta", "word", "text", "page", "line"};
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += words[(i * 7 + seed) % 8];
    s += ' ';
  }
  return s;
}

// A document of `paragraphs` paragraphs of about 60 words, some of them bold.
std::unique_ptr<TDocument> MakeDocument(int paragraphs, int words = 60) {
  Fonts();
  auto doc = std::make_unique<TDocument>(false);
  doc->InitNewDocument();
  for (int i = 0; i < paragraphs; ++i) {
    TParagraph& p = i == 0 ? doc->GetParagraphs(0) : doc->AppendParagraph(&doc->LastParagraph());
    p.Content.Clear();
    const std::string text = Words(words, i);
    p.Content.Append(text.data(), text.size() / 2);
    AppendCode(p.Content, caBold, 1);
    p.Content.Append(text.data() + text.size() / 2, text.size() - text.size() / 2);
    AppendCode(p.Content, caBold, 0);
    AppendCode(p.Content, fcSpecial, skParagraphEnd);
    p.RebuildPlainText();
    p.ContentChanged();
  }
  return doc;
}

// One character typed into the middle of paragraph 0 (on page 1): the operation with the
// re-layout of its line. Every 64 characters the paragraph is put back (not timed).
void TypeOnFirstPage(benchmark::State& state, int paragraphs) {
  auto doc = MakeDocument(paragraphs);
  doc->PaginateAll();
  state.counters["pages"] = doc->PageCount();
  // A change of the line breaks drops the pages from the paragraph's on: the view builds the
  // visible ones again before the next key (not counted here).
  bench::TimeTyping(state, *doc, {}, [&] {
    if (doc->PageCount() == 0) doc->Paginate(0, 2, 0);
  });
}

void BM_TypeChar(benchmark::State& state) { TypeOnFirstPage(state, 20); }
BENCHMARK(BM_TypeChar)->Unit(benchmark::kMicrosecond);

void BM_TypeCharIn1000Pages(benchmark::State& state) { TypeOnFirstPage(state, 10700); }
BENCHMARK(BM_TypeCharIn1000Pages)->Unit(benchmark::kMicrosecond);

// 100,000 typed characters (a new paragraph every 70): the undo total stays in the budget and a
// commit costs the same at the end as at the start.
void BM_Type100000(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = MakeDocument(1, 10);
    doc->SetCaretAt(0, 0, NONE);
    std::vector<double> us;
    us.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      if (i % 70 == 69)
        NewParagraph(*doc);
      else
        TypeChar(*doc, static_cast<char>('a' + i % 26));
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    auto mean = [&us](size_t from, size_t to) {
      double s = 0;
      for (size_t i = from; i < to; ++i) s += us[i];
      return s / static_cast<double>(to - from);
    };
    state.counters["undo_total_bytes"] = static_cast<double>(OperationManagerOf(*doc)->TotalSize);
    state.counters["operations_kept"] = OperationManagerOf(*doc)->OperationCount();
    state.counters["first10k_us"] = mean(0, 10000);
    state.counters["last10k_us"] = mean(90000, 100000);
  }
}
BENCHMARK(BM_Type100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Sort10000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeDocument(10000, 8);
    TOperationArgs args;
    args.First = 0;
    args.Last = 9999;
    args.Descending = true;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    ExecuteOperation(*doc, okSortParagraphs, args);
    const auto t1 = std::chrono::steady_clock::now();
    OperationManagerOf(*doc)->Undo();
    const auto t2 = std::chrono::steady_clock::now();
    state.counters["sort_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.counters["undo_ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
}
BENCHMARK(BM_Sort10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Bold1MB(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeDocument(2400, 70);  // about 1 MB of text
    doc->SelectAll();
    state.ResumeTiming();
    ToggleCharAttr(*doc, caBold);  // Ctrl+B over text that is partly bold: all bold
  }
}
BENCHMARK(BM_Bold1MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Paste10000Paragraphs(benchmark::State& state) {
  TFlexibleString stream;
  for (int i = 0; i < 10000; ++i) {
    const std::string text = Words(8, i);
    stream.Append(text.data(), text.size());
    AppendCode(stream, fcSpecial, skParagraphEnd);
    AppendParagraphMark(stream);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeDocument(20);
    doc->SetCaretAt(5, 10, NONE);
    doc->ClearSelection();
    TOperationArgs args;
    args.Range = TTextRange(doc->Caret, doc->Caret);
    args.Stream = stream;
    state.ResumeTiming();
    ExecuteOperation(*doc, okInsertFormattedText, args);
  }
}
BENCHMARK(BM_Paste10000Paragraphs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qm
