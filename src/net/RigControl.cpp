#include "net/RigControl.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/FrequencyText.h"

namespace zarrikon::remote {

namespace {

// A field's number, if it holds a finite one.
std::optional<double> numberOf(std::string_view text) {
  const auto value = strictNumber(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

RigControl::RigControl(TuningCore& core, std::string info) : core_(core), info_(std::move(info)) {
  noteFields();
  listener_ = core_.addListener([this](const TuningCore::Change& change) {
    if (change.fields) noteFields();
  });
}

RigControl::~RigControl() { core_.removeListener(listener_); }

void RigControl::noteFields() {
  // A notice may come from the tick's own thread, through the event loop.
  const TuningCore::Snapshot now = core_.snapshot();
  if (const auto rx = numberOf(now.receive)) lastReceiveKHz_ = rx;
  if (const auto tx = numberOf(now.transmit)) lastTransmitKHz_ = tx;
}

std::optional<double> RigControl::receiveKHz() const {
  const auto now = numberOf(core_.receiveText());
  return now ? now : lastReceiveKHz_;
}

std::optional<double> RigControl::transmitKHz() const {
  const auto now = numberOf(core_.transmitText());
  return now ? now : lastTransmitKHz_;
}

namespace {

std::optional<double> withoutOffset(std::optional<double> kHz, bool on, int hz) {
  if (!kHz || !on) return kHz;
  // In whole hertz, as the model placed the side.
  return (std::round(*kHz * 1000.0) - hz) / 1000.0;
}

}  // namespace

std::optional<double> RigControl::receiveDialKHz() const {
  const TuningCore::Offsets offsets = core_.offsets();
  return withoutOffset(receiveKHz(), offsets.ritOn, offsets.ritHz);
}

std::optional<double> RigControl::transmitDialKHz() const {
  const TuningCore::Offsets offsets = core_.offsets();
  return withoutOffset(transmitKHz(), offsets.xitOn, offsets.xitHz);
}

bool RigControl::splitOn() const { return splitFlag_ || receiveDialKHz() != transmitDialKHz(); }

bool RigControl::saveMemories() {
  if (memories_ == nullptr) return true;
  const bool changedByRequest = std::exchange(memoriesChangedByRequest_, false);
  const auto now = std::chrono::steady_clock::now();
  // After a failure, a request that changed nothing does not rebuild and
  // write the whole list again before the back-off has passed.
  if (!changedByRequest && saveFailure_ &&
      now - lastSaveTry_ < std::chrono::milliseconds(saveBackOffMs)) {
    return true;
  }
  if (!changedByRequest && !saveFailure_ && !memories_->due()) return true;
  lastSaveTry_ = now;
  ++saveTries_;
  std::string error;
  if (memories_->flush(error)) {
    if (saveFailure_) say("memories saved again");
    saveFailure_.reset();
    return true;
  }
  if (error != saveFailure_) say(error);
  saveFailure_ = error;
  return !changedByRequest;
}

void RigControl::say(const std::string& text) const {
  if (notice_) {
    notice_(text);
  } else {
    std::fprintf(stderr, "zarrikon: %s\n", text.c_str());
  }
}

}  // namespace zarrikon::remote
