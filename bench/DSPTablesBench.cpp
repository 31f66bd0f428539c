// The shared tables and the fast power of two against the library functions
// they replace, per 1024 values, under the audio thread's rounding mode.
#include "VDSP/DSPTables.h"
#include "VFoundation/VFpuMode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times table lookups and a fast power of two next to standard functions over the same spans.
// Inputs builds a shuffled set of arguments, and Run passes each one through a function per
// iteration and counts it as an item, so the figures compare per value. The residual benchmark
// writes to a buffer instead of returning a value, so it has its own loop.
constexpr int kValues = 1024;

std::vector<float> Inputs(float low, float high)
{
    std::vector<float> values(kValues);
    // 617 is odd and shares no factor with 1024, so i * 617 % 1024 takes each value from 0 to 1023
    // once, out of order (0, 617, 210, ...). low is reached, high is not: from 0 to 1 the largest
    // input is 1023/1024.
    for (int i = 0; i < kValues; ++i)
        values[i] = low + (high - low) * static_cast<float>((i * 617) % kValues) / kValues;
    return values;
}

template <class Function>
void Run(benchmark::State& state, const std::vector<float>& inputs, Function f)
{
    VFpuMode roundDown(VFpuMode::eRoundDown);
    for (auto _ : state) {
        float sum = 0.0f;
        for (float x : inputs)
            sum += f(x);
        // Without a use of the sum the compiler could drop the loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

} // namespace

static void BM_FastPow2(benchmark::State& state)
{
    Run(state, Inputs(-20.0f, 20.0f), [](float x) { return VDSP::FastPow2(x); });
}
BENCHMARK(BM_FastPow2);

static void BM_StdExp2(benchmark::State& state)
{
    Run(state, Inputs(-20.0f, 20.0f), [](float x) { return std::exp2(x); });
}
BENCHMARK(BM_StdExp2);

static void BM_AnalogTanhLookup(benchmark::State& state)
{
    Run(state, Inputs(-160.0f, 160.0f),
        [](float x) { return VDSP::VAnalog::TableLookup(x, VDSP::VAnalog::ms_tanhlim1_tab); });
}
BENCHMARK(BM_AnalogTanhLookup);

static void BM_AnalogTwoLaneLookup(benchmark::State& state)
{
    Run(state, Inputs(-160.0f, 160.0f), [](float x) {
        // Lane 0 holds x and lane 1 holds -x; only lane 0 is returned, so one item here is a
        // two-lane call.
        const __m128 y = VDSP::VAnalog::TableLookup_io2(_mm_set_ps(0.0f, 0.0f, -x, x),
                                                        VDSP::VAnalog::ms_otalim_tab);
        return _mm_cvtss_f32(y);
    });
}
BENCHMARK(BM_AnalogTwoLaneLookup);

static void BM_StdTanhScaled(benchmark::State& state)
{
    // 0.03125 is 1/32, so inputs from -160 to 160 reach tanh as -5 to 5.
    Run(state, Inputs(-160.0f, 160.0f), [](float x) { return std::tanh(x * 0.03125f); });
}
BENCHMARK(BM_StdTanhScaled);

static void BM_TrigTanhLookup(benchmark::State& state)
{
    Run(state, Inputs(-5.0f, 5.0f), [](float x) { return VDSP::VTrig::TanhLookup(x); });
}
BENCHMARK(BM_TrigTanhLookup);

static void BM_StdTanh(benchmark::State& state)
{
    Run(state, Inputs(-5.0f, 5.0f), [](float x) { return std::tanh(x); });
}
BENCHMARK(BM_StdTanh);

static void BM_SineLookup(benchmark::State& state)
{
    Run(state, Inputs(0.0f, 1.0f),
        [](float p) { return VDSP::VTrig::CycleLookup(p, VDSP::VTrig::ms_sin_tab); });
}
BENCHMARK(BM_SineLookup);

static void BM_StdSin(benchmark::State& state)
{
    Run(state, Inputs(0.0f, 1.0f), [](float p) { return 0.5f * std::sin(6.2831855f * p); });
}
BENCHMARK(BM_StdSin);

static void BM_BLStepResidual(benchmark::State& state)
{
    VFpuMode roundDown(VFpuMode::eRoundDown);
    const std::vector<float> phases = Inputs(0.0f, 1.0f);
    // The last call gets a pointer to index 1023; the eight extra floats leave it room beyond
    // that.
    std::vector<float> out(kValues + 8, 0.0f);
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            VDSP::VBLStep::AddResidual(VDSP::VBLStep::ms_step_split, phases[i], 0.5f, out.data() + i);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_BLStepResidual);
