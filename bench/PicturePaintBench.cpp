// Documents with photos: an RTF of 50 PNG photos (about 10 MB) opened from memory and its first page
// painted; then one screen (800 x 600) scrolled through its pages, frame after frame, once the
// pictures have been drawn a first time. Qt decodes the PNGs (offscreen platform); the pictures are
// kept under the program's picture budget. The peak of held picture bytes is reported.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <span>
#include <string>

#include "bench/QtBenchEnvironment.h"
#include "engine/Document.h"
#include "engine/Page.h"
#include "engine/PagePainter.h"
#include "engine/PictureImages.h"
#include "formats/RtfReader.h"
#include "gui/QtCanvas.h"
#include "gui/QtPictureDecoder.h"

namespace qm {
namespace {

// A photo-like PNG of w x h: gradients with noise, which PNG compresses poorly.
std::string PhotoPng(int w, int h, unsigned seed) {
  QImage image(w, h, QImage::Format_RGB32);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x)
      row[x] = qRgb((x * 255 / w + static_cast<int>(rng() % 24)) & 255, (y * 255 / h + static_cast<int>(rng() % 24)) & 255,
                    static_cast<int>((seed * 40 + rng() % 24) & 255));
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png.toHex().toStdString();
}

std::string PhotosRtf(int count) {
  std::string s = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 ";
  for (int i = 0; i < count; ++i) {
    s += "Photo " + std::to_string(i + 1) + ":\\par {\\pict\\pngblip\\picw240\\pich180\\picwgoal6000\\pichgoal4500 " +
         PhotoPng(240, 180, static_cast<unsigned>(i)) + "}\\par ";
  }
  return s + "}";
}

const std::string& PhotoRtf() {
  static const std::string rtf = PhotosRtf(50);
  return rtf;
}

std::unique_ptr<TDocument> Open(const std::string& rtf = PhotoRtf()) {
  auto doc = std::make_unique<TDocument>(true);
  TRtfReader reader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()));
  if (!reader.Read(*doc)) return nullptr;
  return doc;
}

void PaintPageOne(TDocument& doc, QImage& image) {
  const TPageParams& pp = doc.PageParams;
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  TPaintContext ctx;
  ctx.PageRect = {0, 0, pp.PageWidthView, pp.PageHeightView};
  ctx.Clip = {0, 0, image.width(), image.height()};
  ctx.Palette = &bench::QtEnv().Palette;
  PaintPage(canvas, doc, doc.GetPages(0), ctx);
}

void BM_OpenPhotosAndPaintPageOne(benchmark::State& state) {
  bench::QtEnv();
  RegisterQtPictureDecoder();
  state.counters["rtf_MB"] = static_cast<double>(PhotoRtf().size()) / 1e6;
  QImage image(816, 1056, QImage::Format_RGB32);
  for (auto _ : state) {
    auto doc = Open();
    if (!doc) {
      state.SkipWithError("not read");
      break;
    }
    doc->PaginateAll();
    PaintPageOne(*doc, image);
    state.PauseTiming();
    doc.reset();  // its pictures leave the budget
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenPhotosAndPaintPageOne)->Unit(benchmark::kMillisecond);

// One 800 x 600 screen moved down by 40 pixels a frame through all pages, after a first pass.
void BM_ScrollThroughPhotos(benchmark::State& state) {
  bench::QtEnv();
  RegisterQtPictureDecoder();
  auto doc = Open();
  doc->PaginateAll();
  const TPageParams& pp = doc->PageParams;
  const int32_t pages = doc->PageCount();
  const int32_t gap = 10, stride = pp.PageHeightView + gap, total = pages * stride;
  QImage screen(800, 600, QImage::Format_RGB32);
  uint64_t peak = 0;
  auto frame = [&](int32_t top) {
    screen.fill(Qt::gray);
    QPainter painter(&screen);
    TQtCanvas canvas(painter);
    for (int32_t p = std::max(0, top / stride); p < pages && p * stride < top + 600; ++p) {
      TPaintContext ctx;
      ctx.PageRect = {0, p * stride - top, pp.PageWidthView, p * stride - top + pp.PageHeightView};
      ctx.Clip = {0, 0, 800, 600};
      ctx.Palette = &bench::QtEnv().Palette;
      PaintPage(canvas, *doc, doc->GetPages(p), ctx);
    }
    peak = std::max(peak, LoadedPictureBytes());
  };
  for (int32_t top = 0; top < total; top += 40) frame(top);  // the first pass
  int32_t top = 0;
  for (auto _ : state) {
    frame(top);
    top = (top + 40) % total;
  }
  state.counters["pages"] = pages;
  state.counters["peak_picture_MiB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(BM_ScrollThroughPhotos)->Unit(benchmark::kMillisecond);

// The process's resident memory in bytes.
uint64_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long pages = 0, resident = 0;
  const int n = std::fscanf(f, "%lu %lu", &pages, &resident);
  std::fclose(f);
  return n == 2 ? static_cast<uint64_t>(resident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// 200 photos: every page painted twice at 100 % (the second pass shows whether memory keeps growing); the peak of held picture bytes and images, and
// the growth of resident memory beside what the document itself holds.
void BM_TwoHundredPicturesStayInTheBudget(benchmark::State& state) {
  bench::QtEnv();
  RegisterQtPictureDecoder();
  const std::string rtf = PhotosRtf(200);
  for (auto _ : state) {
    const uint64_t before = ResidentBytes();
    auto doc = Open(rtf);
    doc->PaginateAll();
    uint64_t documentBytes = 0;
    for (const TEmbeddedData& e : doc->Embedded) documentBytes += e.PictureData.size();
    const uint64_t opened = ResidentBytes();
    const TPageParams& pp = doc->PageParams;
    QImage page(pp.PageWidthView, pp.PageHeightView, QImage::Format_RGB32);
    uint64_t peakBytes = 0, peakResident = opened;
    int32_t peakCount = 0;
    uint64_t afterFirstPass = 0;
    for (int32_t p = 0; p < 2 * doc->PageCount(); ++p) {
      if (p == doc->PageCount()) afterFirstPass = peakResident;
      QPainter painter(&page);
      TQtCanvas canvas(painter);
      TPaintContext ctx;
      ctx.PageRect = {0, 0, pp.PageWidthView, pp.PageHeightView};
      ctx.Clip = {0, 0, pp.PageWidthView, pp.PageHeightView};
      ctx.Palette = &bench::QtEnv().Palette;
      PaintPage(canvas, *doc, doc->GetPages(p % doc->PageCount()), ctx);
      peakBytes = std::max(peakBytes, LoadedPictureBytes());
      peakCount = std::max(peakCount, LoadedPictureCount());
      peakResident = std::max(peakResident, ResidentBytes());
    }
    state.counters["pictures"] = static_cast<double>(doc->Embedded.size());
    state.counters["document_MiB"] = static_cast<double>(documentBytes) / (1 << 20);
    state.counters["peak_loaded"] = peakCount;
    state.counters["peak_picture_MiB"] = static_cast<double>(peakBytes) / (1 << 20);
    state.counters["rss_open_MiB"] = static_cast<double>(opened - before) / (1 << 20);
    state.counters["rss_paint_growth_MiB"] = static_cast<double>(peakResident - opened) / (1 << 20);
    state.counters["rss_second_pass_growth_MiB"] = static_cast<double>(peakResident - afterFirstPass) / (1 << 20);
    state.counters["page_image_MiB"] = static_cast<double>(page.sizeInBytes()) / (1 << 20);
  }
}
BENCHMARK(BM_TwoHundredPicturesStayInTheBudget)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qm
