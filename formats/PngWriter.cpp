/*
 * Builds a complete PNG in memory: signature, header chunk, compressed pixel data in one or more
 * IDAT chunks, end chunk. EncodePng makes one pass over the rows, tries the filters on each and
 * feeds the cheapest result to a single zlib stream. The stream's output gathers in a fixed buffer
 * that becomes an IDAT chunk whenever it fills. A zlib failure gives an empty vector, never a
 * partial file.
 */
#include "formats/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

namespace qm {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Size of the output buffer, and so the most data one IDAT chunk carries: 1,048,576 bytes.
constexpr size_t kMaxIdat = 1 << 20;

// PNG numbers have their high byte first: 800 is written as 00 00 03 20.
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void PutChunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
  PutBE32(out, static_cast<uint32_t>(data.size()));
  // The length counts the data only, while the checksum covers type and data but not the length,
  // so start is taken after the length is out.
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32_z(crc, out.data() + start, out.size() - start);
  PutBE32(out, static_cast<uint32_t>(crc));
}

// Ties must go to a, then b, then c, because a PNG decoder repeats the same choice. For a=100,
// b=110, c=105 the estimate p is 105, the distances are 5, 5 and 0, and c is taken.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Filters row (prev the row above, all zero for the first) with filter type 0..4 into out.
void FilterRow(int type, const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    // The neighbours are whole pixels away, so the first bpp bytes have none on the left and count
    // it as 0.
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    int pred = 0;
    switch (type) {
      case 1: pred = a; break;
      case 2: pred = b; break;
      case 3: pred = (a + b) / 2; break;
      case 4: pred = Paeth(a, b, c); break;
      default: break;
    }
    // The difference wraps modulo 256: 5 minus a prediction of 250 is stored as 11, and the
    // decoder's 11 + 250 wraps back to 5.
    out[i] = static_cast<uint8_t>(row[i] - pred);
  }
}

// The sum of the filtered bytes taken as signed: the usual guess at which filter packs best.
uint64_t Cost(const uint8_t* data, size_t n) {
  uint64_t sum = 0;
  // 0xFF counts as 1 and not as 255, so small steps down cost as little as small steps up.
  for (size_t i = 0; i < n; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(data[i])));
  return sum;
}

}  // namespace

std::vector<uint8_t> EncodePng(const TBitmap& bitmap, int level) {
  if (bitmap.Empty()) return {};
  level = std::clamp(level, 0, 9);
  // One pixel that is not fully opaque is enough to make the whole file RGBA.
  const bool alpha = std::any_of(bitmap.Pixels.begin(), bitmap.Pixels.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
  const size_t bpp = alpha ? 4 : 3;
  const size_t width = static_cast<size_t>(bitmap.Width);
  const size_t rowBytes = width * bpp;

  std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, static_cast<uint32_t>(bitmap.Width));
  PutBE32(ihdr, static_cast<uint32_t>(bitmap.Height));
  ihdr.push_back(8);                          // bit depth
  ihdr.push_back(alpha ? 6 : 2);              // colour type: RGBA or RGB
  ihdr.insert(ihdr.end(), {0, 0, 0});         // deflate, adaptive filtering, no interlace
  PutChunk(out, "IHDR", ihdr);

  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) return {};
  std::vector<uint8_t> idat(kMaxIdat);
  z.next_out = idat.data();
  z.avail_out = static_cast<uInt>(idat.size());
  auto flushIdat = [&]() {
    // Also called once after the stream has ended, for the part of the buffer still unwritten; an
    // empty buffer makes no chunk.
    const size_t used = idat.size() - z.avail_out;
    if (used > 0) PutChunk(out, "IDAT", std::span<const uint8_t>(idat.data(), used));
    z.next_out = idat.data();
    z.avail_out = static_cast<uInt>(idat.size());
  };
  // Feeds bytes to the stream, writing an IDAT chunk each time the output buffer fills.
  auto feed = [&](const uint8_t* data, size_t n, int flush) -> bool {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(n);
    for (;;) {
      const int rc = deflate(&z, flush);
      // Other codes are no failure here: after a flush with no input left, deflate may only report
      // that it had nothing to do.
      if (rc == Z_STREAM_ERROR) return false;
      // A full buffer may hide more pending output, so deflate runs again even when the input is
      // used up.
      if (z.avail_out == 0) {
        flushIdat();
        continue;
      }
      if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_in == 0) return true;
    }
  };

  // line has one byte more than a row: the filter type comes before the row's bytes.
  std::vector<uint8_t> row(rowBytes), prev(rowBytes, 0), line(1 + rowBytes), trial(rowBytes);
  bool ok = true;
  for (int32_t y = 0; y < bitmap.Height && ok; ++y) {
    const uint32_t* src = bitmap.Pixels.data() + static_cast<size_t>(y) * width;
    uint8_t* d = row.data();
    for (size_t x = 0; x < width; ++x) {
      const uint32_t p = src[x];
      *d++ = static_cast<uint8_t>(p >> 16);
      *d++ = static_cast<uint8_t>(p >> 8);
      *d++ = static_cast<uint8_t>(p);
      if (alpha) *d++ = static_cast<uint8_t>(p >> 24);
    }
    // Without compression filters gain nothing; otherwise the filter with the least cost.
    line[0] = 0;
    std::memcpy(line.data() + 1, row.data(), rowBytes);
    if (level > 0) {
      uint64_t best = Cost(row.data(), rowBytes);
      for (int type = 1; type <= 4; ++type) {
        FilterRow(type, row.data(), prev.data(), rowBytes, bpp, trial.data());
        const uint64_t cost = Cost(trial.data(), rowBytes);
        // Strictly less, so on a tie the lower filter type stays.
        if (cost < best) {
          best = cost;
          line[0] = static_cast<uint8_t>(type);
          std::memcpy(line.data() + 1, trial.data(), rowBytes);
        }
      }
    }
    ok = feed(line.data(), line.size(), Z_NO_FLUSH);
    // The unfiltered row becomes the row above for the next one; the old prev is overwritten.
    row.swap(prev);
  }
  if (ok) ok = feed(nullptr, 0, Z_FINISH);
  // Comes before the test of ok so that zlib's memory is released on failure too. The output
  // counters in z stay readable for the last flush.
  deflateEnd(&z);
  if (!ok) return {};
  flushIdat();
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace qm
