// Bytes another copy of the program sends through the instance socket: frames are decoded from the
// stream as it arrives (whole, and one byte at a time), every decoded request encodes back to the
// bytes it came from, and the checks that decide whether it is carried out take any request.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/InstanceRequests.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Decodes every frame of data, fed in pieces of `piece` bytes; returns the frames' requests.
std::string DecodeAll(std::string_view data, size_t piece) {
  std::string buffer, summary;
  for (size_t at = 0; at < data.size(); at += piece) {
    buffer.append(data.substr(at, piece));
    for (;;) {
      qm::TInstanceRequest r;
      size_t used = 0;
      const qm::TDecodeStatus s = qm::DecodeInstanceRequest(buffer, r, used);
      if (s == qm::TDecodeStatus::NeedMore) break;
      if (s == qm::TDecodeStatus::Invalid) return summary + "!";
      Check(used >= qm::kInstanceRequestHeaderSize && used <= buffer.size());
      Check(qm::EncodeInstanceRequest(r) == buffer.substr(0, used));
      Check(r.Request >= 0 && r.Request < qm::kInstanceRequestCount && r.Text.size() <= qm::kMaxInstanceRequestText);
      qm::CheckInstanceRequest(r);
      summary += std::to_string(r.Request) + ":" + r.Text + "\n";
      buffer.erase(0, used);
    }
  }
  return summary;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string whole = DecodeAll(bytes, size ? size : 1);
  Check(DecodeAll(bytes, 1) == whole);
  if (size >= qm::kInstanceAnswerSize) {
    const int32_t answer = qm::DecodeInstanceAnswer(bytes);
    Check(qm::DecodeInstanceAnswer(qm::EncodeInstanceAnswer(answer)) == answer);
  }
  return 0;
}
