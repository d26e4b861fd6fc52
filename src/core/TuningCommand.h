#pragma once

// Private to the tuning model: the scope of one public command.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/TuningCore.h"

namespace zarrikon {

// Every public command opens one; nested commands (a band change runs the
// receive commit) only count. The outermost compares what the listeners care
// about and leaves the notice for the lock's last release. Each holds the
// model's lock from before it reads the state to its end.
class TuningCore::Command {
 public:
  explicit Command(TuningCore& core)
      : hold_(core.lock_),
        core_(core),
        outermost_(core.commandDepth_++ == 0),
        band_(core.state_.band),
        mode_(core.state_.mode),
        keySense_(core.state_.keySense),
        scale_(core.state_.scale),
        tuningStepHz_(core.tuningStepHz_),
        receiveHeld_(core.receiveHeld_),
        transmitHeld_(core.transmitHeld_),
        offsets_(core.offsets_) {
    if (outermost_) {
      core_.offsetRefusal_.reset();
      core_.offsetEnded_.reset();
      core_.fieldsChanged_ = false;
      core_.ticked_ = false;
      core_.startingUp_ = false;
      core_.entryNote_.reset();
    }
  }
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command() {
    --core_.commandDepth_;
    if (!outermost_) return;
    Change change;
    change.fields = core_.fieldsChanged_;
    change.band = core_.state_.band != band_;
    change.mode = core_.state_.mode != mode_;
    change.keyLine = core_.state_.keySense != keySense_;
    change.scale = core_.state_.scale != scale_;
    change.tick = core_.ticked_;
    change.startUp = core_.startingUp_;
    change.tuningStep = core_.tuningStepHz_ != tuningStepHz_;
    change.held = core_.receiveHeld_ != receiveHeld_ || core_.transmitHeld_ != transmitHeld_;
    change.entryNote = std::exchange(core_.entryNote_, std::nullopt);
    change.offsets = core_.offsets_ != offsets_;
    change.offsetRefusal = std::exchange(core_.offsetRefusal_, std::nullopt);
    change.offsetEnded = std::exchange(core_.offsetEnded_, std::nullopt);
    if (change.any()) core_.notices_.note(change);
  }

 private:
  // First, so that it is taken before the state is read and let go last:
  // the notice goes out as it is let go.
  std::lock_guard<ModelLock> hold_;
  TuningCore& core_;
  bool outermost_;
  std::int16_t band_;
  std::string mode_;
  std::optional<std::int16_t> keySense_;
  double scale_;
  int tuningStepHz_;
  std::optional<Held> receiveHeld_;
  std::optional<Held> transmitHeld_;
  Offsets offsets_;
};

}  // namespace zarrikon
