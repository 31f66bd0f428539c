// Compiled into every test program and fuzz target (twice: with and without
// full unwinding on allocation).
#include "LeakSuppressions.h"
