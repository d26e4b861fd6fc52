#pragma once

// Private to the network servers: what every port does alike around its
// protocol. The listening socket that hands accepted descriptors on, and the
// life of one connection: its socket, what the front admitted it with, a
// pass queued for later, sending, closing with a grace, the time its request
// head may take, and the one report that it has gone.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ClientSocket.h"
#include "net/ListenAddress.h"
#include "net/Server.h"

namespace zarrikon {

// Hands each accepted connection's descriptor on, with no QTcpSocket on it.
class Listener final : public QTcpServer {
 public:
  explicit Listener(std::function<void(int)> accepted) : accepted_(std::move(accepted)) {}

  // Serves on a listening socket, taking it over; on failure returns false
  // with the reason in `error`.
  bool serveOn(rigctl::ListeningSocket& socket, std::string& error) {
    if (!socket.isOpen()) {
      error = "no listening socket";
      return false;
    }
    const int fd = socket.release();
    if (!setSocketDescriptor(fd)) {
      error = errorString().toStdString();
      ::close(fd);
      return false;
    }
    return true;
  }

  // Opens the socket and serves on it.
  bool serveOn(const rigctl::ListenAddress& address, std::string& error) {
    rigctl::ListeningSocket socket;
    return socket.open(address, error) && serveOn(socket, error);
  }

 protected:
  void incomingConnection(qintptr descriptor) override { accepted_(static_cast<int>(descriptor)); }

 private:
  std::function<void(int)> accepted_;
};

// One accepted connection. A protocol's connection serves what has come in
// serve(); the front hears once that the connection has ended, for whatever
// reason, and deletes it later.
class Connection : public QObject {
 public:
  // Why a connection ended, for the front's note.
  enum class End {
    closed,    // by either side, in the ordinary way
    http,      // a browser's request on the rigctld port
    dropped,   // it let its answers pile up
    replaced,  // it gave its place to a newcomer
    slow,      // its request head did not come whole in time
  };

  // What the system may hold of a client's answers beyond the program's own
  // queue: small, so that a client that stops reading is noticed early.
  static constexpr int sendBufferBytes = 16 * 1024;
  // Requests the socket reads ahead of the parser; more wait in the system,
  // which then slows the sender down.
  static constexpr qint64 readAheadBytes = 16 * 1024;
  // How long a closing connection may take to hand over its last answers
  // before it is cut, so that a peer that reads nothing cannot hold its place.
  static constexpr int closeGraceMs = 5000;

  Connection(int descriptor, Admission admitted)
      : socket_(std::make_unique<ClientSocket>(descriptor, readAheadBytes)),
        admitted_(std::move(admitted)),
        connectedAt_(std::chrono::system_clock::now()),
        lastRequest_(std::chrono::steady_clock::now()) {
    headTimer_.setSingleShot(true);
    // Never early: a coarse timer may fire 5% before its time.
    headTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&headTimer_, &QTimer::timeout, this, [this] { dropFor(End::slow); });
    socket_->setOption(IPPROTO_TCP, TCP_NODELAY, 1);
    socket_->setOption(SOL_SOCKET, SO_SNDBUF, sendBufferBytes);
    // New bytes wait for the pass already queued, if any: one batch per pass.
    socket_->readyRead = [this] {
      if (!resumeQueued_) serve();
    };
    // The peer sends nothing more: what it sent is served, then serve()
    // closes. A pass already queued gets there by itself.
    socket_->peerFinished = [this] {
      if (!resumeQueued_) serve();
    };
    socket_->ended = [this] { gone(); };
  }
  ~Connection() override = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Ends the connection at once, whatever is still queued for it.
  void drop() {
    closing_ = true;
    socket_->abort();
    gone();
  }
  // The same, for this reason.
  void dropFor(End why) {
    end_ = why;
    drop();
  }

  // Whether the connection may go to make room, by what the system knows
  // now, before any event about it has come.
  virtual bool peerGone() const = 0;

  const std::string& peer() const { return admitted_.peer; }
  const std::string& host() const { return admitted_.host; }
  bool readOnly() const { return admitted_.readOnly; }
  End end() const { return end_; }
  std::chrono::system_clock::time_point connectedAt() const { return connectedAt_; }
  // The last request, or the connect.
  std::chrono::steady_clock::time_point lastRequest() const { return lastRequest_; }
  bool requested() const { return requested_; }
  // The last request that changed the radio, as the monitor shows it.
  const std::string& lastChange() const { return lastChange_; }
  std::optional<std::chrono::system_clock::time_point> changedAt() const { return changedAt_; }

 protected:
  // What the peer has done by what the system knows now, before any event
  // about it has come.
  enum class Peer {
    unknown,   // the system could not say
    sending,   // it may still send
    finished,  // it sends nothing more (FIN); it may still read
    reset,     // reset, broken or closed here
  };
  Peer peerNow() const {
    const int fd = socket_->descriptor();
    if (fd < 0) return Peer::reset;
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) < 0) return Peer::unknown;
    if ((p.revents & (POLLHUP | POLLERR)) != 0) return Peer::reset;
    return (p.revents & POLLRDHUP) != 0 ? Peer::finished : Peer::sending;
  }

  virtual void serve() = 0;

  // The front's part in a request: whether it must wait (resume later),
  // that one was served, and that it changed the radio.
  bool heldBack() const { return admitted_.front->holdingBack(); }
  void served() {
    lastRequest_ = std::chrono::steady_clock::now();
    requested_ = true;
  }
  void changed(std::string request) {
    lastChange_ = std::move(request);
    changedAt_ = std::chrono::system_clock::now();
    admitted_.front->connectionChanged(this);
  }

  // A request head has begun to come, or has come whole (or none is in
  // progress): one begun and not whole within headTimeoutMs ends the
  // connection.
  void headBegun() {
    if (!headTimer_.isActive()) headTimer_.start(Server::headTimeoutMs);
  }
  void headDone() {
    if (headTimer_.isActive()) headTimer_.stop();
  }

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
    if (!socket_->isOpen()) {
      gone();
      return;
    }
    dropAfterGrace();
  }

  // Cuts the connection if it has not ended by itself within closeGraceMs.
  void dropAfterGrace() {
    QTimer::singleShot(closeGraceMs, this, [this] {
      if (!goneReported_) drop();
    });
  }

  ClientSocket& socket() const { return *socket_; }
  bool closing() const { return closing_; }
  bool resumeQueued() const { return resumeQueued_; }
  bool goneReported() const { return goneReported_; }

 private:
  void gone() {
    if (goneReported_) return;
    goneReported_ = true;
    closing_ = true;
    headTimer_.stop();
    admitted_.front->connectionGone(this);
  }

  std::unique_ptr<ClientSocket> socket_;
  Admission admitted_;
  std::chrono::system_clock::time_point connectedAt_;
  std::chrono::steady_clock::time_point lastRequest_;
  bool requested_ = false;
  std::string lastChange_;
  std::optional<std::chrono::system_clock::time_point> changedAt_;
  QTimer headTimer_;
  End end_ = End::closed;
  bool resumeQueued_ = false;
  bool closing_ = false;
  bool goneReported_ = false;
};

}  // namespace zarrikon
