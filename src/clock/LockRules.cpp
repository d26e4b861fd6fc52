/*
 * Keeps the lock-rule checks' on/off state in one process-wide atomic flag, seeded once from the
 * build type or the environment. Every stderr write goes through expectModelLockFree before it
 * goes straight to the descriptor.
 */
#include "LockRules.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ModelLock.h"

namespace zarrikon {

namespace {

bool checkingAtStart() {
#ifndef NDEBUG
  return true;
#else
  const char* asked = std::getenv("ZARRIKON_LOCK_CHECKS");
  // In a release build only the exact value "1" turns the checks on; any other value, or none,
  // leaves them off.
  return asked != nullptr && std::strcmp(asked, "1") == 0;
#endif
}

std::atomic<bool>& checkingFlag() {
  // A function-local static, so the flag is seeded on first use whatever order static objects
  // start in.
  static std::atomic<bool> flag{checkingAtStart()};
  return flag;
}

// Straight to the descriptor, every byte, as stdio would.
void writeAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      // An interrupted write is retried; any other failure gives up silently with the rest
      // unwritten.
      if (errno == EINTR) continue;
      return;
    }
    // A partial write drops only what went out, and the loop resumes from the first byte not
    // written.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

namespace lockRules {
bool checking() { return checkingFlag().load(std::memory_order_relaxed); }
void setChecking(bool on) { checkingFlag().store(on, std::memory_order_relaxed); }
}  // namespace lockRules

void expectModelLockFree(const char* what) {
  if (!lockRules::checking() || !ModelLock::anyHeldByThisThread()) return;
  // The program stops here: this one write cannot stall anyone.
  const std::string line =
      std::string("zarrikon: lock rule broken: ") + what + " while the model's lock is held\n";
  // Goes through writeAll, not writeStderr, which would call this function again.
  writeAll(line);
  std::abort();
}

void writeStderr(std::string_view text) {
  expectModelLockFree("a stderr write");
  writeAll(text);
}

void writeStderrLine(std::string_view message) {
  std::string line = "zarrikon: ";
  line.append(message);
  line.push_back('\n');
  writeStderr(line);
}

}  // namespace zarrikon
