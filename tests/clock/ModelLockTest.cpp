#include "clock/ModelLock.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace zarrikon {
namespace {

// Whether another thread can take the lock now.
bool freeForAnotherThread(ModelLock& lock) {
  return std::async(std::launch::async,
                    [&lock] {
                      if (!lock.try_lock()) return false;
                      lock.unlock();
                      return true;
                    })
      .get();
}

TEST(ModelLockTest, TheHolderTakesItAgainAndOthersWaitUntilTheLastRelease) {
  ModelLock lock;
  EXPECT_TRUE(freeForAnotherThread(lock));
  {
    const std::lock_guard command(lock);
    // A command that runs another takes the lock again.
    const std::lock_guard nested(lock);
    EXPECT_FALSE(freeForAnotherThread(lock));
  }
  EXPECT_TRUE(freeForAnotherThread(lock));

  lock.lock();
  lock.lock();
  lock.unlock();
  EXPECT_FALSE(freeForAnotherThread(lock));  // still held once
  lock.unlock();
  EXPECT_TRUE(freeForAnotherThread(lock));
}

TEST(ModelLockTest, InheritsPriority) {
  // glibc on Linux has priority-inheriting mutexes.
  EXPECT_TRUE(ModelLock().priorityInheriting());
}

}  // namespace
}  // namespace zarrikon
