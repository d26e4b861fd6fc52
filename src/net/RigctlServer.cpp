/*
 * Serves rigctld over TCP: each admitted socket becomes a RigctlClient bound to the one shared
 * RigControl.
 */
#include "net/RigctlServer.h"

#include <utility>

#include "RigctlClient.h"

namespace zarrikon {

RigctlServer::RigctlServer(remote::RigControl& rig, QObject* parent)
    : Server("rigctld", parent), rig_(rig) {}

Connection* RigctlServer::open(int descriptor, Admission admission) {
  // Every client gets the same rig_, so the split flag, mode lock and memory channel are shared.
  return new RigctlClient(descriptor, std::move(admission), rig_);
}

}  // namespace zarrikon
