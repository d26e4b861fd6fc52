#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/RequestLines.h"
#include "net/RigctlSession.h"

namespace zarrikon::testing {
namespace {

using rigctl::RequestLines;

// Feeds the pieces in order and collects the lines; a tooLong ends the list
// with "<too long>".
std::vector<std::string> linesOf(const std::vector<std::string>& pieces) {
  RequestLines lines;
  std::vector<std::string> out;
  for (const std::string& piece : pieces) {
    lines.append(piece);
    for (;;) {
      std::string line;
      const RequestLines::Result result = lines.next(line);
      if (result == RequestLines::Result::needMore) break;
      if (result == RequestLines::Result::tooLong) {
        out.emplace_back("<too long>");
        return out;
      }
      out.push_back(line);
    }
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(RequestLines, EveryMixOfLineEnds) {
  EXPECT_EQ(linesOf({"f\n"}), Lines{"f"});
  EXPECT_EQ(linesOf({"f\r\nm\rs\n\rt\n"}), (Lines{"f", "m", "s", "t"}));
  EXPECT_EQ(linesOf({"\r\n\r\n\n\rf\r\r\n"}), Lines{"f"});
  EXPECT_EQ(linesOf({"f\r", "\nm\r", "\n"}), (Lines{"f", "m"}));
}

TEST(RequestLines, HalfLinesWaitForTheirEnd) {
  EXPECT_EQ(linesOf({"F 140"}), Lines{});
  EXPECT_EQ(linesOf({"F 140", "60000", "\nf"}), Lines{"F 14060000"});
  EXPECT_EQ(linesOf({"F", " ", "1", "\n"}), Lines{"F 1"});
}

TEST(RequestLines, NulAndBinaryBelongToTheLine) {
  const std::string withNul("f\0x\n", 4);
  EXPECT_EQ(linesOf({withNul}), Lines{std::string("f\0x", 3)});
  const std::string binary = "\xff\xfe\x01\x7f\n";
  EXPECT_EQ(linesOf({binary}), Lines{"\xff\xfe\x01\x7f"});
}

TEST(RequestLines, LineLimitIsFourKibibytes) {
  const std::string longest(RequestLines::maxLineBytes, 'a');
  EXPECT_EQ(linesOf({longest + "\n"}), Lines{longest});
  EXPECT_EQ(linesOf({longest + "a\n"}), Lines{"<too long>"});
  // Found before the line ends, however it arrives.
  EXPECT_EQ(linesOf({longest, "a"}), Lines{"<too long>"});
  EXPECT_EQ(linesOf({"f\n" + longest, "b"}), (Lines{"f", "<too long>"}));
  // The CR of a CR LF pair ends the line, so it does not count.
  EXPECT_EQ(linesOf({longest + "\r\n"}), Lines{longest});
}

TEST(RequestLines, NothingAfterATooLongLine) {
  RequestLines lines;
  lines.append(std::string(RequestLines::maxLineBytes + 1, 'a') + "\nf\n");
  std::string line;
  EXPECT_EQ(lines.next(line), RequestLines::Result::tooLong);
  lines.append("f\n");
  EXPECT_EQ(lines.next(line), RequestLines::Result::tooLong);
}

TEST(RequestLines, RoomStopsJustPastTheLimit) {
  RequestLines lines;
  EXPECT_EQ(lines.room(), RequestLines::maxLineBytes + 1);
  lines.append("F 1406");
  std::string line;
  EXPECT_EQ(lines.next(line), RequestLines::Result::needMore);
  EXPECT_EQ(lines.room(), RequestLines::maxLineBytes + 1 - 6);
  lines.append(std::string(lines.room(), '0'));
  EXPECT_EQ(lines.next(line), RequestLines::Result::tooLong);
}

TEST(LooksLikeHttp, RequestLinesAndBrowserHeaders) {
  for (const char* line :
       {"POST / HTTP/1.1", "GET / HTTP/1.0", "OPTIONS * HTTP/1.1", "PUT /x?y=1 HTTP/2",
        "GET /favicon.ico HTTP/1.1", "CONNECT 127.0.0.1:4532 HTTP/1.1", "POST / HTTP/1.1  ",
        "Host: 127.0.0.1:4532", "host:localhost", "HOST: x", "Origin: null",
        "origin: http://example.com",
        // Whatever the first word: a page's fetch with a custom method
        // (after DNS rebinding, same origin, no preflight) names a rigctld
        // request in it.
        "post / HTTP/1.1", "F7030000 / HTTP/1.1", "GBAND_DOWN / HTTP/1.1", "+GMCL / HTTP/1.1",
        "GFROM_VFO /x HTTP/1.1", "\\set_lock_mode /1 HTTP/1.1",
        // Each version a browser or a lookalike client writes.
        "F / HTTP/1.0", "F / HTTP/1.1", "F / HTTP/2.0", "F / HTTP/2", "F / HTTP/0.9",
        "F 7030000 HTTP/1.1",
        // The headers browsers send, whatever their name.
        "Hostname: x", "Origins: y", "Sec-Fetch-Mode: cors", "User-Agent: Mozilla/5.0",
        "Accept: */*", "Content-Length: 12", "Content-Type:text/plain", "Sec-Ch-Ua-Mobile: ?0"}) {
    EXPECT_TRUE(rigctl::looksLikeHttp(line)) << line;
  }
}

TEST(LooksLikeHttp, NoRigctldRequestLooksLikeIt) {
  // Every command the server has, bare, with arguments, and in a line with
  // others, as clients send them.
  for (const std::string& name : rigctl::commandNames()) {
    for (const std::string& line :
         {name, name + " 14060000", name + " VFOA 1", "+" + name, name + " f m t"}) {
      EXPECT_FALSE(rigctl::looksLikeHttp(line)) << line;
    }
  }
  for (const char* line :
       {"", "F 7030000", "M CW 0", "\\set_lock_mode 1", "GET", "POST /", "POST / HTTP/",
        "POST / HTTP/x", "POST  HTTP/1.1", " Host: x", "G UP",
        // Lookalikes of a version, and of a header.
        "F / HTTP/1.10", "F / HTTP/11", "F / HTTPS/1.1", "F / HTTP/1.1x", "F / HTTP1.1",
        "F / http/1.1", "F / HTTP/a.b", "F / HTTP/1.1 x", "F: 7030000", ":x"}) {
    EXPECT_FALSE(rigctl::looksLikeHttp(line)) << line;
  }
}

}  // namespace
}  // namespace zarrikon::testing
