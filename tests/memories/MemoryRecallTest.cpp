#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/FieldTexts.h"
#include "core/MemoryChannels.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"
#include "support/Recorders.h"

namespace zarrikon::testing {
namespace {

using Mode = TuningCore::Mode;

// One radio, its model and every port access it makes.
struct Radio {
  SimulatedPort port;
  RecordingPort recording{port};
  PlainFieldTexts fields;
  TuningCore core{recording, fields};

  explicit Radio(bool keyDown) {
    port.setKeyDown(keyDown);
    core.startUp();
  }
};

void typeAndPress(TuningCore& core, const char* text, void (TuningCore::*key)()) {
  core.setEntryText(text);
  (core.*key)();
}

// A channel and the buttons an operator would press for it: the band button
// when the band differs, the mode, R and X with the frequencies typed, the
// knob's step. The texts are the channel's hertz in kHz, worked out by hand.
struct Recall {
  const char* name;
  std::function<void(TuningCore&)> before;
  MemoryChannel channel;
  int band;  // 0: no band button
  Mode mode;
  const char* receiveText;
  const char* transmitText;
};

void PrintTo(const Recall& r, std::ostream* os) { *os << r.name; }

const Recall recalls[] = {
    {"SameBandCwSplit",
     {},
     {"net", 14060000, 14061500, Mode::cw, 10},
     0,
     Mode::cw,
     "14060",
     "14061.5"},
    {"SameBandRttyStaysRtty",
     {},
     {"", 14083000, 14083000, Mode::rtty, 100},
     0,
     Mode::rtty,
     "14083",
     "14083"},
    {"OtherBandHalfKilohertz",
     {},
     {"40", 7030500, 7030500, Mode::cw, 1000},
     40,
     Mode::cw,
     "7030.5",
     "7030.5"},
    {"OtherBandOddHertz",
     {},
     {"40 odd", 7030001, 7029999, Mode::rtty, 100},
     40,
     Mode::rtty,
     "7030.001",
     "7029.999"},
    {"LowestBandLowerEdge",
     {},
     {"80", 3500000, 3500000, Mode::cw, 10000},
     80,
     Mode::cw,
     "3500",
     "3500"},
    {"HighestBandUpperEdge",
     {},
     {"17", 18168000, 18168000, Mode::rtty, 10},
     17,
     Mode::rtty,
     "18168",
     "18168"},
    // The receiver may listen outside every band; the transmitter picks it.
    {"ReceiverOnWwv",
     {},
     {"wwv", 10000000, 14060000, Mode::cw, 100},
     0,
     Mode::cw,
     "10000",
     "14060"},
    {"ReceiverOnWwvTransmitterOnThirty",
     {},
     {"30", 15000000, 10120000, Mode::cw, 100},
     30,
     Mode::cw,
     "15000",
     "10120"},
    {"AfterCalibration",
     [](TuningCore& c) { c.calibrate("CAL +"); },
     {"cal", 7010000, 7010000, Mode::cw, 100},
     40,
     Mode::cw,
     "7010",
     "7010"},
    {"FromCwOnEighty",
     [](TuningCore& c) {
       c.setMode(Mode::cw);
       c.selectBand(80);
     },
     {"back", 14070000, 14070000, Mode::rtty, 100},
     20,
     Mode::rtty,
     "14070",
     "14070"},
};

class MemoryRecallTest : public ::testing::TestWithParam<std::tuple<Recall, bool>> {};

TEST_P(MemoryRecallTest, RecallMovesTheRadioAsTheButtonsDo) {
  const auto& [r, keyDown] = GetParam();
  Radio memory(keyDown);
  Radio buttons(keyDown);
  if (r.before) {
    r.before(memory.core);
    r.before(buttons.core);
  }
  memory.recording.accesses.clear();
  buttons.recording.accesses.clear();

  memory.core.setEntryText("3");
  EXPECT_EQ(recallChannel(memory.core, r.channel), std::nullopt);

  if (r.band != 0) buttons.core.selectBand(r.band);
  buttons.core.setMode(r.mode);
  typeAndPress(buttons.core, r.receiveText, &TuningCore::commitEntryToReceive);
  typeAndPress(buttons.core, r.transmitText, &TuningCore::commitEntryToTransmit);
  buttons.core.setTuningStepHz(r.channel.tuningStepHz);

  EXPECT_FALSE(buttons.recording.accesses.empty());
  EXPECT_EQ(memory.recording.accesses, buttons.recording.accesses);
  EXPECT_EQ(memory.fields.receive, r.receiveText);
  EXPECT_EQ(memory.fields.transmit, r.transmitText);
  EXPECT_EQ(memory.core.state().mode, buttons.core.state().mode);
  EXPECT_EQ(memory.core.state().band, buttons.core.state().band);
  EXPECT_EQ(memory.core.state().scale, buttons.core.state().scale);
  EXPECT_EQ(memory.core.tuningStepHz(), r.channel.tuningStepHz);
  // What the operator was typing stays.
  EXPECT_EQ(memory.fields.entry, "3");
}

INSTANTIATE_TEST_SUITE_P(Channels, MemoryRecallTest,
                         ::testing::Combine(::testing::ValuesIn(recalls), ::testing::Bool()),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) ? "KeyDown" : "KeyUp");
                         });

struct Refused {
  const char* name;
  MemoryChannel channel;
  const char* reason;
};

const Refused refusals[] = {
    {"BetweenBands",
     {"gap", 10000000, 10000000, Mode::cw, 100},
     "channel \"gap\": transmit frequency 10000 kHz is in none of the bands (17, 20, 30, 40, 80 "
     "m)"},
    {"JustAboveTwenty",
     {"", 14350001, 14350001, Mode::cw, 100},
     "the channel: transmit frequency 14350.001 kHz is in none of the bands (17, 20, 30, 40, 80 "
     "m)"},
    {"TwoMetres",
     {"2m", 145500000, 145500000, Mode::rtty, 100},
     "channel \"2m\": transmit frequency 145500 kHz is in none of the bands (17, 20, 30, 40, 80 "
     "m)"},
    {"ReceiverTooLow",
     {"lw", 300000, 14060000, Mode::cw, 100},
     "channel \"lw\": receive frequency 300 kHz is outside the receiver's 400-30000 kHz"},
    {"StepNotTheKnobs",
     {"s", 14060000, 14060000, Mode::cw, 500},
     "channel \"s\": tuning step 500 Hz is not one of 10, 100, 1000, 10000 Hz"},
};

// With RIT or XIT on, a recall keeps the offset as the knob does: RIT puts
// the transmitter on the channel's and the receiver the offset from it, XIT
// the receiver on the channel's and the transmitter the offset from it.
TEST(MemoryRecallOffsets, ARecallKeepsTheOffsetInForce) {
  struct Case {
    const char* name;
    bool rit;
    int hz;
    const char* receive;
    const char* transmit;
  };
  // The channel: 7030 kHz receive, 7031 kHz transmit, CW, on 40 m.
  const Case cases[] = {
      {"RIT +500 Hz: 7031 + 0.5", true, 500, "7031.5", "7031"},
      {"RIT -1000 Hz: 7031 - 1", true, -1000, "7030", "7031"},
      {"XIT +2000 Hz: 7030 + 2", false, 2000, "7030", "7032"},
      {"XIT -9990 Hz: 7030 - 9.99", false, -9990, "7030", "7020.01"},
  };
  const MemoryChannel channel{"split", 7030000, 7031000, Mode::cw, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Radio radio(false);
    ASSERT_EQ(c.rit ? radio.core.setRitHz(c.hz) : radio.core.setXitHz(c.hz), std::nullopt);
    ASSERT_EQ(c.rit ? radio.core.setRit(true) : radio.core.setXit(true), std::nullopt);
    EXPECT_EQ(recallChannel(radio.core, channel), std::nullopt);
    EXPECT_EQ(radio.core.state().band, 40);
    EXPECT_EQ(radio.fields.receive, c.receive);
    EXPECT_EQ(radio.fields.transmit, c.transmit);
    EXPECT_EQ(radio.core.offsets().any(), true);
  }
}

// With XIT on, the transmitter the recall would place is checked before the
// band button: a channel whose transmitter would leave its band is refused
// with the radio as it was, band and mode included.
TEST(MemoryRecallOffsets, XitOutOfTheBandIsRefusedBeforeTheBandChanges) {
  Radio radio(false);
  ASSERT_EQ(radio.core.setXitHz(9990), std::nullopt);
  ASSERT_EQ(radio.core.setXit(true), std::nullopt);
  radio.recording.accesses.clear();
  // 40 m ends at 7300 kHz: 7295 + 9.99 = 7304.99 is past it.
  const MemoryChannel channel{"top of 40", 7295000, 7295000, Mode::cw, 100};
  const auto refusal = recallChannel(radio.core, channel);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(*refusal, "transmitter: 7304.99 kHz is outside 40 m (7000-7300 kHz)");
  EXPECT_TRUE(radio.recording.accesses.empty());
  EXPECT_EQ(radio.core.state().band, 20);
  EXPECT_EQ(radio.core.state().mode, std::string("rtty"));
  EXPECT_EQ(radio.fields.receive, "14088");
  // 7290 + 9.99 = 7299.99 is inside: the recall goes ahead.
  EXPECT_EQ(recallChannel(radio.core, {"lower", 7290000, 7290000, Mode::cw, 100}), std::nullopt);
  EXPECT_EQ(radio.core.state().band, 40);
  EXPECT_EQ(radio.fields.receive, "7290");
  EXPECT_EQ(radio.fields.transmit, "7299.99");
}

TEST(MemoryRecallRefusal, AChannelOutsideTheBandsChangesNothingAndSaysWhy) {
  for (const Refused& r : refusals) {
    SCOPED_TRACE(r.name);
    Radio radio(false);
    radio.recording.accesses.clear();
    radio.core.setEntryText("3");
    const auto refusal = recallChannel(radio.core, r.channel);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, r.reason);
    EXPECT_EQ(recallRefusal(r.channel), refusal);
    EXPECT_TRUE(radio.recording.accesses.empty());
    EXPECT_EQ(radio.fields.receive, "14088");
    EXPECT_EQ(radio.fields.transmit, "14088");
    EXPECT_EQ(radio.fields.entry, "3");
    EXPECT_EQ(radio.core.state().band, 20);
  }
}

TEST(MemoryStore, TheRadiosStateBecomesAChannel) {
  Radio radio(false);
  radio.core.setMode(Mode::cw);
  typeAndPress(radio.core, "14060.5", &TuningCore::commitEntryToReceive);
  typeAndPress(radio.core, "14061", &TuningCore::commitEntryToTransmit);
  radio.core.setTuningStepHz(10);
  std::string why;
  const auto channel = channelOfRadio(radio.core.snapshot(), "Sked", why);
  ASSERT_TRUE(channel.has_value()) << why;
  EXPECT_EQ(*channel, (MemoryChannel{"Sked", 14060500, 14061000, Mode::cw, 10}));

  // A field being typed into, or a transmitter outside the bands, is not
  // kept.
  radio.core.setReceiveText("14O60");
  EXPECT_FALSE(channelOfRadio(radio.core.snapshot(), "x", why).has_value());
  EXPECT_EQ(why, "the receive field does not hold a frequency (\"14O60\")");
  typeAndPress(radio.core, "14060", &TuningCore::commitEntryToReceive);
  typeAndPress(radio.core, "10000", &TuningCore::commitEntryToTransmit);
  EXPECT_FALSE(channelOfRadio(radio.core.snapshot(), "x", why).has_value());
  EXPECT_EQ(why,
            "channel \"x\": transmit frequency 10000 kHz is in none of the bands (17, 20, 30, 40, "
            "80 m)");
}

MemoryChannel named(const char* name) { return {name, 14060000, 14060000, Mode::cw, 100}; }

std::vector<std::string> names(const ChannelList& list) {
  std::vector<std::string> out;
  for (const auto& entry : list.entries()) out.push_back(entry.channel.name);
  return out;
}

TEST(ChannelList, StoreRenameDeleteMove) {
  ChannelList list;
  EXPECT_EQ(list.storeNew(named("a")), 0U);
  EXPECT_EQ(list.storeNew(named("b")), 1U);
  EXPECT_EQ(list.storeNew(named("c")), 2U);
  EXPECT_EQ(list.storeNew(named("d")), 3U);

  // Over a channel: its name stays, the rest is the new state's.
  EXPECT_TRUE(list.storeOver(1, {"ignored", 7030000, 7031000, Mode::rtty, 1000}));
  EXPECT_EQ(list.at(1), (MemoryChannel{"b", 7030000, 7031000, Mode::rtty, 1000}));
  EXPECT_FALSE(list.storeOver(4, named("x")));

  EXPECT_TRUE(list.rename(2, "c, renamed"));
  EXPECT_FALSE(list.rename(4, "x"));
  EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b", "c, renamed", "d"}));

  EXPECT_TRUE(list.move(0, 2));
  EXPECT_EQ(names(list), (std::vector<std::string>{"b", "c, renamed", "a", "d"}));
  EXPECT_TRUE(list.move(3, 0));
  EXPECT_EQ(names(list), (std::vector<std::string>{"d", "b", "c, renamed", "a"}));
  EXPECT_TRUE(list.move(1, 1));
  EXPECT_FALSE(list.move(0, 4));
  EXPECT_FALSE(list.move(4, 0));
  EXPECT_EQ(names(list), (std::vector<std::string>{"d", "b", "c, renamed", "a"}));

  EXPECT_TRUE(list.remove(0));
  EXPECT_TRUE(list.remove(2));
  EXPECT_FALSE(list.remove(2));
  EXPECT_EQ(names(list), (std::vector<std::string>{"b", "c, renamed"}));
}

TEST(ChannelList, KeptLinesPassOnWhenTheirChannelGoes) {
  ChannelList list;
  list.keepLine("# first");
  list.storeNew(named("a"));
  list.keepLine("bad 1");
  list.storeNew(named("b"));
  list.keepLine("bad 2");
  list.finishReading();
  EXPECT_EQ(list.entries()[0].keptBefore, std::vector<std::string>{"# first"});
  EXPECT_EQ(list.entries()[1].keptBefore, std::vector<std::string>{"bad 1"});
  EXPECT_EQ(list.keptAtEnd(), std::vector<std::string>{"bad 2"});

  // Deleting a: its line goes before b, ahead of b's own.
  list.remove(0);
  EXPECT_EQ(list.entries()[0].keptBefore, (std::vector<std::string>{"# first", "bad 1"}));
  // Deleting the last: all go to the end, in the file's order.
  list.remove(0);
  EXPECT_EQ(list.keptAtEnd(), (std::vector<std::string>{"# first", "bad 1", "bad 2"}));
  // A channel stored after the read keeps nothing before it.
  list.storeNew(named("c"));
  EXPECT_TRUE(list.entries()[0].keptBefore.empty());
}

}  // namespace
}  // namespace zarrikon::testing
