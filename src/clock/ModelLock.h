#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <thread>

namespace zarrikon {

// The one lock around the radio's model when the tick runs on a thread of its
// own: the tick takes it for its whole run, and so does every command, so
// that a command never falls between a tick's loads nor a tick inside a
// command. Recursive, as a command may run another. Priority-inheriting
// where the system has it: a tick at real-time priority that waits for a
// command lends the command's thread its priority, so that a busy process
// of normal priority does not hold the tick up behind the command. (It can
// still be held up by a holder that blocks: hence the rules below.)
//
// Who takes it: the tick (Station::tickAt, on the tick's thread), every
// command of the model (on the thread that calls it: the event thread for
// the windows and the rigctld server, any thread in tests), and front ends
// that copy what they show (TuningCore::snapshot) or read and then command
// (a rigctld request).
//
// Rules for every holder:
// - Order: the model's lock first, then, inside port accesses, the trace
//   buffer's lock (FileTraceSink); never the other way round. That one is a
//   leaf: nothing is taken under it and nothing under it calls out.
// - Nothing that can block runs under it: no write to stderr or a file, no
//   window work, no Qt event post, no waiting for another thread (stderr
//   writes and the program's posts are checked: LockRules.h). Messages raised inside a
//   port access (a trace stop, a failed port) are handed to a queue and
//   written by the event thread, which holds no lock then.
// - Listeners hear of a change after the lock is let go (the release hook
//   below), on the thread that let it go, and take it again, briefly, for
//   what they read.
// - Station::close() joins the tick's thread, which may be waiting for this
//   lock: it refuses to run on a thread that holds it.
//
// A BasicLockable: use it with std::lock_guard or std::unique_lock.
class ModelLock {
 public:
  ModelLock();
  ~ModelLock();
  ModelLock(const ModelLock&) = delete;
  ModelLock& operator=(const ModelLock&) = delete;

  void lock() {
    ::pthread_mutex_lock(&mutex_);
    taken();
  }
  bool try_lock() {
    if (::pthread_mutex_trylock(&mutex_) != 0) return false;
    taken();
    return true;
  }
  // The last release runs the release hook, once the lock is let go.
  void unlock();

  // Whether the calling thread holds any model lock (for the rule checks,
  // LockRules.h).
  static bool anyHeldByThisThread() { return heldHere_ > 0; }

  // Whether the calling thread holds the lock.
  bool heldByThisThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

  // At the last release the hook runs while the lock is still held, and
  // takes what is to be told; what it returns runs on the same thread once
  // the lock is let go: where the model tells its listeners. Taken under the
  // lock, a command's notice cannot be picked up by another thread that
  // takes the lock in between, and told a pass later, after later notices.
  // Set before other threads use the lock.
  using Telling = std::function<void()>;
  using ReleaseHook = std::function<Telling()>;
  void setReleaseHook(ReleaseHook hook) { releaseHook_ = std::move(hook); }

  // Whether the holder inherits a waiter's priority.
  bool priorityInheriting() const { return inheriting_; }

 private:
  void taken() {
    ++heldHere_;
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }

  // How many times the calling thread holds model locks, over all of them.
  static thread_local int heldHere_;

  pthread_mutex_t mutex_;
  bool inheriting_ = false;
  int depth_ = 0;  // the holder's own count; under the lock
  // The holder, or no thread. Only the holder writes it; another thread
  // reading it sees either no thread or a thread not its own.
  std::atomic<std::thread::id> owner_{};
  ReleaseHook releaseHook_;
};

}  // namespace zarrikon
