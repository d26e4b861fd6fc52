#include "net/RequestLines.h"

namespace zarrikon::rigctl {

RequestLines::Result RequestLines::next(std::string& line) {
  while (!tooLong_) {
    const std::size_t end = buffer_.find_first_of("\r\n", start_);
    if (end == std::string::npos) {
      // Keep only the line in progress.
      buffer_.erase(0, start_);
      start_ = 0;
      if (buffer_.size() > maxLineBytes) break;
      return Result::needMore;
    }
    const std::size_t length = end - start_;
    const std::size_t begin = start_;
    start_ = end + 1;
    if (length > maxLineBytes) break;
    if (length == 0) continue;
    line.assign(buffer_, begin, length);
    return Result::line;
  }
  tooLong_ = true;
  buffer_.clear();
  start_ = 0;
  return Result::tooLong;
}

std::size_t RequestLines::room() const {
  const std::size_t pending = buffer_.size() - start_;
  return pending > maxLineBytes ? 0 : maxLineBytes + 1 - pending;
}

}  // namespace zarrikon::rigctl
