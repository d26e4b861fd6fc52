#include "net/RigctlServer.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "RigctlClient.h"

namespace zarrikon {

namespace {

// Hands each accepted connection's descriptor on, with no QTcpSocket on it.
class Listener final : public QTcpServer {
 public:
  explicit Listener(std::function<void(int)> accepted) : accepted_(std::move(accepted)) {}

 protected:
  void incomingConnection(qintptr descriptor) override { accepted_(static_cast<int>(descriptor)); }

 private:
  std::function<void(int)> accepted_;
};

}  // namespace

RigctlServer::RigctlServer(remote::RigControl& rig, QObject* parent)
    : QObject(parent),
      rig_(rig),
      server_(std::make_unique<Listener>([this](int descriptor) { accept(descriptor); })) {}

RigctlServer::~RigctlServer() {
  for (RigctlClient* client : clients_) delete client;
}

bool RigctlServer::listen(rigctl::ListeningSocket& socket, std::string& error) {
  if (!socket.isOpen()) {
    error = "no listening socket";
    return false;
  }
  const int fd = socket.release();
  if (!server_->setSocketDescriptor(fd)) {
    error = server_->errorString().toStdString();
    ::close(fd);
    return false;
  }
  return true;
}

bool RigctlServer::listen(const rigctl::ListenAddress& address, std::string& error) {
  rigctl::ListeningSocket socket;
  return socket.open(address, error) && listen(socket, error);
}

void RigctlServer::accept(int descriptor) {
  // Connections whose peers have gone (a client reconnecting in a loop)
  // leave before a newcomer is judged, whether or not their close has come
  // through the event loop yet.
  if (clientCount() >= maxClients) reapGone();
  if (clientCount() >= maxClients) {
    ::close(descriptor);
    return;
  }
  auto* client = new RigctlClient(descriptor, rig_, holdBack_,
                                  [this](RigctlClient* leaving) { remove(leaving); });
  // A child, so that one gone but not yet deleted goes with the server too.
  client->setParent(this);
  clients_.push_back(client);
}

void RigctlServer::reapGone() {
  const std::vector<RigctlClient*> all = clients_;
  for (RigctlClient* client : all) {
    if (client->peerGone()) client->drop();
  }
}

void RigctlServer::remove(RigctlClient* client) {
  const auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return;
  clients_.erase(it);
  client->deleteLater();
  emit clientGone();
}

}  // namespace zarrikon
