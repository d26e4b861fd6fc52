#pragma once

// Private to the port layer: the one line a real port says when its device
// fails in the middle of a run.

#include <functional>
#include <string>

#include "clock/LockRules.h"

namespace zarrikon {

// Told to `onFailure`, or written to stderr where there is none. `device`
// names it ("the parallel port /dev/parport0"), `what` the access that
// failed, `why` the system's reason.
inline void reportLostDevice(const std::function<void(const std::string&)>& onFailure,
                             const std::string& device, const char* what, const std::string& why) {
  const std::string line = "lost " + device + ": " + what + " failed (" + why +
                           "); the transceiver is no longer tuned and its key is taken as up";
  if (onFailure) {
    onFailure(line);
  } else {
    writeStderrLine(line);
  }
}

}  // namespace zarrikon
