/*
 * Compares the drum oscillator's static helpers for pitch, partial spacing, partial gains and
 * detune with worked numbers, then measures rendered audio by its spectrum. Settings travel in one
 * struct to Initialize, which is called before each 32-sample Process call, because targets such
 * as the random detune are taken afresh there. RenderDrum repeats that pair until a buffer is
 * full, and its second form drops the settling part first. Seeds are set before Reset, so a render
 * can be repeated exactly. Other tests compare two sub oscillators bit for bit and check that
 * Process allocates nothing.
 */
#include "model/voice/DrumOscillator.h"
#include "model/voice/SubOscillator.h"

#include "effects/Convertor.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "SignalMeasure.h"
#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace DrumOscillatorTests_ {

namespace {

using DrumOscillatorTest = brontel::test::AudioThreadTest;
using namespace brontel::test::spectrum;

// The defaults give a 200 Hz membrane tone at full level with the sub oscillator and the
// modulation at 0, so a test writes only the settings it is about. Several tests lean on them, for
// instance the spectrum test, which needs all eight partials loud enough to find.
struct DrumSettings
{
    float frequency = 200.0f;
    float shape = 1.0f;
    float peak = 0.0f;
    float rollOff = 1.0f;
    float stretch = 0.5f;
    float tilt = 0.0f;
    float level = 1.0f;
    float pulseWidth = 0.5f;
    float sync = 0.0f;
    float subLevel = 0.0f;
    float subOctave = 0.0f;
    float modulation = 0.0f;
    bool membrane = true;
};

// Passes the settings by position. Twelve of the thirteen arguments are floats, so two that swap
// places still compile and only show as wrong sound; keep this order in step with the signature.
void InitializeDrum(DrumOscillator& d, const DrumSettings& s)
{
    d.Initialize(s.frequency, s.shape, s.peak, s.rollOff, s.stretch, s.tilt, s.level, s.pulseWidth, s.sync,
                 s.subLevel, s.subOctave, s.modulation, s.membrane);
}

// The sample count has to be a multiple of 32, as each pass writes 32 samples whatever is left:
// with 100 samples the pass starting at 96 would write up to index 127. The oscillator is the
// caller's, so its state can be inspected after the render.
std::vector<float> RenderDrum(DrumOscillator& d, const DrumSettings& s, size_t samples, float lfoValue = 0.0f)
{
    std::vector<float> out(samples);
    float scratch[32];
    float lfo[32];
    std::fill(lfo, lfo + 32, lfoValue);
    for (size_t start = 0; start < samples; start += 32) {
        // Initializing inside the loop renews the targets for each block. The last argument of
        // Process is the reciprocal of the block length, so the two must change together.
        InitializeDrum(d, s);
        d.Process(out.data() + start, scratch, lfo, 32, 1.0f / 32.0f);
    }
    return out;
}

// Renders with an oscillator of its own, so two calls share no state and equal arguments can be
// compared sample for sample. It renders skip extra samples and cuts them off the front, which
// keeps the onset out of a spectrum; samples + skip must be a multiple of 32.
std::vector<float> RenderDrum(const DrumSettings& s, float sampleRate, size_t samples, size_t skip,
                              uint32_t seed = 1)
{
    DrumOscillator d;
    d.SetSampleRate(sampleRate);
    d.SetRandomSeed(seed);
    d.Reset();
    const std::vector<float> out = RenderDrum(d, s, samples + skip);
    return std::vector<float>(out.begin() + static_cast<long>(skip), out.end());
}

} // namespace

TEST_F(DrumOscillatorTest, PitchAndFineTune)
{
    // Keys are normalised by 127, so 69 / 127 stands for A at 440 Hz. Fine tune 0.5 is neutral,
    // and the ends reach one semitone: 440 * 2^(1/12) = 466.16 up and 440 / 2^(1/12) = 415.30
    // down.
    const float key69 = 69.0f / 127.0f;
    EXPECT_NEAR(440.0f, DrumOscillator::ComputeOscillatorFrequency(key69, 0.5f), 1e-3f);
    EXPECT_NEAR(466.1638f, DrumOscillator::ComputeOscillatorFrequency(key69, 1.0f), 1e-2f);
    EXPECT_NEAR(415.3047f, DrumOscillator::ComputeOscillatorFrequency(key69, 0.0f), 1e-2f);
    // Linear in hertz: a quarter of the way up is a quarter of the semitone in hertz.
    EXPECT_NEAR(440.0f + 0.5f * 26.1638f, DrumOscillator::ComputeOscillatorFrequency(key69, 0.75f), 1e-2f);
    // Not above key 127 or below key 0.
    const float f127 = Convertor::ConvertMIDIKeyToFrequency(127.0f);
    EXPECT_NEAR(f127, DrumOscillator::ComputeOscillatorFrequency(1.0f, 1.0f), 1e-2f);
    const float f0 = Convertor::ConvertMIDIKeyToFrequency(0.0f);
    EXPECT_NEAR(f0, DrumOscillator::ComputeOscillatorFrequency(0.0f, 0.0f), 1e-4f);
}

TEST_F(DrumOscillatorTest, PartialSpacing)
{
    float f[8];
    // Stretch 0.5 gives the plain membrane ratios, here read directly in hertz because the
    // fundamental is 100.
    DrumOscillator::GetFrequencySpacing(100.0f, 0.5f, true, f);
    const float membrane[8] = {100.0f, 159.0f, 214.0f, 230.0f, 265.0f, 292.0f, 316.0f, 350.0f};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(membrane[k], f[k], 1e-3f) << k;
    // Full stretch doubles each partial's distance from the fundamental: 100 + 2 * (159 - 100) =
    // 218, which is 2 * 159 - 100.
    DrumOscillator::GetFrequencySpacing(100.0f, 1.0f, true, f);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(2.0f * membrane[k] - 100.0f, f[k], 1e-3f) << k;

    // With the membrane flag off, the partials lie in semitone steps on alternating sides of the
    // fundamental, so the array is not sorted: +3 gives 118.92 Hz and -3 gives 84.09 Hz.
    DrumOscillator::GetFrequencySpacing(100.0f, 1.0f, false, f);
    const int semitones[8] = {0, 3, -3, 6, -6, 9, -9, 12};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(100.0 * std::exp2(semitones[k] / 12.0), f[k], 1e-3) << k;

    // Stretch 0 folds all eight partials onto the fundamental in both modes; later tests use this
    // to get a single pitch.
    for (bool mode : {true, false}) {
        DrumOscillator::GetFrequencySpacing(123.0f, 0.0f, mode, f);
        for (float v : f)
            EXPECT_FLOAT_EQ(123.0f, v);
    }
}

TEST_F(DrumOscillatorTest, PartialGainsAroundThePeak)
{
    float g[8];
    // The decay constant is per sample: ln(0.5) / 44100 halves a value once in 44100 samples. The
    // fifth argument of GetGainSpacing is therefore a time in samples, not seconds.
    const float decay = std::log(0.5f) / 44100.0f;

    // At the steepest roll-off each step away from the peak costs a factor of 2^-8, so partial 1
    // stands at 1/256. The returned norm is the reciprocal of the sum of the gains, about 0.996
    // here.
    float norm = DrumOscillator::GetGainSpacing(0.0f, 0.0f, 0.0f, decay, 0.0f, g);
    EXPECT_NEAR(1.0f, g[0], 1e-6f);
    EXPECT_NEAR(1.0f / 256.0f, g[1], 1e-6f);
    double sum = 0.0;
    for (int k = 0; k < 8; ++k)
        sum += std::exp2(-8.0 * k);
    EXPECT_NEAR(1.0 / sum, norm, 1e-6);

    // Peak 1 puts the loudest partial at the last index, 7.
    norm = DrumOscillator::GetGainSpacing(1.0f, 0.0f, 0.0f, decay, 0.0f, g);
    EXPECT_EQ(7, std::max_element(g, g + 8) - g);

    // With roll-off 1 the gains are all 1 wherever the peak lies, so the norm is 1 / 8.
    norm = DrumOscillator::GetGainSpacing(0.4f, 1.0f, 0.0f, decay, 0.0f, g);
    EXPECT_FLOAT_EQ(0.125f, norm);
    for (float v : g)
        EXPECT_FLOAT_EQ(1.0f, v);

    // Tilt 0: constant over time. Tilt t: a partial dk steps from the peak
    // halves every 1 / (2 t dk) seconds.
    float later[8];
    DrumOscillator::GetGainSpacing(0.0f, 0.5f, 0.0f, decay, 0.0f, g);
    // Ten seconds later at tilt 0 the gains must be the same floats, hence the exact comparison
    // below.
    DrumOscillator::GetGainSpacing(0.0f, 0.5f, 0.0f, decay, 441000.0f, later);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(g[k], later[k]);
    DrumOscillator::GetGainSpacing(0.0f, 0.5f, 0.5f, decay, 44100.0f * 0.5f, later);  // 1 / (2 * 0.5 * 2) s for dk 2
    EXPECT_EQ(g[0], later[0]);
    // After 22050 samples partial 2 has gone through one halving. Partial 4 is twice as far from
    // the peak and halves every 0.25 s, so it has gone through two and stands at a quarter.
    EXPECT_NEAR(0.5f, later[2] / g[2], 1e-4f);
    EXPECT_NEAR(0.25f, later[4] / g[4], 1e-4f);
    // The normalisation leaves the decay out; far along, the decayed gains
    // are exactly 0, never denormal.
    const float normEarly = DrumOscillator::GetGainSpacing(0.0f, 0.5f, 1.0f, decay, 0.0f, g);
    const float normLate = DrumOscillator::GetGainSpacing(0.0f, 0.5f, 1.0f, decay, 1e9f, later);
    EXPECT_EQ(normEarly, normLate);
    EXPECT_FLOAT_EQ(1.0f, later[0]);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(0.0f, later[k]);
}

TEST_F(DrumOscillatorTest, LowDrumsAreDetunedOnPurposeAndTheDetuneIsRenewedEverySubBlock)
{
    struct Case
    {
        float frequency;
        float sampleRate;
        float expected;
    };
    // 0.2 at or below 100 Hz, falling linearly to 0.02 at 500 Hz, then scaled
    // by 0.01 + 0.09 * (1 - (2 f / rate)^0.25).
    auto scale = [](float f, float rate) { return 0.01f + 0.09f * (1.0f - std::pow(2.0f * f / rate, 0.25f)); };
    // The 300 Hz row lies halfway down the slope from 100 to 500 Hz: 0.2 - 0.18 * 200 / 400 =
    // 0.11.
    const Case cases[] = {
        {50.0f, 44100.0f, 0.2f * scale(50.0f, 44100.0f)},
        {100.0f, 48000.0f, 0.2f * scale(100.0f, 48000.0f)},
        {300.0f, 44100.0f, 0.11f * scale(300.0f, 44100.0f)},
        {1000.0f, 96000.0f, 0.02f * scale(1000.0f, 96000.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz at " << c.sampleRate);
        const float o = DrumOscillator::ComputeDetuneAmount(c.frequency, c.sampleRate);
        EXPECT_NEAR(c.expected, o, 1e-6f);

        DrumOscillator d;
        d.SetSampleRate(c.sampleRate);
        d.SetRandomSeed(17);
        d.Reset();
        DrumSettings s;
        s.frequency = c.frequency;
        s.stretch = 0.0f;  // all partials on the fundamental
        float largest = 0.0f;
        float smallest = 0.0f;
        float previous = 0.0f;
        int changes = 0;
        for (int block = 0; block < 400; ++block) {
            InitializeDrum(d, s);
            for (int k = 0; k < 8; ++k) {
                const float relative = d.GetPartial(k).GetTargetFrequency() / c.frequency - 1.0f;
                // The detune is a ratio, so it is measured relative to the fundamental. The small
                // allowance covers float rounding only; a draw may not leave the range on either
                // side.
                ASSERT_LE(std::fabs(relative), o * 1.0001f + 1e-6f) << k;
                largest = std::max(largest, relative);
                smallest = std::min(smallest, relative);
            }
            const float f0 = d.GetPartial(0).GetTargetFrequency();
            // The count starts from a previous value of 0, so the first block counts as a change
            // as well, and 400 blocks must give exactly 400.
            changes += f0 != previous ? 1 : 0;
            previous = f0;
        }
        // The 3200 draws (400 blocks of eight partials) have to come within a tenth of both ends,
        // which shows that the detune uses its whole range and is not one-sided.
        EXPECT_GT(largest, 0.9f * o);
        EXPECT_LT(smallest, -0.9f * o);
        EXPECT_EQ(400, changes);
    }
    // Below 100 Hz the detune is a large part of a semitone (about 27 cents at 60 Hz).
    EXPECT_GT(1200.0 * std::log2(1.0 + DrumOscillator::ComputeDetuneAmount(60.0f, 44100.0f)), 20.0);
}

TEST_F(DrumOscillatorTest, SpectrumPeaksAtThePartialRatios)
{
    struct Case
    {
        bool membrane;
        float stretch;
        float sampleRate;
    };
    const Case cases[] = {{true, 0.5f, 44100.0f}, {true, 0.75f, 48000.0f}, {false, 1.0f, 44100.0f},
                          {false, 0.5f, 96000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.membrane ? "membrane" : "harmonic") << " stretch " << c.stretch);
        DrumSettings s;
        s.frequency = 1000.0f;
        s.membrane = c.membrane;
        s.stretch = c.stretch;
        float expected[8];
        DrumOscillator::GetFrequencySpacing(s.frequency, s.stretch, s.membrane, expected);
        const std::vector<float> x = RenderDrum(s, c.sampleRate, 32768, 2048);
        EXPECT_EQ(0u, CountBadSamples(x.data(), x.size()));
        const PeakFinder peaks(x, c.sampleRate);
        for (int k = 0; k < 8; ++k) {
            // A window of 1.5 per cent each way separates neighbours: at stretch 0.5 the membrane
            // partials at 2140 and 2300 Hz are searched up to 2172 and from 2265 Hz. The detune at
            // 1000 Hz and 44.1 kHz is at most about 2 cents, inside the 5 allowed.
            const double peak = peaks.Find(expected[k] * 0.985, expected[k] * 1.015);
            EXPECT_NEAR(0.0, Cents(peak, expected[k]), 5.0) << "partial " << k;
        }
    }
}

TEST_F(DrumOscillatorTest, LfoModulationRaisesThePitch)
{
    // The LFO value times the modulation amount raises the pitch by a ratio: 1000 * (1 + 0.5 *
    // 0.5) = 1250 Hz. Stretch 0 keeps the other partials from adding peaks of their own.
    DrumSettings s;
    s.frequency = 1000.0f;
    s.modulation = 0.5f;
    s.stretch = 0.0f;
    DrumOscillator d;
    d.SetRandomSeed(2);
    d.Reset();
    const std::vector<float> out = RenderDrum(d, s, 32768 + 2048, 0.5f);
    const std::vector<float> x(out.begin() + 2048, out.end());
    EXPECT_NEAR(0.0, Cents(FindPeakFrequency(x, 44100.0, 1100.0, 1400.0), 1250.0), 5.0);
}

// A silent sub oscillator leaves what it adds to as it is (a zero sample
// gets the zero it adds in full), and its phase runs on: once its level
// rises it sounds as one that added every zero in full.
TEST_F(DrumOscillatorTest, SilentSubOscillatorKeepsItsPhaseAndItsInput)
{
    constexpr int kSlice = 32;
    SubOscillator skipping, full;
    for (SubOscillator* sub : {&skipping, &full}) {
        sub->SetSampleRate(44100.0f);
        sub->Reset();
    }
    // Thirty silent slices are followed by ten sounding ones. The frequency rises by 3 Hz a slice,
    // so a phase that stood still, or ran on at an old frequency, would no longer match.
    for (int slice = 0; slice < 40; ++slice) {
        const float level = slice < 30 ? 0.0f : 0.5f;
        const float frequency = 70.0f + 3.0f * static_cast<float>(slice);
        std::vector<float> input(kSlice), zeros(kSlice, 0.0f);
        for (int i = 0; i < kSlice; ++i)
            input[i] = i % 9 == 4 ? 0.0f : 0.25f * std::sin(0.3f * static_cast<float>(slice * kSlice + i));
        std::vector<float> out(input);
        skipping.Initialize(frequency, level);
        full.Initialize(frequency, level);
        // While silent, the oscillator under test adds to a copy of the input; afterwards it adds
        // to zeros, so its output can be compared directly with the reference.
        skipping.Process(slice < 30 ? out.data() : zeros.data(), kSlice, 1.0f / kSlice);
        std::vector<float> reference(kSlice, 0.0f);
        full.Process(reference.data(), kSlice, 1.0f / kSlice);
        SCOPED_TRACE(slice);
        // The comparison is by bytes because 0.0 and -0.0 compare equal as floats. A zero in the
        // input must come out with the reference's bits, any other sample with its own.
        if (slice < 30) {
            for (int i = 0; i < kSlice; ++i)
                ASSERT_EQ(0, std::memcmp(input[i] == 0.0f ? &reference[i] : &input[i], &out[i], sizeof(float))) << i;
        } else {
            ASSERT_EQ(0, std::memcmp(reference.data(), zeros.data(), sizeof(float) * kSlice));
            EXPECT_GT(brontel::test::measure::Peak(zeros), 0.01);
        }
        ASSERT_EQ(full.GetPhase(), skipping.GetPhase());
    }
}

TEST_F(DrumOscillatorTest, SubOscillatorOctaves)
{
    // The octave control has three steps with edges at 0.25 and 0.75, each edge belonging to the
    // step above it. A value past 1, such as 1.5, gives the undivided frequency.
    EXPECT_EQ(50.0f, SubOscillator::GetSubOscillatorFrequency(100.0f, 0.0f));
    EXPECT_EQ(50.0f, SubOscillator::GetSubOscillatorFrequency(100.0f, 0.24f));
    EXPECT_EQ(25.0f, SubOscillator::GetSubOscillatorFrequency(100.0f, 0.25f));
    EXPECT_EQ(25.0f, SubOscillator::GetSubOscillatorFrequency(100.0f, 0.74f));
    EXPECT_EQ(12.5f, SubOscillator::GetSubOscillatorFrequency(100.0f, 0.75f));
    EXPECT_EQ(12.5f, SubOscillator::GetSubOscillatorFrequency(100.0f, 1.0f));
    EXPECT_EQ(100.0f, SubOscillator::GetSubOscillatorFrequency(100.0f, 1.5f));

    const struct
    {
        float octave;
        double divisor;
    } cases[] = {{0.0f, 2.0}, {0.5f, 4.0}, {1.0f, 8.0}};
    for (const auto& c : cases) {
        for (float sampleRate : {44100.0f, 192000.0f}) {
            DrumSettings s;
            s.frequency = 880.0f;
            // Level 0 takes the drum's own partials away, so the peak found belongs to the sub
            // oscillator.
            s.level = 0.0f;
            s.subLevel = 1.0f;
            s.subOctave = c.octave;
            const std::vector<float> x = RenderDrum(s, sampleRate, 32768, 4096);
            const double expected = 880.0 / c.divisor;
            const PeakFinder peaks(x, sampleRate);
            const double peak = peaks.Find(expected * 0.8, expected * 1.2);
            EXPECT_NEAR(0.0, Cents(peak, expected), 5.0) << c.octave << " at " << sampleRate;
            // A sine of amplitude 0.5 (the table's scale) times the level.
            EXPECT_NEAR(0.5, peaks.Magnitude(peak), 0.02);
        }
    }
}

TEST_F(DrumOscillatorTest, PartialsAboveTheLimitFallSilent)
{
    DrumOscillator d;
    d.SetRandomSeed(8);
    d.Reset();
    DrumSettings s;
    s.frequency = 15000.0f;
    s.membrane = true;
    const std::vector<float> out = RenderDrum(d, s, 4096);
    EXPECT_EQ(22050.0f, d.GetUpperFrequencyLimit());
    // At 15 kHz partial 2 would lie at 2.14 * 15000 = 32100 Hz. Its target is held at the limit,
    // half of the 44100 Hz rate, and its level goes to 0 rather than folding back.
    for (int k = 2; k < 8; ++k) {
        EXPECT_EQ(22050.0f, d.GetPartial(k).GetTargetFrequency()) << k;
        EXPECT_EQ(0.0f, d.GetPartial(k).GetLevel()) << k;
    }
    EXPECT_EQ(0u, CountBadSamples(out.data(), out.size()));
    // What remains is the fundamental.
    const std::vector<float> x(out.begin() + 1024, out.end());
    EXPECT_NEAR(0.0, Cents(FindPeakFrequency(x, 44100.0, 14000.0, 16000.0), 15000.0), 10.0);
}

TEST_F(DrumOscillatorTest, FixedSeedRepeatsAndProcessDoesNotAllocate)
{
    DrumSettings s;
    // At 70 Hz the detune factor is at its full 0.2, so seeds 5 and 6 part clearly, while equal
    // seeds must give equal vectors.
    s.frequency = 70.0f;
    s.subLevel = 0.5f;
    s.tilt = 0.3f;
    s.rollOff = 0.4f;
    s.shape = 0.3f;
    EXPECT_EQ(RenderDrum(s, 48000.0f, 4096, 0, 5), RenderDrum(s, 48000.0f, 4096, 0, 5));
    EXPECT_NE(RenderDrum(s, 48000.0f, 4096, 0, 5), RenderDrum(s, 48000.0f, 4096, 0, 6));

    DrumOscillator d;
    d.Reset();
    float out[32], scratch[32], lfo[32];
    std::fill(lfo, lfo + 32, 0.3f);
    for (int i = 0; i < 200; ++i) {
        // Only Process stands inside the allocation check. Each Initialize call adds one to the
        // count read below, and Reset sets it back to 0.
        InitializeDrum(d, s);
        EXPECT_NO_ALLOCATION(d.Process(out, scratch, lfo, 32, 1.0f / 32.0f));
    }
    EXPECT_EQ(200, d.GetInitializationCount());
    d.Reset();
    EXPECT_EQ(0, d.GetInitializationCount());

    // A call longer than the block size runs as several sub-blocks.
    std::vector<float> longOut(100), longScratch(100), longLfo(100, 0.0f);
    InitializeDrum(d, s);
    // The interpolation step is again one over the call's length, 1 / 100. The vectors are made
    // beforehand, so any allocation counted here is the oscillator's own.
    EXPECT_NO_ALLOCATION(d.Process(longOut.data(), longScratch.data(), longLfo.data(), 100, 0.01f));
    EXPECT_EQ(0u, CountBadSamples(longOut.data(), longOut.size()));
}

} // namespace DrumOscillatorTests_
