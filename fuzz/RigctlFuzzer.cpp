// The rigctld request parser and sessions fed any bytes, cut into any
// pieces and served one request at a time, from two connections sharing one
// radio. Every request takes part of its line; every answer is whole lines;
// the operator's entry field is never touched; the link stays whole after
// every request, and a tick afterwards loads what the fields call for.
// The band rule as a property: only network requests move the radio here, so
// with split off the transmit frequency is inside the selected band after
// every request, and no request moves it outside that band, split or not.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "FuzzRadio.h"
#include "core/Bands.h"
#include "core/FrequencyText.h"
#include "net/RequestLines.h"
#include "net/RigControl.h"
#include "net/RigctlSession.h"

namespace {

using namespace zarrikon;
using fuzz::check;

struct Connection {
  rigctl::RequestLines lines;
  rigctl::Session session;
  bool closed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Radio radio;
  radio.startForNetwork(data, size);
  remote::RigControl rig(radio.core, "ZARRIKON fuzz");
  Connection connections[2] = {{{}, rigctl::Session(rig)}, {{}, rigctl::Session(rig)}};

  fuzz::forEachPiece(data, size, [&](int connection, std::string_view piece) {
    Connection& c = connections[connection];
    if (!c.closed) c.lines.append(piece);
    std::string line;
    while (!c.closed) {
      const auto result = c.lines.next(line);
      if (result == rigctl::RequestLines::Result::needMore) break;
      if (result == rigctl::RequestLines::Result::tooLong) {
        c.closed = true;
        break;
      }
      check(line.size() <= rigctl::RequestLines::maxLineBytes, "line longer than the limit");
      // One request at a time, as the server serves them.
      std::string_view rest = line;
      while (!rest.empty() && !c.closed) {
        const std::size_t before = rest.size();
        const std::string transmitBefore = radio.fields.transmit;
        const rigctl::Reply reply = c.session.next(rest);
        check(rest.size() < before, "a request left its line as it was", line);
        check(reply.text.empty() || reply.text.back() == '\n', "answer not whole lines",
              reply.text);
        radio.checkLink();
        check(radio.fields.entry == "7", "the network touched the entry field", line);
        radio.checkBandRule(rig.splitOn(), transmitBefore, line);
        if (reply.close) c.closed = true;
      }
    }
  });
  radio.tickAndCheck();
  return 0;
}
