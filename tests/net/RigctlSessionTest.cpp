#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "RigFixture.h"
#include "support/CaseNames.h"

namespace zarrikon::testing {
namespace {

// Words worked out by hand at 20 m (scale 85.89934592, offset -5185 kHz),
// the fraction dropped:
//   receive 14060 kHz: (14060000 - 5185000) x scale = 762356695.04
//   transmit 14060 kHz: 14060000 x scale = 1207744803.6352
//   receive 14088 kHz: 8903000 x scale = 764761876.72576
//   transmit 14088 kHz: 14088000 x scale = 1210149985.32096
//   receive 26000 kHz: 20815000 x scale = 1787994885.3248
//   transmit 14070 kHz: 14070000 x scale = 1208603797.0944
//   transmit 14050 kHz: 14050000 x scale = 1206885810.176
//   receive 14060.001 kHz: 8875001 x scale = 762356780.94
//   transmit 14060.001 kHz: 14060001 x scale = 1207744889.53
//   receive 14060.0004 kHz rounds to 14060 kHz: as above
// and at 40 m (scale 134.217728, offset +4000 kHz):
//   receive 7088 kHz (home, RTTY): 11088000 x scale = 1488206168.064
//   transmit 7088 kHz: 7088000 x scale = 951335256.064
//   receive 7030.5 kHz: 11030500 x scale = 1480488648.704
//   transmit 7030.5 kHz: 7030500 x scale = 943617736.704
constexpr std::uint32_t rx14060 = 762356695, tx14060 = 1207744803;
constexpr std::uint32_t rx14088 = 764761876, tx14088 = 1210149985;
//   receive 21074 kHz: 15889000 x scale = 1364854707.32...
constexpr std::uint32_t rx21074 = 1364854707;
constexpr std::uint32_t rx26000 = 1787994885;
constexpr std::uint32_t tx14070 = 1208603797, tx14050 = 1206885810;
constexpr std::uint32_t rx14060001 = 762356780, tx14060001 = 1207744889;
constexpr std::uint32_t rx7088at40 = 1488206168, tx7088at40 = 951335256;
constexpr std::uint32_t rx7030500at40 = 1480488648, tx7030500at40 = 943617736;

// Requests that only read: the answer after the start-up, nothing sent to
// the port.
struct ReadCase {
  const char* request;
  const char* answer;
};

class ReadTest : public RigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, AnswersWithoutTouchingThePort) {
  startUp();
  EXPECT_EQ(ask(GetParam().request), GetParam().answer);
  EXPECT_TRUE(recording.accesses.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadTest,
    ::testing::Values(
        ReadCase{"f", "14088000\n"}, ReadCase{"\\get_freq", "14088000\n"},
        ReadCase{"+f", "get_freq:\nFrequency: 14088000\nRPRT 0\n"},
        ReadCase{"+\\get_freq", "get_freq:\nFrequency: 14088000\nRPRT 0\n"},
        ReadCase{";f", "get_freq:;Frequency: 14088000;RPRT 0\n"}, ReadCase{"i", "14088000\n"},
        ReadCase{"+i", "get_split_freq:\nTX Frequency: 14088000\nRPRT 0\n"},
        ReadCase{"m", "RTTY\n0\n"}, ReadCase{"|m", "get_mode:|Mode: RTTY|Passband: 0|RPRT 0\n"},
        ReadCase{"s", "0\nVFOA\n"}, ReadCase{",s", "get_split_vfo:,Split: 0,TX VFO: VFOA,RPRT 0\n"},
        ReadCase{"v", "VFOA\n"}, ReadCase{"+v", "get_vfo:\nVFO: VFOA\nRPRT 0\n"},
        ReadCase{"t", "0\n"}, ReadCase{"+t", "get_ptt:\nPTT: 0\nRPRT 0\n"},
        ReadCase{"\\get_powerstat", "1\n"}, ReadCase{"_", "ZARRIKON test\n"},
        ReadCase{"\\get_info", "ZARRIKON test\n"},
        ReadCase{"+_", "get_info:\nInfo: ZARRIKON test\nRPRT 0\n"},
        // Any punctuation mark but \\ _ # ( ) is a separator, as in rigctld.
        ReadCase{"*f", "get_freq:*Frequency: 14088000*RPRT 0\n"},
        ReadCase{":m", "get_mode::Mode: RTTY:Passband: 0:RPRT 0\n"},
        ReadCase{"?v", "get_vfo:?VFO: VFOA?RPRT 0\n"}, ReadCase{"+;t", "get_ptt:;PTT: 0;RPRT 0\n"},
        // A get without rigctld's output flag: its value, then a status line.
        ReadCase{"\\get_lock_mode", "0\nRPRT 0\n"},
        ReadCase{"+\\get_lock_mode", "get_lock_mode:\nLocked: 0\nRPRT 0\n"},
        // rigctld ends this value with a line feed whatever the separator.
        ReadCase{";\\get_lock_mode", "get_lock_mode:;Locked: 0\nRPRT 0\n"},
        ReadCase{"\\get_separator", "0xa\nRPRT 0\n"},
        ReadCase{"+\\get_separator", "get_separator:\nSeparator: 0xa\nRPRT 0\n"},
        // chk_vfo: one line in every form, no header, no status.
        ReadCase{"\\chk_vfo", "0\n"}, ReadCase{"+\\chk_vfo", "ChkVFO: 0\n"},
        ReadCase{",\\chk_vfo", "ChkVFO: 0\n"},
        // Frequency of that VFO, mode, width, split, satellite mode.
        ReadCase{"\\get_vfo_info VFOA", "14088000\nRTTY\n0\n0\n0\n"},
        ReadCase{"\\get_vfo_info currVFO", "14088000\nRTTY\n0\n0\n0\n"},
        ReadCase{"+\\get_vfo_info VFOB",
                 "get_vfo_info: VFOB\nFreq: 14088000\nMode: RTTY\nWidth: 0\nSplit: 0\nSatMode: "
                 "0\nRPRT 0\n"},
        ReadCase{
            "|\\get_vfo_info Main",
            "get_vfo_info: Main|Freq: 14088000|Mode: RTTY|Width: 0|Split: 0|SatMode: 0|RPRT 0\n"},
        ReadCase{"\\get_vfo_info", "RPRT -1\n"}, ReadCase{"\\get_vfo_info VFOC", "RPRT -1\n"},
        ReadCase{"+\\get_vfo_info VFOC", "get_vfo_info: VFOC\nRPRT -1\n"},
        // Several requests on one line: one letter each, or blank-separated.
        ReadCase{"fmv", "14088000\nRTTY\n0\nVFOA\n"}, ReadCase{"ff", "14088000\n14088000\n"},
        ReadCase{"f \\get_lock_mode +v", "14088000\n0\nRPRT 0\nget_vfo:\nVFO: VFOA\nRPRT 0\n"},
        ReadCase{"f 1", "14088000\nRPRT -4\n"},
        // Blanks around and between words do not matter.
        ReadCase{"  f\t", "14088000\n"},
        ReadCase{"+ f", "get_freq:\nFrequency: 14088000\nRPRT 0\n"},
        // A comment line.
        ReadCase{"# f m", ""},
        // The PTT is the operator's key: keying it is refused (hamlib's 1 on,
        // 2 on by microphone, 3 on by data); off, with the key up, is what
        // already holds.
        ReadCase{"T 1", "RPRT -11\n"}, ReadCase{"T 2", "RPRT -11\n"}, ReadCase{"T 3", "RPRT -11\n"},
        ReadCase{"+T 1", "set_ptt: 1\nRPRT -11\n"}, ReadCase{"T 0", "RPRT 0\n"},
        ReadCase{"+T 0", "set_ptt: 0\nRPRT 0\n"}, ReadCase{"T off", "RPRT -1\n"},
        // Unknown commands, and long names without their backslash: refused,
        // and the rest of their line with them.
        ReadCase{"k", "RPRT -4\n"}, ReadCase{"\\bogus", "RPRT -4\n"},
        ReadCase{"get_freq", "RPRT -4\n"}, ReadCase{"\\", "RPRT -4\n"}, ReadCase{"+", "RPRT -4\n"},
        ReadCase{"+k", "RPRT -4\n"}, ReadCase{"kf", "RPRT -4\n"},
        ReadCase{"f l RFPOWER f", "14088000\nRPRT -4\n"}, ReadCase{"\\set_ptt_x 1", "RPRT -4\n"},
        ReadCase{"(f", "RPRT -4\n"},
        // Known commands with bad or missing arguments.
        ReadCase{"F", "RPRT -1\n"}, ReadCase{"F abc", "RPRT -1\n"},
        ReadCase{"F 1e999", "RPRT -1\n"}, ReadCase{"F 0x10", "RPRT -1\n"},
        ReadCase{"+F", "set_freq:\nRPRT -1\n"}, ReadCase{"\\set_lock_mode x", "RPRT -1\n"},
        ReadCase{"\\set_lock_mode", "RPRT -1\n"}, ReadCase{"+F abc", "set_freq: abc\nRPRT -1\n"},
        ReadCase{"I", "RPRT -1\n"}, ReadCase{"M", "RPRT -1\n"}, ReadCase{"M USB 0", "RPRT -1\n"},
        ReadCase{"M cw 0", "RPRT -1\n"}, ReadCase{"M CWR 0", "RPRT -1\n"},
        ReadCase{"M CW wide", "RPRT -1\n"}, ReadCase{"S 1", "RPRT -1\n"},
        ReadCase{"S 2 VFOB", "RPRT -1\n"}, ReadCase{"S 1 VFOA", "RPRT -1\n"},
        ReadCase{"S 0 VFOC", "RPRT -1\n"}, ReadCase{"V VFOC", "RPRT -1\n"},
        ReadCase{"V", "RPRT -1\n"}, ReadCase{"T", "RPRT -1\n"}),
    [](const ::testing::TestParamInfo<ReadCase>& param) {
      return zarrikon::testing::caseName(param.index, param.param.request);
    });

TEST_F(RigTest, BlankLinesAnswerNothing) {
  startUp();
  EXPECT_EQ(ask(""), "");
  EXPECT_EQ(ask(" \t "), "");
}

TEST_F(RigTest, QuitClosesTheConnection) {
  startUp();
  // rigctld answers quit before any header, in every form; nothing after it
  // on the line is read.
  for (const char* request : {"q", "Q", "\\quit", "+q", ";Q", "q f", "fq f"}) {
    const rigctl::Reply reply = answerLine(session, request);
    EXPECT_EQ(reply.text, std::string(request).starts_with("f") ? "14088000\nRPRT 0\n" : "RPRT 0\n")
        << request;
    EXPECT_TRUE(reply.close) << request;
  }
  EXPECT_FALSE(answerLine(session, "f").close);
}

TEST_F(RigTest, StateDumpOpensTheRigForHamlib) {
  startUp();
  const std::string dump = ask("\\dump_state");
  // Protocol 1, then the receive range and the five bands to transmit on,
  // in Hz, for CW and RTTY (hamlib's mode bits 0x2 and 0x10), VFOA and VFOB.
  EXPECT_EQ(dump.rfind("1\n2\n0\n400000.000000 30000000.000000 0x12 -1 -1 0x3 0x0\n0 0 0 0 0 0 0\n"
                       "18068000.000000 18168000.000000 0x12 -1 -1 0x3 0x0\n"
                       "14000000.000000 14350000.000000 0x12 -1 -1 0x3 0x0\n"
                       "10100000.000000 10150000.000000 0x12 -1 -1 0x3 0x0\n"
                       "7000000.000000 7300000.000000 0x12 -1 -1 0x3 0x0\n"
                       "3500000.000000 4000000.000000 0x12 -1 -1 0x3 0x0\n0 0 0 0 0 0 0\n",
                       0),
            0U)
      << dump;
  // The knob's four steps in CW and RTTY (0x12), then the list's end.
  EXPECT_NE(dump.find("\n0x12 10\n0x12 100\n0x12 1000\n0x12 10000\n0 0\n"), std::string::npos)
      << dump;
  // CPY 0x1, XCHG 0x2, FROM_VFO 0x4, TO_VFO 0x8, MCL 0x10, UP 0x20, DOWN 0x40,
  // BAND_UP 0x80, BAND_DOWN 0x100.
  EXPECT_NE(dump.find("\nvfo_ops=0x1ff\n"), std::string::npos);
  EXPECT_NE(dump.find("\nptt_type=0x1\n"), std::string::npos);
  EXPECT_NE(dump.find("\nrigctld_version=ZARRIKON test\n"), std::string::npos);
  EXPECT_TRUE(dump.ends_with("\ndone\n"));
  const std::string extended = ask("+\\dump_state");
  EXPECT_EQ(extended, "dump_state:\n" + dump + "RPRT 0\n");
  // Its lines end with line feeds whatever the separator, as in rigctld.
  EXPECT_EQ(ask(";\\dump_state"), "dump_state:;" + dump + "RPRT 0\n");
  EXPECT_TRUE(recording.accesses.empty());
}

// A set: the requests in order, the last answer, then the fields, the mode
// and the register loads they leave.
struct SetCase {
  const char* name;
  std::vector<std::string> requests;
  std::string answer;
  std::string receive;
  std::string transmit;
  std::string mode;
  std::vector<Load> loads;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class SetTest : public RigTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetTest, MovesTheRadio) {
  const SetCase& c = GetParam();
  startUp();
  // The operator is typing: nothing from the network touches the entry.
  core.setEntryText("7");
  std::string answer;
  for (const std::string& request : c.requests) answer = ask(request);
  EXPECT_EQ(answer, c.answer);
  EXPECT_EQ(fields.receive, c.receive);
  EXPECT_EQ(fields.transmit, c.transmit);
  EXPECT_EQ(core.state().mode, c.mode);
  EXPECT_EQ(recorder.loads(), c.loads);
  EXPECT_EQ(fields.entry, "7");
}

INSTANTIATE_TEST_SUITE_P(
    Sets, SetTest,
    ::testing::Values(
        SetCase{"FrequencyMovesBothWithSplitOff",
                {"F 14060000"},
                "RPRT 0\n",
                "14060",
                "14060",
                "rtty",
                {rx(rx14060), tx(tx14060)}},
        SetCase{"ExtendedSet",
                {"+\\set_freq 14060000"},
                "set_freq: 14060000\nRPRT 0\n",
                "14060",
                "14060",
                "rtty",
                {rx(rx14060), tx(tx14060)}},
        // hamlib sends six decimals; the half hertz rounds up.
        SetCase{"FractionRoundsToWholeHertz",
                {"F 14060000.500000"},
                "RPRT 0\n",
                "14060.001",
                "14060.001",
                "rtty",
                {rx(rx14060001), tx(tx14060001)}},
        SetCase{"FractionBelowHalf",
                {"F 14060000.4"},
                "RPRT 0\n",
                "14060",
                "14060",
                "rtty",
                {rx(rx14060), tx(tx14060)}},
        // gpredict's own client pads the frequency with blanks.
        SetCase{"PaddedWithBlanks",
                {"F  14060000"},
                "RPRT 0\n",
                "14060",
                "14060",
                "rtty",
                {rx(rx14060), tx(tx14060)}},
        SetCase{"ExponentForm",
                {"F 1.406e7"},
                "RPRT 0\n",
                "14060",
                "14060",
                "rtty",
                {rx(rx14060), tx(tx14060)}},
        // The combined entry takes 1 to 25000 kHz.
        SetCase{
            "CombinedRefusesAbove25MHz", {"F 25000001"}, "RPRT -1\n", "14088", "14088", "rtty", {}},
        SetCase{"CombinedRefusesBelow1kHz", {"F 999"}, "RPRT -1\n", "14088", "14088", "rtty", {}},
        // Split on: the receive commit, 400 to 30000 kHz.
        SetCase{"SplitOnMovesTheReceiverOnly",
                {"S 1 VFOB", "F 26000000"},
                "RPRT 0\n",
                "26000",
                "14088",
                "rtty",
                {rx(rx26000)}},
        SetCase{"SplitOnRefusesBelow400kHz",
                {"S 1 VFOB", "F 399999"},
                "RPRT -1\n",
                "14088",
                "14088",
                "rtty",
                {}},
        // Frequencies that differ are split too, whoever set them.
        SetCase{"DifferentFrequenciesAreSplit",
                {"I 14070000", "F 14060000"},
                "RPRT 0\n",
                "14060",
                "14070",
                "rtty",
                {tx(tx14070), rx(rx14060)}},
        // The transmit commit: key up in RTTY loads the transmitter only.
        SetCase{"TransmitFrequency",
                {"I 14070000"},
                "RPRT 0\n",
                "14088",
                "14070",
                "rtty",
                {tx(tx14070)}},
        // The transmitter stays in the band: 14000 to 14350 kHz on 20 m.
        SetCase{"TransmitOnTheLowerEdge",
                {"I 14000000"},
                "RPRT 0\n",
                "14088",
                "14000",
                "rtty",
                {tx(1202590842)}},  // 14000000 x 85.89934592 = 1202590842.88
        SetCase{
            "TransmitRefusesAbove30MHz", {"I 30000001"}, "RPRT -1\n", "14088", "14088", "rtty", {}},
        // VFOB selected: F is the transmit commit.
        SetCase{"FrequencyOfVfoB",
                {"V VFOB", "F 14050000"},
                "RPRT 0\n",
                "14088",
                "14050",
                "rtty",
                {tx(tx14050)}},
        SetCase{"SubIsVfoB",
                {"V Sub", "F 14050000"},
                "RPRT 0\n",
                "14088",
                "14050",
                "rtty",
                {tx(tx14050)}},
        SetCase{"BackToVfoA",
                {"V VFOB", "V VFOA", "F 14060000"},
                "RPRT 0\n",
                "14060",
                "14060",
                "rtty",
                {rx(rx14060), tx(tx14060)}},
        // CW with the key up loads the receiver from its field.
        SetCase{"ModeCw", {"M CW 0"}, "RPRT 0\n", "14088", "14088", "cw", {rx(rx14088)}},
        SetCase{
            "ModeCwAnyPassband", {"M CW 500"}, "RPRT 0\n", "14088", "14088", "cw", {rx(rx14088)}},
        SetCase{"ModeWithoutPassband",
                {"M CW 0", "M RTTY"},
                "RPRT 0\n",
                "14088",
                "14088",
                "rtty",
                {rx(rx14088), rx(rx14088)}},
        SetCase{"OtherModeRefused", {"M USB 2400"}, "RPRT -1\n", "14088", "14088", "rtty", {}},
        // Locked, as rigctld: any mode request is taken and changes nothing.
        SetCase{"LockedModeStays",
                {"\\set_lock_mode 1", "M CW 0"},
                "RPRT 0\n",
                "14088",
                "14088",
                "rtty",
                {}},
        SetCase{"UnlockedAgain",
                {"\\set_lock_mode 1", "\\set_lock_mode 0", "M CW 0"},
                "RPRT 0\n",
                "14088",
                "14088",
                "cw",
                {rx(rx14088)}},
        // Several requests on a line run in order; words after a command's
        // arguments are the next request.
        SetCase{"SetThenGetOnOneLine",
                {"F 14060000 f"},
                "RPRT 0\n14060000\n",
                "14060",
                "14060",
                "rtty",
                {rx(rx14060), tx(tx14060)}},
        SetCase{"TwoSetsOnOneLine",
                {"I 14070000 F 14060000"},
                "RPRT 0\nRPRT 0\n",
                "14060",
                "14070",
                "rtty",
                {tx(tx14070), rx(rx14060)}},
        // Split on changes nothing on the radio; split off runs X=R, which
        // loads the transmitter also when the two agree.
        SetCase{"SplitOnAlone", {"S 1 VFOB"}, "RPRT 0\n", "14088", "14088", "rtty", {}},
        SetCase{"SplitOffCopiesReceiveToTransmit",
                {"I 14070000", "S 0 VFOA"},
                "RPRT 0\n",
                "14088",
                "14088",
                "rtty",
                {tx(tx14070), tx(tx14088)}},
        SetCase{"SplitOffWhenAlreadyEqual",
                {"S 0 VFOA"},
                "RPRT 0\n",
                "14088",
                "14088",
                "rtty",
                {tx(tx14088)}},
        // WSJT-X with split asks for 15 m, which the radio lacks: the
        // receiver goes there (it tunes 400-30000 kHz), the transmitter
        // stays; split off then takes the receiver back to the transmitter,
        // in its band, rather than being refused.
        SetCase{"SplitOffBringsAnOutOfBandReceiverBack",
                {"S 1 VFOB", "F 21074000", "S 0 VFOA"},
                "RPRT 0\n",
                "14088",
                "14088",
                "rtty",
                {rx(rx21074), rx(rx14088)}},
        SetCase{"SplitOffThenBothMove",
                {"S 1 VFOB", "S 0 VFOA", "F 14060000"},
                "RPRT 0\n",
                "14060",
                "14060",
                "rtty",
                {tx(tx14088), rx(rx14060), tx(tx14060)}}),
    [](const ::testing::TestParamInfo<SetCase>& param) { return param.param.name; });

// A frequency in another band: its band button (reset words, the home
// frequencies of 40 m in RTTY), then X,R on the request's frequency. What
// the operator is typing stays in the entry.
TEST_F(RigTest, FrequencyInAnotherBandTakesThatBand) {
  startUp();
  core.setEntryText("7");
  EXPECT_EQ(ask("F 7030500.4"), "RPRT 0\n");
  EXPECT_EQ(core.state().band, 40);
  EXPECT_EQ(fields.receive, "7030.5");
  EXPECT_EQ(fields.transmit, "7030.5");
  EXPECT_EQ(fields.entry, "7");
  EXPECT_EQ(recorder.loads(), (std::vector<Load>{rx(rx7088at40), tx(tx7088at40), rx(rx7030500at40),
                                                 tx(tx7030500at40)}));
  EXPECT_EQ(ask("f"), "7030500\n");
  // Split on: the band's home frequency stays on the transmitter.
  recorder.clear();
  EXPECT_EQ(ask("S 1 VFOB"), "RPRT 0\n");
  EXPECT_EQ(ask("F 14060000"), "RPRT 0\n");
  EXPECT_EQ(core.state().band, 20);
  EXPECT_EQ(fields.receive, "14060");
  EXPECT_EQ(fields.transmit, "14088");
  EXPECT_EQ(recorder.loads(), (std::vector<Load>{rx(rx14088), tx(tx14088), rx(rx14060)}));
}

// Refused requests: the answer, and neither the port nor the fields, the
// band or the step change. `before` runs first, unrecorded.
struct RefusalCase {
  const char* name;
  std::vector<std::string> before;
  std::string request;
  std::string answer;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public RigTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, LeavesTheRadioAsItWas) {
  const RefusalCase& c = GetParam();
  startUp();
  for (const std::string& request : c.before) ASSERT_EQ(ask(request), "RPRT 0\n") << request;
  recording.accesses.clear();
  const std::string receive = fields.receive, transmit = fields.transmit;
  const int band = core.state().band, step = core.tuningStepHz();
  EXPECT_EQ(ask(c.request), c.answer);
  EXPECT_TRUE(recording.accesses.empty());
  EXPECT_EQ(fields.receive, receive);
  EXPECT_EQ(fields.transmit, transmit);
  EXPECT_EQ(core.state().band, band);
  EXPECT_EQ(core.tuningStepHz(), step);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(
        // Split off, F moves the transmitter too: only inside a band.
        RefusalCase{"WwvWithSplitOff", {}, "F 10000000", "RPRT -1\n"},
        RefusalCase{"FifteenMetres", {}, "F 21025000", "RPRT -1\n"},
        RefusalCase{"JustAboveTwentyMetres", {}, "F 14350001", "RPRT -1\n"},
        RefusalCase{"JustBelowThirtyMetres", {}, "F 10099999", "RPRT -1\n"},
        RefusalCase{"TwoMetres", {}, "F 145890000", "RPRT -1\n"},
        // Split on: the receiver's own range.
        RefusalCase{"ReceiverAbove30MHz", {"S 1 VFOB"}, "F 30000001", "RPRT -1\n"},
        // The transmitter: inside the band the radio is on.
        RefusalCase{"TransmitterInAnotherBand", {}, "I 7030000", "RPRT -1\n"},
        RefusalCase{"TransmitterOnZero", {}, "I 0", "RPRT -1\n"},
        RefusalCase{"TransmitterJustAboveTheBand", {}, "I 14350001", "RPRT -1\n"},
        RefusalCase{"VfoBInAnotherBand", {"V VFOB"}, "F 7030000", "RPRT -1\n"},
        // The receiver on WWV with split on: the transmitter cannot follow.
        RefusalCase{"CopyFromOutsideTheBand", {"S 1 VFOB", "F 10000000"}, "G CPY", "RPRT -1\n"},
        RefusalCase{
            "ExchangeFromOutsideTheBand", {"S 1 VFOB", "F 10000000"}, "G XCHG", "RPRT -1\n"},
        // One step past the band's edge on the transmitter.
        RefusalCase{"UpPastTheUpperEdge", {"I 14350000", "V VFOB", "N 10"}, "G UP", "RPRT -1\n"},
        RefusalCase{"DownPastTheLowerEdge", {"I 14000000", "V VFOB"}, "G DOWN", "RPRT -1\n"},
        // One step past the receiver's range (400-30000 kHz), split on.
        RefusalCase{"ReceiverDownPast400kHz", {"S 1 VFOB", "F 400000"}, "G DOWN", "RPRT -1\n"},
        RefusalCase{"ReceiverUpPast30MHz", {"S 1 VFOB", "F 30000000"}, "G UP", "RPRT -1\n"},
        RefusalCase{"ReceiverFarDownPast400kHz",
                    {"S 1 VFOB", "F 409999", "N 10000"},
                    "G DOWN",
                    "RPRT -1\n"},
        // No band above 17 m, none below 80 m.
        RefusalCase{"NoBandAboveSeventeen", {"F 18100000"}, "G BAND_UP", "RPRT -1\n"},
        RefusalCase{"NoBandBelowEighty", {"F 3560000"}, "G BAND_DOWN", "RPRT -1\n"},
        // Operations this radio does not have, and a missing one.
        RefusalCase{"LeftRight", {}, "G LEFT", "RPRT -4\n"},
        // A memory operation on a rig that keeps no channels.
        RefusalCase{"FromVfoWithoutMemories", {}, "G FROM_VFO", "RPRT -1\n"},
        RefusalCase{"Tune", {}, "G TUNE", "RPRT -4\n"},
        RefusalCase{"Toggle", {}, "G TOGGLE", "RPRT -4\n"},
        RefusalCase{"LowerCase", {}, "G up", "RPRT -4\n"},
        RefusalCase{"NoOperation", {}, "G", "RPRT -1\n"},
        RefusalCase{"ExtendedRefusal", {}, "+G TUNE", "vfo_op: TUNE\nRPRT -4\n"},
        // Steps other than the knob's four.
        RefusalCase{"StepOfFiveHertz", {}, "N 5", "RPRT -1\n"},
        RefusalCase{"StepWithAFraction", {}, "N 1000.5", "RPRT -1\n"},
        RefusalCase{"StepNotANumber", {}, "N fast", "RPRT -1\n"},
        RefusalCase{"StepNegative", {}, "N -100", "RPRT -1\n"},
        RefusalCase{"StepBeyondAnInt", {}, "N 4294967396", "RPRT -1\n"},
        RefusalCase{"StepMissing", {}, "N", "RPRT -1\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

TEST_F(RigTest, TuningStepIsReadAndSetInHertz) {
  startUp();
  EXPECT_EQ(ask("n"), "100\n");
  for (const char* hz : {"10", "1000", "10000", "100"}) {
    EXPECT_EQ(ask(std::string("N ") + hz), "RPRT 0\n");
    EXPECT_EQ(ask("n"), std::string(hz) + "\n");
    EXPECT_EQ(core.tuningStepHz(), std::stoi(hz));
  }
  EXPECT_EQ(ask("+n"), "get_ts:\nTuning Step: 100\nRPRT 0\n");
  EXPECT_EQ(ask("+\\set_ts 1000"), "set_ts: 1000\nRPRT 0\n");
  // The step is the radio's, the knob's too: every connection sees it.
  rigctl::Session other(rig);
  EXPECT_EQ(answerLine(other, "n").text, "1000\n");
  EXPECT_TRUE(recording.accesses.empty());
  // As rigctld lists them, each name followed by a blank.
  EXPECT_EQ(ask("G ?"), "CPY XCHG FROM_VFO TO_VFO MCL UP DOWN BAND_UP BAND_DOWN \nRPRT 0\n");
}

// UP and DOWN step this connection's VFO by the step: 14088 kHz is the
// start-up's frequency on both.
TEST_F(RigTest, UpAndDownStepTheConnectionsVfo) {
  startUp();
  EXPECT_EQ(ask("N 1000"), "RPRT 0\n");
  EXPECT_EQ(ask("G UP"), "RPRT 0\n");
  EXPECT_EQ(ask("f"), "14089000\n");
  EXPECT_EQ(ask("i"), "14088000\n");
  EXPECT_EQ(ask("V VFOB"), "RPRT 0\n");
  EXPECT_EQ(ask("N 10"), "RPRT 0\n");
  EXPECT_EQ(ask("G DOWN G DOWN"), "RPRT 0\nRPRT 0\n");
  EXPECT_EQ(ask("f"), "14087980\n");
  EXPECT_EQ(ask("i"), "14087980\n");
  // The receiver's side is untouched by the transmitter's steps.
  EXPECT_EQ(ask("V VFOA"), "RPRT 0\n");
  EXPECT_EQ(ask("f"), "14089000\n");
  // The receiver may step onto the end of its range, not past it.
  EXPECT_EQ(ask("V VFOA S 1 VFOB F 400100"), "RPRT 0\nRPRT 0\nRPRT 0\n");
  EXPECT_EQ(ask("N 100"), "RPRT 0\n");
  EXPECT_EQ(ask("G DOWN"), "RPRT 0\n");
  EXPECT_EQ(ask("f"), "400000\n");
  EXPECT_EQ(ask("G DOWN"), "RPRT -1\n");
  EXPECT_EQ(ask("f"), "400000\n");
}

TEST_F(RigTest, SplitReadingFollowsFlagAndFrequencies) {
  startUp();
  EXPECT_EQ(ask("s"), "0\nVFOA\n");
  ask("S 1 VFOB");
  EXPECT_EQ(ask("s"), "1\nVFOB\n");
  EXPECT_EQ(ask("+s"), "get_split_vfo:\nSplit: 1\nTX VFO: VFOB\nRPRT 0\n");
  ask("S 0 VFOA");
  EXPECT_EQ(ask("s"), "0\nVFOA\n");
  // The operator sets another transmit frequency on the panel.
  core.setEntryText("14070");
  core.commitEntryToTransmit();
  EXPECT_EQ(ask("s"), "1\nVFOB\n");
  EXPECT_EQ(ask("i"), "14070000\n");
  core.copyReceiveToTransmit();
  EXPECT_EQ(ask("s"), "0\nVFOA\n");
}

TEST_F(RigTest, SplitIsSharedAndVfoIsPerConnection) {
  startUp();
  rigctl::Session other(rig);
  ask("S 1 VFOB");
  ask("V VFOB");
  EXPECT_EQ(answerLine(other, "s").text, "1\nVFOB\n");
  EXPECT_EQ(answerLine(other, "v").text, "VFOA\n");
  EXPECT_EQ(ask("v"), "VFOB\n");
  EXPECT_EQ(answerLine(other, "F 14060000").text, "RPRT 0\n");
  // Split on for the other connection too: the receiver alone moved.
  EXPECT_EQ(ask("f"), "14088000\n");
  EXPECT_EQ(answerLine(other, "f").text, "14060000\n");
}

TEST_F(RigTest, FrequencyWhileTheFieldHoldsNoNumber) {
  startUp();
  ask("F 14060000");
  // The operator clears the receive field and starts typing into it.
  core.setReceiveText("");
  EXPECT_EQ(ask("f"), "14060000\n");
  core.setReceiveText("14.");
  EXPECT_EQ(ask("f"), "14000\n");
  core.setReceiveText("14.5x");
  EXPECT_EQ(ask("f"), "14000\n");
  core.setTransmitText("abc");
  EXPECT_EQ(ask("i"), "14060000\n");
  // Both read as their last numbers, which differ: split.
  EXPECT_EQ(ask("s"), "1\nVFOB\n");
}

TEST_F(RigTest, LockAndVfoInfoFollowTheRadio) {
  startUp();
  rigctl::Session other(rig);
  // The lock is the radio's, for every connection, as in rigctld.
  EXPECT_EQ(ask("\\set_lock_mode 1"), "RPRT 0\n");
  EXPECT_EQ(answerLine(other, "\\get_lock_mode").text, "1\nRPRT 0\n");
  EXPECT_EQ(answerLine(other, "M CW 0").text, "RPRT 0\n");
  EXPECT_EQ(ask("+\\set_lock_mode 0"), "set_lock_mode: 0\nRPRT 0\n");
  EXPECT_EQ(ask("M CW 0"), "RPRT 0\n");
  ask("I 14070000");
  EXPECT_EQ(ask("\\get_vfo_info VFOA"), "14088000\nCW\n0\n1\n0\n");
  EXPECT_EQ(ask("\\get_vfo_info VFOB"), "14070000\nCW\n0\n1\n0\n");
  ask("V VFOB");
  EXPECT_EQ(ask("\\get_vfo_info currVFO"), "14070000\nCW\n0\n1\n0\n");
  EXPECT_EQ(answerLine(other, "\\get_vfo_info currVFO").text, "14088000\nCW\n0\n1\n0\n");
}

TEST_F(RigTest, SeparatorIsReportedPerConnection) {
  startUp();
  rigctl::Session other(rig);
  EXPECT_EQ(ask("\\set_separator ;"), "RPRT 0\n");
  EXPECT_EQ(ask("\\get_separator"), "0x3b\nRPRT 0\n");
  EXPECT_EQ(answerLine(other, "\\get_separator").text, "0xa\nRPRT 0\n");
  // As in rigctld, it changes no answer's framing.
  EXPECT_EQ(ask("m"), "RTTY\n0\n");
}

TEST_F(RigTest, NextTakesOneRequestAtATime) {
  startUp();
  std::string_view rest = "f +m  \\get_lock_mode";
  EXPECT_EQ(session.next(rest).text, "14088000\n");
  EXPECT_EQ(rest, " +m  \\get_lock_mode");
  EXPECT_EQ(session.next(rest).text, "get_mode:\nMode: RTTY\nPassband: 0\nRPRT 0\n");
  EXPECT_EQ(session.next(rest).text, "0\nRPRT 0\n");
  EXPECT_TRUE(rest.empty());
  rest = "   ";
  EXPECT_EQ(session.next(rest).text, "");
  EXPECT_TRUE(rest.empty());
}

TEST_F(RigTest, PttFollowsTheKeyLine) {
  startUp(true);
  EXPECT_EQ(ask("t"), "1\n");
  port.setKeyDown(false);
  core.tick();
  EXPECT_EQ(ask("t"), "0\n");
}

// The network cannot release the operator's key: PTT off is done only while
// the key is already up, and asking for it moves nothing on the port.
TEST_F(RigTest, PttOffIsRefusedWhileTheKeyIsDown) {
  startUp(true);
  EXPECT_EQ(ask("T 0"), "RPRT -11\n");
  EXPECT_EQ(ask("t"), "1\n");
  port.setKeyDown(false);
  core.tick();
  recording.accesses.clear();
  EXPECT_EQ(ask("T 0"), "RPRT 0\n");
  EXPECT_TRUE(recording.accesses.empty());
}

TEST_F(RigTest, RefusedSetChangesNothing) {
  startUp();
  for (const char* request : {"F 26000000", "F 0", "I -1000", "I 30000000.6", "M AM 0", "F 1e300",
                              "I 14060000.5e-300x", "S 1 Main"}) {
    EXPECT_EQ(ask(request), "RPRT -1\n") << request;
  }
  EXPECT_TRUE(recording.accesses.empty());
  EXPECT_EQ(fields.receive, "14088");
  EXPECT_EQ(fields.transmit, "14088");
  EXPECT_EQ(ask("s"), "0\nVFOA\n");
}

// rigctld's VFO mode, per connection: not1mm's opening and polls, each
// answered as hamlib 4.7.2's rigctld answers them (tests/rigctl_parse.c: a
// VFO before the arguments of every command without ARG_NOVFO; the
// extended header names it, currVFO for a command that takes none, and
// joins the first argument to it with a colon, get_vfo_info's excepted).
struct VfoModeCase {
  const char* request;
  const char* answer;
};

class VfoModeTest : public RigTest, public ::testing::WithParamInterface<VfoModeCase> {};

TEST_P(VfoModeTest, AnswersAsRigctldInVfoMode) {
  startUp();
  EXPECT_EQ(ask("+\\set_vfo_opt 1"), "set_vfo_opt: 1\nRPRT 0\n");
  EXPECT_EQ(ask(GetParam().request), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    VfoMode, VfoModeTest,
    ::testing::Values(
        // not1mm's sequence.
        VfoModeCase{"f VFOA", "14088000\n"}, VfoModeCase{"F VFOA 14060000", "RPRT 0\n"},
        VfoModeCase{"m VFOA", "RTTY\n0\n"}, VfoModeCase{"M VFOA CW 0", "RPRT 0\n"},
        VfoModeCase{"t VFOA", "0\n"}, VfoModeCase{"s VFOA", "0\nVFOA\n"},
        VfoModeCase{"i VFOB", "14088000\n"}, VfoModeCase{"f VFOB", "14088000\n"},
        VfoModeCase{"n VFOA", "100\n"}, VfoModeCase{"T VFOA 0", "RPRT 0\n"},
        VfoModeCase{"T VFOA 1", "RPRT -11\n"}, VfoModeCase{"S VFOA 0 VFOA", "RPRT 0\n"},
        // The extended form.
        VfoModeCase{"+f VFOA", "get_freq: VFOA\nFrequency: 14088000\nRPRT 0\n"},
        VfoModeCase{"+F VFOB 14070000", "set_freq: VFOB:14070000\nRPRT 0\n"},
        VfoModeCase{"+M VFOA CW 0", "set_mode: VFOA:CW 0\nRPRT 0\n"},
        VfoModeCase{"+m Main", "get_mode: Main\nMode: RTTY\nPassband: 0\nRPRT 0\n"},
        VfoModeCase{";t VFOA", "get_ptt: VFOA;PTT: 0;RPRT 0\n"},
        VfoModeCase{"+v", "get_vfo: currVFO\nVFO: VFOA\nRPRT 0\n"},
        VfoModeCase{"+V VFOB", "set_vfo: currVFO:VFOB\nRPRT 0\n"},
        VfoModeCase{"+\\get_vfo_info VFOB",
                    "get_vfo_info: currVFO VFOB\nFreq: 14088000\nMode: RTTY\nWidth: 0\nSplit: "
                    "0\nSatMode: 0\nRPRT 0\n"},
        VfoModeCase{"+\\set_vfo_opt 0", "set_vfo_opt: currVFO:0\nRPRT 0\n"},
        // chk_vfo tells the connection's own option, in one line.
        VfoModeCase{"\\chk_vfo", "1\n"}, VfoModeCase{"+\\chk_vfo", "ChkVFO: 1\n"},
        // hamlib's other names: "1" is VFOA, a word it does not know its
        // None, the current VFO; a VFO this radio lacks is refused.
        VfoModeCase{"+f 1", "get_freq: VFOA\nFrequency: 14088000\nRPRT 0\n"},
        VfoModeCase{"+f VFOX", "get_freq: None\nFrequency: 14088000\nRPRT 0\n"},
        VfoModeCase{"+f VFOC", "get_freq: VFOC\nRPRT -1\n"}, VfoModeCase{"f", "RPRT -1\n"},
        VfoModeCase{"F VFOA", "RPRT -1\n"},
        // Several on one line, the VFO with each.
        VfoModeCase{"f VFOA m VFOA v", "14088000\nRTTY\n0\nVFOA\n"},
        VfoModeCase{"+f VFOA +m VFOA +v",
                    "get_freq: VFOA\nFrequency: 14088000\nRPRT 0\nget_mode: VFOA\nMode: "
                    "RTTY\nPassband: 0\nRPRT 0\nget_vfo: currVFO\nVFO: VFOA\nRPRT 0\n"}),
    [](const ::testing::TestParamInfo<VfoModeCase>& param) {
      return zarrikon::testing::caseName(param.index, param.param.request);
    });

// A VFO named before the arguments serves that request only; the
// connection's own VFO is what V chose.
TEST_F(RigTest, VfoModeTargetsTheNamedSide) {
  startUp();
  EXPECT_EQ(ask("\\set_vfo_opt 1"), "RPRT 0\n");
  EXPECT_EQ(ask("\\chk_vfo"), "1\n");
  EXPECT_EQ(ask("F VFOB 14070000"), "RPRT 0\n");
  EXPECT_EQ(fields.receive, "14088");
  EXPECT_EQ(fields.transmit, "14070");
  EXPECT_EQ(recorder.loads(), (std::vector<Load>{tx(tx14070)}));
  EXPECT_EQ(ask("f VFOB"), "14070000\n");
  EXPECT_EQ(ask("f VFOA"), "14088000\n");
  EXPECT_EQ(ask("f currVFO"), "14088000\n");
  EXPECT_EQ(ask("v"), "VFOA\n");
  // UP on the side named, by the step.
  EXPECT_EQ(ask("N VFOA 1000"), "RPRT 0\n");
  EXPECT_EQ(ask("G VFOB UP"), "RPRT 0\n");
  EXPECT_EQ(ask("f VFOB f VFOA"), "14071000\n14088000\n");
  // Another connection keeps the plain protocol.
  rigctl::Session other(rig);
  EXPECT_EQ(answerLine(other, "\\chk_vfo f").text, "0\n14088000\n");
  EXPECT_EQ(ask("\\set_vfo_opt 0"), "RPRT 0\n");
  EXPECT_EQ(ask("f"), "14088000\n");
  EXPECT_EQ(ask("\\set_vfo_opt x"), "RPRT -1\n");
}

// The lists a client asks for with "?", as hamlib's server gives them, and
// the functions this radio lacks: not available to set, as hamlib answers
// for a rig without them; a bad value or a missing one stays -1.
TEST_F(RigTest, QueriesListWhatThereIsAndMissingFunctionsAreNotAvailable) {
  startUp();
  const VfoModeCase cases[] = {
      {"M ?", "CW RTTY \nRPRT 0\n"},
      {"\\set_mode ?", "CW RTTY \nRPRT 0\n"},
      {"+M ?", "set_mode: ?\nCW RTTY \nRPRT 0\n"},
      {"U ?", "RIT XIT \nRPRT 0\n"},
      {"u ?", "RIT XIT \n"},
      {"U SYNC 0", "RPRT -11\n"},
      {"U NB 1", "RPRT -11\n"},
      {"\\set_func SYNC 1", "RPRT -11\n"},
      {"U SYNC", "RPRT -1\n"},
      {"u SYNC", "RPRT -1\n"},
      {"U RIT x", "RPRT -1\n"},
      {"M FM 0", "RPRT -1\n"},
  };
  for (const VfoModeCase& c : cases) EXPECT_EQ(ask(c.request), c.answer) << c.request;
  EXPECT_EQ(core.offsets(), TuningCore::Offsets{});
  EXPECT_EQ(core.state().mode, modeRtty);
}

// The keyer's commands: this radio has none a client can reach (-11, not
// available), whatever the arguments; send_morse takes the rest of its line.
TEST_F(RigTest, KeyingIsNotAvailable) {
  startUp();
  const VfoModeCase cases[] = {
      {"b CQ TEST DE X", "RPRT -11\n"},
      {"\\send_morse CQ f", "RPRT -11\n"},
      {"+b CQ CQ", "send_morse: CQ CQ\nRPRT -11\n"},
      {"b", "RPRT -11\n"},
      {"\\stop_morse", "RPRT -11\n"},
      {"\\wait_morse", "RPRT -11\n"},
      {"+\\stop_morse", "stop_morse:\nRPRT -11\n"},
      {"L KEYSPD 25", "RPRT -11\n"},
      {"\\set_level KEYSPD 25 f", "RPRT -11\n14088000\n"},
      {"+L RFPOWER 0.5", "set_level: RFPOWER 0.5\nRPRT -11\n"},
      {"L KEYSPD", "RPRT -1\n"},
      // hamlib lists the levels that can be set: none.
      {"L ?", "\nRPRT 0\n"},
  };
  for (const VfoModeCase& c : cases) EXPECT_EQ(ask(c.request), c.answer) << c.request;
  EXPECT_EQ(ask("\\set_vfo_opt 1"), "RPRT 0\n");
  EXPECT_EQ(ask("+L VFOA KEYSPD 25"), "set_level: VFOA:KEYSPD 25\nRPRT -11\n");
  EXPECT_EQ(ask("+b CQ"), "send_morse: currVFO:CQ\nRPRT -11\n");
  EXPECT_TRUE(recording.accesses.empty());
}

// CQRLOG's one-line poll, each answered in turn.
TEST_F(RigTest, SeveralExtendedRequestsOnOneLine) {
  startUp();
  EXPECT_EQ(ask("+f +m +v"),
            "get_freq:\nFrequency: 14088000\nRPRT 0\nget_mode:\nMode: RTTY\nPassband: 0\nRPRT "
            "0\nget_vfo:\nVFO: VFOA\nRPRT 0\n");
  EXPECT_EQ(ask("+f +i +s"),
            "get_freq:\nFrequency: 14088000\nRPRT 0\nget_split_freq:\nTX Frequency: 14088000\nRPRT "
            "0\nget_split_vfo:\nSplit: 0\nTX VFO: VFOA\nRPRT 0\n");
}

// The lines of hamlib's dumpcaps that loggers read, with this radio's truth.
TEST_F(RigTest, CapsDumpTellsWhatTheRadioHas) {
  startUp();
  const std::string caps = ask("\\dump_caps");
  EXPECT_TRUE(caps.starts_with("Caps dump for model: 2\nModel name:\tZARRIKON\n")) << caps;
  EXPECT_TRUE(caps.ends_with("Can get mW2power:\tN\n\nOverall backend warnings: 0   \nRPRT 0\n"))
      << caps;
  for (const char* line :
       {"\nHamlib version:\tZARRIKON test\n", "\nCan get VFO:\tY\n", "\nCan set VFO:\tY\n",
        "\nCan send Morse:\tN\n", "\nCan stop Morse:\tN\n", "\nCan send Voice:\tN\n",
        "\nCan set Power Stat:\tN\n", "\nCan get Power Stat:\tY\n", "\nCan set PTT:\tN\n",
        "\nCan set Func:\tY\n", "\nCan get Func:\tY\n", "\nCan get power2mW:\tN\n",
        "\nCan set RIT:\tY\n", "\nCan get XIT:\tY\n", "\nGet functions: RIT XIT \n",
        "\nSet functions: RIT XIT \n", "\nMax RIT: -9.990kHz/+9.990kHz\n",
        "\nMax XIT: -9.990kHz/+9.990kHz\n", "\nMode list: CW RTTY \n", "\nVFO list: VFOA VFOB \n",
        "\nVFO Ops: CPY XCHG FROM_VFO TO_VFO MCL UP DOWN BAND_UP BAND_DOWN \n",
        // The five bands, in Hz, and the receiver's range.
        "\nTX ranges #1 for ZARRIKON:\n\t18068000 Hz - 18168000 Hz\n",
        "\n\t3500000 Hz - 4000000 Hz\n",
        "\nRX ranges #1 for ZARRIKON:\n\t400000 Hz - 30000000 Hz\n",
        // The knob's steps as hamlib writes a frequency.
        "\nTuning steps:\n\t10.0 Hz:   \tCW RTTY \n\t100.0 Hz:   \tCW RTTY \n\t1.0000 kHz:   "
        "\tCW RTTY \n\t10.0000 kHz:   \tCW RTTY \n"}) {
    EXPECT_NE(caps.find(line), std::string::npos) << line;
  }
  // CQRLOG asks with "+": a header, the same lines, the status.
  EXPECT_EQ(ask("+\\dump_caps"), "dump_caps:\n" + caps);
  // Lines end with line feeds whatever the separator, as in rigctld.
  EXPECT_EQ(ask(";\\dump_caps"), "dump_caps:;" + caps);
  EXPECT_TRUE(recording.accesses.empty());
}

// hamlib 4.7.2's get_rig_info: both VFOs, split, the rig, then the CRC-32 of
// those lines (worked out with Python's zlib.crc32, which gives hamlib's
// 0x8f117dff for its dummy rig's answer), then an empty line.
TEST_F(RigTest, RigInfoInHamlibsLayout) {
  startUp();
  const std::string info =
      "VFO=VFOA Freq=14088000 Mode=RTTY Width=0 RX=1 TX=1\n"
      "VFO=VFOB Freq=14088000 Mode=RTTY Width=0 RX=0 TX=0\n"
      "Split=0 SatMode=0\nRig=ZARRIKON\nApp=Hamlib\nVersion=20241103 1.1.0\nModel=2\n"
      "CRC=0xb644e665\n\n";
  EXPECT_EQ(ask("\\get_rig_info"), info);
  EXPECT_EQ(ask("+\\get_rig_info"), "get_rig_info:\n" + info + "RPRT 0\n");
  ask("I 14070000");
  EXPECT_EQ(ask("\\get_rig_info"),
            "VFO=VFOA Freq=14088000 Mode=RTTY Width=0 RX=1 TX=0\n"
            "VFO=VFOB Freq=14070000 Mode=RTTY Width=0 RX=0 TX=1\n"
            "Split=1 SatMode=0\nRig=ZARRIKON\nApp=Hamlib\nVersion=20241103 1.1.0\nModel=2\n"
            "CRC=0xf120aef5\n\n");
}

// While the device is away a status line comes before the CRC (worked out
// with zlib.crc32 over the lines above it); back, the answer is as before,
// byte for byte.
TEST_F(RigTest, RigInfoSaysWhenTheLinkIsLost) {
  startUp();
  bool lost = true;
  rig.setLinkWatch([&lost] { return lost; });
  const std::string head =
      "VFO=VFOA Freq=14088000 Mode=RTTY Width=0 RX=1 TX=1\n"
      "VFO=VFOB Freq=14088000 Mode=RTTY Width=0 RX=0 TX=0\n"
      "Split=0 SatMode=0\nRig=ZARRIKON\nApp=Hamlib\nVersion=20241103 1.1.0\nModel=2\n";
  EXPECT_EQ(ask("\\get_rig_info"), head + "Status=link lost\nCRC=0x57955f45\n\n");
  lost = false;
  EXPECT_EQ(ask("\\get_rig_info"), head + "CRC=0xb644e665\n\n");
}

// A read-only client: every request that would change the radio answers
// RPRT -11 and changes nothing, however it is spelt; every read answers as
// a writing client's does.
TEST_F(RigTest, ReadOnlyRefusesEveryChangeAndAnswersEveryRead) {
  startUp();
  rigctl::Session reader(rig);
  reader.commands().setReadOnly(true);
  const char* changes[] = {
      "F 14060000", "F 7030000", "\\set_freq 14060000", "+F 14060000", "I 14060000",
      "\\set_split_freq 14060000", "M CW 0", "M RTTY 0", "\\set_mode CW 0", "S 1 VFOB", "S 0 VFOA",
      "\\set_split_vfo 1 VFOB", "N 1000", "\\set_ts 10", "G UP", "G DOWN", "G CPY", "G XCHG",
      "G BAND_UP", "G BAND_DOWN", "\\vfo_op UP", "\\set_lock_mode 1", "\\set_lock_mode 0", "T 1",
      "\\set_ptt 1", "L KEYSPD 25", "\\set_level KEYSPD 25",
      // The offsets, and the memory channel shared by
      // every client.
      "U RIT 1", "U XIT 1", "\\set_func RIT 1", "J 500", "\\set_rit -500", "Z 500", "\\set_xit 500",
      "E 1", "\\set_mem 1", "+E 0", "G FROM_VFO", "G TO_VFO", "G MCL"};
  for (const char* request : changes) {
    const rigctl::Reply reply = answerLine(reader, request);
    const bool extended = request[0] == '+';
    EXPECT_EQ(reply.text.substr(reply.text.size() - 9), "RPRT -11\n") << request;
    if (!extended) {
      EXPECT_EQ(reply.text, "RPRT -11\n") << request;
    }
  }
  EXPECT_TRUE(recording.accesses.empty());
  EXPECT_EQ(fields.receive, "14088");
  EXPECT_EQ(fields.transmit, "14088");
  EXPECT_EQ(core.state().band, 20);
  EXPECT_EQ(core.tuningStepHz(), 100);
  EXPECT_FALSE(rig.splitOn());
  EXPECT_FALSE(rig.modeLocked());
  EXPECT_EQ(core.offsets(), TuningCore::Offsets{});
  EXPECT_EQ(rig.memoryChannel(), 0);
  EXPECT_EQ(reader.commands().changes(), 0);
  // The same reads on a writing client answer the same, with split and the
  // mode lock on too.
  for (const char* setup : {"", "S 1 VFOB", "\\set_lock_mode 1"}) {
    if (*setup != 0) {
      ASSERT_EQ(ask(setup), "RPRT 0\n");
    }
    for (const char* read :
         {"f", "i", "m", "s", "v", "t", "n", "_", "\\get_lock_mode", "\\dump_state", "\\chk_vfo",
          "\\get_vfo_info VFOA", "\\get_powerstat", "+f", "\\get_separator"}) {
      EXPECT_EQ(answerLine(reader, read).text, ask(read)) << setup << " / " << read;
    }
  }
  // Per-connection settings are no change to the radio.
  EXPECT_EQ(answerLine(reader, "V VFOB").text, "RPRT 0\n");
  EXPECT_EQ(answerLine(reader, "f").text, "14088000\n");
}

struct HertzCase {
  const char* hertz;
  std::optional<std::string> text;
};

TEST(FieldTextOfHertz, RoundsToWholeHertzThenWritesKilohertz) {
  const HertzCase cases[] = {
      {"14060000", "14060"},
      {"7030500", "7030.5"},
      {"7030500.4", "7030.5"},
      {"7030500.5", "7030.501"},
      {"14060000.000000", "14060"},
      {"1.406e7", "14060"},
      {" 14060000 ", "14060"},
      {"-0.4", "0"},
      {"0", "0"},
      {"-1000", "-1"},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"14060000x", std::nullopt},
      {"1e999", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const HertzCase& c : cases) {
    EXPECT_EQ(rigctl::fieldTextOfHertz(c.hertz), c.text) << c.hertz;
  }
}

TEST(HertzText, WholeHertzOfKilohertz) {
  EXPECT_EQ(rigctl::hertzText(14060), "14060000");
  EXPECT_EQ(rigctl::hertzText(7030.5), "7030500");
  EXPECT_EQ(rigctl::hertzText(14060.001), "14060001");
  EXPECT_EQ(rigctl::hertzText(0.0001), "0");
  EXPECT_EQ(rigctl::hertzText(-5), "-5000");
  EXPECT_EQ(rigctl::hertzText(-0.0001), "0");
  EXPECT_EQ(rigctl::hertzText(1e12), "1000000000000000");
}

// RIT and XIT over rigctld. Words at 20 m, worked out as above:
//   transmit 14090 kHz: 14090000 x scale = 1210321784.0128
//   transmit 14059.5 kHz: 14059500 x scale = 1207701853.96224
//   receive 14060.5 kHz: (14060.5 - 5185) x 1000 x scale = 762399644.71...
constexpr std::uint32_t tx14090 = 1210321784, rx14060500 = 762399644;

// CQRLOG's split buttons: XIT 2 kHz on, then back to 0 and off. The offset
// alone moves nothing; switched on, the transmitter goes 2 kHz up; back to
// 0 and off, it is on the receive frequency again.
TEST_F(RigTest, CqrlogSplitButtonsMoveTheTransmitterAndBack) {
  startUp();
  EXPECT_EQ(ask("+\\set_xit 2000"), "set_xit: 2000\nRPRT 0\n");
  EXPECT_TRUE(recorder.loads().empty());
  EXPECT_EQ(ask("z"), "2000\n");
  EXPECT_EQ(ask("+\\get_func XIT"), "get_func: XIT\nFunc Status: 0\nRPRT 0\n");
  EXPECT_EQ(ask("+\\set_func XIT 1"), "set_func: XIT 1\nRPRT 0\n");
  EXPECT_EQ(fields.receive, "14088");
  EXPECT_EQ(fields.transmit, "14090");
  EXPECT_EQ(recorder.loads(), (std::vector<Load>{tx(tx14090)}));
  EXPECT_EQ(ask("u XIT"), "1\n");
  // What hamlib means: the VFOs without the offset, which is apart; XIT
  // is no split.
  EXPECT_EQ(ask("i"), "14088000\n");
  EXPECT_EQ(ask("f"), "14088000\n");
  EXPECT_EQ(ask("s"), "0\nVFOA\n");
  EXPECT_EQ(ask("+\\set_xit 0"), "set_xit: 0\nRPRT 0\n");
  EXPECT_EQ(ask("+\\set_func XIT 0"), "set_func: XIT 0\nRPRT 0\n");
  EXPECT_EQ(fields.transmit, "14088");
  EXPECT_EQ(recorder.loads(), (std::vector<Load>{tx(tx14090), tx(tx14088), tx(tx14088)}));
  EXPECT_EQ(ask("u XIT"), "0\n");
  EXPECT_EQ(ask("+z"), "get_xit:\nXIT: 0\nRPRT 0\n");
}

// With RIT on, F sets the dial as hamlib means it: the transmitter there
// and the receiver the offset above; f answers the dial, j the offset, s
// no split. The state dump declares both functions and 9990 Hz.
TEST_F(RigTest, RitKeepsTheOffsetAndTheStateDumpDeclaresIt) {
  startUp();
  EXPECT_EQ(ask("J 500"), "RPRT 0\n");
  EXPECT_EQ(ask("\\set_func RIT 1"), "RPRT 0\n");
  EXPECT_EQ(fields.receive, "14088.5");
  EXPECT_EQ(ask("f"), "14088000\n");
  EXPECT_EQ(ask("s"), "0\nVFOA\n");
  recorder.clear();
  EXPECT_EQ(ask("F 14060000"), "RPRT 0\n");
  EXPECT_EQ(fields.receive, "14060.5");
  EXPECT_EQ(fields.transmit, "14060");
  EXPECT_EQ(recorder.loads(), (std::vector<Load>{rx(rx14060500), tx(tx14060)}));
  EXPECT_EQ(ask("f"), "14060000\n");
  EXPECT_EQ(ask("i"), "14060000\n");
  EXPECT_EQ(ask("u RIT"), "1\n");
  EXPECT_EQ(ask("+\\get_vfo_info VFOA"),
            "get_vfo_info: VFOA\nFreq: 14060000\nMode: RTTY\nWidth: 0\nSplit: 0\nSatMode: "
            "0\nRPRT 0\n");
  // A split the client set is one, offset or not.
  EXPECT_EQ(ask("S 1 VFOB"), "RPRT 0\n");
  EXPECT_EQ(ask("s"), "1\nVFOB\n");
  EXPECT_EQ(ask("j"), "500\n");
  EXPECT_EQ(ask("\\get_rit"), "500\n");
  // One offset at a time, and no function but these two (another is not
  // available, as hamlib answers for a rig without it).
  EXPECT_EQ(ask("U XIT 1"), "RPRT -1\n");
  EXPECT_EQ(ask("U NB 1"), "RPRT -11\n");
  EXPECT_EQ(ask("u NB"), "RPRT -1\n");
  EXPECT_EQ(ask("U RIT"), "RPRT -1\n");
  // RIT_FUNC_RIT is bit 24, RIG_FUNC_XIT bit 31: 0x81000000, to get and to
  // set; then no levels or parameters.
  const std::string dump = ask("\\dump_state");
  EXPECT_NE(dump.find("\n0 0\n9990\n9990\n0\n0\n0\n0\n0x81000000\n0x81000000\n0x0\n0x0\n0x0\n0x0\n"
                      "vfo_ops="),
            std::string::npos)
      << dump;
}

// Offsets refused: outside -9990..9990, between 10 Hz steps, not a whole
// number; XIT on past the band's edge.
INSTANTIATE_TEST_SUITE_P(
    OffsetRefusals, RefusalTest,
    ::testing::Values(
        RefusalCase{"RitPastItsLimit", {}, "J 10000", "RPRT -1\n"},
        RefusalCase{"XitPastItsLowerLimit", {}, "Z -9991", "RPRT -1\n"},
        RefusalCase{"XitBetweenSteps", {}, "Z 2005", "RPRT -1\n"},
        RefusalCase{"RitNotWhole", {}, "J 100.5", "RPRT -1\n"},
        RefusalCase{"RitMissing", {}, "J", "RPRT -1\n"},
        RefusalCase{"XitPastTheUpperEdge", {"F 14345000", "Z 9990"}, "U XIT 1", "RPRT -1\n"},
        RefusalCase{"XitOnThenPastTheEdge", {"F 14345000", "U XIT 1"}, "Z 5010", "RPRT -1\n"},
        RefusalCase{
            "XitUpPastTheEdge", {"F 14349900", "U XIT 1", "N 10", "Z 100"}, "G UP", "RPRT -1\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

}  // namespace
}  // namespace zarrikon::testing
