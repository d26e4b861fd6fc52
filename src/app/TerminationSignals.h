#pragma once

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace zarrikon {

// SIGINT and SIGTERM, delivered as ordinary events of the event loop instead
// of as handlers that could run in the middle of a register load: the two
// signals are blocked and read from a signalfd. A signal that the program
// was started with ignored stays ignored.
class TerminationSignals {
 public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Blocks the two signals in the calling thread, and so in every thread it
  // starts afterwards, and opens the signalfd. Call it before QApplication
  // starts its threads. On failure returns false with the reason in `error`.
  bool block(std::string& error);

  // Calls `onSignal` with the signal number from the event loop for each
  // signal that arrives, also for one that arrived before this call. Needs
  // the application object.
  void watch(std::function<void(int)> onSignal);

 private:
  void readPending();

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(int)> onSignal_;
};

}  // namespace zarrikon
