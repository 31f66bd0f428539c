/*
 * Checks a low-frequency oscillator and a sample-and-hold generator, from their rate laws and text
 * parsing to the samples they render. The rendering tests set the sample rate or seed where
 * needed, call Initialize and Reset, then run Process in slices of at most 32 samples, mostly with
 * Initialize repeated before each slice. Phase, counter and held values live in the object and
 * carry over between slices, so the joined slices can be measured as one signal. Expected values
 * come from closed formulas, from measured periods or from a second object run in parallel.
 */
#include "model/voice/LFO.h"
#include "model/voice/SampleAndHold.h"

#include "effects/Convertor.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "SpectrumTestSupport.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace LFOTests_ {

namespace {

using LFOTest = brontel::test::AudioThreadTest;
using SampleAndHoldTest = brontel::test::AudioThreadTest;

constexpr double kPi = 3.14159265358979323846;

// Renders in slices of up to 32 samples and calls Initialize before each one. It does not reset
// the phase, so the caller picks the starting point with Reset and successive slices join up.
std::vector<float> RenderLFO(LFO& lfo, float rate, float shape, size_t samples)
{
    std::vector<float> out(samples);
    for (size_t start = 0; start < samples; start += 32) {
        // The last slice takes what is left: 100 samples run as 32, 32, 32 and 4.
        const int n = static_cast<int>(samples - start < 32 ? samples - start : 32);
        lfo.Initialize(rate, shape);
        lfo.Process(out.data() + start, n);
    }
    return out;
}

// The mean period, in samples, between upward crossings of 0.5 (interpolated).
double MeanPeriod(const std::vector<float>& x, int* crossings = nullptr)
{
    // Negative means no crossing has been seen yet; real crossing times are never below 0.
    double first = -1.0;
    double last = -1.0;
    int count = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.5f && x[i] >= 0.5f) {
            // Linear interpolation between the two samples: 0.4 at index 9 and 0.6 at index 10
            // give 9 + 0.1 / 0.2 = 9.5.
            const double t = static_cast<double>(i - 1) + (0.5 - x[i - 1]) / (x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++count;
        }
    }
    if (crossings != nullptr)
        *crossings = count;
    // N crossings enclose N - 1 periods. With fewer than two there is no period to measure and the
    // result is 0.
    return count > 1 ? (last - first) / (count - 1) : 0.0;
}

// Turns a division index into the 0..1 parameter that the synced rate functions take; index 28
// becomes 28 / 38, about 0.737.
float Division(int index)
{
    return static_cast<float>(index) / 38.0f;
}

} // namespace

TEST_F(LFOTest, RateLawsAndRateTexts)
{
    // The three points fit 0.25 * 2^(12x) for the LFO, a factor of 64 per half of the range, and
    // 0.25 * 2^(6x) for the sample-and-hold, a factor of 8 per half.
    EXPECT_NEAR(0.25f, LFO::ComputeLFORate(0.0f, false, 120.0f), 1e-6f);
    EXPECT_NEAR(16.0f, LFO::ComputeLFORate(0.5f, false, 120.0f), 1e-4f);
    EXPECT_NEAR(1024.0f, LFO::ComputeLFORate(1.0f, false, 120.0f), 1e-2f);
    EXPECT_NEAR(0.25f, SampleAndHold::ComputeSampleAndHoldRate(0.0f, false, 120.0f), 1e-6f);
    EXPECT_NEAR(2.0f, SampleAndHold::ComputeSampleAndHoldRate(0.5f, false, 120.0f), 1e-5f);
    EXPECT_NEAR(16.0f, SampleAndHold::ComputeSampleAndHoldRate(1.0f, false, 120.0f), 1e-4f);
    for (int i = 0; i < Convertor::kNumberOfTempoDivisions; ++i) {
        EXPECT_EQ(Convertor::ConvertTempoAndDivisionToRateInHertz(133.0f, Division(i)),
                  LFO::ComputeLFORate(Division(i), true, 133.0f));
        EXPECT_EQ(Convertor::ConvertTempoAndDivisionToRateInHertz(133.0f, Division(i)),
                  SampleAndHold::ComputeSampleAndHoldRate(Division(i), true, 133.0f));
    }
    // A 4/4 bar at 120 BPM lasts 2 s, so an eighth of it lasts 0.25 s, which is 4 Hz.
    EXPECT_NEAR(4.0f, LFO::ComputeLFORate(Division(28), true, 120.0f), 1e-5f);  // 1/8 bar at 120 BPM

    struct Text
    {
        const char* text;
        float lfo;
        float sampleAndHold;
    };
    // The expected values invert the two laws. "4 Hz" is 16 times the lowest rate, hence 4
    // octaves: 4 / 12 for the LFO and 4 / 6 for the sample-and-hold. Rates beyond a law's range
    // clamp to 0 or 1, which is why "16" gives 0.5 for one and 1 for the other. A unit suffix and
    // a leading space are accepted, and text without a number gives 0.
    const Text texts[] = {
        {"2000", 1.0f, 1.0f}, {"0.1", 0.0f, 0.0f}, {"16", 0.5f, 1.0f},      {"0.25", 0.0f, 0.0f},
        {"2", 0.25f, 0.5f},   {"4 Hz", 1.0f / 3.0f, 2.0f / 3.0f},           {"abc", 0.0f, 0.0f},
        {" 1024", 1.0f, 1.0f},
    };
    for (const Text& t : texts) {
        const VString text(t.text);
        EXPECT_NEAR(t.lfo, LFO::ConvertStringToLFORate(text, false), 1e-5f) << t.text;
        EXPECT_NEAR(t.sampleAndHold, SampleAndHold::ConvertStringToSampleAndHoldRate(text, false), 1e-5f) << t.text;
    }
    // Free laws and texts are inverses, within the error of the fast 2^x.
    for (float x = 0.0f; x <= 1.0f; x += 0.0625f) {
        // The step of 0.0625 is exact in binary, so the loop reaches x = 1.0 itself and tests 17
        // values.
        VString text;
        text.Format("%.6f", static_cast<double>(LFO::ComputeLFORate(x, false, 120.0f)));
        EXPECT_NEAR(x, LFO::ConvertStringToLFORate(text, false), 1e-3f) << x;
        text.Format("%.6f", static_cast<double>(SampleAndHold::ComputeSampleAndHoldRate(x, false, 120.0f)));
        EXPECT_NEAR(x, SampleAndHold::ConvertStringToSampleAndHoldRate(text, false), 1e-3f) << x;
    }
    const VString quarter("1/4");
    EXPECT_EQ(Convertor::ConvertTempoDivisionAsStringToFloat(quarter), LFO::ConvertStringToLFORate(quarter, true));
    EXPECT_EQ(Convertor::ConvertTempoDivisionAsStringToFloat(quarter),
              SampleAndHold::ConvertStringToSampleAndHoldRate(quarter, true));
}

TEST_F(LFOTest, ShapesMorphThroughFiveWaveforms)
{
    // Half of sin(45 degrees), about 0.354. The sine swings around 0.5 with amplitude 0.5, so at
    // phase 0.125 it reads about 0.854.
    const double s8 = 0.5 * std::sin(kPi / 4.0);
    struct Case
    {
        float shape;
        float phase;
        double expected;
    };
    // Pure waveforms sit at shapes 0, 0.25, 0.5, 0.75 and 1, and a shape in between mixes its two
    // neighbours linearly. Shape 0.125 is halfway from saw to square: at phase 0.25 that is 0.5 *
    // 0.75 + 0.5 * 1.0 = 0.875.
    const Case cases[] = {
        {0.0f, 0.25f, 0.75},          {0.0f, 0.75f, 0.25},          // falling saw
        {0.25f, 0.2f, 1.0},           {0.25f, 0.7f, 0.0},           // square
        {0.5f, 0.25f, 1.0},           {0.5f, 0.125f, 0.5 + s8},     // sine
        {0.75f, 0.125f, 0.75},        {0.75f, 0.5f, 0.5},           // triangle
        {0.75f, 0.875f, 0.25},        {1.0f, 0.25f, 1.0},           // triangle, arcsine
        {1.0f, 0.125f, 0.5 + 1.0 / 6.0},                            // asin(0.5) / pi
        {0.125f, 0.25f, 0.5 * 0.75 + 0.5 * 1.0},                    // saw-square blend
        {0.625f, 0.125f, 0.5 * (0.5 + s8) + 0.5 * 0.75},            // sine-triangle blend
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, LFO::ComputeWaveform(c.phase, c.shape), 2e-4) << c.shape << " @ " << c.phase;

    // Sine from phase 0: 0.5 at the start, 1.0 a quarter period later.
    LFO lfo;
    lfo.SetSampleRate(48000.0f);
    lfo.Reset(0.0f);
    // 10 Hz at 48000 Hz makes one cycle 4800 samples long, with the peak near sample 1200 and the
    // trough near 3600. One sample moves the sine by about 0.00065 at the start, so the tolerance
    // of 0.001 there covers an offset of one sample.
    std::vector<float> sine = RenderLFO(lfo, 10.0f, 0.5f, 4800);
    EXPECT_NEAR(0.5f, sine[0], 1e-3f);
    EXPECT_NEAR(1.0f, sine[1199], 1e-4f);
    EXPECT_NEAR(0.0f, sine[3599], 1e-4f);

    lfo.Reset(0.0f);
    std::vector<float> square = RenderLFO(lfo, 10.0f, 0.25f, 4800);
    // The edges fall near samples 2400 and 4800. A few samples around each go unchecked, because
    // rounding in the accumulated phase may shift an edge slightly.
    for (size_t i = 0; i < 2398; ++i)
        ASSERT_EQ(1.0f, square[i]) << i;
    for (size_t i = 2402; i < 4798; ++i)
        ASSERT_EQ(0.0f, square[i]) << i;
}

TEST_F(LFOTest, MeasuredRatesFreeAndSynced)
{
    struct Case
    {
        float sampleRate;
        float x;
        bool synced;
        float tempo;
    };
    // The free cases pass a tempo of 0, so a free rate that depended on tempo would show up here.
    const Case cases[] = {
        {44100.0f, 0.3f, false, 0.0f}, {48000.0f, 0.45f, false, 0.0f}, {96000.0f, 0.55f, false, 0.0f},
        {22050.0f, 0.6f, false, 0.0f}, {192000.0f, 0.5f, false, 0.0f},
        {48000.0f, Division(28), true, 120.0f},  // 1/8 bar: 4 Hz
        {44100.0f, Division(32), true, 97.0f},   // 1/16 bar (triplet)
        {96000.0f, Division(24), true, 150.0f},  // 1/4 bar (dotted)
    };
    for (const Case& c : cases) {
        const float rate = LFO::ComputeLFORate(c.x, c.synced, c.tempo);
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, LFO at " << rate << " Hz");
        for (float shape : {0.0f, 0.5f, 0.75f}) {
            LFO lfo;
            lfo.SetSampleRate(c.sampleRate);
            lfo.Reset(0.1f);
            // Three seconds hold about 3 * rate cycles. At 4 Hz that is 12 upward crossings, and
            // 11 to 13 pass because the start phase of 0.1 and the cut at the end can gain or lose
            // one.
            const std::vector<float> out = RenderLFO(lfo, rate, shape, static_cast<size_t>(3.0f * c.sampleRate));
            int crossings = 0;
            // The period may be off by 0.2 percent: at 48000 Hz and 4 Hz, 12000 samples give or
            // take 24.
            const double period = MeanPeriod(out, &crossings);
            EXPECT_NEAR(3.0 * rate, crossings, 1.0);
            // The phase adds up in single precision, rounded down on the
            // audio thread: slow rates at high sample rates run slightly slow.
            EXPECT_NEAR(c.sampleRate / rate, period, 0.002 * c.sampleRate / rate) << "shape " << shape;
            for (float v : out) {
                ASSERT_GE(v, 0.0f);
                ASSERT_LE(v, 1.0f);
            }
        }
    }
}

TEST_F(LFOTest, PhaseIncrementFollowsInitializeOnlyAndProcessDoesNotAllocate)
{
    LFO lfo;
    // A new LFO reports 440 Hz until the first Initialize, and the increment checked below shows a
    // default sample rate of 44100 Hz.
    EXPECT_EQ(440.0f, lfo.GetRate());
    lfo.Initialize(2.0f, 0.5f);
    EXPECT_FLOAT_EQ(2.0f / 44100.0f, lfo.GetPhaseIncrement());
    // Changing the sample rate leaves the stored increment alone. Only the next Initialize
    // recomputes it, so SetSampleRate must be followed by Initialize before the new rate takes
    // effect.
    lfo.SetSampleRate(96000.0f);
    EXPECT_FLOAT_EQ(2.0f / 44100.0f, lfo.GetPhaseIncrement());
    lfo.Initialize(2.0f, 0.5f);
    EXPECT_FLOAT_EQ(2.0f / 96000.0f, lfo.GetPhaseIncrement());

    // At 1000 Hz and 96000 Hz the phase advances about 0.0104 per sample, so starting from 0.99 it
    // wraps at once, then about 33 times over the 100 blocks. The range check accepts exactly 1.0
    // as well.
    lfo.Reset(0.99f);
    lfo.Initialize(1000.0f, 1.0f);
    float block[32];
    for (int i = 0; i < 100; ++i)
        EXPECT_NO_ALLOCATION(lfo.Process(block, 32));
    EXPECT_GE(lfo.GetPhase(), 0.0f);
    EXPECT_LE(lfo.GetPhase(), 1.0f);

    // An increment above a whole cycle per sample (never from the rate laws)
    // still reads inside the tables.
    lfo.Initialize(1e9f, 0.5f);
    lfo.Process(block, 32);
    // No Reset comes in between, so the NaN rate meets whatever phase the run at 1e9 Hz left
    // behind, and the block must still hold no bad samples.
    lfo.Initialize(std::numeric_limits<float>::quiet_NaN(), 0.5f);
    lfo.Process(block, 32);
    EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(block, 32));
}

// Skipping a slice moves the phase exactly as running it does, at rates
// that wrap rarely or every sample, from the ends of the range, and where
// the increment leaves 0..1 (faster than the sample rate, negative).
TEST_F(LFOTest, SkipMovesThePhaseAsProcessDoes)
{
    // At 44100 Hz the increments range from 0 through exactly 1 (44100) to about 2.04 (90000), and
    // -30 runs the phase backwards. Starts at 1.0 cover the upper end of the phase range.
    const struct
    {
        float hz;
        float start;
    } cases[] = {{0.0f, 1.0f},     {0.3f, 0.999f},  {7.0f, 1.0f},       {2000.0f, 0.5f},
                 {44099.0f, 0.2f}, {44100.0f, 0.7f}, {90000.0f, 0.4f}, {-30.0f, 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz from " << c.start);
        LFO skipped, run;
        for (LFO* lfo : {&skipped, &run}) {
            lfo->SetSampleRate(44100.0f);
            lfo->Reset(c.start);
            lfo->Initialize(c.hz, 0.5f);
        }
        float out[32];
        for (int slice = 0; slice < 64; ++slice) {
            skipped.Skip(32);
            run.Process(out, 32);
            // The comparison is exact, not within a tolerance. Skip must therefore end on the same
            // rounded value as 32 single additions; a shortcut that rounds differently would fail
            // here.
            ASSERT_EQ(run.GetPhase(), skipped.GetPhase()) << slice;
        }
    }
}

TEST_F(LFOTest, DisplayCoversTwoSlowCycles)
{
    std::vector<float> out;
    LFO::GetDisplayVisualization(123.0f, 0.5f, 0.0f, out);
    // Two cycles over 352800 samples make each 176400 long, so the first peak, a quarter of the
    // way in, lies at about sample 44100.
    ASSERT_EQ(352800u, out.size());
    // The extremes start at the opposite ends of 0..1 so that the first sample replaces them. The
    // sine is drawn between 0.1 and 0.9, not over the full range.
    float lo = 1.0f;
    float hi = 0.0f;
    int crossings = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        lo = std::fmin(lo, out[i]);
        hi = std::fmax(hi, out[i]);
        if (i > 0 && out[i - 1] < 0.5f && out[i] >= 0.5f)
            ++crossings;
    }
    EXPECT_NEAR(0.1f, lo, 1e-4f);
    EXPECT_NEAR(0.9f, hi, 1e-4f);
    EXPECT_EQ(1, crossings);  // starts at 0.5 rising, crosses once more
    EXPECT_NEAR(0.9f, out[44099], 1e-3f);
}

// ---------------------------------------------------------------------------

TEST_F(SampleAndHoldTest, WithoutSlewHoldsEachValueForOnePeriod)
{
    SampleAndHold sh;
    sh.SetSampleRate(48000.0f);
    sh.SetRandomSeed(11);
    sh.Initialize(4.0f, 0.0f);
    // 48000 / 4 = 12000 samples per held value.
    EXPECT_EQ(12000, sh.GetPeriod());
    sh.Reset();
    sh.Initialize(4.0f, 0.0f);

    std::vector<float> out(48000 * 3);
    std::vector<float> targets;
    float block[32];
    for (size_t start = 0; start < out.size(); start += 32) {
        // 12000 is a multiple of 32 (375 slices), so every period starts on a slice boundary. The
        // target has to be read before Process runs, since it is the value that the following
        // period will hold.
        if (start % 12000 == 0)
            targets.push_back(sh.GetTargetValue());
        sh.Initialize(4.0f, 0.0f);
        EXPECT_NO_ALLOCATION(sh.Process(block, 32));
        std::copy(block, block + 32, out.begin() + static_cast<long>(start));
    }
    // Constant inside each period; each new value is the target drawn a period before.
    for (size_t p = 0; p < out.size() / 12000; ++p) {
        // Sample 0 of each period is the reference, so the comparison starts at the second one.
        for (size_t i = p * 12000 + 1; i < (p + 1) * 12000; ++i)
            ASSERT_EQ(out[p * 12000], out[i]) << i;
        if (p > 0) {
            EXPECT_EQ(targets[p - 1], out[p * 12000]) << p;
            // Neighbouring values differ for the draws of the fixed seed; a different seed would
            // need this checked again.
            EXPECT_NE(out[(p - 1) * 12000], out[p * 12000]);
        }
    }
}

TEST_F(SampleAndHoldTest, FullSlewGlidesToTheTargetOverOnePeriod)
{
    for (float sampleRate : {44100.0f, 96000.0f}) {
        SampleAndHold sh;
        sh.SetSampleRate(sampleRate);
        sh.SetRandomSeed(5);
        sh.Initialize(8.0f, 1.0f);
        sh.Reset();
        const int period = sh.GetPeriod();
        // The period is truncated to whole samples: 44100 / 8 = 5512.5 becomes 5512, while 96000 /
        // 8 is exactly 12000.
        ASSERT_EQ(static_cast<int>(sampleRate / 8.0f), period);
        std::vector<float> out;
        std::vector<float> previous;
        std::vector<float> targets;
        float block[32];
        while (out.size() < static_cast<size_t>(period) * 6) {
            // Previous and target values are recorded just before the first sample of each period,
            // while they still describe the glide about to be rendered.
            if (out.size() % static_cast<size_t>(period) == 0) {
                previous.push_back(sh.GetPreviousValue());
                targets.push_back(sh.GetTargetValue());
            }
            sh.Initialize(8.0f, 1.0f);
            // Slices are also cut at the end of a period, since 5512 is not a multiple of 32: its
            // last slice has 8 samples. Without the cut, the output size would skip past most
            // period starts and their values would not be recorded.
            const int n = static_cast<int>(std::min<size_t>(32, period - out.size() % period));
            sh.Process(block, n);
            out.insert(out.end(), block, block + n);
        }
        for (size_t p = 0; p < targets.size(); ++p) {
            const size_t begin = p * static_cast<size_t>(period);
            const size_t end = begin + static_cast<size_t>(period) - 1;
            // The ramp position adds up 1/period in single precision.
            EXPECT_NEAR(targets[p], out[end], 1e-3f) << p;
            EXPECT_NEAR(previous[p], out[begin], 1e-3f) << p;
            // The glide follows c^5: a quarter of the way in it has covered (1/4)^5 of the distance.
            const float quarter = out[begin + static_cast<size_t>(period) / 4 - 1];
            // Falling glides use the mirrored curve. Rising from 0 to 1, the value after a quarter
            // is 0.25^5, about 0.001; falling from 1 to 0, it is 0.75^5, about 0.237, so a fall
            // covers most of its distance early.
            const float expected = previous[p] + (targets[p] - previous[p]) *
                                                     (targets[p] > previous[p] ? std::pow(0.25f, 5.0f)
                                                                               : 1.0f - std::pow(0.75f, 5.0f));
            EXPECT_NEAR(expected, quarter, 2e-3f) << p;
            const bool up = targets[p] > previous[p];
            // The glide must never turn back within a period; equal neighbours are allowed, since
            // the flat part of the curve can round to the same value.
            for (size_t i = begin + 1; i <= end; ++i)
                ASSERT_TRUE(up ? out[i] >= out[i - 1] : out[i] <= out[i - 1]) << i;
        }
    }
}

TEST_F(SampleAndHoldTest, FixedSeedRepeatsAndValuesStayInRange)
{
    // Renders from a fresh object each time, so the seed and the slew are the only things that
    // differ between runs. The last slice has 4 samples, as 44100 = 1378 * 32 + 4.
    auto render = [](uint32_t seed, float slew) {
        SampleAndHold sh;
        sh.SetRandomSeed(seed);
        sh.Initialize(16.0f, slew);
        sh.Reset();
        std::vector<float> out(44100);
        for (size_t start = 0; start < out.size(); start += 32) {
            sh.Initialize(16.0f, slew);
            sh.Process(out.data() + start, static_cast<int>(std::min<size_t>(32, out.size() - start)));
        }
        return out;
    };
    // Whole vectors are compared, so equal seeds must match sample for sample, while one differing
    // sample is enough to tell seeds 3 and 4 apart.
    EXPECT_EQ(render(3, 0.4f), render(3, 0.4f));
    EXPECT_NE(render(3, 0.4f), render(4, 0.4f));
    for (float slew : {0.0f, 0.3f, 0.7f, 1.0f})
        for (float v : render(9, slew)) {
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
        }
}

TEST_F(SampleAndHoldTest, RatesOutsideTheLawsStillGiveAWholePeriod)
{
    SampleAndHold sh;
    // Each rate breaks a plain division of sample rate by rate in its own way: 0 gives infinity,
    // -3 a negative period, 1e9 truncates to 0, 1e-12 exceeds an int, and NaN has no integer
    // value. The period must still come out as at least 1.
    const float rates[] = {0.0f, -3.0f, 1e9f, 1e-12f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    float block[32];
    for (float rate : rates) {
        sh.Initialize(rate, 0.5f);
        EXPECT_GE(sh.GetPeriod(), 1) << rate;
        sh.Reset();
        sh.Process(block, 32);
        EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(block, 32)) << rate;
    }
    // A shorter period ends a longer running step at the next sample.
    sh.Initialize(0.25f, 0.0f);
    // The period at 0.25 Hz is far longer than 32 samples, so the counter simply reaches 32.
    sh.Reset();
    sh.Process(block, 32);
    EXPECT_EQ(32, sh.GetCounter());
    // The new period is 10 samples, already behind the counter at 32. The step must end on the
    // next sample and set the counter back to 0, which requires a test for reaching or passing the
    // period, not for equality.
    sh.Initialize(44100.0f / 10.0f, 0.0f);
    sh.Process(block, 1);
    EXPECT_EQ(0, sh.GetCounter());
}

TEST_F(SampleAndHoldTest, DisplayCoversEightSeconds)
{
    std::vector<float> out;
    SampleAndHold::GetDisplayVisualization(2.0f, 0.0f, out);
    // 352800 samples are 8 s at 44100 Hz.
    ASSERT_EQ(352800u, out.size());
    int changes = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        ASSERT_GE(out[i], 0.0f);
        ASSERT_LE(out[i], 1.0f);
        if (out[i] != out[i - 1]) {
            // Two values per second put the boundaries at multiples of 22050, and a change
            // anywhere else fails.
            EXPECT_EQ(0u, i % 22050) << i;
            ++changes;
        }
    }
    // There are 15 boundaries inside the 8 s. Asking for only 10 changes leaves room for
    // neighbouring values that happen to be equal.
    EXPECT_GE(changes, 10);
}

} // namespace LFOTests_
