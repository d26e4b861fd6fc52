// One connection's round trips on loopback, side by side: flrig's XML-RPC
// (rig.get_vfo, and rig.set_vfo alternating two frequencies) and rigctld's
// `f` and `F` against the built program without a window, and a plain echo
// of the same requests' bytes by a thread of this process, which is the
// transport's share alone. 1000 round trips each.
//
//   zarrikon_flrig_bench [benchmark options]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackProcess.h"

namespace {

using zarrikon::bench::connectTo;
using zarrikon::bench::launch;
using zarrikon::bench::roundTrip;
using zarrikon::bench::Server;

std::string post(const std::string& method, const std::string& params = "") {
  const std::string body =
      "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method + "</methodName>\r\n" +
      (params.empty() ? "" : "<params>" + params + "</params>") + "</methodCall>\r\n";
  return "POST /RPC2 HTTP/1.1\r\nContent-Type: text/xml\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string setVfo(const char* hertz) {
  return post("rig.set_vfo",
              std::string("<param><value><double>") + hertz + "</double></value></param>");
}

bool responseEnded(const std::string& text) { return text.ends_with("</methodResponse>\n"); }

// Each request in turn on one connection; `answered` checks each answer.
void roundTrips(benchmark::State& state, int port, const std::vector<std::string>& requests,
                const std::function<bool(const std::string&)>& whole,
                const std::function<bool(const std::string&)>& answered) {
  const int fd = connectTo(port);
  if (fd < 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::string answer;
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string& request = requests[i++ % requests.size()];
    if (!roundTrip(fd, request, answer, whole)) {
      state.SkipWithError("connection lost");
      break;
    }
    bytes += request.size() + answer.size();
    if (!answered(answer)) {
      state.SkipWithError(("answer " + answer).c_str());
      break;
    }
  }
  state.counters["bytes/trip"] =
      static_cast<double>(bytes) / static_cast<double>(std::max<std::size_t>(i, 1));
  close(fd);
}

void registerTrips(const std::string& name, int port, std::vector<std::string> requests,
                   std::function<bool(const std::string&)> whole,
                   std::function<bool(const std::string&)> answered) {
  benchmark::RegisterBenchmark(
      name.c_str(),
      [=](benchmark::State& state) { roundTrips(state, port, requests, whole, answered); })
      ->Iterations(1000)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::vector<Server> servers = {
      launch("zarrikon", {ZARRIKON_PROGRAM, "--rigctld", "PORT", "--flrig", "PORT2", "--no-window"},
             false)};
  const int rigctld = servers[0].port;
  const int flrig = servers[0].secondPort;
  const int echo = zarrikon::bench::startEcho();

  const std::string get = post("rig.get_vfo");
  const std::vector<std::string> sets = {setVfo("14060000"), setVfo("14070000")};
  const auto any = [](const std::string&) { return true; };
  const auto ok = [](const std::string& a) {
    return a.starts_with("HTTP/1.1 200 OK\r\n") && a.find("<fault>") == std::string::npos;
  };
  const auto line = [](const std::string& a) { return a.ends_with("\n"); };
  registerTrips("xmlrpc/rig.get_vfo", flrig, {get}, responseEnded, ok);
  registerTrips("xmlrpc/rig.set_vfo", flrig, sets, responseEnded, ok);
  registerTrips("rigctld/f", rigctld, {"f\n"}, line, line);
  registerTrips("rigctld/F", rigctld, {"F 14060000\n", "F 14070000\n"}, line,
                [](const std::string& a) { return a == "RPRT 0\n"; });
  // The same bytes each way as the XML-RPC request, and as rigctld's `f`.
  registerTrips(
      "echo/xmlrpc-sized", echo, {get},
      [&](const std::string& a) { return a.size() >= get.size(); }, any);
  registerTrips("echo/rigctld-sized", echo, {"f\n"}, line, any);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zarrikon::bench::stop(servers);
  return 0;
}
