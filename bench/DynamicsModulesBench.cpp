// The equalisers, channel filters, noise gate and transient designer run
// through the effect-slot module host as a slot runs them: 44.1 kHz,
// 128-frame blocks, one ProcessStereo per iteration under the audio thread's
// floating-point environment, with every band or filter switched in. Items
// are frames; "rtf" is the real-time factor (seconds of audio per second of work).

#include "VDSP/VDSPLibrary.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPNodeAdaptor.h"

#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <utility>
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

// Effect type t is registry entry t - 1, filled once.
void StartOnce()
{
    static const bool started = [] {
        VDSP::InitializeLibrary();
        VDSP::RegisterModuleCatalogue();
        return true;
    }();
    (void)started;
}

// Sets parameters by index to 0..1 positions, then runs blocks of noise-like audio.
void RunType(benchmark::State& state, int type, std::vector<std::pair<int, float>> settings)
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
        left[i] = 0.5f * std::sin(0.05f * i) * std::sin(0.0071f * i);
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

void BM_FourBandEQ(benchmark::State& state)
{
    RunType(state, 3, {{3, 1.0f}, {2, 0.8f}, {7, 1.0f}, {6, 0.3f}, {11, 1.0f}, {10, 0.7f}, {15, 1.0f}, {14, 0.2f}});
}
BENCHMARK(BM_FourBandEQ);

void BM_SingleBandEQ(benchmark::State& state)
{
    RunType(state, 5, {{3, 0.8f}});
}
BENCHMARK(BM_SingleBandEQ);

void BM_NoiseGate(benchmark::State& state)
{
    RunType(state, 8, {});
}
BENCHMARK(BM_NoiseGate);

void BM_TransientDesigner(benchmark::State& state)
{
    RunType(state, 9, {{1, 0.8f}, {2, 0.3f}});
}
BENCHMARK(BM_TransientDesigner);

void BM_ChannelFilters(benchmark::State& state)
{
    RunType(state, 18, {{0, 1.0f}, {1, 0.5f}, {2, 1.0f}, {3, 0.5f}});
}
BENCHMARK(BM_ChannelFilters);

} // namespace
