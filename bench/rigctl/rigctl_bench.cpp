// Round trips of the rigctld protocol on loopback, one connection each:
// `f` and `F` (alternating two frequencies), 1000 requests, against the
// built program (without a window, and with its window on the offscreen
// platform) and against hamlib's `rigctld -m 1` (the dummy rig), all started
// here on free ports. With ZARRIKON_BASELINE set to another build of the
// program (the main branch's, say), that one runs beside it in the same
// run, for a before-and-after figure on the same load.
//
//   [ZARRIKON_BASELINE=PROGRAM] zarrikon_rigctl_bench [benchmark options]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LoopbackProcess.h"

namespace {

using zarrikon::bench::connectTo;
using zarrikon::bench::launch;
using zarrikon::bench::roundTrip;
using zarrikon::bench::Server;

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
  if (const char* baseline = std::getenv("ZARRIKON_BASELINE")) {
    servers.push_back(
        launch("baseline-no-window", {baseline, "--rigctld", "PORT", "--no-window"}, false));
  }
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
  zarrikon::bench::stop(servers);
  return 0;
}
