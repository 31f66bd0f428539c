// The voice's rebuilt kernels against the code they replaced (kept in
// reference/): the same signals through both, compared sample by sample at
// 44.1 and 96 kHz. The bound is -100 dB below the reference's peak; where a
// kernel is exact the test says so and asks for equal bits.

#include "model/voice/AHDREnvelope.h"
#include "model/voice/Distortion.h"
#include "model/voice/DrumOscillator.h"
#include "model/voice/LFO.h"
#include "model/voice/NoiseOscillator.h"
#include "model/voice/OutputMixer.h"
#include "model/voice/SampleAndHold.h"
#include "model/voice/SH101Filter.h"
#include "model/voice/StateVariableFilter.h"

#include "reference/AHDREnvelopeBefore.h"
#include "reference/DistortionBefore.h"
#include "reference/DrumOscillatorBefore.h"
#include "reference/LFOBefore.h"
#include "reference/OutputMixerBefore.h"
#include "reference/SampleAndHoldBefore.h"
#include "reference/SH101FilterBefore.h"
#include "reference/StateVariableFilterBefore.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "EverySimdPath.h"
#include "VFoundation/VFloatBufferOps.h"
#include "VFoundation/VFpuMode.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace VoiceKernelReferenceTests_ {

namespace {

using namespace brontel::test::measure;

constexpr float kRates[] = {44100.0f, 96000.0f};
constexpr unsigned kSlice = 32;

struct Difference {
    double worstRelative = 0.0;  // largest |new - old| over the old peak
    size_t unequalBits = 0;
    size_t firstUnequal = 0;
};

Difference Compare(const std::vector<float>& now, const std::vector<float>& before)
{
    double peak = 0.0;
    for (float v : before)
        peak = std::fmax(peak, std::fabs(static_cast<double>(v)));
    Difference d;
    for (size_t i = 0; i < before.size(); ++i) {
        if (std::memcmp(&now[i], &before[i], sizeof(float)) != 0) {
            if (d.unequalBits++ == 0)
                d.firstUnequal = i;
        }
        const double e = std::fabs(static_cast<double>(now[i]) - before[i]);
        d.worstRelative = std::fmax(d.worstRelative, peak > 0.0 ? e / peak : e);
    }
    return d;
}

constexpr double kMinus100dB = 1e-5;

// Both checks at once: within -100 dB of the reference's peak, and (unless
// told otherwise) the same bits.
void ExpectEqualBits(const std::vector<float>& now, const std::vector<float>& before, bool bits = true)
{
    const Difference d = Compare(now, before);
    EXPECT_LE(d.worstRelative, kMinus100dB);
    if (bits) {
        EXPECT_EQ(0u, d.unequalBits) << "first at " << d.firstUnequal;
    }
}

// The SSE2 path keeps the former code's bits; the wider paths fuse
// multiply-adds (and shorten the filters' chains with them), which moves no
// sample further than `fused` times the reference's peak.
void ExpectEqualOnSse2(VDSP::SimdPath path, const std::vector<float>& now, const std::vector<float>& before,
                       double fused, bool bits = true)
{
    if (path == VDSP::SimdPath::kSse2) {
        ExpectEqualBits(now, before, bits);
        return;
    }
    EXPECT_LE(Compare(now, before).worstRelative, fused);
}

// Measured worst on the fused paths, with a little room. A self-oscillating
// filter's phase drifts apart over the 4096 samples.
constexpr double kFusedSH101 = 3e-6;
constexpr double kFusedSH101SelfOscillating = 4e-4;
constexpr double kFusedStateVariable = 6e-6;
constexpr double kFusedDrive = 3e-7;
constexpr double kFusedNoise = 3e-7;

// From resonance 0.75 up the filter oscillates by itself.
double FusedSH101Bound(float resonance)
{
    return resonance < 0.75f ? kFusedSH101 : kFusedSH101SelfOscillating;
}

// The former drive stage's flat ends past the op-amp knee are constants that
// an optimising compiler folds (rounded to nearest); without optimisation
// they are computed in the audio thread's rounding mode, one step lower. The
// new code keeps the optimised build's values, so only an optimised build of
// the reference gives the same bits.
#ifdef __OPTIMIZE__
constexpr bool kReferenceFoldsConstants = true;
#else
constexpr bool kReferenceFoldsConstants = false;
#endif

// Bursts of loud noise (driving the limiters), quiet noise and silence.
std::vector<float> Program(size_t n, uint32_t seed)
{
    std::vector<float> x = Noise(n, 1.6f, seed);
    for (size_t i = 0; i < n; ++i) {
        const size_t phase = (i / 700) % 4;
        x[i] *= phase == 0 ? 1.0f : (phase == 1 ? 0.05f : (phase == 2 ? 0.0f : 0.6f));
    }
    return x;
}

class VoiceKernelReferenceTest : public brontel::test::AudioThreadTest
{
};

// ---------------------------------------------------------------------------
// SH-101-type filter

struct SH101Setting {
    float resonance;
    int mode;
    float cutoffBase;  // the slice-by-slice sweep runs around it
};

float SweptCutoff(const SH101Setting& s, size_t slice)
{
    const float c = s.cutoffBase + 0.35f * std::sin(0.05f * static_cast<float>(slice));
    return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
}

// A filter and its reference over the same program, slice by slice, with the
// cutoff swept; modeAt gives the mode value from a slice's first frame.
template <class Now, class Before, class ModeAt>
void CompareFilters(VDSP::SimdPath path, double fused, float rate, const SH101Setting& s, ModeAt modeAt)
{
    const std::vector<float> left = Program(4096, 11u);
    const std::vector<float> right = Program(4096, 29u);
    Now now;
    Before before;
    now.SetSampleRate(rate);
    before.SetSampleRate(rate);
    now.Reset();
    before.Reset();
    std::vector<float> l = left, r = right, bl = left, br = right;
    for (size_t start = 0, slice = 0; start < left.size(); start += kSlice, ++slice) {
        now.Initialize(SweptCutoff(s, slice), s.resonance, modeAt(start));
        before.Initialize(SweptCutoff(s, slice), s.resonance, modeAt(start));
        now.Process(&l[start], &r[start], &l[start], &r[start], kSlice, 1.0f / kSlice);
        before.Process(&bl[start], &br[start], &bl[start], &br[start], kSlice, 1.0f / kSlice);
    }
    ExpectEqualOnSse2(path, l, bl, fused);
    ExpectEqualOnSse2(path, r, br, fused);
}

// A filter alone runs code of its own on each vector path.
TEST_F(VoiceKernelReferenceTest, SH101FilterEqualsTheFormerCodeOnSse2AndStaysCloseWhenFused)
{
    brontel::test::ForEverySimdPath([](VDSP::SimdPath path) {
        for (float rate : kRates) {
            for (int mode = 0; mode < SH101FilterBefore::kModes; ++mode) {
                for (float resonance : {0.0f, 0.5f, 0.85f, 1.0f}) {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << mode << ", resonance " << resonance);
                    // Halfway through, the mode changes (and the filter resets).
                    const auto modeAt = [mode](size_t start) {
                        return static_cast<float>(start < 2048 ? mode : 21 - mode) / 21.0f;
                    };
                    const double fused = FusedSH101Bound(resonance);
                    CompareFilters<SH101Filter, SH101FilterBefore>(path, fused, rate, {resonance, mode, 0.55f}, modeAt);
                    if (testing::Test::HasFailure())
                        return;
                }
            }
        }
    });
}

// Four filters with their own settings and rates, run together, against
// each run alone through the former code.
TEST_F(VoiceKernelReferenceTest, SH101FourAtOnceEqualsFourSingleRuns)
{
    const SH101Setting settings[4] = {{0.0f, 1, 0.4f}, {1.0f, 0, 0.6f}, {0.7f, 9, 0.5f}, {0.3f, 14, 0.8f}};
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath path) {
    for (float rate : kRates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        SH101Filter together[4];
        SH101FilterBefore alone[4];
        std::vector<float> l[4], r[4], al[4], ar[4];
        for (int v = 0; v < 4; ++v) {
            // The last filter runs at the other rate: lanes do not share coefficients.
            const float own = v == 3 ? (rate == 44100.0f ? 96000.0f : 44100.0f) : rate;
            together[v].SetSampleRate(own);
            alone[v].SetSampleRate(own);
            together[v].Reset();
            alone[v].Reset();
            l[v] = al[v] = Program(4096, 100u + v);
            r[v] = ar[v] = Program(4096, 200u + v);
        }
        SH101Filter* filters[4] = {&together[0], &together[1], &together[2], &together[3]};
        for (size_t start = 0, slice = 0; start < l[0].size(); start += kSlice, ++slice) {
            float* lo[4];
            float* ro[4];
            const float* li[4];
            const float* ri[4];
            for (int v = 0; v < 4; ++v) {
                const SH101Setting& s = settings[v];
                // The second filter changes mode partway, the others keep theirs.
                const int mode = (v == 1 && start >= 2048) ? 5 : s.mode;
                together[v].Initialize(SweptCutoff(s, slice), s.resonance, static_cast<float>(mode) / 21.0f);
                alone[v].Initialize(SweptCutoff(s, slice), s.resonance, static_cast<float>(mode) / 21.0f);
                lo[v] = &l[v][start];
                ro[v] = &r[v][start];
                li[v] = lo[v];
                ri[v] = ro[v];
                alone[v].Process(&al[v][start], &ar[v][start], &al[v][start], &ar[v][start], kSlice, 1.0f / kSlice);
            }
            // Every other slice runs one by one, so the state passes both ways.
            if (slice % 3 == 2) {
                for (int v = 0; v < 4; ++v)
                    together[v].Process(lo[v], ro[v], li[v], ri[v], kSlice, 1.0f / kSlice);
            } else {
                SH101Filter::ProcessFour(filters, lo, ro, li, ri, kSlice, 1.0f / kSlice);
            }
        }
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(testing::Message() << "filter " << v);
            ExpectEqualOnSse2(path, l[v], al[v], FusedSH101Bound(settings[v].resonance));
            ExpectEqualOnSse2(path, r[v], ar[v], FusedSH101Bound(settings[v].resonance));
            if (HasFailure())
                return;
        }
    }
    });
}

TEST_F(VoiceKernelReferenceTest, SH101FourAtOnceDoesNotAllocate)
{
    SH101Filter f[4];
    SH101Filter* filters[4] = {&f[0], &f[1], &f[2], &f[3]};
    std::vector<float> buffers[8];
    for (int b = 0; b < 8; ++b)
        buffers[b] = Noise(32, 0.5f, 7u + b);
    float* lo[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    float* ro[4] = {buffers[4].data(), buffers[5].data(), buffers[6].data(), buffers[7].data()};
    const float* li[4] = {lo[0], lo[1], lo[2], lo[3]};
    const float* ri[4] = {ro[0], ro[1], ro[2], ro[3]};
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath) {
        EXPECT_NO_ALLOCATION({
            for (int i = 0; i < 50; ++i) {
                for (SH101Filter& one : f)
                    one.Initialize(0.3f + 0.01f * i, 0.8f, 0.0f);
                SH101Filter::ProcessFour(filters, lo, ro, li, ri, 32, 1.0f / 32.0f);
            }
        });
    });
}

// How a voice's right input relates to its left: a signal of its own, the
// same samples, or the same but for a burst of its own partway, after which
// the inputs agree again while the two channels' states still differ.
enum class RightInput { e_own, e_same, e_sameButABurst };

std::vector<float> RightOf(const std::vector<float>& left, RightInput how, uint32_t seed)
{
    if (how == RightInput::e_same)
        return left;
    std::vector<float> own = Program(left.size(), seed);
    if (how == RightInput::e_own)
        return own;
    std::vector<float> right = left;
    std::copy(own.begin() + 600, own.begin() + 664, right.begin() + 600);
    return right;
}

// The right inputs of a test's voices: each its own, or (mixed) the three
// kinds in turn, so that one channel's lane serves both beside voices that
// take a lane per channel.
RightInput RightInputOf(unsigned v, bool mixed)
{
    return mixed ? static_cast<RightInput>(v % 3) : RightInput::e_own;
}

// n filters run together through Filter::ProcessMany against each run
// alone, in calls of odd lengths and longer than a run of the kernels,
// with rates of their own (neighbours in a vector differ) and every mode
// changing partway; settingOf (v) gives filter v's setting; mixed as
// RightInputOf.
template <class Filter, int Modes, class SettingOf>
void CompareManyFilters(unsigned n, SettingOf settingOf, bool mixed = false)
{
    constexpr unsigned kMost = 53;
    ASSERT_LE(n, kMost);
    const unsigned lengths[] = {32, 7, 45, 1, 32, 19};
    std::vector<Filter> together(kMost), alone(kMost);
    std::vector<float> l[kMost], r[kMost], al[kMost], ar[kMost];
    Filter* filters[kMost];
    for (unsigned v = 0; v < n; ++v) {
        const float rate = kRates[(v / 2 + v) % 2];
        together[v].SetSampleRate(rate);
        alone[v].SetSampleRate(rate);
        l[v] = al[v] = Program(2048, 300u + v);
        r[v] = ar[v] = RightOf(l[v], RightInputOf(v, mixed), 400u + v);
        filters[v] = &together[v];
    }
    size_t slice = 0;
    for (size_t start = 0; start < l[0].size(); ++slice) {
        const unsigned count = static_cast<unsigned>(std::min<size_t>(lengths[slice % 6], l[0].size() - start));
        const float reciprocal = 1.0f / static_cast<float>(count);
        float* lo[kMost];
        float* ro[kMost];
        for (unsigned v = 0; v < n; ++v) {
            const SH101Setting s = settingOf(v);
            const int mode = start >= 1024 ? (s.mode + 3) % Modes : s.mode;
            const float modeValue = static_cast<float>(mode) / static_cast<float>(Modes - 1);
            together[v].Initialize(SweptCutoff(s, slice), s.resonance, modeValue);
            alone[v].Initialize(SweptCutoff(s, slice), s.resonance, modeValue);
            lo[v] = &l[v][start];
            ro[v] = &r[v][start];
            alone[v].Process(&al[v][start], &ar[v][start], &al[v][start], &ar[v][start], count, reciprocal);
        }
        const float* const* li = lo;
        const float* const* ri = ro;
        Filter::ProcessMany(filters, lo, ro, li, ri, n, count, reciprocal);
        start += count;
    }
    for (unsigned v = 0; v < n; ++v) {
        SCOPED_TRACE(testing::Message() << "filter " << v);
        ExpectEqualBits(l[v], al[v]);
        ExpectEqualBits(r[v], ar[v]);
        if (testing::Test::HasFailure())
            return;
    }
}

// On every vector path: odd numbers leave half a vector idle; more than
// six vectors (13, 25 and 49 filters at two, four and eight to a vector)
// split into loops; with mixed inputs a filter whose channels agree takes
// one lane among the others' two.
TEST_F(VoiceKernelReferenceTest, SH101AnyNumberAtOnceEqualsSingleRunsOnEveryPath)
{
    brontel::test::ForEverySimdPath([](VDSP::SimdPath) {
        for (bool mixed : {false, true})
        for (unsigned n : {1u, 2u, 3u, 5u, 6u, 7u, 9u, 13u, 25u, 49u}) {
            SCOPED_TRACE(testing::Message() << n << " filters" << (mixed ? ", mixed inputs" : ""));
            CompareManyFilters<SH101Filter, SH101Filter::e_numberOfModes>(n, [](unsigned v) {
                return SH101Setting{0.13f * static_cast<float>(v % 8), static_cast<int>((5 * v) % 22),
                                    0.2f + 0.05f * (v % 12)};
            }, mixed);
            if (testing::Test::HasFailure())
                return;
        }
    });
}

// Every mode, two- and four-pole, on every vector path; most filters share
// the first modes so that groups of one mode form among the others, up to
// 17 of a mode (two loops of the SSE2 path, wider vectors on the others).
TEST_F(VoiceKernelReferenceTest, StateVariableFilterManyAtOnceEqualsSingleRuns)
{
    brontel::test::ForEverySimdPath([](VDSP::SimdPath) {
        for (unsigned n : {1u, 2u, 3u, 7u, 23u, 37u, 49u}) {
            SCOPED_TRACE(testing::Message() << n << " filters");
            CompareManyFilters<StateVariableFilter, StateVariableFilter::e_numberOfModes>(n, [](unsigned v) {
                return SH101Setting{0.11f * static_cast<float>(v % 10), static_cast<int>(v < 10 ? v : v % 3),
                                    0.25f + 0.015f * v};
            });
            if (testing::Test::HasFailure())
                return;
        }
    });
}

// Settings held over several calls, then changed one at a time: the cutoff
// every 4 calls, the resonance every 7, the rate once; what a filter keeps
// from call to call follows each of them.
TEST_F(VoiceKernelReferenceTest, StateVariableFilterFollowsEachSettingChangedAlone)
{
    brontel::test::ForEverySimdPath([](VDSP::SimdPath path) {
        const std::vector<float> left = Program(4096, 11u);
        const std::vector<float> right = Program(4096, 29u);
        StateVariableFilter now;
        StateVariableFilterBefore before;
        now.Reset();
        before.Reset();
        std::vector<float> l = left, r = right, bl = left, br = right;
        for (size_t start = 0, slice = 0; start < left.size(); start += kSlice, ++slice) {
            const float cutoff = 0.35f + 0.1f * static_cast<float>(slice / 4 % 3);
            const float resonance = 0.2f + 0.35f * static_cast<float>(slice / 7 % 3);
            const float rate = slice < 40 ? 44100.0f : 96000.0f;
            for (auto* f : {static_cast<SampleRateUser*>(&now), static_cast<SampleRateUser*>(&before)})
                f->SetSampleRate(rate);
            now.Initialize(cutoff, resonance, 1.0f / 9.0f);
            before.Initialize(cutoff, resonance, 1.0f / 9.0f);
            now.Process(&l[start], &r[start], &l[start], &r[start], kSlice, 1.0f / kSlice);
            before.Process(&bl[start], &br[start], &bl[start], &br[start], kSlice, 1.0f / kSlice);
        }
        ExpectEqualOnSse2(path, l, bl, kFusedStateVariable);
        ExpectEqualOnSse2(path, r, br, kFusedStateVariable);
    });
}

// The state-variable filter reads the same rebuilt look-up.
TEST_F(VoiceKernelReferenceTest, StateVariableFilterEqualsTheFormerCodeOnSse2AndStaysCloseWhenFused)
{
    brontel::test::ForEverySimdPath([](VDSP::SimdPath path) {
        for (float rate : kRates) {
            for (int mode = 0; mode < StateVariableFilter::e_numberOfModes; ++mode) {
                for (float resonance : {0.0f, 0.6f, 1.0f}) {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << mode << ", resonance " << resonance);
                    CompareFilters<StateVariableFilter, StateVariableFilterBefore>(
                        path, kFusedStateVariable, rate, {resonance, mode, 0.6f},
                        [mode](size_t) { return static_cast<float>(mode) / 9.0f; });
                    if (testing::Test::HasFailure())
                        return;
                }
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Drum oscillator: the partials' engines in vectors (four, or five to eight
// on the wider paths; every path in turn) against each partial alone through
// the former code. Each setting moves slice by slice through the shapes (saw,
// pulse, triangle), pulse widths, sync and FM depth; calls of odd lengths and
// one longer than the block; a tilt that silences the far partials as the hit
// goes on, and a frequency that crosses the fade and silence above 20 kHz, so
// that groups of eight and four form and break up. The eight-lane kernel adds
// each sample's plain value after the events of its run, so its sums differ
// in the last bits (about -135 dB of the peak here); every event, and so every
// phase and state, stays exact.

struct DrumOscillatorSetting {
    const char* name;
    float frequency;   // hertz at the first slice
    float glide;       // frequency factor per slice
    float tilt;
    float peak;
    bool membrane;
};

TEST_F(VoiceKernelReferenceTest, DrumOscillatorEqualsTheFormerCodeBitForBit)
{
    const DrumOscillatorSetting settings[] = {
        {"low membrane", 55.0f, 1.0f, 0.0f, 0.0f, true},
        {"mid harmonic, tilted", 330.0f, 1.002f, 1.0f, 0.5f, false},
        {"high, gliding past 20 kHz", 2500.0f, 1.03f, 0.3f, 1.0f, true},
        {"falling, strong tilt", 1800.0f, 0.99f, 1.0f, 0.2f, false},
    };
    const int lengths[] = {32, 7, 1, 13, 80, 4, 32, 30, 3};
    const std::vector<float> lfoNoise = Noise(4096, 1.0f, 41u);
    constexpr double kMinus120dB = 1e-6;
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath path) {
        for (bool roundDown : {true, false}) {
            for (float rate : kRates) {
                for (const DrumOscillatorSetting& s : settings) {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, " << s.name
                                                    << (roundDown ? ", rounding down" : ", rounding to nearest"));
                    // The voices run rounding down; the events' arithmetic must match in either mode.
                    VFpuMode mode(roundDown ? VFpuMode::eRoundDown : VFpuMode::eRoundNearest);
                    DrumOscillator now;
                    drum_oscillator_before::DrumOscillatorBefore before;
                    now.SetSampleRate(rate);
                    before.SetSampleRate(rate);
                    now.SetRandomSeed(1234u);
                    before.SetRandomSeed(1234u);
                    now.Reset();
                    before.Reset();
                    std::vector<float> lfo(4096), out(4096), expected(4096), scratch(128), beforeScratch(128);
                    for (size_t i = 0; i < lfo.size(); ++i)
                        lfo[i] = 0.5f + 0.5f * std::sin(0.01f * static_cast<float>(i)) * (0.5f + 0.5f * lfoNoise[i]);
                    float frequency = s.frequency;
                    size_t start = 0;
                    for (size_t call = 0; start < out.size(); ++call) {
                        const int n = static_cast<int>(
                            std::min<size_t>(static_cast<size_t>(lengths[call % (sizeof lengths / sizeof *lengths)]),
                                             out.size() - start));
                        // Runs of six calls hold the shape, pulse width and
                        // depth (every other such run without modulation), so
                        // that buffers kept from call to call are read; the
                        // runs between move them every call.
                        const bool holding = call / 6 % 2 == 0;
                        const float t = static_cast<float>(holding ? call / 6 * 6 : call);
                        const float shape = 0.5f + 0.5f * std::sin(0.05f * t);
                        const float pulseWidth = 0.5f + 0.45f * std::sin(0.11f * t);
                        const float sync = call % 23 < 11 ? 0.0f : 0.5f + 0.5f * std::sin(0.07f * t);
                        const float depth =
                            holding ? (call / 12 % 2 == 0 ? 0.0f : 0.4f) : (call % 3 == 0 ? 0.0f : 0.4f);
                        const float level = call % 29 == 5 ? 0.0f : 0.8f;
                        now.Initialize(frequency, shape, s.peak, 0.3f, 0.6f, s.tilt, level, pulseWidth, sync, 0.3f,
                                       0.5f, depth, s.membrane);
                        before.Initialize(frequency, shape, s.peak, 0.3f, 0.6f, s.tilt, level, pulseWidth, sync, 0.3f,
                                          0.5f, depth, s.membrane);
                        const float reciprocal = 1.0f / static_cast<float>(n);
                        now.Process(&out[start], scratch.data(), &lfo[start], n, reciprocal);
                        before.Process(&expected[start], beforeScratch.data(), &lfo[start], n, reciprocal);
                        frequency *= s.glide;
                        start += static_cast<size_t>(n);
                    }
                    if (path == VDSP::SimdPath::kSse2)
                        ExpectEqualBits(out, expected);
                    else
                        EXPECT_LE(Compare(out, expected).worstRelative, kMinus120dB);
                    for (int k = 0; k < DrumOscillator::kNumberOfPartials; ++k) {
                        EXPECT_EQ(before.GetPartial(k).GetEngine().GetSlavePhase(),
                                  now.GetPartial(k).GetEngine().GetSlavePhase());
                        EXPECT_EQ(before.GetPartial(k).GetEngine().GetMasterPhase(),
                                  now.GetPartial(k).GetEngine().GetMasterPhase());
                        EXPECT_EQ(before.GetPartial(k).GetEngine().GetGain(), now.GetPartial(k).GetEngine().GetGain());
                        EXPECT_EQ(before.GetPartial(k).GetLevel(), now.GetPartial(k).GetLevel());
                    }
                    if (HasFailure())
                        return;
                }
            }
        }
    });
}

TEST_F(VoiceKernelReferenceTest, DrumOscillatorDoesNotAllocate)
{
    DrumOscillator oscillator;
    oscillator.Reset();
    std::vector<float> out(32), scratch(32), lfo(32, 0.5f);
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath) {
        EXPECT_NO_ALLOCATION({
            for (int i = 0; i < 50; ++i) {
                oscillator.Initialize(200.0f + 10.0f * i, 0.3f, 0.5f, 0.3f, 0.6f, 0.2f, 0.8f, 0.4f, 0.5f, 0.3f,
                                      0.5f, 0.3f, true);
                oscillator.Process(out.data(), scratch.data(), lfo.data(), 32, 1.0f / 32.0f);
            }
        });
    });
}

// ---------------------------------------------------------------------------
// LFO: every shape segment and its ends (where one of the two weights is a
// zero), in the voice's rounding mode and the default one.

TEST_F(VoiceKernelReferenceTest, LFOEqualsTheFormerCodeBitForBit)
{
    const float shapes[] = {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f, 0.3333f};
    for (bool roundDown : {true, false}) {
        for (float rate : kRates) {
            for (float shape : shapes) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, shape " << shape << (roundDown ? ", rounding down" : ""));
                LFO now;
                now.SetSampleRate(rate);
                now.Reset(0.3f);
                float phase = 0.3f;
                std::vector<float> out(4096), expected(4096);
                VFpuMode mode(roundDown ? VFpuMode::eRoundDown : VFpuMode::eRoundNearest);
                // Calls of a slice and of whole blocks, whose phases run past
                // the buffer of 64 that the waveform is made from.
                const size_t lengths[] = {kSlice, 128, 7, kSlice, 200, 1, 64};
                for (size_t start = 0, slice = 0; start < out.size(); ++slice) {
                    const size_t length = std::min(lengths[slice % 7], out.size() - start);
                    // Rates from slow to a whole cycle in a few samples.
                    const float hz = 0.5f * std::pow(2.0f, static_cast<float>(slice % 14));
                    now.Initialize(hz, shape);
                    now.Process(&out[start], static_cast<int>(length));
                    lfo_before::ProcessBefore(&expected[start], static_cast<int>(length), phase, hz / rate, shape);
                    start += length;
                }
                ExpectEqualBits(out, expected);
                if (HasFailure())
                    return;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Drive stages: every mode, the drive swept slice by slice through 0 and 1.

TEST_F(VoiceKernelReferenceTest, DistortionEqualsTheFormerCodeOnSse2AndStaysCloseWhenFused)
{
    const std::vector<float> left = Program(4096, 5u);
    const std::vector<float> right = Program(4096, 6u);
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath path) {
    for (float rate : kRates) {
        for (int mode = 0; mode < Distortion::e_numberOfModes; ++mode) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << mode);
            Distortion now;
            DistortionBefore before;
            now.SetSampleRate(rate);
            before.SetSampleRate(rate);
            now.Reset();
            before.Reset();
            std::vector<float> l = left, r = right, bl = left, br = right;
            for (size_t start = 0, slice = 0; start < left.size(); start += kSlice, ++slice) {
                const float wave = 0.5f + 0.6f * std::sin(0.07f * static_cast<float>(slice));
                const float drive = slice % 17 == 0 ? 0.0f : (wave < 0.0f ? 0.0f : (wave > 1.0f ? 1.0f : wave));
                const float modeValue = static_cast<float>(mode) / 6.0f;
                now.Initialize(drive, modeValue);
                before.Initialize(drive, modeValue);
                now.Process(&l[start], &r[start], kSlice);
                before.Process(&bl[start], &br[start], kSlice);
            }
            const bool knee = mode == Distortion::e_opamp || mode == Distortion::e_halfRectifier;
            ExpectEqualOnSse2(path, l, bl, kFusedDrive, kReferenceFoldsConstants || !knee);
            ExpectEqualOnSse2(path, r, br, kFusedDrive, kReferenceFoldsConstants || !knee);
            if (HasFailure())
                return;
        }
    }
    });
}

// A stage alone works through a call in runs of frames: calls shorter than
// a run, of odd lengths and of several runs.
TEST_F(VoiceKernelReferenceTest, DistortionAloneEqualsTheFormerCodeInCallsOfAnyLength)
{
    const unsigned lengths[] = {1, 7, 64, 65, 130, 31, 2};
    const std::vector<float> left = Program(2048, 7u);
    const std::vector<float> right = Program(2048, 8u);
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath path) {
    for (int mode : {Distortion::e_diode, Distortion::e_ota, Distortion::e_opamp, Distortion::e_halfRectifier}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Distortion now;
        DistortionBefore before;
        now.Reset();
        before.Reset();
        std::vector<float> l = left, r = right, bl = left, br = right;
        size_t slice = 0;
        for (size_t start = 0; start < left.size(); ++slice) {
            const unsigned count = static_cast<unsigned>(std::min<size_t>(lengths[slice % 7], left.size() - start));
            const float drive = 0.5f + 0.45f * std::sin(0.3f * static_cast<float>(slice));
            now.Initialize(drive, static_cast<float>(mode) / 6.0f);
            before.Initialize(drive, static_cast<float>(mode) / 6.0f);
            now.Process(&l[start], &r[start], count);
            before.Process(&bl[start], &br[start], count);
            start += count;
        }
        const bool knee = mode == Distortion::e_opamp || mode == Distortion::e_halfRectifier;
        ExpectEqualOnSse2(path, l, bl, kFusedDrive, kReferenceFoldsConstants || !knee);
        ExpectEqualOnSse2(path, r, br, kFusedDrive, kReferenceFoldsConstants || !knee);
        if (HasFailure())
            return;
    }
    });
}

// Many stages at once: mixed modes (so that groups of one mode form among
// the others), and every stage in one band-limited mode (so that each lane
// of a vector runs it); counts that leave half a vector idle or split into
// loops, rates and drives of their own, calls of odd lengths, drives that
// move every call or hold for three calls at a time, and a stage that
// changes mode partway, against each stage run alone.
TEST_F(VoiceKernelReferenceTest, DistortionManyAtOnceEqualsSingleRuns)
{
    constexpr unsigned kMost = 15;
    const unsigned lengths[] = {32, 7, 45, 1, 32, 19};
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath) {
        // -1: most stages are op-amps, the rest cycle through the modes.
        for (int only : {-1, static_cast<int>(Distortion::e_diode), static_cast<int>(Distortion::e_ota),
                         static_cast<int>(Distortion::e_halfRectifier)})
        for (bool mixed : {false, true})
        for (unsigned hold : {1u, 3u})
        for (unsigned n : {1u, 2u, 3u, 7u, 15u}) {
            SCOPED_TRACE(testing::Message() << n << " stages, mode " << only << (mixed ? ", mixed inputs" : "")
                                            << ", drives held for " << hold << " calls");
            Distortion together[kMost];
            Distortion alone[kMost];
            std::vector<float> l[kMost], r[kMost], al[kMost], ar[kMost];
            for (unsigned v = 0; v < n; ++v) {
                const float rate = kRates[(v / 2) % 2];
                together[v].SetSampleRate(rate);
                alone[v].SetSampleRate(rate);
                l[v] = al[v] = Program(2048, 500u + v);
                r[v] = ar[v] = RightOf(l[v], RightInputOf(v, mixed), 600u + v);
            }
            Distortion* stages[kMost];
            for (unsigned v = 0; v < kMost; ++v)
                stages[v] = &together[v];
            size_t slice = 0;
            for (size_t start = 0; start < l[0].size(); ++slice) {
                const unsigned count =
                    static_cast<unsigned>(std::min<size_t>(lengths[slice % 6], l[0].size() - start));
                float* lo[kMost];
                float* ro[kMost];
                for (unsigned v = 0; v < n; ++v) {
                    const int mode = only >= 0 ? only : v % 3 == 0 ? static_cast<int>((v + (start >= 1024 ? 1 : 0)) % 7) : 2;
                    const size_t setting = slice / hold;
                    const float wave = 0.5f + 0.6f * std::sin(0.07f * static_cast<float>(setting) + static_cast<float>(v));
                    const float drive = (setting + v) % 17 == 0 ? 0.0f : std::min(std::max(wave, 0.0f), 1.0f);
                    together[v].Initialize(drive, static_cast<float>(mode) / 6.0f);
                    alone[v].Initialize(drive, static_cast<float>(mode) / 6.0f);
                    lo[v] = &l[v][start];
                    ro[v] = &r[v][start];
                    alone[v].Process(&al[v][start], &ar[v][start], count);
                }
                Distortion::ProcessMany(stages, lo, ro, n, count);
                start += count;
            }
            for (unsigned v = 0; v < n; ++v) {
                SCOPED_TRACE(testing::Message() << "stage " << v);
                ExpectEqualBits(l[v], al[v]);
                ExpectEqualBits(r[v], ar[v]);
                EXPECT_EQ(together[v].GetCurrentGain(), alone[v].GetCurrentGain());
                if (HasFailure())
                    return;
            }
        }
    });
}

// The kernels that run many voices' filters and drives at once, in calls
// longer than their runs.
TEST_F(VoiceKernelReferenceTest, ManyAtOnceDoesNotAllocate)
{
    constexpr unsigned kVoices = 9;
    SH101Filter sh101[kVoices];
    StateVariableFilter stateVariable[kVoices];
    Distortion drive[kVoices];
    SH101Filter* sh101s[kVoices];
    StateVariableFilter* stateVariables[kVoices];
    Distortion* drives[kVoices];
    std::vector<float> buffers[2 * kVoices];
    float* lo[kVoices];
    float* ro[kVoices];
    for (unsigned v = 0; v < kVoices; ++v) {
        sh101s[v] = &sh101[v];
        stateVariables[v] = &stateVariable[v];
        drives[v] = &drive[v];
        buffers[v] = Noise(64, 0.5f, 17u + v);
        buffers[v + kVoices] = Noise(64, 0.5f, 170u + v);
        lo[v] = buffers[v].data();
        ro[v] = buffers[v + kVoices].data();
    }
    const float* const* li = lo;
    const float* const* ri = ro;
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath) {
        EXPECT_NO_ALLOCATION({
            for (int i = 0; i < 50; ++i) {
                for (unsigned v = 0; v < kVoices; ++v) {
                    sh101[v].Initialize(0.3f + 0.01f * i, 0.8f, static_cast<float>(v % 3) / 21.0f);
                    stateVariable[v].Initialize(0.3f + 0.01f * i, 0.8f, static_cast<float>(v % 3) / 9.0f);
                    drive[v].Initialize(0.02f * static_cast<float>(i), static_cast<float>(v % 7) / 6.0f);
                }
                SH101Filter::ProcessMany(sh101s, lo, ro, li, ri, kVoices, 64, 1.0f / 64.0f);
                StateVariableFilter::ProcessMany(stateVariables, lo, ro, li, ri, kVoices, 64, 1.0f / 64.0f);
                Distortion::ProcessMany(drives, lo, ro, kVoices, 64);
            }
        });
    });
}

// ---------------------------------------------------------------------------
// Noise: both sources in one vector against each run alone, with different
// colours so that the lanes cannot borrow from each other.

TEST_F(VoiceKernelReferenceTest, NoisePairEqualsTwoSingleSourcesBitForBit)
{
    // Each path's pair against its single sources; the fused paths' samples
    // against the SSE2 path's.
    std::vector<float> sse2[2][2];
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath path) {
        for (size_t k = 0; k < 2; ++k) {
            const float rate = kRates[k];
            SCOPED_TRACE(testing::Message() << rate << " Hz");
            NoiseOscillator pairA, pairB, aloneA, aloneB;
            for (NoiseOscillator* n : {&pairA, &pairB, &aloneA, &aloneB})
                n->SetSampleRate(rate);
            pairA.SetRandomSeed(17);
            aloneA.SetRandomSeed(17);
            pairB.SetRandomSeed(99);
            aloneB.SetRandomSeed(99);
            std::vector<float> a(4096), b(4096), ea(4096), eb(4096);
            for (size_t start = 0, slice = 0; start < a.size(); start += kSlice, ++slice) {
                const float colour = 0.5f + 0.45f * std::sin(0.03f * static_cast<float>(slice));
                const float peak = static_cast<float>(slice % 5) / 4.0f;
                pairA.Initialize(colour, peak);
                aloneA.Initialize(colour, peak);
                pairB.Initialize(1.0f - colour, 1.0f - peak);
                aloneB.Initialize(1.0f - colour, 1.0f - peak);
                NoiseOscillator::ProcessPair(pairA, pairB, &a[start], &b[start], static_cast<int>(kSlice));
                aloneA.Process(&ea[start], static_cast<int>(kSlice));
                aloneB.Process(&eb[start], static_cast<int>(kSlice));
            }
            ExpectEqualBits(a, ea);
            ExpectEqualBits(b, eb);
            if (path == VDSP::SimdPath::kSse2) {
                sse2[k][0] = a;
                sse2[k][1] = b;
            } else if (!sse2[k][0].empty()) {
                EXPECT_LE(Compare(a, sse2[k][0]).worstRelative, kFusedNoise);
                EXPECT_LE(Compare(b, sse2[k][1]).worstRelative, kFusedNoise);
            }
            if (testing::Test::HasFailure())
                return;
        }
    });
}

// Noise: many sources at once against the scalar generator and filter of
// each, with lane counts that leave vectors part full and frames that are
// no whole number of four.
TEST_F(VoiceKernelReferenceTest, NoiseSourcesEqualTheScalarGeneratorAndFilter)
{
    struct Case
    {
        unsigned sources;
        int frames;
    };
    const Case cases[] = {{1, 32}, {3, 29}, {8, 32}, {13, 7}, {17, 32}};
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath path) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.sources << " sources, " << c.frames << " frames");
            std::vector<NoiseOscillator> sources(c.sources);
            std::vector<VoiceRandomiser> generators(c.sources);
            std::vector<float> lowPass(c.sources, 0.0f), bandPass(c.sources, 0.0f);
            std::vector<std::vector<float>> now(c.sources), expected(c.sources);
            std::vector<NoiseOscillator*> pointers(c.sources);
            for (unsigned s = 0; s < c.sources; ++s) {
                sources[s].SetSampleRate(kRates[s % 2]);
                sources[s].SetRandomSeed(31u + s);
                sources[s].Reset();
                generators[s].SetFixedSeed(31u + s);
                generators[s].Seed();  // as Reset re-seeds
                pointers[s] = &sources[s];
            }
            std::vector<float> slice(static_cast<size_t>(c.sources) * NoiseOscillator::kMostFrames);
            std::vector<float*> outs(c.sources);
            for (int block = 0; block < 40; ++block) {
                for (unsigned s = 0; s < c.sources; ++s) {
                    const float colour = 0.2f + 0.05f * static_cast<float>((s + static_cast<unsigned>(block)) % 15);
                    sources[s].Initialize(colour, 0.1f * static_cast<float>(s % 10));
                    outs[s] = &slice[s * NoiseOscillator::kMostFrames];
                }
                NoiseOscillator::ProcessMany(pointers.data(), outs.data(), c.sources, c.frames);
                for (unsigned s = 0; s < c.sources; ++s) {
                    const float F = sources[s].GetFrequencyCoefficient();
                    const float q = sources[s].GetDamping();
                    for (int i = 0; i < c.frames; ++i) {
                        const float w = generators[s].GetWhite(-1.0f, 1.0f);
                        float& lp = lowPass[s];
                        float& bp = bandPass[s];
                        lp += F * bp;
                        bp += F * (w - q * bp - lp);
                        const float b1 = bp;
                        lp += F * bp;
                        bp += F * (w - q * bp - lp);
                        expected[s].push_back(0.5f * b1 + 0.5f * bp);
                        now[s].push_back(outs[s][i]);
                    }
                }
            }
            for (unsigned s = 0; s < c.sources; ++s)
                ExpectEqualOnSse2(path, now[s], expected[s], kFusedNoise);
            if (testing::Test::HasFailure())
                return;
        }
    });
}

// ---------------------------------------------------------------------------
// Output mixer: envelopes through the whole curve, pan and level moving, a
// cut phase, and calls of odd lengths (the vector loops' tails and chunks),
// on every vector path.

TEST_F(VoiceKernelReferenceTest, OutputMixerEqualsTheFormerCodeBitForBit)
{
    const std::vector<float> left = Program(4096, 8u);
    const std::vector<float> right = Program(4096, 9u);
    std::vector<float> envelope(4096);
    for (size_t i = 0; i < envelope.size(); ++i) {
        const float t = static_cast<float>(i % 1000) / 1000.0f;
        envelope[i] = i % 1000 < 10 ? static_cast<float>(i % 1000) / 10.0f : 1.0f - t;
    }
    const unsigned lengths[] = {32, 7, 1, 13, 100, 4, 32, 64, 3, 29};
    // Settings that change at every call, and ones held for a few calls
    // (gains that settle and stay).
    for (size_t hold : {1u, 5u})
    brontel::test::ForEverySimdPath([&](VDSP::SimdPath) {
        for (float rate : kRates) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, settings held for " << hold << " calls");
            OutputMixer now;
            OutputMixerBefore before;
            now.Reset();
            before.Reset();
            std::vector<float> l(left.size()), r(left.size()), bl(left.size()), br(left.size());
            size_t start = 0;
            for (size_t call = 0; start < left.size(); ++call) {
                unsigned n = lengths[call % (sizeof lengths / sizeof lengths[0])];
                n = static_cast<unsigned>(std::min<size_t>(n, left.size() - start));
                const size_t setting = call / hold;
                const float pan = 0.5f + 0.5f * std::sin(0.2f * static_cast<float>(setting));
                const float level =
                    setting % 9 == 4 ? 0.0f : 0.3f + 0.2f * std::cos(0.1f * static_cast<float>(setting));
                if (start >= 3000) {
                    // At 44.1 kHz a short cut, at 96 kHz one longer than a call.
                    now.StartCutPhase(rate == 44100.0f ? 40u : 700u);
                    before.StartCutPhase(rate == 44100.0f ? 40u : 700u);
                }
                now.Process(&left[start], &right[start], &l[start], &r[start], &envelope[start], n, pan, level);
                before.Process(&left[start], &right[start], &bl[start], &br[start], &envelope[start], n, pan, level);
                start += n;
            }
            EXPECT_EQ(before.GetCutGain(), now.GetCutGain());
            EXPECT_EQ(before.GetLevel(), now.GetLevel());
            ExpectEqualBits(l, bl);
            ExpectEqualBits(r, br);
            if (testing::Test::HasFailure())
                return;
        }
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Envelopes keep their stage lengths and last decay level while the inputs
// hold: inputs that change on some calls and not on others, odd call
// lengths, and the rounding mode switched between calls.

struct EnvelopeSetting {
    const char* name;
    float timeScale;
    int changeEvery;  // calls between changes of the inputs (1: every call)
    int modeEvery;    // calls between rounding mode switches (0: never)
};

TEST_F(VoiceKernelReferenceTest, EnvelopeEqualsTheFormerCodeBitForBit)
{
    const EnvelopeSetting settings[] = {
        {"amp, inputs held", AHDREnvelope::kAmpEnvelopeScalingFactor, 1000000, 0},
        {"fast, inputs change every call", AHDREnvelope::kFastEnvelopeScalingFactor, 1, 0},
        {"slow, inputs change every third call", AHDREnvelope::kSlowEnvelopeScalingFactor, 3, 0},
        {"fast, held, mode switched", AHDREnvelope::kFastEnvelopeScalingFactor, 1000000, 2},
        {"amp, changes and mode switches", AHDREnvelope::kAmpEnvelopeScalingFactor, 4, 3},
    };
    const int lengths[] = {32, 1, 7, 32, 2, 45, 31, 32, 3};
    for (float rate : kRates) {
        for (const EnvelopeSetting& s : settings) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << s.name);
            AHDREnvelope now;
            // Read for its largest only, its samples asked for on every third call.
            AHDREnvelope largestOnly;
            envelope_before::AHDREnvelopeBefore before;
            now.SetSampleRate(rate);
            largestOnly.SetSampleRate(rate);
            before.SetSampleRate(rate);
            std::vector<float> out(30000), expected(30000);
            float scratch[64];
            float largest = 0.5f;
            float expectedLargest = 0.5f;
            for (int note = 0; note < 2; ++note) {
                now.DoNoteOn();
                largestOnly.DoNoteOn();
                before.DoNoteOn();
                size_t start = 0;
                for (int call = 0; start < out.size(); ++call) {
                    const int n = std::min(lengths[call % 9], static_cast<int>(out.size() - start));
                    const int step = call / s.changeEvery;
                    const float t = static_cast<float>(step);
                    const float attack = 0.05f + 0.04f * std::sin(0.3f * t);
                    const float hold = note == 0 ? 0.0f : 0.1f + 0.1f * std::sin(0.2f * t);
                    const float decay = 0.3f + 0.2f * std::sin(0.13f * t);
                    const float curve = 0.5f + 0.5f * std::sin(0.17f * t);
                    const bool down = s.modeEvery == 0 || (call / s.modeEvery) % 2 == 0;
                    VFpuMode mode(down ? VFpuMode::eRoundDown : VFpuMode::eRoundNearest);
                    now.Initialize(attack, hold, decay, curve, s.timeScale);
                    largestOnly.Initialize(attack, hold, decay, curve, s.timeScale);
                    before.Initialize(attack, hold, decay, curve, s.timeScale);
                    now.Process(&out[start], n);
                    const bool samplesRead = call % 3 == 0;
                    std::fill(std::begin(scratch), std::end(scratch), -1.0f);
                    largestOnly.ProcessLargest(scratch, n, largest, samplesRead);
                    before.Process(&expected[start], n);
                    ASSERT_EQ(before.GetStage(), now.GetStage()) << "call " << call;
                    ASSERT_EQ(before.GetLevel(), now.GetLevel()) << "call " << call;
                    ASSERT_EQ(before.GetStage(), largestOnly.GetStage()) << "call " << call;
                    ASSERT_EQ(before.GetLevel(), largestOnly.GetLevel()) << "call " << call;
                    if (n > 1)
                        nimvarSIMD_VectorMax(&expectedLargest, &expected[start], n - 1);
                    ASSERT_EQ(0, std::memcmp(&largest, &expectedLargest, sizeof(float)))
                        << "call " << call << ": " << largest << " against " << expectedLargest;
                    if (samplesRead)
                        ASSERT_EQ(0, std::memcmp(scratch, &expected[start], static_cast<size_t>(n) * sizeof(float)))
                            << "call " << call;
                    start += static_cast<size_t>(n);
                }
                ExpectEqualBits(out, expected);
                if (HasFailure())
                    return;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Sample and hold: a slice that only reads the source's slice value advances
// it without computing every value. Steps shorter and longer than a slice,
// every slew, calls of 1 to 45 frames, the voice's rounding mode and the
// default one; calls that write the values (the source read sample by
// sample) and calls that only advance it alternate, so that a source read
// again after a stretch unread comes back in step, bit for bit.

struct SampleAndHoldSetting {
    float rate;  // Hz
    float slew;
    int advanceEvery;  // of each run of this many calls, all but the first only advance (1: none)
};

TEST_F(VoiceKernelReferenceTest, SampleAndHoldAdvanceEqualsTheFormerCodeBitForBit)
{
    const SampleAndHoldSetting settings[] = {
        {3.0f, 0.0f, 4},     {3.0f, 0.4f, 4},     {3.0f, 1.0f, 1000000},  {2000.0f, 0.7f, 3},
        {20000.0f, 0.5f, 2}, {1e6f, 0.3f, 5},     {0.25f, 1.0f, 3},      {1400.0f, 0.0f, 2},
    };
    const int lengths[] = {32, 1, 2, 7, 32, 45, 31, 3, 32, 17};
    for (bool roundDown : {true, false}) {
        for (float rate : kRates) {
            for (const SampleAndHoldSetting& s : settings) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, S&H at " << s.rate << " Hz, slew " << s.slew
                                                << (roundDown ? ", rounding down" : ""));
                VFpuMode mode(roundDown ? VFpuMode::eRoundDown : VFpuMode::eRoundNearest);
                SampleAndHold now;
                // Every slice unread, its value taken after some slices,
                // before the next one's advance or not at all.
                SampleAndHold unread;
                sample_and_hold_before::SampleAndHoldBefore before;
                now.SetSampleRate(rate);
                unread.SetSampleRate(rate);
                before.SetSampleRate(rate);
                now.SetRandomSeed(77u);
                unread.SetRandomSeed(77u);
                before.SetRandomSeed(77u);
                now.Reset();
                unread.Reset();
                before.Reset();
                std::vector<float> out(64), expected(64);
                float largest = -1.0f;
                float expectedLargest = -1.0f;
                float taken = -1.0f;
                for (int call = 0; call < 600; ++call) {
                    const int n = lengths[call % 10];
                    // The rate and the slew move a little now and then, as
                    // modulated ones would.
                    const float hz = s.rate * (call % 50 < 25 ? 1.0f : 1.25f);
                    const float slew = call % 7 == 3 ? 0.5f * s.slew : s.slew;
                    if (call == 300) {
                        // A new hit drops what is owed.
                        now.Reset();
                        unread.Reset();
                        before.Reset();
                        float untouched = 2.0f;
                        unread.TakeOwedLargest(untouched);
                        ASSERT_EQ(2.0f, untouched);
                    }
                    now.Initialize(hz, slew);
                    unread.Initialize(hz, slew);
                    before.Initialize(hz, slew);
                    // Taken after the next slice's settings, before its
                    // advance: the owed value keeps its own slice's slew.
                    if (call % 4 == 2) {
                        unread.TakeOwedLargest(taken);
                        ASSERT_EQ(expectedLargest, taken) << "call " << call;
                    }
                    unread.AdvanceUnread(n);
                    before.Process(expected.data(), n);
                    if (n > 1)
                        expectedLargest = *std::max_element(expected.begin(), expected.begin() + (n - 1));
                    if (call % s.advanceEvery == 0) {
                        now.Process(out.data(), n);
                        ASSERT_EQ(0, std::memcmp(out.data(), expected.data(), sizeof(float) * static_cast<size_t>(n)))
                            << "call " << call;
                        if (n > 1)
                            largest = *std::max_element(out.begin(), out.begin() + (n - 1));
                    } else {
                        now.Advance(n, largest);
                        ASSERT_EQ(expectedLargest, largest) << "call " << call;
                    }
                    ASSERT_EQ(before.GetCounter(), now.GetCounter()) << "call " << call;
                    ASSERT_EQ(before.GetPreviousValue(), now.GetPreviousValue()) << "call " << call;
                    ASSERT_EQ(before.GetTargetValue(), now.GetTargetValue()) << "call " << call;
                    ASSERT_EQ(before.GetCounter(), unread.GetCounter()) << "call " << call;
                    ASSERT_EQ(before.GetTargetValue(), unread.GetTargetValue()) << "call " << call;
                    if (call % 4 == 0 || call % 4 == 3) {
                        unread.TakeOwedLargest(taken);
                        ASSERT_EQ(expectedLargest, taken) << "call " << call;
                    }
                }
            }
        }
    }
}

} // namespace VoiceKernelReferenceTests_
