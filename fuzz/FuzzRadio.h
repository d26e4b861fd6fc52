#pragma once

// The tuning model on the simulated transceiver, with the checks that the
// fuzz targets driving it share.

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "TuningWords.h"
#include "core/Bands.h"
#include "core/FieldTexts.h"
#include "core/FrequencyText.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"
#include "synth/Synthesizer.h"

namespace zarrikon::fuzz {

// After every command the frame line is down and no word was cut; after
// every tick the registers hold what the mode, the key line and the fields
// call for, worked out from the tuning words (a field that does not read:
// its side's last word, or nothing before it was ever tuned), and the mode
// line is high exactly in RTTY with the key down.
struct Radio {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core{port, fields};

  std::uint32_t rx() const { return port.synthesizer().receiveRegister(); }
  std::uint32_t tx() const { return port.synthesizer().transmitRegister(); }

  // Started up for network requests: the input's first byte's low bit is the
  // key line, and the operator is typing in the entry field, which no
  // request may touch.
  void startForNetwork(const std::uint8_t* data, std::size_t size) {
    port.setKeyDown(size > 0 && data[0] % 2 == 1);
    core.startUp();
    fields.entry = "7";
  }

  // The transmit frequency inside the band the radio is on, or no number in
  // the field at all (nothing to send the transmitter to).
  bool transmitInBand() const {
    const auto kHz = strictNumber(fields.transmit);
    if (!kHz) return true;
    const auto band = bandSpan(core.state().band);
    return band && band->holds(*kHz);
  }

  // The band rule after a network request, as a property: with split off
  // the transmitter is inside the selected band, and no request moved it
  // out of that band, split or not.
  void checkBandRule(bool splitOn, const std::string& transmitBefore,
                     std::string_view request) const {
    if (!splitOn) {
      check(transmitInBand(), "split off, transmitter outside the band", fields.transmit);
    }
    if (fields.transmit != transmitBefore) {
      check(transmitInBand(), "a request moved the transmitter out of the band", request);
    }
  }

  void checkLink() const {
    check((port.controlRegister() & 1U) == 0, "frame line left up");
    check(!port.synthesizer().framed(), "a word left open");
    check(port.synthesizer().framingErrors() == 0, "a word cut short");
  }

  // Two words that no command computes, so that a tick's loads show.
  void mark() {
    Synthesizer synth(port, 888, 213, 212);
    synth.loadReceiveWord(0x13572468);
    synth.loadTransmitWord(0x24681357);
  }

  // The registers as a tick finds them, once marked.
  struct BeforeTick {
    std::uint32_t rx = 0;
    std::uint32_t tx = 0;
  };
  BeforeTick markBeforeTick() {
    mark();
    return {rx(), tx()};
  }

  void tickAndCheck() {
    const BeforeTick before = markBeforeTick();
    core.tick();
    checkTick(before);
  }

  // The property after a tick, given what the registers held before it:
  // apart from the tick so that a test can show it fails on a wrong load.
  void checkTick(const BeforeTick& before) const {
    const std::uint32_t rxBefore = before.rx;
    const std::uint32_t txBefore = before.tx;
    checkLink();
    const RadioState& s = core.state();
    const bool down = port.keyDown();
    const bool rtty = s.mode == modeRtty;
    check(port.modeLineHigh() == (rtty && down), "mode line", s.mode);
    if (!down) {
      check(tx() == txBefore, "key up: transmit register touched");
      const auto r = strictNumber(fields.receive);
      if (r) {
        check(rx() == registerValue(words::receiveWord(s, *r)), "receive register", fields.receive);
      } else {
        // A field that does not read holds the receiver on its last word,
        // once it was ever tuned; before that nothing is loaded.
        check((rx() != rxBefore) == core.receiveHeld().has_value(), "receive field not read",
              fields.receive);
      }
      return;
    }
    const auto t = strictNumber(fields.transmit);
    if (!t) {
      if (core.transmitHeld()) {
        check(tx() != txBefore && (rx() != rxBefore) == rtty, "held transmitter", fields.transmit);
      } else {
        check(tx() == txBefore && rx() == rxBefore, "rejected transmit field loaded",
              fields.transmit);
      }
      return;
    }
    check(tx() == registerValue(words::transmitWord(s, *t)), "transmit register", fields.transmit);
    check(rx() == (rtty ? registerValue(words::shiftWord(s, *t)) : rxBefore), "key down receive",
          fields.transmit);
  }
};

}  // namespace zarrikon::fuzz
