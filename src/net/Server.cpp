/*
 * Admits the descriptors its listeners accept, refusing peers outside the allow-list and, at
 * maxClients, first reaping connections whose peers have gone, then asking givingWay which
 * connection should yield or whether to refuse. Each admitted Connection comes from the protocol's
 * open, becomes a child of the server and joins clients_ in connecting order. Connections report
 * back through connectionGone, which unlists them, schedules their deletion and notes why they
 * ended, and through connectionChanged. Every note passes noteAbout's per-host, per-kind budget
 * before note hands it to the notice callback or stderr.
 */
#include "net/Server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Connection.h"

namespace zarrikon {

namespace {

// A peer's host, as notes name it: its text without the port.
std::string hostOf(const std::string& peer) {
  const auto colon = peer.rfind(':');
  return colon == std::string::npos ? peer : peer.substr(0, colon);
}

}  // namespace

Server::Server(std::string protocol, QObject* parent)
    : QObject(parent), protocol_(std::move(protocol)) {}

Server::~Server() {
  // Only the connections still listed are deleted here; those already unlisted are children, so
  // they go with the QObject.
  for (Connection* client : clients_) delete client;
}

bool Server::listen(rigctl::ListeningSocket& socket, std::string& error) {
  auto listener = std::make_unique<Listener>([this](int descriptor) { accept(descriptor); });
  if (!listener->serveOn(socket, error)) return false;
  listeners_.push_back(std::move(listener));
  return true;
}

bool Server::listen(const rigctl::ListenAddress& address, std::string& error) {
  rigctl::ListeningSocket socket;
  // listen runs only once open has succeeded; either failure leaves its reason in the same
  // `error`.
  return socket.open(address, error) && listen(socket, error);
}

// 0 before any socket is served.
quint16 Server::port() const { return listeners_.empty() ? 0 : listeners_.front()->serverPort(); }

void Server::accept(int descriptor) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const bool known = ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  const std::string peer = known ? rigctl::peerText(address) : "an unknown peer";
  const std::string host = hostOf(peer);
  // A peer whose address getpeername could not give cannot be checked, so with a list it is
  // refused.
  if (allow_ && (!known || !allow_->allows(address))) {
    ::close(descriptor);
    noteAbout(host, Note::refusal, "refused " + peer + ": not on the allow-list");
    return;
  }
  // Connections whose peers have gone (a client reconnecting in a loop)
  // leave before a newcomer is judged, whether or not their close has come
  // through the event loop yet.
  if (clientCount() >= maxClients) reapGone();
  if (clientCount() >= maxClients) {
    Connection* leaving = givingWay(host);
    if (leaving == nullptr) {
      ::close(descriptor);
      noteAbout(host, Note::refusal,
                "refused " + peer + ": all " + std::to_string(maxClients) +
                    " places are taken and this host's own clients are busy");
      return;
    }
    noteAbout(leaving->host(), Note::traffic,
              leaving->peer() + " gives its place to " + peer + ": all " +
                  std::to_string(maxClients) + " were taken and it was idle longest");
    leaving->dropFor(Connection::End::replaced);
  }
  Connection* client = open(descriptor, {this, peer, host, readOnly_});
  // A child, so that one gone but not yet deleted goes with the server too.
  client->setParent(this);
  clients_.push_back(client);
  if (verbose_) noteAbout(host, Note::traffic, peer + " connected");
  emit clientsChanged();
}

Connection* Server::givingWay(const std::string& host) const {
  // The newcomer counts once for its own host, so that host is always a key. With host A holding 3
  // and the newcomer's host B holding 2, B counts 3, and since only a strictly greater count moves
  // `most`, B gives the place.
  std::map<std::string, int> places{{host, 1}};
  for (const Connection* client : clients_) ++places[client->host()];
  // The host holding the most places; the newcomer's own on a tie.
  std::string most = host;
  for (const auto& [name, count] : places) {
    if (count > places[most]) most = name;
  }
  // Its connection longest without a request (or since it connected, if it
  // sent none): the first of those in connecting order on a tie.
  Connection* idlest = nullptr;
  for (Connection* client : clients_) {
    if (client->host() == most &&
        (idlest == nullptr || client->lastRequest() < idlest->lastRequest())) {
      idlest = client;
    }
  }
  // With sixteen hosts holding one place each, the newcomer's host wins the tie but holds no
  // connection, so it is refused.
  if (idlest == nullptr) return nullptr;
  const bool busy =
      idlest->requested() &&
      std::chrono::steady_clock::now() - idlest->lastRequest() < std::chrono::milliseconds(busyMs);
  // Only the newcomer's own busy connection is spared; another host's idlest gives way even if
  // busy.
  if (most == host && busy) return nullptr;
  return idlest;
}

void Server::reapGone() {
  // A copy, so connections unlisted while being dropped cannot disturb the loop.
  const std::vector<Connection*> all = clients_;
  for (Connection* client : all) {
    if (client->peerGone()) client->drop();
  }
}

void Server::connectionGone(Connection* client) {
  const auto it = std::find(clients_.begin(), clients_.end(), client);
  // A connection not listed, such as one already reported, is ignored.
  if (it == clients_.end()) return;
  clients_.erase(it);
  client->deleteLater();
  switch (client->end()) {
    case Connection::End::http:
      noteAbout(client->host(), Note::refusal,
                "closed " + client->peer() +
                    ": it sent HTTP (a web page's request?), which this port does not answer");
      break;
    case Connection::End::slow:
      noteAbout(client->host(), Note::refusal,
                "closed " + client->peer() + ": its request did not come whole in " +
                    std::to_string(headTimeoutMs / 1000) + " s");
      break;
    case Connection::End::dropped:
      if (verbose_)
        noteAbout(client->host(), Note::traffic,
                  client->peer() + " dropped: it read too few of its answers");
      break;
    case Connection::End::closed:
    case Connection::End::replaced:
      if (verbose_) noteAbout(client->host(), Note::traffic, client->peer() + " disconnected");
      break;
  }
  emit clientGone();
  emit clientsChanged();
}

void Server::connectionChanged(Connection*) { emit clientsChanged(); }

std::vector<Server::ClientView> Server::clients() const {
  std::vector<ClientView> views;
  views.reserve(clients_.size());
  for (const Connection* client : clients_) {
    views.push_back({protocol_, client->peer(), client->connectedAt(), client->lastChange(),
                     client->changedAt()});
  }
  return views;
}

std::string Server::trimmedRequest(std::string_view request) {
  // Only spaces and tabs are trimmed: "\t f 14060 " gives "f 14060".
  while (!request.empty() && (request.front() == ' ' || request.front() == '\t')) {
    request.remove_prefix(1);
  }
  while (!request.empty() && (request.back() == ' ' || request.back() == '\t')) {
    request.remove_suffix(1);
  }
  return std::string(request);
}

void Server::noteAbout(const std::string& host, Note kind, std::string text) {
  const auto now = std::chrono::steady_clock::now();
  // A new entry's windowStart is the clock's epoch, so its first line always opens a fresh window.
  NoteBudget& budget = notes_[{host, kind}];
  if (now - budget.windowStart >= std::chrono::milliseconds(noteWindowMs)) {
    budget.windowStart = now;
    budget.said = 0;
  }
  // With notesPerWindow 8, the ninth line within 2000 ms is only counted; the next line said in a
  // later window carries "(and 1 more about ...)".
  if (budget.said >= notesPerWindow) {
    ++budget.heldBack;
    return;
  }
  ++budget.said;
  if (budget.heldBack > 0) {
    text +=
        " (and " + std::to_string(budget.heldBack) + " more about " + host + " not shown: a burst)";
    budget.heldBack = 0;
  }
  note(text);
  // Hosts long quiet with nothing held back are forgotten.
  if (notes_.size() > 256) {
    std::erase_if(notes_, [&](const auto& entry) {
      return entry.second.heldBack == 0 &&
             now - entry.second.windowStart >= std::chrono::milliseconds(noteWindowMs);
    });
  }
}

void Server::note(const std::string& text) const {
  if (notice_) {
    notice_(text);
  } else {
    std::fprintf(stderr, "zarrikon: %s: %s\n", protocol_.c_str(), text.c_str());
  }
}

}  // namespace zarrikon
