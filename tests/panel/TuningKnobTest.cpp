// The knob's notch rule, as wheel sequences over one field and what each
// turn gives. The figures are worked out from the rule by hand: 120 eighths
// make a notch; what is left keeps its sign; a turn against the leftover
// drops it first.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "panel/TuningKnob.h"
#include "port/SimulatedPort.h"

namespace zarrikon {
namespace {

struct Turns {
  std::string name;
  std::vector<int> deltas;
  std::vector<int> notches;  // after each turn
};

void PrintTo(const Turns& c, std::ostream* os) { *os << c.name; }

class TuningKnobRule : public ::testing::TestWithParam<Turns> {};

TEST_P(TuningKnobRule, NotchesPerTurn) {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core(port, fields);
  TuningKnob knob(core);
  const Turns& c = GetParam();
  ASSERT_EQ(c.deltas.size(), c.notches.size());
  std::vector<int> got;
  for (const int delta : c.deltas) got.push_back(knob.turn(TuningKnob::Field::receive, delta));
  EXPECT_EQ(got, c.notches);
}

// Each line: the deltas, then the notches each gives.
INSTANTIATE_TEST_SUITE_P(
    Sequences, TuningKnobRule,
    ::testing::Values(
        Turns{"WholeUp", {120, 120}, {1, 1}}, Turns{"WholeDown", {-120, -120}, {-1, -1}},
        Turns{"TwoAtOnce", {240, -360}, {2, -3}}, Turns{"HalvesUp", {60, 60, 60, 60}, {0, 1, 0, 1}},
        Turns{"HalvesDown", {-60, -60, -60}, {0, -1, 0}},
        // Up 60 left over; the turn down drops it: -120 is a whole notch.
        Turns{"BackFromPositiveLeftover", {60, -120}, {0, -1}},
        // Down 60 left over; the turn up drops it: +120 is a whole notch
        // (kept, -60 + 120 would give none).
        Turns{"BackFromNegativeLeftover", {-60, 120}, {0, 1}},
        // -180 is one notch down and -60 left; +60 then starts afresh at 60
        // (kept, it would come to 0), and +60 more make the notch.
        Turns{"BackFromNegativeAfterANotch", {-180, 60, 60}, {-1, 0, 1}},
        Turns{"BackFromPositiveAfterANotch", {180, -60, -60}, {1, 0, -1}},
        // -90 then +100: dropped, 100 is no notch; kept, 10 is none either,
        // but the next +20 tells them apart (120 against 30).
        Turns{"BackFromNegativeThenOn", {-90, 100, 20}, {0, 0, 1}},
        // High resolution: 15 eighths eight times make a notch.
        Turns{"FifteensUp", {15, 15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, 1, 0}},
        Turns{"FifteensDown", {-15, -15, -15, -15, -15, -15, -15, -15}, {0, 0, 0, 0, 0, 0, 0, -1}},
        // 40 three times is a notch; 40 then back -40 gives none and drops
        // the 40, so two more -40 and a -40 make the notch down.
        Turns{"FortiesUp", {40, 40, 40, 40}, {0, 0, 1, 0}},
        Turns{"FortiesBack", {40, -40, -40, -40}, {0, 0, 0, -1}},
        Turns{"FortiesBackFromNegative", {-40, 40, 40, 40}, {0, 0, 0, 1}},
        // Mixed: 15 + 40 = 55 left; -120 drops it and is a notch down;
        // 100 (nothing left over after a whole notch) is none; 40 makes 140,
        // one notch and 20 left; -15 drops the 20.
        Turns{"Mixed", {15, 40, -120, 100, 40, -15}, {0, 0, -1, 0, 1, 0}},
        Turns{"MixedNegative", {-15, -40, 120, -100, -40, 15}, {0, 0, 1, 0, -1, 0}},
        // A zero delta keeps the leftover, of either sign.
        Turns{"ZeroKeepsNegative", {-60, 0, -60}, {0, 0, -1}},
        Turns{"ZeroKeepsPositive", {60, 0, 60}, {0, 0, 1}}),
    [](const ::testing::TestParamInfo<Turns>& row) { return row.param.name; });

// The two fields keep their leftovers apart.
TEST(TuningKnob, FieldsKeepTheirOwnLeftovers) {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core(port, fields);
  TuningKnob knob(core);
  EXPECT_EQ(knob.turn(TuningKnob::Field::receive, 60), 0);
  EXPECT_EQ(knob.turn(TuningKnob::Field::transmit, -60), 0);
  EXPECT_EQ(knob.turn(TuningKnob::Field::receive, 60), 1);
  EXPECT_EQ(knob.turn(TuningKnob::Field::transmit, -60), -1);
}

}  // namespace
}  // namespace zarrikon
