// The modelled filters through the effect-slot host at their default
// settings, on an amplitude-modulated signal.

#include "ModuleBenchSupport.h"

using modulebench::RunEffectType;

// Times nine filter effects, one benchmark each, through the shared RunEffectType runner. The
// calls differ only in the effect type number: all pass an empty parameter list and true, so their
// figures can be compared with each other as long as those arguments stay alike.
static void BM_LadderFilter(benchmark::State& state)
{
    RunEffectType(state, 23, {}, true);
}
BENCHMARK(BM_LadderFilter);

static void BM_SH101Filter(benchmark::State& state)
{
    RunEffectType(state, 26, {}, true);
}
BENCHMARK(BM_SH101Filter);

static void BM_TB303Filter(benchmark::State& state)
{
    RunEffectType(state, 21, {}, true);
}
BENCHMARK(BM_TB303Filter);

static void BM_JunoFilter(benchmark::State& state)
{
    RunEffectType(state, 22, {}, true);
}
BENCHMARK(BM_JunoFilter);

static void BM_AutoFilter(benchmark::State& state)
{
    RunEffectType(state, 19, {}, true);
}
BENCHMARK(BM_AutoFilter);

static void BM_MS20Filter(benchmark::State& state)
{
    RunEffectType(state, 24, {}, true);
}
BENCHMARK(BM_MS20Filter);

static void BM_ProdigyFilter(benchmark::State& state)
{
    RunEffectType(state, 25, {}, true);
}
BENCHMARK(BM_ProdigyFilter);

static void BM_CombFilter(benchmark::State& state)
{
    RunEffectType(state, 20, {}, true);
}
BENCHMARK(BM_CombFilter);

// Type 13 stands apart from the others, which use 19 to 26 once each, though not in file order.
static void BM_Phaser(benchmark::State& state)
{
    RunEffectType(state, 13, {}, true);
}
BENCHMARK(BM_Phaser);
