// The effect modules of the FX family through the effect-slot host, parameters at their defaults.

#include "ModuleBenchSupport.h"

using modulebench::RunEffectType;

BENCHMARK_CAPTURE(RunEffectType, Flanger, 11);
BENCHMARK_CAPTURE(RunEffectType, Chorus, 12);
BENCHMARK_CAPTURE(RunEffectType, BitCrusher, 15);
BENCHMARK_CAPTURE(RunEffectType, RingMod, 16);
BENCHMARK_CAPTURE(RunEffectType, FreqShifter, 17);
BENCHMARK_CAPTURE(RunEffectType, Freeze, 27);
BENCHMARK_CAPTURE(RunEffectType, Reverb, 28);
