// Decoding PCX and Targa pictures of 2000 x 1500 pixels (a photo-like mix of gradients and noise),
// run-length coded and raw; the rate is of decoded pixel bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "formats/PcxImage.h"
#include "formats/TargaImage.h"

namespace qm {
namespace {

// Builds PCX and Targa files in memory and times loading them. Both encoders draw their pixels
// from Component with a fixed seed, so the input is the same in each run. A file is complete
// before the timed loop starts, and Decode then loads it repeatedly into one image object.
constexpr int kWidth = 2000, kHeight = 1500;

// Colour component c of pixel (x, y): smooth areas with runs, and noise.
uint8_t Component(int x, int y, int c, std::mt19937& rng) {
  // Tiles of 64 x 64 are smooth when their column plus row divides by 3; there the value changes
  // every 8 pixels, which gives runs. Pixel (200, 0), component 1: 200 / 64 = 3, so smooth, and 25
  // + 0 + 40 = 65.
  if ((x / 64 + y / 64) % 3 == 0) return static_cast<uint8_t>((x / 8 + y / 8 + c * 40) & 0xFF);
  return static_cast<uint8_t>(rng());
}

void Put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::vector<uint8_t> MakePcx() {
  std::vector<uint8_t> b(128, 0);
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  // The header holds the last column and row, counted from zero: 1999 for a width of 2000.
  Put16(b, 8, kWidth - 1);
  Put16(b, 10, kHeight - 1);
  b[65] = 3;
  Put16(b, 66, kWidth);
  std::mt19937 rng(5);
  std::vector<uint8_t> plane(kWidth);
  for (int y = 0; y < kHeight; ++y)
    for (int c = 0; c < 3; ++c) {
      for (int x = 0; x < kWidth; ++x) plane[static_cast<size_t>(x)] = Component(x, y, c, rng);
      for (size_t x = 0; x < plane.size();) {
        size_t run = 1;
        while (x + run < plane.size() && run < 63 && plane[x + run] == plane[x]) ++run;
        // The top two bits mark a count and leave six for it, hence the limit of 63. A single byte
        // from 0xC0 up would read as a count, so 0xC5 goes out as C1 C5.
        if (run > 1 || plane[x] >= 0xC0) b.push_back(static_cast<uint8_t>(0xC0 | run));
        b.push_back(plane[x]);
        x += run;
      }
    }
  return b;
}

std::vector<uint8_t> MakeTga(bool rle) {
  std::vector<uint8_t> b(18, 0);
  b[2] = rle ? 10 : 2;
  Put16(b, 12, kWidth);
  Put16(b, 14, kHeight);
  b[16] = 32;
  b[17] = 0x28;
  std::mt19937 rng(5);
  std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t v = 0xFF000000u;
      for (int c = 0; c < 3; ++c) v |= static_cast<uint32_t>(Component(x, y, c, rng)) << (8 * c);
      px[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = v;
    }
  auto put = [&b](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  if (!rle) {
    for (uint32_t v : px) put(v);
    return b;
  }
  for (size_t i = 0; i < px.size();) {
    size_t run = 1;
    while (i + run < px.size() && run < 128 && px[i + run] == px[i]) ++run;
    if (run > 1) {
      // The top bit marks a run and the low seven hold its length less one: 8 equal pixels give
      // 0x87 and one pixel.
      b.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      put(px[i]);
      i += run;
      continue;
    }
    // A raw packet ends before the first pixel equal to its predecessor, so it takes in the first
    // of a run: A B B B becomes raw A B, then a run of two B.
    size_t raw = 1;
    while (i + raw < px.size() && raw < 128 && px[i + raw] != px[i + raw - 1]) ++raw;
    b.push_back(static_cast<uint8_t>(raw - 1));
    for (size_t k = 0; k < raw; ++k) put(px[i + k]);
    i += raw;
  }
  return b;
}

template <class TImage>
void Decode(benchmark::State& state, const std::vector<uint8_t>& file) {
  TImage pic;
  for (auto _ : state) {
    if (!pic.LoadFromStream(file)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(pic.Pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pic.Pixels.size()));
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_DecodePcxRle24(benchmark::State& state) { Decode<TPCXImage>(state, MakePcx()); }
BENCHMARK(BM_DecodePcxRle24)->Unit(benchmark::kMillisecond);
void BM_DecodeTargaRle32(benchmark::State& state) { Decode<TTargaImage>(state, MakeTga(true)); }
BENCHMARK(BM_DecodeTargaRle32)->Unit(benchmark::kMillisecond);
void BM_DecodeTargaRaw32(benchmark::State& state) { Decode<TTargaImage>(state, MakeTga(false)); }
BENCHMARK(BM_DecodeTargaRaw32)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
