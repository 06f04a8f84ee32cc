// Painting speed through the Qt canvas into an image: a full page at 100 %, 60 pages at 10 %, the
// first screen of a long document after it was opened (pages built and painted), and one typed
// character with its line painted again. Fonts are the installed ones through FreeType; Qt runs on
// the offscreen platform.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchDocuments.h"
#include "bench/QtBenchEnvironment.h"
#include "editing/EditCommands.h"
#include "editing/OperationManager.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/PagePainter.h"
#include "engine/PageParams.h"
#include "engine/ParLine.h"
#include "engine/Paragraph.h"
#include "platform/FreeTypeFontBackend.h"
#include "gui/QtCanvas.h"
#include "services/ColorManager.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"

namespace qm {
namespace {

bench::TQtBenchEnvironment& Env() { return bench::QtEnv(); }

std::unique_ptr<TDocument> MakeDocument(int32_t paragraphs, bool headless = true) {
  Env();
  return bench::MakeRandomDocument(paragraphs, headless);
}

void SetZoom(TDocument& doc, int32_t zoom) {
  doc.Zoom = doc.EffectiveZoom = zoom;
  doc.ZoomDpiX = doc.ZoomDpiY = doc.ScreenDpi * zoom / 100;
  ComputeDerivedPageValues(doc.PageParams, doc.PageMetrics());
}

TPaintContext Context(const TDocument& doc, const TRect& pageRect, const TRect& clip) {
  TPaintContext ctx;
  ctx.PageRect = pageRect;
  ctx.Clip = clip;
  ctx.Palette = &Env().Palette;
  ctx.Options.MarginBorders = true;
  (void)doc;
  return ctx;
}

void BM_FullPageAt100(benchmark::State& state) {
  auto doc = MakeDocument(30);
  doc->Paginate(0, 2, 0);
  SetZoom(*doc, 100);
  const TPageParams& pp = doc->PageParams;
  QImage image(pp.PageWidthView + 20, pp.PageHeightView + 20, QImage::Format_RGB32);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  const TPaintContext ctx = Context(*doc, {10, 10, 10 + pp.PageWidthView, 10 + pp.PageHeightView},
                                    {0, 0, image.width(), image.height()});
  for (auto _ : state) PaintPage(canvas, *doc, doc->GetPages(0), ctx);
  state.counters["lines"] = doc->GetPages(0).LineCount();
}
BENCHMARK(BM_FullPageAt100)->Unit(benchmark::kMillisecond);

void BM_SixtyPagesAt10(benchmark::State& state) {
  auto doc = MakeDocument(400);
  doc->Paginate(0, 60, 0);
  SetZoom(*doc, 10);
  const TPageParams& pp = doc->PageParams;
  const int32_t columns = 10, w = pp.PageWidthView, h = pp.PageHeightView;
  QImage image(columns * (w + 10) + 10, 6 * (h + 10) + 10, QImage::Format_RGB32);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  const TRect clip{0, 0, image.width(), image.height()};
  for (auto _ : state) {
    for (int32_t i = 0; i < 60 && i < doc->PageCount(); ++i) {
      const int32_t x = 10 + (i % columns) * (w + 10), y = 10 + (i / columns) * (h + 10);
      PaintPage(canvas, *doc, doc->GetPages(i), Context(*doc, {x, y, x + w, y + h}, clip));
    }
  }
  state.counters["pages"] = std::min<int32_t>(60, doc->PageCount());
}
BENCHMARK(BM_SixtyPagesAt10)->Unit(benchmark::kMillisecond);

// A 1024 x 768 window: laying out and paginating what it shows, then painting it.
void BM_FirstScreenAfterOpen(benchmark::State& state) {
  auto doc = MakeDocument(static_cast<int32_t>(state.range(0)));
  SetZoom(*doc, 100);
  QImage image(1024, 768, QImage::Format_RGB32);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  const TPageParams& pp = doc->PageParams;
  const TRect clip{0, 0, 1024, 768};
  for (auto _ : state) {
    state.PauseTiming();
    doc->ClearLayout();
    state.ResumeTiming();
    doc->Paginate(0, 1, 0);
    const int32_t x = (1024 - pp.PageWidthView) / 2;
    PaintPage(canvas, *doc, doc->GetPages(0), Context(*doc, {x, 10, x + pp.PageWidthView, 10 + pp.PageHeightView}, clip));
  }
}
BENCHMARK(BM_FirstScreenAfterOpen)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

// One character typed in the middle of the first paragraph (page 1): the operation, the re-layout
// of its line and the line painted again into the window image. Every 64 characters the paragraph
// is put back (not timed). p50 and p99 of the single keys are reported.
void TypeAndRepaint(benchmark::State& state, int32_t paragraphs) {
  auto doc = MakeDocument(paragraphs, false);
  doc->PaginateAll();
  SetZoom(*doc, 100);
  state.counters["pages"] = doc->PageCount();
  QImage image(1024, 768, QImage::Format_RGB32);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  const TPageParams& pp = doc->PageParams;
  const int32_t x = (1024 - pp.PageWidthView) / 2;
  const TRect pageRect{x, 10, x + pp.PageWidthView, 10 + pp.PageHeightView};
  const TPaintContext ctx = Context(*doc, pageRect, {0, 0, 1024, 768});
  bench::TimeTyping(state, *doc, [&] {
    TTextPos caret = doc->Caret;
    doc->ResolvePos(caret);
    PaintLine(canvas, *doc, doc->GetParagraphs(caret.Paragraph).GetLines(caret.Line), ctx);
  });
}

void BM_TypeCharAndRepaint(benchmark::State& state) { TypeAndRepaint(state, static_cast<int32_t>(state.range(0))); }
BENCHMARK(BM_TypeCharAndRepaint)->Arg(20)->Arg(6100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
