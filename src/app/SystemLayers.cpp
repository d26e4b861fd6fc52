#include "SystemLayers.h"

namespace zarrikon {

// The program talks to the devices themselves.
const HardwareSystems* systemLayers() { return nullptr; }

}  // namespace zarrikon
