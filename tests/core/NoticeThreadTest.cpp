// The model's notices when commands come from two threads at once: each
// command's notice is told on the thread that ran it, before the command
// returns, never taken by a command of another thread that got the lock
// in between.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"

namespace zarrikon {
namespace {

// The notices told on the calling thread.
thread_local int heardHere = 0;

TEST(NoticeThreadTest, EachCommandIsToldOnItsOwnThreadBeforeItReturns) {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core(port, fields);
  core.addListener([](const TuningCore::Change& change) {
    if (change.fields) ++heardHere;
  });
  // Each thread writes texts of its own, so every command changes the entry.
  // The other thread waits at the lock all along: a notice left pending as
  // the lock is let go would be taken by its next command.
  constexpr int commands = 200000;
  std::atomic<bool> go{false};
  const auto run = [&](char side) {
    while (!go.load()) std::this_thread::yield();
    int missed = 0;
    for (int i = 0; i < commands; ++i) {
      const int before = heardHere;
      core.setEntryText(side + std::to_string(i));
      if (heardHere != before + 1) ++missed;
    }
    return missed;
  };
  int otherMissed = 0;
  std::thread other([&] { otherMissed = run('B'); });
  go = true;
  const int missed = run('A');
  other.join();
  EXPECT_EQ(missed, 0) << "commands whose notice was not told on their own thread";
  EXPECT_EQ(otherMissed, 0) << "commands whose notice was not told on their own thread";
}

}  // namespace
}  // namespace zarrikon
