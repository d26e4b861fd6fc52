#include "RunStats.h"

#include <cerrno>
#include <cstring>

#include "port/SimulatedPort.h"

namespace zarrikon {

RunStats::~RunStats() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RunStats::open(const std::string& path, std::string& error) {
  file_ = std::fopen(path.c_str(), "we");
  if (file_ == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void RunStats::tick() {
  const auto now = std::chrono::steady_clock::now();
  if (ticks_ > 0 && now - lastTick_ > longestGap_) longestGap_ = now - lastTick_;
  lastTick_ = now;
  ++ticks_;
}

bool RunStats::finish(const SimulatedPort* simulated, std::string& error) {
  if (file_ == nullptr) return true;
  const double gapMs = std::chrono::duration<double, std::milli>(longestGap_).count();
  std::fprintf(file_, "ticks=%llu\nlongest_tick_gap_ms=%.3f\n",
               static_cast<unsigned long long>(ticks_), gapMs);
  if (simulated != nullptr) {
    std::fprintf(file_, "words=%llu\nframing_errors=%llu\n",
                 static_cast<unsigned long long>(simulated->synthesizer().wordCount()),
                 static_cast<unsigned long long>(simulated->synthesizer().framingErrors()));
  }
  const bool written = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace zarrikon
