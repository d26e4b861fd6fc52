// The band stacks hear of every band change, the network's too: band up and
// down, and a frequency in another band, each leave the band they leave on
// its stack, as the band buttons do.

#include <vector>

#include "RigFixture.h"
#include "core/BandStacks.h"

namespace zarrikon::testing {
namespace {

using Slots = std::vector<BandStackSlot>;

using BandStackOverTheNetwork = RigTest;

TEST_F(BandStackOverTheNetwork, EveryBandChangeLeavesTheBandOnItsStack) {
  startUp();
  // 20 m RTTY at 100 Hz steps; the receiver moved to 14070 kHz first.
  ASSERT_EQ(ask("F 14070000"), "RPRT 0\n");
  ASSERT_EQ(ask("G BAND_UP"), "RPRT 0\n");  // to 17 m, its RTTY home 18138
  EXPECT_EQ(core.bandStack(20), (Slots{{14070, 14070, "rtty", 100}}));
  ASSERT_EQ(ask("G BAND_DOWN"), "RPRT 0\n");  // back to 20 m
  EXPECT_EQ(core.bandStack(17), (Slots{{18138, 18138, "rtty", 100}}));
  // A frequency in 40 m: that band's button, then the commit.
  ASSERT_EQ(ask("F 7030000"), "RPRT 0\n");
  EXPECT_EQ(core.bandStack(20), (Slots{{14088, 14088, "rtty", 100}, {14070, 14070, "rtty", 100}}));
  EXPECT_EQ(core.state().band, 40);
  // A frequency in the band the radio is on leaves nothing.
  ASSERT_EQ(ask("F 7040000"), "RPRT 0\n");
  EXPECT_TRUE(core.bandStack(40).empty());
  // Refused requests change no band and push nothing.
  ASSERT_EQ(ask("G BAND_DOWN"), "RPRT 0\n");  // 80 m
  ASSERT_NE(ask("G BAND_DOWN"), "RPRT 0\n");  // nothing below 80 m
  EXPECT_EQ(core.bandStack(40), (Slots{{7040, 7040, "rtty", 100}}));
  EXPECT_TRUE(core.bandStack(80).empty());
}

}  // namespace
}  // namespace zarrikon::testing
