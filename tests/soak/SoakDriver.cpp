// A soak of the built program: window-less, the simulated key going up and
// down at random, 16 network clients sending valid and invalid requests, and
// every port access traced. At the end it checks that memory stayed put after
// the warm-up, that the simulated synthesizer saw no framing error (in the
// program's own count and in a replay of the trace), that the tick kept its
// period, and that the trace holds only whole lines.
//
// Usage: zarrikon_soak PROGRAM FLOOR SECONDS [WORK_DIR [MARGIN_MS]]
//
// The tick's period is judged against a floor measured beside it: FLOOR is a
// plain Qt 100 ms timer that does nothing (zarrikon_plain_timer), run for the
// same time under the same load. The program's longest gap between two ticks
// may exceed the floor's by MARGIN_MS (5 ms unless given): what the machine
// does to every process (a busy core, a virtual machine's stolen time) shows
// in both, a stall of the program's own only in the program's.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "port/LineMap.h"
#include "port/SimulatedPort.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int clientCount = 16;
constexpr double defaultMarginMs = 5.0;
constexpr long maxGrowthKiB = 1024;

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("zarrikon_soak: no free port");
    std::exit(2);
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Requests as loggers and decoders send them, and as broken or hostile ones
// might.
std::string randomRequest(std::mt19937& random) {
  static const char* const fixed[] = {
      "f\n",
      "m\n",
      "s\n",
      "i\n",
      "v\n",
      "t\n",
      "T 1\n",
      "M CW 0\n",
      "M RTTY 0\n",
      "M USB 2400\n",
      "S 0 VFOA\n",
      "S 1 VFOB\n",
      "V VFOA\n",
      "V VFOB\n",
      "\\chk_vfo\n",
      "\\dump_state\n",
      "\\get_info\n",
      "\\get_powerstat\n",
      "+f\n",
      "+\\get_mode\n",
      "F\n",
      "F abc\n",
      "F -5\n",
      "F 1e99\n",
      "zz top\n",
      "\r\n",
      "f\r\n",
      "F 14060000\r\nf\r\n",
      "\x01\x02\xff\n",
      "\n",
  };
  const auto pick = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  switch (pick(4)) {
    case 0: {
      // A frequency in range, on a whole hertz or not.
      const std::uint32_t hz = 400000 + pick(29600000);
      std::string text = (pick(2) == 0 ? "F " : "I ") + std::to_string(hz);
      if (pick(5) == 0) text += ".5";
      return text + "\n";
    }
    case 1: {
      std::string noise(1 + pick(64), '\0');
      for (char& c : noise) c = static_cast<char>(pick(256));
      return noise + "\n";
    }
    default:
      return fixed[pick(std::size(fixed))];
  }
}

struct Client {
  int fd = -1;
  Clock::time_point next;
  std::size_t unanswered = 0;
};

void connectClient(Client& client, int port, Clock::time_point now) {
  client.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  client.next = now + milliseconds(50);
  client.unanswered = 0;
}

std::map<std::string, std::string> readStats(const std::string& path) {
  std::map<std::string, std::string> stats;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) stats[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return stats;
}

// Replays the trace into a simulated synthesizer: every line must be whole,
// and every word framed.
struct Replay {
  std::uint64_t lines = 0;
  std::uint64_t badLines = 0;
  std::uint64_t framingErrors = 0;
  std::uint64_t words = 0;
  bool endsWithNewline = true;
};

Replay replayTrace(const std::string& path) {
  Replay replay;
  zarrikon::SimulatedPort port;
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  replay.endsWithNewline = content.empty() || content.back() == '\n';
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    ++replay.lines;
    char kind = 0;
    unsigned address = 0;
    unsigned value = 0;
    char extra = 0;
    if (std::sscanf(line.c_str(), "%c %u %u%c", &kind, &address, &value, &extra) != 3 ||
        (kind != 'R' && kind != 'W') || address > 0xFFFF || value > 0xFF) {
      ++replay.badLines;
      continue;
    }
    if (kind == 'W') {
      port.writePort(static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value));
    }
  }
  replay.framingErrors = port.synthesizer().framingErrors();
  replay.words = port.synthesizer().wordCount();
  return replay;
}

pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "zarrikon_soak: cannot start %s\n", argv[0]);
    std::exit(2);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: zarrikon_soak PROGRAM FLOOR SECONDS [WORK_DIR [MARGIN_MS]]\n");
    return 2;
  }
  const std::string program = argv[1];
  const std::string floorProgram = argv[2];
  const int seconds = std::atoi(argv[3]);
  std::string work = argc > 4 ? argv[4] : "";
  const double marginMs = argc > 5 ? std::atof(argv[5]) : defaultMarginMs;
  if (work.empty()) {
    char pattern[] = "/tmp/zarrikon-soak-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 2;
    work = pattern;
  }
  ::mkdir(work.c_str(), 0700);
  const std::string trace = work + "/soak.trc";
  const std::string statsFile = work + "/soak.stats";
  const int port = freeLoopbackPort();
  const std::string listen = "127.0.0.1:" + std::to_string(port);

  const std::string floorStatsFile = work + "/floor.stats";
  const pid_t floorPid = spawn({floorProgram, floorStatsFile});
  const pid_t pid = spawn({program, "--no-window", "--rigctld", listen, "--trace", trace,
                           "--sim-key", "random", "--stats", statsFile});
  std::printf("soak: %s, %d s, trace %s, longest tick gap allowed: the plain timer's + %.1f ms\n",
              listen.c_str(), seconds, trace.c_str(), marginMs);
  std::fflush(stdout);

  std::mt19937 random(20261213);
  std::array<Client, clientCount> clients;
  const Clock::time_point start = Clock::now();
  // The warm-up: a minute, or the first third of a shorter run.
  const auto warmUp = std::chrono::seconds(seconds >= 180 ? 60 : seconds / 3);
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  for (Client& c : clients) c.next = start + milliseconds(300);
  long rssAfterWarmUp = -1;
  long rssMax = 0;
  Clock::time_point nextSample = start + warmUp;
  std::uint64_t requests = 0;
  std::uint64_t reconnects = 0;
  std::vector<char> buffer(65536);

  int status = 0;
  bool exited = false;
  while (Clock::now() < end) {
    const Clock::time_point now = Clock::now();
    if (now >= nextSample) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        std::printf("the program ended before the soak did\n");
        break;
      }
      const long rss = residentKiB(pid);
      if (rss < 0) break;  // the program is gone
      if (rssAfterWarmUp < 0) rssAfterWarmUp = rss;
      rssMax = std::max(rssMax, rss);
      nextSample = now + std::chrono::seconds(1);
    }
    std::array<pollfd, clientCount> fds{};
    for (int i = 0; i < clientCount; ++i) {
      Client& c = clients[static_cast<std::size_t>(i)];
      if (c.fd < 0 && now >= c.next) {
        connectClient(c, port, now);
        ++reconnects;
      }
      fds[static_cast<std::size_t>(i)] = {c.fd, POLLIN, 0};
    }
    ::poll(fds.data(), fds.size(), 5);
    for (int i = 0; i < clientCount; ++i) {
      Client& c = clients[static_cast<std::size_t>(i)];
      if (c.fd < 0) continue;
      const pollfd& p = fds[static_cast<std::size_t>(i)];
      if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = ::read(c.fd, buffer.data(), buffer.size());
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
          ::close(c.fd);
          c.fd = -1;
          c.next = Clock::now() + milliseconds(100 + random() % 400);
          continue;
        }
        if (n > 0) c.unanswered = 0;
      }
      if (Clock::now() < c.next) continue;
      std::string request = randomRequest(random);
      // Now and then a client leaves in the middle of a line or without
      // reading, or sends a line longer than the server takes.
      const auto mood = random() % 200;
      if (mood == 0) request = std::string(5000, 'f') + "\n";
      ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
      ++requests;
      if (mood == 1) {
        ::send(c.fd, "F 1406", 6, MSG_NOSIGNAL);
        ::close(c.fd);
        c.fd = -1;
        c.next = Clock::now() + milliseconds(200);
        continue;
      }
      c.next = Clock::now() + milliseconds(20 + random() % 180);
    }
  }
  for (Client& c : clients) {
    if (c.fd >= 0) ::close(c.fd);
  }

  if (!exited) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  const bool exitedCleanly = !exited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  int floorStatus = 0;
  ::kill(floorPid, SIGTERM);
  ::waitpid(floorPid, &floorStatus, 0);

  const auto stats = readStats(statsFile);
  const auto floorStats = readStats(floorStatsFile);
  const auto from = [](const std::map<std::string, std::string>& figures, const char* key) {
    const auto it = figures.find(key);
    return it == figures.end() ? std::string("?") : it->second;
  };
  const auto stat = [&stats, &from](const char* key) { return from(stats, key); };
  const auto floorStat = [&floorStats, &from](const char* key) { return from(floorStats, key); };
  const Replay replay = replayTrace(trace);
  const double longestGap = std::atof(stat("longest_tick_gap_ms").c_str());
  const double floorGap = std::atof(floorStat("longest_tick_gap_ms").c_str());
  const double maxTickGapMs = floorGap + marginMs;

  std::printf("requests sent: %llu, connections: %llu\n", static_cast<unsigned long long>(requests),
              static_cast<unsigned long long>(reconnects));
  std::printf("program: exit %s, ticks %s, longest tick gap %s ms, framing errors %s\n",
              exitedCleanly ? "0" : "not 0", stat("ticks").c_str(),
              stat("longest_tick_gap_ms").c_str(), stat("framing_errors").c_str());
  std::printf(
      "tick lateness (median / p99 / worst ms): program %s / %s / %s (%s), plain timer "
      "%s / %s / %s\n",
      stat("tick_lateness_median_ms").c_str(), stat("tick_lateness_p99_ms").c_str(),
      stat("tick_lateness_worst_ms").c_str(), stat("tick_clock").c_str(),
      floorStat("tick_lateness_median_ms").c_str(), floorStat("tick_lateness_p99_ms").c_str(),
      floorStat("tick_lateness_worst_ms").c_str());
  std::printf("plain timer: ticks %s, longest tick gap %s ms; the program's allowed %.3f ms\n",
              floorStat("ticks").c_str(), floorStat("longest_tick_gap_ms").c_str(), maxTickGapMs);
  std::printf("memory: %ld KiB after the warm-up, %ld KiB at most (growth %ld KiB)\n",
              rssAfterWarmUp, rssMax, rssMax - rssAfterWarmUp);
  std::printf("trace: %llu lines, %llu not whole, %llu words replayed, %llu framing errors\n",
              static_cast<unsigned long long>(replay.lines),
              static_cast<unsigned long long>(replay.badLines),
              static_cast<unsigned long long>(replay.words),
              static_cast<unsigned long long>(replay.framingErrors));

  bool ok = true;
  const auto check = [&ok](bool good, const char* what) {
    if (!good) {
      std::printf("FAILED: %s\n", what);
      ok = false;
    }
  };
  // Under a thread checker, whose own work grows the memory and slows the
  // tick, only what the threads do is judged.
  const bool threadsOnly = std::getenv("ZARRIKON_SOAK_THREADS_ONLY") != nullptr;
  check(exitedCleanly, "the program ends with status 0 on SIGTERM");
  check(threadsOnly || (rssAfterWarmUp > 0 && rssMax - rssAfterWarmUp < maxGrowthKiB),
        "resident memory grows by under 1 MiB after the warm-up");
  check(stat("framing_errors") == "0", "the simulated synthesizer saw no framing error");
  check(floorStat("ticks") != "?" && floorGap > 0,
        "the plain timer beside the program ran and gave its figures");
  check(stat("ticks") != "?" && longestGap > 0 && (threadsOnly || longestGap <= maxTickGapMs),
        "the tick keeps its period (no gap longer than the plain timer's and the margin)");
  check(replay.lines > 0 && replay.badLines == 0 && replay.endsWithNewline,
        "the trace holds only whole lines");
  check(replay.framingErrors == 0, "every word in the trace is framed");
  std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
  return ok ? 0 : 1;
}
