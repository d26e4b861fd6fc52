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

TEST(ModelLockTest, KnowsItsHolderAndRunsTheHookOnceAtTheLastRelease) {
  ModelLock lock;
  // The hook runs while the lock is still held; what it returns, once the
  // lock is free for others, on the same thread.
  std::vector<bool> heldAtHook;
  std::vector<bool> freeAtTelling;
  bool inHook = false;  // the other thread's own release runs the hook too
  lock.setReleaseHook([&]() -> ModelLock::Telling {
    if (inHook) return {};
    heldAtHook.push_back(lock.heldByThisThread());
    return [&] {
      inHook = true;
      freeAtTelling.push_back(testing::freeForAnotherThread(lock) && !lock.heldByThisThread());
      inHook = false;
    };
  });
  EXPECT_FALSE(lock.heldByThisThread());
  lock.lock();
  lock.lock();
  EXPECT_TRUE(lock.heldByThisThread());
  EXPECT_FALSE(std::async(std::launch::async, [&lock] { return lock.heldByThisThread(); }).get());
  lock.unlock();
  EXPECT_TRUE(heldAtHook.empty());  // still held once
  EXPECT_TRUE(lock.heldByThisThread());
  lock.unlock();
  EXPECT_FALSE(lock.heldByThisThread());
  // Once each: the hook under the lock, its telling with the lock free.
  EXPECT_EQ(heldAtHook, std::vector<bool>{true});
  EXPECT_EQ(freeAtTelling, std::vector<bool>{true});
}

TEST(ModelLockTest, InheritsPriority) {
  // glibc on Linux has priority-inheriting mutexes.
  EXPECT_TRUE(ModelLock().priorityInheriting());
}

}  // namespace
}  // namespace zarrikon
