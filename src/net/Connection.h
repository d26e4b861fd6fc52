#pragma once

// Private to the network servers: what the rigctld and the flrig server do
// alike around their protocols. The listening socket that hands accepted
// descriptors on, and the life of one connection: its socket, a pass queued
// for later, sending, closing with a grace, and the one report that it has
// gone.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ClientSocket.h"
#include "net/ListenAddress.h"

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
// serve() and hears once, in reportGone(), that the connection has ended,
// for whatever reason; it is deleted later by its server.
class Connection : public QObject {
 public:
  // What the system may hold of a client's answers beyond the program's own
  // queue: small, so that a client that stops reading is noticed early.
  static constexpr int sendBufferBytes = 16 * 1024;
  // Requests the socket reads ahead of the parser; more wait in the system,
  // which then slows the sender down.
  static constexpr qint64 readAheadBytes = 16 * 1024;
  // How long a closing connection may take to hand over its last answers
  // before it is cut, so that a peer that reads nothing cannot hold its place.
  static constexpr int closeGraceMs = 5000;

  explicit Connection(int descriptor)
      : socket_(std::make_unique<ClientSocket>(descriptor, readAheadBytes)) {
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
  virtual void reportGone() = 0;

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
    reportGone();
  }

  std::unique_ptr<ClientSocket> socket_;
  bool resumeQueued_ = false;
  bool closing_ = false;
  bool goneReported_ = false;
};

}  // namespace zarrikon
