#include "clock/ModelLock.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include "support/LockProbe.h"

namespace zarrikon {
namespace {

TEST(ModelLockTest, TheHolderTakesItAgainAndOthersWaitUntilTheLastRelease) {
  ModelLock lock;
  EXPECT_TRUE(testing::freeForAnotherThread(lock));
  {
    const std::lock_guard command(lock);
    // A command that runs another takes the lock again.
    const std::lock_guard nested(lock);
    EXPECT_FALSE(testing::freeForAnotherThread(lock));
  }
  EXPECT_TRUE(testing::freeForAnotherThread(lock));

  lock.lock();
  lock.lock();
  lock.unlock();
  EXPECT_FALSE(testing::freeForAnotherThread(lock));  // still held once
  lock.unlock();
  EXPECT_TRUE(testing::freeForAnotherThread(lock));
}

TEST(ModelLockTest, KnowsItsHolderAndRunsTheHookOnceLetGoForTheLastTime) {
  ModelLock lock;
  std::vector<bool> freeAtHook;
  bool inHook = false;  // the other thread's own release runs the hook too
  lock.setReleaseHook([&] {
    if (std::exchange(inHook, true)) return;
    freeAtHook.push_back(testing::freeForAnotherThread(lock));
    inHook = false;
  });
  EXPECT_FALSE(lock.heldByThisThread());
  lock.lock();
  lock.lock();
  EXPECT_TRUE(lock.heldByThisThread());
  EXPECT_FALSE(std::async(std::launch::async, [&lock] { return lock.heldByThisThread(); }).get());
  lock.unlock();
  EXPECT_TRUE(freeAtHook.empty());  // still held once
  EXPECT_TRUE(lock.heldByThisThread());
  lock.unlock();
  EXPECT_FALSE(lock.heldByThisThread());
  // Once, with the lock free for others.
  EXPECT_EQ(freeAtHook, std::vector<bool>{true});
}

TEST(ModelLockTest, InheritsPriority) {
  // glibc on Linux has priority-inheriting mutexes.
  EXPECT_TRUE(ModelLock().priorityInheriting());
}

}  // namespace
}  // namespace zarrikon
