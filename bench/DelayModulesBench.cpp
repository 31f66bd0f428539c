// The stereo delay through the effect-slot host: parameters at their
// defaults (fixed taps once the first glide is over), and with a time that
// changes every block, so that every block glides with interpolated reads.

#include "ModuleBenchSupport.h"

using modulebench::RunEffectType;

BENCHMARK_CAPTURE(RunEffectType, StereoDelay, 10);

static void BM_StereoDelayGliding(benchmark::State& state)
{
    RunEffectType(state, 10, {}, false, [](VDSP::VDSPNodeAdaptor* host, int block) {
        host->SetParameter(0, (block & 1) != 0 ? 0.5f : 0.52f);
    });
}
BENCHMARK(BM_StereoDelayGliding);
