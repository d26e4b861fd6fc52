#pragma once

#include <QObject>
#include <cstddef>
#include <string>

#include "net/HttpRequests.h"
#include "net/RigControl.h"
#include "net/Server.h"

namespace zarrikon {

// flrig's XML-RPC over HTTP/1.1, on a front (net/Server.h) that admits its
// connections and holds them to their limits, each request run under the
// model's lock between two events, as a click is. HTTP is parsed by
// HttpRequests (http-parser), the XML by QXmlStreamReader; every decision
// about the radio is the command layer's.
//
// A POST on any path is answered "HTTP/1.1 200 OK", the connection kept open
// unless the client asks otherwise (HTTP/1.0, Connection: close). Refused,
// with the connection closed and before the body is read: a request that
// carries an Origin header (a browser page's, 403), whose Content-Type is not
// text/xml or application/xml (415), that is not a POST (405), that carries
// Transfer-Encoding (501), whose head (request line and headers) passes
// maxHeaderBytes (431) or whose body would pass maxBodyBytes (413); anything
// that is not HTTP, a header name with a blank before its colon included,
// answers 400. One request of each connection per pass of the event loop.
// Read-only clients read, and every set answers flrig's fault.
class FlrigServer final : public Server {
  Q_OBJECT

 public:
  static constexpr std::size_t maxHeaderBytes = flrig::HttpRequests::maxHeaderBytes;
  static constexpr std::size_t maxBodyBytes = flrig::HttpRequests::maxBodyBytes;

  // `version` is what main.get_version answers, e.g. "0.76".
  FlrigServer(remote::RigControl& rig, std::string version, QObject* parent = nullptr);

 private:
  Connection* open(int descriptor, Admission admission) override;

  remote::RigControl& rig_;
  std::string version_;
};

}  // namespace zarrikon
