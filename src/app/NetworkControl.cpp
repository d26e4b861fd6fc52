#include "NetworkControl.h"

#include "clock/LockRules.h"

namespace zarrikon {

bool openRigctldSocket(const rigctl::ListenAddress& address, rigctl::ListeningSocket& socket) {
  std::string error;
  if (!socket.open(address, error)) {
    writeStderrLine("cannot listen on " + address.text() + ": " + error);
    return false;
  }
  if (!address.loopback()) {
    writeStderrLine("warning: rigctld on " + address.text() +
                    ": any host that can reach this address can retune the radio");
  }
  return true;
}

NetworkControl::NetworkControl(TuningCore& core)
    : rig_(core, "ZARRIKON " ZARRIKON_VERSION), server_(rig_) {}

std::unique_ptr<NetworkControl> NetworkControl::start(rigctl::ListeningSocket& socket,
                                                      TuningCore& core, std::string& error) {
  std::unique_ptr<NetworkControl> control(new NetworkControl(core));
  if (!control->server_.listen(socket, error)) return nullptr;
  return control;
}

}  // namespace zarrikon
