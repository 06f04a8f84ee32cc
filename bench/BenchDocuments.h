// Documents and measuring helpers shared by the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "editing/OperationManager.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "editing/EditCommands.h"
#include "engine/Paragraph.h"

namespace qm::bench {

// Paragraphs of 300..900 characters of 12 pt text (about five a letter page): words of 2..9
// letters, a bold or an italic word now and then. The font manager must exist.
inline std::unique_ptr<TDocument> MakeRandomDocument(int32_t paragraphs, bool headless = true, uint32_t seed = 7) {
  auto doc = std::make_unique<TDocument>(headless);
  doc->InitNewDocument();
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < paragraphs; ++i) {
    TParagraph& p = i == 0 ? doc->GetParagraphs(0) : doc->AppendParagraph(&doc->LastParagraph());
    p.Content.Clear();
    const size_t chars = 300 + rng() % 600;
    for (size_t n = 0; n < chars;) {
      const size_t word = 2 + rng() % 8;
      const uint32_t style = rng() % 16;
      if (style < 2) AppendCode(p.Content, style == 0 ? caBold : caItalic, 1);
      for (size_t k = 0; k < word; ++k, ++n) p.Content.AppendByte(static_cast<uint8_t>('a' + rng() % 26));
      if (style < 2) AppendCode(p.Content, style == 0 ? caBold : caItalic, 0);
      p.Content.AppendByte(' ');
      ++n;
    }
    AppendCode(p.Content, fcSpecial, skParagraphEnd);
    p.RebuildPlainText();
    p.ContentChanged();
  }
  return doc;
}

// Puts the first paragraph back as it was before typing into it, with the caret at offset 100
// and no undo history (between rounds of typing benchmarks, not timed).
inline void RestoreFirstParagraph(TDocument& doc, const TFlexibleString& original) {
  TParagraph& p = doc.GetParagraphs(0);
  p.Content = original;
  p.RebuildPlainText();
  p.ContentChanged();
  doc.Paginate(0, 2, 0);
  OperationManagerOf(doc)->ClearUndoPart();
  doc.SetCaretAt(0, 100, NONE);
  doc.ClearSelection();
}

// The median and 99th percentile of single timings, as counters.
inline void ReportPercentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// One character typed at offset 100 of the first paragraph per iteration, timed with `timed`
// (the line's repaint, say); `untimed` runs after each key outside the timing. Every 64 keys the
// paragraph is put back (not timed). Reports p50 and p99 of the single keys.
inline void TimeTyping(benchmark::State& state, TDocument& doc, const std::function<void()>& timed = {},
                       const std::function<void()>& untimed = {}) {
  const TFlexibleString original = doc.GetParagraphs(0).Content;
  std::vector<double> us;
  int n = 0;
  for (auto _ : state) {
    if (n++ % 64 == 0) {
      state.PauseTiming();
      RestoreFirstParagraph(doc, original);
      state.ResumeTiming();
    }
    const auto t0 = std::chrono::steady_clock::now();
    TypeChar(doc, 'a');
    if (timed) timed();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (untimed) untimed();
  }
  ReportPercentiles(state, us);
}

}  // namespace qm::bench
