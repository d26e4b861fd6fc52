#include "net/FlrigServer.h"

#include <http_parser.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <mutex>
#include <utility>

#include "Connection.h"
#include "net/FlrigMethods.h"
#include "net/RadioCommands.h"

namespace zarrikon {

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

}  // namespace

// One connection: its socket, its HTTP parser and its command-layer client.
class FlrigClient final : public Connection {
 public:
  FlrigClient(int descriptor, remote::RigControl& rig, const std::string& version,
              std::function<void(FlrigClient*)> onGone)
      : Connection(descriptor),
        commands_(rig),
        modelLock_(rig.core().lock()),
        version_(version),
        onGone_(std::move(onGone)) {
    http_parser_init(&parser_, HTTP_REQUEST);
    parser_.data = this;
  }

  // The peer has gone: reset, or finished sending with nothing left to answer.
  bool peerGone() const {
    switch (peerNow()) {
      case Peer::reset:
        return true;
      case Peer::finished:
        return !resumeQueued() && socket().bytesToWrite() == 0;
      case Peer::unknown:
      case Peer::sending:
        break;
    }
    return false;
  }

 private:
  // Parses what has come until one request is whole, answers it, and comes
  // back on the next pass for the next one.
  void serve() override {
    if (closing()) return;
    if (discarding_) {
      discard();
      return;
    }
    while (!messageDone_ && status_ == 0) {
      if (pending_.isEmpty()) {
        if (socket().bytesAvailable() == 0) break;
        pending_ = socket().read(readAheadBytes);
      }
      const std::size_t used = http_parser_execute(&parser_, &settings(), pending_.constData(),
                                                   static_cast<std::size_t>(pending_.size()));
      pending_.remove(0, static_cast<qsizetype>(used));
      const auto error = HTTP_PARSER_ERRNO(&parser_);
      if (error == HPE_PAUSED) {
        http_parser_pause(&parser_, 0);
      } else if (error != HPE_OK && status_ == 0) {
        status_ = error == HPE_HEADER_OVERFLOW ? 431 : 400;
      }
    }
    if (status_ != 0) {
      refuse(status_);
      return;
    }
    if (!messageDone_) {
      if (socket().peerDoneSending()) close();
      return;
    }
    messageDone_ = false;
    answer();
    if (closing()) return;
    if (socket().bytesToWrite() > static_cast<qint64>(FlrigServer::maxPendingAnswerBytes)) {
      drop();
      return;
    }
    if (!pending_.isEmpty() || socket().bytesAvailable() > 0 || socket().peerDoneSending()) {
      resumeAfter(0);
    }
  }

  void answer() {
    std::string error;
    const auto call = flrig::parseCall(body_, error);
    std::string xml;
    if (!call) {
      xml = flrig::faultBody("not an XML-RPC call: " + error);
    } else {
      std::unique_lock hold(modelLock_);
      xml = flrig::answer(commands_, *call, version_);
    }
    body_.clear();
    std::string head = "HTTP/1.1 200 OK\r\nServer: ZARRIKON\r\nContent-Type: text/xml\r\n";
    head += "Content-Length: " + std::to_string(xml.size()) + "\r\n";
    if (!keepAlive_) {
      head += "Connection: close\r\n";
    } else if (parser_.http_major == 1 && parser_.http_minor == 0) {
      head += "Connection: keep-alive\r\n";
    }
    send(head + "\r\n" + xml);
    if (!keepAlive_) close();
  }

  void refuse(int status) {
    static const std::pair<int, const char*> reasons[] = {{400, "Bad Request"},
                                                          {403, "Forbidden"},
                                                          {405, "Method Not Allowed"},
                                                          {413, "Payload Too Large"},
                                                          {415, "Unsupported Media Type"},
                                                          {431, "Request Header Fields Too Large"}};
    const char* reason = "Bad Request";
    for (const auto& [code, text] : reasons) {
      if (code == status) reason = text;
    }
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                       "\r\nServer: ZARRIKON\r\nContent-Length: 0\r\nConnection: close\r\n";
    if (status == 405) head += "Allow: POST\r\n";
    send(head + "\r\n");
    // A body left unread would make the close a reset, which may take the
    // answer with it: the sending side shuts, what comes is read and thrown
    // away until the peer closes too, or the grace runs out.
    discarding_ = true;
    if (socket().bytesToWrite() == 0) ::shutdown(socket().descriptor(), SHUT_WR);
    dropAfterGrace();
    discard();
  }

  void discard() {
    pending_.clear();
    while (socket().bytesAvailable() > 0) socket().read(readAheadBytes);
    if (socket().peerDoneSending()) close();
  }

  // The parser's callbacks: headers judged as they come, the body kept.
  static const http_parser_settings& settings() {
    static const http_parser_settings s = [] {
      http_parser_settings all{};
      all.on_message_begin = [](http_parser* p) {
        auto* c = self(p);
        c->field_.clear();
        c->value_.clear();
        c->contentType_.clear();
        c->origin_ = false;
        c->headerBytes_ = 0;
        c->body_.clear();
        return 0;
      };
      all.on_header_field = [](http_parser* p, const char* at, std::size_t length) {
        auto* c = self(p);
        if (c->inValue_) c->endHeader();
        c->field_.append(at, length);
        return c->countHeader(length);
      };
      all.on_header_value = [](http_parser* p, const char* at, std::size_t length) {
        auto* c = self(p);
        c->inValue_ = true;
        c->value_.append(at, length);
        return c->countHeader(length);
      };
      all.on_headers_complete = [](http_parser* p) {
        auto* c = self(p);
        if (c->inValue_) c->endHeader();
        c->status_ = c->judge();
        // Anything but 0 stops the parser here, before the body.
        return c->status_ == 0 ? 0 : -1;
      };
      all.on_body = [](http_parser* p, const char* at, std::size_t length) {
        auto* c = self(p);
        if (c->body_.size() + length > FlrigServer::maxBodyBytes) {
          c->status_ = 413;
          return -1;
        }
        c->body_.append(at, length);
        return 0;
      };
      all.on_message_complete = [](http_parser* p) {
        auto* c = self(p);
        c->messageDone_ = true;
        c->keepAlive_ = http_should_keep_alive(p) != 0;
        // One request at a time: what follows waits for the next pass.
        http_parser_pause(p, 1);
        return 0;
      };
      return all;
    }();
    return s;
  }

  static FlrigClient* self(http_parser* p) { return static_cast<FlrigClient*>(p->data); }

  int countHeader(std::size_t length) {
    headerBytes_ += length;
    if (headerBytes_ <= FlrigServer::maxHeaderBytes) return 0;
    status_ = 431;
    return -1;
  }

  void endHeader() {
    const std::string name = lowered(field_);
    if (name == "origin") origin_ = true;
    if (name == "content-type") contentType_ = value_;
    field_.clear();
    value_.clear();
    inValue_ = false;
  }

  // The status that refuses a request by its head, or 0 to read its body.
  int judge() const {
    if (origin_) return 403;
    if (parser_.method != HTTP_POST) return 405;
    if (!isXml(contentType_)) return 415;
    if ((parser_.flags & F_CHUNKED) == 0 && parser_.content_length != ULLONG_MAX &&
        parser_.content_length > FlrigServer::maxBodyBytes) {
      return 413;
    }
    return 0;
  }

  void reportGone() override { onGone_(this); }

  remote::Commands commands_;
  ModelLock& modelLock_;
  const std::string& version_;  // the server's, which outlives its clients
  std::function<void(FlrigClient*)> onGone_;
  http_parser parser_{};
  QByteArray pending_;  // read from the socket, not yet parsed
  std::string field_;
  std::string value_;
  bool inValue_ = false;
  std::string contentType_;
  bool origin_ = false;
  std::size_t headerBytes_ = 0;
  std::string body_;
  int status_ = 0;  // a refusal's status, once judged
  bool messageDone_ = false;
  bool discarding_ = false;  // refused: reading only to close cleanly
  bool keepAlive_ = true;
};

FlrigServer::FlrigServer(remote::RigControl& rig, std::string version, QObject* parent)
    : QObject(parent),
      rig_(rig),
      version_(std::move(version)),
      server_(std::make_unique<Listener>([this](int descriptor) { accept(descriptor); })) {}

FlrigServer::~FlrigServer() {
  for (FlrigClient* client : clients_) delete client;
}

bool FlrigServer::listen(rigctl::ListeningSocket& socket, std::string& error) {
  return server_->serveOn(socket, error);
}

bool FlrigServer::listen(const rigctl::ListenAddress& address, std::string& error) {
  return server_->serveOn(address, error);
}

quint16 FlrigServer::port() const { return server_->serverPort(); }

void FlrigServer::accept(int descriptor) {
  if (clientCount() >= maxClients) {
    const std::vector<FlrigClient*> all = clients_;
    for (FlrigClient* client : all) {
      if (client->peerGone()) client->drop();
    }
  }
  if (clientCount() >= maxClients) {
    ::close(descriptor);
    return;
  }
  auto* client = new FlrigClient(descriptor, rig_, version_,
                                 [this](FlrigClient* leaving) { remove(leaving); });
  client->setParent(this);
  clients_.push_back(client);
}

void FlrigServer::remove(FlrigClient* client) {
  const auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return;
  clients_.erase(it);
  client->deleteLater();
}

}  // namespace zarrikon
