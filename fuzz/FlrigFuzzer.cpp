// The flrig port's path from bytes to the radio: HTTP requests parsed from
// any bytes, cut into any pieces, from two connections sharing one radio;
// each whole request's body read as an XML-RPC call and answered through
// the command layer, as the server does, the second connection read-only.
// After every request: a refusal ends its connection and nothing after it is
// parsed; an answer is one XML document ending in a newline; the link stays
// whole and the entry field untouched; with split off the transmit
// frequency is inside the selected band, and no request moved it out of the
// band; the read-only connection changes nothing.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "FuzzRadio.h"
#include "core/Bands.h"
#include "core/FrequencyText.h"
#include "net/FlrigMethods.h"
#include "net/HttpRequests.h"
#include "net/RadioCommands.h"
#include "net/RigControl.h"

namespace {

using namespace zarrikon;
using fuzz::check;

struct Connection {
  flrig::HttpRequests requests;
  remote::Commands commands;
  bool closed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Radio radio;
  radio.startForNetwork(data, size);
  remote::RigControl rig(radio.core, "ZARRIKON fuzz");
  Connection connections[2] = {{{}, remote::Commands(rig)}, {{}, remote::Commands(rig)}};
  connections[1].commands.setReadOnly(true);

  fuzz::forEachPiece(data, size, [&](int connection, std::string_view rest) {
    Connection& c = connections[connection];
    while (!c.closed && !rest.empty()) {
      const std::size_t used = c.requests.feed(rest.data(), rest.size());
      check(used <= rest.size(), "the parser used more than it had");
      rest.remove_prefix(used);
      if (c.requests.refusal() != 0) {
        const int status = c.requests.refusal();
        check(status >= 400 && status <= 501, "a refusal that is no client error",
              std::to_string(status));
        check(c.requests.feed("x", 1) == 0, "parsed on after a refusal");
        c.closed = true;
        break;
      }
      if (!c.requests.ready()) {
        check(rest.empty(), "stopped short of a whole request");
        break;
      }
      check(c.requests.body().size() <= flrig::HttpRequests::maxBodyBytes, "body past the limit");
      const std::string transmitBefore = radio.fields.transmit;
      const RadioState stateBefore = radio.core.state();
      const std::string receiveBefore = radio.fields.receive;
      const long long changesBefore = c.commands.changes();
      std::string error;
      const auto call = flrig::parseCall(c.requests.body(), error);
      const std::string xml = call ? flrig::answer(c.commands, *call, "0.76")
                                   : flrig::faultBody("not an XML-RPC call: " + error);
      check(xml.starts_with("<?xml version=\"1.0\"?>\n<methodResponse>") &&
                xml.ends_with("</methodResponse>\n"),
            "answer not one document ending in a newline", xml);
      radio.checkLink();
      check(radio.fields.entry == "7", "the network touched the entry field");
      radio.checkBandRule(rig.splitOn(), transmitBefore, c.requests.body());
      if (c.commands.readOnly()) {
        check(c.commands.changes() == changesBefore && radio.fields.receive == receiveBefore &&
                  radio.fields.transmit == transmitBefore &&
                  radio.core.state().mode == stateBefore.mode,
              "a read-only client changed the radio");
      }
      const bool keepAlive = c.requests.keepAlive();
      c.requests.next();
      if (!keepAlive) c.closed = true;
    }
  });
  radio.tickAndCheck();
  return 0;
}
