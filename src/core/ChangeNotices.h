#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace zarrikon {

// The model's listeners and how its notices reach them: the registry, the
// relay that may carry a notice to another thread, and the notice that
// waits for the model's lock to be let go. `Change` is the model's record
// of what changed: a set of flags with any() and merge().
template <typename Change>
class ChangeNotices {
 public:
  using Listener = std::function<void(const Change&)>;
  using ListenerId = int;
  // True when it has taken the notice, to hand to tell() later.
  using Relay = std::function<bool(const Change&)>;

  ListenerId add(Listener listener) {
    const ListenerId id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
  }
  void remove(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }
  void setRelay(Relay relay) { relay_ = std::move(relay); }

  // Under the model's lock: what an outermost command changed, kept until
  // the lock is let go. Notices that meet there are told as one.
  void note(const Change& change) {
    const std::lock_guard queue(mutex_);
    pending_.merge(change);
  }
  // Once the lock is let go: the notice waiting, to the relay or else to
  // the listeners.
  void tellPending() {
    Change change;
    {
      const std::lock_guard queue(mutex_);
      change = std::exchange(pending_, Change{});
    }
    if (!change.any()) return;
    if (relay_ && relay_(change)) return;
    tell(change);
  }
  // Each listener in turn. A listener may add or remove listeners; it works
  // on a copy.
  void tell(const Change& change) {
    const auto listeners = listeners_;
    for (const auto& entry : listeners) entry.second(change);
  }

 private:
  std::vector<std::pair<ListenerId, Listener>> listeners_;
  ListenerId nextId_ = 1;
  Relay relay_;
  // A leaf: taken under the model's lock or without it, nothing under it.
  std::mutex mutex_;
  Change pending_;
};

}  // namespace zarrikon
