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

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool looksLikeHttp(std::string_view line) {
  if (startsWithNoCase(line, "host:") || startsWithNoCase(line, "origin:")) return true;
  // METHOD SP target SP HTTP/version
  std::size_t i = 0;
  while (i < line.size() && line[i] >= 'A' && line[i] <= 'Z') ++i;
  if (i == 0 || i >= line.size() || line[i] != ' ') return false;
  const std::size_t target = i + 1;
  const std::size_t space = line.find(' ', target);
  if (space == std::string_view::npos || space == target) return false;
  std::string_view version = line.substr(space + 1);
  if (version.substr(0, 5) != "HTTP/") return false;
  version.remove_prefix(5);
  while (!version.empty() && version.back() == ' ') version.remove_suffix(1);
  if (version.empty()) return false;
  for (const char c : version) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

}  // namespace zarrikon::rigctl
