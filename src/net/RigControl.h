#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/MemoryBook.h"
#include "core/TuningCore.h"

namespace zarrikon::remote {

// What the network front ends keep of one radio, shared by every connection
// whatever its protocol:
// the split flag and the mode lock a client set, and the last number each
// frequency field held, so that a read while the operator is typing into a
// field still answers.
// Every command goes to the tuning model; nothing here touches the port.
class RigControl {
 public:
  // `info` is the text of get_info, e.g. "ZARRIKON 0.76".
  RigControl(TuningCore& core, std::string info);
  ~RigControl();
  RigControl(const RigControl&) = delete;
  RigControl& operator=(const RigControl&) = delete;

  TuningCore& core() { return core_; }
  const TuningCore& core() const { return core_; }
  const std::string& info() const { return info_; }

  // The receive and transmit frequencies in kHz: the field's number, or the
  // last number it held while it holds none; nothing before it ever held one.
  std::optional<double> receiveKHz() const;
  std::optional<double> transmitKHz() const;

  // The two VFOs as hamlib means them: the receive and transmit
  // frequencies without the RIT or XIT offset in force (a rig's RIT moves
  // its receiver, not its VFO). With either on, both are the dial.
  std::optional<double> receiveDialKHz() const;
  std::optional<double> transmitDialKHz() const;

  // Split is on while a client has set it on or the two VFOs differ: an
  // offset alone is no split.
  bool splitOn() const;
  void setSplitFlag(bool on) { splitFlag_ = on; }

  // A client's lock on the mode, as rigctld keeps it for all connections:
  // while it is on, a mode change is answered as done and changes nothing.
  bool modeLocked() const { return modeLocked_; }
  void setModeLocked(bool on) { modeLocked_ = on; }

  // Memory channels: the station's list, when the run has one, and the
  // channel number a client selected (shared by every connection, as rigctld
  // keeps it for the rig). A request changes the list under the model's
  // lock; the connection saves it (MemoryBook::flush) once the lock is let
  // go.
  void setMemories(MemoryBook* memories) { memories_ = memories; }
  MemoryBook* memories() { return memories_; }
  int memoryChannel() const { return memoryChannel_; }
  void setMemoryChannel(int number) { memoryChannel_ = number; }
  // A request stored or cleared a channel (under the model's lock).
  void memoriesChanged() {
    memories_->changed();
    memoriesChangedByRequest_ = true;
  }
  // Saves what a request changed; outside the model's lock. False when the
  // request changed the list and the file could not be written: its answer
  // must not say that all went well. A save still due from an earlier
  // failure is tried again on the next change, or by a request that changed
  // nothing once saveBackOffMs have passed since the last try, and never
  // turns that request into a failure. A failure is said once, through the
  // notice; again only when its reason changes, and once more when a save
  // succeeds.
  bool saveMemories();
  static constexpr int saveBackOffMs = 10'000;
  // Where the save's failures and its recovery are said, one line each
  // without "zarrikon: " or its end; by default to stderr. Never called
  // under the model lock.
  using Notice = std::function<void(const std::string&)>;
  void setNotice(Notice notice) { notice_ = std::move(notice); }
  // How many times a save was tried: each one writes the whole list.
  long long saveTries() const { return saveTries_; }

  // Whether the real port's device is away (lost, and being tried again),
  // as the station knows it; `lost` is asked from the event thread, without
  // the model's lock. Without a watch (the simulated transceiver), never.
  void setLinkWatch(std::function<bool()> lost) { linkLost_ = std::move(lost); }
  bool linkLost() const { return linkLost_ && linkLost_(); }

 private:
  void noteFields();
  void say(const std::string& text) const;

  TuningCore& core_;
  std::string info_;
  TuningCore::ListenerId listener_;
  bool splitFlag_ = false;
  bool modeLocked_ = false;
  MemoryBook* memories_ = nullptr;
  bool memoriesChangedByRequest_ = false;
  std::optional<std::string> saveFailure_;  // the reason last said
  std::chrono::steady_clock::time_point lastSaveTry_;
  long long saveTries_ = 0;
  Notice notice_;
  int memoryChannel_ = 0;
  std::optional<double> lastReceiveKHz_;
  std::optional<double> lastTransmitKHz_;
  std::function<bool()> linkLost_;
};

}  // namespace zarrikon::remote
