#pragma once

// A write that fails part-way, as on a full disk: `save` runs in a child
// process whose files may not grow past `limit` bytes (RLIMIT_FSIZE, with
// SIGXFSZ ignored, so that the write past it fails with EFBIG instead of
// killing the child). Root is not held back by a folder's mode bits, so this
// is how the tests force a writer's failure path. The answer: what `save`
// returned and the error it gave, or nothing when the child did not finish.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace zarrikon::testing {

template <typename Save>
std::optional<std::pair<bool, std::string>> underFileSizeLimit(rlim_t limit, Save save) {
  int pipe[2];
  if (::pipe(pipe) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(pipe[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) ::_exit(2);
    std::string error;
    const bool saved = save(error);
    const std::string answer = (saved ? "1" : "0") + error;
    const bool sent =
        ::write(pipe[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    // No exit handlers: they belong to the parent (the test runner).
    ::_exit(sent ? 0 : 3);
  }
  ::close(pipe[1]);
  std::string answer;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
    if (n > 0) {
      answer.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) return std::nullopt;
  return std::make_pair(answer.front() == '1', answer.substr(1));
}

}  // namespace zarrikon::testing
