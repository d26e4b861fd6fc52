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

bool transmitInBand(const fuzz::Radio& radio) {
  const auto kHz = strictNumber(radio.fields.transmit);
  if (!kHz) return true;
  const auto band = bandSpan(radio.core.state().band);
  return band && band->holds(*kHz);
}

struct Connection {
  flrig::HttpRequests requests;
  remote::Commands commands;
  bool closed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Radio radio;
  radio.port.setKeyDown(size > 0 && data[0] % 2 == 1);
  radio.core.startUp();
  radio.fields.entry = "7";  // the operator is typing
  remote::RigControl rig(radio.core, "ZARRIKON fuzz");
  Connection connections[2] = {{{}, remote::Commands(rig)}, {{}, remote::Commands(rig)}};
  connections[1].commands.setReadOnly(true);

  // Then a head byte and a piece of request bytes, again and again: the
  // head's low bit picks the connection, the rest the piece's length.
  const auto* bytes = reinterpret_cast<const char*>(data);
  std::size_t at = 1;
  while (at < size) {
    const std::uint8_t head = data[at++];
    Connection& c = connections[head & 1U];
    const std::size_t piece = std::min<std::size_t>(size - at, 1 + (head >> 2U));
    std::string_view rest(bytes + at, piece);
    at += piece;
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
      if (!rig.splitOn()) {
        check(transmitInBand(radio), "split off, transmitter outside the band",
              radio.fields.transmit);
      }
      if (radio.fields.transmit != transmitBefore) {
        check(transmitInBand(radio), "a request moved the transmitter out of the band",
              radio.fields.transmit);
      }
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
  }
  radio.tickAndCheck();
  return 0;
}
