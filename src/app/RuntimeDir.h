#pragma once

#include <string>

namespace zarrikon {

// Qt keeps per-user runtime files in $XDG_RUNTIME_DIR and warns at every
// start where it is not set (a root shell, su, a cron job). Where it is not,
// this makes a private one (mode 0700, ours alone) for the run, points the
// variable at it, and takes it away again at the end. Where it is set,
// nothing happens.
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir();
  ~PrivateRuntimeDir();
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

  // The directory made, or empty when none was.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace zarrikon
