/*
 * Checks the filtered noise source of a voice, alone and as a stereo pair, by its coefficients,
 * its spectrum and exact comparison of samples. Sources are driven by Initialize followed by
 * Process for a slice of at most 32 samples in nearly all tests, and settings such as the width
 * glide across that slice. Many tests run two sources from the same seed by different routes and
 * demand equal output, so they depend on the seed, the Reset and the sequence of calls being the
 * same on both sides.
 */
#include "model/voice/NoiseOscillator.h"

#include "effects/Convertor.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <random>
#include <vector>

namespace NoiseOscillatorTests_ {

namespace {

using NoiseOscillatorTest = brontel::test::AudioThreadTest;
using namespace brontel::test::spectrum;

// Renders as the voice does: Initialize before every 32-sample sub-block.
std::vector<float> RenderNoise(NoiseOscillator& n, float colour, float peak, size_t samples)
{
    std::vector<float> out(samples);
    for (size_t start = 0; start < samples; start += 32) {
        n.Initialize(colour, peak);
        // The last slice is cut to what is left, so the sample count need not be a multiple of 32.
        n.Process(out.data() + start, static_cast<int>(std::min<size_t>(32, samples - start)));
    }
    return out;
}

// Mean power within +-3 % of f.
double BandPower(const std::vector<double>& power, double rate, double f)
{
    // The spectrum is taken to hold the bins from 0 up to half the rate, so size - 1 bins span
    // rate / 2. With 4097 bins at 44100 Hz, one bin is 5.38 Hz wide.
    const double bin = rate / (2.0 * static_cast<double>(power.size() - 1));
    // Rounding outwards keeps at least the bins around f in the band even when it is narrow. At
    // 1000 Hz and 5.38 Hz per bin it takes bins 180 to 192; averaging them evens out the scatter
    // of a noise spectrum.
    const size_t lo = static_cast<size_t>(std::floor(f * 0.97 / bin));
    const size_t hi = std::min(power.size() - 1, static_cast<size_t>(std::ceil(f * 1.03 / bin)));
    double sum = 0.0;
    for (size_t k = lo; k <= hi; ++k)
        sum += power[k];
    return sum / static_cast<double>(hi - lo + 1);
}

// The frequency between lo and hi (log grid) where the band power is largest.
double SmoothedPeak(const std::vector<double>& power, double rate, double lo, double hi)
{
    double best = lo;
    // Starts below any real power so that the first grid point is accepted; on a tie the lower
    // frequency stays.
    double bestPower = -1.0;
    for (int i = 0; i <= 400; ++i) {
        // The grid steps by equal ratios. From fc / 2 to 2 fc, a factor of 4, each of the 400
        // steps is about 0.35 %, far finer than the 8 % the test allows.
        const double f = lo * std::pow(hi / lo, i / 400.0);
        const double p = BandPower(power, rate, f);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

} // namespace

TEST_F(NoiseOscillatorTest, CentreFrequencyAndDamping)
{
    EXPECT_FLOAT_EQ(30.0f, NoiseOscillator::ComputeCentreFrequency(0.0f, 44100.0f));
    EXPECT_FLOAT_EQ(15000.0f, NoiseOscillator::ComputeCentreFrequency(1.0f, 44100.0f));
    EXPECT_FLOAT_EQ(15000.0f, NoiseOscillator::ComputeCentreFrequency(1.0f, 192000.0f));
    // At a low rate the centre stops at 0.49 times the rate, here 10804.5 Hz instead of 15000.
    EXPECT_NEAR(0.49f * 22050.0f, NoiseOscillator::ComputeCentreFrequency(1.0f, 22050.0f), 1e-2f);
    // Half colour gives 30 + 14970 x 0.5^4 = 965.6 Hz, so the lower part of the range is spread
    // out.
    EXPECT_NEAR(30.0f + 14970.0f / 16.0f, NoiseOscillator::ComputeCentreFrequency(0.5f, 48000.0f), 1e-2f);

    float F, q;
    NoiseOscillator::ComputeCoefficients(0.0f, 0.0f, 44100.0f, F, q);
    // F is 2 sin(pi fc / (2 rate)): 88200 is twice the sample rate.
    EXPECT_NEAR(2.0 * std::sin(3.14159265358979 * 30.0 / 88200.0), F, 1e-7);
    EXPECT_EQ(2.0f, q);
    NoiseOscillator::ComputeCoefficients(0.5f, 1.0f, 44100.0f, F, q);
    EXPECT_NEAR(0.1706f, q, 1e-4f);
    // Near the top of a low rate the stability limit takes over.
    NoiseOscillator::ComputeCoefficients(1.0f, 0.0f, 22050.0f, F, q);
    // Here F is about 1.39, so the limit 2 / F - F / 2 gives about 0.74, although a peak of 0 asks
    // for a damping of 2.
    EXPECT_NEAR(2.0f / F - F / 2.0f, q, 1e-6f);
    EXPECT_LT(q, 2.0f);
}

TEST_F(NoiseOscillatorTest, BandCentreFollowsTheColourAtEveryRate)
{
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (float colour : {0.5f, 0.65f, 0.8f}) {
            // The three colours lie at about 966, 2702 and 6162 Hz, below the limit set by the
            // lowest rate, so the centre is the same at each rate.
            const double fc = NoiseOscillator::ComputeCentreFrequency(colour, rate);
            SCOPED_TRACE(testing::Message() << "colour " << colour << " (" << fc << " Hz) at " << rate);
            NoiseOscillator n;
            n.SetSampleRate(rate);
            n.SetRandomSeed(21);
            n.Reset();
            const std::vector<float> x = RenderNoise(n, colour, 1.0f, static_cast<size_t>(rate * 2.0f));
            EXPECT_EQ(0u, CountBadSamples(x.data(), x.size()));
            // The longer transform at high rates keeps the bins narrow: 192000 / 32768 and 48000 /
            // 8192 are both 5.86 Hz.
            const std::vector<double> power = PowerSpectrum(x, rate > 50000.0f ? 32768 : 8192);
            EXPECT_NEAR(fc, SmoothedPeak(power, rate, fc / 2.0, fc * 2.0), fc * 0.08);
            // A resonant band: well above its neighbours an octave away.
            const double centre = BandPower(power, rate, fc);
            EXPECT_GT(centre, 4.0 * BandPower(power, rate, fc / 2.0));
            EXPECT_GT(centre, 4.0 * BandPower(power, rate, fc * 2.0));
        }
    }
}

TEST_F(NoiseOscillatorTest, InitializeEverySubBlockKeepsTheFilterRunning)
{
    // The same noise filtered once or re-initialised every sub-block is the
    // same signal: the filter is not restarted from rest.
    NoiseOscillator once;
    once.SetRandomSeed(4);
    once.Reset();
    once.Initialize(0.3f, 0.8f);
    std::vector<float> a(4096);
    once.Process(a.data(), 4096);

    NoiseOscillator often;
    often.SetRandomSeed(4);
    often.Reset();
    // Compared exactly: 128 slices with an Initialize before each must give what one call over
    // 4096 samples gives.
    EXPECT_EQ(a, RenderNoise(often, 0.3f, 0.8f, 4096));

    // So a low colour sounds low: most of the power of a 151 Hz band lies below 1 kHz.
    NoiseOscillator low;
    low.SetSampleRate(96000.0f);
    low.SetRandomSeed(5);
    low.Reset();
    // One cycle at 151 Hz lasts 6.6 ms but a slice at 96 kHz a third of a millisecond, so a filter
    // restarted with each slice could not build up this band.
    const std::vector<double> power = PowerSpectrum(RenderNoise(low, 0.3f, 1.0f, 96000 * 2), 32768);
    EXPECT_LT(SpectralCentroid(power, 96000.0, 0.0, 48000.0), 1000.0);
}

TEST_F(NoiseOscillatorTest, StereoWidthLevelAndSampleRate)
{
    const float unity = Convertor::kConvertorGainBase;  // amplitude 1

    // Width 1 keeps the sources apart: each channel is its own source.
    StereoNoiseOscillator stereo;
    stereo.SetRandomSeed(9);
    stereo.Reset();
    // Shares the seed of the stereo pair and so reproduces its left source.
    NoiseOscillator left;
    left.SetRandomSeed(9);
    left.Reset();
    float l[32], r[32], mono[32];
    stereo.Initialize(0.6f, 0.3f, 1.0f, unity);
    stereo.Process(l, r, 32);  // the width glides from 0 to 1 in this sub-block
    // The single source must run through the first sub-block as well, though its output is not
    // compared, or it would lag 32 samples behind the left channel.
    left.Initialize(0.6f, 0.3f);
    left.Process(mono, 32);
    for (int block = 0; block < 10; ++block) {
        stereo.Initialize(0.6f, 0.3f, 1.0f, unity);
        EXPECT_NO_ALLOCATION(stereo.Process(l, r, 32));
        left.Initialize(0.6f, 0.3f);
        left.Process(mono, 32);
        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR(mono[i], l[i], 1e-6f * (1.0f + std::fabs(mono[i])));
    }
    EXPECT_NE(0, std::memcmp(l, r, sizeof l));

    // Width 0: both channels carry the average.
    stereo.Initialize(0.6f, 0.3f, 0.0f, 0.5f);
    // This sub-block still glides from width 1 down to 0; the channels are equal throughout just
    // in the one after it.
    stereo.Process(l, r, 32);
    stereo.Initialize(0.6f, 0.3f, 0.0f, 0.5f);
    stereo.Process(l, r, 32);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(l[i], r[i]);
    // The amplitude is 2 x level^3, so a level of 0.5 gives 0.25.
    EXPECT_FLOAT_EQ(2.0f * 0.125f, stereo.GetAmplitude());

    // The sample rate reaches both sources.
    stereo.SetSampleRate(96000.0f);
    // New coefficients are expected from Initialize without a Reset after the change of rate.
    stereo.Initialize(1.0f, 0.0f, 0.5f, 0.5f);
    float F, q;
    NoiseOscillator::ComputeCoefficients(1.0f, 0.0f, 96000.0f, F, q);
    EXPECT_EQ(F, stereo.GetLeftSource().GetFrequencyCoefficient());
    EXPECT_EQ(F, stereo.GetRightSource().GetFrequencyCoefficient());
}

TEST_F(NoiseOscillatorTest, WidthGlidesAcrossOneSubBlock)
{
    StereoNoiseOscillator a;
    a.SetRandomSeed(12);
    a.Reset();
    StereoNoiseOscillator b;
    b.SetRandomSeed(12);
    b.Reset();
    float l[32], r[32], l2[32], r2[32];
    a.Initialize(0.5f, 0.5f, 1.0f, 0.7f);
    a.Process(l, r, 32);
    EXPECT_EQ(1.0f, a.GetWidth());
    b.Initialize(0.5f, 0.5f, 1.0f, 0.7f);
    b.Process(l2, r2, 32);
    // From width 1 to width 0 over the next sub-block: the first sample is
    // nearly apart, the last one is mono.
    a.Initialize(0.5f, 0.5f, 0.0f, 0.7f);
    a.Process(l, r, 32);
    EXPECT_EQ(l[31], r[31]);
    EXPECT_NE(l[0], r[0]);
    // The second oscillator stays at width 1, so its two channels are the unmixed sources at the
    // same level, taken from the same point in the noise.
    b.Initialize(0.5f, 0.5f, 1.0f, 0.7f);
    b.Process(l2, r2, 32);  // the same sources, kept apart
    // The glide has already taken one of its 32 steps at the first sample: the width is 0.96875,
    // and the share of a channel's own source is (0.96875 + 1) / 2 = 0.984375.
    const float k0 = (1.0f - 1.0f / 32.0f + 1.0f) * 0.5f;
    EXPECT_NEAR(k0 * l2[0] + (1.0f - k0) * r2[0], l[0], 1e-6f);
}

TEST_F(NoiseOscillatorTest, LevelZeroSilencesWithoutAdvancingTheSources)
{
    StereoNoiseOscillator a;
    a.SetRandomSeed(30);
    a.Reset();
    float l[32], r[32];
    // Twenty silent sub-blocks, which must write zeros into both channels and not just leave them
    // alone.
    for (int i = 0; i < 20; ++i) {
        a.Initialize(0.5f, 0.5f, 0.7f, 0.0f);
        a.Process(l, r, 32);
        for (int j = 0; j < 32; ++j) {
            ASSERT_EQ(0.0f, l[j]);
            ASSERT_EQ(0.0f, r[j]);
        }
    }
    // A fresh pair with the same seed that has not been played. Equal output shows that the
    // silence used up no noise and did not move the width glide either.
    StereoNoiseOscillator b;
    b.SetRandomSeed(30);
    b.Reset();
    float l2[32], r2[32];
    a.Initialize(0.5f, 0.5f, 0.7f, 0.6f);
    a.Process(l, r, 32);
    b.Initialize(0.5f, 0.5f, 0.7f, 0.6f);
    b.Process(l2, r2, 32);
    for (int j = 0; j < 32; ++j) {
        EXPECT_EQ(l2[j], l[j]);
        EXPECT_EQ(r2[j], r[j]);
    }
}

TEST_F(NoiseOscillatorTest, VectorisedMixEqualsScalarReference)
{
    StereoNoiseOscillator stereo;
    stereo.Initialize(0.5f, 0.5f, 0.3f, 0.9f);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // The counts take in an empty block, blocks too short for one vector and the remainders after
    // whole vectors; the offsets shift the start away from vector alignment.
    for (int count = 0; count <= 37; ++count) {
        for (int offset = 0; offset < 4; ++offset) {
            std::vector<float> l(48), r(48);
            for (size_t i = 0; i < 48; ++i) {
                l[i] = u(rng);
                r[i] = u(rng);
            }
            std::vector<float> l2 = l, r2 = r;
            // Maps the random value from -1..1 to the width's range 0..1.
            const float width = (u(rng) + 1.0f) * 0.5f;
            stereo.SSE_MixStereoWidth(width, l.data() + offset, r.data() + offset, count);
            stereo.MixStereoWidthScalar(width, l2.data() + offset, r2.data() + offset, count);
            // The whole vectors are compared, and at least 8 of the 48 samples lie past the mixed
            // range, so a write beyond count or before the offset fails as well.
            ASSERT_EQ(l2, l) << count << " " << offset;
            ASSERT_EQ(r2, r) << count << " " << offset;
        }
    }
}

TEST_F(NoiseOscillatorTest, ManySourcesAddedTogetherEqualEachOneAlone)
{
    // Each voice's settings move from slice to slice; a silent one (level 0)
    // sits among them, and a restart with unchanged settings (Reset, then the
    // same inputs) must compute its coefficients again.
    struct Case
    {
        unsigned voices;
        int frames;
    };
    // The frame counts 7 and 19 leave a remainder after whole vectors, and the voice counts go
    // from a single one to 21.
    const Case cases[] = {{1, 32}, {2, 7}, {5, 32}, {8, 32}, {9, 19}, {21, 32}};
    for (const Case& c : cases) {
        // Both sets get identical seeds, settings and resets; one is rendered by AddMany, the
        // other voice by voice through Process.
        std::vector<StereoNoiseOscillator> together(c.voices), alone(c.voices);
        for (unsigned v = 0; v < c.voices; ++v) {
            for (auto* set : {&together, &alone}) {
                (*set)[v].SetSampleRate(v % 3 == 0 ? 96000.0f : 44100.0f);
                (*set)[v].SetRandomSeed(17u + v);
                (*set)[v].Reset();
            }
        }
        // Two buffers per voice, left at 2v and right at 2v + 1. They hold values beforehand
        // because AddMany adds to what it finds.
        std::vector<std::vector<float>> held(2 * c.voices, std::vector<float>(32));
        std::vector<float*> left(c.voices), right(c.voices);
        std::vector<StereoNoiseOscillator*> sources(c.voices);
        for (int slice = 0; slice < 12; ++slice) {
            for (unsigned v = 0; v < c.voices; ++v) {
                // The colour moves on at slices 4 and 8 and rests in between, so changed and
                // unchanged settings both occur. Slice 6, where the even voices are reset, lies in
                // such a rest.
                const float colour = 0.1f + 0.07f * static_cast<float>((v + static_cast<unsigned>(slice) / 4) % 12);
                const float peak = 0.05f * static_cast<float>(v % 19);
                const float width = slice % 4 == 0 ? 0.25f : 0.9f;
                const float level = v == 1 ? 0.0f : 0.4f + 0.05f * static_cast<float>(v % 10);
                if (slice == 6 && v % 2 == 0) {
                    together[v].Reset();
                    alone[v].Reset();
                }
                together[v].Initialize(colour, peak, width, level);
                alone[v].Initialize(colour, peak, width, level);
                float F = 0.0f;
                float q = 0.0f;
                // The rate has to match the one given to this voice above. The check includes
                // voice 1, whose coefficients must be right although its level is 0.
                NoiseOscillator::ComputeCoefficients(colour, peak, v % 3 == 0 ? 96000.0f : 44100.0f, F, q);
                for (const NoiseOscillator* source : {&together[v].GetLeftSource(), &together[v].GetRightSource()}) {
                    ASSERT_EQ(F, source->GetFrequencyCoefficient()) << "slice " << slice << ", voice " << v;
                    ASSERT_EQ(q, source->GetDamping()) << "slice " << slice << ", voice " << v;
                }
                for (int i = 0; i < c.frames; ++i) {
                    held[2 * v][static_cast<size_t>(i)] = 0.01f * static_cast<float>(i) - 0.1f;
                    // Negative zero shows whether silence is really added: 0.0 + -0.0 is 0.0, so a
                    // silent voice that was skipped would leave the sign bit standing, and memcmp
                    // sees it.
                    held[2 * v + 1][static_cast<size_t>(i)] = i == 3 ? -0.0f : 0.02f * static_cast<float>(v);
                }
                left[v] = held[2 * v].data();
                right[v] = held[2 * v + 1].data();
                sources[v] = &together[v];
            }
            EXPECT_NO_ALLOCATION(
                StereoNoiseOscillator::AddMany(sources.data(), left.data(), right.data(), c.voices, c.frames));
            for (unsigned v = 0; v < c.voices; ++v) {
                std::vector<float> l(32), r(32);
                alone[v].Process(l.data(), r.data(), c.frames);
                for (int i = 0; i < c.frames; ++i) {
                    const size_t k = static_cast<size_t>(i);
                    // The held value is computed anew, since AddMany has already overwritten the
                    // buffer with the sum.
                    const float expectedLeft = l[k] + (0.01f * static_cast<float>(i) - 0.1f);
                    const float expectedRight = r[k] + (i == 3 ? -0.0f : 0.02f * static_cast<float>(v));
                    ASSERT_EQ(0, std::memcmp(&expectedLeft, &held[2 * v][k], sizeof(float)))
                        << c.voices << " voices, slice " << slice << ", voice " << v << ", frame " << i;
                    ASSERT_EQ(0, std::memcmp(&expectedRight, &held[2 * v + 1][k], sizeof(float)))
                        << c.voices << " voices, slice " << slice << ", voice " << v << ", frame " << i;
                }
            }
        }
    }
}

TEST_F(NoiseOscillatorTest, DisplayIsOneSecondAroundTheMiddle)
{
    std::vector<float> out;
    // With a first argument of 0 the display is a flat line at 0.5, the middle of its range.
    NoiseOscillator::GetDisplayVisualization(0.0f, 0.5f, 0.5f, out);
    ASSERT_EQ(44100u, out.size());
    for (float v : out)
        ASSERT_EQ(0.5f, v);
    // Emptied so that the size checked next can come from the second call alone.
    out.clear();
    NoiseOscillator::GetDisplayVisualization(1.0f, 0.7f, 0.2f, out);
    ASSERT_EQ(44100u, out.size());
    double mean = 0.0;
    for (float v : out)
        mean += v;
    EXPECT_NEAR(0.5, mean / out.size(), 0.02);
    // A flat line would also have a mean of 0.5, so the signal must be seen to leave the middle.
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.55f);
}

} // namespace NoiseOscillatorTests_
