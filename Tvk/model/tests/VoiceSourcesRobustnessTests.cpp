// Every voice source, swept over its parameters (each alone over 0..1 and in
// random combinations that change every sub-block) at the sample rates hosts
// use: no NaN, no infinity, no denormal, and no allocation while processing.

#include "model/voice/AHDREnvelope.h"
#include "model/voice/DrumOscillator.h"
#include "model/voice/InputTransformer.h"
#include "model/voice/LFO.h"
#include "model/voice/NoiseOscillator.h"
#include "model/voice/SampleAndHold.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace VoiceSourcesRobustnessTests_ {

namespace {

using VoiceSourcesRobustnessTest = brontel::test::AudioThreadTest;
using brontel::test::spectrum::CountBadSamples;

constexpr float kRates[] = {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
constexpr float kSweep[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
constexpr int kBlock = 32;
constexpr int kSweepBlocks = 64;
constexpr int kRandomCombinations = 8;
constexpr int kRandomBlocks = 200;

// Parameter sets: each parameter alone over the sweep values (the others at
// 0.5), then random combinations whose values change every sub-block.
template <size_t N, class RunBlock>
void Sweep(RunBlock&& runBlock, uint32_t seed)
{
    // Calls runBlock(p, start) for one block at a time; start is true only on the first block of a
    // parameter set. A false return ends the whole sweep, random part included, so one bad block
    // does not produce thousands of failures. With N = 14 a full pass is 14 * 5 * 64 + 8 * 200 =
    // 6080 blocks.
    std::array<float, N> p;
    for (size_t which = 0; which < N; ++which) {
        for (float v : kSweep) {
            p.fill(0.5f);
            p[which] = v;
            SCOPED_TRACE(testing::Message() << "parameter " << which << " = " << v);
            for (int block = 0; block < kSweepBlocks; ++block)
                if (!runBlock(p, block == 0))
                    return;
        }
    }
    // The fixed seed repeats the same sequence on each run, so a failing combination can be
    // reproduced with the same standard library.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // About 30 % of the values are forced to exactly 0 or 1, half each, because the uniform draw
    // alone would almost never land on the ends of the range.
    std::bernoulli_distribution edge(0.3);
    for (int c = 0; c < kRandomCombinations; ++c) {
        SCOPED_TRACE(testing::Message() << "random combination " << c);
        for (int block = 0; block < kRandomBlocks; ++block) {
            // New values are drawn for each block but start stays false after the first, so the
            // source has to take jumps in its parameters while it is running.
            for (float& v : p)
                v = edge(rng) ? (u(rng) < 0.5f ? 0.0f : 1.0f) : u(rng);
            if (!runBlock(p, block == 0))
                return;
        }
    }
}

// Reports bad samples and also returns the result, so that callers can stop early. EXPECT is used
// because gtest's ASSERT macros need a function returning void.
bool Clean(const float* x, int n)
{
    const size_t bad = CountBadSamples(x, static_cast<size_t>(n));
    EXPECT_EQ(0u, bad);
    return bad == 0;
}

} // namespace

TEST_F(VoiceSourcesRobustnessTest, Envelopes)
{
    for (float rate : kRates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        for (float scale : {AHDREnvelope::kAmpEnvelopeScalingFactor, AHDREnvelope::kFastEnvelopeScalingFactor,
                            AHDREnvelope::kSlowEnvelopeScalingFactor}) {
            // One envelope lives through the entire sweep for this rate and scale, so a new note
            // can start while the previous one is still in any stage.
            AHDREnvelope env;
            env.SetSampleRate(rate);
            float out[kBlock];
            Sweep<4>(
                [&](const std::array<float, 4>& p, bool start) {
                    // The note starts before the parameters are set, and Initialize then runs
                    // again for each block, so lengths and curve may change in the middle of a
                    // stage.
                    if (start)
                        env.DoNoteOn();
                    env.Initialize(p[0], p[1], p[2], p[3], scale);
                    EXPECT_NO_ALLOCATION(env.Process(out, kBlock));
                    return Clean(out, kBlock);
                },
                1);
        }
    }
}

TEST_F(VoiceSourcesRobustnessTest, ModulationSources)
{
    for (float rate : kRates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        LFO lfo;
        SampleAndHold sh;
        InputTransformer transformer;
        lfo.SetSampleRate(rate);
        sh.SetSampleRate(rate);
        sh.SetRandomSeed(3);
        transformer.SetSampleRate(rate);
        float out[kBlock];
        // rate, sync, tempo, shape or slew, phase or count
        Sweep<5>(
            [&](const std::array<float, 5>& p, bool start) {
                // The other parameters rest at 0.5 while one is swept, which counts as synced. The
                // free-running rate is therefore reached only when p[1] itself is 0 or 0.25, and
                // in the random combinations.
                const bool synced = p[1] >= 0.5f;
                // Maps 0..1 to a tempo of 20..999; the resting value 0.5 gives 509.5.
                const float tempo = 20.0f + 979.0f * p[2];
                if (start) {
                    lfo.Reset(p[4]);
                    // The rate and slew are set before Reset, so that the reset happens with the
                    // values of the new run.
                    sh.Initialize(SampleAndHold::ComputeSampleAndHoldRate(p[0], synced, tempo), p[3]);
                    sh.Reset();
                    // The transformer gets its settings only here, so they hold for the whole run,
                    // while the LFO and the sample-and-hold are set again for each block.
                    transformer.Initialize(p[4], p[0]);
                }
                lfo.Initialize(LFO::ComputeLFORate(p[0], synced, tempo), p[3]);
                sh.Initialize(SampleAndHold::ComputeSampleAndHoldRate(p[0], synced, tempo), p[3]);
                EXPECT_NO_ALLOCATION(lfo.Process(out, kBlock));
                bool ok = Clean(out, kBlock);
                // A NaN fails both comparisons, so it clears ok as well.
                for (float v : out)
                    ok = ok && v >= 0.0f && v <= 1.0f;
                EXPECT_NO_ALLOCATION(sh.Process(out, kBlock));
                // Clean stands first so that it still runs, and reports, when ok is already false.
                ok = Clean(out, kBlock) && ok;
                for (float v : out)
                    ok = ok && v >= 0.0f && v <= 1.0f;
                // Called before Process and with the same block length; only the absence of an
                // allocation is checked, not the returned time.
                EXPECT_NO_ALLOCATION(transformer.GetRetriggerTime(kBlock));
                EXPECT_NO_ALLOCATION(transformer.Process(out, kBlock));
                ok = Clean(out, kBlock) && ok;
                // Clean reports only bad samples; this is what makes a value outside 0..1 fail the
                // test.
                EXPECT_TRUE(ok);
                return ok;
            },
            2);
    }
}

TEST_F(VoiceSourcesRobustnessTest, DrumOscillator)
{
    for (float rate : kRates) {
        for (bool membrane : {true, false}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << (membrane ? "membrane" : "harmonic"));
            DrumOscillator drum;
            drum.SetSampleRate(rate);
            drum.SetRandomSeed(4);
            LFO lfo;
            lfo.SetSampleRate(rate);
            float out[kBlock], scratch[kBlock], lfoBuffer[kBlock];
            // pitch, fine, shape, peak, roll-off, stretch, tilt, level, pulse
            // width, sync, sub level, sub octave, modulation depth, LFO rate
            Sweep<14>(
                [&](const std::array<float, 14>& p, bool start) {
                    if (start) {
                        drum.Reset();
                        lfo.Reset(0.0f);
                    }
                    // The LFO runs free here, and p[2] sets both its shape and the drum's. Its
                    // block must be filled before drum.Process, which is given the buffer.
                    lfo.Initialize(LFO::ComputeLFORate(p[13], false, 120.0f), p[2]);
                    lfo.Process(lfoBuffer, kBlock);
                    drum.Initialize(DrumOscillator::ComputeOscillatorFrequency(p[0], p[1]), p[2], p[3], p[4], p[5],
                                    p[6], p[7], p[8], p[9], p[10], p[11], p[12], membrane);
                    // The last argument is the reciprocal of the block length, 1/32 = 0.03125, and
                    // has to change together with the count.
                    EXPECT_NO_ALLOCATION(drum.Process(out, scratch, lfoBuffer, kBlock, 1.0f / kBlock));
                    bool ok = Clean(out, kBlock);
                    // A loose bound that catches a runaway level rather than checking the exact
                    // gain.
                    for (float v : out)
                        ok = ok && std::fabs(v) < 8.0f;
                    EXPECT_TRUE(ok);
                    return ok;
                },
                5 + (membrane ? 1u : 0u));
        }
    }
}

TEST_F(VoiceSourcesRobustnessTest, StereoNoise)
{
    for (float rate : kRates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        StereoNoiseOscillator noise;
        noise.SetSampleRate(rate);
        noise.SetRandomSeed(6);
        float left[kBlock], right[kBlock];
        // All four parameters are set again for each block, but the generator is reset only at the
        // start of a run. A bad left channel skips the check of the right one, as the sweep stops
        // anyway.
        Sweep<4>(
            [&](const std::array<float, 4>& p, bool start) {
                if (start)
                    noise.Reset();
                noise.Initialize(p[0], p[1], p[2], p[3]);
                EXPECT_NO_ALLOCATION(noise.Process(left, right, kBlock));
                return Clean(left, kBlock) && Clean(right, kBlock);
            },
            7);
    }
}

TEST_F(VoiceSourcesRobustnessTest, LongDecaysAndTiltsStayClean)
{
    // A slowly decaying, strongly tilted drum and the tail of a steep
    // envelope curve are where tiny values appear.
    for (float rate : {44100.0f, 192000.0f}) {
        DrumOscillator drum;
        drum.SetSampleRate(rate);
        drum.SetRandomSeed(9);
        drum.Reset();
        AHDREnvelope env;
        env.SetSampleRate(rate);
        env.DoNoteOn();
        float out[kBlock], scratch[kBlock], lfo[kBlock] = {}, envOut[kBlock];
        // Six seconds of sound in whole blocks: 8268 blocks at 44100 Hz, where the fraction is
        // dropped, and 36000 at 192000 Hz.
        const int blocks = static_cast<int>(rate * 6.0f) / kBlock;
        for (int b = 0; b < blocks; ++b) {
            // Stretch, tilt and level are at 1 and the modulation depth is 0, so the zeroed lfo
            // buffer goes with an unmodulated drum.
            drum.Initialize(40.0f, 0.2f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, true);
            drum.Process(out, scratch, lfo, kBlock, 1.0f / kBlock);
            env.Initialize(0.0f, 0.0f, 0.7f, 1.0f, 1.0f);
            env.Process(envOut, kBlock);
            // ASSERT can be used here because this is the test body itself, not a lambda returning
            // bool; it leaves the test at the first bad block and prints its index.
            ASSERT_TRUE(Clean(out, kBlock)) << b;
            ASSERT_TRUE(Clean(envOut, kBlock)) << b;
        }
        // The six seconds must outlast the whole envelope, so a longer time law for decay 0.7
        // would need more blocks here.
        EXPECT_TRUE(env.IsEnvelopeFinished());
    }
}

} // namespace VoiceSourcesRobustnessTests_
