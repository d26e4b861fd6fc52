#include "net/RigctlServer.h"

#include <poll.h>
#include <unistd.h>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

#include "net/RequestLines.h"
#include "net/RigctlSession.h"

namespace zarrikon {

namespace {

// What the system may hold of a client's answers beyond the program's own
// queue: small, so that a client that stops reading is noticed early.
constexpr int sendBufferBytes = 16 * 1024;
// Requests the socket reads ahead of the parser; more wait in the system,
// which then slows the sender down.
constexpr qint64 readAheadBytes = 16 * 1024;
// How long a closing connection may take to hand over its last answers
// before it is cut, so that a peer that reads nothing cannot hold its place.
constexpr int closeGraceMs = 5000;

}  // namespace

// One connection: its socket, its request lines and its protocol session.
class RigctlClient final : public QObject {
 public:
  RigctlClient(QTcpSocket* socket, rigctl::RigControl& rig, const RigctlServer::HoldBack& holdBack,
               std::function<void(RigctlClient*)> onGone)
      : socket_(socket),
        session_(rig),
        modelLock_(rig.core().lock()),
        holdBack_(holdBack),
        onGone_(std::move(onGone)) {
    socket_->setParent(this);
    socket_->setReadBufferSize(readAheadBytes);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, sendBufferBytes);
    // New bytes wait for the pass already queued, if any: one batch per pass.
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
      if (!resumeQueued_) serve();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &RigctlClient::gone);
    connect(socket_, &QTcpSocket::errorOccurred, this, &RigctlClient::gone);
  }

  // Serves up to requestsPerTurn requests; if more are waiting, comes back
  // for them on the next pass of the event loop. A line may hold several.
  void serve() {
    if (closing_) return;
    for (int served = 0; served < RigctlServer::requestsPerTurn; ++served) {
      if (rest_.empty()) {
        rigctl::RequestLines::Result result = lines_.next(line_);
        while (result == rigctl::RequestLines::Result::needMore && socket_->bytesAvailable() > 0) {
          lines_.append(socket_->read(static_cast<qint64>(lines_.room())).toStdString());
          result = lines_.next(line_);
        }
        if (result == rigctl::RequestLines::Result::needMore) return;
        if (result == rigctl::RequestLines::Result::tooLong) {
          send(rigctl::statusLine(rigctl::invalidArgument));
          close();
          return;
        }
        rest_ = line_;
      }
      if (holdBack_ && holdBack_()) {
        resumeAfter(RigctlServer::holdBackRetryMs);
        return;
      }
      // A request may read the model and then command it: all under the
      // model's lock, so that no tick on its own thread falls in between.
      std::unique_lock hold(modelLock_);
      const rigctl::Reply reply = session_.next(rest_);
      hold.unlock();
      send(reply.text);
      // The write may have found the connection gone.
      if (closing_) return;
      if (reply.close) {
        close();
        return;
      }
      if (socket_->bytesToWrite() > static_cast<qint64>(RigctlServer::maxPendingAnswerBytes)) {
        drop();
        return;
      }
    }
    resumeAfter(0);
  }

  // Whether the peer has closed or reset the connection, by what the system
  // knows now, before any event about it has come.
  bool peerGone() const {
    pollfd p{static_cast<int>(socket_->socketDescriptor()), POLLIN | POLLRDHUP, 0};
    if (p.fd < 0) return true;
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }

  // Ends the connection at once, whatever is still queued for it.
  void drop() {
    closing_ = true;
    socket_->abort();
    gone();
  }

 private:
  // Serves again after `ms` (0: on the next pass of the event loop), once.
  void resumeAfter(int ms) {
    if (resumeQueued_) return;
    resumeQueued_ = true;
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this] {
      resumeQueued_ = false;
      serve();
    });
  }

  void send(const std::string& text) {
    if (text.empty()) return;
    socket_->write(text.data(), static_cast<qint64>(text.size()));
    socket_->flush();
  }

  // Sends what is queued, then closes.
  void close() {
    closing_ = true;
    socket_->disconnectFromHost();
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
      gone();
      return;
    }
    QTimer::singleShot(closeGraceMs, this, [this] {
      if (!goneReported_) drop();
    });
  }

  void gone() {
    if (goneReported_) return;
    goneReported_ = true;
    closing_ = true;
    onGone_(this);
  }

  QTcpSocket* socket_;
  rigctl::Session session_;
  ModelLock& modelLock_;
  const RigctlServer::HoldBack& holdBack_;  // the server's, which outlives its clients
  rigctl::RequestLines lines_;
  std::string line_;
  std::string_view rest_;  // what is left of line_ to serve
  std::function<void(RigctlClient*)> onGone_;
  bool resumeQueued_ = false;
  bool closing_ = false;
  bool goneReported_ = false;
};

RigctlServer::RigctlServer(rigctl::RigControl& rig, QObject* parent) : QObject(parent), rig_(rig) {
  connect(&server_, &QTcpServer::newConnection, this, &RigctlServer::acceptPending);
}

RigctlServer::~RigctlServer() {
  for (RigctlClient* client : clients_) delete client;
}

bool RigctlServer::listen(rigctl::ListeningSocket& socket, std::string& error) {
  if (!socket.isOpen()) {
    error = "no listening socket";
    return false;
  }
  const int fd = socket.release();
  if (!server_.setSocketDescriptor(fd)) {
    error = server_.errorString().toStdString();
    ::close(fd);
    return false;
  }
  return true;
}

bool RigctlServer::listen(const rigctl::ListenAddress& address, std::string& error) {
  rigctl::ListeningSocket socket;
  return socket.open(address, error) && listen(socket, error);
}

void RigctlServer::acceptPending() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // Connections whose peers have gone (a client reconnecting in a loop)
    // leave before a newcomer is judged, whether or not their close has
    // come through the event loop yet.
    if (clientCount() >= maxClients) reapGone();
    if (clientCount() >= maxClients) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    clients_.push_back(new RigctlClient(socket, rig_, holdBack_,
                                        [this](RigctlClient* client) { remove(client); }));
  }
}

void RigctlServer::reapGone() {
  const std::vector<RigctlClient*> all = clients_;
  for (RigctlClient* client : all) {
    if (client->peerGone()) client->drop();
  }
}

void RigctlServer::remove(RigctlClient* client) {
  const auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return;
  clients_.erase(it);
  client->deleteLater();
  emit clientGone();
}

}  // namespace zarrikon
