// Must not build: the core knows no window.
#include "panel/OperatorPanel.h"
