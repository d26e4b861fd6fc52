#include "NetworkControl.h"

#include <cstdio>

namespace zarrikon {

bool openServerSocket(const char* what, const rigctl::ListenAddress& address,
                      rigctl::ListeningSocket& socket) {
  std::string error;
  if (!socket.open(address, error)) {
    std::fprintf(stderr, "zarrikon: cannot listen on %s: %s\n", address.text().c_str(),
                 error.c_str());
    return false;
  }
  if (!address.loopback()) {
    std::fprintf(stderr,
                 "zarrikon: warning: %s on %s: any host that can reach this address can "
                 "retune the radio\n",
                 what, address.text().c_str());
  }
  return true;
}

NetworkControl::NetworkControl(TuningCore& core)
    : rig_(core, "ZARRIKON " ZARRIKON_VERSION), server_(rig_), flrig_(rig_, ZARRIKON_VERSION) {}

std::unique_ptr<NetworkControl> NetworkControl::start(rigctl::ListeningSocket& rigctldSocket,
                                                      rigctl::ListeningSocket& flrigSocket,
                                                      TuningCore& core, std::string& error) {
  std::unique_ptr<NetworkControl> control(new NetworkControl(core));
  if (rigctldSocket.isOpen() && !control->server_.listen(rigctldSocket, error)) return nullptr;
  if (flrigSocket.isOpen() && !control->flrig_.listen(flrigSocket, error)) return nullptr;
  return control;
}

}  // namespace zarrikon
