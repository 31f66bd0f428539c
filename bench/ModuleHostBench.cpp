// The gain module and the stereo mixer through the effect-slot host.

#include "ModuleBenchSupport.h"

using modulebench::RunEffectType;

// A first parameter that changes every block keeps the ramps busy.
static void RunWithChangingParameter(benchmark::State& state, int type)
{
    RunEffectType(state, type, {}, false, [](VDSP::VDSPNodeAdaptor* host, int block) {
        host->SetParameter(0, (block & 1) != 0 ? 0.4f : 0.45f);
    });
}

static void BM_HostGain(benchmark::State& state)
{
    RunWithChangingParameter(state, 1);
}
BENCHMARK(BM_HostGain);

static void BM_HostStereoWidth(benchmark::State& state)
{
    RunWithChangingParameter(state, 2);
}
BENCHMARK(BM_HostStereoWidth);
