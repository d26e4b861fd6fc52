/*
 * Gathers a run's timing figures and writes them, one name=value line each, to a file at the end.
 * open comes before the run, tick once per tick with its due time, watchTransmitLoads only with
 * the simulated transceiver, keyChanged on each key edge, and finish once at the end, which closes
 * the file. The key-down time is an atomic shared by keyChanged and the synthesizer's word
 * listener, which may run on another thread; zero in it means no key-down is waiting to be
 * measured.
 */
#include "RunStats.h"

#include <cerrno>
#include <cstring>

#include "port/SimulatedPort.h"
#include "port/SynthesizerModel.h"

namespace zarrikon {

namespace {

// An integer count, so a time point fits the atomic key-down field.
std::int64_t nanosecondsOf(RunStats::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A register load is four framed words.
constexpr int wordsPerLoad = 4;

// Three lines each, e.g. tick_lateness_median_ms, tick_lateness_p99_ms and tick_lateness_worst_ms.
void printLatencies(std::FILE* file, const char* name, const LatencyHistogram& latencies) {
  std::fprintf(file, "%s_median_ms=%.3f\n%s_p99_ms=%.3f\n%s_worst_ms=%.3f\n", name,
               inMs(latencies.percentile(0.5)), name, inMs(latencies.percentile(0.99)), name,
               inMs(latencies.worst()));
}

}  // namespace

// Closes only when finish has not already closed and cleared the file.
RunStats::~RunStats() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RunStats::open(const std::string& path, std::string& error) {
  // The 'e' asks glibc for close-on-exec.
  file_ = std::fopen(path.c_str(), "we");
  if (file_ == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void RunStats::tick(Clock::time_point due) {
  const auto now = Clock::now();
  // The first tick has no earlier one, so no gap is counted for it.
  if (ticks_ > 0 && now - lastTick_ > longestGap_) longestGap_ = now - lastTick_;
  lastTick_ = now;
  ++ticks_;
  lateness_.add(now - due);
}

void RunStats::watchTransmitLoads(SimulatedPort& simulated) {
  watchingKey_ = true;
  simulated.synthesizer().setWordListener([this](std::uint16_t word) {
    if (SynthesizerModel::registerOf(word) == SynthesizerModel::Register::transmit) {
      transmitWordApplied();
    }
  });
}

// Key up stores zero, so a transmit load after it is not measured.
void RunStats::keyChanged(bool down) { keyDownAt_.store(down ? nanosecondsOf(Clock::now()) : 0); }

// Inside a port access, on whichever thread loads the synthesizer.
void RunStats::transmitWordApplied() {
  std::int64_t keyDown = keyDownAt_.load();
  // Key up, or this key-down already measured.
  if (keyDown == 0) return;
  // A key-down time not seen before restarts the word count, so words from an earlier key-down do
  // not count towards this one.
  if (keyDown != keyDownSeen_) {
    keyDownSeen_ = keyDown;
    transmitWords_ = 0;
  }
  // The fourth transmit word after a key-down completes the load and records the delay.
  if (++transmitWords_ < wordsPerLoad) return;
  keyToTransmit_.add(std::chrono::nanoseconds(nanosecondsOf(Clock::now()) - keyDown));
  // Clears only if keyChanged has not stored a newer time since the load, so a newer key-down
  // survives to be measured on its own.
  keyDownAt_.compare_exchange_strong(keyDown, 0);
}

bool RunStats::finish(const SimulatedPort* simulated, std::string& error) {
  // Without --stats nothing was opened and nothing is written.
  if (file_ == nullptr) return true;
  std::fprintf(file_, "ticks=%llu\nlongest_tick_gap_ms=%.3f\ntick_clock=%s\n",
               static_cast<unsigned long long>(ticks_), inMs(longestGap_), tickClock_);
  printLatencies(file_, "tick_lateness", lateness_);
  if (simulated != nullptr) {
    std::fprintf(file_, "words=%llu\nframing_errors=%llu\n",
                 static_cast<unsigned long long>(simulated->synthesizer().wordCount()),
                 static_cast<unsigned long long>(simulated->synthesizer().framingErrors()));
  }
  if (watchingKey_) {
    std::fprintf(file_, "key_down_to_transmit_count=%llu\n",
                 static_cast<unsigned long long>(keyToTransmit_.count()));
    printLatencies(file_, "key_down_to_transmit", keyToTransmit_);
  }
  // Write errors and close errors are both checked, so a failed flush at close is also reported.
  const bool written = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  // Cleared so that the destructor does not close the file a second time.
  file_ = nullptr;
  if (!written || !closed) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace zarrikon
