#include "net/FlrigServer.h"

#include <sys/socket.h>

#include <mutex>
#include <string>
#include <utility>

#include "Connection.h"
#include "net/FlrigMethods.h"
#include "net/HttpRequests.h"
#include "net/RadioCommands.h"

namespace zarrikon {

namespace {

// One connection: its socket, its HTTP requests and its command-layer client.
class FlrigClient final : public Connection {
 public:
  FlrigClient(int descriptor, Admission admission, remote::RigControl& rig,
              const std::string& version)
      : Connection(descriptor, std::move(admission)),
        commands_(rig),
        modelLock_(rig.core().lock()),
        version_(version) {
    commands_.setReadOnly(readOnly());
  }

  // The peer has gone: reset, or finished sending with nothing left to answer.
  bool peerGone() const override {
    switch (peerNow()) {
      case Peer::reset:
        return true;
      case Peer::finished:
        return !resumeQueued() && socket().bytesToWrite() == 0;
      case Peer::unknown:
      case Peer::sending:
        break;
    }
    return false;
  }

 private:
  // Parses what has come until one request is whole, answers it, and comes
  // back on the next pass for the next one.
  void serve() override {
    if (closing()) return;
    if (discarding_) {
      discard();
      return;
    }
    while (!requests_.ready() && requests_.refusal() == 0) {
      if (pending_.isEmpty()) {
        if (socket().bytesAvailable() == 0) break;
        pending_ = socket().read(readAheadBytes);
      }
      const std::size_t used =
          requests_.feed(pending_.constData(), static_cast<std::size_t>(pending_.size()));
      pending_.remove(0, static_cast<qsizetype>(used));
    }
    if (requests_.refusal() != 0) {
      headDone();
      refuse(requests_.refusal());
      return;
    }
    if (!requests_.ready()) {
      // The head and body must come whole in time.
      if (requests_.begun()) headBegun();
      if (socket().peerDoneSending()) close();
      return;
    }
    headDone();
    // The trace file is behind: the request waits, whole, for it.
    if (heldBack()) {
      resumeAfter(Server::holdBackRetryMs);
      return;
    }
    answer();
    if (closing()) return;
    if (socket().bytesToWrite() > static_cast<qint64>(Server::maxPendingAnswerBytes)) {
      dropFor(End::dropped);
      return;
    }
    if (!pending_.isEmpty() || socket().bytesAvailable() > 0 || socket().peerDoneSending()) {
      resumeAfter(0);
    }
  }

  void answer() {
    std::string error;
    const auto call = flrig::parseCall(requests_.body(), error);
    std::string xml;
    if (!call) {
      xml = flrig::faultBody("not an XML-RPC call: " + error);
    } else {
      const long long changesBefore = commands_.changes();
      std::unique_lock hold(modelLock_);
      xml = flrig::answer(commands_, *call, version_);
      hold.unlock();
      if (commands_.changes() != changesBefore) changed(shown(*call));
    }
    served();
    const bool keepAlive = requests_.keepAlive();
    send(flrig::answerHead(xml.size(), keepAlive, requests_.http10()) + xml);
    requests_.next();
    if (!keepAlive) close();
  }

  // A call as the monitor shows a change: the method and its parameters.
  static std::string shown(const flrig::Call& call) {
    std::string text = call.method;
    for (const flrig::Param& param : call.params) text += " " + param.text;
    return text;
  }

  void refuse(int status) {
    send(flrig::refusalAnswer(status));
    // A body left unread would make the close a reset, which may take the
    // answer with it: the sending side shuts, what comes is read and thrown
    // away until the peer closes too, or the grace runs out.
    discarding_ = true;
    if (socket().bytesToWrite() == 0) ::shutdown(socket().descriptor(), SHUT_WR);
    dropAfterGrace();
    discard();
  }

  void discard() {
    pending_.clear();
    while (socket().bytesAvailable() > 0) socket().read(readAheadBytes);
    if (socket().peerDoneSending()) close();
  }

  remote::Commands commands_;
  ModelLock& modelLock_;
  const std::string& version_;  // the server's, which outlives its clients
  flrig::HttpRequests requests_;
  QByteArray pending_;       // read from the socket, not yet parsed
  bool discarding_ = false;  // refused: reading only to close cleanly
};

}  // namespace

FlrigServer::FlrigServer(remote::RigControl& rig, std::string version, QObject* parent)
    : Server("flrig", parent), rig_(rig), version_(std::move(version)) {}

Connection* FlrigServer::open(int descriptor, Admission admission) {
  return new FlrigClient(descriptor, std::move(admission), rig_, version_);
}

}  // namespace zarrikon
