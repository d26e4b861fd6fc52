#pragma once

#include <pthread.h>

namespace zarrikon {

// The one lock around the radio's model when the tick runs on a thread of its
// own: the tick takes it for its whole run, and so does every command, so
// that a command never falls between a tick's loads nor a tick inside a
// command. Recursive, as a command may run another. Priority-inheriting
// where the system has it: a tick at real-time priority that waits for a
// command lends the command's thread its priority, so that no busy process
// of normal priority can hold the tick up behind it.
//
// A BasicLockable: use it with std::lock_guard or std::unique_lock.
class ModelLock {
 public:
  ModelLock();
  ~ModelLock();
  ModelLock(const ModelLock&) = delete;
  ModelLock& operator=(const ModelLock&) = delete;

  void lock() { ::pthread_mutex_lock(&mutex_); }
  void unlock() { ::pthread_mutex_unlock(&mutex_); }
  bool try_lock() { return ::pthread_mutex_trylock(&mutex_) == 0; }

  // Whether the holder inherits a waiter's priority.
  bool priorityInheriting() const { return inheriting_; }

 private:
  pthread_mutex_t mutex_;
  bool inheriting_ = false;
};

}  // namespace zarrikon
