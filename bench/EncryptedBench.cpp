// Encrypted documents: the cipher stage on 20 MB with a key derived beforehand, the key derivation
// on its own, and open and save through the pipeline with a derivation too cheap to count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Document.h"
#include "formats/DocFormats.h"
#include "formats/EncryptedFormat.h"
#include "formats/OpenSave.h"
#include "base/FlexibleString.h"

namespace qm {
namespace {

// Times encryption at two levels, each on data that a fixture prepares once, on first use, and
// keeps for the rest of the run. The cipher pair seals and unseals generated RTF directly with a
// ready key, while the derivation benchmark derives a key anew in each iteration. The pipeline
// pair saves and opens a whole document, which relies on its fixture having registered the formats
// and installed the password provider beforehand.
constexpr size_t kSize = 20u << 20;

// About `bytes` of RTF prose.
std::string MakeRtf(size_t bytes) {
  static const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy",
                                       "dog", "while", "caf\xE9", "pages", "print", "layout", "text"};
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
  uint32_t seed = 1;
  // The size is tested once per paragraph of 80 words, so the result can run past `bytes` by most
  // of a paragraph.
  while (rtf.size() < bytes) {
    for (int w = 0; w < 80; ++w) {
      // Unsigned overflow wraps, which makes this a generator modulo 2^32, and the constant seed
      // yields the same text in every run. Its low bits repeat quickly, so the choices below use
      // bits from 8 and 16 up.
      seed = seed * 1103515245u + 12345u;
      const bool bold = (seed >> 8) % 40 == 0;
      if (bold) rtf += "{\\b ";
      rtf += kWords[(seed >> 16) % 14];
      if (bold) rtf += "}";
      rtf += ' ';
    }
    rtf += "\\par\r\n";
  }
  return rtf + "}";
}

struct TCipherFixture {
  std::string Plain = MakeRtf(kSize);
  uint8_t Salt[kEncSaltSize] = {1, 2, 3};
  uint8_t Nonce[kEncNonceSize] = {4, 5, 6};
  TEncryptionKey Key;
  std::string Sealed;
  TCipherFixture() {
    TSecret password;
    password.Assign("benchmark password");
    // Plain, Salt and Nonce are initialised before this body runs. The key has to exist before
    // sealing, and the same Salt goes into both calls.
    DeriveKey(password, Salt, ProgramKdfParams(), Key);
    Sealed = SealWithKey(Plain, Key, Salt, Nonce);
  }
};

TCipherFixture& Cipher() {
  static const auto fixture = std::make_unique<TCipherFixture>();
  return *fixture;
}

void BM_EncryptedSealWithKey(benchmark::State& state) {
  TCipherFixture& f = Cipher();
  for (auto _ : state) {
    std::string out = SealWithKey(f.Plain, f.Key, f.Salt, f.Nonce);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.Plain.size()));
}
BENCHMARK(BM_EncryptedSealWithKey)->Unit(benchmark::kMillisecond);

void BM_EncryptedUnsealWithKey(benchmark::State& state) {
  TCipherFixture& f = Cipher();
  std::string plain;
  for (auto _ : state) {
    if (UnsealWithKey(f.Sealed, f.Key, plain) != TUnsealResult::Ok) state.SkipWithError("refused");
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.Sealed.size()));
}
BENCHMARK(BM_EncryptedUnsealWithKey)->Unit(benchmark::kMillisecond);

void BM_EncryptedKeyDerivation(benchmark::State& state) {
  TSecret password;
  password.Assign("benchmark password");
  uint8_t salt[kEncSaltSize] = {7};
  TEncryptionKey key;
  for (auto _ : state) {
    DeriveKey(password, salt, ProgramKdfParams(), key);
    benchmark::DoNotOptimize(key.Bytes);
  }
}
BENCHMARK(BM_EncryptedKeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pipeline: RTF writer or reader plus the cipher; the derivation is made negligible.
class TPasswordFromBench : public IPasswordProvider {
public:
  bool AskOpenPassword(const std::string&, TSecret& p) override {
    p.Assign("benchmark password");
    return true;
  }
  bool AskSavePassword(const std::string&, TSecret& p) override {
    p.Assign("benchmark password");
    return true;
  }
};

struct TPipelineFixture {
  TPasswordFromBench Passwords;
  std::string Rtf = MakeRtf(kSize);
  std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>(true);
  std::string Sealed;
  TPipelineFixture() {
    RegisterBuiltInFormatIo();
    RegisterEncryptedFormatIo(TKdfParams{10, 8, 1});
    // Only the address is passed, so the fixture must outlive its use as provider; the static in
    // Pipeline() keeps it until the program ends.
    SetPasswordProvider(&Passwords);
    TDocFileState file;
    TDocOpeningOptions o;
    o.Source = 1;
    o.Data = Rtf.data();
    o.Size = Rtf.size();
    o.Format = fmtRtf;
    // No benchmark state is at hand here to carry an error, so a failed set-up ends the process
    // instead of letting an unfilled document be timed.
    if (!OpenDocument(*Doc, file, o, {})) std::abort();
    Sealed = Save();
  }
  std::string Save() {
    TDocFileState file;
    TFlexibleString out;
    TDocSavingOptions s;
    s.Target = 1;
    s.Format = fmtEncrypted;
    s.MemoryString = &out;
    s.Flags = svWriteCopy;
    if (SaveDocumentData(*Doc, file, s, {}) != srDone) std::abort();
    // `out` is local, so its bytes are copied into a string the caller owns; the save benchmark
    // times this copy too.
    return std::string(out.View());
  }
};

TPipelineFixture& Pipeline() {
  static const auto fixture = std::make_unique<TPipelineFixture>();
  return *fixture;
}

void BM_EncryptedSaveDocument(benchmark::State& state) {
  TPipelineFixture& f = Pipeline();
  size_t bytes = 0;
  for (auto _ : state) bytes = f.Save().size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncryptedSaveDocument)->Unit(benchmark::kMillisecond);

void BM_EncryptedOpenDocument(benchmark::State& state) {
  TPipelineFixture& f = Pipeline();
  for (auto _ : state) {
    // A fresh document per iteration, so its construction and destruction count in the time.
    TDocument doc(true);
    TDocFileState file;
    TDocOpeningOptions o;
    o.Source = 1;
    o.Data = f.Sealed.data();
    o.Size = f.Sealed.size();
    o.Format = fmtEncrypted;
    if (!OpenDocument(doc, file, o, {})) state.SkipWithError("open failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.Sealed.size()));
}
BENCHMARK(BM_EncryptedOpenDocument)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
