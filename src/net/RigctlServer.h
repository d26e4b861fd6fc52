#pragma once

#include <QObject>
#include <QTcpServer>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/ListenAddress.h"
#include "net/RigControl.h"

namespace zarrikon {

class RigctlClient;

// The rigctld protocol over TCP, on the one event thread. Each request runs to
// its end between two events, never in the middle of a handler or a tick.
//
// A client that shuts down its sending side after its requests (nc -N) gets
// every answer, then the connection closes.
//
// Limits against a hostile or broken network: at most maxClients at once (one
// more is closed as soon as it is accepted, once connections whose peers have
// gone have made room); a request line longer than 4 KiB answers RPRT -1 and
// closes its connection; a client that lets more than maxPendingAnswerBytes
// of answers pile up is dropped. A client handles at most requestsPerTurn
// requests per pass of the event loop, however many a line holds, and leaves
// the rest for the next, so that a flood from any number of clients cannot
// hold back the tick for long.
class RigctlServer final : public QObject {
  Q_OBJECT

 public:
  static constexpr int maxClients = 16;
  static constexpr std::size_t maxPendingAnswerBytes = 64 * 1024;
  static constexpr int requestsPerTurn = 2;

  explicit RigctlServer(remote::RigControl& rig, QObject* parent = nullptr);
  ~RigctlServer() override;

  // Serves on a listening socket, taking it over; on failure returns false
  // with the reason in `error`.
  bool listen(rigctl::ListeningSocket& socket, std::string& error);
  // Opens the socket and serves on it.
  bool listen(const rigctl::ListenAddress& address, std::string& error);
  quint16 port() const { return server_->serverPort(); }

  int clientCount() const { return static_cast<int>(clients_.size()); }

  // Asked before each request: while it answers true, no request starts.
  // The clients wait, their requests in the system's buffers, which slows
  // the senders down; the server asks again every holdBackRetryMs. For
  // what must not be outrun by requests, such as the trace file's writer.
  using HoldBack = std::function<bool()>;
  static constexpr int holdBackRetryMs = 1;
  void setHoldBack(HoldBack holdBack) { holdBack_ = std::move(holdBack); }

 signals:
  // A connection went away, for whatever reason.
  void clientGone();

 private:
  // Serves an accepted connection, or closes it when there is no room.
  void accept(int descriptor);
  // Drops the connections whose peers have gone.
  void reapGone();
  void remove(RigctlClient* client);

  remote::RigControl& rig_;
  HoldBack holdBack_;
  std::unique_ptr<QTcpServer> server_;
  std::vector<RigctlClient*> clients_;
};

}  // namespace zarrikon
