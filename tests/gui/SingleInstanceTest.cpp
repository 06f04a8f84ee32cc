/*
 * Checks how a second copy of the program finds running copies through sockets in a folder and
 * hands its files to one of them. A running copy is played by a server on its own thread, because
 * the test thread blocks while it waits for an answer. The host behind that server logs the
 * actions it is told to perform, and the tests compare this log with the answers. Well-formed
 * offers go through the peer objects, while malformed frames are written straight to the socket.
 */
#include "gui/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <mutex>

#include "tests/TestSupport.h"

namespace qm {
namespace {

// Log entries are added on the server's thread and read on the test's, so the mutex guards both.
// Session and State have no lock: set them before a TRunningCopy starts on this host. Queries such
// as SessionName are not logged, so an empty log means no action was taken, not that nothing was
// asked.
class TLoggingHost : public IInstanceHost {
public:
  std::string Session;
  int32_t State = 0;

  std::vector<std::string> Log() {
    std::lock_guard lock(FMutex);
    return FLog;
  }
  bool AnswersRequests() override { return true; }
  void RestoreAndBringToFront() override { Add("restore"); }
  void StartupDocument() override { Add("startup"); }
  bool CanTakeDocuments() override { return true; }
  bool OpenHandedFile(const std::string& path) override {
    Add("open " + path);
    return true;
  }
  int32_t WindowState() override { return State; }
  std::string SessionName() override { return Session; }
  void MinimizeApplication() override { Add("minimize"); }
  void BackToTray() override { Add("tray"); }

private:
  void Add(const std::string& s) {
    std::lock_guard lock(FMutex);
    FLog.push_back(s);
  }
  std::mutex FMutex;
  std::vector<std::string> FLog;
};

// A running copy: its server answers from a thread of its own while the test asks from this one.
class TRunningCopy {
public:
  // The server is created inside the call on FThread, so it belongs to that thread and its events
  // run there. Blocking until the call ends makes the captured references valid and lets the test
  // read Server and Listening at once. The thread must be started first, or the blocking call
  // would wait forever.
  TRunningCopy(TLoggingHost& host, const std::string& folder, const std::string& name) {
    FThread.start();
    FContext = new QObject;
    FContext->moveToThread(&FThread);
    QMetaObject::invokeMethod(
        FContext,
        [&] {
          Server = new TInstanceServer(host);
          Listening = Server->Listen(folder, name);
        },
        Qt::BlockingQueuedConnection);
  }
  // Server and FContext are deleted on the thread they live on, while its event loop still runs.
  // Only then is the loop ended and waited for, since a QThread must not be destroyed while
  // running.
  ~TRunningCopy() {
    QMetaObject::invokeMethod(
        FContext,
        [this] {
          delete Server;
          delete FContext;
        },
        Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
  }
  // Changes the function on the server's thread, so it cannot be swapped while that thread is
  // handling a connection.
  void SetPeerUid(TPeerUidFunction fn) {
    QMetaObject::invokeMethod(FContext, [&] { Server->SetPeerUidFunction(fn); }, Qt::BlockingQueuedConnection);
  }
  TInstanceServer* Server = nullptr;
  bool Listening = false;

private:
  QThread FThread;
  QObject* FContext;
};

// The pointers are borrowed: the vector of peers must outlive the result.
std::vector<IInstancePeer*> Pointers(const std::vector<std::unique_ptr<TInstancePeer>>& peers) {
  std::vector<IInstancePeer*> out;
  for (const auto& p : peers) out.push_back(p.get());
  return out;
}

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    chmod(Dir.Path.c_str(), 0700);
    File = Dir / "a.rtf";
    test::WriteAll(File, "{\\rtf1 a}");
  }
  // One raw request frame; the answer, or -1 when the connection ended without one.
  int32_t Raw(const std::string& socketPath, const std::string& frame) {
    QLocalSocket s;
    s.connectToServer(QString::fromStdString(socketPath));
    // Returns -2, apart from the -1 of a dropped connection, so a failed connect cannot pass for a
    // refusal.
    if (!s.waitForConnected(1000)) return -2;
    s.write(frame.data(), static_cast<qint64>(frame.size()));
    s.waitForBytesWritten(1000);
    // A stream may deliver the four answer bytes in pieces, so they are gathered until complete;
    // bytes already buffered are taken before waiting for more.
    QByteArray answer;
    while (answer.size() < 4 && (s.bytesAvailable() > 0 || s.waitForReadyRead(1000))) answer += s.read(4 - answer.size());
    return answer.size() == 4 ? DecodeInstanceAnswer(answer.toStdString()) : -1;
  }

  test::TTestFolder Dir{"qm-instance"};
  std::string File;
  TLoggingHost Host;
};

TEST_F(SingleInstanceTest, SecondCopyHandsItsFileToTheFirstOfItsSession) {
  TLoggingHost other;
  other.Session = "work";
  // The hosts are declared before the copies that use them, so they are destroyed after the
  // servers have stopped.
  TRunningCopy work(other, Dir.Path, "instance-1");
  TRunningCopy plain(Host, Dir.Path, "instance-2");
  ASSERT_TRUE(work.Listening && plain.Listening);

  auto peers = RunningCopies(Dir.Path);
  ASSERT_EQ(peers.size(), 2u);
  ASSERT_TRUE(OfferWorkToRunningCopy(Pointers(peers), {1, {File}, "", false}));
  EXPECT_EQ(Host.Log(), (std::vector<std::string>{"restore", "open " + File}));
  EXPECT_TRUE(other.Log().empty());

  // Another session name: nobody takes the work.
  EXPECT_FALSE(OfferWorkToRunningCopy(Pointers(peers), {1, {File}, "third", false}));
  EXPECT_EQ(Host.Log().size(), 2u);
}

TEST_F(SingleInstanceTest, BadRequestsAndOtherUsersAreRefused) {
  TRunningCopy copy(Host, Dir.Path, "instance-1");
  ASSERT_TRUE(copy.Listening);
  const std::string socket = copy.Server->SocketPath();
  std::string badNumber = EncodeInstanceRequest({irWindowState, {}});
  // Starts from a well-formed frame, so the overwritten byte is the only thing wrong with it.
  badNumber[4] = 9;
  EXPECT_EQ(Raw(socket, badNumber), 0);
  // The file exists in the test folder, but a bare name is refused.
  EXPECT_EQ(Raw(socket, EncodeInstanceRequest({irOpen, "a.rtf"})), 0);
  EXPECT_EQ(Raw(socket, EncodeInstanceRequest({irOpen, Dir / "missing.rtf"})), 0);
  EXPECT_EQ(Raw(socket, "not a request at all"), 0);
  EXPECT_TRUE(Host.Log().empty());
  EXPECT_EQ(Raw(socket, EncodeInstanceRequest({irOpen, File})), 1);
  EXPECT_EQ(Host.Log().size(), 1u);

  // A peer of another user is cut off before it is heard.
  copy.SetPeerUid([](int) { return std::optional<uid_t>(geteuid() + 1); });
  // The same frame was answered with 1 above, so the changed user id alone causes the cut.
  EXPECT_EQ(Raw(socket, EncodeInstanceRequest({irOpen, File})), -1);
  EXPECT_EQ(Host.Log().size(), 1u);
}

TEST_F(SingleInstanceTest, ACopyThatDoesNotAnswerIsNotWaitedOn) {
  // Listens but never answers: this thread does not run its events while the peer waits.
  QLocalServer hung;
  // The kernel completes connections to a listening socket before the process accepts them, so
  // this copy looks alive and only its answer is missing.
  ASSERT_TRUE(hung.listen(QString::fromStdString(Dir / "instance-7")));
  // The socket of a copy that is gone is cleared away.
  {
    // Binding creates the socket file and closing the descriptor does not remove it, which leaves
    // what a crashed copy would leave.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string gone = Dir / "instance-8";
    // Strictly less, so that a zero byte of the cleared address still ends the path.
    ASSERT_LT(gone.size(), sizeof addr.sun_path);
    gone.copy(addr.sun_path, gone.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    test::WriteAll(Dir / "instance-9", "");  // not a socket: ignored
  }
  auto peers = RunningCopies(Dir.Path, {}, 300);
  // Only instance-7 is left: instance-8 has no listener and instance-9 is a plain file.
  ASSERT_EQ(peers.size(), 1u);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(peers[0]->Send({irWindowState, {}}).has_value());
  EXPECT_LT(clock.elapsed(), 1000);
  clock.restart();
  EXPECT_FALSE(peers[0]->Send({irWindowState, {}}).has_value());
  EXPECT_LT(clock.elapsed(), 50);  // not asked again
  EXPECT_NE(access((Dir / "instance-8").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace qm
