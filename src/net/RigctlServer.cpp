#include "net/RigctlServer.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QByteArray>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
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

// A connection's socket, read and written here on its descriptor. QTcpSocket
// takes the peer's end of sending for the end of the connection and closes
// it; but a client may send its requests, shut down its own sending side
// (nc -N, shutdown(SHUT_WR)) and still wait for the answers. This one keeps
// sending after the peer's FIN, and says when the FIN has come.
class ClientSocket {
 public:
  ClientSocket(int descriptor, qint64 readAhead)
      : fd_(descriptor),
        readAhead_(readAhead),
        reader_(descriptor, QSocketNotifier::Read),
        writer_(descriptor, QSocketNotifier::Write) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    writer_.setEnabled(false);
    QObject::connect(&reader_, &QSocketNotifier::activated, [this] { readSome(); });
    QObject::connect(&writer_, &QSocketNotifier::activated, [this] { flush(); });
  }
  ~ClientSocket() { shut(); }
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  // New bytes have come.
  std::function<void()> readyRead;
  // The peer sends nothing more; it may still read.
  std::function<void()> peerFinished;
  // The connection has ended: reset or broken, or closed once all was sent.
  std::function<void()> ended;

  int descriptor() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  bool peerDoneSending() const { return peerFinished_; }
  qint64 bytesAvailable() const { return in_.size(); }
  qint64 bytesToWrite() const { return out_.size(); }

  void setOption(int level, int name, int value) {
    ::setsockopt(fd_, level, name, &value, sizeof value);
  }

  QByteArray read(qint64 most) {
    QByteArray bytes = in_.left(most);
    in_.remove(0, bytes.size());
    if (isOpen() && !peerFinished_ && !closing_ && in_.size() < readAhead_) {
      reader_.setEnabled(true);
    }
    return bytes;
  }

  void write(const char* data, qint64 size) {
    if (isOpen() && !closing_) out_.append(data, size);
  }

  // Hands the system what it takes now; the rest goes when it has room.
  void flush() {
    while (isOpen() && !out_.isEmpty()) {
      const ssize_t sent =
          ::send(fd_, out_.constData(), static_cast<std::size_t>(out_.size()), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (sent < 0) {
        fail();
        return;
      }
      out_.remove(0, sent);
    }
    if (!isOpen()) return;
    writer_.setEnabled(!out_.isEmpty());
    if (closing_ && out_.isEmpty()) {
      shut();
      if (ended) ended();
    }
  }

  // Sends what is queued, then closes; reads nothing more.
  void disconnectFromHost() {
    closing_ = true;
    reader_.setEnabled(false);
    flush();
  }

  void abort() {
    out_.clear();
    shut();
  }

 private:
  void readSome() {
    const qint64 room = readAhead_ - in_.size();
    if (!isOpen() || room <= 0) {
      reader_.setEnabled(false);
      return;
    }
    const qint64 before = in_.size();
    in_.resize(before + room);
    ssize_t got = 0;
    do {
      got = ::recv(fd_, in_.data() + before, static_cast<std::size_t>(room), 0);
    } while (got < 0 && errno == EINTR);
    in_.resize(before + std::max<qint64>(got, 0));
    if (got < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) fail();
      return;
    }
    if (got == 0) {
      peerFinished_ = true;
      reader_.setEnabled(false);
      if (peerFinished) peerFinished();
      return;
    }
    if (in_.size() >= readAhead_) reader_.setEnabled(false);
    if (readyRead) readyRead();
  }

  void fail() {
    abort();
    if (ended) ended();
  }

  void shut() {
    if (fd_ < 0) return;
    reader_.setEnabled(false);
    writer_.setEnabled(false);
    ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  qint64 readAhead_;
  QSocketNotifier reader_;
  QSocketNotifier writer_;
  QByteArray in_;
  QByteArray out_;
  bool peerFinished_ = false;
  bool closing_ = false;
};

// Hands each accepted connection's descriptor on, with no QTcpSocket on it.
class Listener final : public QTcpServer {
 public:
  explicit Listener(std::function<void(int)> accepted) : accepted_(std::move(accepted)) {}

 protected:
  void incomingConnection(qintptr descriptor) override { accepted_(static_cast<int>(descriptor)); }

 private:
  std::function<void(int)> accepted_;
};

}  // namespace

// One connection: its socket, its request lines and its protocol session.
class RigctlClient final : public QObject {
 public:
  RigctlClient(int descriptor, rigctl::RigControl& rig, const RigctlServer::HoldBack& holdBack,
               std::function<void(RigctlClient*)> onGone)
      : socket_(std::make_unique<ClientSocket>(descriptor, readAheadBytes)),
        session_(rig),
        modelLock_(rig.core().lock()),
        holdBack_(holdBack),
        onGone_(std::move(onGone)) {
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
    onGone_(this);
  }

  std::unique_ptr<ClientSocket> socket_;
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

RigctlServer::RigctlServer(rigctl::RigControl& rig, QObject* parent)
    : QObject(parent),
      rig_(rig),
      server_(std::make_unique<Listener>([this](int descriptor) { accept(descriptor); })) {}

RigctlServer::~RigctlServer() {
  for (RigctlClient* client : clients_) delete client;
}

bool RigctlServer::listen(rigctl::ListeningSocket& socket, std::string& error) {
  if (!socket.isOpen()) {
    error = "no listening socket";
    return false;
  }
  const int fd = socket.release();
  if (!server_->setSocketDescriptor(fd)) {
    error = server_->errorString().toStdString();
    ::close(fd);
    return false;
  }
  return true;
}

bool RigctlServer::listen(const rigctl::ListenAddress& address, std::string& error) {
  rigctl::ListeningSocket socket;
  return socket.open(address, error) && listen(socket, error);
}

void RigctlServer::accept(int descriptor) {
  // Connections whose peers have gone (a client reconnecting in a loop)
  // leave before a newcomer is judged, whether or not their close has come
  // through the event loop yet.
  if (clientCount() >= maxClients) reapGone();
  if (clientCount() >= maxClients) {
    ::close(descriptor);
    return;
  }
  auto* client = new RigctlClient(descriptor, rig_, holdBack_,
                                  [this](RigctlClient* leaving) { remove(leaving); });
  // A child, so that one gone but not yet deleted goes with the server too.
  client->setParent(this);
  clients_.push_back(client);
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
