// Round trips of the rigctld protocol on loopback, one connection each:
// `f` and `F` (alternating two frequencies), 1000 requests, against the
// built program (without a window, and with its window on the offscreen
// platform) and against hamlib's `rigctld -m 1` (the dummy rig), all started
// here on free ports.
//
//   zarrikon_rigctl_bench [benchmark options]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A port nobody listens on now.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

int connectTo(int port) {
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
};

Server launch(const std::string& name, std::vector<std::string> args, bool offscreen) {
  Server server{name, -1, freePort()};
  for (std::string& a : args) {
    if (a == "PORT") a = std::to_string(server.port);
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
  // Wait until it takes connections.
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

// Sends one request and reads its answer: `lines` lines.
bool roundTrip(int fd, const std::string& request, int lines, std::string& answer) {
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    return false;
  }
  answer.clear();
  char buffer[4096];
  int seen = 0;
  while (seen < lines) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) seen += buffer[i] == '\n' ? 1 : 0;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

void getFrequency(benchmark::State& state, int port) {
  const int fd = connectTo(port);
  if (fd < 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::string answer;
  for (auto _ : state) {
    if (!roundTrip(fd, "f\n", 1, answer)) {
      state.SkipWithError("connection lost");
      break;
    }
  }
  close(fd);
}

void setFrequency(benchmark::State& state, int port) {
  const int fd = connectTo(port);
  if (fd < 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  const std::string requests[2] = {"F 14060000\n", "F 14070000\n"};
  std::string answer;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!roundTrip(fd, requests[i++ % 2], 1, answer)) {
      state.SkipWithError("connection lost");
      break;
    }
    if (answer != "RPRT 0\n") {
      state.SkipWithError(("answer " + answer).c_str());
      break;
    }
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<Server> servers = {
      launch("zarrikon-no-window", {ZARRIKON_PROGRAM, "--rigctld", "PORT", "--no-window"}, false),
      launch("zarrikon-window", {ZARRIKON_PROGRAM, "--rigctld", "PORT"}, true),
      launch("rigctld-dummy", {"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", "PORT"}, false),
  };
  for (const Server& s : servers) {
    benchmark::RegisterBenchmark(("f/" + s.name).c_str(), getFrequency, s.port)
        ->Iterations(1000)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("F/" + s.name).c_str(), setFrequency, s.port)
        ->Iterations(1000)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const Server& s : servers) {
    if (s.pid <= 0) continue;
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
  }
  return 0;
}
