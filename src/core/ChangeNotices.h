#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace zarrikon {

// The model's listeners and how its notices reach them: the registry, the
// relay that may carry a notice to another thread, and the notice that
// waits for the model's lock to be let go, taken under it by the thread
// that lets it go. `Change` is the model's record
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
  void note(const Change& change) { pending_.merge(change); }
  // Under the model's lock, at its last release: the notice waiting, taken
  // by the thread that lets the lock go, for pass().
  Change takePending() { return std::exchange(pending_, Change{}); }
  // Once the lock is let go: a notice taken, to the relay or else to the
  // listeners.
  void pass(const Change& change) {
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
  // Under the model's lock.
  Change pending_;
};

}  // namespace zarrikon
