#pragma once

// flrig's requests and answers, as its clients write and read them, for the
// servers' tests.

#include <string>

namespace zarrikon::testing {

// A POST to `path` with an XML-RPC call of `method`, `params` the <params>
// content; `extraHeaders` each with its line end.
inline std::string post(const std::string& method, const std::string& params = "",
                        const std::string& extraHeaders = "", const std::string& path = "/RPC2") {
  const std::string body =
      "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method + "</methodName>\r\n" +
      (params.empty() ? "" : "<params>" + params + "</params>") + "</methodCall>\r\n";
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" +
         extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string frequencyParam(const char* hertz) {
  return std::string("<param><value><double>") + hertz + "</double></value></param>";
}

// The whole answer to a call: flrig's status line, the headers, and the
// response with a value, ending in a newline.
inline std::string answer(const std::string& value, const std::string& extraHeaders = "") {
  const std::string body = "<?xml version=\"1.0\"?>\n<methodResponse><params><param>\n\t" + value +
                           "</param></params></methodResponse>\n";
  return "HTTP/1.1 200 OK\r\nServer: ZARRIKON\r\nContent-Type: text/xml\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

}  // namespace zarrikon::testing
