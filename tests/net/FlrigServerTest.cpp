// The flrig server over loopback sockets: HTTP/1.1 answers kept open, the
// refusals by the request's head, requests that come in pieces, and peers
// that leave halfway.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "FlrigRequests.h"
#include "ServerFixture.h"
#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "net/FlrigServer.h"
#include "net/RigControl.h"
#include "port/SimulatedPort.h"

namespace zarrikon::testing {
namespace {

class FlrigServerTest : public LoopbackRigTest {
 protected:
  FlrigServer server{rig, "0.76"};

  void SetUp() override { startServing(server); }

  // As at the start-up: 20 m, RTTY, both frequencies 14088 kHz.
  bool atStartUp() const {
    return fields.receive == "14088" && fields.transmit == "14088" && core.state().mode == modeRtty;
  }
};

TEST_F(FlrigServerTest, PostIsAnsweredWithHttp11AndABodyEndingInANewline) {
  Client client(server.port());
  client.send(post("rig.get_vfoA"));
  const std::string want = answer("<value>14088000</value>");
  ASSERT_TRUE(waitUntil([&] { return client.received.size() >= want.size(); })) << client.received;
  EXPECT_EQ(client.received, want);
  EXPECT_EQ(client.received.back(), '\n');
  settle(100);
  EXPECT_FALSE(client.closed);
  EXPECT_EQ(server.clientCount(), 1);
}

// One connection, two requests: each answered in turn, the connection open
// after both, whether the second waits for the first answer or not.
TEST_F(FlrigServerTest, KeptOpenConnectionServesRequestAfterRequest) {
  Client client(server.port());
  client.send(post("rig.set_vfoA", frequencyParam("7030000")));
  const std::string set = answer("<value></value>");
  ASSERT_TRUE(waitUntil([&] { return client.received.size() >= set.size(); }));
  EXPECT_EQ(client.received, set);
  EXPECT_EQ(fields.receive, "7030");

  client.received.clear();
  client.send(post("rig.get_vfoB", "", "", "/"));
  const std::string get = answer("<value>7030000</value>");
  ASSERT_TRUE(waitUntil([&] { return client.received.size() >= get.size(); }));
  EXPECT_EQ(client.received, get);

  // Both in one write.
  client.received.clear();
  client.send(post("rig.set_mode", "<param><value>CW</value></param>") + post("rig.get_mode"));
  const std::string both = set + answer("<value>CW</value>");
  ASSERT_TRUE(waitUntil([&] { return client.received.size() >= both.size(); }));
  EXPECT_EQ(client.received, both);
  EXPECT_EQ(core.state().mode, modeCw);
  settle(100);
  EXPECT_FALSE(client.closed);
  EXPECT_EQ(server.clientCount(), 1);
}

// HTTP/1.0, or Connection: close: one answer, then the server closes.
TEST_F(FlrigServerTest, CloseIsAskedForAndDone) {
  struct Case {
    std::string request;
    std::string headers;  // the answer's extra headers
  };
  const auto http10 = [](std::string request) {
    return request.replace(request.find(" HTTP/1.1\r\n"), 9, " HTTP/1.0");
  };
  const std::vector<Case> cases = {
      {http10(post("rig.get_AB")), "Connection: close\r\n"},
      {post("rig.get_AB", "", "Connection: close\r\n"), "Connection: close\r\n"},
      {http10(post("rig.get_AB", "", "Connection: keep-alive\r\n")), "Connection: keep-alive\r\n"},
  };
  for (const Case& c : cases) {
    Client client(server.port());
    client.send(c.request);
    const std::string want = answer("<value>A</value>", c.headers);
    const bool closes = c.headers == "Connection: close\r\n";
    if (closes) {
      ASSERT_TRUE(waitUntil([&] { return client.closed; })) << c.request;
    } else {
      ASSERT_TRUE(waitUntil([&] { return client.received.size() >= want.size(); }));
      settle(100);
      EXPECT_FALSE(client.closed) << c.request;
    }
    EXPECT_EQ(client.received, want) << c.request;
  }
}

// Each refusal by the head: its status, the connection closed, the body
// (a retune to 40 m and CW) never run; a bystander's connection goes on.
TEST_F(FlrigServerTest, RefusedByItsHeadChangesNothingAndCloses) {
  const std::string retune = post("rig.set_vfoA", frequencyParam("7030000"));
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string request = retune;
    request.replace(request.find(from), from.size(), to);
    return request;
  };
  struct Case {
    const char* what;
    std::string request;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"a browser page's Origin",
       post("rig.set_vfoA", frequencyParam("7030000"), "Origin: http://example.com\r\n"),
       "HTTP/1.1 403 Forbidden\r\n"},
      {"Origin: null", post("rig.set_mode", "<param><value>CW</value></param>", "Origin: null\r\n"),
       "HTTP/1.1 403 Forbidden\r\n"},
      {"a form's text/plain", replaced("text/xml", "text/plain"),
       "HTTP/1.1 415 Unsupported Media Type\r\n"},
      {"a form's urlencoded", replaced("text/xml", "application/x-www-form-urlencoded"),
       "HTTP/1.1 415 Unsupported Media Type\r\n"},
      {"no Content-Type", replaced("Content-Type: text/xml\r\n", ""),
       "HTTP/1.1 415 Unsupported Media Type\r\n"},
      {"PUT", replaced("POST ", "PUT "), "HTTP/1.1 405 Method Not Allowed\r\n"},
      {"GET", replaced("POST ", "GET "), "HTTP/1.1 405 Method Not Allowed\r\n"},
      // 16 KiB + 1 said in the head: refused before a byte of it comes.
      {"a body too long", replaced("Content-Length: ", "Content-Length: 16385\r\nX-Was: "),
       "HTTP/1.1 413 Payload Too Large\r\n"},
      {"headers past 8 KiB",
       replaced("Host: ", "X-Padding: " + std::string(9000, 'x') + "\r\nHost: "),
       "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
      {"not HTTP", "F 7030000\n" + retune, "HTTP/1.1 400 Bad Request\r\n"},
  };
  Client bystander(server.port());
  for (const Case& c : cases) {
    Client client(server.port());
    client.send(c.request);
    ASSERT_TRUE(waitUntil([&] { return client.closed; })) << c.what << ": " << client.received;
    EXPECT_EQ(client.received.rfind(c.status, 0), 0U) << c.what << ": " << client.received;
    EXPECT_NE(client.received.find("\r\nConnection: close\r\n"), std::string::npos) << c.what;
    EXPECT_TRUE(client.received.ends_with("\r\n\r\n")) << c.what << ": " << client.received;
    EXPECT_TRUE(atStartUp()) << c.what;
  }
  bystander.send(post("rig.get_vfo"));
  const std::string want = answer("<value>14088000</value>");
  ASSERT_TRUE(waitUntil([&] { return bystander.received.size() >= want.size(); }));
  EXPECT_EQ(bystander.received, want);
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
}

// A request that comes a few bytes at a time, each piece its own segment
// read on its own pass, is served as a whole once its last byte is in.
TEST_F(FlrigServerTest, RequestInManySmallWritesIsServedWhole) {
  Client client(server.port(), true);
  ASSERT_TRUE(waitUntil([&] { return client.connected && server.clientCount() == 1; }));
  const std::string request = post("rig.set_vfoA", frequencyParam("7030000"));
  constexpr std::size_t piece = 5;
  for (std::size_t at = 0; at < request.size(); at += piece) {
    EXPECT_EQ(client.received, "") << "answered after " << at << " bytes";
    EXPECT_EQ(fields.receive, "14088") << "retuned after " << at << " bytes";
    client.send(request.substr(at, piece));
    settle(5);
  }
  const std::string want = answer("<value></value>");
  ASSERT_TRUE(waitUntil([&] { return client.received.size() >= want.size(); }));
  EXPECT_EQ(client.received, want);
  EXPECT_EQ(fields.receive, "7030");
  EXPECT_FALSE(client.closed);
}

// A peer that goes halfway through a body, by a close or by a reset: the
// call never runs, its place comes free, the others are served.
TEST_F(FlrigServerTest, PeerGoneMidBodyRunsNothingAndLeaves) {
  const std::string request = post("rig.set_vfoA", frequencyParam("7030000"));
  const std::string half = request.substr(0, request.find("<methodName>") + 20);
  for (const bool reset : {false, true}) {
    Client client(server.port());
    client.send(half);
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
    settle(50);
    if (reset) {
      client.abort();
    } else {
      client.finishSending();
      ASSERT_TRUE(waitUntil([&] { return client.closed; })) << "closed by the server";
      EXPECT_EQ(client.received, "");
    }
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 0; })) << "reset " << reset;
    EXPECT_TRUE(atStartUp()) << "reset " << reset;
  }
  Client next(server.port());
  next.send(post("rig.get_vfoA"));
  const std::string want = answer("<value>14088000</value>");
  ASSERT_TRUE(waitUntil([&] { return next.received.size() >= want.size(); }));
  EXPECT_EQ(next.received, want);
}

// `request` with `header` (its line end included) put first (right after the
// request line), in the middle (after Host) or last (before the blank line).
std::string withHeader(std::string request, const std::string& header, int where) {
  const std::size_t at = where == 0   ? request.find("\r\n") + 2
                         : where == 1 ? request.find("\r\n", request.find("Host:")) + 2
                                      : request.find("\r\n\r\n") + 2;
  request.insert(at, header);
  return request;
}

// The header a refusal depends on, wherever it stands among the others;
// header names as HTTP defines them; any Transfer-Encoding refused by the
// head, before a byte of the body is read.
TEST_F(FlrigServerTest, TheHeaderARefusalDependsOnCountsWhereverItStands) {
  const std::string retune = post("rig.set_vfoA", frequencyParam("7030000"));
  // The same request with no Content-Length, for a coding of its own.
  std::string bare = retune;
  bare.erase(bare.find("Content-Length: "),
             bare.find("\r\n\r\n") + 2 - bare.find("Content-Length: "));
  bare.resize(bare.find("\r\n\r\n") + 4);
  struct Case {
    const char* what;
    std::string request;
    std::string header;
    std::vector<const char*> statuses;
  };
  const std::string chunked = "1\r\n<\r\n0\r\n\r\n";
  const std::vector<Case> cases = {
      {"Origin", retune, "Origin: http://example.com\r\n", {"403 Forbidden"}},
      {"a blank before Origin's colon",
       retune,
       "Origin : http://example.com\r\n",
       {"400 Bad Request"}},
      {"a blank before another name's colon", retune, "X-Any : 1\r\n", {"400 Bad Request"}},
      {"Content-Length past 16 KiB", bare, "Content-Length: 16385\r\n", {"413 Payload Too Large"}},
      {"Transfer-Encoding: chunked",
       bare + chunked,
       "Transfer-Encoding: chunked\r\n",
       {"501 Not Implemented"}},
      {"Transfer-Encoding: gzip", bare, "Transfer-Encoding: gzip\r\n", {"501 Not Implemented"}},
      {"Transfer-Encoding: gzip, chunked",
       bare + chunked,
       "Transfer-Encoding: gzip, chunked\r\n",
       {"501 Not Implemented"}},
      // Both a length and a coding: malformed, or refused for the coding.
      {"Transfer-Encoding beside Content-Length",
       retune,
       "Transfer-Encoding: chunked\r\n",
       {"400 Bad Request", "501 Not Implemented"}},
      {"a blank before Transfer-Encoding's colon",
       bare + chunked,
       "Transfer-Encoding : chunked\r\n",
       {"400 Bad Request"}},
  };
  for (const Case& c : cases) {
    for (int where = 0; where < 3; ++where) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(where));
      Client client(server.port());
      client.send(withHeader(c.request, c.header, where));
      ASSERT_TRUE(waitUntil([&] { return client.closed; })) << client.received;
      bool known = false;
      for (const char* status : c.statuses) {
        known = known || client.received.rfind(std::string("HTTP/1.1 ") + status + "\r\n", 0) == 0;
      }
      EXPECT_TRUE(known) << client.received;
      EXPECT_TRUE(atStartUp());
    }
  }
  // Without the header, the request is served.
  Client client(server.port());
  client.send(retune);
  const std::string done = answer("<value></value>");
  ASSERT_TRUE(waitUntil([&] { return client.received.size() >= done.size(); }));
  EXPECT_EQ(client.received, done);
  EXPECT_EQ(fields.receive, "7030");
}

// A body over the limit sent in small chunks is refused by the head, before
// its first chunk: the coding alone refuses it.
TEST_F(FlrigServerTest, AChunkedBodyOverTheLimitIsRefusedByItsHead) {
  std::string request = post("rig.set_vfoA", frequencyParam("7030000"));
  request.erase(request.find("Content-Length: "),
                request.find("\r\n\r\n") + 2 - request.find("Content-Length: "));
  request.resize(request.find("\r\n\r\n"));
  request += "\r\nTransfer-Encoding: chunked\r\n\r\n";
  Client client(server.port(), true);
  client.send(request);
  // 20 KiB in chunks of 16 bytes, past the 16 KiB a body may have.
  for (int i = 0; i < 20 * 1024 / 16 && !client.closed; ++i) {
    client.send("10\r\n" + std::string(16, 'x') + "\r\n");
  }
  ASSERT_TRUE(waitUntil([&] { return client.closed; })) << client.received;
  EXPECT_EQ(client.received.rfind("HTTP/1.1 501 Not Implemented\r\n", 0), 0U) << client.received;
  EXPECT_TRUE(atStartUp());
}

// The 8 KiB cap counts the whole head: the request line, every header line
// with its name, colon, value and line end, and the blank line.
TEST_F(FlrigServerTest, TheHeadCapCountsTheWholeHead) {
  const std::string call = post("rig.get_vfoA");
  const std::string body = call.substr(call.find("\r\n\r\n") + 4);
  // A head of exactly `bytes`, its padding in the request target or in
  // headers of three bytes' name ("A: ") each.
  const auto head = [&](std::size_t bytes, bool inTarget) {
    const std::string rest = "Host: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    const std::string line = "POST / HTTP/1.1\r\n";
    std::size_t room = bytes - line.size() - rest.size();
    if (inTarget) {
      return "POST /" + std::string(room, 'x') + " HTTP/1.1\r\n" + rest + body;
    }
    std::string headers;
    while (room > 0) {
      std::size_t size = std::min<std::size_t>(room, 1000);
      // Leave what a whole header needs, or nothing.
      if (room - size > 0 && room - size < 5) size -= 5;
      headers += "A: " + std::string(size - 5, 'x') + "\r\n";
      room -= size;
    }
    return line + headers + rest + body;
  };
  struct Case {
    std::size_t bytes;
    bool inTarget;
    bool served;
  };
  for (const Case& c :
       {Case{8192, true, true}, Case{8193, true, false}, Case{8192, false, true},
        Case{8193, false, false}, Case{70 * 1024, true, false}, Case{32 * 1024, false, false}}) {
    SCOPED_TRACE(std::to_string(c.bytes) + (c.inTarget ? " in the target" : " in headers"));
    const std::string request = head(c.bytes, c.inTarget);
    ASSERT_EQ(request.find("\r\n\r\n") + 4, c.bytes);
    Client client(server.port());
    client.send(request);
    const std::string want = c.served ? answer("<value>14088000</value>")
                                      : "HTTP/1.1 431 Request Header Fields Too Large\r\n";
    ASSERT_TRUE(waitUntil([&] { return client.received.size() >= want.size() || client.closed; }));
    EXPECT_EQ(client.received.substr(0, want.size()), want);
  }
}

}  // namespace
}  // namespace zarrikon::testing
