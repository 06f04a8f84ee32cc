/*
 * Carries requests from a newly started copy to a running one and works out the answers. One side
 * encodes a request into a frame and the other decodes it, checks it and passes it to its host,
 * which yields one number. The starting side uses the same requests to pick a suitable peer, bring
 * it to the front and hand over its files. A missing answer and a refusal both count as 0 there.
 */
#include "app/InstanceRequests.h"

#include <sys/stat.h>

#include <algorithm>

namespace qm {

namespace {

constexpr std::string_view kSignature = "QMIR";

void PutUint32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetUint32(std::string_view data, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(data[at + static_cast<size_t>(i)]);
  return v;
}

bool NamesExistingFile(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// irOpen with the text "/a" becomes 11 bytes: "QMIR", 3, then 2, 0, 0, 0, then the two characters.
std::string EncodeInstanceRequest(const TInstanceRequest& r) {
  std::string out(kSignature);
  out.push_back(static_cast<char>(static_cast<uint8_t>(r.Request)));
  PutUint32(out, static_cast<uint32_t>(r.Text.size()));
  out += r.Text;
  return out;
}

// Can be called again as bytes arrive: out and used are set only on Ok. The signature is compared
// over the bytes present, so "QM" asks for more while "QX" is Invalid at once.
TDecodeStatus DecodeInstanceRequest(std::string_view data, TInstanceRequest& out, size_t& used) {
  const size_t sig = std::min(data.size(), kSignature.size());
  if (data.substr(0, sig) != kSignature.substr(0, sig)) return TDecodeStatus::Invalid;
  if (data.size() > kSignature.size() && static_cast<uint8_t>(data[4]) >= kInstanceRequestCount)
    return TDecodeStatus::Invalid;
  if (data.size() < kInstanceRequestHeaderSize) return TDecodeStatus::NeedMore;
  const uint32_t length = GetUint32(data, 5);
  // The limit is tested before waiting for the text, so an oversized length cannot make the caller
  // collect bytes for it.
  if (length > kMaxInstanceRequestText) return TDecodeStatus::Invalid;
  // The header is known to be complete here, so the subtraction cannot wrap below zero.
  if (data.size() - kInstanceRequestHeaderSize < length) return TDecodeStatus::NeedMore;
  out.Request = static_cast<uint8_t>(data[4]);
  out.Text.assign(data.substr(kInstanceRequestHeaderSize, length));
  used = kInstanceRequestHeaderSize + length;
  return TDecodeStatus::Ok;
}

std::string EncodeInstanceAnswer(int32_t answer) {
  std::string out;
  PutUint32(out, static_cast<uint32_t>(answer));
  return out;
}

int32_t DecodeInstanceAnswer(std::string_view data) { return static_cast<int32_t>(GetUint32(data, 0)); }

bool CheckInstanceRequest(const TInstanceRequest& r) {
  if (r.Request < 0 || r.Request >= kInstanceRequestCount) return false;
  if (r.Text.size() > kMaxInstanceRequestText || r.Text.find('\0') != std::string::npos) return false;
  // The file is looked up on each check, so the result holds only for that moment.
  if (r.Request == irOpen || r.Request == irOpenPrintClose) return NamesExistingFile(r.Text);
  return true;
}

int32_t AnswerInstanceRequest(IInstanceHost& host, const TInstanceRequest& r) {
  // The check comes first, so the host never sees a malformed request.
  if (!CheckInstanceRequest(r) || !host.AnswersRequests()) return 0;
  switch (r.Request) {
    case irRestore: host.RestoreAndBringToFront(); return 0;
    case irStartupDocument: host.StartupDocument(); return 0;
    case irCanTakeDocuments: return host.CanTakeDocuments() ? 1 : 0;
    case irOpen: return host.OpenHandedFile(r.Text) ? 1 : 0;
    case irOpenPrintClose: return 0;  // printing comes later
    case irWindowState: return host.WindowState();
    case irSessionName: return host.SessionName() == r.Text ? 1 : 0;
    case irMinimize: host.MinimizeApplication(); return 0;
    case irBackToTray: host.BackToTray(); return 0;
    default: return 0;
  }
}

IInstancePeer* FindRunningCopy(std::span<IInstancePeer* const> peers, int searchKind, const std::string& sessionName) {
  for (IInstancePeer* peer : peers) {
    if (!peer) continue;
    // Each peer must confirm the session name before it is asked anything else; no answer counts
    // as no match.
    if (peer->Send({irSessionName, sessionName}).value_or(0) != 1) continue;
    switch (searchKind) {
      case 0: return peer;
      case 1:
      case 3:
        if (peer->Send({irCanTakeDocuments, {}}).value_or(0) != 0) return peer;
        break;
      case 2:
      case 4:
        if (peer->Send({irWindowState, {}}).value_or(0) == 2) return peer;
        break;
      // An unknown search kind ends the search at the first copy with a matching name.
      default: return nullptr;
    }
  }
  return nullptr;
}

bool OfferWorkToRunningCopy(std::span<IInstancePeer* const> peers, const TWorkOffer& offer) {
  // Without files only a copy in the tray will do; with files the copy must be able to take
  // documents.
  const int kind = offer.RunMode == 0 ? 2 : offer.RunMode == 1 ? 1 : 3;
  IInstancePeer* peer = FindRunningCopy(peers, kind, offer.SessionName);
  if (!peer) return false;
  // Read before irRestore, which would change it; the state is needed below to put the window back
  // after a print job.
  const int32_t state = peer->Send({irWindowState, {}}).value_or(0);
  peer->Send({irRestore, {}});
  if (offer.RunMode != 0) {
    const int32_t request = offer.RunMode == 1 ? irOpen : irOpenPrintClose;
    for (const std::string& file : offer.Files) peer->Send({request, file});
  }
  if (offer.RunMode == 2) {
    // A copy that was minimised or in the tray returns there; one with state 0 stays in front.
    if (state == 1) peer->Send({irMinimize, {}});
    if (state == 2) peer->Send({irBackToTray, {}});
  }
  if (offer.RunMode == 0 && !offer.DontCreateNewDoc) peer->Send({irStartupDocument, {}});
  return true;
}

// Works on the text alone: nothing is looked up on disk and symbolic links are not resolved.
// "../x//y" in "/home/u" gives "/home/x/y".
std::string AbsoluteFileName(const std::string& name, const std::string& folder) {
  const std::string whole = !name.empty() && name.front() == '/' ? name : folder + "/" + name;
  // The parts are views into whole, which must stay unchanged until the result is built.
  std::vector<std::string_view> parts;
  std::string_view rest = whole;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root is dropped, so the result cannot climb above "/".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

}  // namespace qm
