// Must not build: the port layer sees nothing above it.
#include "core/TuningCore.h"
