// The keypad, step, copy, exchange and preset commands, driven through the
// tuning core on the simulated transceiver. Expected words are worked out by
// hand from the evaluation order of each command; a load sends the integer
// part of its word, 0 for a negative word.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"
#include "support/Recorders.h"

namespace zarrikon {
namespace {

using testing::Load;
using testing::rx;
using testing::tx;

// Builds the failure text for a load comparison, e.g. "loads: [a] [b]" with each load rendered by
// testing::toString, so a mismatch shows the whole sequence that was sent.
std::string describe(const std::vector<Load>& loads) {
  std::string out = "loads:";
  for (const Load& load : loads) out += " [" + testing::toString(load) + "]";
  return out;
}

// The four step buttons: receive up and down, transmit up and down.
enum class Button { RU, RD, XU, XD };

// Gives the label used in SCOPED_TRACE. The "?" after the switch is reached only by a value
// outside the four enumerators.
const char* nameOf(Button b) {
  switch (b) {
    case Button::RU:
      return "RU";
    case Button::RD:
      return "RD";
    case Button::XU:
      return "XU";
    case Button::XD:
      return "XD";
  }
  return "?";
}

// 20 m RTTY after start-up, key up, with the start-up's loads forgotten.
class PanelCommandsTest : public ::testing::Test {
 protected:
  // startUp runs first, and its loads are dropped afterwards, so each test's expected loads hold
  // only what its own commands sent.
  void SetUp() override {
    core.startUp();
    recorder.clear();
  }

  // Writes the three texts straight into the field store. The core reads them only when a command
  // runs, so this sets the operator's typing with no port access.
  void setFields(std::string_view entry, std::string_view receive, std::string_view transmit) {
    fields.entry = entry;
    fields.receive = receive;
    fields.transmit = transmit;
  }

  // After a band change, so that its loads do not count.
  void selectBand(int band) {
    // The band change sends loads of its own; clearing afterwards keeps them out of the test's
    // expectations.
    core.selectBand(band);
    recorder.clear();
  }

  // Maps a Button to the panel command it stands for, so that table-driven cases can pick a
  // direction and a side.
  void press(Button b) {
    switch (b) {
      case Button::RU:
        panel.stepReceiveUp();
        break;
      case Button::RD:
        panel.stepReceiveDown();
        break;
      case Button::XU:
        panel.stepTransmitUp();
        break;
      case Button::XD:
        panel.stepTransmitDown();
        break;
    }
  }

  // Each keypad key becomes one appendToEntry call with that character, and 'C' becomes
  // clearEntry. Any other character fails the test; FAIL() returns from this function, so the
  // remaining keys of that case are not pressed.
  void pressKey(char key) {
    switch (key) {
      case '0':
        panel.appendToEntry('0');
        break;
      case '1':
        panel.appendToEntry('1');
        break;
      case '2':
        panel.appendToEntry('2');
        break;
      case '3':
        panel.appendToEntry('3');
        break;
      case '4':
        panel.appendToEntry('4');
        break;
      case '5':
        panel.appendToEntry('5');
        break;
      case '6':
        panel.appendToEntry('6');
        break;
      case '7':
        panel.appendToEntry('7');
        break;
      case '8':
        panel.appendToEntry('8');
        break;
      case '9':
        panel.appendToEntry('9');
        break;
      case '.':
        panel.appendToEntry('.');
        break;
      case 'C':
        panel.clearEntry();
        break;
      default:
        FAIL() << "no key " << key;
    }
  }

  // Returns the recorder's loads, in the order they were sent.
  std::vector<Load> loads() const { return recorder.loads(); }

  // Members are built in declaration order, so port and fields exist before the recorder and the
  // core are given references to them.
  SimulatedPort port;
  testing::WordRecorder recorder{port};
  PlainFieldTexts fields;
  // The core reaches the port directly; the recorder sees what the core sends through the port it
  // was given.
  TuningCore core{port, fields};
  // The panel's commands are the model's own.
  TuningCore& panel = core;
};

// --- Keypad ---------------------------------------------------------------

TEST_F(PanelCommandsTest, KeysAppendToTheEndOfAnyTextAndCClears) {
  // One keypad case: the entry text before, the keys pressed in order, and the entry text expected
  // after.
  struct Case {
    const char* before;
    const char* keys;
    const char* after;
  };
  // The keys never check the text: "abc" + "5" gives "abc5", and "C7" first clears "abc" and then
  // appends 7.
  const Case cases[] = {
      {"", "14060", "14060"},
      {"14060", ".5", "14060.5"},
      {"14060.5", ".", "14060.5."},
      {"abc", "5", "abc5"},
      {"", "00", "00"},
      {" 7", "0", " 70"},
      {"", "0123456789.", "0123456789."},
      {"14060.5", "C", ""},
      {"abc", "C7", "7"},
      {"", "C", ""},
  };
  // Receive and transmit hold distinct values, so a key that touched either field would show. The
  // access count is read before the keys to prove that typing reaches no hardware.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.before + "' + " + c.keys);
    setFields(c.before, "14070", "14080");
    const std::uint64_t accesses = port.accessCount();
    for (const char* k = c.keys; *k != '\0'; ++k) pressKey(*k);
    EXPECT_EQ(fields.entry, c.after);
    EXPECT_EQ(fields.receive, "14070");
    EXPECT_EQ(fields.transmit, "14080");
    EXPECT_EQ(port.accessCount(), accesses);
  }
}

// Text typed on a button of the window, as typed, multi-byte too.
TEST_F(PanelCommandsTest, TypedTextAppendsAsTyped) {
  struct Case {
    const char* before;
    const char* typed;
    const char* after;
  };
  // Text is appended byte for byte, so the two-byte UTF-8 sequence arrives intact, and an empty
  // text leaves "7" as it was.
  const Case cases[] = {
      {"1810", ",", "1810,"}, {"1810,", "5", "1810,5"},       {"", "abc", "abc"},
      {" 7", "-+", " 7-+"},   {"7", "\xc3\xa9", "7\xc3\xa9"}, {"7", "", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.before + "' + '" + c.typed + "'");
    setFields(c.before, "14070", "14080");
    const std::uint64_t accesses = port.accessCount();
    // The string_view overload appends the whole text in one call, unlike pressKey, which appends
    // one character at a time.
    panel.appendToEntry(std::string_view(c.typed));
    EXPECT_EQ(fields.entry, c.after);
    EXPECT_EQ(fields.receive, "14070");
    EXPECT_EQ(fields.transmit, "14080");
    EXPECT_EQ(port.accessCount(), accesses);
  }
}

// --- Combined entry X,R -------------------------------------------------

TEST_F(PanelCommandsTest, CombinedEntrySetsBothSidesAsTyped) {
  // The word each side must receive for the typed entry. Both expected words must come from the
  // same entry, because the command loads both sides.
  struct Case {
    const char* entry;
    std::uint32_t rxWord;
    std::uint32_t txWord;
  };
  // For "14060" the receive word is (14060000 - 5185000) * 85.89934592 = 762356695, while the
  // transmit word is 14060000 * 85.89934592 = 1207744803. For "25000" the transmit word is
  // 25000000 * 85.89934592 = 2147483648, which is 2^31.
  const Case cases[] = {
      {"14060", 762356695, 1207744803},
      // (1000 - 5185000) * 85.89934592 is negative: the receive load sends 0.
      {"1", 0, 85899},
      {"25000", 1702095539, 2147483648},
      {" 14060", 762356695, 1207744803},
      {"014060", 762356695, 1207744803},
      // 140600000.4 tenths of a hertz round to a whole hertz.
      {"14060.00004", 762356698, 1207744807},
  };
  // The fields start at 7777 and 8888 so a side left unwritten would show. Both sides take the
  // entry exactly as typed, leading blank or zero included; the entry is emptied; the receive word
  // is sent before the transmit word.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("entry '") + c.entry + "'");
    setFields(c.entry, "7777", "8888");
    recorder.clear();
    panel.commitEntryToBoth();
    EXPECT_EQ(fields.receive, c.entry);
    EXPECT_EQ(fields.transmit, c.entry);
    EXPECT_EQ(fields.entry, "");
    const std::vector<Load> expected = {rx(c.rxWord), tx(c.txWord)};
    EXPECT_EQ(loads(), expected) << describe(loads());
  }
}

// Each text here is refused: it is out of the 1 to 25000 kHz range, finer than a hertz, malformed,
// blank or negative. A refusal empties the entry and leaves the fields and the port untouched.
TEST_F(PanelCommandsTest, CombinedEntryRefusalOnlyEmptiesTheEntry) {
  const char* const refused[] = {
      "0.999", "25000.001", "30000",  "0",      ".",     "14060.0005", "14060abc", "7040.1.5",
      " ",     "   ",       "300000", "-14060", "1e400", "2e5",        "abc",
  };
  for (const char* entry : refused) {
    SCOPED_TRACE(std::string("entry '") + entry + "'");
    setFields(entry, "14070", "14080");
    const std::uint64_t accesses = port.accessCount();
    panel.commitEntryToBoth();
    EXPECT_EQ(fields.entry, "");
    EXPECT_EQ(fields.receive, "14070");
    EXPECT_EQ(fields.transmit, "14080");
    EXPECT_EQ(port.accessCount(), accesses);
  }
}

// An empty entry is refused like the others above: the fields stay as they were and the port is
// not accessed.
TEST_F(PanelCommandsTest, CombinedEntryWithEmptyEntryChangesNothing) {
  setFields("", "14070", "14080");
  const std::uint64_t accesses = port.accessCount();
  panel.commitEntryToBoth();
  EXPECT_EQ(fields.entry, "");
  EXPECT_EQ(fields.receive, "14070");
  EXPECT_EQ(fields.transmit, "14080");
  EXPECT_EQ(port.accessCount(), accesses);
}

// With the key down in RTTY, a tick raises the mode line. The combined entry must not change the
// line and must load the receive side as if the key were up.
TEST_F(PanelCommandsTest, CombinedEntryIgnoresModeAndKeyLine) {
  port.setKeyDown(true);
  core.tick();  // RTTY key down: mode line high
  recorder.clear();
  setFields("14060", "7777", "8888");
  panel.commitEntryToBoth();
  // The receive word with the offset, not the word 170 Hz below the transmitter.
  const std::vector<Load> expected = {rx(762356695), tx(1207744803)};
  EXPECT_EQ(loads(), expected) << describe(loads());
  EXPECT_TRUE(port.modeLineHigh());

  // The next tick follows the key from the fields that were written.
  recorder.clear();
  // The next tick works from the texts the commit wrote. It sends the transmit word first, then
  // the receive word 170 Hz below it: 1207744803 - 170 * 85.89934592 gives 1207730200.
  core.tick();
  const std::vector<Load> tick = {tx(1207744803), rx(1207730200)};
  EXPECT_EQ(loads(), tick) << describe(loads());
}

// --- Receive steps RU, RD --------------------------------------------------

TEST_F(PanelCommandsTest, ReceiveStepLoadsAndRewritesTheReceiveField) {
  // One step case: the button, the step in the entry (in kHz), the receive text before, the word
  // expected, and the rewritten receive text.
  struct Case {
    Button button;
    const char* entry;
    const char* receive;
    std::uint32_t word;
    const char* newReceive;
  };
  // RU with "1" on "14060" gives 14061 kHz, so the word is (14061000 - 5185000) * 85.89934592 =
  // 762442594. The rewritten field carries a leading blank. Trailing text after a number is
  // ignored when the field is read.
  const Case cases[] = {
      {Button::RU, "1", "14060", 762442594, " 14061"},
      {Button::RD, "1", "14060", 762270795, " 14059"},
      {Button::RU, "0.5", "14060", 762399644, " 14060.5"},
      {Button::RU, "100", "14060", 770946629, " 14160"},
      {Button::RD, "100", "14160", 762356695, " 14060"},
      {Button::RU, "1", " 14060", 762442594, " 14061"},
      // A field without a number counts as 0 kHz: (5000 - 5185000) * scale < 0.
      {Button::RU, "5", "", 0, " 5"},
      {Button::RU, "5", "abc", 0, " 5"},
      {Button::RU, "1", "14060abc", 762442594, " 14061"},
  };
  // Transmit starts at 8888 and must stay so; the entry must be kept, so that the same step can be
  // repeated.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.button)) + " '" + c.entry + "' on '" + c.receive + "'");
    setFields(c.entry, c.receive, "8888");
    recorder.clear();
    press(c.button);
    const std::vector<Load> expected = {rx(c.word)};
    EXPECT_EQ(loads(), expected) << describe(loads());
    EXPECT_EQ(fields.receive, c.newReceive);
    EXPECT_EQ(fields.entry, c.entry);
    EXPECT_EQ(fields.transmit, "8888");
  }
}

// The second press steps from the rewritten " 14061", not from the original text, so two presses
// of 1 kHz reach " 14062" with the word 762528493.
TEST_F(PanelCommandsTest, ReceiveStepRepeatsWithTheKeptEntry) {
  setFields("1", "14060", "14060");
  panel.stepReceiveUp();
  panel.stepReceiveUp();
  EXPECT_EQ(fields.receive, " 14062");
  EXPECT_EQ(fields.entry, "1");
  const std::vector<Load> expected = {rx(762442594), rx(762528493)};
  EXPECT_EQ(loads(), expected) << describe(loads());
}

// Steps must lie in range: RU and RD take above 0 up to 100 kHz, in whole hertz. XU and XD take 0
// to 100 kHz, so "-1" and "100.5" are refused there, while "0" is accepted on the transmit side.
TEST_F(PanelCommandsTest, RefusedStepOnlyEmptiesTheEntry) {
  struct Case {
    Button button;
    const char* entry;
  };
  const Case cases[] = {
      {Button::RU, "0"},
      {Button::RU, ""},
      {Button::RU, "100.001"},
      {Button::RU, "-1"},
      {Button::RU, "0.0005"},
      {Button::RU, "abc"},
      {Button::RD, "0"},
      {Button::RD, "101"},
      {Button::RD, "0.0005"},
      // Tenths of a hertz beyond the 32-bit range.
      {Button::RU, "300000"},
      {Button::RD, "1e400"},
      {Button::XU, "-1"},
      {Button::XU, "100.5"},
      {Button::XU, "1e400"},
      {Button::XD, "-1"},
      {Button::XD, "100.5"},
      {Button::XD, "-0.0005"},
  };
  // A refused step empties the entry and changes neither field, and it sends nothing to the port.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.button)) + " '" + c.entry + "'");
    setFields(c.entry, "14060", "14060");
    const std::uint64_t accesses = port.accessCount();
    press(c.button);
    EXPECT_EQ(fields.entry, "");
    EXPECT_EQ(fields.receive, "14060");
    EXPECT_EQ(fields.transmit, "14060");
    EXPECT_EQ(port.accessCount(), accesses);
  }
}

// --- Tuning knob -----------------------------------------------------------

// One notch is the step command run with the tuning step in the entry: the
// same accesses in the same order, the same field texts, and the entry as it
// was.
TEST(TuningKnobTest, ANotchIsTheStepCommandWithTheStepInTheEntry) {
  // One knob case: the side, the signed notch count, the tuning step in Hz, and the same step as
  // typed in kHz for the buttons.
  struct Case {
    bool receive;
    int notches;
    int stepHz;
    const char* stepText;  // what the operator would type for RU/RD/XU/XD
    const char* field;     // the side's text after the notches, from 14088
  };
  const Case cases[] = {
      {true, 1, 100, "0.1", " 14088.1"},  {true, -1, 100, "0.1", " 14087.9"},
      {true, 3, 10, "0.01", " 14088.03"}, {true, 2, 1000, "1", " 14090"},
      {false, 1, 10000, "10", " 14098"},  {false, -2, 10, "0.01", " 14087.98"},
      {false, -1, 1000, "1", " 14087"},   {false, 1, 100, "0.1", " 14088.1"},
  };
  // Two separate cores on separate simulated ports are run, so the knob and the buttons can be
  // compared access for access, with no shared state.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.receive ? "receive " : "transmit ") + std::to_string(c.notches) +
                 " x " + std::to_string(c.stepHz) + " Hz");
    // The knob, with something unrelated in the entry.
    SimulatedPort knobPort;
    testing::RecordingPort knobAccesses{knobPort};
    PlainFieldTexts knobFields;
    TuningCore knob{knobAccesses, knobFields};
    knob.startUp();
    // The entry holds "7040", which the knob must neither use nor change.
    knob.setEntryText("7040");
    ASSERT_TRUE(knob.setTuningStepHz(c.stepHz));
    // The accesses made by startUp and setTuningStepHz are cleared, so only the notches are
    // compared.
    knobAccesses.accesses.clear();
    if (c.receive) {
      knob.tuneReceive(c.notches);
    } else {
      knob.tuneTransmit(c.notches);
    }

    // The buttons, with the step typed.
    SimulatedPort buttonPort;
    testing::RecordingPort buttonAccesses{buttonPort};
    PlainFieldTexts buttonFields;
    TuningCore buttons{buttonAccesses, buttonFields};
    buttons.startUp();
    buttons.setEntryText(c.stepText);
    buttonAccesses.accesses.clear();
    // The number of presses is the absolute notch count; the sign chooses up or down. For example,
    // -2 means two presses of XD.
    for (int n = c.notches < 0 ? -c.notches : c.notches; n > 0; --n) {
      if (c.receive) {
        c.notches > 0 ? buttons.stepReceiveUp() : buttons.stepReceiveDown();
      } else {
        c.notches > 0 ? buttons.stepTransmitUp() : buttons.stepTransmitDown();
      }
    }

    // The two lists must match, order included. The non-empty check keeps two empty lists from
    // passing.
    EXPECT_EQ(knobAccesses.accesses, buttonAccesses.accesses);
    EXPECT_FALSE(knobAccesses.accesses.empty());
    EXPECT_EQ(knobFields.entry, "7040");
    EXPECT_EQ(c.receive ? knobFields.receive : knobFields.transmit, c.field);
    // The other side keeps the text it had after start-up, "14088".
    EXPECT_EQ(c.receive ? knobFields.transmit : knobFields.receive, "14088");
  }
}

// Only 10, 100, 1000 and 10000 Hz are taken, and 100 is the default.
TEST(TuningKnobTest, StepIsOneOfFourAndAnnounced) {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core{port, fields};
  EXPECT_EQ(core.tuningStepHz(), 100);
  int notices = 0;
  // The listener counts the changes flagged as a tuning step. Refused values bring no notice.
  core.addListener([&](const TuningCore::Change& change) { notices += change.tuningStep; });
  for (const int refused : {0, 1, 50, 500, 100000, -100}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(core.setTuningStepHz(refused));
    EXPECT_EQ(core.tuningStepHz(), 100);
  }
  EXPECT_EQ(notices, 0);
  // Each accepted value differs from the one before, so four sets give four notices. This does not
  // show what happens when the same step is set twice.
  for (const int accepted : {10, 1000, 10000, 100}) {
    EXPECT_TRUE(core.setTuningStepHz(accepted));
    EXPECT_EQ(core.tuningStepHz(), accepted);
  }
  EXPECT_EQ(notices, 4);
  const std::uint64_t accesses = port.accessCount();
  // Zero notches reach no hardware.
  core.tuneReceive(0);
  EXPECT_EQ(port.accessCount(), accesses);
}

// --- Why an entry was refused or read short ---------------------------------

// Each command that reads the entry says why it refused it, or what it read
// when it read less than was typed; the ranges are those each command takes.
TEST_F(PanelCommandsTest, EntryCommandsSayWhyTheyRefusedOrReadShort) {
  using Note = TuningCore::EntryNote;
  using Why = Note::Why;
  using Cmd = Note::Command;
  // The commands that read the entry: commit to R, to X, to both, step receive up, and step
  // transmit down.
  enum class Press { R, X, XR, RU, XD };
  struct Case {
    Press press;
    const char* entry;
    Cmd command;
    Why why;
    bool refused;
    double readKHz, lowest, highest;
    bool lowestExcluded;
  };
  // Ranges per command: receive 400 to 30000 kHz; transmit 0 to 30000; both 1 to 25000; receive
  // step above 0 to 100; transmit step 0 to 100. For R, "14030,5" is read up to the comma and
  // taken as 14030, so the note tells of the comma without a refusal.
  const Case cases[] = {
      {Press::R, "50000", Cmd::receive, Why::outOfRange, true, 50000, 400, 30000, false},
      {Press::R, "399.999", Cmd::receive, Why::outOfRange, true, 399.999, 400, 30000, false},
      {Press::R, "14061.2345", Cmd::receive, Why::finerThanOneHertz, true, 14061.2345, 400, 30000,
       false},
      {Press::R, "14030,5", Cmd::receive, Why::decimalComma, false, 14030, 400, 30000, false},
      {Press::R, "abc", Cmd::receive, Why::notANumber, true, 0, 400, 30000, false},
      {Press::R, "", Cmd::receive, Why::empty, true, 0, 400, 30000, false},
      {Press::R, "14030kHz", Cmd::receive, Why::trailingText, false, 14030, 400, 30000, false},
      // The transmitter takes 0, so a text with no number is read as 0.
      {Press::X, "abc", Cmd::transmit, Why::notANumber, false, 0, 0, 30000, false},
      {Press::X, "30000.001", Cmd::transmit, Why::outOfRange, true, 30000.001, 0, 30000, false},
      // X,R reads the whole text: a comma refuses it.
      {Press::XR, "14030,5", Cmd::both, Why::decimalComma, true, 14030, 1, 25000, false},
      {Press::XR, "25001", Cmd::both, Why::outOfRange, true, 25001, 1, 25000, false},
      {Press::RU, "0", Cmd::stepReceive, Why::outOfRange, true, 0, 0, 100, true},
      {Press::RU, "0,5", Cmd::stepReceive, Why::decimalComma, true, 0, 0, 100, true},
      {Press::RU, "0.0005", Cmd::stepReceive, Why::finerThanOneHertz, true, 0.0005, 0, 100, true},
      {Press::XD, "101", Cmd::stepTransmit, Why::outOfRange, true, 101, 0, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.entry + "'");
    setFields(c.entry, "14070", "14080");
    // The listener keeps the last note it hears. It is removed after each case, so the listeners
    // from earlier cases do not pile up.
    std::optional<Note> heard;
    const auto id = core.addListener([&](const TuningCore::Change& change) {
      if (change.entryNote) heard = change.entryNote;
    });
    switch (c.press) {
      case Press::R:
        panel.commitEntryToReceive();
        break;
      case Press::X:
        panel.commitEntryToTransmit();
        break;
      case Press::XR:
        panel.commitEntryToBoth();
        break;
      case Press::RU:
        panel.stepReceiveUp();
        break;
      case Press::XD:
        panel.stepTransmitDown();
        break;
    }
    core.removeListener(id);
    // ASSERT stops the case there, since the following lines dereference the note.
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->command, c.command);
    EXPECT_EQ(heard->why, c.why);
    EXPECT_EQ(heard->refused, c.refused);
    EXPECT_DOUBLE_EQ(heard->readKHz, c.readKHz);
    EXPECT_EQ(heard->lowestKHz, c.lowest);
    EXPECT_EQ(heard->highestKHz, c.highest);
    EXPECT_EQ(heard->lowestExcluded, c.lowestExcluded);
  }
}

// A text read whole and taken brings no note; neither does the knob, nor a
// band change that commits the home frequency.
TEST_F(PanelCommandsTest, CleanEntriesAndTheKnobBringNoNote) {
  // Counts every change that carries an entry note; each command below reads a clean text, or
  // reads no entry at all.
  int notes = 0;
  core.addListener([&](const TuningCore::Change& change) { notes += change.entryNote ? 1 : 0; });
  setFields("14060", "14070", "14080");
  panel.commitEntryToReceive();
  setFields(" 7040 ", "14070", "14080");
  panel.commitEntryToTransmit();
  setFields("0.1", "14070", "14080");
  panel.stepReceiveUp();
  setFields("10116", "14070", "14080");
  panel.commitEntryToBoth();
  core.tuneReceive(3);
  core.tuneTransmit(-2);
  // The band change commits the home frequency without reading the entry, so it must bring no
  // note.
  core.selectBand(40);
  EXPECT_EQ(notes, 0);
}

// The refused commit's note changes nothing else: the entry emptied, the
// fields and the port as they were.
TEST_F(PanelCommandsTest, ARefusedCommitStillOnlyEmptiesTheEntry) {
  // 50000 is above the receive range of 400 to 30000 kHz, so the commit is refused.
  setFields("50000", "14070", "14080");
  const std::uint64_t accesses = port.accessCount();
  panel.commitEntryToReceive();
  EXPECT_EQ(port.accessCount(), accesses);
  EXPECT_EQ(fields.entry, "");
  EXPECT_EQ(fields.receive, "14070");
  EXPECT_EQ(fields.transmit, "14080");
}

// --- Transmit steps XU, XD -------------------------------------------------

TEST_F(PanelCommandsTest, TransmitStepLoadsAndRewritesTheTransmitField) {
  // One transmit step case: the button, the entry, the transmit text, the word expected, and the
  // new text.
  struct Case {
    Button button;
    const char* entry;
    const char* transmit;
    std::uint32_t word;
    const char* newTransmit;
  };
  // On this side a zero or empty step is taken, and "0.0005" is not refused: 14060000.5 *
  // 85.89934592 gives 1207744846.
  const Case cases[] = {
      {Button::XU, "1", "14060", 1207830702, " 14061"},
      {Button::XD, "1", "14060", 1207658904, " 14059"},
      // A zero or empty step reloads and rewrites with the leading blank.
      {Button::XU, "0", "14060", 1207744803, " 14060"},
      {Button::XU, "", "14060", 1207744803, " 14060"},
      {Button::XD, "0", "14060", 1207744803, " 14060"},
      // No resolution rule on this side.
      {Button::XU, "0.0005", "14060", 1207744846, " 14060.0005"},
      {Button::XU, "100", "14060", 1216334738, " 14160"},
      {Button::XU, "1", " 14060 ", 1207830702, " 14061"},
  };
  // Receive starts at 7777 and must stay so; the entry is kept for the next press.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.button)) + " '" + c.entry + "' on '" + c.transmit + "'");
    setFields(c.entry, "7777", c.transmit);
    recorder.clear();
    press(c.button);
    const std::vector<Load> expected = {tx(c.word)};
    EXPECT_EQ(loads(), expected) << describe(loads());
    EXPECT_EQ(fields.transmit, c.newTransmit);
    EXPECT_EQ(fields.entry, c.entry);
    EXPECT_EQ(fields.receive, "7777");
  }
}

// The word comes from the lenient reading and is loaded first; the new text
// needs the strict one, so a field that is not a number stops the step there.
TEST_F(PanelCommandsTest, TransmitStepStopsAtAFieldThatIsNotANumber) {
  struct Case {
    Button button;
    const char* transmit;
    std::uint32_t word;
  };
  const Case cases[] = {
      {Button::XU, "abc", 429496},  // 5000 * 85.89934592
      {Button::XD, "abc", 0},       // -429496.7296 sends 0
      {Button::XU, "", 429496},
      {Button::XU, "14060abc", 1208174300},  // (14060000 + 5000) * scale
      {Button::XD, "7040.1.5", 604310488},   // (7040100 - 5000) * scale
  };
  // The entry "5" is a valid step. The lenient reading yields a word, which is sent, but the field
  // keeps its text because the strict reading refuses it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.button)) + " on '" + c.transmit + "'");
    setFields("5", "7777", c.transmit);
    recorder.clear();
    press(c.button);
    const std::vector<Load> expected = {tx(c.word)};
    EXPECT_EQ(loads(), expected) << describe(loads());
    EXPECT_EQ(fields.transmit, c.transmit);
    EXPECT_EQ(fields.receive, "7777");
    EXPECT_EQ(fields.entry, "5");
  }
}

// A field value so large that the word overflows to infinity: the step stops
// before any load, as at a field that is not a number, rather than sending the
// clamped all-ones word and writing " Infinity" into the field.
TEST_F(PanelCommandsTest, StepStopsWhenTheFieldValueOverflows) {
  // One overflow case: the button and the field text whose value overflows.
  struct Case {
    Button button;
    const char* field;
  };
  // A field of "1e308" kHz is 1e311 Hz, which is already beyond a double. "1e305" and "1e306" pass
  // the kHz-to-Hz step but overflow once the scale is applied.
  const Case cases[] = {
      {Button::RU, "1e400"},  {Button::RU, "1e308"},
      {Button::RD, "1e305"},  // 1e308 before the scale, infinite after it
      {Button::XU, "1e400"},  {Button::XU, "1e306"},
      {Button::XD, "-1e305"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.button)) + " on '" + c.field + "'");
    // The large value goes on the stepped side, and the other side gets a plain number to show it
    // is not touched.
    const bool receive = c.button == Button::RU || c.button == Button::RD;
    setFields("1", receive ? c.field : "7777", receive ? "8888" : c.field);
    const std::uint64_t accesses = port.accessCount();
    press(c.button);
    EXPECT_EQ(port.accessCount(), accesses);
    EXPECT_EQ(fields.receive, receive ? c.field : "7777");
    EXPECT_EQ(fields.transmit, receive ? "8888" : c.field);
    EXPECT_EQ(fields.entry, "1");
  }
}

// --- Exchange and copies -----------------------------------------------------

TEST_F(PanelCommandsTest, SwapExchangesTextsAndLoadsBothSides) {
  // The texts trade exactly as written, leading blank included. The receive word for 14070 is
  // (14070000 - 5185000) * 85.89934592 = 763215688; it is sent before the transmit word for 14061.
  setFields("12", " 14061", "14070");
  panel.exchangeFrequencies();
  EXPECT_EQ(fields.receive, "14070");
  EXPECT_EQ(fields.transmit, " 14061");
  EXPECT_EQ(fields.entry, "12");
  const std::vector<Load> first = {rx(763215688), tx(1207830702)};
  EXPECT_EQ(loads(), first) << describe(loads());

  // Swapping back sends the words for 14061 on receive and 14070 on transmit; the entry "12" is
  // used by neither swap.
  recorder.clear();
  panel.exchangeFrequencies();
  EXPECT_EQ(fields.receive, " 14061");
  EXPECT_EQ(fields.transmit, "14070");
  const std::vector<Load> second = {rx(762442594), tx(1208603797)};
  EXPECT_EQ(loads(), second) << describe(loads());
}

// The texts are traded first, then the receive side is loaded, then the transmit text is read and
// refused.
TEST_F(PanelCommandsTest, SwapStopsAtATextThatIsNotANumber) {
  // The new transmit text is refused: the receive side has been loaded.
  setFields("", "abc", "14070");
  panel.exchangeFrequencies();
  EXPECT_EQ(fields.receive, "14070");
  EXPECT_EQ(fields.transmit, "abc");
  const std::vector<Load> receiveOnly = {rx(763215688)};
  EXPECT_EQ(loads(), receiveOnly) << describe(loads());

  // The new receive text is refused: nothing is loaded, the texts still trade.
  setFields("", "14061", "7040.1.5");
  const std::uint64_t accesses = port.accessCount();
  panel.exchangeFrequencies();
  EXPECT_EQ(fields.receive, "7040.1.5");
  EXPECT_EQ(fields.transmit, "14061");
  EXPECT_EQ(port.accessCount(), accesses);
}

// The receive field takes the transmit text and loads it. The entry and the transmit field are
// left as they were.
TEST_F(PanelCommandsTest, ReceiveFromTransmitRestoresTheEntry) {
  struct Case {
    const char* entry;
    const char* transmit;
    std::uint32_t word;
  };
  const Case cases[] = {
      {"123", "14070", 763215688},
      {"", "14070", 763215688},
      // Read leniently: never refused, 'abc' counts as 0 kHz, a negative word.
      {"9", "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("entry '") + c.entry + "', transmit '" + c.transmit + "'");
    setFields(c.entry, "7777", c.transmit);
    recorder.clear();
    panel.copyTransmitToReceive();
    EXPECT_EQ(fields.receive, c.transmit);
    EXPECT_EQ(fields.transmit, c.transmit);
    EXPECT_EQ(fields.entry, c.entry);
    const std::vector<Load> expected = {rx(c.word)};
    EXPECT_EQ(loads(), expected) << describe(loads());
  }
}

// With the key down, the copy still loads only the receive side, with the IF offset, and no
// transmit word.
TEST_F(PanelCommandsTest, ReceiveFromTransmitIsReceiveSideWithKeyDown) {
  port.setKeyDown(true);
  setFields("", "7777", "14070");
  panel.copyTransmitToReceive();
  const std::vector<Load> expected = {rx(763215688)};
  EXPECT_EQ(loads(), expected) << describe(loads());
}

// Only the transmit word for 14061, 14061000 * 85.89934592 = 1207830702, is sent; the receive side
// is not reloaded.
TEST_F(PanelCommandsTest, TransmitFromReceiveLoadsOnlyTheTransmitter) {
  setFields("3", " 14061", "8888");
  panel.copyReceiveToTransmit();
  EXPECT_EQ(fields.transmit, " 14061");
  EXPECT_EQ(fields.receive, " 14061");
  EXPECT_EQ(fields.entry, "3");
  const std::vector<Load> expected = {tx(1207830702)};
  EXPECT_EQ(loads(), expected) << describe(loads());

  // A copied text that is not a number is kept; nothing is loaded.
  setFields("3", "abc", "8888");
  const std::uint64_t accesses = port.accessCount();
  panel.copyReceiveToTransmit();
  EXPECT_EQ(fields.transmit, "abc");
  EXPECT_EQ(port.accessCount(), accesses);
}

// --- Presets -----------------------------------------------------------------

enum class Preset { Lend, Middle, Uend, WWV, CHU, W1AW };

// One preset case: the band in metres, the preset, the text it writes, and the word it must load.
struct PresetCase {
  int band;
  Preset preset;
  const char* text;
  std::uint32_t word;
};

// Band edges in CW: transmit word (e * 1000) * scale. Stations: receive word
// ((e + ifOffset) * 1000) * scale.
const PresetCase presetCases[] = {
    {17, Preset::Lend, "18068", 1552029382},   {20, Preset::Lend, "14000", 1202590842},
    {30, Preset::Lend, "10100", 1355599052},   {40, Preset::Lend, "7000", 939524096},
    {80, Preset::Lend, "3500", 601295421},     {17, Preset::Middle, "18118", 1556324349},
    {20, Preset::Middle, "14175", 1217623228}, {30, Preset::Middle, "10125", 1358954496},
    {40, Preset::Middle, "7150", 959656755},   {80, Preset::Middle, "3750", 644245094},
    {17, Preset::Uend, "18168", 1560619316},   {20, Preset::Uend, "14350", 1232655613},
    {30, Preset::Uend, "10150", 1362309939},   {40, Preset::Uend, "7300", 979789414},
    {80, Preset::Uend, "4000", 687194767},     {17, Preset::WWV, "19999.2", 1272530090},
    {20, Preset::WWV, "14999.2", 843033360},   {30, Preset::WWV, "9999.2", 805198993},
    {40, Preset::WWV, "5000.8", 1208066926},   {80, Preset::WWV, "5000.8", 1749907114},
    {17, Preset::CHU, "14669.2", 814686576},   {20, Preset::CHU, "14669.2", 814686576},
    {30, Preset::CHU, "7849.2", 516630878},    {40, Preset::CHU, "7850.8", 1590587450},
    {80, Preset::CHU, "3330.8", 1463003299},   {17, Preset::W1AW, "18097.5", 1109175304},
    {20, Preset::W1AW, "14047.5", 761282953},  {30, Preset::W1AW, "7047.5", 409028526},
    {40, Preset::W1AW, "7047.5", 1482770350},  {80, Preset::W1AW, "3581.5", 1506073231},
};

// Band-edge presets run in CW, so that no RTTY shift load follows the transmit load. The scale
// differs by band: 20 m uses 85.89934592, while 7000 kHz on 40 m gives 7000000 * 134.217728 =
// 939524096.
TEST_F(PanelCommandsTest, PresetsWriteTheirTextAndLoadItsWord) {
  for (const PresetCase& c : presetCases) {
    SCOPED_TRACE(std::to_string(c.band) + " m, preset '" + c.text + "'");
    selectBand(c.band);
    const bool bandEdge =
        c.preset == Preset::Lend || c.preset == Preset::Middle || c.preset == Preset::Uend;
    if (bandEdge) core.setMode(TuningCore::Mode::cw);
    // Fields of 7777 and 8888 show which side the preset wrote; the entry "9" shows whether the
    // preset emptied or replaced it.
    setFields("9", "7777", "8888");
    recorder.clear();
    switch (c.preset) {
      case Preset::Lend:
        panel.transmitOnLowerEdge();
        break;
      case Preset::Middle:
        panel.transmitOnBandMiddle();
        break;
      case Preset::Uend:
        panel.transmitOnUpperEdge();
        break;
      case Preset::WWV:
        panel.receiveWwv();
        break;
      case Preset::CHU:
        panel.receiveChu();
        break;
      case Preset::W1AW:
        panel.receiveW1aw();
        break;
    }
    // Band edges write transmit, empty the entry and load transmit. Stations write their text to
    // both receive and the entry, and load receive.
    if (bandEdge) {
      EXPECT_EQ(fields.transmit, c.text);
      EXPECT_EQ(fields.receive, "7777");
      EXPECT_EQ(fields.entry, "");
      const std::vector<Load> expected = {tx(c.word)};
      EXPECT_EQ(loads(), expected) << describe(loads());
    } else {
      EXPECT_EQ(fields.receive, c.text);
      EXPECT_EQ(fields.entry, c.text);
      EXPECT_EQ(fields.transmit, "8888");
      const std::vector<Load> expected = {rx(c.word)};
      EXPECT_EQ(loads(), expected) << describe(loads());
    }
    // CW is undone, so the next case starts in RTTY, like the fixture.
    if (bandEdge) core.setMode(TuningCore::Mode::rtty);
  }
}

// In RTTY with the key down, the band edge loads transmit and then receive shifted 170 Hz:
// 601295421 - 170 * 171.7986918 = 601266215.
TEST_F(PanelCommandsTest, BandEdgeInRttyWithKeyDownLoadsTransmitThenShift) {
  selectBand(80);
  port.setKeyDown(true);
  setFields("", "7777", "8888");
  panel.transmitOnLowerEdge();
  EXPECT_EQ(fields.transmit, "3500");
  EXPECT_EQ(fields.entry, "");
  // (3500 * 1000) * 171.7986918, then that minus 170 * 171.7986918.
  const std::vector<Load> expected = {tx(601295421), rx(601266215)};
  EXPECT_EQ(loads(), expected) << describe(loads());
}

// The station's text stays in the entry, so the next commit uses it: 14999200 * 85.89934592 =
// 1288421469 on transmit, after which the entry is emptied.
TEST_F(PanelCommandsTest, StationPresetStaysInTheEntryForTheNextCommit) {
  core.setMode(TuningCore::Mode::cw);
  recorder.clear();
  panel.receiveWwv();
  EXPECT_EQ(fields.entry, "14999.2");
  recorder.clear();
  core.commitEntryToTransmit();
  EXPECT_EQ(fields.transmit, "14999.2");
  EXPECT_EQ(fields.entry, "");
  const std::vector<Load> expected = {tx(1288421469)};  // (14999.2 * 1000) * scale
  EXPECT_EQ(loads(), expected) << describe(loads());
}

// On 17 and 20 m the receive field is replaced by a fixed text. On 30, 40 and 80 m the receive
// field is kept as written, blanks included, and reloaded.
TEST_F(PanelCommandsTest, BeaconsSetTheBeaconOrReloadTheReceiveField) {
  struct Case {
    int band;
    const char* receive;
    const char* newReceive;
    std::uint32_t word;  // (rx * 1000) * scale + (ifOffset * 1000) * scale
  };
  const Case cases[] = {
      {17, "7777", "18110", 1110249046},
      {20, "7777", "14100", 765792668},
      {30, "10120", "10120", 821412495},
      {40, "7040", "7040", 1481763717},
      {80, "3560", "3560", 1502379559},
      {40, " 7040 ", " 7040 ", 1481763717},
      // On 17 and 20 m the field is overwritten before it is read.
      {20, "abc", "14100", 765792668},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.band) + " m, receive '" + c.receive + "'");
    selectBand(c.band);
    setFields("5", c.receive, "8888");
    panel.receiveBeacons();
    EXPECT_EQ(fields.receive, c.newReceive);
    EXPECT_EQ(fields.entry, "5");
    EXPECT_EQ(fields.transmit, "8888");
    const std::vector<Load> expected = {rx(c.word)};
    EXPECT_EQ(loads(), expected) << describe(loads());
  }
}

// Only the bands that read the existing field are tried; 17 and 20 m overwrite the field before
// reading, so "abc" could not stop them.
TEST_F(PanelCommandsTest, BeaconsLoadNothingFromAFieldThatIsNotANumber) {
  const int bands[] = {30, 40, 80};
  for (const int band : bands) {
    SCOPED_TRACE(std::to_string(band) + " m");
    selectBand(band);
    setFields("5", "abc", "8888");
    const std::uint64_t accesses = port.accessCount();
    panel.receiveBeacons();
    EXPECT_EQ(fields.receive, "abc");
    EXPECT_EQ(port.accessCount(), accesses);
  }
}

}  // namespace
}  // namespace zarrikon
