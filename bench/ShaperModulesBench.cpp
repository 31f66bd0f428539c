// The waveshaper run through the effect-slot module host as a slot runs them:
// 44.1 kHz, 128-frame blocks, one ProcessStereo per iteration under the audio
// thread's floating-point environment, parameters at their defaults. Items
// are frames; "rtf" is the real-time factor.

#include "VDSP/VDSPLibrary.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPNodeAdaptor.h"

#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <vector>
#include <xmmintrin.h>

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 128;

class AudioFloatingPoint
{
public:
    AudioFloatingPoint() : m_rounding(std::fegetround()), m_csr(_mm_getcsr())
    {
        std::fesetround(FE_DOWNWARD);
        _mm_setcsr(m_csr | 0x8040u);
    }
    ~AudioFloatingPoint()
    {
        _mm_setcsr(m_csr);
        std::fesetround(m_rounding);
    }

private:
    int m_rounding;
    unsigned m_csr;
};

void StartOnce()
{
    static const bool started = [] {
        VDSP::InitializeLibrary();
        VDSP::RegisterModuleCatalogue();
        return true;
    }();
    (void)started;
}

void RunType(benchmark::State& state, int type)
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
    std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        left[i] = 0.5f * std::sin(0.05f * i);
        right[i] = 0.5f * std::cos(0.031f * i);
    }
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};

    AudioFloatingPoint fp;
    for (auto _ : state) {
        host->ProcessStereo(inputs, outputs, &song);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["rtf"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
    host->Release();
}

void BM_Waveshaper(benchmark::State& state)
{
    RunType(state, 14);
}
BENCHMARK(BM_Waveshaper);

} // namespace
