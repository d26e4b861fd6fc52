#pragma once

// Private to the tuning model: the scope of one public command.

#include <cstdint>
#include <optional>
#include <string>

#include "core/TuningCore.h"

namespace zarrikon {

// Every public command opens one; nested commands (a band change runs the
// receive commit) only count. The outermost compares what the listeners care
// about and tells them once.
class TuningCore::Command {
 public:
  explicit Command(TuningCore& core)
      : core_(core),
        outermost_(core.commandDepth_++ == 0),
        band_(core.state_.band),
        mode_(core.state_.mode),
        keySense_(core.state_.keySense),
        scale_(core.state_.scale) {
    if (outermost_) {
      core_.fieldsChanged_ = false;
      core_.ticked_ = false;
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
    if (!change.any()) return;
    // A listener may add or remove listeners; it works on a copy.
    const auto listeners = core_.listeners_;
    for (const auto& entry : listeners) entry.second(change);
  }

 private:
  TuningCore& core_;
  bool outermost_;
  std::int16_t band_;
  std::string mode_;
  std::optional<std::int16_t> keySense_;
  double scale_;
};

}  // namespace zarrikon
