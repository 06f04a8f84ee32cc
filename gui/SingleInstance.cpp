/*
 * Lets running copies of a program find each other and exchange one request and one answer over
 * local sockets in a common folder. The server binds a socket, drops connections from another user
 * id, waits until a whole request has arrived, lets the host answer it and disconnects. The client
 * scans the folder, probes the sockets it finds and wraps those that accept in peers, whose Send
 * opens a new connection per request. Client calls block up to a timeout; the server runs from Qt
 * signals and needs an event loop.
 */
#include "gui/SingleInstance.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "platform/TempFiles.h"

namespace qm {

namespace {

constexpr const char* kSocketPrefix = "instance-";
// A connection that has not sent a whole request by then is dropped.
constexpr int kServerIdleMs = 2000;

QString PathString(const std::string& path) { return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())); }

// An unknown user id counts as a different user, so a failed lookup refuses the connection.
bool SameUser(const TPeerUidFunction& peerUid, qintptr fd) {
  const std::optional<uid_t> uid = peerUid ? peerUid(static_cast<int>(fd)) : PeerUidOf(static_cast<int>(fd));
  return uid && *uid == geteuid();
}

}  // namespace

std::optional<uid_t> PeerUidOf(int fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return std::nullopt;
  return cred.uid;
}

// An exception becomes "", which Listen and RunningCopies both take as having no folder.
std::string InstanceFolder() {
  try {
    return TempFolder();
  } catch (...) {
    return {};
  }
}

TInstanceServer::TInstanceServer(IInstanceHost& host, QObject* parent) : QObject(parent), FHost(host) {}

TInstanceServer::~TInstanceServer() {
  if (FServer) FServer->close();  // removes the socket file
}

bool TInstanceServer::Listen(const std::string& folder, const std::string& name) {
  if (folder.empty()) return false;
  // Folder "/run/x" and process id 4321 give "/run/x/instance-4321". A given name gets no prefix,
  // so RunningCopies finds it only if it starts with "instance-" itself.
  FPath = folder + (folder.back() == '/' ? "" : "/") + (name.empty() ? kSocketPrefix + std::to_string(getpid()) : name);
  // A socket of this name is left by a dead process whose id we now carry.
  QLocalServer::removeServer(PathString(FPath));
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer->listen(PathString(FPath))) {
    // Undoes the setup, so that SocketPath() is "" again and the destructor has nothing to close.
    delete FServer;
    FServer = nullptr;
    FPath.clear();
    return false;
  }
  chmod(FPath.c_str(), 0600);
  connect(FServer, &QLocalServer::newConnection, this, &TInstanceServer::OnNewConnection);
  return true;
}

void TInstanceServer::OnNewConnection() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    if (!SameUser(FPeerUid, socket->socketDescriptor())) {
      // The disconnected handler is not connected yet for this socket, so it has to be deleted
      // here.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context object: if it is deleted earlier, the call is dropped and
    // never uses a dead pointer. The time runs from acceptance, so bytes trickling in don't extend
    // it.
    QTimer::singleShot(kServerIdleMs, socket, [socket] { socket->abort(); });
  }
}

void TInstanceServer::OnReadyRead(QLocalSocket* socket) {
  // Peeking leaves the bytes buffered, so a partial request is decoded again from its start at the
  // next readyRead. The limit is the largest frame accepted.
  const QByteArray pending = socket->peek(static_cast<qint64>(kInstanceRequestHeaderSize + kMaxInstanceRequestText));
  TInstanceRequest request;
  size_t used = 0;
  const TDecodeStatus status =
      DecodeInstanceRequest(std::string_view(pending.constData(), static_cast<size_t>(pending.size())), request, used);
  if (status == TDecodeStatus::NeedMore) return;
  // A request that does not decode is answered with 0, without asking the host.
  int32_t answer = 0;
  if (status == TDecodeStatus::Ok) {
    socket->read(static_cast<qint64>(used));
    answer = AnswerInstanceRequest(FHost, request);
  }
  const std::string bytes = EncodeInstanceAnswer(answer);
  socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
  socket->flush();
  socket->disconnectFromServer();
}

TInstancePeer::TInstancePeer(std::string path, int timeoutMs, TPeerUidFunction peerUid)
    : FPath(std::move(path)), FTimeoutMs(timeoutMs), FPeerUid(std::move(peerUid)) {}

std::optional<int32_t> TInstancePeer::Send(const TInstanceRequest& r) {
  if (FDead) return std::nullopt;
  QElapsedTimer clock;
  clock.start();
  // One budget covers all steps: if connecting takes 300 of 1000 ms, writing gets at most 700. It
  // stops at 0 because Qt takes -1 as waiting without limit.
  auto left = [&] { return std::max<int>(0, FTimeoutMs - static_cast<int>(clock.elapsed())); };
  QLocalSocket socket;
  socket.connectToServer(PathString(FPath));
  // The user id is checked before anything is written, so another user's process never receives
  // the request.
  bool ok = socket.waitForConnected(left()) && SameUser(FPeerUid, socket.socketDescriptor());
  if (ok) {
    const std::string frame = EncodeInstanceRequest(r);
    socket.write(frame.data(), static_cast<qint64>(frame.size()));
    ok = socket.waitForBytesWritten(left());
  }
  QByteArray answer;
  while (ok && answer.size() < static_cast<qsizetype>(kInstanceAnswerSize)) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left())) ok = false;
    answer += socket.read(static_cast<qint64>(kInstanceAnswerSize) - answer.size());
  }
  socket.abort();
  // Refusal, timeout and a cut connection all end here with too few bytes, and each marks the peer
  // dead.
  if (answer.size() < static_cast<qsizetype>(kInstanceAnswerSize)) {
    FDead = true;
    return std::nullopt;
  }
  return DecodeInstanceAnswer(std::string_view(answer.constData(), kInstanceAnswerSize));
}

std::vector<std::unique_ptr<TInstancePeer>> RunningCopies(const std::string& folder, const std::string& ownPath,
                                                          int timeoutMs) {
  std::vector<std::pair<long, std::string>> found;
  if (folder.empty()) return {};
  const std::string dir = folder.back() == '/' ? folder : folder + "/";
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind(kSocketPrefix, 0) != 0) continue;
      const std::string path = dir + name;
      struct stat st {};
      // lstat does not follow links, so a symbolic link to a socket is passed over.
      if (path == ownPath || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) continue;
      char* end = nullptr;
      const long pid = std::strtol(name.c_str() + std::char_traits<char>::length(kSocketPrefix), &end, 10);
      // The number makes "instance-99" sort before "instance-1000", which text order would
      // reverse. A suffix that is not wholly a number, as in "instance-12a", counts as 0 and comes
      // first.
      found.emplace_back(end && *end == 0 ? pid : 0, path);
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::unique_ptr<TInstancePeer>> peers;
  for (const auto& [pid, path] : found) {
    QLocalSocket probe;
    probe.connectToServer(PathString(path));
    if (!probe.waitForConnected(timeoutMs)) {
      // Nobody listens: the socket of a copy that is gone.
      if (probe.error() == QLocalSocket::ConnectionRefusedError) unlink(path.c_str());
      continue;
    }
    probe.abort();
    peers.push_back(std::make_unique<TInstancePeer>(path, timeoutMs));
  }
  return peers;
}

}  // namespace qm
