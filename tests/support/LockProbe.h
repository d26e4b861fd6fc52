#pragma once

#include <future>

#include "clock/ModelLock.h"

namespace zarrikon::testing {

// Whether a thread other than the caller can take the lock now.
inline bool freeForAnotherThread(ModelLock& lock) {
  return std::async(std::launch::async,
                    [&lock] {
                      if (!lock.try_lock()) return false;
                      lock.unlock();
                      return true;
                    })
      .get();
}

}  // namespace zarrikon::testing
