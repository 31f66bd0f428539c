// Compiled into every test program and fuzz target (twice: with and without
// cairo's entry points wrapped).
#include "LeakSuppressions.h"
