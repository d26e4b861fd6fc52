// Floods a rigctld server from many connections at once, for the server
// tests: each connection sends get and set requests as fast as the server
// takes them and reads every answer.
//
//   zarrikon_rigctl_flood PORT CONNECTIONS SECONDS
//
// Prints "answers N" (answer lines received in all) and "closed K"
// (connections the server ended) when the time is up; exits 1 if it cannot
// connect.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PORT CONNECTIONS SECONDS\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int count = std::atoi(argv[2]);
  const double seconds = std::atof(argv[3]);

  // Gets and sets, the sets alternating between two frequencies.
  std::string requests;
  while (requests.size() < 4096) requests += "f\nF 14060000\nf\nF 14070000\n";

  std::vector<pollfd> fds;
  for (int i = 0; i < count; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      std::perror("connect");
      return 1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fds.push_back({fd, POLLIN | POLLOUT, 0});
  }

  long answers = 0;
  int closed = 0;
  std::vector<std::size_t> sent(fds.size(), 0);
  char buffer[65536];
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      pollfd& p = fds[i];
      if (p.fd < 0) continue;
      if ((p.revents & POLLIN) != 0) {
        const ssize_t n = read(p.fd, buffer, sizeof buffer);
        if (n <= 0 && !(n < 0 && errno == EAGAIN)) {
          close(p.fd);
          p.fd = -1;
          ++closed;
          continue;
        }
        for (ssize_t k = 0; k < n; ++k) answers += buffer[k] == '\n' ? 1 : 0;
      }
      if ((p.revents & POLLOUT) != 0) {
        const std::size_t at = sent[i] % requests.size();
        const ssize_t n = write(p.fd, requests.data() + at, requests.size() - at);
        if (n > 0) sent[i] += static_cast<std::size_t>(n);
      }
      if ((p.revents & (POLLERR | POLLHUP)) != 0 && p.fd >= 0) {
        close(p.fd);
        p.fd = -1;
        ++closed;
      }
    }
  }
  std::printf("answers %ld\nclosed %d\n", answers, closed);
  return 0;
}
