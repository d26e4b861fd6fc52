#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/AllowList.h"
#include "net/ListenAddress.h"

namespace zarrikon {

class Connection;
class Listener;
class Server;

// What the front admitted a connection with, for the protocol that speaks
// on it.
struct Admission {
  Server* front = nullptr;
  std::string peer;  // "192.168.1.20:51234"
  std::string host;  // "192.168.1.20"
  bool readOnly = false;
};

// The front of a network port, on the one event thread: it owns the
// connections, admits them and holds them to their limits, whatever protocol
// speaks on them (rigctld, flrig). Each request runs to its end between two
// events, never in the middle of a handler or a tick.
//
// Admission: with an allow-list, a peer outside it is closed unanswered as
// soon as it is accepted (this computer is always allowed). At most
// maxClients connections at once. When every place is taken, even once
// connections whose peers have gone have made room, the host holding the
// most places gives one (the newcomer's own host on a tie): its connection
// that has gone longest without a request, so that idle connections cannot
// lock a client out and a flood from one host cannot push out another
// host's client. If that host is the newcomer's own and its idlest
// connection made a request within busyMs, the newcomer is refused instead.
//
// Limits: a request head (a rigctld line, an HTTP head and body) that has
// begun and is not whole within headTimeoutMs ends its
// connection; a client that lets more than maxPendingAnswerBytes of answers
// pile up is dropped; while the hold-back answers true, no request starts.
//
// Notes, one line each: refusals always; connects and disconnects when
// verbose. About one host, at most notesPerWindow refusals and as many other
// lines every noteWindowMs; the lines held back are counted in the next one
// said, so that a burst of connections writes a few lines, not one per
// connection.
class Server : public QObject {
  Q_OBJECT

 public:
  static constexpr int maxClients = 16;
  static constexpr std::size_t maxPendingAnswerBytes = 64 * 1024;
  static constexpr int busyMs = 1000;
  // How long a request head may take from its first byte to its end (a
  // flrig request's body included), so that a peer sending a byte now and
  // then (slowloris) cannot hold a place.
  static constexpr int headTimeoutMs = 5000;
  static constexpr int notesPerWindow = 8;
  static constexpr int noteWindowMs = 2000;

  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves on a listening socket, taking it over; on failure returns false
  // with the reason in `error`. A front may serve on several.
  bool listen(rigctl::ListeningSocket& socket, std::string& error);
  // Opens the socket and serves on it.
  bool listen(const rigctl::ListenAddress& address, std::string& error);
  // The first socket's port.
  quint16 port() const;

  int clientCount() const { return static_cast<int>(clients_.size()); }
  // "rigctld", "flrig".
  const std::string& protocol() const { return protocol_; }

  // Who may connect: everyone without a list; with one, this computer and
  // the hosts it holds.
  void setAllowList(std::optional<rigctl::AllowList> list) { allow_ = std::move(list); }
  // Every client connecting from now on may read and not change.
  void setReadOnly(bool on) { readOnly_ = on; }

  // Where the notes go, one line each without its end. By default to
  // stderr, "zarrikon: <protocol>: " before each. Never called under the
  // model lock.
  using Notice = std::function<void(const std::string&)>;
  void setNotice(Notice notice) { notice_ = std::move(notice); }
  void setVerbose(bool on) { verbose_ = on; }

  // A connected client as the link monitor shows it.
  struct ClientView {
    std::string protocol;  // "rigctld", "flrig"
    std::string peer;      // "192.168.1.20:51234"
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
  // the senders down; they ask again every holdBackRetryMs. For what must
  // not be outrun by requests, such as the trace file's writer.
  using HoldBack = std::function<bool()>;
  static constexpr int holdBackRetryMs = 1;
  void setHoldBack(HoldBack holdBack) { holdBack_ = std::move(holdBack); }

 signals:
  // A connection went away, for whatever reason.
  void clientGone();
  // A client came or went, or changed the radio: clients() has news.
  void clientsChanged();

 protected:
  // `protocol` names the port in notes and in the monitor.
  explicit Server(std::string protocol, QObject* parent = nullptr);

  // The protocol's connection on an admitted descriptor.
  virtual Connection* open(int descriptor, Admission admission) = 0;

 private:
  friend class Connection;
  void connectionGone(Connection* connection);
  void connectionChanged(Connection* connection);
  bool holdingBack() const { return holdBack_ && holdBack_(); }

  void accept(int descriptor);
  // Drops the connections whose peers have gone.
  void reapGone();
  // Who gives its place to a newcomer from `host`; nothing to refuse it.
  Connection* givingWay(const std::string& host) const;
  // Refusals and closings have their own budget, so that a burst of
  // connects cannot hide them.
  enum class Note { refusal, traffic };
  void noteAbout(const std::string& host, Note kind, std::string text);
  void note(const std::string& text) const;

  // Lines said and held back about one host in its current window.
  struct NoteBudget {
    std::chrono::steady_clock::time_point windowStart;
    int said = 0;
    int heldBack = 0;
  };

  std::string protocol_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<Connection*> clients_;
  std::optional<rigctl::AllowList> allow_;
  bool readOnly_ = false;
  bool verbose_ = false;
  Notice notice_;
  HoldBack holdBack_;
  std::map<std::pair<std::string, Note>, NoteBudget> notes_;
};

}  // namespace zarrikon
