/*
 * Builds a recursive mutex, with priority inheritance where init accepts it. On the last release
 * it runs the hook under the lock to take the listeners' notice, and runs that notice after the
 * unlock.
 */
#include "ModelLock.h"

namespace zarrikon {

thread_local int ModelLock::heldHere_ = 0;

ModelLock::ModelLock() {
  pthread_mutexattr_t attributes;
  ::pthread_mutexattr_init(&attributes);
  ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  // If setprotocol fails, inheriting_ is already false and init goes ahead with the attributes as
  // they are; only a failed init after a granted protocol retries without it.
  inheriting_ = ::pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0;
  if (::pthread_mutex_init(&mutex_, &attributes) != 0 && inheriting_) {
    // Without priority inheritance, then.
    inheriting_ = false;
    ::pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
    ::pthread_mutex_init(&mutex_, &attributes);
  }
  ::pthread_mutexattr_destroy(&attributes);
}

ModelLock::~ModelLock() { ::pthread_mutex_destroy(&mutex_); }

void ModelLock::unlock() {
  // An inner release of a recursive hold: the count and the mutex drop one level, the owner stays
  // and no hook runs.
  if (depth_ > 1) {
    --depth_;
    --heldHere_;
    ::pthread_mutex_unlock(&mutex_);
    return;
  }
  // Still held: the hook only takes what waits to be told.
  Telling telling = releaseHook_ ? releaseHook_() : Telling();
  depth_ = 0;
  --heldHere_;
  // The owner is cleared before the mutex is let go, so no other thread can take it while this
  // thread still reads as its holder.
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  ::pthread_mutex_unlock(&mutex_);
  // Runs after the unlock, so the telling may itself take the lock again.
  if (telling) telling();
}

}  // namespace zarrikon
