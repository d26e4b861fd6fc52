#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarrikon::rigctl {

// Where the server listens, from "[ADDRESS:]PORT": "4532" is 127.0.0.1
// port 4532; an address is numeric, IPv4 ("0.0.0.0:4532") or IPv6 in
// brackets ("[::]:4532", "[::1]:4532"). The port is 1 to 65535.
struct ListenAddress {
  std::string host;  // numeric, without brackets
  std::uint16_t port = 0;
  bool ipv6 = false;

  // 127.0.0.0/8 or ::1: only this computer can connect.
  bool loopback() const;

  // The address as written on the command line: "127.0.0.1:4532", "[::]:4532".
  std::string text() const;
};

// Nothing for a text that is not of that form.
std::optional<ListenAddress> parseListenAddress(std::string_view text);

// A listening TCP socket, opened before the program sets up anything else so
// that a port that cannot be had ends the run early; the server takes it over.
class ListeningSocket {
 public:
  ListeningSocket() = default;
  ~ListeningSocket();
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

  // Binds and listens; on failure returns false with the system's reason
  // ("Address already in use") in `error`.
  bool open(const ListenAddress& address, std::string& error);
  bool isOpen() const { return fd_ >= 0; }
  // Hands the descriptor over; this object no longer closes it.
  int release();

 private:
  int fd_ = -1;
};

}  // namespace zarrikon::rigctl
