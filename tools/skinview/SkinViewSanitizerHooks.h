#pragma once
// LeakSanitizer's suppressions and options for a program that opens skins
// in skinview's viewer: include it from one file of the program only.
#include "FullUnwindOnMalloc.h"
#include "LeakSuppressions.h"
