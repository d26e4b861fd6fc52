#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/TuningCore.h"
#include "net/ListenAddress.h"
#include "net/RigControl.h"
#include "net/RigctlServer.h"

namespace zarrikon {

// Opens the --rigctld socket before the application object, any window or
// any port access, so that a port that cannot be had ends the run with one
// line, as a bad port device does. Prints that line, or on success the
// warning for an address that other hosts can reach when no allow-list
// bounds them. False on failure.
bool openRigctldSocket(const rigctl::ListenAddress& address, rigctl::ListeningSocket& socket,
                       bool allowListed = false);

// The --rigctld front end of a run: the protocol state and the server,
// beside the window and driving the same tuning model.
class NetworkControl {
 public:
  // Serves the protocol on the open socket from the event loop; needs the
  // application object. On failure returns nothing and the reason in `error`.
  // Only the hosts of `allow` besides this computer may connect, if given;
  // read-only clients change nothing.
  static std::unique_ptr<NetworkControl> start(rigctl::ListeningSocket& socket, TuningCore& core,
                                               std::string& error,
                                               std::optional<rigctl::AllowList> allow = {},
                                               bool readOnly = false);

  // The server, for the link monitor's list of clients.
  RigctlServer& server() { return server_; }

  // See RigctlServer::setHoldBack.
  void setHoldBack(RigctlServer::HoldBack holdBack) { server_.setHoldBack(std::move(holdBack)); }

 private:
  explicit NetworkControl(TuningCore& core);

  remote::RigControl rig_;
  RigctlServer server_;
};

}  // namespace zarrikon
