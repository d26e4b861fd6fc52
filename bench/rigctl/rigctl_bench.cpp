// Round trips of the rigctld protocol on loopback, one connection each:
// `f` and `F` (alternating two frequencies), 1000 requests, against the
// built program without a window, with the operator window alone
// (--no-monitor) and with both windows (the operator window and the link
// monitor), the windows on the offscreen platform, and with both windows on
// the X display in DISPLAY when one is set; against hamlib's `rigctld -m 1`
// (the dummy rig); and the same bytes through a blocking echo server in this
// process, the floor of a round trip. All are started here on free ports,
// in one run, so the figures compare. With ZARRIKON_BASELINE set to another
// build of the program (the main branch's, say), that one runs beside it
// too, for a before-and-after figure on the same load.
//
//   [ZARRIKON_BASELINE=PROGRAM] zarrikon_rigctl_bench [benchmark options]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LoopbackProcess.h"

namespace {

using zarrikon::bench::connectTo;
using zarrikon::bench::launch;
using zarrikon::bench::roundTrip;
using zarrikon::bench::Server;

// The CPU a process has used so far, all its threads, in microseconds (the
// first field of each /proc/PID/task/TID/schedstat, nanoseconds); 0 where
// it cannot be read.
double processCpuMicros(pid_t pid) {
  double nanoseconds = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    double running = 0;
    if (stat >> running) nanoseconds += running;
  }
  return nanoseconds / 1000.0;
}

// The server's own CPU per round trip, which a loaded machine disturbs far
// less than the time a trip takes: the figure to compare when other work
// shares the machine.
class ServerCpu {
 public:
  explicit ServerCpu(pid_t pid) : pid_(pid), start_(processCpuMicros(pid)) {}
  void report(benchmark::State& state) const {
    if (pid_ <= 0 || state.iterations() == 0) return;
    state.counters["server_cpu_us"] =
        (processCpuMicros(pid_) - start_) / static_cast<double>(state.iterations());
  }

 private:
  pid_t pid_;
  double start_;
};

// What the echo sends back is the request itself.
void echoTrips(benchmark::State& state, int port, const std::string& request) {
  const int fd = connectTo(port);
  if (fd < 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::string answer;
  for (auto _ : state) {
    if (!roundTrip(fd, request, 1, answer)) {
      state.SkipWithError("connection lost");
      break;
    }
  }
  close(fd);
}

void getFrequency(benchmark::State& state, int port, pid_t pid) {
  const int fd = connectTo(port);
  if (fd < 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::string answer;
  const ServerCpu cpu(pid);
  for (auto _ : state) {
    if (!roundTrip(fd, "f\n", 1, answer)) {
      state.SkipWithError("connection lost");
      break;
    }
  }
  cpu.report(state);
  close(fd);
}

void setFrequency(benchmark::State& state, int port, pid_t pid) {
  const int fd = connectTo(port);
  if (fd < 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  const std::string requests[2] = {"F 14060000\n", "F 14070000\n"};
  std::string answer;
  std::size_t i = 0;
  const ServerCpu cpu(pid);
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
  cpu.report(state);
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<Server> servers = {
      launch("zarrikon-no-window", {ZARRIKON_PROGRAM, "--rigctld", "PORT", "--no-window"}, false),
      launch("zarrikon-no-monitor", {ZARRIKON_PROGRAM, "--rigctld", "PORT", "--no-monitor"}, true),
      launch("zarrikon-windows", {ZARRIKON_PROGRAM, "--rigctld", "PORT", "--monitor"}, true),
  };
  if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
    servers.push_back(launch("zarrikon-windows-x11",
                             {ZARRIKON_PROGRAM, "--rigctld", "PORT", "--monitor"}, false));
  }
  servers.push_back(
      launch("rigctld-dummy", {"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", "PORT"}, false));
  const int echo = zarrikon::bench::startEcho();
  benchmark::RegisterBenchmark("f/echo", echoTrips, echo, std::string("f\n"))
      ->Iterations(1000)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("F/echo", echoTrips, echo, std::string("F 14060000\n"))
      ->Iterations(1000)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  if (const char* baseline = std::getenv("ZARRIKON_BASELINE")) {
    servers.push_back(
        launch("baseline-no-window", {baseline, "--rigctld", "PORT", "--no-window"}, false));
  }
  for (const Server& s : servers) {
    benchmark::RegisterBenchmark(("f/" + s.name).c_str(), getFrequency, s.port, s.pid)
        ->Iterations(1000)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("F/" + s.name).c_str(), setFrequency, s.port, s.pid)
        ->Iterations(1000)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zarrikon::bench::stop(servers);
  return 0;
}
