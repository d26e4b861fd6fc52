#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "clock/LatencyHistogram.h"
#include "clock/PeriodicTicker.h"
#include "core/FieldTexts.h"
#include "core/MemoryBook.h"
#include "core/TuningCore.h"
#include "port/HardwarePort.h"
#include "port/LinkTap.h"
#include "port/PinLines.h"
#include "port/Port.h"
#include "port/RecoveringPort.h"
#include "port/SimulatedPort.h"
#include "port/TracingPort.h"
#include "station/Doorbell.h"
#include "station/PortGate.h"
#include "station/SimulatedKey.h"

namespace zarrikon {

// Lets the tap note, at each load, the model's tuning that the word was
// computed with. The model must outlive the tap's use of it.
void watchTuning(LinkTap& tap, const TuningCore& model);

// What a station is built on.
struct StationSetup {
  // The real port as --port names it (a ppdev or GPIO device, "ftdi[:SERIAL]");
  // empty for the simulated transceiver.
  std::string device;
  // The lines of a GPIO chip or FTDI adapter that --lines chose.
  pins::Choice lines;
  // The system layers of the real ports; the real ones unless given.
  const HardwareSystems* systems = nullptr;
  // The simulated key's position at the start.
  bool keyDown = false;
  // Where every port access is traced, or nothing.
  TraceSink* trace = nullptr;
  // Decode the link for a monitor; a run without one leaves the tap out.
  bool linkTap = false;
  // Told, inside the access, when a real port fails in the middle of a run:
  // under the model's lock, so it must not block (see ModelLock.h).
  PortFailureHandler portFailure;
  // The memories file (memoriesPath()); empty: the channels live for the
  // run only.
  std::string memoriesPath;
};

// The radio's one owner of time. It holds the port stack (the transceiver,
// simulated or real, the trace, the link tap and the gate that shuts when the
// run ends) and the tuning model on it, and it alone runs the start-up and
// the tick, with a window or without. Front ends bind to the model: they run
// its commands and follow its change notices, the tick's among them, and
// never tick or start the radio themselves.
class Station {
 public:
  // Builds the port stack as `setup` says; nothing is accessed yet. On
  // failure returns nothing and one line in `error`.
  static std::unique_ptr<Station> open(const StationSetup& setup, std::string& error);
  // A station on a port of the caller's, which must outlive it.
  explicit Station(Port& port);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  TuningCore& model() { return *model_; }
  // The operator's memory channels, which the window and the network
  // servers share; the run loads them (MemoryBook::load) once.
  MemoryBook& memories() { return memories_; }
  // The tap the monitor reads, when the setup asked for one.
  LinkTap* linkTap() { return tap_ ? &*tap_ : nullptr; }
  // The real port, which survives its device going away; nothing with the
  // simulated transceiver.
  const RecoveringPort* hardwarePort() const { return recovering_; }
  RecoveringPort* hardwarePort() { return recovering_; }
  // The simulated transceiver and its key; nothing with a real port.
  const SimulatedPort* simulatedPort() const { return simulated_ ? &*simulated_ : nullptr; }
  SimulatedPort* simulatedPort() { return simulated_ ? &*simulated_ : nullptr; }
  SimulatedKey* simulatedKey() { return key_.get(); }

  using Clock = PeriodicTicker::Clock;
  // Told as each tick starts, before its first access, with the point of the
  // 100 ms grid that the tick is due at: for the run's statistics. On the
  // tick's thread, under the model's lock: keep it short; set it before
  // start().
  using TickWatch = std::function<void(Clock::time_point due)>;
  void setTickWatch(TickWatch watch) { tickWatch_ = std::move(watch); }
  // Told after each tick that ran, on the tick's thread, with the model's
  // lock let go: a service manager's watchdog is fed from here, so that a
  // tick that stops coming (a lock never let go, a port access that hangs)
  // stops feeding it. Set it before start().
  void setTickDone(std::function<void()> done) { tickDone_ = std::move(done); }

  // What drives the tick. `thread`: a thread of its own sleeping to absolute
  // deadlines, at real-time priority where the system grants it (one line
  // on stderr where not), so that nothing on the event loop (a flood of
  // requests, a window's repaint) can hold it up; the model's notices of a
  // tick reach the front ends through the event loop, and only when the tick
  // changed something they show (the key line, a field, a register's word
  // or what it was loaded for, a framing error) or, while a viewer shows
  // the link tap's word count, when the count has moved and
  // countsIntervalMs have passed since it was last passed on: at rest the
  // event thread sleeps. `eventLoop`: the event
  // loop's precise timer, everything on one thread, every tick announced.
  enum class TickDriver { eventLoop, thread };

  // The start-up, then `afterStartUp` (the remembered state, through the
  // model's commands), then a tick every TuningCore::tickIntervalMs: no tick
  // comes between the two, and nothing is held while the ticker starts (it
  // may say on stderr that it runs without real-time priority). Needs the
  // application object.
  void start(TickDriver driver = TickDriver::eventLoop,
             const std::function<void()>& afterStartUp = {});
  // "fifo" (a thread at real-time priority), "thread" or "timer".
  const char* tickClock() const;
  // How often, at most, a tick that moved only the word count is passed on
  // from the tick's thread: a monitor that shows the count repaints it this
  // often.
  static constexpr int countsIntervalMs = 2000;

  // One tick, as the timer runs it, on the calling thread.
  void tick();
  // The end of the run: the tick stops and no access reaches the port any
  // more, whatever a front end still does on the way out. It waits for the
  // tick's thread, which may be waiting for the model's lock: on a thread
  // that holds the lock it would wait for ever, so there it refuses, does
  // nothing and returns false.
  bool close();

 private:
  Station() = default;
  // The gate and the model on the innermost port and the layers above it.
  void build(Port& port);

  std::optional<SimulatedPort> simulated_;
  // The real system layers outlive the device that uses them.
  RealPpdevSystem ppdevSystem_;
  RealGpioSystem gpioSystem_;
  RealFtdiSystem ftdiSystem_;
  std::unique_ptr<Port> device_;
  RecoveringPort* recovering_ = nullptr;  // device_, when real
  std::optional<TracingPort> tracing_;
  std::optional<LinkTap> tap_;
  std::unique_ptr<PortGate> gate_;
  PlainFieldTexts fields_;
  std::unique_ptr<TuningCore> model_;
  MemoryBook memories_{""};
  std::unique_ptr<SimulatedKey> key_;

  // One tick under the model's lock, unless the run has ended; a lost
  // device is tried again first, and when it is back the registers are
  // loaded again from the fields.
  void tickAt(Clock::time_point due);
  // On the tick's thread, after the lock is let go: whether the tick's
  // notice is worth waking the event thread for; if so it is left for the
  // doorbell.
  bool relayFromTickThread(const TuningCore::Change& change);
  // On the event thread: the notices the tick's thread left.
  void tellRelayed();

  TickDriver driver_ = TickDriver::eventLoop;
  QTimer timer_;  // lives on the event thread
  std::unique_ptr<Doorbell> doorbell_;
  // The notices left for the event thread and what was last passed on.
  std::mutex relayMutex_;
  TuningCore::Change relayed_;
  std::uint64_t relayedShownChanges_ = 0;
  std::uint64_t relayedWords_ = 0;
  Clock::time_point countsRelayedAt_{};
  std::optional<TimerGrid> timerGrid_;
  PeriodicTicker ticker_;
  TickWatch tickWatch_;
  std::function<void()> tickDone_;
};

}  // namespace zarrikon
