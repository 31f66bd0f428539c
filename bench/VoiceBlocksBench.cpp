// Cost of each drum-voice building block at 44.1 kHz: one iteration is a
// 128-frame host block, rendered as the voice does it, in sub-blocks of 32
// frames with Initialize before every Process. Items are frames; the
// per_frame counter is the time per frame.

#include "AudioBlockFloatingPoint.h"
#include "model/voice/AHDREnvelope.h"
#include "model/voice/Distortion.h"
#include "model/voice/DrumOscillator.h"
#include "model/voice/InputTransformer.h"
#include "model/voice/LFO.h"
#include "model/voice/NoiseOscillator.h"
#include "model/voice/Oscillator.h"
#include "model/voice/OutputMixer.h"
#include "model/voice/SH101Filter.h"
#include "model/voice/SampleAndHold.h"
#include "model/voice/StateVariableFilter.h"
#include "model/voice/SubOscillator.h"

#include <benchmark/benchmark.h>

#include <cfenv>
#include <cstdint>
#include <vector>
#include <xmmintrin.h>

namespace {

// Times the voice's sound sources, modulators, filters and mixer one at a time, with settings that
// stay constant through a run. A benchmark sets the floating-point environment, prepares one
// module or a bank of them, then lets HostBlock call its lambda with the offset and length of each
// slice. Module state carries over from slice to slice and from iteration to iteration, because
// preparation happens once, ahead of the timed loop. Report turns the iteration count into
// per-frame figures; the benchmarks that run several modules at once scale those figures by the
// number of modules, so that they compare with the single ones.
constexpr float kRate = 44100.0f;
constexpr int kHostBlock = 128;
// Must divide kHostBlock exactly, since HostBlock passes this length for every slice: 128 / 32
// gives four. With a host block of 100 the last slice would start at 96 and run to 128, past the
// end of the buffers.
constexpr int kSubBlock = 32;

using AudioFloatingPoint = brontel::test::AudioThreadFloatingPoint;

// Repeatable noise: the same seed gives the same samples, so runs are fed alike, and different
// seeds keep the channels and voices from sharing one signal.
std::vector<float> Noise(size_t n, uint32_t seed)
{
    std::vector<float> x(n);
    for (float& v : x) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed type
        // would overflow with undefined behaviour.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Scaling takes them to 0 up to just under 2, and the
        // rest to -0.5 up to just under 0.5. Seed 1 becomes 1015568748, shifted down 3967065,
        // which gives about -0.264.
        v = 0.5f * (static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
    return x;
}

// Called after the timed loop, when the iteration count is final. It counts one module's frames,
// so benchmarks with n modules set their own figures instead.
void Report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kHostBlock);
    // The rate flag multiplies the 128 frames by the iterations and divides by the time; kInvert
    // turns frames per second into seconds per frame. A block that takes 1.28 microseconds thus
    // shows as 10 ns.
    state.counters["per_frame"] = benchmark::Counter(
        kHostBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs `sub(offset, frames)` over one host block in voice sub-blocks.
template <class Sub>
void HostBlock(Sub&& sub)
{
    // Offsets are 0, 32, 64 and 96. The callback adds the offset to its host-block buffers itself.
    for (int s = 0; s < kHostBlock; s += kSubBlock)
        sub(s, kSubBlock);
}

void BM_Envelope(benchmark::State& state)
{
    AudioFloatingPoint fp;
    AHDREnvelope env;
    env.SetSampleRate(kRate);
    std::vector<float> out(kHostBlock);
    for (auto _ : state) {
        // Retrigger now and then so the decay stage, not the finished one, is timed.
        if (env.IsEnvelopeFinished())
            env.DoNoteOn();
        // The finished test above runs once per host block, so an envelope that ends in the second
        // slice stays finished for the other two and is retriggered at the next iteration.
        HostBlock([&](int s, int n) {
            env.Initialize(0.1f, 0.2f, 0.6f, 0.5f, AHDREnvelope::kAmpEnvelopeScalingFactor);
            env.Process(out.data() + s, n);
        });
        // Marks the buffer as used; without this the compiler could drop rendering whose result
        // nobody reads.
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}
BENCHMARK(BM_Envelope);

void BM_LFO(benchmark::State& state)
{
    AudioFloatingPoint fp;
    LFO lfo;
    lfo.SetSampleRate(kRate);
    // Done once, outside the loop, so the LFO runs on from block to block instead of restarting.
    lfo.Reset(0.0f);
    std::vector<float> out(kHostBlock);
    for (auto _ : state) {
        HostBlock([&](int s, int n) {
            lfo.Initialize(3.0f, 0.6f);
            lfo.Process(out.data() + s, n);
        });
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}
BENCHMARK(BM_LFO);

void BM_SampleAndHold(benchmark::State& state)
{
    AudioFloatingPoint fp;
    SampleAndHold sh;
    sh.SetSampleRate(kRate);
    sh.SetRandomSeed(1);
    // Initialize comes ahead of Reset here, so that Reset runs with the loop's own settings
    // already in place.
    sh.Initialize(8.0f, 0.4f);
    sh.Reset();
    std::vector<float> out(kHostBlock);
    for (auto _ : state) {
        HostBlock([&](int s, int n) {
            sh.Initialize(8.0f, 0.4f);
            sh.Process(out.data() + s, n);
        });
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}
BENCHMARK(BM_SampleAndHold);

void BM_Oscillator(benchmark::State& state)
{
    AudioFloatingPoint fp;
    Oscillator osc;
    osc.SetSampleRate(kRate);
    osc.SetBlockSize(kSubBlock);
    osc.SetRandomSeed(1);
    osc.Reset();
    float square = 0.0f, saw = 0.0f, triangle = 0.0f;
    // The shape is turned into levels once, outside the timed loop, so the cost of this conversion
    // is not part of the result.
    Oscillator::ConvertShapeToLevels(0.4f, square, saw, triangle);
    // The control buffers hold one slice, not one host block. They are passed without the offset,
    // so all four slices read the same 32 constant values; a slice longer than kSubBlock would
    // read past their end.
    std::vector<float> threshold(kSubBlock, 0.4f), sawLevel(kSubBlock, saw), squareLevel(kSubBlock, square),
        triangleLevel(kSubBlock, triangle), multiplier(kSubBlock, 1.0f), out(kHostBlock);
    for (auto _ : state) {
        HostBlock([&](int s, int n) {
            osc.Initialize(330.0f, 0.8f, 0.3f);
            // The last argument is the reciprocal of the slice length, 1 / 32 = 0.03125, and must
            // follow n if the slice size changes.
            osc.Process(out.data() + s, threshold.data(), sawLevel.data(), squareLevel.data(), triangleLevel.data(),
                        multiplier.data(), n, 1.0f / static_cast<float>(n));
        });
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}
BENCHMARK(BM_Oscillator);

// Arg 0: a tilt that silences the far partials as the hit goes on (most of
// the run has few sounding); arg 1: no tilt, all eight partials sound; args 2
// and 3: no tilt, the steepest roll-off around the first partials, so that
// four (peak between partials 0 and 1) and three (peak on partial 0) sound.
void BM_DrumOscillator(benchmark::State& state)
{
    const float tilt = state.range(0) == 0 ? 0.5f : 0.0f;
    // Eight partials lie seven steps apart on the 0..1 scale, so 0.5 / 7 falls midway between
    // partials 0 and 1, and 0 falls on partial 0. Args 0 and 1 use 0.2, which is 1.4 steps up.
    const float peak = state.range(0) == 2 ? 0.5f / 7.0f : (state.range(0) == 3 ? 0.0f : 0.2f);
    // Zero is the steep end of this setting, not "no roll-off": args 2 and 3 use it to leave few
    // partials sounding.
    const float rollOff = state.range(0) >= 2 ? 0.0f : 0.5f;
    AudioFloatingPoint fp;
    DrumOscillator drum;
    drum.SetSampleRate(kRate);
    drum.SetBlockSize(kSubBlock);
    drum.SetRandomSeed(1);
    drum.Reset();
    const float frequency = DrumOscillator::ComputeOscillatorFrequency(0.35f, 0.5f);
    // Only out spans the host block and is offset per slice; scratch and lfo are one slice long
    // and are used again by each.
    std::vector<float> out(kHostBlock), scratch(kSubBlock), lfo(kSubBlock, 0.5f);
    for (auto _ : state) {
        HostBlock([&](int s, int n) {
            drum.Initialize(frequency, 0.3f, peak, rollOff, 0.5f, tilt, 0.8f, 0.5f, 0.1f, 0.4f, 0.0f, 0.2f, true);
            drum.Process(out.data() + s, scratch.data(), lfo.data(), n, 1.0f / static_cast<float>(n));
        });
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}
BENCHMARK(BM_DrumOscillator)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_SubOscillator(benchmark::State& state)
{
    AudioFloatingPoint fp;
    SubOscillator sub;
    sub.SetSampleRate(kRate);
    sub.Reset();
    std::vector<float> out(kHostBlock, 0.0f);
    for (auto _ : state) {
        HostBlock([&](int s, int n) {
            sub.Initialize(110.0f, 0.7f);
            sub.Process(out.data() + s, n, 1.0f / static_cast<float>(n));
        });
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}
BENCHMARK(BM_SubOscillator);

void BM_StereoNoise(benchmark::State& state)
{
    AudioFloatingPoint fp;
    StereoNoiseOscillator noise;
    noise.SetSampleRate(kRate);
    noise.SetRandomSeed(1);
    noise.Reset();
    std::vector<float> l(kHostBlock), r(kHostBlock);
    for (auto _ : state) {
        HostBlock([&](int s, int n) {
            noise.Initialize(0.6f, 0.4f, 0.5f, 0.7937005f);
            noise.Process(l.data() + s, r.data() + s, n);
        });
        benchmark::DoNotOptimize(l.data());
        // Both channels are marked as used, so that neither side's work can be left out of the
        // timing.
        benchmark::DoNotOptimize(r.data());
    }
    Report(state);
}
BENCHMARK(BM_StereoNoise);

void BM_InputTransformer(benchmark::State& state)
{
    AudioFloatingPoint fp;
    InputTransformer transformer;
    transformer.SetSampleRate(kRate);
    transformer.Initialize(1.0f, 0.0f);
    std::vector<float> out(kHostBlock);
    int restart = 0;
    for (auto _ : state) {
        // The counter reaches 1000 on the thousandth iteration, so the burst restarts every 128000
        // frames, about 2.9 seconds of audio. The restart is timed too, but spread over 1000
        // blocks.
        if (++restart == 1000) {  // keep a burst running
            transformer.Initialize(1.0f, 0.0f);
            restart = 0;
        }
        HostBlock([&](int s, int n) {
            // The retrigger time is asked for ahead of Process, for the same n frames. Its result
            // is otherwise unused, so DoNotOptimize keeps the call in the measurement.
            benchmark::DoNotOptimize(transformer.GetRetriggerTime(static_cast<unsigned>(n)));
            transformer.Process(out.data() + s, static_cast<unsigned>(n));
        });
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}
BENCHMARK(BM_InputTransformer);

// n voices' filters at once; per_frame is per voice-frame. set (filter)
// gives each filter its setting before each slice, run (filters, out,
// in, n, frames) runs them.
template <class Filter, class Set, class Run>
void RunFilters(benchmark::State& state, int n, Set set, Run run, bool mono = false)
{
    AudioFloatingPoint fp;
    const size_t count = static_cast<size_t>(n);
    // Sized once and never grown, because filters keeps pointers to these elements and a
    // reallocation would leave them dangling. n must be at least 1, as out[0] is read below.
    std::vector<Filter> f(count);
    std::vector<Filter*> filters;
    std::vector<std::vector<float>> in, out;
    // Left channels take the first count buffers and right channels the next count: with n = 3,
    // buffer 4 is the right side of voice 1.
    for (size_t v = 0; v < 2 * count; ++v) {
        // Mono: each right input the same samples as its left, as in a voice
        // without stereo noise.
        const size_t seedOf = mono && v >= count ? v - count : v;
        // In stereo the seeds run from 1 to 2n, all different. In mono with n = 4, buffer 5 takes
        // seed 2, the same as buffer 1, its left side.
        in.push_back(Noise(kHostBlock, 1u + static_cast<unsigned>(seedOf)));
        out.emplace_back(kHostBlock, 0.0f);
    }
    for (Filter& one : f) {
        one.SetSampleRate(kRate);
        one.Reset();
        filters.push_back(&one);
    }
    std::vector<float*> lo(count), ro(count);
    std::vector<const float*> li(count), ri(count);
    for (auto _ : state) {
        // Giving the filters their settings and filling the pointer tables happen inside the timed
        // loop, so per_frame includes both.
        HostBlock([&](int s, int frames) {
            for (size_t v = 0; v < count; ++v) {
                set(f[v]);
                lo[v] = out[v].data() + s;
                ro[v] = out[v + count].data() + s;
                li[v] = in[v].data() + s;
                ri[v] = in[v + count].data() + s;
            }
            run(filters.data(), lo.data(), ro.data(), li.data(), ri.data(), static_cast<unsigned>(n),
                static_cast<unsigned>(frames), 1.0f / static_cast<float>(frames));
        });
        benchmark::DoNotOptimize(out[0].data());
    }
    // Counts voice-frames: four voices make 512 items per iteration.
    state.SetItemsProcessed(state.iterations() * kHostBlock * n);
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(kHostBlock * n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Argument: the mode index (0 diode .. 6 tannin).
void BM_Distortion(benchmark::State& state)
{
    AudioFloatingPoint fp;
    Distortion d;
    d.SetSampleRate(kRate);
    d.Reset();
    // Maps the index to the 0..1 position that Initialize takes: 0, 2 and 6 become 0, 0.333 and 1.
    const float mode = static_cast<float>(state.range(0)) / 6.0f;
    const std::vector<float> inL = Noise(kHostBlock, 1), inR = Noise(kHostBlock, 2);
    std::vector<float> l(kHostBlock), r(kHostBlock);
    for (auto _ : state) {
        // Process works in place, so each block starts from fresh noise; otherwise it would
        // distort its own earlier output again and again. The copy is timed, but reuses the
        // storage since the sizes match.
        l = inL;
        r = inR;
        HostBlock([&](int s, int n) {
            d.Initialize(0.6f, mode);
            d.Process(l.data() + s, r.data() + s, static_cast<unsigned>(n));
        });
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    Report(state);
}
BENCHMARK(BM_Distortion)->Arg(0)->Arg(2)->Arg(6);

// n stages of one mode at once (Distortion::ProcessMany), as the voice
// manager runs the voices' drives; per_frame is per stage-frame, to set
// beside BM_Distortion. Arguments: the mode index, n.
void BM_DistortionMany(benchmark::State& state)
{
    AudioFloatingPoint fp;
    const float mode = static_cast<float>(state.range(0)) / 6.0f;
    const int n = static_cast<int>(state.range(1));
    std::vector<Distortion> d(static_cast<size_t>(n));
    std::vector<Distortion*> stages;
    std::vector<std::vector<float>> in, out;
    // Lefts first, then rights, as in RunFilters, so stage v writes to out[v] and out[v + n].
    for (int v = 0; v < 2 * n; ++v) {
        in.push_back(Noise(kHostBlock, 1u + static_cast<unsigned>(v)));
        out.emplace_back(kHostBlock, 0.0f);
    }
    for (Distortion& one : d) {
        one.SetSampleRate(kRate);
        one.Reset();
        stages.push_back(&one);
    }
    std::vector<float*> lo(static_cast<size_t>(n)), ro(static_cast<size_t>(n));
    for (auto _ : state) {
        // Restores the input of all 2n channels, since ProcessMany also overwrites its buffers.
        // BM_Distortion times the same copy for its one stage, which keeps the two comparable.
        for (int v = 0; v < 2 * n; ++v)
            out[static_cast<size_t>(v)] = in[static_cast<size_t>(v)];
        HostBlock([&](int s, int frames) {
            for (int v = 0; v < n; ++v) {
                d[static_cast<size_t>(v)].Initialize(0.6f, mode);
                lo[static_cast<size_t>(v)] = out[static_cast<size_t>(v)].data() + s;
                ro[static_cast<size_t>(v)] = out[static_cast<size_t>(v + n)].data() + s;
            }
            Distortion::ProcessMany(stages.data(), lo.data(), ro.data(), static_cast<unsigned>(n),
                                    static_cast<unsigned>(frames));
        });
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kHostBlock * n);
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(kHostBlock * n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DistortionMany)->ArgsProduct({{0, 2}, {1, 2, 4, 6, 8, 12}});

// Argument: the mode index (0 LPF 2, 1 LPF 4).
void BM_StateVariableFilter(benchmark::State& state)
{
    AudioFloatingPoint fp;
    StateVariableFilter f;
    f.SetSampleRate(kRate);
    f.Reset();
    // Position of the mode on a 0..1 scale with nine steps: index 1 becomes 0.111.
    const float mode = static_cast<float>(state.range(0)) / 9.0f;
    const std::vector<float> inL = Noise(kHostBlock, 1), inR = Noise(kHostBlock, 2);
    std::vector<float> l(kHostBlock), r(kHostBlock);
    for (auto _ : state) {
        HostBlock([&](int s, int n) {
            f.Initialize(0.6f, 0.5f, mode);
            // Input and output are separate buffers here, so the noise stays intact and needs no
            // copy per block, unlike the distortion.
            f.Process(l.data() + s, r.data() + s, inL.data() + s, inR.data() + s, static_cast<unsigned>(n),
                      1.0f / static_cast<float>(n));
        });
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    Report(state);
}
BENCHMARK(BM_StateVariableFilter)->Arg(0)->Arg(1);

// n filters of one mode at once (StateVariableFilter::ProcessMany).
// Arguments: the mode index, n.
void BM_StateVariableFilterMany(benchmark::State& state)
{
    const float mode = static_cast<float>(state.range(0)) / 9.0f;
    // The lambda holds its own copy of mode and sets each filter before each slice; ProcessMany is
    // handed over as the run step and receives the whole bank in one call.
    RunFilters<StateVariableFilter>(
        state, static_cast<int>(state.range(1)), [mode](StateVariableFilter& f) { f.Initialize(0.6f, 0.5f, mode); },
        StateVariableFilter::ProcessMany);
}
BENCHMARK(BM_StateVariableFilterMany)->ArgsProduct({{0, 1}, {1, 2, 4, 6, 12, 16, 24}});

void BM_SH101Filter(benchmark::State& state)
{
    AudioFloatingPoint fp;
    SH101Filter f;
    f.SetSampleRate(kRate);
    f.Reset();
    const std::vector<float> inL = Noise(kHostBlock, 1), inR = Noise(kHostBlock, 2);
    std::vector<float> l(kHostBlock), r(kHostBlock);
    for (auto _ : state) {
        HostBlock([&](int s, int n) {
            // The four-voice and many-voice versions below use these same three settings; change
            // them together, or the per-voice figures no longer compare.
            f.Initialize(0.6f, 0.5f, 1.0f / 21.0f);
            f.Process(l.data() + s, r.data() + s, inL.data() + s, inR.data() + s, static_cast<unsigned>(n),
                      1.0f / static_cast<float>(n));
        });
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    Report(state);
}
BENCHMARK(BM_SH101Filter);

// Four voices' filters in one vector; per_frame is per voice-frame, to set
// beside BM_SH101Filter.
void BM_SH101FilterFour(benchmark::State& state)
{
    AudioFloatingPoint fp;
    SH101Filter f[4];
    SH101Filter* filters[4] = {&f[0], &f[1], &f[2], &f[3]};
    std::vector<float> in[8], out[8];
    for (int b = 0; b < 8; ++b) {
        // Seeds 1 to 8, lefts in 0..3 and rights in 4..7: the same noise that RunFilters gives
        // four stereo voices.
        in[b] = Noise(kHostBlock, 1u + b);
        out[b].assign(kHostBlock, 0.0f);
    }
    for (SH101Filter& one : f) {
        one.SetSampleRate(kRate);
        one.Reset();
    }
    for (auto _ : state) {
        HostBlock([&](int s, int n) {
            float* lo[4];
            float* ro[4];
            const float* li[4];
            const float* ri[4];
            for (int v = 0; v < 4; ++v) {
                f[v].Initialize(0.6f, 0.5f, 1.0f / 21.0f);
                lo[v] = out[v].data() + s;
                ro[v] = out[v + 4].data() + s;
                li[v] = in[v].data() + s;
                ri[v] = in[v + 4].data() + s;
            }
            SH101Filter::ProcessFour(filters, lo, ro, li, ri, static_cast<unsigned>(n), 1.0f / static_cast<float>(n));
        });
        benchmark::DoNotOptimize(out[0].data());
    }
    // Four voices of 128 frames make 512 voice-frames per iteration, and the counter below divides
    // by the same number.
    state.SetItemsProcessed(state.iterations() * kHostBlock * 4);
    state.counters["per_frame"] = benchmark::Counter(
        kHostBlock * 4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SH101FilterFour);

// /0/n runs n filters in one loop of (n + 1) / 2 vectors (ProcessGroup),
// /1/n as the voice manager does (ProcessMany: loops of at most
// 12 filters on the SSE2 path, 24 on AVX2, 48 on AVX-512; BRONTEL_SIMD
// picks the path), /2/n as /1/n with mono inputs (left and right alike).
void BM_SH101FilterMany(benchmark::State& state)
{
    const auto set = [](SH101Filter& f) { f.Initialize(0.6f, 0.5f, 1.0f / 21.0f); };
    // Arguments 1 and 2 share ProcessMany and differ only in the mono flag, so the gap between
    // them at equal n comes from the input alone.
    if (state.range(0) != 0)
        RunFilters<SH101Filter>(state, static_cast<int>(state.range(1)), set, SH101Filter::ProcessMany,
                                state.range(0) == 2);
    else
        RunFilters<SH101Filter>(state, static_cast<int>(state.range(1)), set, SH101Filter::ProcessGroup);
}
// The three products add up, giving 9 + 5 + 3 = 17 runs. Eight filters is the one size found in
// all three groups, and 13 is one more than a single SSE2 loop takes.
BENCHMARK(BM_SH101FilterMany)
    ->ArgsProduct({{0}, {1, 2, 3, 4, 5, 6, 8, 10, 12}})
    ->ArgsProduct({{1}, {5, 8, 13, 16, 24}})
    ->ArgsProduct({{2}, {4, 8, 16}});

void BM_OutputMixer(benchmark::State& state)
{
    AudioFloatingPoint fp;
    OutputMixer mixer;
    mixer.Reset();
    const std::vector<float> inL = Noise(kHostBlock, 1), inR = Noise(kHostBlock, 2);
    // This envelope spans the whole host block, so it is offset by s along with the audio.
    std::vector<float> env(kHostBlock, 0.8f), l(kHostBlock), r(kHostBlock);
    for (auto _ : state) {
        HostBlock([&](int s, int n) {
            // The mixer has no Initialize step here: its two settings go straight into Process
            // with each slice.
            mixer.Process(inL.data() + s, inR.data() + s, l.data() + s, r.data() + s, env.data() + s,
                          static_cast<unsigned>(n), 0.3f, 0.7f);
        });
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    Report(state);
}
BENCHMARK(BM_OutputMixer);

} // namespace
