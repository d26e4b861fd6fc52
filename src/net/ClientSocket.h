#pragma once

// Private to the rigctld server.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <functional>

namespace zarrikon {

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

}  // namespace zarrikon
