// RIT, XIT and the knob that moves both sides, through the model's commands.
// The start-up leaves 20 m RTTY, both fields on 14088 kHz, the step 100 Hz;
// every expected text is that plus or minus the offsets and steps, by hand.
#include <functional>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "core/FrequencyText.h"

namespace zarrikon::testing {
namespace {

using Offsets = TuningCore::Offsets;
using Refusal = TuningCore::Refusal;

// One row of the offset table: each row's script runs on a freshly started core, and only the
// answer of its last command is checked; the earlier commands' answers are discarded.
struct Case {
  const char* name;
  std::function<Refusal(TuningCore&)> run;  // the last command's answer
  Refusal refusal;                          // nothing: done
  std::string receive, transmit;
  // Compared whole with ==; the rows fill it in the order RIT on, RIT Hz, XIT on, XIT Hz, and {}
  // is the value-initialised struct.
  Offsets offsets;
};

// The same fixture as CoreTest, renamed so these tests report under their own suite name.
class OffsetTable : public CoreTest {};

TEST_F(OffsetTable, OffsetsBoundsTransceiveAndTheBand) {
  const Case cases[] = {
      {"an offset while off moves nothing",
       [](TuningCore& c) { return c.setRitHz(500); },
       std::nullopt,
       "14088",
       "14088",
       {false, 500, false, 0}},
      {"RIT on: the receiver at the transmit frequency plus the offset",
       [](TuningCore& c) {
         // The offset is set while RIT is off, so only setRit's answer decides the row: 14088 +
         // 0.5 gives the receiver 14088.5.
         c.setRitHz(500);
         return c.setRit(true);
       },
       std::nullopt,
       "14088.5",
       "14088",
       {true, 500, false, 0}},
      {"RIT at its lowest: 14088 - 9.99",
       [](TuningCore& c) {
         // RIT goes on at 0 Hz first, so the new offset is applied while on: 14088 - 9.99 =
         // 14078.01.
         c.setRit(true);
         return c.setRitHz(-9990);
       },
       std::nullopt,
       "14078.01",
       "14088",
       {true, -9990, false, 0}},
      {"XIT at its highest: 14088 + 9.99",
       [](TuningCore& c) {
         c.setXitHz(9990);
         return c.setXit(true);
       },
       std::nullopt,
       "14088",
       "14097.99",
       {false, 0, true, 9990}},
      {"RIT past its highest",
       [](TuningCore& c) { return c.setRitHz(10000); },
       "RIT 10000 Hz: -9990 to +9990 Hz in 10 Hz steps",
       "14088",
       "14088",
       {}},
      {"XIT past its lowest",
       [](TuningCore& c) { return c.setXitHz(-10000); },
       "XIT -10000 Hz: -9990 to +9990 Hz in 10 Hz steps",
       "14088",
       "14088",
       {}},
      {"RIT between steps",
       [](TuningCore& c) { return c.setRitHz(995); },
       "RIT 995 Hz: -9990 to +9990 Hz in 10 Hz steps",
       "14088",
       "14088",
       {}},
      {"a refused offset keeps the one in force",
       [](TuningCore& c) {
         // RIT 200 Hz puts the receiver on 14088.2; the -5 that follows is not a multiple of 10,
         // so it is refused and 200 stays in force.
         c.setRitHz(200);
         c.setRit(true);
         return c.setRitHz(-5);
       },
       "RIT -5 Hz: -9990 to +9990 Hz in 10 Hz steps",
       "14088.2",
       "14088",
       {true, 200, false, 0}},
      {"one offset at a time",
       [](TuningCore& c) {
         c.setRit(true);
         return c.setXit(true);
       },
       "XIT: RIT is on, one offset at a time",
       "14088",
       "14088",
       {true, 0, false, 0}},
      {"and its mirror: RIT while XIT is on",
       [](TuningCore& c) {
         c.setXit(true);
         return c.setRit(true);
       },
       "RIT: XIT is on, one offset at a time",
       "14088",
       "14088",
       {false, 0, true, 0}},
      {"a split survives RIT on and off: the receiver back on 14030",
       [](TuningCore& c) {
         // A split of 14030 receive and 14040 transmit: RIT off must restore the receiver's own
         // 14030, not put it on the transmit frequency.
         c.commitReceive("14030");
         c.commitTransmit("14040");
         c.setRitHz(1500);
         c.setRit(true);  // 14041.5
         return c.setRit(false);
       },
       std::nullopt,
       "14030",
       "14040",
       {false, 1500, false, 0}},
      {"and a new offset while on changes nothing of that",
       [](TuningCore& c) {
         c.commitReceive("14030");
         c.commitTransmit("14040");
         c.setRit(true);
         c.setRitHz(-200);  // 14039.8
         return c.setRit(false);
       },
       std::nullopt,
       "14030",
       "14040",
       {false, -200, false, 0}},
      {"a split survives XIT on and off: the transmitter back on 14040",
       [](TuningCore& c) {
         c.commitReceive("14030");
         c.commitTransmit("14040");
         c.setXitHz(500);
         c.setXit(true);  // 14030.5
         return c.setXit(false);
       },
       std::nullopt,
       "14030",
       "14040",
       {false, 0, false, 500}},
      {"a notch moved the transmitter: RIT off puts the receiver on it",
       [](TuningCore& c) {
         c.commitReceive("14030");
         c.commitTransmit("14040");
         c.setRitHz(1500);
         c.setRit(true);
         // A 100 Hz notch with RIT on moves both sides, 14041.5 to 14041.6 and 14040 to 14040.1,
         // so the remembered 14030 no longer applies and RIT off lands the receiver on 14040.1.
         c.tuneTransmit(1);  // 14041.6 / 14040.1
         return c.setRit(false);
       },
       std::nullopt,
       "14040.1",
       "14040.1",
       {false, 1500, false, 0}},
      {"XIT off with the receiver below the band: the transmitter back on 14000, not 13995",
       [](TuningCore& c) {
         // 13995 is 5 kHz below the 20 m lower edge; XIT 6 kHz puts the transmitter at 14001,
         // inside the band, and off must give back the committed 14000.
         c.commitReceive("13995");
         c.commitTransmit("14000");
         c.setXitHz(6000);
         c.setXit(true);  // 14001
         return c.setXit(false);
       },
       std::nullopt,
       "13995",
       "14000",
       {false, 0, false, 6000}},
      {"and after a notch it stays where XIT put it, inside the band",
       [](TuningCore& c) {
         c.commitReceive("13995");
         c.commitTransmit("14000");
         c.setXitHz(6000);
         c.setXit(true);
         // The notch moves both sides by 0.1 kHz, so XIT off keeps the transmitter at 14001.1
         // instead of going back to 14000.
         c.tuneReceive(1);  // 13995.1 / 14001.1
         return c.setXit(false);
       },
       std::nullopt,
       "13995.1",
       "14001.1",
       {false, 0, false, 6000}},
      {"XIT may not take the transmitter past the band's upper edge, 14350",
       [](TuningCore& c) {
         // Only the receiver is committed, so the transmitter stays on 14088; 14345 + 9.99 =
         // 14354.99 is past 14350, XIT stays off, and the 9990 Hz offset is still kept.
         c.commitReceive("14345");
         c.setXitHz(9990);
         return c.setXit(true);
       },
       "transmitter: 14354.99 kHz is outside 20 m (14000-14350 kHz)",
       "14345",
       "14088",
       {false, 0, false, 9990}},
      {"nor below its lower edge, 14000, by a new offset",
       [](TuningCore& c) {
         // XIT is on at 0 Hz here; -5010 Hz would put the transmitter at 14005 - 5.01 = 13999.99,
         // so the offset stays 0.
         c.commitBoth("14005");
         c.setXit(true);
         return c.setXitHz(-5010);
       },
       "transmitter: 13999.99 kHz is outside 20 m (14000-14350 kHz)",
       "14005",
       "14005",
       {false, 0, true, 0}},
      {"RIT transceive: two notches on the receive field move both",
       [](TuningCore& c) {
         // RIT 500 puts the receiver on 14088.5; two 100 Hz notches add 0.2 to each side, giving
         // 14088.7 and 14088.2.
         c.setRitHz(500);
         c.setRit(true);
         c.tuneReceive(2);
         return Refusal{};
       },
       std::nullopt,
       "14088.7",
       "14088.2",
       {true, 500, false, 0}},
      {"RIT transceive: three down on the transmit field",
       [](TuningCore& c) {
         c.setRitHz(500);
         c.setRit(true);
         // Three notches down take 0.3 from each side: 14088.5 to 14088.2 and 14088 to 14087.7.
         c.tuneTransmit(-3);
         return Refusal{};
       },
       std::nullopt,
       "14088.2",
       "14087.7",
       {true, 500, false, 0}},
      {"XIT transceive, a 10 kHz step",
       [](TuningCore& c) {
         // The step goes to 10 kHz; XIT -2 kHz puts the transmitter at 14086, and one notch gives
         // 14098 and 14096.
         c.setTuningStepHz(10000);
         c.setXitHz(-2000);
         c.setXit(true);
         c.tuneTransmit(1);
         return Refusal{};
       },
       std::nullopt,
       "14098",
       "14096",
       {false, 0, true, -2000}},
      {"XIT transceive stops where the transmitter would leave the band",
       [](TuningCore& c) {
         // 14349.5 + 0.4 puts XIT's transmitter 0.1 kHz under the edge, so one notch fits and the
         // next does not.
         c.commitBoth("14349.5");
         c.setXitHz(400);
         c.setXit(true);    // 14349.9
         c.tuneReceive(1);  // 14350: the edge itself is in the band
         c.tuneReceive(1);  // 14350.1: refused, nothing moves
         return Refusal{};
       },
       std::nullopt,
       "14349.6",
       "14350",
       {false, 0, true, 400}},
      {"RIT off: the receiver back on the transmit frequency",
       [](TuningCore& c) {
         // RIT -700 puts the receiver on 14087.3; the notch gives 14087.4 and 14088.1, and RIT off
         // puts the receiver on the transmitter's 14088.1.
         c.setRitHz(-700);
         c.setRit(true);
         c.tuneTransmit(1);
         return c.setRit(false);
       },
       std::nullopt,
       "14088.1",
       "14088.1",
       {false, -700, false, 0}},
      {"CQRLOG's split: XIT 2000 on, then 0 and off",
       [](TuningCore& c) {
         // After XIT is set back to 0 Hz and off, the offsets equal {} again.
         c.setXitHz(2000);
         c.setXit(true);
         c.setXitHz(0);
         return c.setXit(false);
       },
       std::nullopt,
       "14088",
       "14088",
       {}},
      {"a recall or F keeps the RIT offset: the receiver named",
       [](TuningCore& c) {
         c.setRitHz(500);
         c.setRit(true);
         // true names the receiver as the side that moves to 14070; with RIT 500 the transmitter
         // follows at 14070 - 0.5 = 14069.5.
         return c.moveKeepingOffset(true, 14070.0);
       },
       std::nullopt,
       "14070",
       "14069.5",
       {true, 500, false, 0}},
      {"and the XIT offset: the transmitter named",
       [](TuningCore& c) {
         c.setXitHz(2000);
         c.setXit(true);
         // false names the transmitter as the side moved to 14072; with XIT 2000 the receiver sits
         // at 14072 - 2 = 14070.
         return c.moveKeepingOffset(false, 14072.0);
       },
       std::nullopt,
       "14070",
       "14072",
       {false, 0, true, 2000}},
      {"a move that takes XIT's transmitter out of the band changes nothing",
       [](TuningCore& c) {
         c.setXitHz(2000);
         c.setXit(true);
         // The receiver named at 14349 would put XIT's transmitter at 14351, outside the band, so
         // both sides stay at 14088 and 14090.
         return c.moveKeepingOffset(true, 14349.0);
       },
       "transmitter: 14351 kHz is outside 20 m (14000-14350 kHz)",
       "14088",
       "14090",
       {false, 0, true, 2000}},
      {"a recall's band change keeps the offset from the new home frequency, 7088",
       [](TuningCore& c) {
         c.setXitHz(2000);
         c.setXit(true);
         // The 40 m home frequency 7088 becomes the receiver and XIT's 2 kHz puts the transmitter
         // on 7090.
         c.selectBandKeepingOffset(40);
         return Refusal{};
       },
       std::nullopt,
       "7088",
       "7090",
       {false, 0, true, 2000}},
      {"without an offset, Ctrl's notch moves both sides by the step",
       [](TuningCore& c) {
         // A split of 14088 and 14090; two notches down take 0.2 from each, and the expected texts
         // of this row start with a space.
         c.commitTransmit("14090");
         c.tuneBoth(-2);
         return Refusal{};
       },
       std::nullopt,
       " 14087.8",
       " 14089.8",
       {}},
      {"with RIT on, Ctrl's notch is a transceive notch",
       [](TuningCore& c) {
         c.setRitHz(30);
         c.setRit(true);
         // RIT 30 Hz puts the receiver on 14088.03; the notch adds 0.1 to both, giving 14088.13
         // and 14088.1.
         c.tuneBoth(1);
         return Refusal{};
       },
       std::nullopt,
       "14088.13",
       "14088.1",
       {true, 30, false, 0}},
  };
  // Each row starts from a fresh start-up, so no row's offsets or fields carry into the next.
  for (const Case& c : cases) {
    // Names the row in any failure message.
    SCOPED_TRACE(c.name);
    startUp();
    // Rows that end on a notch return an empty Refusal{}, so those rows are checked by their
    // fields and offsets.
    EXPECT_EQ(c.run(core), c.refusal);
    EXPECT_EQ(core.receiveText(), c.receive);
    EXPECT_EQ(core.transmitText(), c.transmit);
    EXPECT_EQ(core.offsets(), c.offsets);
    // The start-up drops the offsets; the step is the operator's.
    core.setTuningStepHz(TuningCore::defaultTuningStepHz);
  }
}

// Every command that sets a side itself, with RIT or with XIT on (+0.5 kHz
// from 14088): the offset goes off, said with the command's name; the
// fields are the command's own; the port sees exactly what a radio that
// never had an offset sees for the same fields and command; and the next
// notch moves the transmitter by one step, nothing else.
struct EndCase {
  const char* said;   // "... switched off by <said>"
  const char* entry;  // typed before the command
  std::function<void(TuningCore&)> run;
  std::string ritReceive, ritTransmit;  // from 14088.5 / 14088
  std::string xitReceive, xitTransmit;  // from 14088 / 14088.5
};

TEST_F(OffsetTable, EveryCommandThatSetsASideEndsTheOffset) {
  // The step rows type "1", a 1 kHz step: RU takes RIT's 14088.5 to 14089.5 and XIT's 14088 to
  // 14089; their expected texts start with a space.
  const EndCase cases[] = {
      {"R", "14070", [](TuningCore& c) { c.commitEntryToReceive(); }, "14070", "14088", "14070",
       "14088.5"},
      {"X", "14070", [](TuningCore& c) { c.commitEntryToTransmit(); }, "14088.5", "14070", "14088",
       "14070"},
      {"X,R", "14070", [](TuningCore& c) { c.commitEntryToBoth(); }, "14070", "14070", "14070",
       "14070"},
      {"RU", "1", [](TuningCore& c) { c.stepReceiveUp(); }, " 14089.5", "14088", " 14089",
       "14088.5"},
      {"RD", "1", [](TuningCore& c) { c.stepReceiveDown(); }, " 14087.5", "14088", " 14087",
       "14088.5"},
      {"XU", "1", [](TuningCore& c) { c.stepTransmitUp(); }, "14088.5", " 14089", "14088",
       " 14089.5"},
      {"XD", "1", [](TuningCore& c) { c.stepTransmitDown(); }, "14088.5", " 14087", "14088",
       " 14087.5"},
      {"<SWAP>", "", [](TuningCore& c) { c.exchangeFrequencies(); }, "14088", "14088.5", "14088.5",
       "14088"},
      {"R=X", "", [](TuningCore& c) { c.copyTransmitToReceive(); }, "14088", "14088", "14088.5",
       "14088.5"},
      {"X=R", "", [](TuningCore& c) { c.copyReceiveToTransmit(); }, "14088.5", "14088.5", "14088",
       "14088"},
      {"the band button", "", [](TuningCore& c) { c.selectBand(40); }, "7088", "7088", "7088",
       "7088"},
      {"a preset", "", [](TuningCore& c) { c.transmitOnLowerEdge(); }, "14088.5", "14000", "14088",
       "14000"},
      {"a preset", "", [](TuningCore& c) { c.receiveWwv(); }, "14999.2", "14088", "14999.2",
       "14088.5"},
      {"a preset", "", [](TuningCore& c) { c.receiveBeacons(); }, "14100", "14088", "14100",
       "14088.5"},
      {"QRP", "", [](TuningCore& c) { c.receiveOnHomeFrequency(); }, "14088", "14088", "14088",
       "14088.5"},
      {"QRP", "", [](TuningCore& c) { c.transmitOnHomeFrequency(); }, "14088.5", "14088", "14088",
       "14088"},
      {"typing", "", [](TuningCore& c) { c.setReceiveText("14071"); }, "14071", "14088", "14071",
       "14088.5"},
      {"typing", "", [](TuningCore& c) { c.setTransmitText("14071"); }, "14088.5", "14071", "14088",
       "14071"},
  };
  // Every row is run twice, once with RIT on and once with XIT on, each at 500 Hz.
  for (const EndCase& c : cases) {
    for (const bool rit : {true, false}) {
      SCOPED_TRACE(std::string(c.said) + (rit ? ", RIT" : ", XIT") + " on, entry '" + c.entry +
                   "'");
      const std::string& wantReceive = rit ? c.ritReceive : c.xitReceive;
      const std::string& wantTransmit = rit ? c.ritTransmit : c.xitTransmit;
      startUp();
      if (rit) {
        core.setRitHz(500);
        // Asserted, so a refused offset stops the row instead of testing a core that never had
        // one.
        ASSERT_EQ(core.setRit(true), std::nullopt);
      } else {
        core.setXitHz(500);
        ASSERT_EQ(core.setXit(true), std::nullopt);
      }
      // The texts the offset left, copied onto the twin below so both cores start the command from
      // the same fields.
      const std::string receiveBefore = core.receiveText();
      const std::string transmitBefore = core.transmitText();
      // Typed before the listener is added, so the entry's own notice is not counted among the
      // command's.
      core.setEntryText(c.entry);
      std::vector<TuningCore::Change> heard;
      // The listener spans only the command, which must give exactly one notice.
      const auto id = core.addListener([&](const TuningCore::Change& h) { heard.push_back(h); });
      forget();
      c.run(core);
      core.removeListener(id);
      EXPECT_EQ(core.receiveText(), wantReceive);
      EXPECT_EQ(core.transmitText(), wantTransmit);
      // The offset goes off but keeps its 500 Hz on the side that had it; the other side stays 0.
      EXPECT_EQ(core.offsets(), (Offsets{false, rit ? 500 : 0, false, rit ? 0 : 500}));
      ASSERT_EQ(heard.size(), 1u);
      // For example "RIT switched off by R" or "XIT switched off by the band button".
      EXPECT_EQ(heard[0].offsetEnded,
                std::string(rit ? "RIT" : "XIT") + " switched off by " + c.said);
      EXPECT_TRUE(heard[0].offsets);

      // The same fields and command on a radio that never had an offset.
      SimulatedPort twinPort;
      // The twin gets its own simulated port and recording, so its accesses can be set against the
      // main core's.
      RecordingPort twinRecording{twinPort};
      PlainFieldTexts twinFields;
      TuningCore twin(twinRecording, twinFields);
      twin.startUp();
      // The side the offset placed last, as on the radio: the data line
      // ends a load on the word's last bit, and the next access reads it.
      if (rit) {
        twin.commitTransmit(transmitBefore);
        twin.commitReceive(receiveBefore);
      } else {
        twin.commitReceive(receiveBefore);
        twin.commitTransmit(transmitBefore);
      }
      twin.setEntryText(c.entry);
      // Cleared after its set-up, so the twin's list holds only the command's accesses.
      twinRecording.accesses.clear();
      c.run(twin);
      EXPECT_EQ(twin.receiveText(), wantReceive);
      EXPECT_EQ(twin.transmitText(), wantTransmit);
      // Every access, address, value and order, must match the twin's, so ending the offset leaves
      // no trace on the port.
      EXPECT_TRUE(recording.accesses == twinRecording.accesses);

      // No jump: one notch on the transmit field, one step of 100 Hz.
      const auto tx = strictNumber(core.transmitText());
      ASSERT_TRUE(tx.has_value());
      core.tuneTransmit(1);
      // The receiver not moving shows the offset is off: with it on, the notch would have moved
      // both sides.
      EXPECT_EQ(core.receiveText(), wantReceive);
      EXPECT_EQ(strictNumber(core.transmitText()), *tx + 0.1);
    }
  }
}

// A command refused for its entry changes nothing, the offset included.
TEST_F(OffsetTable, ARefusedCommandKeepsTheOffset) {
  // RIT 500 on puts the receiver on 14088.5 while the transmitter stays on 14088, the texts every
  // refused command must leave.
  startUp();
  core.setRitHz(500);
  core.setRit(true);
  for (const auto& run : std::vector<std::function<void(TuningCore&)>>{
           [](TuningCore& c) { c.commitEntryToReceive(); },
           [](TuningCore& c) { c.commitEntryToBoth(); },
           [](TuningCore& c) { c.stepReceiveUp(); },
           [](TuningCore& c) { c.stepTransmitDown(); },
       }) {
    core.setEntryText("-1");  // below every command's range
    // Each command is given the same refused entry, so the checks after it hold for every command
    // in the list.
    run(core);
    EXPECT_EQ(core.receiveText(), "14088.5");
    EXPECT_EQ(core.transmitText(), "14088");
    EXPECT_EQ(core.offsets(), (Offsets{true, 500, false, 0}));
  }
  // The operator's own text, as it stood, ends nothing either.
  core.setReceiveText("14088.5");
  EXPECT_TRUE(core.offsets().ritOn);
}

// A refusal is told to the listeners with the change it did not make.
TEST_F(OffsetTable, ARefusalIsAnnounced) {
  startUp();
  std::vector<TuningCore::Change> heard;
  core.addListener([&](const TuningCore::Change& c) { heard.push_back(c); });
  // 20000 is past +9990, so the one notice carries the refusal text and its offsets flag stays
  // false.
  core.setXitHz(20000);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].offsetRefusal, "XIT 20000 Hz: -9990 to +9990 Hz in 10 Hz steps");
  EXPECT_FALSE(heard[0].offsets);
  // 20 Hz is accepted, so the offsets flag is set; fields stays false because XIT is off and no
  // frequency changes.
  core.setXitHz(20);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_TRUE(heard[1].offsets);
  EXPECT_FALSE(heard[1].fields);  // XIT is off: nothing moves
}

// Offsets set but off leave every port access as a core that never had one.
TEST(OffsetsOff, PortTrafficAsWithout) {
  // Runs one script on a fresh core and returns its port accesses with the two field texts joined
  // as "receive|transmit".
  const auto run = [](bool withOffsets) {
    SimulatedPort port;
    RecordingPort recording{port};
    PlainFieldTexts fields;
    TuningCore core(recording, fields);
    core.startUp();
    if (withOffsets) {
      // Both offsets are set, and each is switched on and off, so any trace they left would show
      // in the accesses that follow.
      core.setRitHz(500);
      core.setXitHz(-300);
      core.setRit(true);
      core.setRit(false);
      core.setXit(true);
      core.setXit(false);
      // Back where a core without offsets is.
      core.commitBoth("14088");
      // Cleared after the set-up, so only the script below is compared.
      recording.accesses.clear();
    } else {
      core.commitBoth("14088");
      recording.accesses.clear();
    }
    // The script tunes both fields, ticks, changes band, tunes again and commits a receive
    // frequency, all after the offsets are off.
    core.tuneReceive(3);
    core.tuneTransmit(-2);
    core.tick();
    core.selectBand(40);
    core.tuneReceive(1);
    core.commitReceive("7010");
    return std::make_pair(recording.accesses, fields.receiveText() + "|" + fields.transmitText());
  };
  const auto without = run(false);
  const auto with = run(true);
  EXPECT_EQ(with.second, without.second);
  // Asserted, so lists of different lengths stop the test before their elements are compared.
  ASSERT_EQ(with.first.size(), without.first.size());
  EXPECT_TRUE(with.first == without.first);
  // Makes sure the comparison is not passed by two empty lists.
  EXPECT_FALSE(without.first.empty());
}

}  // namespace
}  // namespace zarrikon::testing
