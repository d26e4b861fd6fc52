// The flrig server over loopback sockets: HTTP/1.1 answers kept open, the
// refusals by the request's head, requests that come in pieces, and peers
// that leave halfway.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "net/FlrigServer.h"
#include "net/RigControl.h"
#include "port/SimulatedPort.h"

namespace zarrikon::testing {
namespace {

// A POST to `path` with an XML-RPC call of `method`, `params` the <params>
// content; `extraHeaders` each with its line end.
std::string post(const std::string& method, const std::string& params = "",
                 const std::string& extraHeaders = "", const std::string& path = "/RPC2") {
  const std::string body =
      "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method + "</methodName>\r\n" +
      (params.empty() ? "" : "<params>" + params + "</params>") + "</methodCall>\r\n";
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" +
         extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string frequencyParam(const char* hertz) {
  return std::string("<param><value><double>") + hertz + "</double></value></param>";
}

// The whole answer to a call: flrig's status line, the headers, and the
// response with a value, ending in a newline.
std::string answer(const std::string& value, const std::string& extraHeaders = "") {
  const std::string body = "<?xml version=\"1.0\"?>\n<methodResponse><params><param>\n\t" + value +
                           "</param></params></methodResponse>\n";
  return "HTTP/1.1 200 OK\r\nServer: ZARRIKON\r\nContent-Type: text/xml\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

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

}  // namespace
}  // namespace zarrikon::testing
