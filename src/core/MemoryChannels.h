#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TuningCore.h"

namespace zarrikon {

// One memory channel: what the operator stored to come back to. Frequencies
// are whole hertz; the mode is one this radio has; the step is one of the
// knob's (TuningCore::tuningStepsHz).
struct MemoryChannel {
  std::string name;
  std::int64_t receiveHz = 0;
  std::int64_t transmitHz = 0;
  TuningCore::Mode mode = TuningCore::Mode::rtty;
  int tuningStepHz = TuningCore::defaultTuningStepHz;
  bool operator==(const MemoryChannel&) const = default;
};

// "CW" or "RTTY".
std::string_view modeName(TuningCore::Mode mode);
// A frequency in hertz as the fields write it in kHz ("14060.5").
std::string kHzFieldText(std::int64_t hertz);

// Why a channel cannot be recalled, in words for the status line; nothing
// when it can. The transmitter must lie inside one of the five bands (which
// the recall selects), the receiver inside its range, and the step must be
// one of the knob's.
std::optional<std::string> recallRefusal(const MemoryChannel& channel);
// The same reason without the channel's name before it.
std::optional<std::string> channelProblem(const MemoryChannel& channel);

// Recalls a channel through the tuning model's commands, exactly as the
// buttons would: the band button when the transmit frequency lies in another
// band, the mode button, then R and X with the channel's frequencies, then the
// tuning step. What the operator is typing stays in the entry, as no recall
// is typed there. The whole recall holds the model's lock, so that no tick
// falls between its loads. Nothing changes when it is refused; the reason is
// given back in words.
std::optional<std::string> recallChannel(TuningCore& core, const MemoryChannel& channel);
// The same, for a caller that already holds the model's lock.
std::optional<std::string> recallChannelLocked(TuningCore& core, const MemoryChannel& channel);

// The radio's present state as a channel named `name`: the numbers the
// receive and transmit fields hold, the mode and the step. Nothing, with the
// reason in `why`, when a field does not hold a frequency a channel can keep.
// Reads the model: the caller holds its lock or takes a snapshot.
std::optional<MemoryChannel> channelOfRadio(const TuningCore::Snapshot& radio, std::string name,
                                            std::string& why);

// The operator's channels, in the order shown. Lines of the file that were
// not channels are kept beside them, to be written back as they stood: each
// travels with the channel that followed it in the file, and passes to the
// next one when that channel is deleted; those after the last channel stay
// at the end.
//
// Each channel has an identity for the run, given when it is stored new or
// read and kept through store over, rename and move: a window that showed a
// channel finds it again after others came or went, or learns that it went.
// It is never written; two lists are equal when their channels and kept
// lines are.
class ChannelList {
 public:
  using Id = std::uint64_t;
  struct Entry {
    MemoryChannel channel;
    std::vector<std::string> keptBefore;
    Id id = 0;
    bool operator==(const Entry& other) const {
      return channel == other.channel && keptBefore == other.keptBefore;
    }
  };

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const MemoryChannel& at(std::size_t index) const { return entries_.at(index).channel; }
  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<std::string>& keptAtEnd() const { return keptAtEnd_; }
  Id idAt(std::size_t index) const { return entries_.at(index).id; }
  // Where the channel of that identity is now; nothing once it was deleted.
  std::optional<std::size_t> indexOf(Id id) const;

  // A new channel at the end; its index.
  std::size_t storeNew(MemoryChannel channel);
  // The frequencies, mode and step of `channel` over those of the channel at
  // `index`, whose name stays. False, and nothing changes, past the end.
  bool storeOver(std::size_t index, const MemoryChannel& channel);
  bool rename(std::size_t index, std::string name);
  bool remove(std::size_t index);
  // The channel at `from` to `to`, the others closing up; false past the end.
  bool move(std::size_t from, std::size_t to);

  // For the file reader: a line kept as it stood, before the next channel.
  void keepLine(std::string line) { pendingKept_.push_back(std::move(line)); }
  // Ends a read: the lines kept after the last channel stay at the end.
  void finishReading();

  bool operator==(const ChannelList& other) const {
    return entries_ == other.entries_ && keptAtEnd_ == other.keptAtEnd_ &&
           pendingKept_ == other.pendingKept_;
  }

 private:
  std::vector<Entry> entries_;
  std::vector<std::string> keptAtEnd_;
  std::vector<std::string> pendingKept_;
  Id nextId_ = 1;
};

}  // namespace zarrikon
