// flrig's methods on the command layer: every method's answer in flrig's own
// byte form, the sets with the band rule, and the faults' wording.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RigFixture.h"
#include "net/FlrigMethods.h"
#include "net/RadioCommands.h"

namespace zarrikon::testing {
namespace {

// Builds a request body with CRLF line ends and a clientid processing instruction after the
// declaration. The <params> element is left out entirely when params is empty, so calls with no
// parameters are checked in that form too.
std::string callXml(const std::string& method, const std::string& params = "") {
  return "<?xml version=\"1.0\"?>\r\n<?clientid=\"hamlib(12345)\"?>\r\n<methodCall><methodName>" +
         method + "</methodName>\r\n" + (params.empty() ? "" : "<params>" + params + "</params>") +
         "</methodCall>\r\n";
}

// Wraps one value's content in param and value tags. Content with no type tag, such as "B",
// reaches the parser as an untyped value.
std::string param(const std::string& value) {
  return "<param><value>" + value + "</value></param>";
}

// The exact success body the tests expect: LF line ends, a newline and tab before the value, and a
// closing newline. Every case compares this whole string, so any change in spacing fails.
std::string response(const std::string& value) {
  return "<?xml version=\"1.0\"?>\n<methodResponse><params><param>\n\t" + value +
         "</param></params></methodResponse>\n";
}

// The exact fault body. faultCode is always the i4 -1, and only faultString varies from case to
// case.
std::string fault(const std::string& text) {
  return "<?xml version=\"1.0\"?>\n<methodResponse><fault>\n\t<value><struct><member><name>"
         "faultCode</name><value><i4>-1</i4></value></member><member><name>faultString</name>"
         "<value>" +
         text + "</value></member></struct></value>\n</fault></methodResponse>\n";
}

// Each test gets a rig from RigTest and a command layer built on that rig. The flrig methods are
// answered against the same state that fields and recording observe.
class FlrigMethodsTest : public RigTest {
 protected:
  remote::Commands commands{rig};

  // Runs a call end to end: it builds the XML, parses it and answers it.
  std::string call(const std::string& method, const std::string& params = "") {
    std::string error;
    const auto parsed = flrig::parseCall(callXml(method, params), error);
    // When parsing fails, the parser's message is reported and an empty string is returned. The
    // following comparison then fails instead of dereferencing an empty optional.
    EXPECT_TRUE(parsed.has_value()) << error;
    if (!parsed) return {};
    // The version passed here is the text main.get_version must echo, as the first read case
    // checks.
    return flrig::answer(commands, *parsed, "0.76");
  }
};

TEST_F(FlrigMethodsTest, ReadsAnswerInFlrigsByteForm) {
  startUp();
  struct Case {
    const char* method;
    std::string value;
  };
  // At start-up: 20 m, RTTY, both frequencies 14088 kHz, split off, key up.
  const std::vector<Case> cases = {
      {"main.get_version", "<value>0.76</value>"},
      {"rig.get_xcvr", "<value>ZARRIKON</value>"},
      {"rig.get_vfo", "<value>14088000</value>"},
      {"rig.get_vfoA", "<value>14088000</value>"},
      {"rig.get_vfoB", "<value>14088000</value>"},
      {"rig.get_AB", "<value>A</value>"},
      {"rig.get_mode", "<value>RTTY</value>"},
      {"rig.get_modeA", "<value>RTTY</value>"},
      {"rig.get_modeB", "<value>RTTY</value>"},
      {"rig.get_modes",
       "<value><array><data><value>CW</value><value>RTTY</value></data></array></value>"},
      {"rig.get_split", "<value><i4>0</i4></value>"},
      {"rig.get_ptt", "<value><i4>0</i4></value>"},
      {"rig.get_bw",
       "<value><array><data><value>NONE</value><value></value></data></array></value>"},
      {"rig.get_bws",
       "<value><array><data><value><array><data><value>Bandwidth</value>"
       "<value>NONE</value></data></array></value></data></array></value>"},
      {"rig.get_sideband", "<value>L</value>"},
      {"rig.get_smeter", "<value>0</value>"},
      {"rig.get_pwrmeter", "<value>0</value>"},
      {"rig.get_notch", "<value><i4>0</i4></value>"},
      {"rig.cwio_get_wpm", "<value><i4>20</i4></value>"},
  };
  // Typing is part of each answer: frequencies and modes are untyped strings, while split, ptt and
  // notch are i4. The method name identifies the failing case.
  for (const Case& c : cases) EXPECT_EQ(call(c.method), response(c.value)) << c.method;
  // Reads command nothing.
  EXPECT_TRUE(recording.accesses.empty());
}

TEST_F(FlrigMethodsTest, ListMethodsNamesEveryMethodAndNoOther) {
  startUp();
  const std::vector<std::string> expected = {
      "system.listMethods", "main.get_version",  "rig.get_xcvr",       "rig.get_vfo",
      "rig.get_vfoA",       "rig.get_vfoB",      "rig.set_vfo",        "rig.set_vfoA",
      "rig.set_vfoB",       "rig.set_frequency", "main.set_frequency", "rig.get_AB",
      "rig.set_AB",         "rig.get_mode",      "rig.get_modeA",      "rig.get_modeB",
      "rig.get_modes",      "rig.set_mode",      "rig.set_modeA",      "rig.set_modeB",
      "rig.get_split",      "rig.set_split",     "rig.get_ptt",        "rig.set_ptt",
      "rig.get_bw",         "rig.get_bws",       "rig.get_sideband",   "rig.get_smeter",
      "rig.get_pwrmeter",   "rig.get_notch",     "rig.cwio_get_wpm"};
  // The whole list is compared as one string, so the order of the names matters as well as the
  // set. Refused names such as rig.get_bwA must not appear.
  std::string values;
  for (const std::string& name : expected) values += "<value>" + name + "</value>";
  EXPECT_EQ(call("system.listMethods"),
            response("<value><array><data>" + values + "</data></array></value>"));
}

// With split off both sides follow, so each set must show the same frequency on A and B.
TEST_F(FlrigMethodsTest, FrequencyInEveryNumberForm) {
  startUp();
  struct Case {
    const char* method;
    std::string value;  // the parameter's <value> content
    const char* receiver;
    const char* transmitter;
    std::string answer;
  };
  // The cases span every value form the parser takes: double, i4, int, an exponent such as
  // 1.4074e+07 giving 14074000 Hz, an untyped value, and a string with blanks. A fraction of a
  // hertz is dropped, so 7030000.4 gives 7030000. Only the two set_frequency methods answer i4 1;
  // the vfo sets answer an empty value.
  const std::vector<Case> cases = {
      {"rig.set_vfoA", "<double>7030000</double>", "7030000", "7030000", "<value></value>"},
      {"rig.set_vfo", "<i4>14070000</i4>", "14070000", "14070000", "<value></value>"},
      {"rig.set_frequency", "<int>10120000</int>", "10120000", "10120000",
       "<value><i4>1</i4></value>"},
      {"main.set_frequency", "<double>1.4074e+07</double>", "14074000", "14074000",
       "<value><i4>1</i4></value>"},
      {"rig.set_vfo", "3.5805E6", "3580500", "3580500", "<value></value>"},
      {"rig.set_vfoA", "<string> 18100000 </string>", "18100000", "18100000", "<value></value>"},
      {"rig.set_vfoA", "<double>7030000.4</double>", "7030000", "7030000", "<value></value>"},
  };
  // Cases run in order on one rig, so each starts from the previous case's frequency rather than
  // from start-up.
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.method, param(c.value)), response(c.answer)) << c.method << " " << c.value;
    EXPECT_EQ(call("rig.get_vfoA"), response(std::string("<value>") + c.receiver + "</value>"));
    EXPECT_EQ(call("rig.get_vfoB"), response(std::string("<value>") + c.transmitter + "</value>"));
  }
}

TEST_F(FlrigMethodsTest, SplitSidesAndModes) {
  startUp();
  // With split on, set_vfoB moves only the transmitter, and A stays at the start-up 14088000.
  EXPECT_EQ(call("rig.set_split", param("<i4>1</i4>")), response("<value></value>"));
  EXPECT_EQ(call("rig.get_split"), response("<value><i4>1</i4></value>"));
  EXPECT_EQ(call("rig.set_vfoB", param("<double>14100000</double>")), response("<value></value>"));
  EXPECT_EQ(call("rig.get_vfoA"), response("<value>14088000</value>"));
  EXPECT_EQ(call("rig.get_vfoB"), response("<value>14100000</value>"));
  // B selected: the unnamed side is the transmitter.
  EXPECT_EQ(call("rig.set_AB", param("B")), response("<value></value>"));
  EXPECT_EQ(call("rig.get_AB"), response("<value>B</value>"));
  EXPECT_EQ(call("rig.get_vfo"), response("<value>14100000</value>"));
  EXPECT_EQ(call("rig.set_vfo", param("<double>14200000</double>")), response("<value></value>"));
  EXPECT_EQ(call("rig.get_vfoB"), response("<value>14200000</value>"));
  EXPECT_EQ(call("rig.get_vfoA"), response("<value>14088000</value>"));
  // Split off: the transmitter takes the receiver's frequency.
  EXPECT_EQ(call("rig.set_split", param("<i4>0</i4>")), response("<value></value>"));
  EXPECT_EQ(call("rig.get_vfoB"), response("<value>14088000</value>"));

  // All three mode setters change the one mode. After set_modeB, get_mode reads CW, and
  // get_sideband goes from L under RTTY to U under CW.
  for (const char* method : {"rig.set_mode", "rig.set_modeA", "rig.set_modeB"}) {
    EXPECT_EQ(call(method, param("CW")), response("<value></value>"));
    EXPECT_EQ(call("rig.get_mode"), response("<value>CW</value>"));
    EXPECT_EQ(call("rig.get_sideband"), response("<value>U</value>"));
    EXPECT_EQ(call(method, param("<string>RTTY</string>")), response("<value></value>"));
    EXPECT_EQ(call("rig.get_modeB"), response("<value>RTTY</value>"));
  }
}

// A mode the radio lacks is answered as flrig answers it: an empty value,
// no fault, the mode as it was. hamlib's FLRig backend sends "ERROR" for
// a mode it cannot map (WSJT-X's USB) on every band change.
TEST_F(FlrigMethodsTest, AModeTheRadioLacksIsAnsweredAsFlrigDoes) {
  startUp();
  // Start-up's own accesses are cleared, so the final check covers only the rejected modes.
  recording.accesses.clear();
  for (const char* method : {"rig.set_mode", "rig.set_modeA", "rig.set_modeB"}) {
    // The modes include an empty one and a typed string. Each must leave RTTY in place without
    // touching the radio.
    for (const char* mode : {"ERROR", "USB", "<string>FM</string>", ""}) {
      EXPECT_EQ(call(method, param(mode)), response("<value></value>")) << method << " " << mode;
      EXPECT_EQ(call("rig.get_mode"), response("<value>RTTY</value>"));
    }
  }
  EXPECT_TRUE(recording.accesses.empty());
}

// With RIT or XIT on, A and B are the dial, as hamlib means a VFO: the
// offset is apart, and no split is said for it.
TEST_F(FlrigMethodsTest, OffsetsAreApartFromTheVfos) {
  startUp();
  // A 1500 Hz RIT on 14088 kHz puts the receive field at 14089.5. The VFO reads stay at the dial,
  // 14088000.
  commands.setRit(1500);
  commands.ritOn(true);
  EXPECT_EQ(fields.receive, "14089.5");
  for (const char* method : {"rig.get_vfo", "rig.get_vfoA", "rig.get_vfoB"}) {
    EXPECT_EQ(call(method), response("<value>14088000</value>")) << method;
  }
  EXPECT_EQ(call("rig.get_split"), response("<value><i4>0</i4></value>"));
  // A frequency sets the dial: the transmitter there, the receiver above.
  EXPECT_EQ(call("rig.set_vfoA", param("<double>14070000</double>")), response("<value></value>"));
  EXPECT_EQ(fields.receive, "14071.5");
  EXPECT_EQ(fields.transmit, "14070");
  // RIT off: the transmitter moved since it went on, so the receiver
  // goes to it.
  commands.ritOn(false);
  EXPECT_EQ(fields.receive, "14070");
  // An XIT of -2000 moves the transmit field from 14070 to 14068. A and B still read the dial,
  // 14070000, and split still reads 0.
  commands.setXit(-2000);
  commands.xitOn(true);
  EXPECT_EQ(fields.transmit, "14068");
  for (const char* method : {"rig.get_vfoA", "rig.get_vfoB"}) {
    EXPECT_EQ(call(method), response("<value>14070000</value>")) << method;
  }
  EXPECT_EQ(call("rig.get_split"), response("<value><i4>0</i4></value>"));
}

// Every fault text starts with the method name. Refusals of a valid request end with "unknown to
// this radio, nothing changed", while malformed parameters name what was wanted.
TEST_F(FlrigMethodsTest, RefusalsHoldTheReasonAndTheWordUnknown) {
  startUp();
  recording.accesses.clear();
  struct Case {
    const char* method;
    std::string params;
    std::string text;
  };
  // The band rule in numbers: 3000 kHz falls in no band at all. 7030 kHz is refused for the
  // transmitter because the radio is on 20 m, which spans 14000-14350 kHz.
  const std::vector<Case> cases = {
      {"rig.get_bwA", "", "rig.get_bwA: unknown method name"},
      {"rig.set_bwA", param("<i4>500</i4>"), "rig.set_bwA: unknown method name"},
      {"rig.get_pwrmeter_scale", "", "rig.get_pwrmeter_scale: unknown method name"},
      {"rig.set_ptt", param("<i4>1</i4>"),
       "rig.set_ptt: refused, the key line is the operator's (unknown to this radio, nothing "
       "changed)"},
      // 3000 kHz lies in no band.
      {"rig.set_vfoA", param("<double>3000000</double>"),
       "rig.set_vfoA: refused, 3000 kHz is in no band, and with split off the transmitter follows "
       "the receiver (unknown to this radio, nothing changed)"},
      // The transmitter stays inside the band the radio is on (20 m).
      {"rig.set_vfoB", param("<double>7030000</double>"),
       "rig.set_vfoB: refused, transmitter: 7030 kHz is outside 20 m (14000-14350 kHz) (unknown "
       "to this radio, nothing changed)"},
      {"rig.set_vfoA", param("fourteen"),
       "rig.set_vfoA: unknown parameter, wants a frequency in Hz"},
      {"rig.set_vfoA", param("<boolean>1</boolean>"),
       "rig.set_vfoA: unknown parameter, wants a frequency in Hz"},
      {"rig.set_vfoA", "", "rig.set_vfoA: unknown parameter, wants a frequency in Hz"},
      {"rig.set_AB", param("C"), "rig.set_AB: unknown parameter, wants A or B"},
      {"rig.set_split", param("maybe"), "rig.set_split: unknown parameter, wants 0 or 1"},
  };
  // Cases run in sequence. The empty access record and the unchanged frequency and mode show that
  // no refused call moved the radio.
  for (const Case& c : cases) EXPECT_EQ(call(c.method, c.params), fault(c.text)) << c.method;
  EXPECT_TRUE(recording.accesses.empty());
  EXPECT_EQ(call("rig.get_vfoA"), response("<value>14088000</value>"));
  EXPECT_EQ(call("rig.get_mode"), response("<value>RTTY</value>"));
  // Releasing a key line that is up asks for what holds.
  EXPECT_EQ(call("rig.set_ptt", param("<i4>0</i4>")), response("<value></value>"));
}

// With startUp(true), get_ptt answers the typed integer 1, where the start-up read test saw 0.
TEST_F(FlrigMethodsTest, KeyLineIsReadAsAnInteger) {
  startUp(true);
  EXPECT_EQ(call("rig.get_ptt"), response("<value><i4>1</i4></value>"));
}

// Parses bodies directly, without a fixture or rig, to check the parameter types and texts the
// parser yields.
TEST(FlrigParse, CallsOfEachClientAndBrokenBodies) {
  std::string error;
  // Python's xmlrpc.client: a declaration, typed values, whitespace between.
  const auto python = flrig::parseCall(
      "<?xml version='1.0'?>\n<methodCall>\n<methodName>rig.set_vfoA</methodName>\n<params>\n"
      "<param>\n<value><double>7030000.0</double></value>\n</param>\n</params>\n</methodCall>\n",
      error);
  // A double keeps its text as written ("7030000.0") and is tagged real. Conversion to a number
  // happens later, in numberOf.
  ASSERT_TRUE(python) << error;
  EXPECT_EQ(python->method, "rig.set_vfoA");
  ASSERT_EQ(python->params.size(), 1U);
  EXPECT_EQ(python->params[0].type, flrig::Param::Type::real);
  EXPECT_EQ(python->params[0].text, "7030000.0");
  // An untyped value is a string, entities read.
  const auto bare = flrig::parseCall(
      "<methodCall><methodName>rig.set_mode</methodName><params><param><value>C&amp;W</value>"
      "</param><param><value><array><data><value>1</value></data></array></value></param>"
      "</params></methodCall>",
      error);
  // The untyped value comes back as a string with &amp; decoded to &. The array parameter is typed
  // other.
  ASSERT_TRUE(bare) << error;
  ASSERT_EQ(bare->params.size(), 2U);
  EXPECT_EQ(bare->params[0].type, flrig::Param::Type::string);
  EXPECT_EQ(bare->params[0].text, "C&W");
  EXPECT_EQ(bare->params[1].type, flrig::Param::Type::other);
  // The broken bodies are: empty, not XML, unterminated, a response instead of a call, a call with
  // no methodName, and trailing content after the call.
  for (const char* broken :
       {"", "not xml", "<methodCall><methodName>rig.get_vfo</methodName>",
        "<methodResponse><params/></methodResponse>", "<methodCall></methodCall>",
        "<methodCall><methodName>a</methodName></methodCall><extra/>"}) {
    // The error text is cleared before each parse, so a message left from an earlier case cannot
    // satisfy the non-empty check.
    error.clear();
    EXPECT_FALSE(flrig::parseCall(broken, error)) << broken;
    EXPECT_FALSE(error.empty()) << broken;
  }
}

TEST(FlrigParse, NumbersInEveryForm) {
  using flrig::Param;
  struct Case {
    Param param;
    std::optional<double> value;
  };
  // Real and string parameters accept exponents and surrounding whitespace. An integer accepts a
  // leading + but rejects a fraction. Units, empty text, nan, inf and the other type all give no
  // value.
  const std::vector<Case> cases = {
      {{Param::Type::real, "14070000"}, 14070000.0},
      {{Param::Type::real, "1.4074e+07"}, 14074000.0},
      {{Param::Type::string, "1.4074E7"}, 14074000.0},
      {{Param::Type::string, " 7030000\n"}, 7030000.0},
      {{Param::Type::integer, "+7030000"}, 7030000.0},
      {{Param::Type::integer, "7030000.5"}, std::nullopt},
      {{Param::Type::string, "7030 kHz"}, std::nullopt},
      {{Param::Type::string, ""}, std::nullopt},
      {{Param::Type::real, "nan"}, std::nullopt},
      {{Param::Type::real, "inf"}, std::nullopt},
      {{Param::Type::other, "7030000"}, std::nullopt},
  };
  // Results are compared as optionals, so a case expecting nullopt fails on any number returned,
  // and the reverse.
  for (const Case& c : cases) EXPECT_EQ(flrig::numberOf(c.param), c.value) << c.param.text;
}

}  // namespace
}  // namespace zarrikon::testing
