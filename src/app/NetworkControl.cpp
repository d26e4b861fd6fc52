/*
 * Builds the program's network front ends: one remote::RigControl holding the protocol state, and
 * a rigctld and an flrig server that both answer through it onto the same TuningCore.
 * openServerSocket is called first, once per port, to open the listening socket and warn about a
 * reachable address with no allow-list. start then gives both servers the same allow-list,
 * read-only switch and verbosity, and listens on whichever sockets are open. clients merges the
 * two servers' client lists.
 */
#include "NetworkControl.h"

#include <algorithm>
#include <utility>

#include "clock/LockRules.h"

namespace zarrikon {

bool openServerSocket(const char* what, const rigctl::ListenAddress& address,
                      rigctl::ListeningSocket& socket, bool allowListed) {
  std::string error;
  if (!socket.open(address, error)) {
    writeStderrLine("cannot listen on " + address.text() + ": " + error);
    return false;
  }
  // Only a warning: an address other hosts can reach still opens and the run goes on.
  if (!address.loopback() && !allowListed) {
    writeStderrLine("warning: " + std::string(what) + " on " + address.text() +
                    ": any host that can reach this address can retune the radio");
  }
  return true;
}

NetworkControl::NetworkControl(TuningCore& core)
    : rig_(core, "ZARRIKON " ZARRIKON_VERSION), server_(rig_), flrig_(rig_, ZARRIKON_VERSION) {}

std::unique_ptr<NetworkControl> NetworkControl::start(rigctl::ListeningSocket& rigctldSocket,
                                                      rigctl::ListeningSocket& flrigSocket,
                                                      TuningCore& core, std::string& error,
                                                      std::optional<rigctl::AllowList> allow,
                                                      bool readOnly) {
  // Plain new, since the constructor is private.
  std::unique_ptr<NetworkControl> control(new NetworkControl(core));
  for (Server* server : control->servers()) {
    server->setAllowList(allow);
    server->setReadOnly(readOnly);
    // Each connect and disconnect is a line on stderr, as the program's
    // other notes are.
    server->setVerbose(true);
  }
  // A socket that is not open is a port that was not asked for; on failure the control built so
  // far is destroyed with its unique_ptr.
  if (rigctldSocket.isOpen() && !control->server_.listen(rigctldSocket, error)) return nullptr;
  if (flrigSocket.isOpen() && !control->flrig_.listen(flrigSocket, error)) return nullptr;
  return control;
}

std::vector<Server::ClientView> NetworkControl::clients() const {
  std::vector<Server::ClientView> all = server_.clients();
  for (Server::ClientView& client : flrig_.clients()) all.push_back(std::move(client));
  // Stable, so clients with equal connection times keep rigctld ones before flrig ones.
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.connectedAt < b.connectedAt; });
  return all;
}

}  // namespace zarrikon
