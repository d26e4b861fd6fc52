#pragma once

#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zarrikon {

class Doorbell;

// Messages raised where nothing may block: inside a port access, under the
// model's lock (a failed port, a trace that stopped), or on the trace's
// writer thread. post() only queues the message and rings the event loop;
// the event thread, holding no lock, writes it to stderr (which may be a
// pipe that nobody reads) and shows it in the window. So a stalled stderr
// can stall the event thread at worst, never the tick.
class MessageOutbox {
 public:
  // Each message goes to `fd` as one line, "zarrikon: <message>".
  explicit MessageOutbox(int fd = STDERR_FILENO);
  ~MessageOutbox();
  MessageOutbox(const MessageOutbox&) = delete;
  MessageOutbox& operator=(const MessageOutbox&) = delete;

  // From any thread, under any lock.
  void post(std::string message);
  // On the event thread, once the application object exists: from then on
  // each message is written by the event loop and then handed to `show`
  // (nothing: written only). Messages posted before wait for it.
  using Show = std::function<void(const std::string& message)>;
  void deliverFromEventLoop(Show show);
  // Writes, and shows, what waits; on the event thread. The end of the run
  // calls it for the last ones.
  void deliver();

 private:
  int fd_;
  std::mutex mutex_;  // a leaf: guards waiting_ and doorbell_
  std::vector<std::string> waiting_;
  std::unique_ptr<Doorbell> doorbell_;
  Show show_;
};

}  // namespace zarrikon
