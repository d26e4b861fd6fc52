#include "net/RadioCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/FrequencyText.h"
#include "core/MemoryChannels.h"
#include "core/RadioState.h"

namespace zarrikon::remote {

namespace {

std::string kHzText(double kHz) { return plainText(kHz) + " kHz"; }

std::string bandText(const BandSpan& band) {
  return std::to_string(band.metres) + " m (" + plainText(band.lowerKHz) + "-" +
         plainText(band.upperKHz) + " kHz)";
}

Outcome refused(Refusal why, std::string reason) { return {why, std::move(reason)}; }

// A field's number, if it holds a finite one.
std::optional<double> kHzOfText(std::string_view text) {
  const auto kHz = strictNumber(text);
  if (!kHz || !std::isfinite(*kHz)) return std::nullopt;
  return kHz;
}

}  // namespace

std::optional<std::string> fieldTextOfHertz(double hertz) {
  if (!std::isfinite(hertz)) return std::nullopt;
  // Adding 0.0 turns a rounded -0 into 0, so that no field reads "-0".
  return plainText(std::round(hertz) / 1000.0 + 0.0);
}

std::optional<double> Commands::frequencyKHz(Side side) const {
  return side == Side::transmitter ? rig_.transmitDialKHz() : rig_.receiveDialKHz();
}

std::string_view Commands::modeName() const {
  return core_.state().mode == modeCw ? modeNameCw : modeNameRtty;
}

bool Commands::keyDown() const { return core_.keyDown().value_or(false); }

Outcome Commands::refuseChange() const {
  if (readOnly_) return refused(Refusal::readOnly, "this client may only read");
  return {};
}

Outcome Commands::changed() {
  ++changes_;
  return {};
}

BandSpan Commands::selectedBand() const {
  // The state always holds one of the five bands.
  return bandSpan(core_.state().band).value_or(bandsUpward().front());
}

Outcome Commands::transmitterMayGo(std::optional<double> kHz) const {
  if (!kHz) return refused(Refusal::badValue, "no frequency to send the transmitter to");
  auto outside = outsideBandText(core_.state().band, *kHz);
  if (!outside) return {};
  return refused(Refusal::outsideBand, std::move(*outside));
}

Outcome Commands::setTransmitFrequency(const std::string& text) {
  if (Outcome may = transmitterMayGo(kHzOfText(text)); !may.ok()) return may;
  if (!core_.commitTransmit(text)) {
    return refused(Refusal::badValue, "transmitter: " + text + " kHz refused");
  }
  return changed();
}

Outcome Commands::setFrequency(Side side, double hertz) {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  const auto text = fieldTextOfHertz(hertz);
  if (!text) return refused(Refusal::badValue, "not a frequency");
  if (core_.offsets().any()) return moveKeepingOffset(strictNumber(*text).value_or(0.0));
  if (side == Side::transmitter) return setTransmitFrequency(*text);
  const auto kHz = kHzOfText(*text);
  const bool split = rig_.splitOn();
  const auto band = kHz ? bandHolding(*kHz) : std::nullopt;
  if (!split && !band) {
    return refused(Refusal::noBand, kHzText(kHz.value_or(0.0)) +
                                        " is in no band, and with split off the transmitter "
                                        "follows the receiver");
  }
  // Every band lies inside the commits' ranges: after a band change the
  // commit cannot refuse.
  if (band && band->metres != core_.state().band) pressBand(band->metres, false);
  const bool accepted = split ? core_.commitReceive(*text) : core_.commitBoth(*text);
  if (!accepted) {
    return refused(Refusal::outsideRange, "receiver: " + kHzText(kHz.value_or(0.0)) +
                                              " is outside " +
                                              plainText(TuningCore::receiveLowestKHz) + "-" +
                                              plainText(TuningCore::highestKHz) + " kHz");
  }
  return changed();
}

Outcome Commands::setMode(std::string_view name) {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  // As rigctld: a locked mode takes any request and keeps the mode.
  if (rig_.modeLocked()) return {};
  if (name == modeNameCw) {
    core_.setMode(TuningCore::Mode::cw);
  } else if (name == modeNameRtty) {
    core_.setMode(TuningCore::Mode::rtty);
  } else {
    return refused(Refusal::badValue, "mode " + std::string(name) + ": only CW and RTTY");
  }
  return changed();
}

Outcome Commands::setSplit(bool on) {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  if (on) {
    rig_.setSplitFlag(true);
    return changed();
  }
  // Split off always succeeds and leaves the radio in a band. With RIT or
  // XIT on the two VFOs are one already. Else X=R, when the transmitter
  // can follow the receiver; when it cannot (a client took the receiver
  // out of the band while split), R=X: the receiver back to the
  // transmitter, in its band.
  rig_.setSplitFlag(false);
  if (core_.offsets().any()) return changed();
  const auto receive = kHzOfText(core_.receiveText());
  if (receive && transmitterMayGo(receive).ok()) {
    core_.copyReceiveToTransmit();
  } else if (receive && kHzOfText(core_.transmitText())) {
    core_.copyTransmitToReceive();
  }
  return changed();
}

Outcome Commands::copyReceiveToTransmit() {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  if (Outcome may = transmitterMayGo(kHzOfText(core_.receiveText())); !may.ok()) return may;
  core_.copyReceiveToTransmit();
  return changed();
}

Outcome Commands::exchange() {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  if (Outcome may = transmitterMayGo(kHzOfText(core_.receiveText())); !may.ok()) return may;
  core_.exchangeFrequencies();
  return changed();
}

Outcome Commands::tune(Side side, int notches) {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  // In whole hertz, so that a step onto a band edge or a range end lands on
  // it exactly.
  const auto stepped = [&](std::optional<double> now) -> std::optional<double> {
    if (!now) return std::nullopt;
    return (std::round(*now * 1000.0) + static_cast<double>(notches) * core_.tuningStepHz()) /
           1000.0;
  };
  if (const TuningCore::Offsets offsets = core_.offsets(); offsets.any()) {
    // Both sides move: the anchor (the transmitter for RIT, the receiver for
    // XIT) by the steps, the other at the offset from it, as the model
    // places them. The transmitter must stay in the band, the receiver in
    // its range.
    const auto anchor =
        stepped(kHzOfText(offsets.ritOn ? core_.transmitText() : core_.receiveText()));
    const auto atOffset = [&](int hz) -> std::optional<double> {
      if (!anchor) return std::nullopt;
      return (std::round(*anchor * 1000.0) + hz) / 1000.0;
    };
    const auto transmit = offsets.ritOn ? anchor : atOffset(offsets.xitHz);
    const auto receive = offsets.ritOn ? atOffset(offsets.ritHz) : anchor;
    if (Outcome may = transmitterMayGo(transmit); !may.ok()) return may;
    if (!receive || *receive < TuningCore::receiveLowestKHz || *receive > TuningCore::highestKHz) {
      return refused(Refusal::outsideRange, "receiver: " + kHzText(receive.value_or(0.0)) +
                                                " is outside " +
                                                plainText(TuningCore::receiveLowestKHz) + "-" +
                                                plainText(TuningCore::highestKHz) + " kHz");
    }
    if (side == Side::receiver) {
      core_.tuneReceive(notches);
    } else {
      core_.tuneTransmit(notches);
    }
    return changed();
  }
  if (side == Side::receiver) {
    // The receiver's range, as a frequency request has it.
    if (const auto next = stepped(kHzOfText(core_.receiveText()));
        next && (*next < TuningCore::receiveLowestKHz || *next > TuningCore::highestKHz)) {
      return refused(Refusal::outsideRange, "receiver: " + kHzText(*next) + " is outside " +
                                                plainText(TuningCore::receiveLowestKHz) + "-" +
                                                plainText(TuningCore::highestKHz) + " kHz");
    }
    core_.tuneReceive(notches);
    return changed();
  }
  const auto next = stepped(kHzOfText(core_.transmitText()));
  if (Outcome may = transmitterMayGo(next); !may.ok()) return may;
  core_.tuneTransmit(notches);
  return changed();
}

Outcome Commands::bandUp() {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  return selectBand(bandAbove(core_.state().band));
}

Outcome Commands::bandDown() {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  return selectBand(bandBelow(core_.state().band));
}

Outcome Commands::selectBand(std::optional<BandSpan> band) {
  if (!band) return refused(Refusal::noBand, "no band beyond " + bandText(selectedBand()));
  pressBand(band->metres, false);
  return changed();
}

// The band button, with the same port accesses as a click. The click empties
// the entry; what the operator is typing there is given back, as no network
// request touches the entry.
void Commands::pressBand(int metres, bool keepOffset) {
  const std::string typed = core_.entryText();
  if (keepOffset) {
    core_.selectBandKeepingOffset(metres);
  } else {
    core_.selectBand(metres);
  }
  core_.setEntryText(typed);
}

Outcome Commands::setTuningStep(std::int64_t hz) {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  const auto& steps = TuningCore::tuningStepsHz;
  if (std::find(steps.begin(), steps.end(), hz) == steps.end() ||
      !core_.setTuningStepHz(static_cast<int>(hz))) {
    std::string list;
    for (const int step : steps) list += (list.empty() ? "" : ", ") + std::to_string(step);
    return refused(Refusal::badValue,
                   "tuning step " + std::to_string(hz) + " Hz: one of " + list + " Hz");
  }
  return changed();
}

Outcome Commands::setPtt(bool on) {
  if (!on && !keyDown()) return {};
  if (Outcome no = refuseChange(); !no.ok()) return no;
  return refused(Refusal::keyLine, "the key line is the operator's");
}

Outcome Commands::setModeLock(bool on) {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  rig_.setModeLocked(on);
  return changed();
}

// Memory channels.

namespace {

Outcome noList() { return refused(Refusal::noChannel, "this run keeps no memory channels"); }

Outcome noChannel(int number, std::size_t size) {
  return refused(Refusal::noChannel, "no memory channel " + std::to_string(number) +
                                         " (there are " + std::to_string(size) + ")");
}

}  // namespace

Outcome Commands::selectMemoryChannel(std::int64_t number) {
  // The channel number is the rig's, shared by every client: a change.
  if (Outcome no = refuseChange(); !no.ok()) return no;
  if (rig_.memories() == nullptr) return noList();
  if (number < 0 || number > 1'000'000) {
    return refused(Refusal::badValue, "memory channel " + std::to_string(number) + ": 0 up");
  }
  rig_.setMemoryChannel(static_cast<int>(number));
  return {};
}

Outcome Commands::recallMemory() {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  MemoryBook* book = rig_.memories();
  if (book == nullptr) return noList();
  const ChannelList& list = book->channels();
  const auto number = static_cast<std::size_t>(rig_.memoryChannel());
  if (number >= list.size()) return noChannel(rig_.memoryChannel(), list.size());
  const MemoryChannel& channel = list.at(number);
  if (auto why = recallRefusal(channel)) return refused(Refusal::outsideBand, std::move(*why));
  if (rig_.modeLocked() && zarrikon::modeName(channel.mode) != modeName()) {
    return refused(Refusal::badValue, "the mode is locked, and the channel's is " +
                                          std::string(zarrikon::modeName(channel.mode)));
  }
  if (auto why = recallChannelLocked(core_, channel)) {
    return refused(Refusal::outsideBand, std::move(*why));
  }
  return changed();
}

Outcome Commands::storeMemory() {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  MemoryBook* book = rig_.memories();
  if (book == nullptr) return noList();
  ChannelList& list = book->channels();
  const auto number = static_cast<std::size_t>(rig_.memoryChannel());
  if (number > list.size()) return noChannel(rig_.memoryChannel(), list.size());
  std::string why;
  TuningCore::Snapshot radio;
  radio.state = core_.state();
  radio.receive = core_.receiveText();
  radio.transmit = core_.transmitText();
  radio.tuningStepHz = core_.tuningStepHz();
  const auto channel = channelOfRadio(radio, "", why);
  if (!channel) return refused(Refusal::badValue, why);
  if (number == list.size()) {
    MemoryChannel named = *channel;
    named.name = "channel " + std::to_string(number);
    list.storeNew(std::move(named));
  } else {
    list.storeOver(number, *channel);
  }
  rig_.memoriesChanged();
  return changed();
}

Outcome Commands::clearMemory() {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  MemoryBook* book = rig_.memories();
  if (book == nullptr) return noList();
  ChannelList& list = book->channels();
  const auto number = static_cast<std::size_t>(rig_.memoryChannel());
  if (number >= list.size()) return noChannel(rig_.memoryChannel(), list.size());
  list.remove(number);
  rig_.memoriesChanged();
  return changed();
}

// RIT and XIT.

Outcome Commands::offsetOutcome(const TuningCore::Refusal& refusal) {
  if (!refusal) return changed();
  // The model says why in words; the kind follows from which side it names.
  const std::string& why = *refusal;
  if (why.starts_with("transmitter:")) return refused(Refusal::outsideBand, why);
  if (why.starts_with("receiver:")) return refused(Refusal::outsideRange, why);
  return refused(Refusal::badValue, why);
}

Outcome Commands::setRit(std::int64_t hz) {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  if (std::abs(hz) > TuningCore::offsetLimitHz) {
    return refused(Refusal::badValue,
                   "RIT " + std::to_string(hz) + " Hz: -9990 to +9990 Hz in 10 Hz steps");
  }
  return offsetOutcome(core_.setRitHz(static_cast<int>(hz)));
}

Outcome Commands::setXit(std::int64_t hz) {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  if (std::abs(hz) > TuningCore::offsetLimitHz) {
    return refused(Refusal::badValue,
                   "XIT " + std::to_string(hz) + " Hz: -9990 to +9990 Hz in 10 Hz steps");
  }
  return offsetOutcome(core_.setXitHz(static_cast<int>(hz)));
}

Outcome Commands::ritOn(bool on) {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  return offsetOutcome(core_.setRit(on));
}

Outcome Commands::xitOn(bool on) {
  if (Outcome no = refuseChange(); !no.ok()) return no;
  return offsetOutcome(core_.setXit(on));
}

Outcome Commands::moveKeepingOffset(double kHz) {
  // The frequency is the dial, as hamlib means it whichever VFO is named:
  // the transmitter with RIT on, the receiver with XIT on; the other side
  // follows at the offset. In whole hertz, as the model reckons it.
  const TuningCore::Offsets offsets = core_.offsets();
  const double hz = std::round(kHz * 1000.0);
  const double txKHz = (offsets.xitOn ? hz + offsets.xitHz : hz) / 1000.0;
  // A transmit frequency in another band takes that band first, as its
  // button would, keeping the offset; in none, nothing moves.
  const auto band = bandHolding(txKHz);
  if (!band) {
    return refused(Refusal::outsideBand, "transmitter: " + kHzText(txKHz) +
                                             " is in no band, and with RIT or XIT on it "
                                             "follows the dial");
  }
  if (band->metres != core_.state().band) pressBand(band->metres, true);
  return offsetOutcome(core_.moveKeepingOffset(offsets.xitOn, kHz));
}

}  // namespace zarrikon::remote
