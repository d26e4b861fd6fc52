#pragma once

// Private to the rigctld server: one connection, and the pacing of its
// requests (a few per pass of the event loop, held back while the server
// says so).

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Connection.h"
#include "net/RequestLines.h"
#include "net/RigControl.h"
#include "net/RigctlServer.h"
#include "net/RigctlSession.h"

namespace zarrikon {

// One connection: its socket, its request lines and its protocol session.
class RigctlClient final : public Connection {
 public:
  RigctlClient(int descriptor, Admission admission, remote::RigControl& rig)
      : Connection(descriptor, std::move(admission)),
        session_(rig),
        modelLock_(rig.core().lock()),
        rig_(rig) {
    session_.commands().setReadOnly(readOnly());
  }

  // Serves up to requestsPerTurn requests; if more are waiting, comes back
  // for them on the next pass of the event loop. A line may hold several.
  void serve() override {
    if (closing()) return;
    for (int turn = 0; turn < RigctlServer::requestsPerTurn; ++turn) {
      if (rest_.empty()) {
        rigctl::RequestLines::Result result = lines_.next(line_);
        while (result == rigctl::RequestLines::Result::needMore && socket().bytesAvailable() > 0) {
          lines_.append(socket().read(static_cast<qint64>(lines_.room())).toStdString());
          result = lines_.next(line_);
        }
        if (result == rigctl::RequestLines::Result::needMore) {
          // A line begun must come whole in time.
          if (lines_.pending()) headBegun();
          // Everything the peer sent before its FIN is answered: the
          // connection closes (a line left unfinished gets no answer).
          if (socket().peerDoneSending()) close();
          return;
        }
        if (result == rigctl::RequestLines::Result::tooLong) {
          send(rigctl::statusLine(rigctl::invalidArgument));
          close();
          return;
        }
        headDone();
        // A browser's request, sent by a web page: nothing on this
        // connection runs, the line before included.
        if (rigctl::looksLikeHttp(line_)) {
          dropFor(End::http);
          return;
        }
        rest_ = line_;
      }
      if (heldBack()) {
        resumeAfter(RigctlServer::holdBackRetryMs);
        return;
      }
      // A request may read the model and then command it: all under the
      // model's lock, so that no tick on its own thread falls in between.
      const std::string_view request = rest_;
      const long long changesBefore = session_.commands().changes();
      std::unique_lock hold(modelLock_);
      rigctl::Reply reply = session_.next(rest_);
      hold.unlock();
      // A memory channel stored or cleared is saved, outside the lock; one
      // that could not be is not answered as done.
      if (!rig_.saveMemories()) reply.text = rigctl::withStatus(reply.text, rigctl::ioError);
      served();
      if (session_.commands().changes() != changesBefore) {
        changed(Server::trimmedRequest(request.substr(0, request.size() - rest_.size())));
      }
      send(reply.text);
      // The write may have found the connection gone.
      if (closing()) return;
      if (reply.close) {
        close();
        return;
      }
      if (socket().bytesToWrite() > static_cast<qint64>(Server::maxPendingAnswerBytes)) {
        dropFor(End::dropped);
        return;
      }
    }
    resumeAfter(0);
  }

  // Whether the connection may go to make room, by what the system knows now,
  // before any event about it has come: the peer has reset it, or it has
  // finished sending and waits for nothing. A FIN alone does not tell: a peer
  // that closed and one that only shut down its sending side both send it,
  // and the second still reads. So after a FIN the connection stays while a
  // request it sent is unread or unanswered, or an answer is still on its
  // way: here, or in the system's queue, unacknowledged. A peer that closed
  // for good resets the connection when an answer reaches it, and goes then.
  bool peerGone() const override {
    switch (peerNow()) {
      case Peer::unknown:
        return false;
      case Peer::reset:
        return true;
      case Peer::sending:
        if (!socket().peerDoneSending()) return false;
        break;
      case Peer::finished:
        break;
    }
    const int fd = socket().descriptor();
    int unread = 0;
    int unsent = 0;
    return !resumeQueued() && socket().bytesAvailable() == 0 && socket().bytesToWrite() == 0 &&
           ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0 &&
           ::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent == 0;
  }

 private:
  rigctl::Session session_;
  ModelLock& modelLock_;
  remote::RigControl& rig_;
  rigctl::RequestLines lines_;
  std::string line_;
  std::string_view rest_;  // what is left of line_ to serve
};

}  // namespace zarrikon
