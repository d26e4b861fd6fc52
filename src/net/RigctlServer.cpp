#include "net/RigctlServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "Connection.h"
#include "RigctlClient.h"

namespace zarrikon {

RigctlServer::RigctlServer(remote::RigControl& rig, QObject* parent)
    : QObject(parent),
      rig_(rig),
      server_(std::make_unique<Listener>([this](int descriptor) { accept(descriptor); })) {}

RigctlServer::~RigctlServer() {
  for (RigctlClient* client : clients_) delete client;
}

bool RigctlServer::listen(rigctl::ListeningSocket& socket, std::string& error) {
  return server_->serveOn(socket, error);
}

bool RigctlServer::listen(const rigctl::ListenAddress& address, std::string& error) {
  return server_->serveOn(address, error);
}

quint16 RigctlServer::port() const { return server_->serverPort(); }

void RigctlServer::accept(int descriptor) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const bool known = ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  const std::string peer = known ? rigctl::peerText(address) : "an unknown peer";
  if (allow_ && (!known || !allow_->allows(address))) {
    ::close(descriptor);
    note("refused " + peer + ": not in --rigctld-allow");
    return;
  }
  // Connections whose peers have gone (a client reconnecting in a loop)
  // leave before a newcomer is judged, whether or not their close has come
  // through the event loop yet.
  if (clientCount() >= maxClients) reapGone();
  if (clientCount() >= maxClients) {
    // The one longest without a request (or since it connected, if it sent
    // none) makes room: the first of those in connecting order on a tie.
    RigctlClient* idlest = *std::min_element(clients_.begin(), clients_.end(),
                                             [](const RigctlClient* a, const RigctlClient* b) {
                                               return a->lastRequest() < b->lastRequest();
                                             });
    note(idlest->peer() + " gives its place to " + peer + ": all " + std::to_string(maxClients) +
         " were taken and it was idle longest");
    idlest->dropFor(RigctlClient::End::replaced);
  }
  auto* client = new RigctlClient(
      descriptor, peer, rig_, holdBack_, readOnly_,
      [this](RigctlClient* leaving, RigctlClient::End why) {
        remove(leaving, static_cast<int>(why));
      },
      [this](RigctlClient*) { emit clientsChanged(); });
  // A child, so that one gone but not yet deleted goes with the server too.
  client->setParent(this);
  clients_.push_back(client);
  if (verbose_) note(peer + " connected");
  emit clientsChanged();
}

void RigctlServer::reapGone() {
  const std::vector<RigctlClient*> all = clients_;
  for (RigctlClient* client : all) {
    if (client->peerGone()) client->drop();
  }
}

void RigctlServer::remove(RigctlClient* client, int why) {
  const auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return;
  clients_.erase(it);
  client->deleteLater();
  switch (static_cast<RigctlClient::End>(why)) {
    case RigctlClient::End::http:
      note("closed " + client->peer() +
           ": it sent HTTP (a web page's request?), which this port does not answer");
      break;
    case RigctlClient::End::dropped:
      if (verbose_) note(client->peer() + " dropped: it read too few of its answers");
      break;
    case RigctlClient::End::closed:
    case RigctlClient::End::replaced:
      if (verbose_) note(client->peer() + " disconnected");
      break;
  }
  emit clientGone();
  emit clientsChanged();
}

std::vector<RigctlServer::ClientView> RigctlServer::clients() const {
  std::vector<ClientView> views;
  views.reserve(clients_.size());
  for (const RigctlClient* client : clients_) {
    views.push_back(
        {client->peer(), client->connectedAt(), client->lastChange(), client->changedAt()});
  }
  return views;
}

std::string RigctlServer::trimmedRequest(std::string_view request) {
  while (!request.empty() && (request.front() == ' ' || request.front() == '\t')) {
    request.remove_prefix(1);
  }
  while (!request.empty() && (request.back() == ' ' || request.back() == '\t')) {
    request.remove_suffix(1);
  }
  return std::string(request);
}

void RigctlServer::note(const std::string& text) const {
  if (notice_) {
    notice_(text);
  } else {
    std::fprintf(stderr, "zarrikon: rigctld: %s\n", text.c_str());
  }
}

}  // namespace zarrikon
