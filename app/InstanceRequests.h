// Requests between running copies of the program: their wire form, the checks a request must
// pass before it is carried out, the answers of a running copy and the hand-over of a new copy's
// work to a running one. The transport (a local socket per copy) lives in gui/SingleInstance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum TInstanceRequestKind : int32_t {
  irRestore = 0,            // restore from the tray and come to the front
  irStartupDocument = 1,    // create the start-up document if none is open
  irCanTakeDocuments = 2,   // 1 when documents may be handed over
  irOpen = 3,               // open the file named by the text
  irOpenPrintClose = 4,     // open, print and close the file named by the text
  irWindowState = 5,        // 2 in the tray, 1 minimised, 0 otherwise
  irSessionName = 6,        // 1 when the text is this copy's session name
  irMinimize = 7,
  irBackToTray = 8
};
inline constexpr int32_t kInstanceRequestCount = 9;
// Longest text of a request (a file name or a session name).
inline constexpr size_t kMaxInstanceRequestText = 4096;

struct TInstanceRequest {
  int32_t Request = 0;
  std::string Text;
  bool operator==(const TInstanceRequest&) const = default;
};

// Frame: "QMIR", the request byte, the text length (32-bit little-endian), the text.
inline constexpr size_t kInstanceRequestHeaderSize = 9;
std::string EncodeInstanceRequest(const TInstanceRequest& r);

enum class TDecodeStatus { NeedMore, Ok, Invalid };
// Reads one frame from the front of data; `used` is its size when Ok. A wrong signature, a request
// number outside 0..8 or a text longer than kMaxInstanceRequestText is Invalid at once.
TDecodeStatus DecodeInstanceRequest(std::string_view data, TInstanceRequest& out, size_t& used);

// The answer: a 32-bit little-endian number.
inline constexpr size_t kInstanceAnswerSize = 4;
std::string EncodeInstanceAnswer(int32_t answer);
int32_t DecodeInstanceAnswer(std::string_view data);  // data holds at least 4 bytes

// Whether a request may be carried out: a known number; requests 3 and 4 name an existing regular
// file by an absolute path; no text holds a zero byte.
bool CheckInstanceRequest(const TInstanceRequest& r);

// What a running copy does for the requests of others.
class IInstanceHost {
public:
  virtual ~IInstanceHost() = default;
  // False while shutting down, in an emergency or printing files given at start-up.
  virtual bool AnswersRequests() = 0;
  virtual void RestoreAndBringToFront() = 0;
  virtual void StartupDocument() = 0;
  virtual bool CanTakeDocuments() = 0;
  // Opens a file handed over; true when it is opened or queued for opening.
  virtual bool OpenHandedFile(const std::string& path) = 0;
  virtual int32_t WindowState() = 0;
  virtual std::string SessionName() = 0;
  virtual void MinimizeApplication() = 0;
  virtual void BackToTray() = 0;
};

// The answer of a running copy; 0 for a request that fails CheckInstanceRequest. Printing (4) is
// not offered yet and answers 0.
int32_t AnswerInstanceRequest(IInstanceHost& host, const TInstanceRequest& r);

// Another running copy as seen by a new one.
class IInstancePeer {
public:
  virtual ~IInstancePeer() = default;
  // The answer, or nothing when the copy did not answer in time (it is not asked again).
  virtual std::optional<int32_t> Send(const TInstanceRequest& r) = 0;
};

// Search kinds: 0 the first copy; 1 and 3 the first that can take documents; 2 and 4 the first
// minimised to the tray. Only copies of the same session name count.
IInstancePeer* FindRunningCopy(std::span<IInstancePeer* const> peers, int searchKind, const std::string& sessionName);

struct TWorkOffer {
  int RunMode = 0;  // 0 no files, 1 files to open, 2 files to print
  std::vector<std::string> Files;  // absolute paths
  std::string SessionName;
  bool DontCreateNewDoc = false;
};
// Start-up: hands the work to a running copy of the same session; true when one took it (this
// copy then ends).
bool OfferWorkToRunningCopy(std::span<IInstancePeer* const> peers, const TWorkOffer& offer);

// A file name of the command line as an absolute path (relative to `folder`), "." and ".." parts
// and repeated slashes removed; the path as it is when it is absolute already and clean.
std::string AbsoluteFileName(const std::string& name, const std::string& folder);

}  // namespace qm
