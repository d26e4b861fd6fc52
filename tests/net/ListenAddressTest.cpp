#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/ListenAddress.h"

namespace zarrikon::testing {
namespace {

// One table row: the input, whether it parses, and for accepted rows the host, port and loopback
// flag expected; refused rows leave the rest empty.
struct AddressCase {
  const char* text;
  bool valid;
  const char* host;
  int port;
  bool loopback;
};

TEST(ListenAddress, PortAloneIsLoopbackOnly) {
  const AddressCase cases[] = {
      {"4532", true, "127.0.0.1", 4532, true},
      {"127.0.0.1:4532", true, "127.0.0.1", 4532, true},
      {"127.3.2.1:1", true, "127.3.2.1", 1, true},
      {"0.0.0.0:4532", true, "0.0.0.0", 4532, false},
      {"192.168.1.20:65535", true, "192.168.1.20", 65535, false},
      {"[::]:4532", true, "::", 4532, false},
      {"[::1]:4532", true, "::1", 4532, true},
      {"[fe80::1]:4532", true, "fe80::1", 4532, false},
      {"", false, "", 0, false},
      {"0", false, "", 0, false},
      {"65536", false, "", 0, false},
      {"-1", false, "", 0, false},
      {"45 32", false, "", 0, false},
      {"4532x", false, "", 0, false},
      {"localhost:4532", false, "", 0, false},
      {"::1:4532", false, "", 0, false},
      {"[::1]4532", false, "", 0, false},
      {"[::1]:", false, "", 0, false},
      {"[127.0.0.1]:4532", false, "", 0, false},
      {"1.2.3:4532", false, "", 0, false},
      {":4532", false, "", 0, false},
      {"0.0.0.0:", false, "", 0, false},
  };
  // ASSERT stops at the first row whose acceptance is wrong, so the field checks never read an
  // empty optional.
  for (const AddressCase& c : cases) {
    const auto address = rigctl::parseListenAddress(c.text);
    ASSERT_EQ(address.has_value(), c.valid) << c.text;
    if (!address) continue;
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
    EXPECT_EQ(address->loopback(), c.loopback) << c.text;
  }
}

TEST(ListenAddress, WrittenBackAsGiven) {
  EXPECT_EQ(rigctl::parseListenAddress("4532")->text(), "127.0.0.1:4532");
  EXPECT_EQ(rigctl::parseListenAddress("[::]:4532")->text(), "[::]:4532");
  // The length 15 keeps the NUL inside the string, so the parser sees it and must refuse the text
  // rather than stop at it.
  EXPECT_EQ(rigctl::parseListenAddress(std::string("127.0.0.1\0:4532", 15)), std::nullopt);
}

}  // namespace
}  // namespace zarrikon::testing
