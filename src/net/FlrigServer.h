#pragma once

#include <QObject>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "net/ListenAddress.h"
#include "net/RigControl.h"

namespace zarrikon {

class FlrigClient;
class Listener;

// flrig's XML-RPC over HTTP/1.1 on the one event thread, each request run
// under the model's lock between two events, as a click is. HTTP is parsed
// by http-parser, the XML by QXmlStreamReader; every decision about the
// radio is the command layer's.
//
// A POST on any path is answered "HTTP/1.1 200 OK", the connection kept open
// unless the client asks otherwise (HTTP/1.0, Connection: close). Refused,
// with the connection closed and before the body is read: a request that
// carries an Origin header (a browser page's, 403), whose Content-Type is not
// text/xml or application/xml (415), that is not a POST (405), whose headers
// pass maxHeaderBytes (431) or whose body would pass maxBodyBytes (413);
// anything that is not HTTP answers 400. At most maxClients connections, one
// request of each per pass of the event loop; a client that lets answers
// pile up past maxPendingAnswerBytes is dropped.
class FlrigServer final : public QObject {
  Q_OBJECT

 public:
  static constexpr int maxClients = 16;
  static constexpr std::size_t maxHeaderBytes = 8 * 1024;
  static constexpr std::size_t maxBodyBytes = 16 * 1024;
  static constexpr std::size_t maxPendingAnswerBytes = 64 * 1024;

  // `version` is what main.get_version answers, e.g. "0.76".
  FlrigServer(remote::RigControl& rig, std::string version, QObject* parent = nullptr);
  ~FlrigServer() override;

  // Serves on a listening socket, taking it over; on failure returns false
  // with the reason in `error`.
  bool listen(rigctl::ListeningSocket& socket, std::string& error);
  bool listen(const rigctl::ListenAddress& address, std::string& error);
  quint16 port() const;
  int clientCount() const { return static_cast<int>(clients_.size()); }

 private:
  void accept(int descriptor);
  void remove(FlrigClient* client);

  remote::RigControl& rig_;
  std::string version_;
  std::unique_ptr<Listener> server_;
  std::vector<FlrigClient*> clients_;
};

}  // namespace zarrikon
