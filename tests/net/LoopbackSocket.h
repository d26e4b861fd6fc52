#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace zarrikon::testing {

// A blocking TCP socket connected to 127.0.0.1:port, or -1. A receive buffer
// size other than 0 is set before connecting, where it still counts.
inline int connectLoopback(std::uint16_t port, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A plain loopback socket, without Qt, that does not wait once connected.
class RawSocket {
 public:
  explicit RawSocket(std::uint16_t port, int receiveBuffer = 0)
      : fd_(connectLoopback(port, receiveBuffer)) {
    if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~RawSocket() {
    if (fd_ >= 0) close(fd_);
  }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool connected() const { return fd_ >= 0; }

 protected:
  int fd_;
};

// A plain socket that sends and never reads.
class SilentSocket : public RawSocket {
 public:
  explicit SilentSocket(std::uint16_t port) : RawSocket(port, 4096) {}

  // Sends what the socket takes now; false once the connection is gone.
  bool sendSome(const std::string& bytes) {
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
  }
};

}  // namespace zarrikon::testing
