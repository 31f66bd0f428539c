/*
 * Checks the last gain stage of a voice: pan law, level scaling, envelope curve, gain glides and
 * the fade-out started by StartCutPhase. Tests feed constant inputs through Mix, which makes one
 * Process call, and compare the output with gains worked out in closed form. Pan and level glide
 * over a whole call, so most tests make one call to settle the mixer and measure the second. The
 * mixer carries its gains from call to call, and Reset keeps them while ending a cut phase.
 */
#include "model/voice/OutputMixer.h"

#include "SignalMeasure.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "effects/Convertor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace OutputMixerTests_ {

namespace {

using namespace brontel::test::measure;

// The glide tests use this as the ramp length, since a glide lasts exactly one call.
constexpr unsigned kBlock = 32;

struct Output {
    std::vector<float> left, right;
};

// One call with a constant input pair and a constant envelope.
Output Mix(OutputMixer& mixer, float pan, float level, float envelope = 1.0f, float inLeft = 1.0f,
           float inRight = 1.0f, unsigned n = kBlock)
{
    // With inputs of 1 the output samples are the gains themselves, which makes them easy to
    // compare with a formula.
    std::vector<float> l(n, inLeft), r(n, inRight), e(n, envelope);
    Output out{std::vector<float>(n), std::vector<float>(n)};
    mixer.Process(l.data(), r.data(), out.left.data(), out.right.data(), e.data(), n, pan, level);
    return out;
}

double Curve(double envelope)
{
    // The subtracted 2^-12 brings envelope 0 to exactly 0, at the cost of envelope 1 giving
    // 4095/4096 instead of 1. Twelve halvings are about 72 dB.
    return std::pow(2.0, -12.0 * (1.0 - envelope)) - std::pow(2.0, -12.0);
}

class OutputMixerTest : public brontel::test::AudioThreadTest
{
};

TEST_F(OutputMixerTest, EqualPowerPanLaw)
{
    // The scaling is twice the cube of the level, as the level test below checks; the pan law is
    // measured on top of it.
    const double unity = Convertor::ConvertGainToAmpScaling(Convertor::kConvertorGainBase);
    for (float pan : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        OutputMixer mixer;
        mixer.Reset();
        Mix(mixer, pan, Convertor::kConvertorGainBase);  // glide from 0 to the pan gains
        // The first call ramped up from zero gains, so only this second one shows the steady pan
        // law in every sample.
        const Output out = Mix(mixer, pan, Convertor::kConvertorGainBase);
        const double e = OutputMixer::EnvelopeToAmplitude(1.0f);
        for (unsigned i = 0; i < kBlock; ++i) {
            EXPECT_NEAR(out.left[i], std::sqrt(1.0 - pan) * e * unity, 1e-5) << "pan " << pan;
            EXPECT_NEAR(out.right[i], std::sqrt(pan) * e * unity, 1e-5) << "pan " << pan;
        }
        // Equal power: left^2 + right^2 is the same at every pan.
        EXPECT_NEAR(out.left[0] * out.left[0] + out.right[0] * out.right[0], e * e * unity * unity, 1e-5);
    }
    OutputMixer hardLeft;
    hardLeft.Reset();
    Mix(hardLeft, 0.0f, 1.0f);
    // The gains hit their targets exactly at the end of the call, with no remainder left over.
    EXPECT_FLOAT_EQ(1.0f, hardLeft.GetLeftGain());
    EXPECT_FLOAT_EQ(0.0f, hardLeft.GetRightGain());
}

TEST_F(OutputMixerTest, LevelUsesAmpScaling)
{
    for (float level : {0.0f, 0.25f, 0.5f, Convertor::kConvertorGainBase, 1.0f}) {
        OutputMixer mixer;
        mixer.Reset();
        Mix(mixer, 0.5f, level);
        const Output out = Mix(mixer, 0.5f, level);
        // Level 0.5 gives 2 * 0.125 = 0.25, and the centre pan multiplies that by 0.7071 on each
        // side.
        const double expected = 2.0 * std::pow(level, 3.0) * std::sqrt(0.5) * OutputMixer::EnvelopeToAmplitude(1.0f);
        EXPECT_NEAR(out.left[kBlock - 1], expected, 1e-5) << "level " << level;
        EXPECT_NEAR(out.right[kBlock - 1], expected, 1e-5) << "level " << level;
    }
    // Level 1 doubles the signal (+6 dB) at a hard pan; level 0 is silence.
    OutputMixer loud;
    loud.Reset();
    Mix(loud, 0.0f, 1.0f);
    // The envelope's top value of 4095/4096 makes this about 1.9995, which the tolerance allows
    // for.
    EXPECT_NEAR(Mix(loud, 0.0f, 1.0f).left[0], 2.0, 1e-3);
    OutputMixer quiet;
    quiet.Reset();
    Mix(quiet, 0.0f, 0.0f);
    EXPECT_EQ(0.0f, Mix(quiet, 0.0f, 0.0f).left[5]);
}

// Pan gains and level glide linearly across a call from the previous call's
// values (0 pan gains and the 0 dB level after construction).
TEST_F(OutputMixerTest, GainsGlideAcrossACall)
{
    OutputMixer mixer;
    mixer.Reset();
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, mixer.GetLevel());
    const Output first = Mix(mixer, 0.0f, Convertor::kConvertorGainBase);
    const double top = Convertor::ConvertGainToAmpScaling(Convertor::kConvertorGainBase)
                       * OutputMixer::EnvelopeToAmplitude(1.0f);
    // The ramp has already moved one step at the first sample: sample 0 is at 1/32 of the gain and
    // sample 31 at all of it.
    for (unsigned i = 0; i < kBlock; ++i)
        EXPECT_NEAR(first.left[i], top * (i + 1) / kBlock, 1e-5) << i;

    // A restarted voice glides from its last pan and level: Reset keeps them.
    mixer.Reset();
    // The two gains move in straight lines, not the pan position. Half way both stand at 0.5 and
    // not 0.7071, so equal power holds only once the glide is over.
    const Output moved = Mix(mixer, 1.0f, Convertor::kConvertorGainBase);
    EXPECT_NEAR(moved.left[0], top * (1.0 - 1.0 / kBlock), 1e-5);
    EXPECT_NEAR(moved.right[0], top / kBlock, 1e-5);
    EXPECT_NEAR(moved.left[kBlock - 1], 0.0, 1e-6);
    EXPECT_NEAR(moved.right[kBlock - 1], top, 1e-5);
}

TEST_F(OutputMixerTest, EnvelopeSpansSeventyTwoDecibels)
{
    for (float e : {0.25f, 0.5f, 0.75f, 0.9f, 1.0f})
        EXPECT_NEAR(OutputMixer::EnvelopeToAmplitude(e), Curve(e), 2e-3 * Curve(e)) << e;
    // At half the envelope the curve is 2^-6 - 2^-12, about 0.0154.
    EXPECT_NEAR(OutputMixer::EnvelopeToAmplitude(0.5f), 1.0 / 64.0 - 1.0 / 4096.0, 1e-5);
    // The constant is 2^-12 to within one step of a float's last place.
    EXPECT_FLOAT_EQ(0.00024414065f, OutputMixer::kAmpFloor);

    // Envelope 0 is exactly silent, even under the audio thread's rounding.
    EXPECT_EQ(0.0f, OutputMixer::EnvelopeToAmplitude(0.0f));
    OutputMixer mixer;
    mixer.Reset();
    // This call settles pan and level, so the calls below show the envelope alone.
    Mix(mixer, 0.5f, 1.0f);
    const Output out = Mix(mixer, 0.5f, 1.0f, 0.0f, 1.0f, -1.0f);
    for (unsigned i = 0; i < kBlock; ++i) {
        EXPECT_EQ(0.0f, out.left[i]);
        EXPECT_EQ(0.0f, out.right[i]);
    }

    // The envelope is applied per sample.
    std::vector<float> in(4, 1.0f), env = {1.0f, 0.5f, 0.0f, 0.75f}, l(4), r(4);
    mixer.Process(in.data(), in.data(), l.data(), r.data(), env.data(), 4, 0.5f, 1.0f);
    // Full level at centre pan: 2 * 0.7071, about 1.414. The extra 1e-7 in the check is needed at
    // envelope 0, where a purely relative tolerance would be zero.
    const double g = 2.0 * std::sqrt(0.5);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(l[i], g * Curve(env[i]), 2e-3 * g * Curve(env[i]) + 1e-7) << i;
}

TEST_F(OutputMixerTest, CutPhaseFallsLinearlyToSilence)
{
    OutputMixer mixer;
    mixer.Reset();
    Mix(mixer, 0.0f, 1.0f);
    const float full = Mix(mixer, 0.0f, 1.0f).left[0];

    // A length of 0 must not start a phase, or the mixer would count as cutting with nothing to
    // fade.
    mixer.StartCutPhase(0);  // nothing
    EXPECT_FALSE(mixer.IsCutting());
    mixer.StartCutPhase(32);
    EXPECT_TRUE(mixer.IsCutting());
    // If this were accepted, the fade would be over after 4 samples and the 32-step ramp below
    // would fail.
    mixer.StartCutPhase(4);  // ignored while cutting
    const Output out = Mix(mixer, 0.0f, 1.0f);
    // The fade begins at full gain and its last sample is at 1/32; zero is first reached on the
    // sample after it.
    for (unsigned i = 0; i < kBlock; ++i)
        EXPECT_NEAR(out.left[i], full * (1.0 - i / 32.0), 1e-5) << i;
    EXPECT_TRUE(mixer.DidCutPhaseFinish());
    // Once the phase has finished the output stays silent until a Reset.
    const Output after = Mix(mixer, 0.0f, 1.0f);
    for (unsigned i = 0; i < kBlock; ++i)
        EXPECT_EQ(0.0f, after.left[i]);

    // Across sub-blocks: 100 samples, silent from sample 100 on.
    mixer.Reset();
    // Reset clears the finished state but not the gains, so the next fade starts at full without
    // another settling call.
    EXPECT_FALSE(mixer.DidCutPhaseFinish());
    mixer.StartCutPhase(100);
    std::vector<float> samples;
    // Four blocks make 128 samples, so the fade ends inside the last one, at its fifth sample.
    for (int b = 0; b < 4; ++b) {
        const Output o = Mix(mixer, 0.0f, 1.0f);
        samples.insert(samples.end(), o.left.begin(), o.left.end());
    }
    EXPECT_NEAR(samples[50], full * 0.5, 1e-4);
    // Sample 99 still carries 1/100 of the gain, so the fade is not cut short.
    EXPECT_GT(samples[99], 0.0f);
    EXPECT_EQ(0.0f, samples[100]);
    EXPECT_TRUE(mixer.DidCutPhaseFinish());

    // Without a cut phase nothing fades, also before the first Reset.
    OutputMixer fresh;
    Mix(fresh, 0.0f, 1.0f);
    const Output steady = Mix(fresh, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 64);
    EXPECT_NEAR(steady.left[63], full, 1e-5);
    EXPECT_FALSE(fresh.DidCutPhaseFinish());
}

TEST_F(OutputMixerTest, NoNonFiniteOrDenormalOutput)
{
    const std::vector<float> noise = Noise(4096, 1.0f);
    const std::vector<float> envelope = Noise(4096, 0.5f, 3u);
    // Pan and level are given values outside 0 to 1 and NaN, while the envelope is held within its
    // range further down.
    for (float pan : {0.0f, 0.3f, 1.0f, -0.5f, 1.5f, std::nanf("")}) {
        for (float level : {0.0f, 0.5f, 1.0f, 2.0f, std::nanf("")}) {
            for (float e0 : {0.0f, 0.5f, 1.0f}) {
                OutputMixer mixer;
                mixer.Reset();
                std::vector<float> l(4096), r(4096), env(4096), silence(4096, 0.0f);
                for (size_t i = 0; i < env.size(); ++i)
                    env[i] = std::fmin(std::fmax(e0 + envelope[i], 0.0f), 1.0f);
                for (size_t start = 0; start < 4096; start += kBlock)
                    mixer.Process(noise.data() + start, silence.data() + start, l.data() + start,
                                  r.data() + start, env.data() + start, kBlock, pan, level);
                ASSERT_EQ(0u, CountBadSamples(l)) << pan << " " << level;
                ASSERT_EQ(0u, CountBadSamples(r));
                // Level 2 would scale by 2 * 8 = 16 if it were taken as it is, so this bound shows
                // that it is limited.
                ASSERT_LT(Peak(l), 2.5);
                // The right input is all zeros, so anything here would have leaked from the left
                // or come from a NaN gain.
                ASSERT_EQ(0.0, Peak(r));
            }
        }
    }
}

TEST_F(OutputMixerTest, ProcessDoesNotAllocate)
{
    OutputMixer mixer;
    mixer.Reset();
    std::vector<float> in = Noise(32), env(32, 0.8f), l(32), r(32);
    EXPECT_NO_ALLOCATION({
        for (int i = 0; i < 50; ++i) {
            // The 40-sample fade starts half way through the run and crosses a call boundary, so
            // the steady, fading and silent paths are all covered.
            if (i == 25)
                mixer.StartCutPhase(40);
            mixer.Process(in.data(), in.data(), l.data(), r.data(), env.data(), 32, 0.02f * i, 0.5f);
        }
    });
}

} // namespace

} // namespace OutputMixerTests_
