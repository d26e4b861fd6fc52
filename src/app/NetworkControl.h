#pragma once

#include <memory>
#include <string>

#include "core/TuningCore.h"
#include "net/ListenAddress.h"
#include "net/RigControl.h"
#include "net/RigctlServer.h"

namespace zarrikon {

// The --rigctld front end of a run: the protocol state and the listening
// server, beside the window and driving the same tuning model.
class NetworkControl {
 public:
  // Listens on `address`, before the start-up, so that a port that cannot be
  // had ends the run before any window or port access. Prints the warning
  // line for an address that other hosts can reach. On failure returns
  // nothing and the one-line reason in `error`. Needs the application object.
  static std::unique_ptr<NetworkControl> start(const rigctl::ListenAddress& address,
                                               TuningCore& core, std::string& error);

 private:
  explicit NetworkControl(TuningCore& core);

  rigctl::RigControl rig_;
  RigctlServer server_;
};

}  // namespace zarrikon
