#include "TracingPort.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace zarrikon {

FileTraceSink::~FileTraceSink() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileTraceSink::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  failed_ = false;
  path_ = path;
  return true;
}

void FileTraceSink::writeLine(std::string_view line) {
  if (fd_ < 0 || failed_) return;
  buffer_.assign(line);
  buffer_.push_back('\n');
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      std::fprintf(stderr, "zarrikon: trace file %s: %s; tracing stopped\n", path_.c_str(),
                   n < 0 ? std::strerror(errno) : "nothing written");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

std::uint8_t TracingPort::readPort(std::uint16_t address) {
  const std::uint8_t value = inner_.readPort(address);
  trace('R', address, value);
  return value;
}

void TracingPort::writePort(std::uint16_t address, std::uint8_t value) {
  inner_.writePort(address, value);
  trace('W', address, value);
}

void TracingPort::trace(char kind, std::uint16_t address, std::uint8_t value) {
  char line[16];
  char* p = line;
  *p++ = kind;
  *p++ = ' ';
  p = std::to_chars(p, line + sizeof line, address).ptr;
  *p++ = ' ';
  p = std::to_chars(p, line + sizeof line, value).ptr;
  sink_.writeLine(std::string_view(line, static_cast<std::size_t>(p - line)));
}

}  // namespace zarrikon
