/*
 * Checks how a newly started copy of the program hands its work to one that already runs. The
 * tests go from the bytes upward: framing a request, checking its contents, answering it, and
 * choosing which copy gets the work. TFakeHost stands for the running program and logs what it is
 * told to do. TFakePeer passes requests straight to AnswerInstanceRequest on such a host, so
 * OfferWorkToRunningCopy is tested together with the real answering code and without a second
 * process.
 */
#include "app/InstanceRequests.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "tests/TestSupport.h"

namespace qm {
namespace {

TEST(InstanceRequestsTest, FramesRoundTripAndBadFramesAreRefusedEarly) {
  const TInstanceRequest r{irOpen, "/home/ann/a b.rtf"};
  // Two frames back to back, as a stream may deliver them: the decoder must take the first alone
  // and report in `used` where the second begins.
  const std::string wire = EncodeInstanceRequest(r) + EncodeInstanceRequest({irWindowState, {}});
  TInstanceRequest out;
  size_t used = 0;
  // Every prefix of a good frame waits for more.
  for (size_t n = 0; n < EncodeInstanceRequest(r).size(); ++n)
    EXPECT_EQ(DecodeInstanceRequest(std::string_view(wire).substr(0, n), out, used), TDecodeStatus::NeedMore) << n;
  ASSERT_EQ(DecodeInstanceRequest(wire, out, used), TDecodeStatus::Ok);
  EXPECT_EQ(out, r);
  // The view is cut with the old value of `used` before the call stores a new one, so the same
  // variable can serve as input and output.
  ASSERT_EQ(DecodeInstanceRequest(std::string_view(wire).substr(used), out, used), TDecodeStatus::Ok);
  EXPECT_EQ(out.Request, irWindowState);

  std::string badNumber = EncodeInstanceRequest({0, {}});
  // The byte at index 4 holds the request number, so five bytes are enough to refuse the unknown
  // number 9.
  badNumber[4] = 9;
  std::string tooLong = EncodeInstanceRequest({irOpen, {}});
  // The length is stored low byte first from index 5: the bytes 01 10 read as 0x1001.
  tooLong[6] = 0x10;  // length 0x1001, one above the limit
  tooLong[5] = 1;
  // Each frame is cut right after the bytes that show the fault. The answer must be Invalid and
  // not NeedMore, or the receiver would go on waiting for the rest of a frame that can't become
  // good.
  for (const std::string& bad : {std::string("XMIR"), badNumber.substr(0, 5), tooLong.substr(0, 9)})
    EXPECT_EQ(DecodeInstanceRequest(bad, out, used), TDecodeStatus::Invalid) << bad;
  // A negative answer must keep its sign on the way through the bytes.
  EXPECT_EQ(DecodeInstanceAnswer(EncodeInstanceAnswer(-2)), -2);
}

TEST(InstanceRequestsTest, OnlyExistingAbsoluteFilesAndKnownNumbersPass) {
  test::TTestFolder dir;
  // The file is really created, because the check depends on the disk: a missing file and a folder
  // are both refused though their paths are absolute.
  const std::string file = dir / "a.rtf";
  test::WriteAll(file, "{\\rtf1 a}");
  // In the row with a zero inside the name, the zero is added as std::string(1, '\0'); written in
  // a literal it would end the text there and the row would test a different name.
  struct TCase {
    TInstanceRequest Request;
    bool Ok;
  } cases[] = {
      {{irOpen, file}, true},
      {{irOpen, "a.rtf"}, false},          // relative
      {{irOpen, dir / "missing.rtf"}, false},
      {{irOpen, dir.Path}, false},         // a folder
      {{irOpen, ""}, false},
      {{irOpen, file + std::string(1, '\0') + "x"}, false},
      {{irOpenPrintClose, "rel.rtf"}, false},
      {{irSessionName, "any name"}, true},
      {{-1, {}}, false},
      {{9, {}}, false},
      {{irSessionName, std::string(kMaxInstanceRequestText + 1, 'x')}, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(CheckInstanceRequest(c.Request), c.Ok) << c.Request.Request << " " << c.Request.Text;
}

// Stands in for the running program. The public fields set its state, and Log keeps the actions in
// call order, so a test can check both what was done and in what order.
class TFakeHost : public IInstanceHost {
public:
  bool Answering = true;
  bool CanTake = true;
  int32_t State = 0;
  std::string Session;
  std::vector<std::string> Log;

  bool AnswersRequests() override { return Answering; }
  void RestoreAndBringToFront() override { Log.push_back("restore"); }
  void StartupDocument() override { Log.push_back("startup"); }
  bool CanTakeDocuments() override { return CanTake; }
  // Reports success for any path, so a refused file shows up as a path missing from the log.
  bool OpenHandedFile(const std::string& path) override {
    Log.push_back("open " + path);
    return true;
  }
  int32_t WindowState() override { return State; }
  std::string SessionName() override { return Session; }
  void MinimizeApplication() override { Log.push_back("minimize"); }
  void BackToTray() override { Log.push_back("tray"); }
};

TEST(InstanceRequestsTest, RunningCopyAnswers) {
  test::TTestFolder dir;
  const std::string file = dir / "a.rtf";
  test::WriteAll(file, "x");
  TFakeHost host;
  host.Session = "work";
  host.State = 2;
  EXPECT_EQ(AnswerInstanceRequest(host, {irSessionName, "work"}), 1);
  // Session names are compared with case: "Work" is not "work".
  EXPECT_EQ(AnswerInstanceRequest(host, {irSessionName, "Work"}), 0);
  EXPECT_EQ(AnswerInstanceRequest(host, {irWindowState, {}}), 2);
  EXPECT_EQ(AnswerInstanceRequest(host, {irOpen, file}), 1);
  EXPECT_EQ(AnswerInstanceRequest(host, {irOpen, "a.rtf"}), 0);
  EXPECT_EQ(AnswerInstanceRequest(host, {irOpenPrintClose, file}), 0);
  // One entry after three requests with a file: the relative path and irOpenPrintClose got 0 and
  // never reached the host.
  EXPECT_EQ(host.Log, std::vector<std::string>{"open " + file});
  // A host that does not answer gives 0 even to the requests that got 1 above, and the log does
  // not grow.
  host.Answering = false;
  EXPECT_EQ(AnswerInstanceRequest(host, {irSessionName, "work"}), 0);
  EXPECT_EQ(AnswerInstanceRequest(host, {irOpen, file}), 0);
  EXPECT_EQ(host.Log.size(), 1u);
}

// A peer that answers through a fake host, or never (a copy that hangs).
class TFakePeer : public IInstancePeer {
public:
  explicit TFakePeer(TFakeHost* host) : Host(host) {}
  TFakeHost* Host;
  std::vector<int32_t> Requests;
  // No answer is std::nullopt, which is different from an answer of 0. The request is recorded
  // first, so even a peer that hangs shows how often it was asked.
  std::optional<int32_t> Send(const TInstanceRequest& r) override {
    Requests.push_back(r.Request);
    if (!Host) return std::nullopt;
    return AnswerInstanceRequest(*Host, r);
  }
};

TEST(InstanceRequestsTest, WorkGoesToACopyOfTheSameSession) {
  test::TTestFolder dir;
  const std::string a = dir / "a.rtf", b = dir / "b.rtf";
  test::WriteAll(a, "x");
  test::WriteAll(b, "x");
  TFakeHost other, busy, mine;
  other.Session = "other";
  busy.CanTake = false;
  TFakePeer hung(nullptr), p1(&other), p2(&busy), p3(&mine);
  // The suitable copy comes last, so the offer has to get past one that hangs, one with another
  // session name and one that can't take documents.
  IInstancePeer* peers[] = {&hung, &p1, &p2, &p3};

  TWorkOffer offer{1, {a, b}, "", false};
  ASSERT_TRUE(OfferWorkToRunningCopy(peers, offer));
  // The window is restored once, before the first file, and the files are opened in the order
  // given.
  EXPECT_EQ(mine.Log, (std::vector<std::string>{"restore", "open " + a, "open " + b}));
  EXPECT_TRUE(other.Log.empty());
  EXPECT_TRUE(busy.Log.empty());
  EXPECT_EQ(hung.Requests.size(), 1u);  // asked once, then passed over

  // Another session name finds no copy; the new copy runs on its own.
  offer.SessionName = "third";
  EXPECT_FALSE(OfferWorkToRunningCopy(peers, offer));

  // Without files only a copy in the tray takes the start-up work.
  mine.Log.clear();
  TWorkOffer none{0, {}, "", false};
  EXPECT_FALSE(OfferWorkToRunningCopy(peers, none));
  // The same offer was refused with state 0; state 2 is the one that counts as being in the tray.
  mine.State = 2;
  EXPECT_TRUE(OfferWorkToRunningCopy(peers, none));
  EXPECT_EQ(mine.Log, (std::vector<std::string>{"restore", "startup"}));
}

TEST(InstanceRequestsTest, AbsoluteFileNames) {
  EXPECT_EQ(AbsoluteFileName("a.rtf", "/home/ann"), "/home/ann/a.rtf");
  // ".." removes "ann", while the empty part between the slashes and "." add nothing, which leaves
  // /home/b/c.rtf.
  EXPECT_EQ(AbsoluteFileName("../b//./c.rtf", "/home/ann/"), "/home/b/c.rtf");
  // An absolute name ignores the folder, and a ".." too many stops at the root.
  EXPECT_EQ(AbsoluteFileName("/x/../../y", "/home"), "/y");
}

}  // namespace
}  // namespace qm
