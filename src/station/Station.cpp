#include "station/Station.h"

#include "core/RadioState.h"

namespace zarrikon {

std::unique_ptr<Station> Station::open(const StationSetup& setup, std::string& error) {
  std::unique_ptr<Station> station(new Station);
  const std::int16_t portBase = RadioState{}.portBase;
  // Innermost first: the transceiver, the trace, the tap.
  Port* port = nullptr;
  if (setup.device.empty()) {
    station->simulated_.emplace(portBase);
    station->simulated_->setKeyDown(setup.keyDown);
    station->key_ = std::make_unique<SimulatedKey>(*station->simulated_);
    port = &*station->simulated_;
  } else {
    station->device_ = PpdevPort::open(setup.device, portBase, station->ppdevSystem_, error);
    if (!station->device_) return nullptr;
    station->device_->setFailureHandler(setup.portFailure);
    port = station->device_.get();
  }
  if (setup.trace != nullptr) port = &station->tracing_.emplace(*port, *setup.trace);
  if (setup.linkTap) port = &station->tap_.emplace(*port, portBase);
  station->build(*port);
  return station;
}

Station::Station(Port& port) { build(port); }

Station::~Station() = default;

void Station::build(Port& port) {
  gate_ = std::make_unique<PortGate>(port);
  model_ = std::make_unique<TuningCore>(*gate_, fields_);
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(TuningCore::tickIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void Station::start() {
  model_->startUp();
  timer_.start();
}

void Station::tick() {
  if (tickWatch_) tickWatch_();
  model_->modeTick();
}

void Station::close() {
  timer_.stop();
  gate_->close();
}

}  // namespace zarrikon
