// The station on a real event loop: it starts the radio once, then ticks it
// on its own, tells the tick watch first, and after close() nothing more
// reaches the port.

#include "station/Station.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock/LockRules.h"
#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"
#include "station/QueuedCall.h"
#include "support/LockProbe.h"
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
  for (int i = 0; i < ticks; ++i) model.tick();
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
    station.setTickWatch([&](Station::Clock::time_point) {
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
  station.setTickWatch([&](Station::Clock::time_point) { ++ticks; });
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

// What runs after the start-up (the remembered state) comes before the
// first tick, and runs with nothing held: the ticker starts after it, so its
// own words (a line on stderr where real-time priority is refused) come with
// no lock held either.
TEST(StationTest, AfterTheStartUpAndBeforeTheFirstTickNothingIsHeld) {
  for (const auto driver : {Station::TickDriver::eventLoop, Station::TickDriver::thread}) {
    SCOPED_TRACE(driver == Station::TickDriver::thread ? "thread" : "event loop");
    SimulatedPort port;
    RecordingPort recorder(port);
    Station station(recorder);
    std::atomic<int> ticks{0};
    station.setTickWatch([&](Station::Clock::time_point) { ++ticks; });
    bool ran = false;
    station.start(driver, [&] {
      ran = true;
      EXPECT_FALSE(station.model().lock().heldByThisThread());
      EXPECT_EQ(recorder.accesses, startUpAndTicks(false, 0));
      // Long enough for a ticker already running to tick three times.
      std::this_thread::sleep_for(std::chrono::milliseconds(3 * TuningCore::tickIntervalMs));
      EXPECT_EQ(ticks, 0);
      station.model().selectBand(40);
    });
    EXPECT_TRUE(ran);
    ASSERT_TRUE(runUntil([&] { return ticks >= 2; }));
    EXPECT_EQ(station.model().state().band, 40);
    EXPECT_TRUE(station.close());
  }
}

TEST(StationTest, CloseRefusesOnAThreadThatHoldsTheLock) {
  SimulatedPort port;
  Station station(port);
  std::atomic<int> ticks{0};
  station.setTickWatch([&](Station::Clock::time_point) { ++ticks; });
  station.start(Station::TickDriver::thread);
  {
    // The tick's thread may be waiting for this lock: waiting for that
    // thread here would never end.
    const std::lock_guard hold(station.model().lock());
    EXPECT_FALSE(station.close());
  }
  // Not closed: the ticks go on.
  const int before = ticks;
  ASSERT_TRUE(runUntil([&] { return ticks >= before + 2; }));
  EXPECT_TRUE(station.close());
  const int atClose = ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * TuningCore::tickIntervalMs));
  EXPECT_EQ(ticks, atClose);
}

TEST(StationTest, OnAThreadATickThatChangesNothingWakesNoOneAndAKeyChangeIsTold) {
  SimulatedPort port;
  Station station(port);
  std::atomic<int> ticks{0};
  station.setTickWatch([&](Station::Clock::time_point) { ++ticks; });
  const std::thread::id eventThread = std::this_thread::get_id();
  std::vector<TuningCore::Change> heard;
  bool toldElsewhere = false;
  bool toldUnderTheLock = false;
  station.model().addListener([&](const TuningCore::Change& change) {
    heard.push_back(change);
    toldElsewhere = toldElsewhere || std::this_thread::get_id() != eventThread;
    toldUnderTheLock = toldUnderTheLock || !testing::freeForAnotherThread(station.model().lock());
  });
  station.start(Station::TickDriver::thread);
  heard.clear();  // the start-up's own notice
  // Five ticks at rest, the event loop running all along: not one notice.
  ASSERT_TRUE(runUntil([&] { return ticks >= 5; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(heard.empty());
  // The operator keys down: the next tick reads it and tells of it.
  port.setKeyDown(true);
  ASSERT_TRUE(runUntil([&] { return !heard.empty(); }));
  EXPECT_TRUE(heard.front().keyLine);
  EXPECT_TRUE(heard.front().tick);
  EXPECT_TRUE(station.close());
  EXPECT_FALSE(toldElsewhere);
  EXPECT_FALSE(toldUnderTheLock);
}

TEST(StationTest, OnAThreadWithATapTheWordCountIsPassedOnAtMostEveryInterval) {
  StationSetup setup;
  setup.linkTap = true;
  std::string error;
  const std::unique_ptr<Station> station = Station::open(setup, error);
  ASSERT_NE(station, nullptr) << error;
  int notices = 0;
  station->model().addListener([&](const TuningCore::Change& change) {
    if (change.tick) ++notices;
  });
  // As the monitor says while it is shown.
  station->linkTap()->setCountsShown(true);
  const auto started = Station::Clock::now();
  station->start(Station::TickDriver::thread);
  // Key up at rest: every tick loads the receiver again with the same word,
  // so only the count moves. The first tick passes on what the start-up
  // loaded; after it, one notice per interval at most.
  ASSERT_TRUE(runUntil([&] { return notices >= 3; }));
  const auto elapsed = Station::Clock::now() - started;
  EXPECT_TRUE(station->close());
  EXPECT_LE(notices, elapsed / std::chrono::milliseconds(Station::countsIntervalMs) + 2);
}

// The traffic of the start-up, `before` ticks, a band change to 40 m and
// `after` ticks, from a model of its own.
std::vector<Access> withBandChangeAfter(int before, int after) {
  SimulatedPort port;
  RecordingPort recorder(port);
  PlainFieldTexts fields;
  TuningCore model(recorder, fields);
  model.startUp();
  for (int i = 0; i < before; ++i) model.tick();
  model.selectBand(40);
  for (int i = 0; i < after; ++i) model.tick();
  return recorder.accesses;
}

TEST(StationTest, OnAThreadTicksOnTheGridUnderTheLockAndTellsThroughTheEventLoop) {
  SimulatedPort port;
  RecordingPort recorder(port);
  Station station(recorder);
  const std::thread::id eventThread = std::this_thread::get_id();
  std::mutex seen;  // the watch runs on the tick's thread
  std::vector<Station::Clock::time_point> dues;
  bool watchedOnEventThread = false;
  station.setTickWatch([&](Station::Clock::time_point due) {
    const std::lock_guard hold(seen);
    dues.push_back(due);
    watchedOnEventThread = watchedOnEventThread || std::this_thread::get_id() == eventThread;
  });
  bool toldElsewhere = false;
  station.model().addListener([&](const TuningCore::Change&) {
    toldElsewhere = toldElsewhere || std::this_thread::get_id() != eventThread;
  });
  const auto ticked = [&] {
    const std::lock_guard hold(seen);
    return dues.size();
  };
  station.start(Station::TickDriver::thread);
  EXPECT_NE(std::string(station.tickClock()), "timer");
  ASSERT_TRUE(runUntil([&] { return ticked() >= 2; }));

  // While a front end holds the lock, no tick starts: neither its watch nor
  // its accesses, however long the lock is held.
  {
    const std::lock_guard hold(station.model().lock());
    const std::size_t accesses = recorder.accesses.size();
    const std::size_t watched = ticked();
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * TuningCore::tickIntervalMs));
    EXPECT_EQ(recorder.accesses.size(), accesses);
    EXPECT_EQ(ticked(), watched) << "a tick started while a front end held the model's lock";
  }
  // A command from the event thread falls between two ticks, never inside
  // one.
  station.model().selectBand(40);
  const std::size_t ticksAtCommand = ticked();
  ASSERT_TRUE(runUntil([&] { return ticked() >= ticksAtCommand + 2; }));
  EXPECT_TRUE(station.close());
  const std::vector<Access> traffic = recorder.accesses;

  const std::lock_guard hold(seen);
  const int ticks = static_cast<int>(dues.size());
  EXPECT_FALSE(watchedOnEventThread);
  EXPECT_FALSE(toldElsewhere);
  bool found = false;
  for (int before = 0; before <= ticks && !found; ++before) {
    found = traffic == withBandChangeAfter(before, ticks - before);
  }
  EXPECT_TRUE(found) << "the traffic is not the start-up, whole ticks and one whole command";
  // Due on one 100 ms grid.
  for (const Station::Clock::time_point due : dues) {
    EXPECT_EQ((due - dues.front()) % std::chrono::milliseconds(TuningCore::tickIntervalMs),
              Station::Clock::duration::zero());
  }
  // Nothing after close.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * TuningCore::tickIntervalMs));
  EXPECT_EQ(recorder.accesses.size(), traffic.size());
}

TEST(StationTest, AQtPostUnderTheModelLockStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const bool checkingBefore = lockRules::checking();
  lockRules::setChecking(true);
  SimulatedPort port;
  Station station(port);
  QObject target;
  EXPECT_DEATH(
      {
        const std::lock_guard hold(station.model().lock());
        postQueuedCall(&target, [] {});
      },
      "lock rule broken: a Qt event post while the model's lock is held");
  // Outside the lock the call is posted and runs from the event loop.
  bool ran = false;
  postQueuedCall(&target, [&ran] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(runUntil([&] { return ran; }));
  lockRules::setChecking(checkingBefore);
}

}  // namespace
}  // namespace zarrikon

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
