/*
 * Puts the simulated key through random changes: a single-shot timer flips the key, then rearms
 * itself for another hold of 100 to 1999 ms.
 */
#include "station/SimulatedKey.h"

namespace zarrikon {

namespace {
constexpr int shortestHoldMs = 100;
constexpr int holdSpreadMs = 1900;
}  // namespace

void SimulatedKey::startRandom() {
  random_.setSingleShot(true);
  QObject::connect(&random_, &QTimer::timeout, [this] {
    setDown(!down());
    again();
  });
  again();
}

void SimulatedKey::again() {
  random_.start(static_cast<int>(shortestHoldMs + draw_() % holdSpreadMs));
}

}  // namespace zarrikon
