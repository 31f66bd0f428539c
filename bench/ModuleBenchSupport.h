#pragma once
// Runs one effect type through the effect-slot module host as a slot runs it:
// 44.1 kHz, 128-frame blocks, one ProcessStereo per iteration under the audio
// thread's floating-point environment. Items are frames; "rtf" is the
// real-time factor (seconds of audio per second of work).

#include "AudioBlockFloatingPoint.h"
#include "VDSP/VDSPLibrary.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPNodeAdaptor.h"

#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <utility>
#include <vector>
#include <xmmintrin.h>

namespace modulebench {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 128;

using AudioFloatingPoint = brontel::test::AudioThreadFloatingPoint;

// Effect type t is registry entry t - 1, filled once.
inline void StartOnce()
{
    static const bool started = [] {
        VDSP::InitializeLibrary();
        VDSP::RegisterModuleCatalogue();
        return true;
    }();
    (void)started;
}

struct NoBlockChange
{
    void operator()(VDSP::VDSPNodeAdaptor*, int) const {}
};

// Parameters are set by index to 0..1 positions; beforeBlock(host, block)
// runs before each block (to keep ramps busy, for example).
template <class BeforeBlock = NoBlockChange>
void RunEffectType(benchmark::State& state, int type, const std::vector<std::pair<int, float>>& settings = {},
                   bool amplitudeModulated = false, BeforeBlock beforeBlock = BeforeBlock())
{
    StartOnce();
    VDSP::SongInfo song;
    VDSP::SongInfoSetter setter;
    setter.SetSongInfo(&song);
    setter.Initialize(0, 1, 4096, 192000.0f);
    setter.SetOversample(1);
    setter.SetSampleRate(kRate);
    setter.SetBlockLength(kBlock);
    setter.SetBpm(120.0f);
    setter.SetTimeSig(4, 4);
    setter.SetTune(440.0f);

    VDSP::VDSPNodeAdaptor* host = VDSP::VDSPNodeAdaptor::New();
    host->SetEffect(type - 1, &song, true);
    host->Reset();
    for (const auto& s : settings)
        host->SetParameter(s.first, s.second);
    std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        left[i] = 0.5f * std::sin(0.05f * i) * (amplitudeModulated ? std::sin(0.0071f * i) : 1.0f);
        right[i] = 0.5f * std::cos(0.031f * i);
    }
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};

    AudioFloatingPoint fp;
    int block = 0;
    for (auto _ : state) {
        beforeBlock(host, block++);
        host->ProcessStereo(inputs, outputs, &song);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["rtf"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
    host->Release();
}

} // namespace modulebench
