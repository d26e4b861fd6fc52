#pragma once

// Private to the rigctld server: one connection, and the pacing of its
// requests (a few per pass of the event loop, held back while the server
// says so).

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ClientSocket.h"
#include "net/RequestLines.h"
#include "net/RigControl.h"
#include "net/RigctlServer.h"
#include "net/RigctlSession.h"

namespace zarrikon {

// One connection: its socket, its request lines and its protocol session.
class RigctlClient final : public QObject {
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

  // Why a connection ended, for the server's note.
  enum class End { closed, http, dropped, replaced };

  RigctlClient(int descriptor, std::string peer, remote::RigControl& rig,
               const RigctlServer::HoldBack& holdBack, bool readOnly,
               std::function<void(RigctlClient*, End)> onGone,
               std::function<void(RigctlClient*)> onChange)
      : socket_(std::make_unique<ClientSocket>(descriptor, readAheadBytes)),
        session_(rig),
        modelLock_(rig.core().lock()),
        rig_(rig),
        holdBack_(holdBack),
        onGone_(std::move(onGone)),
        onChange_(std::move(onChange)),
        peer_(std::move(peer)),
        connectedAt_(std::chrono::system_clock::now()),
        lastRequest_(std::chrono::steady_clock::now()) {
    session_.commands().setReadOnly(readOnly);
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
        if (result == rigctl::RequestLines::Result::needMore) {
          // Everything the peer sent before its FIN is answered: the
          // connection closes (a line left unfinished gets no answer).
          if (socket_->peerDoneSending()) close();
          return;
        }
        if (result == rigctl::RequestLines::Result::tooLong) {
          send(rigctl::statusLine(rigctl::invalidArgument));
          close();
          return;
        }
        // A browser's request, sent by a web page: nothing on this
        // connection runs, the line before included.
        if (rigctl::looksLikeHttp(line_)) {
          end_ = End::http;
          drop();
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
      const std::string_view request = rest_;
      const long long changesBefore = session_.commands().changes();
      std::unique_lock hold(modelLock_);
      const rigctl::Reply reply = session_.next(rest_);
      hold.unlock();
      // A memory channel stored or cleared is saved, outside the lock.
      rig_.saveMemories();
      lastRequest_ = std::chrono::steady_clock::now();
      if (session_.commands().changes() != changesBefore) {
        lastChange_ =
            RigctlServer::trimmedRequest(request.substr(0, request.size() - rest_.size()));
        changedAt_ = std::chrono::system_clock::now();
        onChange_(this);
      }
      send(reply.text);
      // The write may have found the connection gone.
      if (closing_) return;
      if (reply.close) {
        close();
        return;
      }
      if (socket_->bytesToWrite() > static_cast<qint64>(RigctlServer::maxPendingAnswerBytes)) {
        dropFor(End::dropped);
        return;
      }
    }
    resumeAfter(0);
  }

  // Whether the connection may go to make room, by what the system knows now,
  // before any event about it has come: the peer has reset it, or it has
  // finished sending and waits for nothing. A FIN alone does not tell: a peer
  // that closed and one that only shut down its sending side both send it,
  // and the second still reads. So after a FIN the connection stays while a
  // request it sent is unread or unanswered, or an answer is still on its
  // way: here, or in the system's queue, unacknowledged. A peer that closed
  // for good resets the connection when an answer reaches it, and goes then.
  bool peerGone() const {
    const int fd = socket_->descriptor();
    if (fd < 0) return true;
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    if ((p.revents & (POLLHUP | POLLERR)) != 0) return true;
    if ((p.revents & POLLRDHUP) == 0 && !socket_->peerDoneSending()) return false;
    int unread = 0;
    int unsent = 0;
    return !resumeQueued_ && socket_->bytesAvailable() == 0 && socket_->bytesToWrite() == 0 &&
           ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0 &&
           ::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent == 0;
  }

  const std::string& peer() const { return peer_; }
  std::chrono::system_clock::time_point connectedAt() const { return connectedAt_; }
  std::chrono::steady_clock::time_point lastRequest() const { return lastRequest_; }
  const std::string& lastChange() const { return lastChange_; }
  std::optional<std::chrono::system_clock::time_point> changedAt() const { return changedAt_; }

  // Ends the connection at once, whatever is still queued for it, for this
  // reason.
  void dropFor(End why) {
    end_ = why;
    drop();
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
    if (!socket_->isOpen()) {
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
    onGone_(this, end_);
  }

  std::unique_ptr<ClientSocket> socket_;
  rigctl::Session session_;
  ModelLock& modelLock_;
  remote::RigControl& rig_;
  const RigctlServer::HoldBack& holdBack_;  // the server's, which outlives its clients
  rigctl::RequestLines lines_;
  std::string line_;
  std::string_view rest_;  // what is left of line_ to serve
  std::function<void(RigctlClient*, End)> onGone_;
  std::function<void(RigctlClient*)> onChange_;
  std::string peer_;
  std::chrono::system_clock::time_point connectedAt_;
  std::chrono::steady_clock::time_point lastRequest_;  // or the connect
  std::string lastChange_;
  std::optional<std::chrono::system_clock::time_point> changedAt_;
  End end_ = End::closed;
  bool resumeQueued_ = false;
  bool closing_ = false;
  bool goneReported_ = false;
};

}  // namespace zarrikon
