/*
 * Checks an attack-hold-decay envelope by measuring its rendered samples and comparing them with
 * the stage lengths ConvertToTimeInSamples gives. A note starts with DoNoteOn, then Initialize and
 * Process alternate per 32-sample sub-block until IsEnvelopeFinished turns true. Initialize sets
 * lengths and curve, while level and stage stay in the object from one call to the next. Further
 * tests cover the shortest lengths, parameter changes in mid-note, a note without Initialize,
 * allocation and the display curve.
 */
#include "model/voice/AHDREnvelope.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace AHDREnvelopeTests_ {

namespace {

using AHDREnvelopeTest = brontel::test::AudioThreadTest;

// Runs a note through the envelope in 32-sample sub-blocks, initialising it
// before every sub-block as the voice does, until it finishes (or maxSamples).
std::vector<float> RenderNote(AHDREnvelope& env, float a, float h, float d, float curve, float scale,
                              size_t maxSamples)
{
    std::vector<float> out;
    // The size check comes before the render, so the last sub-block may run past maxSamples; the
    // extra 32 leaves room for it.
    out.reserve(maxSamples + 32);
    // A fresh envelope reports finished, so without the note-on the loop below would end at once
    // with no output.
    env.DoNoteOn();
    float block[32];
    while (out.size() < maxSamples && !env.IsEnvelopeFinished()) {
        env.Initialize(a, h, d, curve, scale);
        env.Process(block, 32);
        out.insert(out.end(), block, block + 32);
    }
    return out;
}

} // namespace

// Pins the law from normalised values to samples, then its inverse. With x = 0 and scale 1 the
// attack lasts 176.4 samples at 44100 Hz, which is 4 ms; the inverse must map 0.004 s back to 0.
TEST_F(AHDREnvelopeTest, TimeLawAndItsInverse)
{
    struct Case
    {
        float a, h, d, scale, rate;
        float attack, hold, decay;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 1.0f, 44100.0f, 176.4f, 0.0f, 176.4f},
        {0.0f, 0.0f, 0.0f, 0.05f, 44100.0f, 16.0f, 0.0f, 16.0f},  // 8.8 samples: floored
        {1.0f, 1.0f, 1.0f, 1.0f, 44100.0f, 441000.0f, 220500.0f, 441000.0f},
        {1.0f, 1.0f, 1.0f, 0.5f, 48000.0f, 240000.0f, 120000.0f, 240000.0f},
        {0.5f, 0.5f, 0.5f, 1.0f, 1000.0f, 1770.94f, 883.88f, 1770.94f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.scale << " " << c.rate);
        float attack, hold, decay;
        AHDREnvelope::ConvertToTimeInSamples(c.a, c.h, c.d, c.scale, c.rate, attack, hold, decay);
        // The tolerance is relative, so an expected hold of 0 has to come out as exactly 0.
        EXPECT_NEAR(c.attack, attack, c.attack * 1e-4f);
        EXPECT_NEAR(c.hold, hold, c.hold * 1e-4f);
        EXPECT_NEAR(c.decay, decay, c.decay * 1e-4f);
    }

    EXPECT_EQ(0.0f, AHDREnvelope::ConverFromTimeInSecondsToNormalisedFloat(0.004f, 0, 1.0f, 0.0f));
    EXPECT_EQ(1.0f, AHDREnvelope::ConverFromTimeInSecondsToNormalisedFloat(10.0f, 0, 1.0f, 0.0f));
    // Stage 1 is the hold, whose range ends at 5 s rather than 10 s and starts at 0 s.
    EXPECT_EQ(1.0f, AHDREnvelope::ConverFromTimeInSecondsToNormalisedFloat(5.0f, 1, 1.0f, 0.0f));
    EXPECT_EQ(0.0f, AHDREnvelope::ConverFromTimeInSecondsToNormalisedFloat(0.0f, 1, 1.0f, 0.0f));
    EXPECT_EQ(0.0f, AHDREnvelope::ConverFromTimeInSecondsToNormalisedFloat(0.0f, 7, 1.0f, 0.0f));
    EXPECT_EQ(1.0f, AHDREnvelope::ConverFromTimeInSecondsToNormalisedFloat(0.5f, 7, 1.0f, 0.0f));
    // Round trip through the law at a rate high enough that the floor of 16
    // samples stays out of the way.
    for (int stage = 0; stage < 3; ++stage)
        for (float scale : {1.0f, 0.5f, 0.05f})
            for (float x = 0.05f; x < 1.0f; x += 0.1f) {
                float a, h, d;
                // At 1 MHz even the shortest attack, 4 ms scaled by 0.05, is 200 samples, well
                // above 16.
                AHDREnvelope::ConvertToTimeInSamples(x, x, x, scale, 1e6f, a, h, d);
                // Attack and decay follow the same law, so stage 2 can reuse the attack length.
                // The factor 1e-6 turns samples at 1 MHz into seconds.
                const float seconds = (stage == 1 ? h : a) * 1e-6f;
                EXPECT_NEAR(x, AHDREnvelope::ConverFromTimeInSecondsToNormalisedFloat(seconds, stage, scale, 0.0f),
                            2e-4f)
                    << stage << " " << scale << " " << x;
            }
}

TEST_F(AHDREnvelopeTest, MeasuredSegmentEndsAndCurveMidpoint)
{
    struct Case
    {
        float rate, a, h, d, curve, scale;
    };
    const Case cases[] = {
        {44100.0f, 0.3f, 0.2f, 0.4f, 0.0f, 1.0f},   {48000.0f, 0.1f, 0.0f, 0.3f, 0.5f, 1.0f},
        {96000.0f, 0.2f, 0.3f, 0.25f, 1.0f, 0.5f},  {22050.0f, 0.5f, 0.1f, 0.5f, 0.25f, 1.0f},
        {192000.0f, 0.15f, 0.1f, 0.2f, 0.75f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz a " << c.a << " h " << c.h << " d " << c.d << " curve "
                                        << c.curve);
        float attack, hold, decay;
        AHDREnvelope::ConvertToTimeInSamples(c.a, c.h, c.d, c.scale, c.rate, attack, hold, decay);

        AHDREnvelope env;
        env.SetSampleRate(c.rate);
        // The cap equals 20 s at the highest rate used here; the assertion below fails if the note
        // ran into it instead of ending.
        const std::vector<float> out = RenderNote(env, c.a, c.h, c.d, c.curve, c.scale, 20u * 192000u);
        ASSERT_TRUE(env.IsEnvelopeFinished());

        // Attack: the first sample at 1 or above. The slope eases in over the
        // first sub-block, which costs about half a sub-block.
        size_t attackEnd = 0;
        while (attackEnd < out.size() && out[attackEnd] < 1.0f)
            ++attackEnd;
        // With the slope ramping up over 32 samples, the first sub-block gains (1 + 2 + ... + 32)
        // / 32 = 16.5 full steps instead of 32, so the attack ends about 16 samples late.
        // attackEnd is an index, hence the + 1 to make it a count.
        EXPECT_NEAR(attack + 16.0f, static_cast<float>(attackEnd + 1), 0.003f * attack + 2.0f);
        for (size_t i = 1; i <= attackEnd; ++i)
            ASSERT_GT(out[i], out[i - 1]) << i;

        // Hold: the next whole number of samples above the hold length, all 1.
        size_t holdEnd = attackEnd + 1;
        while (holdEnd < out.size() && out[holdEnd] == 1.0f)
            ++holdEnd;
        // The sample that reaches 1 belongs to the attack, so the hold is counted from attackEnd +
        // 1. A hold of 100.5 samples gives 101 samples of 1, and a hold of 0 gives none.
        EXPECT_EQ(static_cast<size_t>(std::floor(hold)) + (hold > 0.0f ? 1u : 0u), holdEnd - attackEnd - 1);

        // Decay: the curve's midpoint and its end.
        const float exponent = 9.0f * c.curve * c.curve * c.curve + 1.0f;
        // The first decay sample has already moved one step down, so the level after n steps sits
        // at holdEnd + n - 1.
        const size_t mid = holdEnd + static_cast<size_t>(decay * 0.5f) - 1;
        EXPECT_NEAR(std::pow(0.5f, exponent), out[mid], 0.01f * std::pow(0.5f, exponent) + 1e-4f);
        for (size_t i = holdEnd + 1; i < out.size(); ++i)
            ASSERT_LE(out[i], out[i - 1]) << i;
        size_t decayEnd = holdEnd;
        while (decayEnd < out.size() && out[decayEnd] >= AHDREnvelope::kEndOfDecayLevel)
            ++decayEnd;
        if (c.curve == 0.0f) {
            EXPECT_NEAR(decay, static_cast<float>(decayEnd - holdEnd), 33.0f);
        } else {
            // A steeper curve drops below the floor before the end of the decay.
            const float expected = decay * (1.0f - std::pow(AHDREnvelope::kEndOfDecayLevel, 1.0f / exponent));
            EXPECT_NEAR(expected, static_cast<float>(decayEnd - holdEnd), 0.01f * expected + 33.0f);
        }
        // The finish is noticed between sub-blocks, so at most one sub-block may follow the drop
        // below the floor.
        EXPECT_LE(out.size() - decayEnd, 32u);
        EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(out.data(), out.size()));
    }
}

TEST_F(AHDREnvelopeTest, ShortestFastEnvelopeEndsInsideOneSubBlock)
{
    AHDREnvelope env;
    env.DoNoteOn();
    env.Initialize(0.0f, 0.0f, 0.0f, 0.0f, AHDREnvelope::kFastEnvelopeScalingFactor);
    EXPECT_EQ(16.0f, env.GetAttackLength());
    EXPECT_EQ(0.0f, env.GetHoldLength());
    EXPECT_EQ(16.0f, env.GetDecayLength());

    float block[32];
    env.Process(block, 32);
    // The slope rises from 0 to 1/16 across the sub-block: the attack reaches 1
    // on its last sample.
    EXPECT_EQ(AHDREnvelope::e_hold, env.GetStage());
    // With the slope at k / 32 of 1/16 on sample k, the level after n samples is n(n + 1) / 1024:
    // 992 / 1024 = 0.97 after 31 samples and 1056 / 1024 = 1.03 after 32.
    EXPECT_GE(block[31], 1.0f);
    EXPECT_LT(block[30], 1.0f);

    // No hold; the decay's first sub-block already passes its end: a straight
    // line down to 0, and the envelope is finished.
    env.Initialize(0.0f, 0.0f, 0.0f, 0.0f, AHDREnvelope::kFastEnvelopeScalingFactor);
    env.Process(block, 32);
    EXPECT_TRUE(env.IsEnvelopeFinished());
    for (int k = 0; k < 32; ++k)
        EXPECT_NEAR(1.0f - static_cast<float>(k + 1) / 32.0f, block[k], 1e-6f) << k;
    EXPECT_EQ(0.0f, block[31]);

    // A finished envelope still has to fill the buffer with zeros, or the caller would read old
    // samples.
    env.Process(block, 32);
    for (float v : block)
        EXPECT_EQ(0.0f, v);
}

// The voice calls Initialize before every sub-block, so the call must leave level and stage alone;
// a reset there would restart the attack each time.
TEST_F(AHDREnvelopeTest, InitializeKeepsRunningStateAndEmptyProcessChangesNothing)
{
    AHDREnvelope env;
    EXPECT_TRUE(env.IsEnvelopeFinished());
    env.DoNoteOn();
    env.Initialize(0.2f, 0.0f, 0.2f, 0.0f, 1.0f);
    float block[32];
    env.Process(block, 32);
    const float level = env.GetLevel();
    EXPECT_EQ(block[31], level);
    // The slope has reached its full value by the last sample, so this step is the starting slope
    // of the next sub-block.
    const float lastStep = block[31] - block[30];

    env.Initialize(0.9f, 0.9f, 0.9f, 1.0f, 1.0f);
    EXPECT_EQ(level, env.GetLevel());
    EXPECT_EQ(AHDREnvelope::e_attack, env.GetStage());
    float untouched[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    env.Process(untouched, 0);
    EXPECT_EQ(7.0f, untouched[0]);
    EXPECT_EQ(level, env.GetLevel());
    // The new curve is already in force, 9 * 1 + 1 = 10, though the level has not moved.
    EXPECT_EQ(10.0f, env.GetCurveExponent());

    // A longer attack bends the slope down across the sub-block instead of
    // jumping to it.
    env.Process(block, 32);
    // The first step has gone 1/32 of the way to the much smaller new slope, a drop of about 3
    // percent, which the 5 percent tolerance admits.
    EXPECT_NEAR(lastStep, block[0] - level, 0.05f * lastStep);
    EXPECT_LT(block[31] - block[30], 0.1f * lastStep);
    for (int i = 2; i < 32; ++i)
        EXPECT_LE(block[i] - block[i - 1], block[i - 1] - block[i - 2] + 1e-9f) << i;
}

TEST_F(AHDREnvelopeTest, RunsAndEndsEvenWithoutInitializeAfterNoteOn)
{
    AHDREnvelope env;
    env.DoNoteOn();
    float block[32];
    int blocks = 0;
    // The limit of 100 sub-blocks, 3200 samples, turns an envelope that never ends into a failed
    // test instead of a hang.
    while (!env.IsEnvelopeFinished() && blocks < 100) {
        env.Process(block, 32);
        for (float v : block)
            ASSERT_TRUE(std::isfinite(v));
        ++blocks;
    }
    EXPECT_TRUE(env.IsEnvelopeFinished());
}

TEST_F(AHDREnvelopeTest, ProcessDoesNotAllocate)
{
    AHDREnvelope env;
    env.SetSampleRate(48000.0f);
    env.DoNoteOn();
    float block[32];
    // Running until the envelope finishes takes Process through attack, hold and decay, so the
    // allocation check covers all of them.
    for (int i = 0; i < 2000 && !env.IsEnvelopeFinished(); ++i) {
        env.Initialize(0.05f, 0.05f, 0.1f, 0.5f, 1.0f);
        EXPECT_NO_ALLOCATION(env.Process(block, 32));
    }
    EXPECT_TRUE(env.IsEnvelopeFinished());
}

TEST_F(AHDREnvelopeTest, DisplayCurve)
{
    std::vector<float> out;
    AHDREnvelope::GetDisplayVisualization(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, out, 26);
    // The curve is preceded by a run of zeros one thirteenth as long as the requested width: 26
    // gives 2 + 26 points, 260 gives 20 + 260.
    ASSERT_EQ(28u, out.size());
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(0.0f, out[1]);

    out.clear();
    AHDREnvelope::GetDisplayVisualization(0.3f, 0.3f, 0.3f, 0.5f, 0.05f, out, 260);
    ASSERT_EQ(280u, out.size());
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(0.0f, out[i]);
    // Rises to 1, holds, decays to 0; the time scale argument changes nothing.
    float top = 0.0f;
    for (float v : out) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
        top = std::fmax(top, v);
    }
    EXPECT_EQ(1.0f, top);
    EXPECT_EQ(0.0f, out.back());
    std::vector<float> other;
    AHDREnvelope::GetDisplayVisualization(0.3f, 0.3f, 0.3f, 0.5f, 1.0f, other, 260);
    EXPECT_EQ(out, other);
}

} // namespace AHDREnvelopeTests_
