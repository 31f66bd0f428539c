/*
 * Runs an oscillator through many short calls and judges the result, mostly by spectrum: pitch,
 * aliasing, sync, levels, silence and the display curve. Tests fill a Settings, Render turns it
 * into constant control buffers and a run of Initialize and Process pairs, and the spectrum
 * helpers measure what is left once the start glides are dropped. Where glides, odd call lengths
 * or raw increments matter, tests drive Oscillator or OscillatorEngine directly. An oscillator is
 * Reset before its first Initialize, and Initialize precedes each Process because it sets the
 * targets the next call glides to.
 */
#include "model/voice/Oscillator.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace OscillatorTests_ {

namespace {

using OscillatorTest = brontel::test::AudioThreadTest;
using namespace brontel::test::spectrum;

// Field order matters: the silence test fills this by position, so {44100, 440, 0, 0.5, 0, 1, 0}
// has to end in level 0.
struct Settings
{
    float sampleRate = 44100.0f;
    float frequency = 440.0f;
    // 0 is pure saw, 0.5 pure square and 1 pure triangle; 0.25 is half saw and half square.
    float shape = 0.0f;
    float pulseWidth = 0.5f;
    float sync = 0.0f;
    float multiplier = 1.0f;
    float level = 1.0f;
};

// Renders an oscillator alone in 32-sample sub-blocks with constant buffers,
// initialising it before each sub-block as the drum oscillator does.
std::vector<float> Render(Oscillator& osc, const Settings& s, size_t samples)
{
    // One fill serves the whole render because the controls stay constant. The settings' sample
    // rate is not applied here; the caller sets it on the oscillator.
    float threshold[32], saw[32], square[32], triangle[32], multiplier[32];
    float q, w, t;
    Oscillator::ConvertShapeToLevels(s.shape, q, w, t);
    std::fill(threshold, threshold + 32, s.pulseWidth);
    std::fill(square, square + 32, q);
    std::fill(saw, saw + 32, w);
    std::fill(triangle, triangle + 32, t);
    std::fill(multiplier, multiplier + 32, s.multiplier);
    std::vector<float> out(samples);
    // Each pass writes a full 32 samples, so samples must be a multiple of 32; otherwise the last
    // pass would write beyond the end of out.
    for (size_t start = 0; start < samples; start += 32) {
        osc.Initialize(s.frequency, s.level, s.sync);
        osc.Process(out.data() + start, threshold, saw, square, triangle, multiplier, 32, 1.0f / 32.0f);
    }
    return out;
}

std::vector<float> Render(const Settings& s, size_t samples, size_t skip)
{
    Oscillator osc;
    osc.SetSampleRate(s.sampleRate);
    osc.Reset();
    std::vector<float> out = Render(osc, s, samples + skip);
    // Dropping the first skip samples keeps the level glide from its reset value out of the
    // measurement.
    return std::vector<float>(out.begin() + static_cast<long>(skip), out.end());
}

// Strongest non-harmonic component relative to the fundamental, in dB.
double AliasLevelDb(const std::vector<float>& x, double rate, double f)
{
    const std::vector<double> power = PowerSpectrum(x, 8192);
    // At 44100 Hz a bin is about 5.4 Hz wide, so the limits below are about 16 Hz and 65 Hz.
    const double bin = rate / 8192.0;
    double fundamental = 0.0;
    double worst = 0.0;
    for (size_t k = 1; k < power.size(); ++k) {
        const double fr = bin * static_cast<double>(k);
        const double h = fr / f;
        // The fundamental rarely falls on a bin centre, so the strongest bin within three bins of
        // it is taken.
        if (std::fabs(fr - f) < 3.0 * bin)
            fundamental = std::max(fundamental, power[k]);
        // Distance to the nearest multiple of f, in Hz. With f = 1760, a bin near 2000 Hz has h =
        // 1.136 and lies 240 Hz off, so it counts as aliasing; bins within 12 of a harmonic are
        // taken as its skirt.
        if (std::fabs(h - std::round(h)) * f > 12.0 * bin && fr > 20.0 && fr < 20000.0)
            worst = std::max(worst, power[k]);
    }
    // These are powers, hence 10 and not 20 times the logarithm.
    return 10.0 * std::log10(worst / fundamental);
}

} // namespace

TEST_F(OscillatorTest, ShapeLevelsSumToOne)
{
    struct Case
    {
        float shape, square, saw, triangle;
    };
    const Case cases[] = {{0.0f, 0.0f, 1.0f, 0.0f},   {0.25f, 0.5f, 0.5f, 0.0f}, {0.5f, 1.0f, 0.0f, 0.0f},
                          {0.75f, 0.5f, 0.0f, 0.5f},  {1.0f, 0.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        float q, w, t;
        Oscillator::ConvertShapeToLevels(c.shape, q, w, t);
        EXPECT_FLOAT_EQ(c.square, q) << c.shape;
        EXPECT_FLOAT_EQ(c.saw, w) << c.shape;
        EXPECT_FLOAT_EQ(c.triangle, t) << c.shape;
    }
    // Adding 0.01f repeatedly may miss exactly 1, which the table above covers.
    for (float shape = 0.0f; shape <= 1.0f; shape += 0.01f) {
        float q, w, t;
        Oscillator::ConvertShapeToLevels(shape, q, w, t);
        EXPECT_NEAR(1.0f, q + w + t, 1e-6f);
    }
}

TEST_F(OscillatorTest, SpectrumPeakIsAtTheRequestedFrequency)
{
    struct Case
    {
        float sampleRate, frequency, shape;
    };
    const Case cases[] = {
        {44100.0f, 55.0f, 0.0f},    {44100.0f, 440.0f, 0.5f},  {44100.0f, 2637.0f, 1.0f},
        {48000.0f, 97.5f, 0.25f},   {48000.0f, 7040.0f, 0.0f}, {22050.0f, 1234.5f, 0.75f},
        {96000.0f, 330.0f, 0.5f},   {192000.0f, 61.7f, 0.0f},  {192000.0f, 15000.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, shape " << c.shape << " at " << c.sampleRate);
        Settings s;
        s.sampleRate = c.sampleRate;
        s.frequency = c.frequency;
        s.shape = c.shape;
        const std::vector<float> x = Render(s, 16384, 2048);
        // The window is about 50 cents to either side, so a pitch outside it still fails the 2
        // cent limit below.
        const double peak = FindPeakFrequency(x, c.sampleRate, c.frequency * 0.97, c.frequency * 1.03);
        EXPECT_NEAR(0.0, Cents(peak, c.frequency), 2.0);
        EXPECT_EQ(0u, CountBadSamples(x.data(), x.size()));
    }
}

TEST_F(OscillatorTest, SyncAndFrequencyMultiplierMoveThePitch)
{
    Settings s;
    s.frequency = 300.0f;
    // Sync 0: the master resets the slave on every second cycle, inaudibly.
    // Sync 1: the slave runs four times the master, which runs at half the base.
    const struct
    {
        // With sync 1 and a 300 Hz base the master runs at 150 Hz and the slave at 600 Hz. Four
        // whole slave cycles fit in one master cycle, so the reset falls on a cycle end and the
        // tone is a plain 600 Hz.
        float sync;
        float multiplier;
        double expected;
    } cases[] = {{0.0f, 1.0f, 300.0}, {1.0f, 1.0f, 600.0}, {0.0f, 2.0f, 600.0}, {0.0f, 1.5f, 450.0}};
    for (const auto& c : cases) {
        s.sync = c.sync;
        s.multiplier = c.multiplier;
        const std::vector<float> x = Render(s, 16384, 2048);
        EXPECT_NEAR(0.0, Cents(FindPeakFrequency(x, 44100.0, 200.0, 1000.0), c.expected), 2.0)
            << "sync " << c.sync << " multiplier " << c.multiplier;
    }
    // Sync 0 sounds like no sync at all: same signal as a free-running cycle count.
    s.sync = 0.0f;
    // The loop leaves the multiplier at 1.5, so it has to be put back.
    s.multiplier = 1.0f;
    const std::vector<float> x = Render(s, 8192, 2048);
    // 150 Hz is the master's rate, half the pitch. Energy there would mean that the reset on every
    // second cycle can be heard.
    EXPECT_LT(WindowedMagnitude(x, 150.0, 44100.0), 1e-3);
}

TEST_F(OscillatorTest, BandLimitedWaveformsKeepAliasingLow)
{
    // At 5000 Hz the fifth harmonic, 25000 Hz, would fold to 19100 Hz, which is 900 Hz from the
    // nearest harmonic and so is measured as aliasing.
    for (float f : {1760.0f, 5000.0f}) {
        for (float shape : {0.0f, 0.5f, 1.0f}) {
            Settings s;
            s.frequency = f;
            s.shape = shape;
            EXPECT_LT(AliasLevelDb(Render(s, 32768, 4096), 44100.0, f), -45.0) << f << " shape " << shape;
        }
    }
}

TEST_F(OscillatorTest, PulseWidthZeroHoldsThePulseHigh)
{
    Settings s;
    s.shape = 0.5f;
    s.pulseWidth = 0.5f;
    const std::vector<float> square = Render(s, 8192, 2048);
    double mean = 0.0;
    for (float v : square)
        mean += v;
    // The render does not hold a whole number of cycles, so the leftover part of a cycle keeps the
    // mean slightly off zero.
    EXPECT_NEAR(0.0, mean / square.size(), 0.01);
    EXPECT_NEAR(0.5, *std::max_element(square.begin(), square.end()), 0.03);
    EXPECT_NEAR(-0.5, *std::min_element(square.begin(), square.end()), 0.03);

    // At threshold 0 the down-step at each cycle start meets an up-step at
    // the same instant: the output is a constant.
    s.pulseWidth = 0.0f;
    // The constant is 0.5, the top level of the square measured above.
    const std::vector<float> flat = Render(s, 8192, 2048);
    for (float v : flat)
        ASSERT_NEAR(0.5f, v, 1e-4f);
}

TEST_F(OscillatorTest, IncrementsMatchScalarReferenceAndAreLimited)
{
    OscillatorEngine engine;
    engine.SetSampleRate(48000.0f);
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 3.0f);
    // Every length is tried so that the samples left over after whole groups of four are covered
    // too.
    for (int count = 1; count <= OscillatorEngine::kMaximumChunk; ++count) {
        float multiplier[32];
        for (float& m : multiplier)
            m = u(rng);
        // The NaN is written first on purpose: with count 1 both writes hit index 0 and the 1e9
        // wins, which is why the check on m1[count / 2] expects 0.5 there instead of 0.
        multiplier[count / 2] = std::numeric_limits<float>::quiet_NaN();
        multiplier[0] = 1e9f;
        float m1[32], s1[32], m2[32], s2[32];
        const float ratio = u(rng), master = u(rng) * 0.2f, frequency = 100.0f + 4000.0f * u(rng);
        // Each start value is followed by its change per sample: the master factor rises by 0.001
        // and the frequency falls by 3 Hz.
        engine.ComputeIncrements(ratio, 0.01f, master, 0.001f, frequency, -3.0f, multiplier, m1, s1, count);
        engine.ComputeIncrementsScalar(ratio, 0.01f, master, 0.001f, frequency, -3.0f, multiplier, m2, s2, count);
        for (int i = 0; i < count; ++i) {
            // Exact equality is intended: both routines must round alike, not just come close.
            ASSERT_EQ(m2[i], m1[i]) << count << " " << i;
            ASSERT_EQ(s2[i], s1[i]) << count << " " << i;
            // An increment is a fraction of a cycle per sample, so 0.5 is half the sample rate. A
            // NaN would fail these comparisons too.
            ASSERT_GE(m1[i], 0.0f);
            ASSERT_LE(m1[i], 0.5f);
        }
        EXPECT_EQ(0.5f, m1[0]);
        EXPECT_EQ(count / 2 == 0 ? 0.5f : 0.0f, m1[count / 2]);
        // Ramps are read once per group of four samples.
        if (count >= 8 && count / 2 != 5) {
            // Sample 1 is in the first group and sees the start values; sample 5 is in the second
            // and sees them four steps on. Counts 10 and 11 are left out because their NaN sits at
            // index 5. The largest product here is 0.6 * 12100 / 48000 * 3, about 0.45, so the
            // limit is not reached.
            const float base = master * frequency / 48000.0f;
            EXPECT_FLOAT_EQ(base * multiplier[1], m1[1]);
            const float base4 = (master + 4.0f * 0.001f) * (frequency + 4.0f * -3.0f) / 48000.0f;
            EXPECT_FLOAT_EQ(std::min(0.5f, base4 * multiplier[5]), m1[5]);
        }
    }
}

TEST_F(OscillatorTest, StartGlideAndLevelFadeNearTheTop)
{
    Oscillator osc;
    osc.Reset();
    EXPECT_EQ(0.5f, osc.GetLevel());
    osc.Initialize(1000.0f, 0.8f, 0.0f);
    EXPECT_EQ(1000.0f, osc.GetFrequency());  // the first block starts on pitch
    osc.Initialize(2000.0f, 0.8f, 0.0f);
    EXPECT_EQ(1000.0f, osc.GetFrequency());  // later ones glide

    Settings s;
    s.level = 0.8f;
    s.frequency = 1000.0f;
    Oscillator a;
    a.Reset();
    // One block is enough to complete the glides, so the values below are the targets themselves.
    Render(a, s, 32);
    EXPECT_NEAR(0.8f, a.GetLevel(), 1e-6f);
    // At sync 0 the master runs at half the base and the slave at twice the master, which brings
    // the slave back to the base pitch.
    EXPECT_NEAR(1.0f, a.GetMasterFactor() * 2.0f, 1e-5f);
    EXPECT_NEAR(2.0f, a.GetSyncRatio(), 1e-5f);

    // Between 20 and 21 kHz the level moves (21000 - f) / 1000 as fast.
    s.frequency = 20500.0f;
    Oscillator b;
    b.Reset();
    Render(b, s, 32);
    // At 20500 Hz the factor is 0.5, so the level covers half the way from 0.5 to 0.8 and stops at
    // 0.65.
    EXPECT_NEAR(0.5f + 0.3f * 0.5f, b.GetLevel(), 1e-5f);
}

TEST_F(OscillatorTest, SilentPartialsCostNothingAndRestartClean)
{
    for (const Settings& silent : {Settings{44100.0f, 21500.0f}, Settings{44100.0f, 440.0f, 0.0f, 0.5f, 0.0f, 1.0f,
                                                                            0.0f}}) {
        Oscillator osc;
        osc.Reset();
        std::vector<float> out = Render(osc, silent, 32);
        // The first block still glides from the reset level of 0.5 (or is
        // above 21 kHz and silent at once); after it, nothing.
        out = Render(osc, silent, 256);
        for (float v : out)
            ASSERT_EQ(0.0f, v);
        // Corrections left in this buffer would be heard once the oscillator becomes audible
        // again.
        for (int i = 0; i < osc.GetBlockSize() + 8; ++i)
            ASSERT_EQ(0.0f, osc.GetCorrectionBuffer()[i]);
        // This holds for the 21500 Hz case as well, although its requested level is 1.
        EXPECT_EQ(0.0f, osc.GetLevel());
    }
    // Becoming audible again starts cleanly from silence.
    Oscillator osc;
    osc.Reset();
    Settings s;
    s.level = 0.0f;
    Render(osc, s, 256);
    s.level = 1.0f;
    const std::vector<float> out = Render(osc, s, 64);
    // The level climbs again from 0, so a large first sample would be a click.
    EXPECT_LE(std::fabs(out[0]), 0.05f);
    EXPECT_EQ(0u, CountBadSamples(out.data(), out.size()));
}

TEST_F(OscillatorTest, LongAndShortCallsAndNoAllocation)
{
    // A call longer than the block size runs in pieces; the pitch is unchanged.
    Oscillator osc;
    // Each 100-sample call below then splits into six pieces of 16 and one of 4.
    osc.SetBlockSize(16);
    osc.Reset();
    std::vector<float> ones(100, 1.0f), half(100, 0.5f), zeros(100, 0.0f);
    std::vector<float> out(100 * 200);
    for (size_t start = 0; start < out.size(); start += 100) {
        osc.Initialize(500.0f, 1.0f, 0.0f);
        EXPECT_NO_ALLOCATION(osc.Process(out.data() + start, half.data(), ones.data(), zeros.data(), zeros.data(),
                                         ones.data(), 100, 0.01f));
    }
    std::vector<float> tail(out.begin() + 2000, out.end());
    EXPECT_NEAR(0.0, Cents(FindPeakFrequency(tail, 44100.0, 480.0, 520.0), 500.0), 2.0);
    EXPECT_EQ(0u, CountBadSamples(out.data(), out.size()));

    // A short call reads only as many buffer entries as it renders.
    Oscillator shortCalls;
    shortCalls.Reset();
    // The arrays hold exactly three entries, so reading a full group of four would run past their
    // end.
    float one[3] = {1.0f, 1.0f, 1.0f}, pw[3] = {0.5f, 0.5f, 0.5f}, zero[3] = {};
    float block[3];
    for (int i = 0; i < 100; ++i) {
        shortCalls.Initialize(300.0f, 1.0f, 0.5f);
        EXPECT_NO_ALLOCATION(shortCalls.Process(block, pw, one, zero, zero, one, 3, 1.0f / 3.0f));
    }
    EXPECT_EQ(0u, CountBadSamples(block, 3));
}

TEST_F(OscillatorTest, DisplayWaveform)
{
    std::vector<float> out;
    Oscillator::GetDisplayVisualization(0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, out, 400);
    ASSERT_EQ(400u, out.size());
    // Saw alone at full level: 0.5 * (0.5 + o); four slave cycles across the display.
    EXPECT_NEAR(0.25f, out[0], 1e-6f);
    // Each cycle takes 100 of the 400 points, so point 50 is half way through the first, where o
    // has risen from 0 to 0.5.
    EXPECT_NEAR(0.5f * (0.5f + 0.5f), out[50], 1e-5f);
    // Sub-oscillator alone, one octave down: two sine cycles across the
    // display; three octaves down: half a cycle.
    out.clear();
    Oscillator::GetDisplayVisualization(0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, out, 400);
    EXPECT_NEAR(0.5f, out[0], 1e-6f);
    // A cycle spans 200 points here, so 50 is the sine's peak and 150 its trough.
    EXPECT_NEAR(0.75f, out[50], 1e-5f);
    EXPECT_NEAR(0.25f, out[150], 1e-5f);
    out.clear();
    Oscillator::GetDisplayVisualization(0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, out, 400);
    // Half a cycle spans the display, so its peak is in the middle.
    EXPECT_NEAR(0.75f, out[200], 1e-5f);
}

} // namespace OscillatorTests_
