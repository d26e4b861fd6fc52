/*
 * Reads --rigctld-allow text into networks held as 16-byte IPv6 addresses, with IPv4 ones mapped
 * to ::ffff:a.b.c.d and their prefix lengths raised to match, so one byte-wise prefix test covers
 * both families. allows() lets loopback through before trying the list, and turns a peer of any
 * other family away. peerText() names a peer for notes, showing an IPv4-mapped peer by its IPv4
 * address.
 */
#include "net/AllowList.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace zarrikon::rigctl {

namespace {

using Bytes = std::array<std::uint8_t, 16>;

// Bytes 0 to 9 stay zero and 10 and 11 take 0xff, which is the ::ffff: prefix; the four IPv4
// bytes, already in network order, fill bytes 12 to 15.
Bytes mapped(const in_addr& v4) {
  Bytes bytes{};
  bytes[10] = 0xff;
  bytes[11] = 0xff;
  std::memcpy(bytes.data() + 12, &v4, 4);
  return bytes;
}

// The peer's address as IPv6, IPv4 mapped; nothing for another family.
std::optional<Bytes> addressOf(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET) {
    return mapped(reinterpret_cast<const sockaddr_in&>(peer).sin_addr);
  }
  if (peer.ss_family == AF_INET6) {
    Bytes bytes{};
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, 16);
    return bytes;
  }
  return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The loop stops once the prefix is used up, so /0 holds every address, and only whole bytes are
// compared before the last partial one.
bool AllowList::Network::holds(const Bytes& address) const {
  int bits = prefixBits;
  for (std::size_t i = 0; i < bytes.size() && bits > 0; ++i, bits -= 8) {
    // For a partial byte the top `bits` bits are kept: 4 bits gives 0xff << 4, masked to 0xf0.
    const auto mask = static_cast<std::uint8_t>(bits >= 8 ? 0xff : (0xff << (8 - bits)) & 0xff);
    if ((address[i] & mask) != (bytes[i] & mask)) return false;
  }
  return true;
}

std::optional<AllowList> AllowList::parse(std::string_view text, std::string& error) {
  AllowList list;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view raw = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::string_view entry = trimmed(raw);
    // Rejects an empty list, a doubled comma ("a,,b"), and a leading or trailing comma.
    if (entry.empty()) {
      error = "an empty entry";
      return std::nullopt;
    }
    const std::size_t slash = entry.find('/');
    const std::string host(entry.substr(0, slash));
    Network network;
    int maxBits = 0;
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
      network.bytes = mapped(v4);
      maxBits = 32;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
      std::memcpy(network.bytes.data(), &v6, 16);
      maxBits = 128;
    } else {
      error = "'" + std::string(entry) + "' is not a numeric IPv4 or IPv6 address";
      return std::nullopt;
    }
    int bits = maxBits;
    if (slash != std::string_view::npos) {
      const std::string_view digits = entry.substr(slash + 1);
      // `bits` starts at maxBits, but an empty, non-numeric or trailing-text prefix is still
      // refused below.
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || bits < 0 ||
          bits > maxBits) {
        error =
            "'" + std::string(entry) + "': the prefix length is 0 to " + std::to_string(maxBits);
        return std::nullopt;
      }
    }
    network.prefixBits = bits + (128 - maxBits);
    list.networks_.push_back(network);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return list;
}

bool AllowList::allows(const sockaddr_storage& peer) const {
  // Loopback is checked before the list, so it is allowed even when no entry names it.
  if (isLoopbackPeer(peer)) return true;
  const auto address = addressOf(peer);
  if (!address) return false;
  for (const Network& network : networks_) {
    if (network.holds(*address)) return true;
  }
  return false;
}

bool isLoopbackPeer(const sockaddr_storage& peer) {
  const auto address = addressOf(peer);
  if (!address) return false;
  const Bytes one{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // ::ffff:127.0.0.0/104: 127.0.0.0/8 as it is mapped.
  const Bytes v4Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 0};
  // The first 13 bytes are ::ffff:127, a /104 that covers every mapped 127.x.y.z.
  return *address == one ||
         std::equal(v4Loopback.begin(), v4Loopback.begin() + 13, address->begin());
}

std::string peerText(const sockaddr_storage& peer) {
  char host[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
    ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
  }
  if (peer.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
    // An IPv4 peer on an IPv6 socket is named by its IPv4 address.
    if (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
      ::inet_ntop(AF_INET, a.sin6_addr.s6_addr + 12, host, sizeof host);
      return std::string(host) + ":" + std::to_string(ntohs(a.sin6_port));
    }
    ::inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(a.sin6_port));
  }
  return "an unknown peer";
}

}  // namespace zarrikon::rigctl
