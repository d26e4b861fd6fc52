#pragma once

#include <QTimer>
#include <functional>
#include <random>

#include "port/SimulatedPort.h"

namespace zarrikon {

// The key line of the simulated transceiver, as the operator's hand would
// work it: held down and let go from a front end (the monitor's "Key"
// button), or going up and down at random for a test run. The model reads it
// at its next tick, as it would the radio's.
class SimulatedKey {
 public:
  explicit SimulatedKey(SimulatedPort& port) : port_(port) {}
  SimulatedKey(const SimulatedKey&) = delete;
  SimulatedKey& operator=(const SimulatedKey&) = delete;

  void setDown(bool down) {
    port_.setKeyDown(down);
    if (changeWatch_) changeWatch_(down);
  }
  // Told of every change of the key, as it is made: for the run's statistics.
  void setChangeWatch(std::function<void(bool down)> watch) { changeWatch_ = std::move(watch); }
  bool down() const { return port_.keyDown(); }

  // From now on the key changes every 0.1 to 2 s, at random. Needs the
  // application object.
  void startRandom();

 private:
  void again();

  SimulatedPort& port_;
  std::function<void(bool down)> changeWatch_;
  QTimer random_;
  std::minstd_rand draw_{std::random_device{}()};
};

}  // namespace zarrikon
