// Document view speed: after opening a document of 10 or 1,000 pages, making its view and painting
// the first screen (pages built as needed); scrolling one line down (the pixels move, the uncovered
// strip is painted). Painting goes through the Qt canvas into a window-sized image (Qt's offscreen
// platform); fonts are the installed ones through FreeType.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchDocuments.h"
#include "bench/QtBenchEnvironment.h"
#include "engine/ContentStream.h"
#include "engine/Document.h"
#include "engine/DocumentView.h"
#include "engine/Page.h"
#include "platform/FreeTypeFontBackend.h"
#include "gui/QtCanvas.h"
#include "services/ColorManager.h"
#include "services/FontManager.h"
#include "services/KerningPairs.h"

namespace qm {
namespace {

bench::TQtBenchEnvironment& Env() { return bench::QtEnv(); }

// The window's image and the canvas painting into it.
struct TWindowImage {
  QImage Image{1000, 800, QImage::Format_RGB32};
  QPainter Painter{&Image};
  TQtCanvas Canvas{Painter};
};

// A 1000 x 800 window that collects what it is asked to repaint.
class TBenchHost : public IViewHost {
public:
  TRect Area{0, 0, 1000, 800};
  TRegion Pending;

  TRect DocArea() const override { return Area; }
  void Invalidate(const TRect& r) override { Pending.Add(r); }
  void ScrollWindow(int32_t, int32_t dy, const TRect& area) override {
    Pending.Add(dy < 0 ? TRect{area.Left, area.Bottom + dy, area.Right, area.Bottom}
                       : TRect{area.Left, area.Top, area.Right, area.Top + dy});
  }
  void UpdateWindow() override {}
  void SetScrollBar(TScrollBarKind, const TScrollBarInfo&) override {}
  void SetScrollPos(TScrollBarKind, int32_t) override {}
  bool HasFocus() const override { return true; }
  void CreateCaret(const TCaretShape&) override {}
  void DestroyCaret() override {}
  void SetCaretPos(TPoint) override {}
  void ShowCaret() override {}
  void HideCaret() override {}
  void SetCursor(int) override {}
  void SetCapture() override {}
  void ReleaseCapture() override {}
  void StartTimer(int, int32_t) override {}
  void StopTimer(int) override {}
  int64_t TickCount() const override { return 0; }
};

// About `pages` letter pages (five paragraphs a page).
std::unique_ptr<TDocument> MakeDocument(int32_t pages) {
  Env();
  return bench::MakeRandomDocument(pages * 5, true, 11);
}

void BM_OpenAndPaintFirstScreen(benchmark::State& state) {
  const auto pages = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeDocument(pages);
    TBenchHost host;
    TWindowImage window;
    state.ResumeTiming();
    auto view = std::make_unique<TDocumentView>(*doc, host);
    view->InitialScroll();
    // A pass that finds more pages than the grid knew stops and the window paints again.
    for (int pass = 0; pass < 3 && !host.Pending.Empty(); ++pass) {
      host.Pending.Clear();
      view->PaintView(window.Canvas, TRegion(host.Area));
    }
    benchmark::DoNotOptimize(window.Image.constBits());
    state.PauseTiming();
    state.counters["pages built"] = doc->PageCount();
    view.reset();
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenAndPaintFirstScreen)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollOneLine(benchmark::State& state) {
  auto doc = MakeDocument(20);
  TBenchHost host;
  TDocumentView view(*doc, host);
  TWindowImage window;
  view.PaintView(window.Canvas, TRegion(host.Area));
  view.PaintView(window.Canvas, TRegion(host.Area));
  doc->PaginateAll();
  view.UpdatePageGrid();
  int32_t y = 0;
  for (auto _ : state) {
    y += 16;
    if (y + host.Area.Height() >= view.Extent.Y) y = 0;
    host.Pending.Clear();
    view.ScrollTo({0, y});
    view.PaintView(window.Canvas, host.Pending);
  }
  benchmark::DoNotOptimize(window.Image.constBits());
}
BENCHMARK(BM_ScrollOneLine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
