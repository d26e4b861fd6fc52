#pragma once

#include <QObject>

#include "net/RigControl.h"
#include "net/Server.h"

namespace zarrikon {

// The rigctld protocol over TCP, on a front (net/Server.h) that admits its
// connections and holds them to their limits.
//
// A client that shuts down its sending side after its requests (nc -N) gets
// every answer, then the connection closes. A connection whose line looks
// like HTTP (a browser, sent there by a web page) is closed before anything
// on it runs. A request line longer than 4 KiB answers RPRT -1 and closes
// its connection. A client handles at most requestsPerTurn requests per
// pass of the event loop, however many a line holds, and leaves the rest for
// the next, so that a flood from any number of clients cannot hold back the
// tick for long. Read-only clients change nothing (RPRT -11).
class RigctlServer final : public Server {
  Q_OBJECT

 public:
  static constexpr int requestsPerTurn = 2;

  explicit RigctlServer(remote::RigControl& rig, QObject* parent = nullptr);

 private:
  Connection* open(int descriptor, Admission admission) override;

  remote::RigControl& rig_;
};

}  // namespace zarrikon
