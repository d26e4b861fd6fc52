// Must not build: only the tuning model computes tuning words.
#include "core/TuningWords.h"
