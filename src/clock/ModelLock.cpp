#include "ModelLock.h"

namespace zarrikon {

ModelLock::ModelLock() {
  pthread_mutexattr_t attributes;
  ::pthread_mutexattr_init(&attributes);
  ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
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
  const bool last = --depth_ == 0;
  if (last) owner_.store(std::thread::id(), std::memory_order_relaxed);
  ::pthread_mutex_unlock(&mutex_);
  if (last && releaseHook_) releaseHook_();
}

}  // namespace zarrikon
