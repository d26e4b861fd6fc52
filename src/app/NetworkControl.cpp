#include "NetworkControl.h"

#include <cstdio>

namespace zarrikon {

NetworkControl::NetworkControl(TuningCore& core)
    : rig_(core, "ZARRIKON " ZARRIKON_VERSION), server_(rig_) {}

std::unique_ptr<NetworkControl> NetworkControl::start(const rigctl::ListenAddress& address,
                                                      TuningCore& core, std::string& error) {
  std::unique_ptr<NetworkControl> control(new NetworkControl(core));
  std::string reason;
  if (!control->server_.listen(address, reason)) {
    error = "cannot listen on " + address.text() + ": " + reason;
    return nullptr;
  }
  if (!address.loopback()) {
    std::fprintf(stderr,
                 "zarrikon: warning: rigctld on %s: any host that can reach this address can "
                 "retune the radio\n",
                 address.text().c_str());
  }
  return control;
}

}  // namespace zarrikon
