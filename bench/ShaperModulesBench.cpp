// The waveshaper through the effect-slot host, parameters at their defaults.

#include "ModuleBenchSupport.h"

using modulebench::RunEffectType;

BENCHMARK_CAPTURE(RunEffectType, Waveshaper, 14);
