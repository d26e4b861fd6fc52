#include "station/Station.h"

#include <QThread>
#include <mutex>
#include <utility>

#include "core/RadioState.h"

namespace zarrikon {

void watchTuning(LinkTap& tap, const TuningCore& model) {
  tap.setTuningSource([&model] {
    return LinkTap::Tuning{model.state().scale, model.state().ifOffset};
  });
}

std::unique_ptr<Station> Station::open(const StationSetup& setup, std::string& error) {
  std::unique_ptr<Station> station(new Station);
  station->memories_ = MemoryBook(setup.memoriesPath);
  const std::int16_t portBase = RadioState{}.portBase;
  // Innermost first: the transceiver, the trace, the tap.
  Port* port = nullptr;
  if (setup.device.empty()) {
    station->simulated_.emplace(portBase);
    station->simulated_->setKeyDown(setup.keyDown);
    station->key_ = std::make_unique<SimulatedKey>(*station->simulated_);
    port = &*station->simulated_;
  } else {
    const HardwareSystems real{&station->ppdevSystem_, &station->gpioSystem_,
                               &station->ftdiSystem_};
    const HardwareSystems systems = setup.systems != nullptr ? *setup.systems : real;
    auto opener = [device = setup.device, lines = setup.lines, portBase, systems](
                      const RecoveringPort::Say& onFailure, std::string& why) {
      return openHardwarePort(device, lines, portBase, systems, onFailure, why);
    };
    std::unique_ptr<RecoveringPort> recovering =
        RecoveringPort::open(opener, deviceName(setup.device), lostDeviceAdvice(setup.device),
                             portBase, setup.portFailure, error);
    if (!recovering) return nullptr;
    station->recovering_ = recovering.get();
    station->device_ = std::move(recovering);
    port = station->device_.get();
  }
  if (setup.trace != nullptr) {
    port = &station->tracing_.emplace(*port, *setup.trace, portBase, hardwareName(setup.device));
  }
  if (setup.linkTap) port = &station->tap_.emplace(*port, portBase);
  station->build(*port);
  return station;
}

Station::Station(Port& port) { build(port); }

Station::~Station() = default;

void Station::build(Port& port) {
  gate_ = std::make_unique<PortGate>(port);
  model_ = std::make_unique<TuningCore>(*gate_, fields_);
  if (tap_) watchTuning(*tap_, *model_);
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(TuningCore::tickIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void Station::start(TickDriver driver, const std::function<void()>& afterStartUp) {
  driver_ = driver;
  model_->startUp();
  if (afterStartUp) afterStartUp();
  if (driver_ == TickDriver::eventLoop) {
    timer_.start();
    timerGrid_.emplace(Clock::now(), std::chrono::milliseconds(TuningCore::tickIntervalMs));
    return;
  }
  // Notices of a command on the tick's thread (the tick's own) go to the
  // front ends through the event loop, where each listener reads what it
  // needs under the model's lock and paints outside it; those of the event
  // thread's commands go at once, as before: each notice is taken by the
  // thread whose command left it, under the lock (see ModelLock.h), so a
  // tick that takes the lock next never carries an event thread's notice.
  doorbell_ = std::make_unique<Doorbell>([this] { tellRelayed(); });
  model_->setRelay([this](const TuningCore::Change& change) {
    if (QThread::currentThread() == timer_.thread()) return false;
    if (relayFromTickThread(change)) doorbell_->ring();
    return true;
  });
  PeriodicTicker::Settings settings;
  settings.period = std::chrono::milliseconds(TuningCore::tickIntervalMs);
  ticker_.start(settings, [this](Clock::time_point due) { tickAt(due); });
}

const char* Station::tickClock() const {
  if (driver_ == TickDriver::eventLoop) return "timer";
  return ticker_.realtime() ? "fifo" : "thread";
}

void Station::tick() { tickAt(timerGrid_ ? timerGrid_->pointFor(Clock::now()) : Clock::now()); }

void Station::tickAt(Clock::time_point due) {
  {
    const std::lock_guard hold(model_->lock());
    // A tick already due when the run ended: the gate drops its accesses, and
    // the statistics do not count it.
    if (driver_ == TickDriver::thread && !gate_->isOpen()) return;
    if (tickWatch_) tickWatch_(due);
    if (recovering_ != nullptr && recovering_->retry()) model_->reloadRegisters();
    model_->tick();
  }
  if (tickDone_) tickDone_();
}

bool Station::relayFromTickThread(const TuningCore::Change& change) {
  const std::lock_guard hold(relayMutex_);
  TuningCore::Change beyondTick = change;
  beyondTick.tick = false;
  bool wake = beyondTick.any();
  if (tap_) {
    const std::uint64_t shown = tap_->shownChanges();
    const std::uint64_t words = tap_->wordsDecoded();
    const Clock::time_point now = Clock::now();
    if (shown != relayedShownChanges_ ||
        (words != relayedWords_ && tap_->countsShown() &&
         now - countsRelayedAt_ >= std::chrono::milliseconds(countsIntervalMs))) {
      wake = true;
    }
    if (wake) {
      relayedShownChanges_ = shown;
      if (words != relayedWords_) countsRelayedAt_ = now;
      relayedWords_ = words;
    }
  }
  if (!wake) return false;
  // Rung already when something was waiting.
  const bool waiting = relayed_.any();
  relayed_.merge(change);
  return !waiting;
}

void Station::tellRelayed() {
  TuningCore::Change change;
  {
    const std::lock_guard hold(relayMutex_);
    change = std::exchange(relayed_, TuningCore::Change{});
  }
  if (change.any()) model_->tellListeners(change);
}

bool Station::close() {
  // No message here: the caller holds the lock, under which nothing may
  // write to stderr.
  if (model_->lock().heldByThisThread()) return false;
  timer_.stop();
  {
    const std::lock_guard hold(model_->lock());
    gate_->close();
  }
  // At most one period, never inside a tick.
  ticker_.stop();
  return true;
}

}  // namespace zarrikon
