// The stereo delay through the effect-slot host, parameters at their defaults.

#include "ModuleBenchSupport.h"

using modulebench::RunEffectType;

BENCHMARK_CAPTURE(RunEffectType, StereoDelay, 10);
