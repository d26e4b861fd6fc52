#include "net/RequestLines.h"

#include <cctype>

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

bool looksLikeHttp(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  // A header a browser sends: a name of letters, digits and dashes, two or
  // more, and its colon ("Host:", "Origin:", "Sec-Fetch-Mode:"). No rigctld
  // request starts so.
  std::size_t name = 0;
  while (name < line.size() &&
         (std::isalnum(static_cast<unsigned char>(line[name])) != 0 || line[name] == '-')) {
    ++name;
  }
  if (name >= 2 && name < line.size() && line[name] == ':') return true;
  // WORD SP TARGET SP HTTP/n.n (or HTTP/n), whatever the word: "F7030000 / HTTP/1.1"
  // is a page's request as much as "POST / HTTP/1.1" is.
  const std::size_t first = line.find(' ');
  if (first == 0 || first == std::string_view::npos) return false;
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos || second == first + 1) return false;
  const std::string_view version = line.substr(second + 1);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (version.substr(0, 5) != "HTTP/" || version.size() < 6 || !digit(version[5])) return false;
  return version.size() == 6 || (version.size() == 8 && version[6] == '.' && digit(version[7]));
}

}  // namespace zarrikon::rigctl
