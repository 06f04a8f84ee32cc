// Hot paths of the document model: finding a position in a content stream, the attributes in
// force at a position, and normalising a stream.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "services/Attrs.h"
#include "engine/ContentStream.h"
#include "base/FlexibleString.h"

namespace qm {
namespace {

// A paragraph of about `words` words with a bold, italic or size change every few words.
TFlexibleString MakeStream(int words) {
  std::mt19937 rng(7);
  TFlexibleString s;
  for (int w = 0; w < words; ++w) {
    if (w % 5 == 0) AppendCode(s, static_cast<uint8_t>(caBold + rng() % 2), static_cast<int32_t>(rng() % 2));
    if (w % 17 == 0) AppendCode(s, caSize, 20 + static_cast<int32_t>(rng() % 8) * 2);
    const std::string word = "word" + std::to_string(w) + " ";
    s.Append(word.data(), word.size());
  }
  AppendCode(s, fcSpecial, skParagraphEnd);
  return s;
}

void BM_ContentOffset(benchmark::State& state) {
  const TFlexibleString s = MakeStream(static_cast<int>(state.range(0)));
  const size_t positions = PositionCount(s.Data(), s.Length());
  size_t pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ContentOffset(s.Data(), s.Length(), pos));
    pos = (pos + 97) % positions;
  }
}
BENCHMARK(BM_ContentOffset)->Arg(50)->Arg(2000);

void BM_AttrsAtItem(benchmark::State& state) {
  const TFlexibleString s = MakeStream(static_cast<int>(state.range(0)));
  const size_t positions = PositionCount(s.Data(), s.Length());
  size_t pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AttrsAtItem(s.Data(), s.Length(), pos));
    pos = (pos + 97) % positions;
  }
}
BENCHMARK(BM_AttrsAtItem)->Arg(50)->Arg(2000);

void BM_Normalize(benchmark::State& state) {
  const TFlexibleString original = MakeStream(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TFlexibleString s = original;
    benchmark::DoNotOptimize(NormalizeContent(s));
  }
}
BENCHMARK(BM_Normalize)->Arg(50)->Arg(2000);

}  // namespace
}  // namespace qm
