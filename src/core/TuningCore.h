#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clock/ModelLock.h"
#include "core/BandPlan.h"
#include "core/BandStacks.h"
#include "core/ChangeNotices.h"
#include "core/FieldTexts.h"
#include "core/RadioState.h"
#include "port/Port.h"

namespace zarrikon {

class Synthesizer;

// The tuning model: the one way in for every front end (the window, the
// network server, tests). It owns the radio state, computes every tuning word
// and alone talks to the synthesizer, through the port it is given. The
// frequencies live only as the three field texts; front ends read them here
// and learn of every change through the listeners. Each command is named for
// what the radio does; the window's table maps its controls onto them.
//
// A strict read of a field that does not hold a number stops the operation at
// that read: nothing more is loaded, no field changes, and it returns
// normally. The tick reads the field again 100 ms later. The tick and the
// mode buttons go one step further: rather than leave that side on whatever
// its register last got (the RTTY shift, after a key-down), they load the
// last word it was tuned to again; see receiveHeld().
class TuningCore {
 public:
  TuningCore(Port& port, FieldTexts& fields);
  TuningCore(const TuningCore&) = delete;
  TuningCore& operator=(const TuningCore&) = delete;

  static constexpr int tickIntervalMs = 100;

  // Why a command that reads the entry (R, X, X,R and the four steps)
  // changed nothing, or read less than was typed. Words only: the command
  // loads and writes exactly what it would without them.
  struct EntryNote {
    enum class Why {
      empty,              // nothing typed
      notANumber,         // the text does not start with a number
      outOfRange,         // outside lowestKHz..highestKHz
      finerThanOneHertz,  // more decimals than whole hertz
      decimalComma,       // a comma where the point belongs: read up to it
      trailingText,       // something after the number: read up to it
    };
    enum class Command { receive, transmit, both, stepReceive, stepTransmit };
    Command command = Command::receive;
    Why why = Why::empty;
    bool refused = false;  // true: nothing loaded, the entry emptied
    double readKHz = 0.0;  // what the command read from the text
    // The range the command takes, in kHz; the receive step takes more
    // than its lowest, not the lowest itself.
    double lowestKHz = 0.0;
    double highestKHz = 0.0;
    bool lowestExcluded = false;
    bool operator==(const EntryNote&) const = default;
  };

  // What one command or tick changed. Listeners run after the outermost
  // command has run to its end and the model's lock is let go, never in the
  // middle of one. A tick is always announced, so that whoever watches the
  // loads sees each tick's, even when it only loaded the registers again
  // (a relay may hold back the ticks that change nothing it passes on).
  struct Change {
    bool fields = false;  // any of the three texts
    bool band = false;
    bool mode = false;
    bool keyLine = false;  // the last key-line reading
    bool scale = false;    // a calibration step or a band change
    bool tick = false;     // the notice ends a tick
    bool startUp = false;  // the notice ends the start-up
    bool tuningStep = false;
    bool held = false;  // a side began or ended being held, or moved
    std::optional<EntryNote> entryNote = std::nullopt;
    bool offsets = false;  // RIT or XIT: switched, or its offset changed
    // Why a RIT/XIT command or a transceive notch changed nothing.
    std::optional<std::string> offsetRefusal = std::nullopt;
    // Which command switched RIT or XIT off by setting a side itself.
    std::optional<std::string> offsetEnded = std::nullopt;
    bool any() const {
      return fields || band || mode || keyLine || scale || tick || startUp || tuningStep || held ||
             entryNote.has_value() || offsets || offsetRefusal.has_value() ||
             offsetEnded.has_value();
    }
    // Notices that meet before the lock is let go are told as one.
    void merge(const Change& other) {
      fields |= other.fields;
      band |= other.band;
      mode |= other.mode;
      keyLine |= other.keyLine;
      scale |= other.scale;
      tick |= other.tick;
      startUp |= other.startUp;
      tuningStep |= other.tuningStep;
      held |= other.held;
      if (other.entryNote) entryNote = other.entryNote;
      offsets |= other.offsets;
      if (other.offsetRefusal) offsetRefusal = other.offsetRefusal;
      if (other.offsetEnded) offsetEnded = other.offsetEnded;
    }
  };
  using Listener = ChangeNotices<Change>::Listener;
  using ListenerId = ChangeNotices<Change>::ListenerId;
  ListenerId addListener(Listener listener) { return notices_.add(std::move(listener)); }
  void removeListener(ListenerId id) { notices_.remove(id); }

  // What the radio tunes, in kHz, for front ends that describe it to others:
  // the receiver's range (the transmitter's starts at 0; each band's edges
  // are the plan in force's, BandPlan.h).
  static constexpr double receiveLowestKHz = 400.0;
  static constexpr double highestKHz = 30000.0;
  // The one lock around the model (its rules are in ModelLock.h): every
  // command and every tick holds it from its start to its end, so that when
  // the tick runs on a thread of its own a command never falls between a
  // tick's loads, nor a tick inside a command. Whoever reads the model
  // outside a command (a request that reads and then commands, a view
  // copying what it shows) takes it too. The notice of what changed goes
  // out when the lock is let go for the last time, from the thread that
  // lets it go: a command run under a front end's own hold is announced
  // when that hold ends. Notices that meet there are told as one.
  ModelLock& lock() const { return lock_; }
  // Where the notices go. Without a relay, listeners hear at once, on the
  // thread that let the lock go. A relay that returns true has taken the
  // notice, to hand to tellListeners() later, on the listeners' own thread:
  // how a tick on a thread of its own reaches front ends through their event
  // loop. Either way no listener runs under the lock; each takes it for what
  // it reads, and paints outside it.
  using Relay = ChangeNotices<Change>::Relay;
  void setRelay(Relay relay) { notices_.setRelay(std::move(relay)); }
  void tellListeners(const Change& change) { notices_.tell(change); }

  // RIT and XIT: the offset of the receiver from the transmitter (RIT) or
  // of the transmitter from the receiver (XIT), in hertz, and whether it is
  // in force. One at a time: each side is the other's anchor.
  struct Offsets {
    bool ritOn = false;
    int ritHz = 0;
    bool xitOn = false;
    int xitHz = 0;
    bool any() const { return ritOn || xitOn; }
    bool operator==(const Offsets&) const = default;
  };
  static constexpr int offsetLimitHz = 9990;
  static constexpr int offsetStepHz = 10;

  // A side held on its last word: see receiveHeld().
  struct Held {
    double kHz = 0.0;  // the frequency the held word was computed for
    bool operator==(const Held&) const = default;
  };

  // What a front end shows, copied at one moment: the one way the window,
  // the status line, the monitor, the settings and the rigctld server read
  // the model outside a command. snapshot() takes the lock for the copy
  // (from any thread, with or without the lock held); snapshotWith() also
  // runs `alsoUnderTheLock` in the same hold, for what is kept beside the
  // model under its lock (the link tap's record).
  struct Snapshot {
    RadioState state;
    std::string entry;
    std::string receive;
    std::string transmit;
    std::optional<bool> keyDown;
    int tuningStepHz = defaultTuningStepHz;
    std::optional<Held> receiveHeld;
    std::optional<Held> transmitHeld;
    // The frequency the transmitter was last loaded for: see
    // transmitTunedKHz().
    std::optional<double> transmitTunedKHz;
    Offsets offsets;
  };
  Snapshot snapshot() const {
    return snapshotWith([] {});
  }
  template <typename Also>
  Snapshot snapshotWith(Also&& alsoUnderTheLock) const {
    const std::lock_guard hold(lock_);
    Snapshot copy{state_,        entryText(),  receiveText(), transmitText(),     keyDown(),
                  tuningStepHz_, receiveHeld_, transmitHeld_, transmitTunedKHz(), offsets_};
    alsoUnderTheLock();
    return copy;
  }

  // What front ends read, under the lock.
  const RadioState& state() const { return state_; }
  std::string entryText() const { return fields_.entryText(); }
  std::string receiveText() const { return fields_.receiveText(); }
  std::string transmitText() const { return fields_.transmitText(); }
  // The last key-line reading: true for key down; nothing before the first.
  std::optional<bool> keyDown() const;

  // When the field that the key state calls for does not hold a number, the
  // tick loads that side's last word again, bit for bit: the receiver stays
  // where it last was (its last word other than the RTTY shift, which is
  // the transmitter's), the transmitter too, and in RTTY with the key down
  // the receive register gets the shift of the held transmit word. A side
  // stays held from the tick that found its field unreadable until a tick
  // reads it, or a command or the operator writes a number into it.
  // (Held is declared with the snapshot, above.)
  std::optional<Held> receiveHeld() const { return receiveHeld_; }
  std::optional<Held> transmitHeld() const { return transmitHeld_; }
  // The frequency the transmitter was last loaded for, whatever its field
  // says now: X with "14030,5" loads 14030 and leaves the text as typed.
  std::optional<double> transmitTunedKHz() const {
    return lastTransmit_ ? std::optional<double>(lastTransmit_->kHz) : std::nullopt;
  }

  // The operator's own typing into a field: the text is kept as typed and
  // nothing is loaded; the tick takes the receive and transmit texts from
  // there.
  void setEntryText(std::string_view text);
  void setReceiveText(std::string_view text);
  void setTransmitText(std::string_view text);

  // The start-up sequence; whoever owns the radio's time runs it once, then
  // the tick every tickIntervalMs.
  void startUp();

  // Commit the entry to the receiver (400..30000 kHz) or the transmitter
  // (0..30000 kHz), whole hertz only; the entry is empty afterwards.
  void commitEntryToReceive();
  void commitEntryToTransmit();
  // Load the register(s) for the entry text; receiveSide tells whether the
  // command in progress is a receive-side one.
  void applyEntry(bool receiveSide);

  // The same commits for a text given by another front end: the checks,
  // readings and loads of R, X and X,R on that text, leaving the entry field
  // alone. True when the text was accepted.
  bool commitReceive(std::string_view text);
  bool commitTransmit(std::string_view text);
  bool commitBoth(std::string_view text);

  // Set the mode, then the mode line for the key line and load what the key
  // state calls for from the fields. The tick does the same for the current
  // mode, every tickIntervalMs.
  enum class Mode { cw, rtty };
  void setMode(Mode mode);
  void tick();
  // The device under the registers came back after it was lost: both
  // registers again from the fields, receive then transmit (the tick that
  // follows loads what the key calls for, as ever). Whatever a lost load
  // had left half-sent is overwritten.
  void reloadRegisters();

  // A band in metres: its row of the band table, then the band setup; a band
  // without a row changes nothing. The band button ends RIT or XIT, as every
  // command that sets a side itself does (see setRit); a recall or a
  // frequency from the network that takes another band keeps it, applied
  // again from the new band's home frequency.
  void selectBand(int band);
  void selectBandKeepingOffset(int band);
  void bandSetup();
  // Home frequency of the band and mode to the receiver / the transmitter.
  void receiveOnHomeFrequency();
  void transmitOnHomeFrequency();

  // One calibration step, given the text of the selected list entry. The
  // trimmed scale is also kept as the band's own.
  void calibrate(std::string_view selectedEntry);

  // Each band's scale, as the last trim on that band left it (the band
  // table's until then). Whether a band selection brings it back is the
  // front end's choice: by default a band starts from the band table's scale,
  // its trim dropped, as the radio always did; with keepBandScales(true)
  // (--remember) it starts from its own.
  void keepBandScales(bool keep);
  std::optional<double> bandScale(int band) const;
  // Sets a band's own scale; the band in use takes it at its next selection
  // (a band setup), not before. False, and nothing changes, for a band
  // without a row or a scale that is not a positive finite number.
  bool setBandScale(int band, double scale);

  // Keypad: a digit or the point to the end of the entry text.
  void appendToEntry(char key);
  // Text typed elsewhere than in the entry field, to the end of the entry
  // text as typed.
  void appendToEntry(std::string_view typed);
  void clearEntry();
  // Combined entry: combinedMinKHz..combinedMaxKHz to receiver and
  // transmitter at once; the entry is empty afterwards.
  void commitEntryToBoth();
  static constexpr double combinedMinKHz = 1.0;
  static constexpr double combinedMaxKHz = 25000.0;

  // Steps by the entry, in kHz: receive 0 < d <= 100 and whole hertz only,
  // transmit 0 <= d <= 100. The entry is kept after a step so that it can be
  // repeated, and emptied when the step is refused. They stop before loading
  // when a field's value is so large that the word or the new value overflows.
  void stepReceiveUp();
  void stepReceiveDown();
  void stepTransmitUp();
  void stepTransmitDown();

  // The tuning knob. One notch steps a side by the tuning step exactly as
  // RU/RD (receive) or XU/XD (transmit) would with the step, in kHz, in the
  // entry; the entry keeps what it held. Positive notches step up, negative
  // down, one step command each.
  static constexpr std::array<int, 4> tuningStepsHz{10, 100, 1000, 10000};
  static constexpr int defaultTuningStepHz = 100;
  int tuningStepHz() const { return tuningStepHz_; }
  // False, and nothing changes, for a step that is not one of tuningStepsHz.
  bool setTuningStepHz(int hz);
  void tuneReceive(int notches);
  void tuneTransmit(int notches);
  // Ctrl+wheel: both sides by the tuning step per notch, each as its own
  // notch would move it; with RIT or XIT on, as a transceive notch.
  void tuneBoth(int notches);

  // RIT and XIT. Each returns why it changed nothing, or nothing when done.
  // An offset is -offsetLimitHz..offsetLimitHz in steps of offsetStepHz; it
  // may be set while off and takes effect when switched on. On, the side
  // that follows is put at its anchor plus the offset (RIT: the receiver
  // from the transmit field; XIT: the transmitter from the receive field);
  // off puts it back where it was before the offset went on when the anchor
  // has not moved since (a split survives), else on its anchor. The
  // transmitter never leaves the band the radio is on, XIT included: a
  // placement that would is refused. With either on, a knob notch on either
  // side and moveKeepingOffset() move both sides and keep the offset
  // ("transceive"). Every command that sets a side itself (R, X, X,R, the
  // steps, the copies, the exchange, the band buttons and stacks, the
  // presets, a text typed into a field) first switches the offset off,
  // moving nothing, and then does what it always does: the fields then
  // differ by the offset exactly while one is on.
  Offsets offsets() const { return offsets_; }
  using Refusal = std::optional<std::string>;
  Refusal setRitHz(int hz);
  Refusal setXitHz(int hz);
  Refusal setRit(bool on);
  Refusal setXit(bool on);
  // The named side to kHz and the other at the offset in force (both to kHz
  // with none on). Refused when either side could not go there.
  Refusal moveKeepingOffset(bool receiveSide, double kHz);
  // Why moveKeepingOffset() would be refused once the radio is on `band`,
  // changing nothing: for a caller that must know before it changes the
  // band (a memory recall).
  Refusal keepingOffsetRefusal(bool receiveSide, double kHz, int band) const;

  // Exchange and copies; the copy to the receiver applies as a receive-side
  // command and gives the entry back its text afterwards.
  void exchangeFrequencies();
  void copyTransmitToReceive();
  void copyReceiveToTransmit();

  // Presets by band. The band edges commit to the transmitter and leave the
  // entry empty; the stations apply to the receiver and leave their text in
  // the entry; the beacons load the receiver from the receive field.
  void transmitOnLowerEdge();
  void transmitOnBandMiddle();
  void transmitOnUpperEdge();
  void receiveWwv();
  void receiveChu();
  void receiveW1aw();
  void receiveBeacons();
  // The beacon frequency of a band, for the bands that have one.
  static std::optional<std::string_view> beaconFrequency(int band);

  // Band stacks (BandStacks.h). Every band selection that leaves a band for
  // another, whoever makes it, first pushes the state it leaves onto that
  // band's stack: both frequencies (a held side's held one), the mode and
  // the tuning step; nothing when a side has no frequency R or X would take.
  // A recall runs what the buttons would, in their order: the band if it is
  // another (so the band left is pushed), the mode if it is another, the
  // receive frequency typed and R, the transmit frequency typed and X, the
  // tuning step; its port traffic is theirs. It says which slot it took
  // (1 the newest) of how many; nothing, and nothing changes, for an empty
  // stack or a band the radio does not have.
  struct StackRecall {
    int band = 0;
    std::size_t position = 0;
    std::size_t count = 0;
    bool operator==(const StackRecall&) const = default;
  };
  std::optional<StackRecall> recallBandStack(int band);
  // A band's slots, newest first, and putting them back (as BandStacks).
  std::vector<BandStackSlot> bandStack(int band) const;
  bool setBandStack(int band, const std::vector<BandStackSlot>& given);

 private:
  // Marks one public command for the listeners: the outermost one announces
  // what changed when it ends.
  class Command;

  Synthesizer synthesizer();
  // Field writes go through these, so that a change is noticed.
  void writeEntry(std::string_view text);
  void writeReceive(std::string_view text);
  void writeTransmit(std::string_view text);

  bool commitText(std::string_view text, double lowerBound, bool receiveSide);
  void applyText(std::string_view text, bool receiveSide);
  bool combinedEntry(std::string_view text);
  std::int16_t readKeyLine();
  // Every load of a register but the RTTY shift goes through these, which
  // keep the word and its frequency for a hold.
  void loadReceive(double word, double kHz);
  void loadTransmit(double word, double kHz);
  // Load a register with the word of its field's strict reading; false, with
  // nothing loaded, when the field does not hold a number.
  bool loadReceiveFromField();
  bool loadTransmitFromField();
  // The transmit word, then the receive register 170 Hz below it: RTTY with
  // the key down.
  void loadTransmitAndShift(double transmitWord, double kHz);
  bool loadTransmitAndShiftFromField();
  // Receive, then transmit, from the fields, the receive word summed from
  // its parts; stops at the first field that does not hold a number.
  bool reloadReceiveThenTransmit();
  // Writes the data register back with the mode line set or clear.
  void writeModeLine(std::uint8_t data, bool high);

  void enterCw();
  void enterRtty();
  // The tick's side whose field did not read: its last word again (and in
  // RTTY with the key down its shift), and the side marked as held.
  void holdReceive();
  void holdTransmit(bool withShift);
  // Keeps the note on `text` for the command's notice, if it calls for one:
  // `refused` says whether the command changed nothing, `wholeHertz` whether
  // it takes whole hertz only.
  void noteEntry(std::string_view text, EntryNote::Command command, bool refused, double lowKHz,
                 double highKHz, bool lowExcluded, bool wholeHertz);
  // A refused entry or step: empty the entry field and nothing else.
  void discardEntry();
  void stepReceive(double sign);
  void stepTransmit(double sign);
  // The step commands' work for a step of d kHz.
  void stepReceiveBy(double sign, double d);
  void stepTransmitBy(double sign, double d);
  // The band-edge presets send the plan in force's texts.
  enum class Edge { lower, middle, upper };
  void bandEdgePreset(Edge edge);
  // Why the transmitter may not go to kHz on the band the radio is on, when
  // a plan was chosen (BandPlan.h); with the built-in plan the window's
  // commands keep their own ranges only.
  Refusal chosenPlanRefusal(double kHz) const;
  // RIT/XIT's work: the offset's check; both sides placed from the
  // anchor's kHz, or why not; a transceive knob move of `notches`.
  static Refusal offsetRefused(std::string_view name, int hz);
  Refusal receiverMayGo(double kHz) const;
  Refusal transmitterMayGo(double kHz) const { return transmitterMayGo(kHz, state_.band); }
  Refusal transmitterMayGo(double kHz, int band) const;
  // Where moveKeepingOffset() puts the two sides: receive, then transmit kHz.
  std::pair<double, double> keepingOffsetPlaces(bool receiveSide, double kHz) const;
  Refusal placeReceive(double kHz);
  Refusal placeTransmit(double kHz);
  Refusal placeBoth(double receiveKHz, double transmitKHz);
  Refusal placeFromAnchor();
  void transceive(int notches);
  // A command that sets a side itself, outermost: RIT or XIT off, said.
  void endOffset(std::string_view command);
  // The knob's notches on the receiver, the transmitter or both.
  void tuneSides(int notches, bool receive, bool transmit);
  // Keeps the refusal for the command's notice and hands it back.
  Refusal refuse(std::string reason);
  // A station preset: one text of the band's row in the band plan.
  void stationPreset(std::string_view BandPlanRow::*text);

  Port& port_;
  FieldTexts& fields_;
  RadioState state_;

  mutable ModelLock lock_;
  ChangeNotices<Change> notices_;
  int commandDepth_ = 0;
  bool fieldsChanged_ = false;
  bool ticked_ = false;
  bool startingUp_ = false;
  int tuningStepHz_ = defaultTuningStepHz;
  std::optional<EntryNote> entryNote_;
  Offsets offsets_;
  std::optional<std::string> offsetRefusal_;
  std::optional<std::string> offsetEnded_;
  // Where the side that follows was before its offset went on, and the
  // anchor's text then: off puts it back while the anchor still reads so.
  struct OffsetReturn {
    std::string side;
    std::string anchor;
  };
  std::optional<OffsetReturn> offsetReturn_;
  // The last word each side was tuned to, and for what frequency.
  struct Tuned {
    double word;
    double kHz;
  };
  std::optional<Tuned> lastReceive_;
  std::optional<Tuned> lastTransmit_;
  std::optional<Held> receiveHeld_;
  std::optional<Held> transmitHeld_;
  // In the band table's order.
  std::array<double, bandTable.size()> bandScales_ = [] {
    std::array<double, bandTable.size()> scales{};
    for (std::size_t i = 0; i < bandTable.size(); ++i) scales[i] = bandTable[i].scale;
    return scales;
  }();
  bool keepBandScales_ = false;
  BandStacks bandStacks_;
  // The band in use is being left: its state onto its stack.
  void leaveBand();
};

// The home frequency of a band and mode, as the text written to the fields.
std::optional<std::string_view> homeFrequency(int band, std::string_view mode);

// The calibration list's entries and their factors, in list order.
struct CalibrationStep {
  std::string_view entry;
  double factor;
};
inline constexpr CalibrationStep calibrationSteps[4] = {
    {"CAL ++", 1.000001},
    {"CAL +", 1.0000001},
    {"CAL -", 0.9999999},
    {"CAL --", 0.999999},
};

}  // namespace zarrikon
