#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zarrikon::flrig {

// One connection's HTTP/1.1 requests, as flrig's clients send them, parsed
// from the bytes as they come by http-parser; no socket. Headers are judged
// as they come and a request is refused by its head, before its body is
// read: a request that carries an Origin header (a browser page's, 403),
// that is not a POST (405), whose Content-Type is not text/xml or
// application/xml (415), that carries Transfer-Encoding (501), whose head
// (request line and headers) passes maxHeaderBytes (431) or whose body would
// pass maxBodyBytes (413); anything that is not HTTP, a header name with a
// blank before its colon included, is 400.
class HttpRequests {
 public:
  static constexpr std::size_t maxHeaderBytes = 8 * 1024;
  static constexpr std::size_t maxBodyBytes = 16 * 1024;

  HttpRequests();
  ~HttpRequests();
  HttpRequests(const HttpRequests&) = delete;
  HttpRequests& operator=(const HttpRequests&) = delete;

  // Parses up to `size` bytes and says how many it used: it stops once a
  // request is whole (ready()) or refused (refusal()).
  std::size_t feed(const char* data, std::size_t size);

  // A request has begun and is not yet whole.
  bool begun() const;
  // A whole request waits: its body, and how to answer it.
  bool ready() const;
  const std::string& body() const;
  bool keepAlive() const;
  bool http10() const;
  // Done with the request that was ready: parsing goes on after it.
  void next();

  // The status that refused a request, or 0. Nothing is parsed after one.
  int refusal() const;

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

// The head of a 200 answer with a body of `length` bytes.
std::string answerHead(std::size_t length, bool keepAlive, bool http10);
// The whole answer that refuses a request with `status`; it closes the
// connection.
std::string refusalAnswer(int status);

}  // namespace zarrikon::flrig
