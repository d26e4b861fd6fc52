#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/AllowList.h"
#include "net/ListenAddress.h"
#include "net/RigControl.h"

namespace zarrikon {

class Listener;
class RigctlClient;

// The rigctld protocol over TCP, on the one event thread. Each request runs to
// its end between two events, never in the middle of a handler or a tick.
//
// A client that shuts down its sending side after its requests (nc -N) gets
// every answer, then the connection closes.
//
// Limits against a hostile or broken network: at most maxClients at once;
// when every place is taken, even once connections whose peers have gone have
// made room, the connection that has gone longest without a request gives its
// place to the newcomer, so that idle connections cannot lock a logger out.
// A connection whose line looks like HTTP (a browser, sent there by a web
// page) is closed before anything on it runs. With an allow-list, a peer
// outside it is closed as soon as it is accepted. A request line longer than
// 4 KiB answers RPRT -1 and closes its connection; a client that lets more than
// maxPendingAnswerBytes of answers pile up is dropped. A client handles at most requestsPerTurn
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
  quint16 port() const;

  int clientCount() const { return static_cast<int>(clients_.size()); }

  // Who may connect: everyone without a list; with one, this computer and
  // the hosts it holds.
  void setAllowList(std::optional<rigctl::AllowList> list) { allow_ = std::move(list); }
  // Every client of this server may read and not change (RPRT -11).
  void setReadOnly(bool on) { readOnly_ = on; }

  // Where the server's notes go, one line each without its end: refusals
  // always; connects and disconnects only when verbose. By default to stderr,
  // "zarrikon: rigctld: " before each. Never called under the model lock.
  using Notice = std::function<void(const std::string&)>;
  void setNotice(Notice notice) { notice_ = std::move(notice); }
  void setVerbose(bool on) { verbose_ = on; }

  // A connected client as the link monitor shows it.
  struct ClientView {
    std::string peer;  // "192.168.1.20:51234"
    std::chrono::system_clock::time_point connectedAt;
    std::string lastChange;  // the last request that changed the radio, or empty
    std::optional<std::chrono::system_clock::time_point> changedAt;
  };
  // In the order they connected.
  std::vector<ClientView> clients() const;

  // A request as a note or the monitor shows it: without blanks around it.
  static std::string trimmedRequest(std::string_view request);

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
  // A client came or went, or changed the radio: clients() has news.
  void clientsChanged();

 private:
  // Serves an accepted connection, or closes it when there is no room.
  void accept(int descriptor);
  // Drops the connections whose peers have gone.
  void reapGone();
  void remove(RigctlClient* client, int why);
  void note(const std::string& text) const;

  remote::RigControl& rig_;
  HoldBack holdBack_;
  std::unique_ptr<Listener> server_;
  std::vector<RigctlClient*> clients_;
  std::optional<rigctl::AllowList> allow_;
  bool readOnly_ = false;
  bool verbose_ = false;
  Notice notice_;
};

}  // namespace zarrikon
