#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Bands.h"
#include "net/RigControl.h"

namespace zarrikon::remote {

// The two sides of the radio as the network names them: hamlib's VFOA and
// flrig's A are the receiver, VFOB and B the transmitter.
enum class Side { receiver, transmitter };

// Why a request changed nothing.
enum class Refusal {
  none,
  badValue,      // not a number, not a mode this radio has, not a tuning step
  outsideBand,   // the transmitter would leave the selected band
  outsideRange,  // the receiver cannot tune there
  noBand,        // no band there: past the lowest or the highest, or between bands
  keyLine,       // the key line is the operator's
  readOnly,      // this client may read but not change
  noFrequency,   // the field has never held a number to report
  noChannel,     // no memory channel of that number, or no list
};

// What a request came to: nothing refused, or the refusal and its reason in
// words a client or a log can show.
struct Outcome {
  Refusal refusal = Refusal::none;
  std::string reason;
  bool ok() const { return refusal == Refusal::none; }
};

// One network client's way to the radio, whatever protocol it speaks: what a
// request reads and what it may change, with the band rule and the refusals
// written once. A protocol parses and frames; every decision about the radio
// is made here, and every change goes to the tuning model's commands, so
// that a request moves the radio exactly as the buttons do.
//
// The band rule: nothing from the network puts the transmitter outside the
// band the radio is on. A receive frequency in another band takes that band
// first, as its button would; with split off it moves the transmitter too.
//
// The caller holds the model's lock around a request, reads and changes
// alike, so that no tick falls between its reads and its loads.
class Commands {
 public:
  explicit Commands(RigControl& rig) : rig_(rig), core_(rig.core()) {}

  // The side this client's frequency requests go to when they name none.
  Side selectedSide() const { return selected_; }
  void selectSide(Side side) { selected_ = side; }

  // A read-only client is refused every change.
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool on) { readOnly_ = on; }
  // The refusal a change gets from this client, or none.
  Outcome refuseChange() const;

  // How many changes this client's requests have made: a request that
  // raised it changed the radio.
  long long changes() const { return changes_; }

  // Reads.
  // The side's frequency in kHz as hamlib means it (the VFO, without the
  // RIT or XIT offset: RigControl::receiveDialKHz): the field's number, or
  // the last number it held; nothing before it ever held one.
  std::optional<double> frequencyKHz(Side side) const;
  // "CW" or "RTTY".
  std::string_view modeName() const;
  bool splitOn() const { return rig_.splitOn(); }
  bool keyDown() const;
  int tuningStepHz() const { return core_.tuningStepHz(); }
  bool modeLocked() const { return rig_.modeLocked(); }
  bool linkLost() const { return rig_.linkLost(); }
  int band() const { return core_.state().band; }

  // Changes. Each changes nothing when it is refused.
  // A frequency in hertz, rounded to the whole hertz.
  Outcome setFrequency(Side side, double hertz);
  // "CW" or "RTTY"; while the mode is locked, answered as done and kept.
  Outcome setMode(std::string_view name);
  // Split off copies the receive frequency to the transmitter (X=R), or,
  // when the band does not hold the receiver, the transmit frequency to the
  // receiver (R=X); it is never refused for where the receiver is. With
  // RIT or XIT on it moves nothing.
  Outcome setSplit(bool on);
  // The buttons X=R and <SWAP>.
  Outcome copyReceiveToTransmit();
  Outcome exchange();
  // Notches of the knob on a side (negative: down).
  Outcome tune(Side side, int notches);
  // The next band up or down in frequency, as its button.
  Outcome bandUp();
  Outcome bandDown();
  Outcome setTuningStep(std::int64_t hz);
  // The network neither keys nor releases the key line; off while it is up
  // asks for what holds already and is done.
  Outcome setPtt(bool on);
  Outcome setModeLock(bool on);

  // Memory channels, by number from 0 in the station's list (hamlib's
  // set_mem, get_mem and the memory VFO operations). Without a list every
  // one is refused.
  // The selected channel number; any from 0 up may be selected.
  int memoryChannel() const { return rig_.memoryChannel(); }
  Outcome selectMemoryChannel(std::int64_t number);
  // TO_VFO: the selected channel recalled as its buttons would be pressed
  // (MemoryChannels.h); refused when its transmitter is in no band, so that
  // nothing from the network puts the transmitter outside the band it
  // selects, or when the mode is locked and the channel's differs.
  Outcome recallMemory();
  // FROM_VFO: the radio's state over the selected channel, its name kept; on
  // the number just past the last channel, a new one at the end.
  Outcome storeMemory();
  // MCL: the selected channel deleted; those after it move down one.
  Outcome clearMemory();
  // RIT and XIT, as the knob's model has them (TuningCore::setRit): the
  // offsets in hertz, kept while off, and whether each is on. With one on,
  // a frequency request for either VFO sets the dial (the transmitter with
  // RIT, the receiver with XIT) and the other side follows at the offset;
  // the band rule holds for where the transmitter ends up.
  TuningCore::Offsets offsets() const { return core_.offsets(); }
  Outcome setRit(std::int64_t hz);
  Outcome setXit(std::int64_t hz);
  Outcome ritOn(bool on);
  Outcome xitOn(bool on);

 private:
  // A change made: counted, and nothing refused.
  Outcome changed();
  // The band the radio is on, as the band plan has it.
  BandSpan selectedBand() const;
  // Whether the transmitter may go to this frequency: inside the band.
  Outcome transmitterMayGo(std::optional<double> kHz) const;
  Outcome setTransmitFrequency(const std::string& text);
  Outcome selectBand(std::optional<BandSpan> band);
  // keepOffset: RIT or XIT carried to the new band, rather than ended as
  // by the button.
  void pressBand(int metres, bool keepOffset);
  // RIT/XIT's: the model's answer as an outcome; a frequency request with
  // an offset in force.
  Outcome offsetOutcome(const TuningCore::Refusal& refusal);
  Outcome moveKeepingOffset(double kHz);

  RigControl& rig_;
  TuningCore& core_;
  Side selected_ = Side::receiver;
  bool readOnly_ = false;
  long long changes_ = 0;
};

// The field text of a frequency in hertz: rounded to the whole hertz, then
// the kHz value as plainText writes it (14060000 gives "14060", 7030500.4
// gives "7030.5"). Nothing for a value that is not finite.
std::optional<std::string> fieldTextOfHertz(double hertz);

}  // namespace zarrikon::remote
