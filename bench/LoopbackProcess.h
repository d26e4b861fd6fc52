#pragma once

// For the network benchmarks: the program (or another server) started on
// free loopback ports, blocking client sockets without Nagle, and one round
// trip: a request written, its answer read to its end.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zarrikon::bench {

// Binds the socket to a loopback port of the system's choice; that port.
inline int bindLoopback(int fd) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// A port nobody listens on now.
inline int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int port = bindLoopback(fd);
  close(fd);
  return port;
}

inline int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

struct Server {
  std::string name;
  pid_t pid = -1;
  int port = 0;
  int secondPort = 0;  // where args said PORT2, if anywhere
};

// Starts `args` with PORT (and PORT2) replaced by free ports, and waits
// until PORT takes connections (a rigctld port: `q` closes the probe).
inline Server launch(const std::string& name, std::vector<std::string> args, bool offscreen) {
  Server server{name, -1, freePort(), freePort()};
  for (std::string& a : args) {
    if (a == "PORT") a = std::to_string(server.port);
    if (a == "PORT2") a = std::to_string(server.secondPort);
  }
  server.pid = fork();
  if (server.pid == 0) {
    if (offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
  }
  for (int i = 0; i < 200; ++i) {
    const int fd = connectTo(server.port);
    if (fd >= 0) {
      write(fd, "q\n", 2);
      close(fd);
      return server;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "%s did not start listening on port %d\n", name.c_str(), server.port);
  return server;
}

// A blocking echo server in this process: every byte back on each
// connection, one thread each, until the process ends; its port. The floor
// of a round trip on loopback.
inline int startEcho() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int port = bindLoopback(listener);
  listen(listener, 8);
  std::thread([listener] {
    for (;;) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::thread([fd] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
          if (write(fd, buffer, static_cast<std::size_t>(n)) != n) break;
        }
        close(fd);
      }).detach();
    }
  }).detach();
  return port;
}

inline void stop(const std::vector<Server>& servers) {
  for (const Server& s : servers) {
    if (s.pid <= 0) continue;
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
  }
}

// Sends one request and reads its answer until `whole` says it is all there.
inline bool roundTrip(int fd, const std::string& request, std::string& answer,
                      const std::function<bool(const std::string&)>& whole) {
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    return false;
  }
  answer.clear();
  char buffer[4096];
  while (!whole(answer)) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Sends one request and reads its answer: `lines` lines.
inline bool roundTrip(int fd, const std::string& request, int lines, std::string& answer) {
  return roundTrip(fd, request, answer, [lines](const std::string& text) {
    int seen = 0;
    for (const char c : text) seen += c == '\n' ? 1 : 0;
    return seen >= lines;
  });
}

}  // namespace zarrikon::bench
