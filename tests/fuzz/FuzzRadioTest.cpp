// The model fuzz target's property can fail: after an honest tick it holds,
// and after the same tick with one register, line or word made wrong (as a
// model that loaded the wrong word, or skipped a held word, would leave
// them) it stops the run with the line that names what broke.

#include <gtest/gtest.h>

#include <cstdint>

#include "FuzzRadio.h"
#include "port/LineMap.h"
#include "synth/Synthesizer.h"

namespace zarrikon {
namespace {

using fuzz::Radio;

// A word no field of the cases calls for.
constexpr std::uint32_t strayWord = 0x0BADF00D;

Synthesizer synthesizerOf(Radio& radio) {
  return Synthesizer(radio.port, lines::printerPortBase, 213, 212);
}

// What a wrong tick leaves.
using Tamper = void (*)(Radio&, const Radio::BeforeTick&);
void strayReceive(Radio& r, const Radio::BeforeTick&) {
  synthesizerOf(r).loadReceiveWord(strayWord);
}
void strayTransmit(Radio& r, const Radio::BeforeTick&) {
  synthesizerOf(r).loadTransmitWord(strayWord);
}
// The tick's receive load undone: the held word never reached the register.
void receiveNotLoaded(Radio& r, const Radio::BeforeTick& before) {
  synthesizerOf(r).loadReceiveWord(before.rx);
}
void transmitNotLoaded(Radio& r, const Radio::BeforeTick& before) {
  synthesizerOf(r).loadTransmitWord(before.tx);
}
void modeLineFlipped(Radio& r, const Radio::BeforeTick&) {
  r.port.writePort(lines::dataAddress(lines::printerPortBase),
                   static_cast<std::uint8_t>(r.port.dataRegister() ^ lines::modeLine));
}
void frameLineLeftUp(Radio& r, const Radio::BeforeTick&) {
  r.port.writePort(lines::controlAddress(lines::printerPortBase),
                   static_cast<std::uint8_t>(r.port.controlRegister() | lines::frameLine));
}

struct Case {
  const char* name;
  bool keyDown;
  TuningCore::Mode mode;
  // The fields at the tick; both sides were tuned before it (14060 and
  // 14061 kHz), so that a field that does not read holds its side.
  const char* receive;
  const char* transmit;
  Tamper tamper;
  const char* broken;  // the property's line that must name it
};

const Case cases[] = {
    {"KeyUpWrongReceiveWord", false, TuningCore::Mode::cw, "14070", "14061", strayReceive,
     "property broken: receive register: '14070'"},
    {"KeyUpTransmitTouched", false, TuningCore::Mode::cw, "14070", "14061", strayTransmit,
     "property broken: key up: transmit register touched"},
    {"KeyUpHeldReceiveNotLoaded", false, TuningCore::Mode::rtty, "14x", "14061", receiveNotLoaded,
     "property broken: receive field not read: '14x'"},
    {"KeyDownWrongTransmitWord", true, TuningCore::Mode::cw, "14060", "14071", strayTransmit,
     "property broken: transmit register: '14071'"},
    {"KeyDownCwReceiveTouched", true, TuningCore::Mode::cw, "14060", "14071", strayReceive,
     "property broken: key down receive: '14071'"},
    {"KeyDownRttyWrongShift", true, TuningCore::Mode::rtty, "14060", "14071", strayReceive,
     "property broken: key down receive: '14071'"},
    {"KeyDownHeldTransmitNotLoaded", true, TuningCore::Mode::cw, "14060", "", transmitNotLoaded,
     "property broken: held transmitter: ''"},
    {"KeyDownCwModeLineHigh", true, TuningCore::Mode::cw, "14060", "14071", modeLineFlipped,
     "property broken: mode line"},
    {"KeyUpRttyModeLineHigh", false, TuningCore::Mode::rtty, "14070", "14061", modeLineFlipped,
     "property broken: mode line"},
    {"FrameLineLeftUp", false, TuningCore::Mode::cw, "14070", "14061", frameLineLeftUp,
     "property broken: frame line left up"},
};

class FuzzPropertyTest : public ::testing::TestWithParam<Case> {};

TEST_P(FuzzPropertyTest, HoldsAfterTheTickAndFailsOnceItIsMadeWrong) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case& c = GetParam();
  Radio radio;
  radio.core.startUp();
  radio.core.setMode(c.mode);
  // Both sides tuned, each by its own key state.
  radio.fields.receive = "14060";
  radio.fields.transmit = "14061";
  radio.port.setKeyDown(false);
  radio.tickAndCheck();
  radio.port.setKeyDown(true);
  radio.tickAndCheck();

  radio.port.setKeyDown(c.keyDown);
  radio.fields.receive = c.receive;
  radio.fields.transmit = c.transmit;
  const Radio::BeforeTick before = radio.markBeforeTick();
  radio.core.tick();
  // The honest tick keeps the property (a broken one would end the test).
  radio.checkTick(before);
  EXPECT_DEATH(
      {
        c.tamper(radio, before);
        radio.checkTick(before);
      },
      c.broken);
}

INSTANTIATE_TEST_SUITE_P(WrongTicks, FuzzPropertyTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace zarrikon
