// Must not build: only the tuning model talks to the synthesizer.
#include "synth/Synthesizer.h"
