/*
 * Checks the address allow list. AllowList::parse turns a comma-separated text of numeric
 * addresses and prefixes into a list, or into an error message. allows decides whether a peer's
 * socket address is admitted, and peerText prints a peer. The helpers build a socket address from
 * text and parse a list, failing the test on bad input, so each table row runs through both before
 * its decision is compared.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include "net/AllowList.h"

namespace zarrikon::testing {
namespace {

using rigctl::AllowList;

// A peer at a numeric address, IPv4 or IPv6, on port 50000.
sockaddr_storage peer(const char* host) {
  // Zero-initialising the storage leaves every field not set below at zero, such as the IPv6 flow
  // info and scope id.
  sockaddr_storage storage{};
  // v4 and v6 view the same bytes; only one of them is filled, chosen by which parse succeeds.
  auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
  if (inet_pton(AF_INET, host, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(50000);
  } else {
    // Text that neither family reads fails the test with that text shown, and the storage still
    // gets the IPv6 family and port.
    EXPECT_EQ(inet_pton(AF_INET6, host, &v6.sin6_addr), 1) << host;
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(50000);
  }
  return storage;
}

AllowList parsed(const char* text) {
  std::string error;
  const auto list = AllowList::parse(text, error);
  EXPECT_TRUE(list) << text << ": " << error;
  // After a failed parse the test has already failed; a default-constructed list lets the caller
  // go on to the remaining rows.
  return list.value_or(AllowList{});
}

struct DecisionCase {
  const char* list;
  const char* peer;
  bool allowed;
};

TEST(AllowList, AcceptDecisions) {
  const DecisionCase cases[] = {
      // A single address: that one only.
      {"192.168.1.20", "192.168.1.20", true},
      {"192.168.1.20", "192.168.1.21", false},
      // A /24: 192.168.1.0 to 192.168.1.255.
      {"192.168.1.0/24", "192.168.1.255", true},
      {"192.168.1.0/24", "192.168.2.0", false},
      // A /23 from 10.0.2.0: 10.0.2.0 to 10.0.3.255.
      {"10.0.2.0/23", "10.0.3.255", true},
      {"10.0.2.0/23", "10.0.4.0", false},
      {"10.0.2.0/23", "10.0.1.255", false},
      // /0 holds every IPv4 address, and only those.
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      // An IPv4 peer on an IPv6 socket counts as its IPv4 address.
      {"192.168.1.0/24", "::ffff:192.168.1.7", true},
      {"192.168.1.0/24", "::ffff:192.168.9.7", false},
      // IPv6 networks; fd00::/8 is fd00:: to fdff:ffff:...
      {"fd00::/8", "fdff:1234::1", true},
      {"fd00::/8", "fe00::1", false},
      {"2001:db8::/33", "2001:db8:7fff::1", true},
      {"2001:db8::/33", "2001:db8:8000::1", false},
      {"2001:db8::7", "2001:db8::7", true},
      {"2001:db8::7", "2001:db8::8", false},
      // A full-length prefix is the one address; its neighbours either side
      // are refused.
      {"192.168.1.20/32", "192.168.1.20", true},
      {"192.168.1.20/32", "192.168.1.19", false},
      {"192.168.1.20/32", "192.168.1.21", false},
      {"2001:db8::7/128", "2001:db8::7", true},
      {"2001:db8::7/128", "2001:db8::6", false},
      {"2001:db8::7/128", "2001:db8::8", false},
      // Several entries, blanks around them.
      {"10.1.1.1, 2001:db8::/32 ,172.16.0.0/12", "172.31.255.255", true},
      {"10.1.1.1, 2001:db8::/32 ,172.16.0.0/12", "2001:db8:ffff::", true},
      {"10.1.1.1, 2001:db8::/32 ,172.16.0.0/12", "172.32.0.0", false},
      // This computer always.
      {"192.168.1.20", "127.0.0.1", true},
      {"192.168.1.20", "127.255.0.9", true},
      {"192.168.1.20", "::1", true},
      {"192.168.1.20", "::ffff:127.0.0.1", true},
      {"192.168.1.20", "128.0.0.1", false},
      {"192.168.1.20", "::2", false},
  };
  // Each row parses its list afresh, so rows share no state, and the streamed list and peer name
  // the failing row.
  for (const DecisionCase& c : cases) {
    EXPECT_EQ(parsed(c.list).allows(peer(c.peer)), c.allowed) << c.list << " / " << c.peer;
  }
}

TEST(AllowList, BadListsNameTheirEntry) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "an empty entry"},
      {"10.0.0.1,,10.0.0.2", "an empty entry"},
      {"10.0.0.1,", "an empty entry"},
      {"radio-pc", "'radio-pc' is not a numeric IPv4 or IPv6 address"},
      {"10.0.0.256", "'10.0.0.256' is not a numeric IPv4 or IPv6 address"},
      {"10.0.0.0/33", "'10.0.0.0/33': the prefix length is 0 to 32"},
      {"fd00::/129", "'fd00::/129': the prefix length is 0 to 128"},
      {"10.0.0.0/", "'10.0.0.0/': the prefix length is 0 to 32"},
      {"10.0.0.0/-1", "'10.0.0.0/-1': the prefix length is 0 to 32"},
      {"10.0.0.0/8x", "'10.0.0.0/8x': the prefix length is 0 to 32"},
      {"[::1]", "'[::1]' is not a numeric IPv4 or IPv6 address"},
  };
  // A rejected list must give exactly the message shown, which quotes the offending entry, except
  // for empty entries, which have no text to quote.
  for (const auto& [text, why] : cases) {
    std::string error;
    EXPECT_FALSE(AllowList::parse(text, error)) << text;
    EXPECT_EQ(error, why) << text;
  }
}

TEST(AllowList, PeerTextNamesAddressAndPort) {
  EXPECT_EQ(rigctl::peerText(peer("192.168.1.20")), "192.168.1.20:50000");
  EXPECT_EQ(rigctl::peerText(peer("2001:db8::7")), "[2001:db8::7]:50000");
  // An IPv4-mapped IPv6 peer prints as plain IPv4 without brackets, just as allows judges it by
  // its IPv4 address.
  EXPECT_EQ(rigctl::peerText(peer("::ffff:10.0.0.1")), "10.0.0.1:50000");
}

}  // namespace
}  // namespace zarrikon::testing
