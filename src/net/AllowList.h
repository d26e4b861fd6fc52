#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarrikon::rigctl {

// The hosts that may connect to the server, from --rigctld-allow:
// comma-separated addresses and networks, IPv4 ("192.168.1.20",
// "192.168.1.0/24") or IPv6 ("2001:db8::7", "fd00::/8"). This computer
// (127.0.0.0/8, ::1) may always connect. An IPv4 peer on an IPv6 socket
// (::ffff:192.168.1.20) counts as its IPv4 address.
class AllowList {
 public:
  // Nothing for a bad list, with the first bad entry and why in `error`.
  static std::optional<AllowList> parse(std::string_view text, std::string& error);

  // Whether a peer at this address may connect.
  bool allows(const sockaddr_storage& peer) const;

 private:
  // Every address as IPv6, IPv4 ones mapped (::ffff:a.b.c.d).
  struct Network {
    std::array<std::uint8_t, 16> bytes{};
    int prefixBits = 128;
    bool holds(const std::array<std::uint8_t, 16>& address) const;
  };
  std::vector<Network> networks_;
};

// Whether a peer's address is this computer's own: 127.0.0.0/8 or ::1.
bool isLoopbackPeer(const sockaddr_storage& peer);

// A peer as a note names it: "192.168.1.20:51234", "[2001:db8::7]:51234".
std::string peerText(const sockaddr_storage& peer);

}  // namespace zarrikon::rigctl
