// The channel between running copies of the program: each copy listens on a local socket of its
// own ("instance-<pid>") in the user's private runtime folder; a new copy asks each of them, one
// request per connection. Only peers of the same user are answered.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/InstanceRequests.h"

class QLocalServer;
class QLocalSocket;

namespace qm {

// The user id of the process at the other end of a connected local socket; nothing when unknown.
std::optional<uid_t> PeerUidOf(int fd);
using TPeerUidFunction = std::function<std::optional<uid_t>(int fd)>;

// The folder of the sockets: the program's private temporary folder; "" when there is none.
std::string InstanceFolder();

class TInstanceServer : public QObject {
  Q_OBJECT
public:
  explicit TInstanceServer(IInstanceHost& host, QObject* parent = nullptr);
  ~TInstanceServer() override;

  // Listens at folder + "instance-" + the process id (or the given name); false when it cannot.
  bool Listen(const std::string& folder, const std::string& name = {});
  std::string SocketPath() const { return FPath; }
  // Tests put another user id in.
  void SetPeerUidFunction(TPeerUidFunction fn) { FPeerUid = std::move(fn); }

private:
  void OnNewConnection();
  void OnReadyRead(QLocalSocket* socket);

  IInstanceHost& FHost;
  QLocalServer* FServer = nullptr;
  std::string FPath;
  TPeerUidFunction FPeerUid;
};

// A running copy seen through its socket. Each request gets timeoutMs in all; a copy that does not
// answer in time is not asked again.
class TInstancePeer : public IInstancePeer {
public:
  TInstancePeer(std::string path, int timeoutMs = 1000, TPeerUidFunction peerUid = {});
  std::optional<int32_t> Send(const TInstanceRequest& r) override;
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
  int FTimeoutMs;
  TPeerUidFunction FPeerUid;
  bool FDead = false;
};

// The other copies' sockets in the folder, oldest process first; sockets left by copies that are
// gone are removed.
std::vector<std::unique_ptr<TInstancePeer>> RunningCopies(const std::string& folder, const std::string& ownPath = {},
                                                          int timeoutMs = 1000);

}  // namespace qm
