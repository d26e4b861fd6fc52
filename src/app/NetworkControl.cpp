#include "NetworkControl.h"

#include <cstdio>

namespace zarrikon {

bool openRigctldSocket(const rigctl::ListenAddress& address, rigctl::ListeningSocket& socket,
                       bool allowListed) {
  std::string error;
  if (!socket.open(address, error)) {
    std::fprintf(stderr, "zarrikon: cannot listen on %s: %s\n", address.text().c_str(),
                 error.c_str());
    return false;
  }
  if (!address.loopback() && !allowListed) {
    std::fprintf(stderr,
                 "zarrikon: warning: rigctld on %s: any host that can reach this address can "
                 "retune the radio\n",
                 address.text().c_str());
  }
  return true;
}

NetworkControl::NetworkControl(TuningCore& core)
    : rig_(core, "ZARRIKON " ZARRIKON_VERSION), server_(rig_) {}

std::unique_ptr<NetworkControl> NetworkControl::start(rigctl::ListeningSocket& socket,
                                                      TuningCore& core, std::string& error,
                                                      std::optional<rigctl::AllowList> allow,
                                                      bool readOnly) {
  std::unique_ptr<NetworkControl> control(new NetworkControl(core));
  control->server_.setAllowList(std::move(allow));
  control->server_.setReadOnly(readOnly);
  // Each connect and disconnect is a line on stderr, as the program's other
  // notes are.
  control->server_.setVerbose(true);
  if (!control->server_.listen(socket, error)) return nullptr;
  return control;
}

}  // namespace zarrikon
