/*
 * Checks, recalls and captures memory channels, and keeps the editable list of them.
 * channelProblem and recallRefusal judge a channel against the bands, the receiver's range and the
 * knob's steps. recallChannelLocked asks for that verdict, and for any offset refusal, before it
 * touches the tuning model; it then drives band, mode, frequencies and step through the model's
 * own commands in that order. channelOfRadio turns a snapshot's field text into whole hertz and
 * refuses whatever a recall would refuse. ChannelList pairs each channel with the non-channel
 * lines read before it and a run-only id: lines gathered in pendingKept_ join the next stored
 * channel, and finishReading moves any left over to the end.
 */
#include "core/MemoryChannels.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "core/Bands.h"
#include "core/FrequencyText.h"
#include "core/RadioState.h"

namespace zarrikon {

std::string_view modeName(TuningCore::Mode mode) {
  return mode == TuningCore::Mode::cw ? modeNameCw : modeNameRtty;
}

// For example, 14060500 Hz gives "14060.5", which is the text the recall hands to the receive and
// transmit commits.
std::string kHzFieldText(std::int64_t hertz) {
  // Every frequency a channel may hold is far below 2^53: the division is
  // exact to the hertz, and plainText writes it without a stray digit.
  return plainText(static_cast<double>(hertz) / 1000.0);
}

namespace {

std::string kHzWords(std::int64_t hertz) { return kHzFieldText(hertz) + " kHz"; }

// Only an exact member of tuningStepsHz passes, found by a linear search.
bool knobStep(int hz) {
  const auto& steps = TuningCore::tuningStepsHz;
  return std::find(steps.begin(), steps.end(), hz) != steps.end();
}

// A field's number in whole hertz, if it holds one a channel can keep.
std::optional<std::int64_t> hertzOfField(const std::string& text) {
  // The field is read as kHz; negative, non-finite or above-highestKHz values are refused here,
  // and the receiver's lower bound is left to recallRefusal. llround keeps the nearest hertz:
  // "14060.0004" gives 14060000.
  const auto kHz = strictNumber(text);
  if (!kHz || !std::isfinite(*kHz) || *kHz < 0.0 || *kHz > TuningCore::highestKHz) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(std::llround(*kHz * 1000.0));
}

}  // namespace

// The checks run in the order transmit band, receive range, step, and only the first that fails is
// reported.
std::optional<std::string> channelProblem(const MemoryChannel& channel) {
  const double transmitKHz = static_cast<double>(channel.transmitHz) / 1000.0;
  if (!bandHolding(transmitKHz)) {
    const auto edge = nearestEdgeText(transmitKHz);
    return "transmit frequency " + kHzWords(channel.transmitHz) +
           " is in none of the bands (17, 20, 30, 40, 80 m)" + (edge ? "; " + *edge : "");
  }
  const double receiveKHz = static_cast<double>(channel.receiveHz) / 1000.0;
  // Both bounds are inclusive, compared in kHz.
  if (receiveKHz < TuningCore::receiveLowestKHz || receiveKHz > TuningCore::highestKHz) {
    return "receive frequency " + kHzWords(channel.receiveHz) + " is outside the receiver's " +
           plainText(TuningCore::receiveLowestKHz) + "-" + plainText(TuningCore::highestKHz) +
           " kHz";
  }
  if (!knobStep(channel.tuningStepHz)) {
    return "tuning step " + std::to_string(channel.tuningStepHz) +
           " Hz is not one of 10, 100, 1000, 10000 Hz";
  }
  return std::nullopt;
}

std::optional<std::string> recallRefusal(const MemoryChannel& channel) {
  auto problem = channelProblem(channel);
  if (!problem) return std::nullopt;
  // An empty name is reported as "the channel" rather than as an empty pair of quotes.
  const std::string label =
      channel.name.empty() ? std::string("the channel") : "channel \"" + channel.name + "\"";
  return label + ": " + *problem;
}

std::optional<std::string> recallChannel(TuningCore& core, const MemoryChannel& channel) {
  // The lock is held across every load of the recall, from the refusal check to the tuning step.
  const std::lock_guard hold(core.lock());
  return recallChannelLocked(core, channel);
}

std::optional<std::string> recallChannelLocked(TuningCore& core, const MemoryChannel& channel) {
  if (auto refusal = recallRefusal(channel)) return refusal;
  // recallRefusal has already required bandHolding for this same transmit kHz, so band holds a
  // value here.
  const auto band = bandHolding(static_cast<double>(channel.transmitHz) / 1000.0);
  const TuningCore::Offsets offsets = core.offsets();
  // With RIT or XIT on, a recall moves both sides and keeps the offset, as
  // the knob does: RIT follows the channel's transmitter, XIT its receiver.
  // Whether that can be is known before the band button: a refusal leaves
  // the radio as it was.
  const bool receiveAnchor = offsets.xitOn;
  // For example, with XIT on and a receive frequency of 7030000 Hz, the anchor is 7030.0 kHz;
  // otherwise it is the transmit frequency.
  const double anchorKHz =
      static_cast<double>(receiveAnchor ? channel.receiveHz : channel.transmitHz) / 1000.0;
  if (offsets.any()) {
    // This check comes before the band button, so a refused recall changes nothing.
    if (auto why = core.keepingOffsetRefusal(receiveAnchor, anchorKHz, band->metres)) return why;
  }
  if (band->metres != core.state().band) {
    // The band button empties the entry; a recall is not typed there.
    const std::string typed = core.entryText();
    core.selectBandKeepingOffset(band->metres);
    core.setEntryText(typed);
  }
  core.setMode(channel.mode);
  if (offsets.any()) {
    // Checked above; the band button keeps the offsets.
    if (auto why = core.moveKeepingOffset(receiveAnchor, anchorKHz)) return why;
  } else {
    // Both are inside the commits' ranges (checked above), so neither refuses.
    core.commitReceive(kHzFieldText(channel.receiveHz));
    core.commitTransmit(kHzFieldText(channel.transmitHz));
  }
  // The step is set last, after both frequencies.
  core.setTuningStepHz(channel.tuningStepHz);
  return std::nullopt;
}

std::optional<MemoryChannel> channelOfRadio(const TuningCore::Snapshot& radio, std::string name,
                                            std::string& why) {
  // Both fields are parsed before either is checked; when both are bad, only the receive field is
  // named.
  const auto receive = hertzOfField(radio.receive);
  const auto transmit = hertzOfField(radio.transmit);
  if (!receive) {
    why = "the receive field does not hold a frequency (\"" + radio.receive + "\")";
    return std::nullopt;
  }
  if (!transmit) {
    why = "the transmit field does not hold a frequency (\"" + radio.transmit + "\")";
    return std::nullopt;
  }
  MemoryChannel channel;
  channel.name = std::move(name);
  channel.receiveHz = *receive;
  channel.transmitHz = *transmit;
  // Any mode other than modeCw is stored as RTTY.
  channel.mode = radio.state.mode == modeCw ? TuningCore::Mode::cw : TuningCore::Mode::rtty;
  channel.tuningStepHz = radio.tuningStepHz;
  // A channel that could not be recalled is not kept either.
  if (auto refusal = recallRefusal(channel)) {
    why = std::move(*refusal);
    return std::nullopt;
  }
  return channel;
}

std::size_t ChannelList::storeNew(MemoryChannel channel) {
  // The channel takes every pending kept line, and exchange leaves pendingKept_ empty; ids start
  // at 1 and are never reused within a run.
  entries_.push_back({std::move(channel), std::exchange(pendingKept_, {}), nextId_++});
  return entries_.size() - 1;
}

std::optional<std::size_t> ChannelList::indexOf(Id id) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [id](const Entry& entry) { return entry.id == id; });
  if (found == entries_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - entries_.begin());
}

bool ChannelList::storeOver(std::size_t index, const MemoryChannel& channel) {
  if (index >= entries_.size()) return false;
  MemoryChannel& old = entries_[index].channel;
  // The name is moved out and put back, so a whole-channel copy replaces everything but the name.
  std::string name = std::move(old.name);
  old = channel;
  old.name = std::move(name);
  return true;
}

bool ChannelList::rename(std::size_t index, std::string name) {
  if (index >= entries_.size()) return false;
  entries_[index].channel.name = std::move(name);
  return true;
}

bool ChannelList::remove(std::size_t index) {
  if (index >= entries_.size()) return false;
  // The removed entry's kept lines go in front of the next entry's, or into keptAtEnd_ after the
  // last one, so their order in the file holds. For example, removing A from A["#x"], B["#y"]
  // leaves B["#x","#y"].
  std::vector<std::string> kept = std::move(entries_[index].keptBefore);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  std::vector<std::string>& next =
      index < entries_.size() ? entries_[index].keptBefore : keptAtEnd_;
  next.insert(next.begin(), std::make_move_iterator(kept.begin()),
              std::make_move_iterator(kept.end()));
  return true;
}

bool ChannelList::move(std::size_t from, std::size_t to) {
  if (from >= entries_.size() || to >= entries_.size()) return false;
  const auto first = entries_.begin();
  // The range [from, to] is rotated left by one. For example, moving 1 to 3 in ABCD gives ACDB.
  // Each Entry carries its kept lines and id with it.
  if (from < to) {
    std::rotate(first + static_cast<std::ptrdiff_t>(from),
                first + static_cast<std::ptrdiff_t>(from) + 1,
                first + static_cast<std::ptrdiff_t>(to) + 1);
  } else if (from > to) {
    // The range [to, from] is rotated right by one. For example, moving 3 to 1 in ABCD gives ADBC.
    std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                first + static_cast<std::ptrdiff_t>(from) + 1);
  }
  return true;
}

void ChannelList::finishReading() {
  // Lines still pending after the last channel are appended here, so they are not attached to a
  // channel stored later.
  keptAtEnd_.insert(keptAtEnd_.end(), std::make_move_iterator(pendingKept_.begin()),
                    std::make_move_iterator(pendingKept_.end()));
  pendingKept_.clear();
}

}  // namespace zarrikon
