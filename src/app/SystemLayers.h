#pragma once

#include "port/HardwarePort.h"

namespace zarrikon {

// The system layers the real ports are opened on: nullptr for the real ones,
// which the station holds. Defined once per executable: the program's
// definition gives nullptr, and only a test build links another.
const HardwareSystems* systemLayers();

}  // namespace zarrikon
