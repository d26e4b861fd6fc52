// The lock rules' checks: a stderr write under a model lock stops the
// program, naming what broke the rule; outside the lock, or with the checks
// off, the write goes through.

#include "clock/LockRules.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "clock/ModelLock.h"

namespace zarrikon {
namespace {

class LockRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    lockRules::setChecking(true);
  }
  void TearDown() override { lockRules::setChecking(checkingBefore_); }

 private:
  bool checkingBefore_ = lockRules::checking();
};

TEST_F(LockRulesTest, CountsEveryModelLockTheThreadHolds) {
  ModelLock first;
  ModelLock second;
  EXPECT_FALSE(ModelLock::anyHeldByThisThread());
  {
    const std::lock_guard outer(first);
    const std::lock_guard again(first);
    const std::lock_guard other(second);
    EXPECT_TRUE(ModelLock::anyHeldByThisThread());
    // Another thread holds none.
    EXPECT_FALSE(
        std::async(std::launch::async, [] { return ModelLock::anyHeldByThisThread(); }).get());
  }
  EXPECT_FALSE(ModelLock::anyHeldByThisThread());
  // The release hook runs under the lock, what it hands back after it.
  bool heldInHook = false;
  bool heldInTelling = true;
  first.setReleaseHook([&]() -> ModelLock::Telling {
    heldInHook = ModelLock::anyHeldByThisThread();
    return [&] { heldInTelling = ModelLock::anyHeldByThisThread(); };
  });
  first.lock();
  first.unlock();
  EXPECT_TRUE(heldInHook);
  EXPECT_FALSE(heldInTelling);
}

TEST_F(LockRulesTest, AStderrWriteUnderTheLockStopsTheProgram) {
  ModelLock lock;
  const auto writeUnder = [&lock](bool nested) {
    const std::lock_guard hold(lock);
    if (nested) {
      const std::lock_guard again(lock);
    }
    writeStderrLine("written under the lock");
  };
  EXPECT_DEATH(writeUnder(false),
               "lock rule broken: a stderr write while the model's lock is held");
  // Still held after a nested hold ends.
  EXPECT_DEATH(writeUnder(true), "lock rule broken: a stderr write");
  EXPECT_DEATH(
      {
        const std::lock_guard hold(lock);
        writeStderr("raw text\n");
      },
      "lock rule broken: a stderr write");
}

TEST_F(LockRulesTest, OutsideTheLockOrWithTheChecksOffTheWriteGoesThrough) {
  ModelLock lock;
  // The child writes its line and ends normally.
  EXPECT_EXIT(
      {
        { const std::lock_guard hold(lock); }
        writeStderrLine("after the lock");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "zarrikon: after the lock");
  EXPECT_EXIT(
      {
        lockRules::setChecking(false);
        const std::lock_guard hold(lock);
        writeStderrLine("unchecked");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "zarrikon: unchecked");
}

}  // namespace
}  // namespace zarrikon
