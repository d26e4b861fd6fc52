#include "net/HttpRequests.h"

#include <http_parser.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <string_view>
#include <utility>

namespace zarrikon::flrig {

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// text/xml or application/xml, with or without parameters (charset).
bool isXml(const std::string& contentType) {
  std::string type = lowered(contentType.substr(0, contentType.find(';')));
  const auto first = type.find_first_not_of(" \t");
  const auto last = type.find_last_not_of(" \t");
  type = first == std::string::npos ? "" : type.substr(first, last - first + 1);
  return type == "text/xml" || type == "application/xml";
}

// A character HTTP allows in a header name (a token).
bool isTokenChar(char c) {
  static constexpr std::string_view others = "!#$%&'*+-.^_`|~";
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         others.find(c) != std::string_view::npos;
}

// The parser's own cap on a request's head, request line included: set once
// for the process (http-parser keeps it in one global).
void capHeads() {
  static const bool once = [] {
    http_parser_set_max_header_size(static_cast<std::uint32_t>(HttpRequests::maxHeaderBytes));
    return true;
  }();
  (void)once;
}

}  // namespace

struct HttpRequests::Parser {
  http_parser parser{};
  std::string field;
  std::string value;
  bool inValue = false;
  std::string contentType;
  bool origin = false;
  bool transferEncoding = false;
  std::string body;
  int status = 0;
  bool begun = false;
  bool done = false;
  bool keepAlive = true;

  Parser() {
    capHeads();
    http_parser_init(&parser, HTTP_REQUEST);
    parser.data = this;
  }

  static Parser* self(http_parser* p) { return static_cast<Parser*>(p->data); }

  void endHeader() {
    const std::string name = lowered(field);
    if (name == "origin") origin = true;
    if (name == "content-type") contentType = value;
    if (name == "transfer-encoding") transferEncoding = true;
    field.clear();
    value.clear();
    inValue = false;
  }

  // The status that refuses a request by its head, or 0 to read its body.
  int judge() const {
    if (origin) return 403;
    if (parser.method != HTTP_POST) return 405;
    if (!isXml(contentType)) return 415;
    // A body in chunks or any other coding: not read, whatever its size.
    if (transferEncoding || (parser.flags & F_CHUNKED) != 0) return 501;
    if (parser.content_length != ULLONG_MAX && parser.content_length > maxBodyBytes) return 413;
    return 0;
  }

  // The callbacks: headers judged as they come, the body kept.
  static const http_parser_settings& settings() {
    static const http_parser_settings s = [] {
      http_parser_settings all{};
      all.on_message_begin = [](http_parser* p) {
        auto* c = self(p);
        c->field.clear();
        c->value.clear();
        c->inValue = false;
        c->contentType.clear();
        c->origin = false;
        c->transferEncoding = false;
        c->body.clear();
        c->begun = true;
        return 0;
      };
      all.on_header_field = [](http_parser* p, const char* at, std::size_t length) {
        auto* c = self(p);
        if (c->inValue) c->endHeader();
        c->field.append(at, length);
        // A name is a token: "Origin : x" is no Origin header to pass over
        // but a malformed request.
        if (!std::all_of(at, at + length, isTokenChar)) {
          c->status = 400;
          return -1;
        }
        return 0;
      };
      all.on_header_value = [](http_parser* p, const char* at, std::size_t length) {
        auto* c = self(p);
        c->inValue = true;
        c->value.append(at, length);
        return 0;
      };
      all.on_headers_complete = [](http_parser* p) {
        auto* c = self(p);
        if (c->inValue) c->endHeader();
        c->status = c->judge();
        // Anything but 0 stops the parser here, before the body.
        return c->status == 0 ? 0 : -1;
      };
      all.on_body = [](http_parser* p, const char* at, std::size_t length) {
        auto* c = self(p);
        if (c->body.size() + length > maxBodyBytes) {
          c->status = 413;
          return -1;
        }
        c->body.append(at, length);
        return 0;
      };
      all.on_message_complete = [](http_parser* p) {
        auto* c = self(p);
        c->done = true;
        c->begun = false;
        c->keepAlive = http_should_keep_alive(p) != 0;
        // One request at a time: what follows waits for next().
        http_parser_pause(p, 1);
        return 0;
      };
      return all;
    }();
    return s;
  }
};

HttpRequests::HttpRequests() : parser_(std::make_unique<Parser>()) {}

HttpRequests::~HttpRequests() = default;

std::size_t HttpRequests::feed(const char* data, std::size_t size) {
  Parser& p = *parser_;
  if (p.done || p.status != 0 || size == 0) return 0;
  const std::size_t used = http_parser_execute(&p.parser, &Parser::settings(), data, size);
  const auto error = HTTP_PARSER_ERRNO(&p.parser);
  if (error != HPE_OK && error != HPE_PAUSED && p.status == 0) {
    p.status = error == HPE_HEADER_OVERFLOW ? 431 : 400;
  }
  return used;
}

bool HttpRequests::begun() const { return parser_->begun && parser_->status == 0; }
bool HttpRequests::ready() const { return parser_->done; }
const std::string& HttpRequests::body() const { return parser_->body; }
bool HttpRequests::keepAlive() const { return parser_->keepAlive; }
bool HttpRequests::http10() const {
  return parser_->parser.http_major == 1 && parser_->parser.http_minor == 0;
}
int HttpRequests::refusal() const { return parser_->status; }

void HttpRequests::next() {
  Parser& p = *parser_;
  p.done = false;
  p.body.clear();
  http_parser_pause(&p.parser, 0);
}

std::string answerHead(std::size_t length, bool keepAlive, bool http10) {
  std::string head = "HTTP/1.1 200 OK\r\nServer: ZARRIKON\r\nContent-Type: text/xml\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  if (!keepAlive) {
    head += "Connection: close\r\n";
  } else if (http10) {
    head += "Connection: keep-alive\r\n";
  }
  return head + "\r\n";
}

std::string refusalAnswer(int status) {
  static const std::pair<int, const char*> reasons[] = {{400, "Bad Request"},
                                                        {403, "Forbidden"},
                                                        {405, "Method Not Allowed"},
                                                        {413, "Payload Too Large"},
                                                        {415, "Unsupported Media Type"},
                                                        {431, "Request Header Fields Too Large"},
                                                        {501, "Not Implemented"}};
  const char* reason = "Bad Request";
  for (const auto& [code, text] : reasons) {
    if (code == status) reason = text;
  }
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                     "\r\nServer: ZARRIKON\r\nContent-Length: 0\r\nConnection: close\r\n";
  if (status == 405) head += "Allow: POST\r\n";
  return head + "\r\n";
}

}  // namespace zarrikon::flrig
