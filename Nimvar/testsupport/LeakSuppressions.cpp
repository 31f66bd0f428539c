// The leak checker's suppressions for every program that links the test
// support (and for the fuzz targets).
#include "LeakSuppressions.h"
