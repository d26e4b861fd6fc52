// The station on a real event loop: it starts the radio once, then ticks it
// on its own, tells the tick watch first, and after close() nothing more
// reaches the port.

#include "station/Station.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <string>
#include <vector>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"
#include "support/Recorders.h"

namespace zarrikon {
namespace {

using testing::Access;
using testing::RecordingPort;

// Runs the event loop until `done` holds, for at most a minute.
template <typename Done>
bool runUntil(Done done) {
  QDeadlineTimer deadline(60000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// The traffic of the start-up and `ticks` ticks, from a model of its own.
std::vector<Access> startUpAndTicks(bool keyDown, int ticks) {
  SimulatedPort port;
  port.setKeyDown(keyDown);
  RecordingPort recorder(port);
  PlainFieldTexts fields;
  TuningCore model(recorder, fields);
  model.startUp();
  for (int i = 0; i < ticks; ++i) model.modeTick();
  return recorder.accesses;
}

TEST(StationTest, StartsTheRadioOnceThenTicksItOnItsOwn) {
  for (const bool keyDown : {false, true}) {
    SCOPED_TRACE(keyDown ? "key down" : "key up");
    SimulatedPort port;
    port.setKeyDown(keyDown);
    RecordingPort recorder(port);
    Station station(recorder);
    int ticks = 0;
    std::vector<std::size_t> accessesAtWatch;
    station.setTickWatch([&] {
      ++ticks;
      accessesAtWatch.push_back(recorder.accesses.size());
    });
    EXPECT_TRUE(recorder.accesses.empty());
    station.start();
    EXPECT_EQ(recorder.accesses, startUpAndTicks(keyDown, 0));
    EXPECT_EQ(ticks, 0);
    ASSERT_TRUE(runUntil([&] { return ticks >= 3; }));
    // Start-up, then exactly one tick's traffic per watch call, which came
    // before the tick's first access.
    EXPECT_EQ(recorder.accesses, startUpAndTicks(keyDown, ticks));
    for (int i = 0; i < ticks; ++i) {
      EXPECT_EQ(accessesAtWatch[static_cast<std::size_t>(i)], startUpAndTicks(keyDown, i).size());
    }
    station.close();
  }
}

TEST(StationTest, AfterCloseNoTickAndNoAccess) {
  SimulatedPort port;
  RecordingPort recorder(port);
  Station station(recorder);
  int ticks = 0;
  station.setTickWatch([&] { ++ticks; });
  station.start();
  ASSERT_TRUE(runUntil([&] { return ticks >= 1; }));
  station.close();
  const std::size_t accesses = recorder.accesses.size();
  const int ticksAtClose = ticks;
  // A command on the way out, and three tick periods of the event loop.
  station.model().selectBand(40);
  station.tick();
  QDeadlineTimer wait(3 * TuningCore::tickIntervalMs);
  while (!wait.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(recorder.accesses.size(), accesses);
  // The direct tick() still told the watch; the timer did not.
  EXPECT_EQ(ticks, ticksAtClose + 1);
}

TEST(StationTest, OpensTheSimulatedStackAsAsked) {
  for (const bool tap : {false, true}) {
    StationSetup setup;
    setup.keyDown = true;
    setup.linkTap = tap;
    std::string error;
    const std::unique_ptr<Station> station = Station::open(setup, error);
    ASSERT_NE(station, nullptr) << error;
    EXPECT_EQ(station->linkTap() != nullptr, tap);
    ASSERT_NE(station->simulatedKey(), nullptr);
    ASSERT_NE(station->simulatedPort(), nullptr);
    station->start();
    EXPECT_EQ(station->model().keyDown(), true);
    if (tap) {
      // The start-up's words went through the tap: the band setup's two
      // resets and two loads of four words, RTTY with the key down loading
      // transmit and shift, then the start-up's own transmit and shift.
      EXPECT_EQ(station->linkTap()->synthesizer().wordCount(), 2u + 6u * 4u);
    }
    station->simulatedKey()->setDown(false);
    station->tick();
    EXPECT_EQ(station->model().keyDown(), false);
    station->close();
  }
}

TEST(StationTest, ARealPortThatCannotBeOpenedSaysWhich) {
  StationSetup setup;
  setup.device = "/nonexistent/parport9";
  std::string error;
  EXPECT_EQ(Station::open(setup, error), nullptr);
  EXPECT_NE(error.find("/nonexistent/parport9"), std::string::npos) << error;
}

}  // namespace
}  // namespace zarrikon

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
