#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/TuningCore.h"
#include "net/FlrigServer.h"
#include "net/ListenAddress.h"
#include "net/RigControl.h"
#include "net/RigctlServer.h"

namespace zarrikon {

// Opens a server's socket (`what`: "rigctld", "flrig") before the application
// object, any window or any port access, so that a port that cannot be had
// ends the run with one line, as a bad port device does. Prints that line,
// or on success the warning for an address that other hosts can reach when
// no allow-list bounds them. False on failure.
bool openServerSocket(const char* what, const rigctl::ListenAddress& address,
                      rigctl::ListeningSocket& socket, bool allowListed = false);
inline bool openRigctldSocket(const rigctl::ListenAddress& address, rigctl::ListeningSocket& socket,
                              bool allowListed = false) {
  return openServerSocket("rigctld", address, socket, allowListed);
}

// The network front ends of a run: the protocol state they share and the
// servers asked for, beside the window and driving the same tuning model.
class NetworkControl {
 public:
  // Serves rigctld and flrig on the sockets that are open, from the event
  // loop; needs the application object. On failure returns nothing and the
  // reason in `error`. Only the hosts of `allow` besides this computer may
  // connect to either port, if given; read-only clients change nothing.
  static std::unique_ptr<NetworkControl> start(rigctl::ListeningSocket& rigctldSocket,
                                               rigctl::ListeningSocket& flrigSocket,
                                               TuningCore& core, std::string& error,
                                               std::optional<rigctl::AllowList> allow = {},
                                               bool readOnly = false);

  // The fronts of both ports, and their clients in the order they
  // connected, for the link monitor.
  std::vector<Server*> servers() { return {&server_, &flrig_}; }
  std::vector<Server::ClientView> clients() const;

  // The station's memory channels, which G TO_VFO, FROM_VFO and MCL use.
  void setMemories(MemoryBook& memories) { rig_.setMemories(&memories); }
  // Where a failed save of them, and its recovery, is said.
  void setNotice(remote::RigControl::Notice notice) { rig_.setNotice(std::move(notice)); }

  // See RigControl::setLinkWatch.
  void setLinkWatch(std::function<bool()> lost) { rig_.setLinkWatch(std::move(lost)); }

  // See Server::setHoldBack; for both ports.
  void setHoldBack(const Server::HoldBack& holdBack) {
    server_.setHoldBack(holdBack);
    flrig_.setHoldBack(holdBack);
  }

 private:
  explicit NetworkControl(TuningCore& core);

  remote::RigControl rig_;
  RigctlServer server_;
  FlrigServer flrig_;
};

}  // namespace zarrikon
