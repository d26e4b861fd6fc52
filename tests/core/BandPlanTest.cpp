// The band plans: each region's transmit edges and middles, the operator's
// own file over them, and every way the model moves the transmitter held to
// the plan in force. The edges are the ITU allocations, written out here by
// hand: Region 1 80 m 3500-3800 and 40 m 7000-7200 kHz, Region 3 80 m
// 3500-3900 and 40 m 7000-7200 kHz, Region 2 and the built-in plan 80 m
// 3500-4000 and 40 m 7000-7300 kHz; 30, 20 and 17 m 10100-10150,
// 14000-14350 and 18068-18168 kHz everywhere.
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "core/Bands.h"
#include "core/FrequencyText.h"
#include "core/MemoryChannels.h"
#include "support/PlanInForce.h"

namespace zarrikon::testing {
namespace {

// One band's expected transmit edges, as numbers and as the texts the edge and middle presets
// should show. Each middle here is half way between the edges, e.g. 3500 and 3850.5 give 3675.25.
struct Edges {
  int metres;
  double lower, upper;
  const char *lowerText, *middleText, *upperText;
};

// By hand, per plan, 17 m down to 80 m.
const std::vector<Edges> builtInEdges = {{17, 18068, 18168, "18068", "18118", "18168"},
                                         {20, 14000, 14350, "14000", "14175", "14350"},
                                         {30, 10100, 10150, "10100", "10125", "10150"},
                                         {40, 7000, 7300, "7000", "7150", "7300"},
                                         {80, 3500, 4000, "3500", "3750", "4000"}};
// Differs from builtInEdges only on 40 m and 80 m. Region 2 reuses builtInEdges as it stands.
const std::vector<Edges> region1Edges = {{17, 18068, 18168, "18068", "18118", "18168"},
                                         {20, 14000, 14350, "14000", "14175", "14350"},
                                         {30, 10100, 10150, "10100", "10125", "10150"},
                                         {40, 7000, 7200, "7000", "7100", "7200"},
                                         {80, 3500, 3800, "3500", "3650", "3800"}};
// Differs from region1Edges only at the 80 m upper edge.
const std::vector<Edges> region3Edges = {{17, 18068, 18168, "18068", "18118", "18168"},
                                         {20, 14000, 14350, "14000", "14175", "14350"},
                                         {30, 10100, 10150, "10100", "10125", "10150"},
                                         {40, 7000, 7200, "7000", "7100", "7200"},
                                         {80, 3500, 3900, "3500", "3700", "3900"}};

// One plan under test: how to build it, the edges it must end up with, and what chosen() must
// report. Only the built-in case expects false.
struct PlanCase {
  const char* name;
  std::function<TransmitPlan()> make;
  std::vector<Edges> edges;
  bool chosen;
  // Where a band's edge comes from, as a refusal names it; nothing built in.
  std::function<std::string(int metres, bool upper)> origin;
};

// Every band and both edges of a region plan credit the same region, so the band and side
// arguments are ignored.
auto fromRegion(int n) {
  return [n](int, bool) { return "in Region " + std::to_string(n); };
}

// Dereferences without checking, so only region numbers that give a plan may be passed; 1 to 3 are
// used here.
TransmitPlan region(int n) { return *TransmitPlan::region(n); }

// Built once as a function-local static. Each test calls make to get its own fresh plan, so a test
// that changes its plan leaves the cases untouched.
const std::vector<PlanCase>& planCases() {
  static const std::vector<PlanCase> cases = {
      {"built in", [] { return TransmitPlan::builtIn(); }, builtInEdges, false,
       [](int, bool) { return std::string(); }},
      {"Region 1", [] { return region(1); }, region1Edges, true, fromRegion(1)},
      {"Region 2", [] { return region(2); }, builtInEdges, true, fromRegion(2)},
      {"Region 3", [] { return region(3); }, region3Edges, true, fromRegion(3)},
      {"Region 1, 40 m narrowed to 7000-7100",
       [] {
         // A copy of Region 1. The operator's file is layered over it, not over the built-in plan.
         TransmitPlan plan = region(1);
         EXPECT_FALSE(plan.applyFile("# a licence class\n40 7000 7100\n", "bandplan").error);
         return plan;
       },
       {{17, 18068, 18168, "18068", "18118", "18168"},
        {20, 14000, 14350, "14000", "14175", "14350"},
        {30, 10100, 10150, "10100", "10125", "10150"},
        {40, 7000, 7100, "7000", "7050", "7100"},
        {80, 3500, 3800, "3500", "3650", "3800"}},
       true,
       [](int metres, bool upper) {
         // Only the 40 m upper edge moved. The lower edge 7000 matches Region 1, so its refusals
         // still name the region.
         return metres == 40 && upper ? std::string("in bandplan line 2")
                                      : std::string("in Region 1");
       }},
      {"Region 1, 80 m widened to 3500-3850.5",
       [] {
         TransmitPlan plan = region(1);
         // widen lets the upper edge pass Region 1's 3800. The .5 shows fractional kHz are kept,
         // giving the middle 3675.25.
         EXPECT_FALSE(plan.applyFile("80 3500 3850.5 widen\n", "bandplan").error);
         return plan;
       },
       {{17, 18068, 18168, "18068", "18118", "18168"},
        {20, 14000, 14350, "14000", "14175", "14350"},
        {30, 10100, 10150, "10100", "10125", "10150"},
        {40, 7000, 7200, "7000", "7100", "7200"},
        {80, 3500, 3850.5, "3500", "3675.25", "3850.5"}},
       true,
       [](int metres, bool upper) {
         return metres == 80 && upper ? std::string("in bandplan line 1")
                                      : std::string("in Region 1");
       }},
  };
  return cases;
}

// Checks the numeric edges and all three texts of every listed band, in each plan case.
TEST(BandPlan, EachPlanHasItsEdgesAndMiddles) {
  for (const PlanCase& c : planCases()) {
    const TransmitPlan plan = c.make();
    EXPECT_EQ(plan.chosen(), c.chosen) << c.name;
    for (const Edges& e : c.edges) {
      const TransmitBand* band = plan.band(e.metres);
      // ASSERT stops this test at a missing band rather than dereferencing null below.
      ASSERT_NE(band, nullptr) << c.name;
      EXPECT_EQ(band->lowerKHz, e.lower) << c.name << " " << e.metres;
      EXPECT_EQ(band->upperKHz, e.upper) << c.name << " " << e.metres;
      EXPECT_EQ(band->lowerText, e.lowerText) << c.name << " " << e.metres;
      EXPECT_EQ(band->middleText, e.middleText) << c.name << " " << e.metres;
      EXPECT_EQ(band->upperText, e.upperText) << c.name << " " << e.metres;
    }
  }
  // Region numbers outside 1 to 3 yield nothing.
  EXPECT_FALSE(TransmitPlan::region(0));
  EXPECT_FALSE(TransmitPlan::region(4));
  EXPECT_EQ(region(3).name(), "Region 3");
  // The built-in plan has an empty name, which is why its refusals carry no origin.
  EXPECT_EQ(TransmitPlan::builtIn().name(), "");
}

// PlanInForce is scoped. While it lives, the free functions bandHolding and bandSpan use its plan,
// and leaving the block puts the built-in plan back.
TEST(BandPlan, TheBandsFollowThePlanInForce) {
  {
    const PlanInForce plan(region(1));
    // Edges are inclusive: 7200.0 is still 40 m in Region 1, while 7200.01 belongs to no band.
    EXPECT_EQ(bandHolding(7200.0)->metres, 40);
    EXPECT_FALSE(bandHolding(7200.01));
    EXPECT_FALSE(bandHolding(3800.01));
    EXPECT_EQ(bandSpan(80)->upperKHz, 3800.0);
  }
  // Put back: the built-in edges again.
  EXPECT_EQ(bandHolding(7300.0)->metres, 40);
  EXPECT_EQ(bandSpan(80)->upperKHz, 4000.0);
}

// A file given to applyFile and the result it must produce: an error to refuse it, or none plus
// any warnings to take it.
struct FileCase {
  std::string text;
  std::optional<std::string> error;  // nothing: taken
  std::vector<std::string> warnings;
};

TEST(BandPlan, TheOperatorsFileNarrowsWidensWithTheWordOrIsRefusedByLine) {
  // Blank lines, comments and CRLF endings are taken. 7199.999 is whole hertz and passes;
  // 7100.0001 is a tenth of a hertz and fails. Going past the region needs widen, which then
  // warns. widen still cannot reach into another band. A band given twice cites its first line. An
  // overlong word is quoted by its first 24 characters plus its length.
  const FileCase cases[] = {
      {"", std::nullopt, {}},
      {"# nothing but a comment\n\n   \n", std::nullopt, {}},
      {"40 7000 7200", std::nullopt, {}},
      {"40 7000.5 7199.999\r\n", std::nullopt, {}},
      {"40 7000 7200.001",
       "bp line 1: 40 m 7000-7200.001 kHz goes beyond Region 1's 7000-7200 kHz; a special "
       "permit writes widen at the end of the line",
       {}},
      {"\n80 3499 3800",
       "bp line 2: 80 m 3499-3800 kHz goes beyond Region 1's 3500-3800 kHz; a special permit "
       "writes widen at the end of the line",
       {}},
      {"40 7000 7300 widen",
       std::nullopt,
       {"bp line 1: 40 m widened to 7000-7300 kHz beyond Region 1's 7000-7200 kHz (a special "
        "permit): make sure yours allows it"}},
      {"40 7000 7300 wide", "bp line 1: \"wide\" is not the word widen", {}},
      {"15 21000 21450", "bp line 1: \"15\" is not a band (17, 20, 30, 40, 80)", {}},
      {"40 7000",
       "bp line 1: expected <band in metres> <lower kHz> <upper kHz> [widen], found 2 words",
       {}},
      {"40 7000 7100 widen now",
       "bp line 1: expected <band in metres> <lower kHz> <upper kHz> [widen], found 5 words",
       {}},
      {"40 7,000 7100",
       "bp line 1: \"7,000\" is not a frequency in kHz (0-30000, whole hertz)",
       {}},
      {"40 7000 7100.0001",
       "bp line 1: \"7100.0001\" is not a frequency in kHz (0-30000, whole hertz)",
       {}},
      {"40 7100 7100", "bp line 1: the lower edge 7100 kHz is not below the upper 7100 kHz", {}},
      {"40 7000 7100\n40 7000 7150", "bp line 2: 40 m is given twice (first on line 1)", {}},
      {"80 3500 7000 widen", "bp line 1: 80 m 3500-7000 kHz reaches into 40 m", {}},
      {"40 7000 7100\n30 " + std::string(100000, '7') + " 7200",
       "bp line 2: \"777777777777777777777777...\" (100000 characters) is not a frequency in kHz "
       "(0-30000, whole hertz)",
       {}},
  };
  // Each case starts from a fresh Region 1 plan. The file is named "bp", so every message begins
  // "bp line N".
  for (const FileCase& c : cases) {
    TransmitPlan plan = region(1);
    const auto result = plan.applyFile(c.text, "bp");
    // substr keeps the failure label short for the 100000-character case.
    EXPECT_EQ(result.error, c.error) << c.text.substr(0, 40);
    EXPECT_EQ(result.warnings, c.warnings) << c.text.substr(0, 40);
    // A refused file leaves the region's plan as it was.
    if (c.error) {
      EXPECT_EQ(plan.band(40)->upperKHz, 7200.0) << c.text.substr(0, 40);
    }
  }
}

// One way the model can put the transmitter on a frequency: from a start a
// hundredth of a kHz (one knob notch at 10 Hz) nearer the band's middle
// where it needs one. Returns the refusal the model gave, if any.
struct Way {
  // Appears in failure messages and selects special cases in the edge test.
  const char* name;
  // Only XIT and memory recall hand back the model's own refusal. The other ways return an empty
  // Refusal, and their result is judged by where the transmitter ends up.
  std::function<TuningCore::Refusal(TuningCore&, double kHz, double start)> go;
};

// Short alias for the plain text form, used both to type frequencies and to build expected
// messages.
std::string text(double kHz) { return plainText(kHz); }

const std::vector<Way>& ways() {
  static const std::vector<Way> all = {
      {"typed X",
       [](TuningCore& c, double kHz, double) {
         // Typed entry goes to the transmitter only.
         c.setEntryText(text(kHz));
         c.commitEntryToTransmit();
         return TuningCore::Refusal{};
       }},
      {"X,R",
       [](TuningCore& c, double kHz, double) {
         c.setEntryText(text(kHz));
         // Typed entry goes to receiver and transmitter together.
         c.commitEntryToBoth();
         return TuningCore::Refusal{};
       }},
      {"XU or XD",
       [](TuningCore& c, double kHz, double start) {
         // Starts one hundredth of a kHz nearer the middle. With a 0.01 kHz step, one step up or
         // down lands exactly on kHz.
         c.commitTransmit(text(start));
         c.setEntryText("0.01");
         if (kHz > start) {
           c.stepTransmitUp();
         } else {
           c.stepTransmitDown();
         }
         return TuningCore::Refusal{};
       }},
      {"the knob",
       [](TuningCore& c, double kHz, double start) {
         c.commitTransmit(text(start));
         // A 10 Hz knob notch is 0.01 kHz, so one notch toward kHz reaches it from start.
         c.setTuningStepHz(10);
         c.tuneTransmit(kHz > start ? 1 : -1);
         return TuningCore::Refusal{};
       }},
      {"XIT",
       [](TuningCore& c, double kHz, double start) {
         // Receive sits at start. The XIT offset of plus or minus 10 Hz puts the transmit
         // frequency on kHz.
         c.commitReceive(text(start));
         c.setXitHz(kHz > start ? 10 : -10);
         // Switching XIT on is where the model may refuse, so its refusal is returned.
         return c.setXit(true);
       }},
      {"X=R",
       [](TuningCore& c, double kHz, double) {
         // Receive is set to kHz and then copied to the transmitter.
         c.commitReceive(text(kHz));
         c.copyReceiveToTransmit();
         return TuningCore::Refusal{};
       }},
      {"SWAP",
       [](TuningCore& c, double kHz, double) {
         // Receive is set to kHz and then swapped into the transmitter.
         c.commitReceive(text(kHz));
         c.exchangeFrequencies();
         return TuningCore::Refusal{};
       }},
      {"memory recall",
       [](TuningCore& c, double kHz, double) {
         MemoryChannel channel;
         // Rounds to whole hertz, e.g. 7200.01 kHz gives 7200010 Hz. Receive and transmit are both
         // set to it.
         channel.receiveHz = std::llround(kHz * 1000.0);
         channel.transmitHz = channel.receiveHz;
         return recallChannel(c, channel);
       }},
      {"band stack",
       [](TuningCore& c, double kHz, double) {
         const int band = c.state().band;
         // Leaving the band pushes its state; the slot goes in after.
         c.selectBand(band == 20 ? 17 : 20);
         // Receive and transmit are both kHz, in CW.
         c.setBandStack(band, {{kHz, kHz, std::string(modeCw), 100}});
         c.recallBandStack(band);
         return TuningCore::Refusal{};
       }},
      {"typed into the X field, then the key down",
       [](TuningCore& c, double kHz, double) {
         // Writes the transmit field directly. The key is held down by the test before this runs,
         // and tick lets the model act on it.
         c.setTransmitText(text(kHz));
         c.tick();
         return TuningCore::Refusal{};
       }},
  };
  return all;
}

// Supplies core, port and startUp from CoreTest.
class PlanEdges : public CoreTest {};

// Just inside, on and just past each edge of each band, in each plan, by
// every way: with a chosen plan the transmitter never goes past, and the
// refusal names the edge and where it comes from; built in, only XIT keeps
// it in the band.
TEST_F(PlanEdges, NoWayPutsTheTransmitterPastAChosenPlansEdge) {
  for (const PlanCase& plan : planCases()) {
    const PlanInForce inForce(plan.make());
    for (const Edges& e : plan.edges) {
      for (const bool upper : {false, true}) {
        const double edge = upper ? e.upper : e.lower;
        // One notch toward the band middle: up from the lower edge, down from the upper.
        const double inward = upper ? -0.01 : 0.01;
        // kHz = edge - position * inward. At the 7200 upper edge: -1 gives 7199.99, 0 gives 7200,
        // 1 gives 7200.01.
        for (const int position : {-1, 0, 1}) {  // inside, on, past
          // As a typed text reads it.
          const double kHz = *strictNumber(text(edge - position * inward));
          // One notch further inward than kHz, e.g. 7200.01 gives a start of 7200.00.
          const double start = *strictNumber(text(kHz + inward));
          for (const Way& way : ways()) {
            const std::string what = std::string(plan.name) + ", " + std::to_string(e.metres) +
                                     " m, " + text(kHz) + " kHz, " + way.name;
            // XIT and a memory channel keep the transmitter in a band
            // whatever the plan.
            const bool xit = way.name == std::string("XIT");
            const bool always = xit || way.name == std::string("memory recall");
            // The key is down only for the way that relies on it, and is released for all others.
            port.setKeyDown(way.name == std::string("typed into the X field, then the key down"));
            // Fresh start-up and band selection per way, so no earlier way's frequencies carry
            // over.
            core.startUp();
            core.selectBand(e.metres);
            const auto refusal = way.go(core, kHz, start);
            // Held only just past an edge, and only when the plan is chosen or the way is XIT or
            // memory recall.
            const bool held = position == 1 && (plan.chosen || always);
            // An untuned transmitter reads 0, which is far from kHz, so it counts as held.
            const double tuned = core.transmitTunedKHz().value_or(0.0);
            if (held) {
              // Held means the transmitter stays more than half a notch from kHz.
              EXPECT_GT(std::abs(tuned - kHz), 0.005) << what;
            } else {
              EXPECT_NEAR(tuned, kHz, 1e-6) << what;
            }
            if (always) {
              std::optional<std::string> expected;
              if (held) {
                // XIT cites the band's range in the plan. Memory recall instead says the frequency
                // is in no band.
                expected = xit ? "transmitter: " + text(kHz) + " kHz is outside " +
                                     std::to_string(e.metres) + " m (" + text(e.lower) + "-" +
                                     text(e.upper) + " kHz)"
                               : "the channel: transmit frequency " + text(kHz) +
                                     " kHz is in none of the bands (17, 20, 30, 40, 80 m)";
                // Built-in plans give an empty origin, so their refusals end without the edge
                // sentence.
                const std::string origin = plan.origin(e.metres, upper);
                if (!origin.empty()) {
                  *expected += "; " + std::to_string(e.metres) + " m " +
                               (upper ? "ends" : "starts") + " at " + text(edge) + " kHz " + origin;
                }
              }
              EXPECT_EQ(refusal, expected) << what;
            }
            // Clears XIT so the next way starts without an offset.
            core.setXit(false);
          }
        }
      }
    }
  }
}

// Lower, middle and upper presets must produce each plan's texts, including the narrowed and
// widened bands.
TEST_F(PlanEdges, TheEdgePresetsSendThePlansTexts) {
  for (const PlanCase& plan : planCases()) {
    const PlanInForce inForce(plan.make());
    startUp();
    for (const Edges& e : plan.edges) {
      core.selectBand(e.metres);
      core.transmitOnLowerEdge();
      EXPECT_EQ(core.transmitText(), e.lowerText) << plan.name << " " << e.metres;
      core.transmitOnBandMiddle();
      EXPECT_EQ(core.transmitText(), e.middleText) << plan.name << " " << e.metres;
      core.transmitOnUpperEdge();
      EXPECT_EQ(core.transmitText(), e.upperText) << plan.name << " " << e.metres;
      // Checks the numeric tuning too, at the upper preset, e.g. 3850.5 for the widened 80 m.
      EXPECT_EQ(core.transmitTunedKHz(), std::optional<double>(e.upper));
    }
  }
}

// The transmit plan does not limit the receiver. Region 1 ends 40 m at 7200, yet 7250 is taken, as
// are 400 and 30000, which lie outside every band.
TEST_F(PlanEdges, TheReceiverKeepsItsWholeRange) {
  const PlanInForce inForce(region(1));
  startUp();
  core.selectBand(40);
  for (const char* kHz : {"400", "7250", "30000"}) {
    EXPECT_TRUE(core.commitReceive(kHz)) << kHz;
    EXPECT_EQ(core.receiveText(), kHz);
  }
}

}  // namespace
}  // namespace zarrikon::testing
