/*
 * Checks a stereo state variable filter against closed-form responses, a plain scalar reference
 * and its own display curve. The frequency tests feed a small impulse through ImpulseResponse and
 * read levels off the result, comparing them with fixed ratios, slopes or ModelDb, which holds
 * only while the filter stays linear. ScalarSvf repeats the recursion with its limiters, so louder
 * noise can be compared sample by sample. Where a test sets the rate, that comes first, then
 * Reset, then Initialize, since Reset puts the mode back to 0. The remaining tests cover
 * self-oscillation, mode changes, DC removal, extreme settings and allocation.
 */
#include "model/voice/StateVariableFilter.h"

#include "SignalMeasure.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "VDSP/DSPTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace StateVariableFilterTests_ {

namespace {

using namespace brontel::test::measure;

constexpr float kRate = 44100.0f;
constexpr float kImpulse = 0.01f;  // small enough for the limiters and the diode to stay linear
constexpr size_t kResponseLength = 32768;

// Spreads mode indices 0 to 9 evenly over the 0..1 parameter. ModeIndexForValue rounds back to the
// nearest index, so 5 becomes 0.5556 and returns as 5.
float ModeValue(int index)
{
    return static_cast<float>(index) / 9.0f;
}

// Small-signal impulse response (left channel), after one sub-block that lets
// the frequency coefficients glide to their targets.
std::vector<float> ImpulseResponse(float cutoff, float resonance, int mode, float rate = kRate)
{
    StateVariableFilter filter;
    // Initialize has to come after Reset, because Reset returns the mode to 0 and would discard
    // the one chosen here.
    filter.SetSampleRate(rate);
    filter.Reset();
    filter.Initialize(cutoff, resonance, ModeValue(mode));
    // Silence leaves the filter's state at zero while the coefficients move, so the impulse that
    // follows meets a settled filter with nothing ringing in it.
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    FilterBlocks(filter, l, r);
    l = Impulse(kResponseLength, kImpulse);
    r = l;
    FilterBlocks(filter, l, r);
    // Dividing by the impulse height turns the result into a unit impulse response, so 0 dB in the
    // tests means a gain of 1.
    for (float& v : l)
        v /= kImpulse;
    return l;
}

// Adds nothing to its base. The tests run as audio thread code, whose downward rounding is why
// SmallSignalResponseMatchesRecursion allows more deep in the stop band.
class StateVariableFilterTest : public brontel::test::AudioThreadTest
{
};

// Critically damped at resonance 0: the -3 dB points of the two- and
// four-pole responses sit at fixed ratios of the cutoff frequency.
TEST_F(StateVariableFilterTest, MinusThreeDbPointFollowsCutoffLaw)
{
    // A critically damped pair has gain 1 / (1 + w^2) with w = f / fc. Setting that to 1 / sqrt(2)
    // gives w = 0.644; for two pairs the gain is squared and w drops to 0.435. The high passes
    // mirror this, hence the reciprocals in the table.
    const double k2 = std::sqrt(std::sqrt(2.0) - 1.0);           // one critically damped pair
    const double k4 = std::sqrt(std::pow(2.0, 0.25) - 1.0);      // two pairs
    struct Case {
        int mode;
        double ratio;  // -3 dB frequency / cutoff frequency
        bool lowPass;
    } const cases[] = {
        {StateVariableFilter::e_LPF2, k2, true},
        {StateVariableFilter::e_LPF4, k4, true},
        {StateVariableFilter::e_HPF2, 1.0 / k2, false},
        {StateVariableFilter::e_HPF4, 1.0 / k4, false},
    };
    for (const Case& c : cases) {
        // Cutoffs low against the rate, where the digital filter follows the
        // analogue prototype closely.
        for (float cutoff : {0.35f, 0.45f, 0.55f}) {
            // The three cutoffs come to roughly 126, 290 and 667 Hz, far below the 96 kHz rate.
            const double fc = CutoffHz(cutoff);
            const std::vector<float> h = ImpulseResponse(cutoff, 0.0f, c.mode, 96000.0f);
            auto db = [&](double f) { return ResponseDb(h, f, 96000.0); };
            const double expected = c.ratio * fc;
            // Both searches run from the pass band into the stop band, which is why the ends are
            // swapped for the high passes.
            const double found = c.lowPass ? FindCrossing(db, expected / 4.0, expected * 4.0, -3.0)
                                           : FindCrossing(db, expected * 4.0, expected / 4.0, -3.0);
            EXPECT_NEAR(found / expected, 1.0, 0.08) << "mode " << c.mode << " cutoff " << cutoff;
        }
    }
}

// The small-signal response of the recursion itself: each stage
// low[n] = low[n-1] + F band[n-1], high[n] = x[n] - low[n] - q band[n-1],
// band[n] = band[n-1] + F high[n], followed by the one-zero blend and, at the
// end, the 10 Hz DC removal. Checks the cutoff law (F from 440 * 2^oct), the
// damping law (d from the resonance) and the mode sources at once.
double ModelDb(double f, double rate, float cutoff, float resonance, int mode)
{
    using C = std::complex<double>;
    const double pi = 3.14159265358979323846;
    // The cutoff spans twelve octaves around 440 Hz: 0.25 gives 55 Hz and 1.0 gives 28160 Hz. The
    // next line limits that to a quarter of the rate, so F never exceeds sqrt(2).
    const double fc = 440.0 * std::pow(2.0, 12.0 * cutoff - 6.0);
    const double F = 2.0 * std::sin(pi * std::fmin(fc / rate, 0.25));
    // Resonance 0 gives d = 2, critical damping, and 0.75 leaves about 0.10. Past 5/6 d turns
    // negative, reaching -0.19 at 1.0, and the filter then rings by itself, so this linear model
    // is only meaningful below that point.
    const double d = 2.0 - 2.0 * std::sqrt(1.2 * resonance);
    // Damping of the second stage. It stays between 1 and 2 over the resonance range, so the sharp
    // peak comes from the first stage alone. At resonance 0 both d and e are 2, the stages are
    // identical and the four-pole response is the two-pole one squared.
    const double e = 1.0 + d * d / 4.0;
    // Correction that lowers both the coefficient and the damping as F grows. It is negligible at
    // low cutoffs; at the limit F = sqrt(2) it is 0.25, so with d = 2 the first stage runs with F
    // = 0.91 and q = 1.5.
    const double k = F * F / 8.0;
    const C zi = std::polar(1.0, -2.0 * pi * f / rate);  // z^-1
    auto stage = [&](double Fs, double q) {
        // Follows from the recursion by writing band (1 - zi) = F high and low (1 - zi) = F zi
        // band, putting both into the equation for high and multiplying by (1 - zi)^2. The
        // one-sample delay on band in the damping term is what puts q Fs into the last
        // coefficient.
        const C den = 1.0 + (Fs * Fs + q * Fs - 2.0) * zi + (1.0 - q * Fs) * zi * zi;
        const C low = Fs * Fs * zi / den;
        const C band = Fs * (1.0 - zi) / den;
        const C high = (1.0 - zi) * (1.0 - zi) / den;
        C source;
        // The upper bits of the mode pick the source and the lowest bit adds the second stage. low
        // + high has a zero where F = 2 sin(pi f / rate), which makes the notch; low - high makes
        // the peak.
        switch (mode >> 1) {
        case 0: source = low; break;
        case 1: source = high; break;
        case 2: source = band; break;
        case 3: source = low + high; break;
        default: source = low - high; break;
        }
        // The one-zero blend mixes in F/4 of the previous sample, leaving low frequencies alone
        // and taking the gain down to 1 - F/2 at half the rate.
        return source * ((1.0 - Fs / 4.0) + Fs / 4.0 * zi);
    };
    C h = stage(F - d * k, d * (1.0 - k));
    if (mode & 1)
        h *= stage(F - e * k, e * (1.0 - k));
    // The DC estimate follows the output with a 10 Hz one-pole, and subtracting its value from the
    // sample before gives a zero at 0 Hz and a pole at 1 - c10. ScalarSvf::Process does the same
    // in the time domain.
    const double c10 = 1.0 - std::exp(-20.0 * pi / rate);
    h *= (1.0 - zi) / (1.0 - (1.0 - c10) * zi);
    // The tiny offset keeps the logarithm finite if the response is exactly zero.
    return 20.0 * std::log10(std::abs(h) + 1e-30);
}

TEST_F(StateVariableFilterTest, SmallSignalResponseMatchesRecursion)
{
    // Resonance stops at 0.75, where the damping is still positive and the impulse response dies
    // away. Cutoff 1.0 reaches the quarter-rate limit at both 44.1 and 96 kHz.
    struct Case {
        float rate, cutoff, resonance;
    } const cases[] = {
        {44100.0f, 0.25f, 0.0f}, {44100.0f, 0.25f, 0.75f}, {44100.0f, 0.8f, 0.5f},
        {44100.0f, 1.0f, 0.0f},  {44100.0f, 1.0f, 0.75f},  {96000.0f, 0.5f, 0.5f},
        {96000.0f, 1.0f, 0.3f},
    };
    for (const Case& c : cases) {
        for (int mode = 0; mode < StateVariableFilter::e_numberOfModes; ++mode) {
            const std::vector<float> h = ImpulseResponse(c.cutoff, c.resonance, mode, c.rate);
            for (double f : LogFrequencies(30.0, 0.45 * c.rate, 30)) {
                const double expected = ModelDb(f, c.rate, c.cutoff, c.resonance, mode);
                // Below -40 dB the comparison is skipped, since rounding weighs too much against
                // so weak a response.
                if (expected < -40.0)
                    continue;
                // Deep in the stop band float rounding (downward on the
                // audio thread) shows; allow more there.
                ASSERT_NEAR(ResponseDb(h, f, c.rate), expected, expected > -20.0 ? 0.3 : 1.0)
                    << "rate " << c.rate << " mode " << mode << " cutoff " << c.cutoff << " resonance "
                    << c.resonance << " at " << f << " Hz";
            }
        }
    }
}

TEST_F(StateVariableFilterTest, CutoffEndsAndSineTableCoefficient)
{
    // 0.5 is 440 Hz; the ends are 440 / 64 and 440 * 64 Hz, limited to a
    // quarter of the rate.
    const double pi = 3.14159265358979323846;
    // The argument is in octaves from 440 Hz, not the 0..1 cutoff: -6 is 6.875 Hz and 6 is 28160
    // Hz. At 44.1 kHz the latter is cut to 11025 Hz, while at 192 kHz it fits below the 48 kHz
    // limit.
    EXPECT_NEAR(StateVariableFilter::FrequencyCoefficient(0.0f, kRate), 2.0 * std::sin(pi * 440.0 / kRate), 1e-5);
    EXPECT_NEAR(StateVariableFilter::FrequencyCoefficient(-6.0f, kRate), 2.0 * std::sin(pi * 6.875 / kRate), 1e-5);
    EXPECT_NEAR(StateVariableFilter::FrequencyCoefficient(6.0f, kRate), 2.0 * std::sin(pi / 4.0), 1e-5);
    EXPECT_NEAR(StateVariableFilter::FrequencyCoefficient(6.0f, 192000.0f),
                2.0 * std::sin(pi * 28160.0 / 192000.0), 1e-4);
    // Twelve octaves up is already far beyond a quarter of the rate, so both calls must end on the
    // same limit, and the absurd 40 must not upset the power or the table lookup.
    EXPECT_NEAR(StateVariableFilter::FrequencyCoefficient(40.0f, 192000.0f),
                StateVariableFilter::FrequencyCoefficient(12.0f, 192000.0f), 1e-7);
}

// Slopes far from the cutoff: 6 dB per octave per pole.
TEST_F(StateVariableFilterTest, SlopesPerMode)
{
    const double fc = CutoffHz(0.5f);
    struct Case {
        int mode;
        double below;  // dB per octave between fc/8 and fc/4
        double above;  // dB per octave between 4 fc and 8 fc
    } const cases[] = {
        {StateVariableFilter::e_LPF2, 0.0, -12.0}, {StateVariableFilter::e_LPF4, 0.0, -24.0},
        {StateVariableFilter::e_HPF2, 12.0, 0.0},  {StateVariableFilter::e_HPF4, 24.0, 0.0},
        {StateVariableFilter::e_BPF2, 6.0, -6.0},  {StateVariableFilter::e_BPF4, 12.0, -12.0},
    };
    for (const Case& c : cases) {
        const std::vector<float> h = ImpulseResponse(0.5f, 0.0f, c.mode);
        const double below = ResponseDb(h, fc / 4.0, kRate) - ResponseDb(h, fc / 8.0, kRate);
        const double above = ResponseDb(h, fc * 8.0, kRate) - ResponseDb(h, fc * 4.0, kRate);
        // The margin covers the bend of the curve this near the cutoff. For the two-pole low pass
        // the octave above runs from 1/17 to 1/65 of full gain, -11.6 dB instead of -12.
        EXPECT_NEAR(below, c.below, 1.5) << "mode " << c.mode;
        EXPECT_NEAR(above, c.above, 1.5) << "mode " << c.mode;
    }
}

TEST_F(StateVariableFilterTest, NotchAndPeakModes)
{
    const double fc = CutoffHz(0.5f);
    for (int mode : {StateVariableFilter::e_NCH2, StateVariableFilter::e_NCH4}) {
        const std::vector<float> h = ImpulseResponse(0.5f, 0.0f, mode);
        // The null is not exactly at fc. At 440 Hz the k correction lowers the stage coefficient
        // by about 1.6 percent, which leaves roughly -36 dB for the two-pole notch.
        EXPECT_LT(ResponseDb(h, fc, kRate), -30.0) << "mode " << mode;
        // At 27.5 Hz the 10 Hz DC removal alone costs about 0.5 dB of the 1 dB allowed.
        EXPECT_NEAR(ResponseDb(h, fc / 16.0, kRate), 0.0, 1.0) << "mode " << mode;
        EXPECT_NEAR(ResponseDb(h, fc * 16.0, kRate), 0.0, 1.0) << "mode " << mode;
    }
    // Without resonance low - high is flat; with it a peak rises at the cutoff.
    const std::vector<float> flat = ImpulseResponse(0.5f, 0.0f, StateVariableFilter::e_PK2);
    for (double f : {fc / 8.0, fc / 2.0, fc, fc * 2.0, fc * 8.0})
        EXPECT_NEAR(ResponseDb(flat, f, kRate), 0.0, 1.0) << f << " Hz";
    const std::vector<float> peak = ImpulseResponse(0.5f, 0.6f, StateVariableFilter::e_PK2);
    // At the cutoff the gain of low - high is 2 / d. Resonance 0 gives 1, which is why the curve
    // was flat above; 0.6 gives d = 0.30 and about 16 dB.
    EXPECT_GT(ResponseDb(peak, fc, kRate), 6.0);
    EXPECT_NEAR(ResponseDb(peak, fc / 16.0, kRate), 0.0, 1.0);
}

TEST_F(StateVariableFilterTest, ResonancePeakGrowsWithResonance)
{
    const double fc = CutoffHz(0.5f);
    const std::vector<double> grid = LogFrequencies(fc / 3.0, fc * 2.0, 200);
    for (int mode : {StateVariableFilter::e_LPF2, StateVariableFilter::e_LPF4, StateVariableFilter::e_BPF2}) {
        // Starts far below any real level so the growth check passes for the first resonance.
        double previousPeak = -1e9;
        for (float resonance : {0.0f, 0.2f, 0.4f, 0.6f, 0.75f}) {
            const std::vector<float> h = ImpulseResponse(0.5f, resonance, mode);
            double peak = -1e9;
            double peakFrequency = 0.0;
            for (double f : grid) {
                const double d = ResponseDb(h, f, kRate);
                if (d > peak) {
                    peak = d;
                    peakFrequency = f;
                }
            }
            // The band pass is left out because it peaks at the cutoff even without resonance.
            if (resonance == 0.0f && mode != StateVariableFilter::e_BPF2) {
                EXPECT_LT(peak, 0.2) << "no resonant peak at resonance 0, mode " << mode;
            }
            EXPECT_GT(peak, previousPeak + 1.0) << "mode " << mode << " resonance " << resonance;
            // A two-pole low pass peaks at fc * sqrt(1 - d^2 / 2). Resonance 0.4 gives 0.90 fc,
            // within the margin, but 0.2 gives only 0.69 fc. With four poles the more heavily
            // damped second stage pulls the peak lower still, so that mode is not checked.
            if (resonance >= 0.4f && mode != StateVariableFilter::e_LPF4) {
                EXPECT_NEAR(peakFrequency / fc, 1.0, 0.15) << "mode " << mode << " resonance " << resonance;
            }
            previousPeak = peak;
        }
    }
}

// At full resonance the damping turns negative: a short kick keeps ringing
// at the cutoff, its level held by the limiters.
TEST_F(StateVariableFilterTest, FullResonanceSelfOscillatesWithinLimits)
{
    for (int mode : {StateVariableFilter::e_LPF2, StateVariableFilter::e_BPF2}) {
        StateVariableFilter filter;
        // No rate is set here, so the pitch check below relies on the filter's default rate being
        // kRate.
        filter.Reset();
        filter.Initialize(0.5f, 1.0f, ModeValue(mode));
        std::vector<float> l(88200, 0.0f);
        const std::vector<float> kick = Noise(64, 0.5f);
        std::copy(kick.begin(), kick.end(), l.begin());
        std::vector<float> r = l;
        FilterBlocks(filter, l, r);
        // Only the last half second of the two is measured. The 64-sample kick is long over by
        // then, so any level left comes from the filter sustaining itself.
        const size_t from = 66150;
        EXPECT_GT(Rms(l, from), 0.1) << "mode " << mode;
        EXPECT_LT(Peak(l, from), 3.5) << "mode " << mode;
        double best = 0.0, bestFrequency = 0.0;
        // Neighbouring grid points lie about 1.2 percent apart, fine enough for the 15 percent
        // margin.
        for (double f : LogFrequencies(150.0, 1500.0, 200)) {
            const double a = ToneAmplitude(l, from, f, kRate);
            if (a > best) {
                best = a;
                bestFrequency = f;
            }
        }
        EXPECT_NEAR(bestFrequency / CutoffHz(0.5f), 1.0, 0.15) << "mode " << mode;
    }
}

// The editor's curve: 0 dB at two thirds of the height, a corner that moves
// one octave per twelfth of the cutoff range, and the mode's shape.
TEST_F(StateVariableFilterTest, DisplayShowsModeShapeAndCutoff)
{
    constexpr unsigned kColumns = 300;
    std::vector<float> x(kColumns), y(kColumns);
    float* rows[2] = {x.data(), y.data()};
    // Inverse of the display's frequency axis, three decades from 20 Hz: 440 Hz falls in column
    // 134. 20 kHz would give kColumns, one past the end of the rows, so callers have to stay below
    // it.
    auto column = [&](double hz) {
        return static_cast<unsigned>(std::lround(std::log10(hz / 20.0) / 3.0 * kColumns));
    };
    // Returns the first column at which the curve reaches or passes the level, from either side. 0
    // means no crossing, which is unambiguous because the search starts at 1.
    auto crossing = [&](float level) {
        for (unsigned i = 1; i < kColumns; ++i)
            if ((y[i - 1] - level) * (y[i] - level) <= 0.0f)
                return i;
        return 0u;
    };

    StateVariableFilter::GetDisplayVisualization(rows, kColumns, 0.5f, 0.0f, ModeValue(StateVariableFilter::e_LPF2));
    for (unsigned i = 0; i < kColumns; ++i)
        EXPECT_FLOAT_EQ(x[i], static_cast<float>(i) / kColumns);
    EXPECT_NEAR(y[0], 2.0f / 3.0f, 0.01f);
    for (unsigned i = 1; i < kColumns; ++i)
        EXPECT_LE(y[i], y[i - 1] + 1e-6f);
    // Heights map as (dB + 80) / 120, so -6 dB sits at 0.617. A critically damped two-pole low
    // pass is 6 dB down exactly at its cutoff, which makes this crossing mark the cutoff itself.
    const float minus6 = (80.0f - 6.0f) / 120.0f;
    const unsigned corner = crossing(minus6);
    StateVariableFilter::GetDisplayVisualization(rows, kColumns, 0.5f + 1.0f / 12.0f, 0.0f,
                                                 ModeValue(StateVariableFilter::e_LPF2));
    // One octave is 300 * log10(2) / 3, about 30 columns; the margin allows for crossings being
    // found to whole columns.
    EXPECT_NEAR(static_cast<int>(crossing(minus6)) - static_cast<int>(corner), kColumns * std::log10(2.0) / 3.0, 2.0);

    StateVariableFilter::GetDisplayVisualization(rows, kColumns, 0.5f, 0.0f, ModeValue(StateVariableFilter::e_HPF2));
    EXPECT_LT(y[column(40.0)], y[column(4000.0)]);
    EXPECT_NEAR(y[column(15000.0)], 2.0f / 3.0f, 0.02f);

    // Resonance lifts the curve above 0 dB near the cutoff.
    StateVariableFilter::GetDisplayVisualization(rows, kColumns, 0.5f, 1.0f, ModeValue(StateVariableFilter::e_LPF2));
    // 0.05 of the height is 6 dB.
    EXPECT_GT(y[column(440.0)], 2.0f / 3.0f + 0.05f);
}

// The notch is drawn as the band-pass curve mirrored about half height, not as its own response in
// dB: a band-pass level of -6 dB at 0.617 becomes 0.383 in the notch curve.
TEST_F(StateVariableFilterTest, DisplayOfNotchIsInvertedBandPass)
{
    constexpr unsigned kColumns = 128;
    std::vector<float> x(kColumns), notch(kColumns), band(kColumns);
    float* notchRows[2] = {x.data(), notch.data()};
    float* bandRows[2] = {x.data(), band.data()};
    for (float resonance : {0.0f, 0.7f}) {
        StateVariableFilter::GetDisplayVisualization(notchRows, kColumns, 0.5f, resonance,
                                                     ModeValue(StateVariableFilter::e_NCH2));
        StateVariableFilter::GetDisplayVisualization(bandRows, kColumns, 0.5f, resonance,
                                                     ModeValue(StateVariableFilter::e_BPF2));
        for (unsigned i = 0; i < kColumns; ++i)
            EXPECT_NEAR(notch[i], 1.0f - band[i], 1e-6f) << i;
    }
    // Levels are clamped to -100 .. +60 dB: rows stay within -1/6 .. 7/6.
    for (int mode = 0; mode < StateVariableFilter::e_numberOfModes; ++mode) {
        // Cutoff and resonance both at maximum push the curve towards its extremes. The limits
        // tested follow from the height mapping: (-100 + 80) / 120 = -1/6 and (60 + 80) / 120 =
        // 7/6.
        StateVariableFilter::GetDisplayVisualization(bandRows, kColumns, 1.0f, 1.0f, ModeValue(mode));
        for (float v : band) {
            EXPECT_GE(v, -1.0f / 6.0f - 1e-6f);
            EXPECT_LE(v, 7.0f / 6.0f + 1e-6f);
        }
    }
}

TEST_F(StateVariableFilterTest, ModeValuesAndModeChangeClearsState)
{
    EXPECT_EQ(0, StateVariableFilter::ModeIndexForValue(0.0f));
    EXPECT_EQ(1, StateVariableFilter::ModeIndexForValue(1.0f / 9.0f));
    EXPECT_EQ(5, StateVariableFilter::ModeIndexForValue(0.5f));  // 4.5 + 0.5
    EXPECT_EQ(9, StateVariableFilter::ModeIndexForValue(1.0f));
    // Values outside 0..1 are held at the first or last mode, so a stray parameter cannot select a
    // mode that does not exist.
    EXPECT_EQ(9, StateVariableFilter::ModeIndexForValue(3.0f));
    EXPECT_EQ(0, StateVariableFilter::ModeIndexForValue(-1.0f));

    const std::vector<float> noise = Noise(256, 0.5f);
    // Leaves a filter with noise still in its state, so that a later clear, or the lack of one,
    // shows in the output.
    auto primed = [&](StateVariableFilter& f) {
        f.Reset();
        f.Initialize(0.5f, 0.5f, ModeValue(StateVariableFilter::e_LPF2));
        std::vector<float> l = noise, r = noise;
        FilterBlocks(f, l, r);
    };

    // Same mode again: the state carries on as if nothing happened.
    StateVariableFilter a, b;
    primed(a);
    primed(b);
    a.Initialize(0.5f, 0.5f, ModeValue(StateVariableFilter::e_LPF2));
    std::vector<float> la = noise, ra = noise, lb = noise, rb = noise;
    FilterBlocks(a, la, ra);
    FilterBlocks(b, lb, rb);
    // Exact equality is intended: both filters do the same arithmetic from the same state, so the
    // repeated Initialize must not disturb even the last bit.
    EXPECT_EQ(la, lb);

    // A new mode starts from a cleared filter, like a fresh one.
    StateVariableFilter fresh;
    fresh.Reset();
    fresh.Initialize(0.5f, 0.5f, ModeValue(StateVariableFilter::e_HPF2));
    a.Initialize(0.5f, 0.5f, ModeValue(StateVariableFilter::e_HPF2));
    EXPECT_EQ(StateVariableFilter::e_HPF2, a.GetModeIndex());
    std::vector<float> lf = noise, rf = noise;
    la = noise;
    ra = noise;
    FilterBlocks(a, la, ra);
    FilterBlocks(fresh, lf, rf);
    // Matching from the first sample takes more than empty integrators: the coefficients must also
    // start from the same values as in the fresh filter.
    EXPECT_EQ(la, lf);

    a.Reset();
    EXPECT_EQ(0, a.GetModeIndex());
}

TEST_F(StateVariableFilterTest, ConstantInputDecaysToZero)
{
    // These modes contain low, which passes a constant, so only the DC removal can take it out.
    // Its time constant is about 700 samples, so one second is more than 60 of them.
    for (int mode : {StateVariableFilter::e_LPF2, StateVariableFilter::e_LPF4, StateVariableFilter::e_PK2}) {
        StateVariableFilter filter;
        filter.Reset();
        filter.Initialize(0.5f, 0.3f, ModeValue(mode));
        std::vector<float> l(44100, 0.5f), r(44100, -0.5f);
        FilterBlocks(filter, l, r);
        EXPECT_LT(std::fabs(l.back()), 1e-3f) << "mode " << mode;
        EXPECT_LT(std::fabs(r.back()), 1e-3f) << "mode " << mode;
    }
}

// A plain scalar version of the filter, written from the algorithm, to check
// the four-lane path against.
class ScalarSvf
{
public:
    // Sets targets only; integrators, coefficients and the DC estimate keep their values. m_res
    // already includes the factor 1.2, so Process takes its root directly.
    void Configure(float rate, float cutoff, float resonance, int mode)
    {
        m_rate = rate;
        m_c10 = static_cast<float>(1.0 - std::exp(-20.0 * 3.14159265358979323846 / rate));
        m_oct = 12.0f * cutoff - 6.0f;
        m_res = 1.2f * resonance;
        m_mode = mode;
    }
    // Runs one block of n samples, n above 0, gliding the coefficients across it. The block length
    // shapes the glide, so a comparison needs the same n on both sides.
    void Process(float* out, const float* in, unsigned n)
    {
        float oct = std::fmin(std::fmax(m_oct, -12.0f), 12.0f);
        const float fc = 440.0f * VDSP::FastPow2(oct);
        const float fn = std::fmin(fc / m_rate, 0.25f);
        // fn lies in 0..0.25, so pos runs from 1024 to 1280 and the interpolation reads no further
        // than entry 1281. Entry 1024 stands for angle 0, as F has to come out as 2 sin(pi fn).
        const float pos = 1024.0f + 1024.0f * fn;
        const int i0 = static_cast<int>(pos);
        const float* tab = VDSP::VTrig::ms_sin_tab;
        const float F = 4.0f * (tab[i0] + (pos - static_cast<float>(i0)) * (tab[i0 + 1] - tab[i0]));
        const float d = 2.0f - 2.0f * std::sqrt(std::fmax(m_res, 0.0f));
        const float e = 1.0f + d * d * 0.25f;
        const float k = F * F * 0.125f;
        const float q1 = d * (1.0f - k);
        const float q2 = e * (1.0f - k);
        const float x = 1.0f / static_cast<float>(n);
        // Each step is the remaining distance divided by n and is added before use, so the last
        // sample of the block runs on the target value. The dampings q1 and q2 do not glide but
        // change at once.
        const float s1step = (F - d * k - m_F1) * x;
        const float s2step = (F - e * k - m_F2) * x;
        for (unsigned i = 0; i < n; ++i) {
            m_F1 += s1step;
            m_F2 += s2step;
            const float w1 = StageStep(in[i], m_F1, q1, m_s1);
            const float b1 = w1 + (m_prev1 - w1) * m_F1 * 0.25f;
            m_prev1 = w1;
            float y;
            if (m_mode & 1) {
                const float w2 = StageStep(b1, m_F2, q2, m_s2);
                const float b2 = w2 + (m_prev2 - w2) * m_F2 * 0.25f;
                m_prev2 = w2;
                // The limiter sits after the last blend and before the DC removal, so the DC
                // estimate follows the limited signal.
                y = T(b2);
            } else {
                y = T(b1);
            }
            // The estimate is subtracted before it is updated; the other order would scale the
            // output by 1 - c10 and no longer match ModelDb.
            out[i] = y - m_dc;
            m_dc += m_c10 * (y - m_dc);
        }
    }

private:
    struct Stage {
        float low = 0, band = 0, high = 0;
    };
    // For small inputs T has to return about v and D about 0, since ModelDb matches the
    // small-signal response without either of them.
    static float T(float v) { return VDSP::VAnalog::TableLookup(32.0f * v, VDSP::VAnalog::ms_tanhlim_tab); }
    static float D(float v) { return VDSP::VAnalog::TableLookup(32.0f * v, VDSP::VAnalog::ms_diodesvflim_tab); }
    // The order of updates is the recursion itself: low takes the old band, high the new low and
    // the old band, and band the new high. Both lookups must read band before it changes.
    float StageStep(float in, float F, float q, Stage& s) const
    {
        const float tb = T(s.band);
        const float db = D(s.band);
        s.low += F * tb;
        s.high = T(in) - s.low - q * s.band - db;
        s.band += F * T(s.high);
        switch (m_mode >> 1) {
        case 0: return s.low;
        case 1: return s.high;
        case 2: return s.band;
        case 3: return s.low + s.high;
        default: return s.low - s.high;
        }
    }
    float m_rate = 44100.0f, m_c10 = 0.0f, m_oct = 0.0f, m_res = 0.0f;
    int m_mode = 0;
    // The coefficients start at 0, so the first block glides up from there, as the filter must
    // after Reset for the two to agree.
    float m_F1 = 0.0f, m_F2 = 0.0f, m_prev1 = 0.0f, m_prev2 = 0.0f, m_dc = 0.0f;
    Stage m_s1, m_s2;
};

TEST_F(StateVariableFilterTest, VectorPathEqualsScalarReference)
{
    // Different seeds and levels per channel, so swapped or leaking lanes show up as a mismatch.
    const std::vector<float> left = Noise(4096, 0.8f, 7u);
    const std::vector<float> right = Noise(4096, 0.3f, 99u);
    for (int mode = 0; mode < StateVariableFilter::e_numberOfModes; ++mode) {
        for (float resonance : {0.0f, 0.5f, 1.0f}) {
            StateVariableFilter filter;
            filter.SetSampleRate(48000.0f);
            filter.Reset();
            filter.Initialize(0.6f, resonance, ModeValue(mode));
            ScalarSvf refL, refR;
            refL.Configure(48000.0f, 0.6f, resonance, mode);
            refR.Configure(48000.0f, 0.6f, resonance, mode);
            std::vector<float> l = left, r = right, el(left.size()), er(right.size());
            for (size_t start = 0; start < left.size(); start += 32) {
                // Runs in place, input and output being the same buffers, while the references
                // read the untouched originals. The last argument is the reciprocal of the block
                // length.
                filter.Process(l.data() + start, r.data() + start, l.data() + start, r.data() + start, 32,
                               1.0f / 32.0f);
                refL.Process(el.data() + start, left.data() + start, 32);
                refR.Process(er.data() + start, right.data() + start, 32);
            }
            for (size_t i = 0; i < l.size(); ++i) {
                ASSERT_NEAR(l[i], el[i], 1e-4f) << "mode " << mode << " res " << resonance << " at " << i;
                ASSERT_NEAR(r[i], er[i], 1e-4f) << "mode " << mode << " res " << resonance << " at " << i;
            }
        }
    }
}

// Every mode at the ends and the middle of the parameter ranges, at every
// supported rate, with silence and with full-scale noise: nothing but
// finite, normal (or zero) samples, and silence stays silent.
TEST_F(StateVariableFilterTest, NoNonFiniteOrDenormalOutput)
{
    const std::vector<float> noise = Noise(4096, 1.0f);
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (int mode = 0; mode < StateVariableFilter::e_numberOfModes; ++mode) {
            for (float cutoff : {0.0f, 0.5f, 1.0f}) {
                for (float resonance : {0.0f, 0.5f, 1.0f}) {
                    StateVariableFilter filter;
                    filter.SetSampleRate(rate);
                    filter.Reset();
                    filter.Initialize(cutoff, resonance, ModeValue(mode));
                    std::vector<float> l = noise, r = noise;
                    FilterBlocks(filter, l, r);
                    ASSERT_EQ(0u, CountBadSamples(l)) << rate << " mode " << mode << " " << cutoff << " " << resonance;
                    ASSERT_LT(Peak(l), 50.0);
                    std::vector<float> sl(2048, 0.0f), sr(2048, 0.0f);
                    // The same filter has just run on loud noise, so silence here also proves that
                    // Reset removes what was left, even at resonance 1.0, where the smallest
                    // remainder would grow.
                    filter.Reset();
                    filter.Initialize(cutoff, resonance, ModeValue(mode));
                    FilterBlocks(filter, sl, sr);
                    ASSERT_EQ(0u, CountBadSamples(sl));
                    ASSERT_LT(Peak(sl), 1e-6);
                }
            }
        }
    }
}

TEST_F(StateVariableFilterTest, ProcessDoesNotAllocate)
{
    StateVariableFilter filter;
    filter.SetSampleRate(96000.0f);
    filter.Reset();
    // The buffers are built before the counted block, so their own allocations do not count.
    std::vector<float> l = Noise(32), r = Noise(32, 0.5f);
    EXPECT_NO_ALLOCATION({
        for (int i = 0; i < 100; ++i) {
            // The mode changes on every pass, which brings the state clearing and the coefficient
            // glide into the counted code as well as the plain processing.
            filter.Initialize(0.3f + 0.004f * i, 0.8f, ModeValue(i % 10));
            filter.Process(l.data(), r.data(), l.data(), r.data(), 32, 1.0f / 32.0f);
        }
    });
}

} // namespace

} // namespace StateVariableFilterTests_
