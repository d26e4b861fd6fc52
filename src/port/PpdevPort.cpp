#include "port/PpdevPort.h"

namespace zarrikon {
// Written with the hardware backend.
}  // namespace zarrikon
