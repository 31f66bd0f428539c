// The equalisers, channel filters, noise gate and transient designer through
// the effect-slot host with every band or filter switched in, on an
// amplitude-modulated signal.

#include "ModuleBenchSupport.h"

using modulebench::RunEffectType;

static void BM_FourBandEQ(benchmark::State& state)
{
    RunEffectType(state, 3, {{3, 1.0f}, {2, 0.8f}, {7, 1.0f}, {6, 0.3f}, {11, 1.0f}, {10, 0.7f}, {15, 1.0f}, {14, 0.2f}}, true);
}
BENCHMARK(BM_FourBandEQ);

static void BM_SingleBandEQ(benchmark::State& state)
{
    RunEffectType(state, 5, {{3, 0.8f}}, true);
}
BENCHMARK(BM_SingleBandEQ);

static void BM_NoiseGate(benchmark::State& state)
{
    RunEffectType(state, 8, {}, true);
}
BENCHMARK(BM_NoiseGate);

static void BM_TransientDesigner(benchmark::State& state)
{
    RunEffectType(state, 9, {{1, 0.8f}, {2, 0.3f}}, true);
}
BENCHMARK(BM_TransientDesigner);

static void BM_ChannelFilters(benchmark::State& state)
{
    RunEffectType(state, 18, {{0, 1.0f}, {1, 0.5f}, {2, 1.0f}, {3, 0.5f}}, true);
}
BENCHMARK(BM_ChannelFilters);

static void BM_BusCompressor(benchmark::State& state)
{
    RunEffectType(state, 7, {{0, 0.2f}}, true);
}
BENCHMARK(BM_BusCompressor);

static void BM_FETCompressor(benchmark::State& state)
{
    // Input driven to about +16 dB so the detector works in every block.
    RunEffectType(state, 6, {{0, 0.6f}}, true);
}
BENCHMARK(BM_FETCompressor);
