#pragma once

// Private to the port layer: system calls of the real devices, retried when
// a signal interrupts them before they did anything.

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace zarrikon::interrupted {

inline int open(const char* path, int flags) {
  int fd = 0;
  do {
    fd = ::open(path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

inline int ioctl(int fd, unsigned long request, void* argument) {
  int result = 0;
  do {
    result = ::ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace zarrikon::interrupted
