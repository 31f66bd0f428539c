/*
 * Checks a four-stage resonant filter whose modes are weighted sums of its feedback node and its
 * stage outputs. Small impulses give linear responses, which are compared with ModelDb, a transfer
 * function of the digital recursion, and with PrototypeDb, its analogue counterpart without
 * feedback. At full signal level ScalarSH101 repeats the algorithm sample by sample as the
 * reference. The usual order is SetSampleRate, Reset, Initialize and then processing. Cutoff and
 * resonance glide from zero after a Reset, so the response tests first run silence.
 */
#include "model/voice/SH101Filter.h"

#include "SignalMeasure.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "VDSP/DSPTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace SH101FilterTests_ {

namespace {

using namespace brontel::test::measure;

constexpr float kRate = 44100.0f;
constexpr float kImpulse = 0.02f;  // small enough for the OTA limiters to stay linear
constexpr size_t kResponseLength = 32768;
// ScalarSH101 applies the same 1.5 to its input; ImpulseResponse divides it out again.
constexpr double kInputGain = 1.5;  // the cascade's input scaling

float ModeValue(int index)
{
    // The inverse of ModeIndexForValue: 22 modes are spread evenly over 0 to 1.
    return static_cast<float>(index) / 21.0f;
}

// Small-signal impulse response of the left channel, divided by the input
// gain so that a plain pass-through reads 0 dB; one sub-block of silence
// first lets cutoff and resonance glide to their targets. The OTA curve is
// slightly asymmetric (its two transistors differ), which adds even-order
// products even at small levels; half the difference of the responses to a
// positive and a negative impulse cancels them and leaves the linear part.
std::vector<float> ImpulseResponse(float cutoff, float resonance, int mode, float rate = kRate)
{
    std::vector<float> response[2];
    for (int sign = 0; sign < 2; ++sign) {
        // Each sign gets its own filter, so nothing left over from the first impulse reaches the
        // second.
        SH101Filter filter;
        filter.SetSampleRate(rate);
        filter.Reset();
        filter.Initialize(cutoff, resonance, ModeValue(mode));
        std::vector<float> l(64, 0.0f), r(64, 0.0f);
        FilterBlocks(filter, l, r);
        l = Impulse(kResponseLength, sign == 0 ? kImpulse : -kImpulse);
        r = l;
        FilterBlocks(filter, l, r);
        response[sign] = l;
    }
    std::vector<float> h(kResponseLength);
    // If the output is a*x + b*x*x, the two runs give a*x + b*x*x and -a*x + b*x*x. Their
    // difference is 2*a*x, so dividing by twice the impulse and the input gain leaves a.
    for (size_t i = 0; i < kResponseLength; ++i)
        h[i] = static_cast<float>((static_cast<double>(response[0][i]) - response[1][i]) / (2.0 * kImpulse * kInputGain));
    return h;
}

double ModeCoefficient(int mode, int k)
{
    float c[5];
    SH101Filter::StoreFilterMode(c, mode);
    return c[k];
}

class SH101FilterTest : public brontel::test::AudioThreadTest
{
};

TEST_F(SH101FilterTest, ModeTableAndModeValues)
{
    struct Row {
        int mode;
        // Weight k applies to the signal after k one-pole stages p, with k = 0 the feedback node.
        // High-pass rows are powers of (1 - p): expanding the fourth power gives 1, -4, 6, -4, 1.
        // e_BPF4 is 2 * p^2 * (1 - p)^2, hence 2, -4, 2.
        float c[5];
    } const rows[] = {
        {SH101Filter::e_LPF2, {0, 0, 1, 0, 0}},       {SH101Filter::e_LPF4, {0, 0, 0, 0, 1}},
        {SH101Filter::e_BPF4, {0, 0, 2, -4, 2}},      {SH101Filter::e_HPF4, {1, -4, 6, -4, 1}},
        {SH101Filter::e_PK2, {1, 0, 0, 0, 0}},        {SH101Filter::e_2N2P2N, {1, -4, 10.25f, -12.5f, 6.25f}},
        {SH101Filter::e_NCH4, {1, -4, 8, -8, 4}},     {SH101Filter::e_2N2NMinus, {1, -4, 7.25f, -6.5f, 2.5f}},
    };
    for (const Row& row : rows) {
        float c[5];
        SH101Filter::StoreFilterMode(c, row.mode);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(row.c[k], c[k]) << "mode " << row.mode << " coefficient " << k;
    }
    // Indices outside the table read its nearest row.
    float c[5];
    SH101Filter::StoreFilterMode(c, 99);
    EXPECT_EQ(2.5f, c[4]);
    SH101Filter::StoreFilterMode(c, -3);
    EXPECT_EQ(1.0f, c[2]);

    EXPECT_EQ(21, SH101Filter::ModeIndexForValue(1.0f));
    // 0.5 * 21 = 10.5 rounds up to 11, so values are rounded to the nearest mode, not cut down to
    // the one below.
    EXPECT_EQ(11, SH101Filter::ModeIndexForValue(0.5f));
    EXPECT_EQ(0, SH101Filter::ModeIndexForValue(0.0f));
    EXPECT_EQ(1, SH101Filter::ModeIndexForValue(0.5f / 21.0f));
    // Values outside 0 to 1 end up at the first or last mode.
    EXPECT_EQ(21, SH101Filter::ModeIndexForValue(7.0f));
    EXPECT_EQ(0, SH101Filter::ModeIndexForValue(-1.0f));
}

// The small-signal response of the recursion: four one-pole stages
// x' = x + G (0.74 in' + 0.26 in - x), the last fed back through R one sample
// late, the input high-passed at 10 Hz, the output mixing the feedback node
// and the stages. G and R follow the cutoff and resonance laws.
double ModelDb(double f, double rate, float cutoff, float resonance, int mode)
{
    using C = std::complex<double>;
    const double pi = 3.14159265358979323846;
    // Both powers of two are the voice's cubic approximation, as the laws say.
    const double g = std::fmin(440.0 * VDSP::FastPow2(12.0f * cutoff - 6.0f) / rate, 1.0);
    // At cutoff 0.5 the exponent is 0, so g = 440 / 44100, about 0.00998. That makes t about
    // 0.0608 and G about 0.0607. Above g = 0.25 the curve stays flat, so a higher cutoff changes
    // nothing.
    const double t = 1.0 - VDSP::FastPow2(static_cast<float>(-9.06472 * std::fmin(g, 0.25)));
    const double G = (((0.393442 * t - 0.131474) * t + 0.111105) * t + 0.991549) * t;
    const double R = 4.03 * 1.3 * resonance * (((-0.22 * t - 0.0408209) * t - 0.0635353) * t + 1.00175);
    // One sample of delay at frequency f, as a point on the unit circle.
    const C zi = std::polar(1.0, -2.0 * pi * f / rate);
    // The stage recursion solved for output over input. At 0 Hz it is G / G = 1, so each stage
    // passes a steady signal unchanged.
    const C p = G * (0.74 + 0.26 * zi) / (1.0 - (1.0 - G) * zi);
    const double c10 = 1.0 - std::exp(-20.0 * pi / rate);
    // The numerator is zero at 0 Hz, so a constant input is blocked completely.
    const C dc = (1.0 - zi) / (1.0 - (1.0 - c10) * zi);
    // The loop solved for its own node: u = dc - R * zi * p^4 * u. The zi is the one-sample delay
    // of the feedback.
    const C u = dc / (1.0 + R * zi * p * p * p * p);
    C sum = 0.0;
    C pk = 1.0;
    for (int k = 0; k < 5; ++k) {
        // pk holds p to the power k here and moves on only after it has been used, so weight 0
        // multiplies the node itself.
        sum += ModeCoefficient(mode, k) * pk;
        pk *= p;
    }
    // The tiny addend keeps the logarithm finite where the modes cancel completely; the result
    // then bottoms out at -600 dB.
    return 20.0 * std::log10(std::abs(u * sum) + 1e-30);
}

TEST_F(SH101FilterTest, SmallSignalResponseMatchesRecursion)
{
    struct Case {
        float rate, cutoff, resonance;
        // e_PK2 used as a count runs the modes numbered below it.
        int modes;  // the first `modes` modes
    } const cases[] = {
        {44100.0f, 0.3f, 0.65f, SH101Filter::e_numberOfModes},
        {44100.0f, 0.8f, 0.0f, SH101Filter::e_numberOfModes},
        {96000.0f, 0.8f, 0.65f, SH101Filter::e_PK2},
        {96000.0f, 0.45f, 0.3f, SH101Filter::e_PK2},
    };
    for (const Case& c : cases) {
        for (int mode = 0; mode < c.modes; ++mode) {
            const std::vector<float> h = ImpulseResponse(c.cutoff, c.resonance, mode, c.rate);
            for (double f : LogFrequencies(40.0, 0.45 * c.rate, 24)) {
                const double expected = ModelDb(f, c.rate, c.cutoff, c.resonance, mode);
                if (expected < -40.0)
                    continue;
                // Deep in the stop band float rounding shows.
                ASSERT_NEAR(ResponseDb(h, f, c.rate), expected, expected > -20.0 ? 0.3 : 1.5)
                    << "rate " << c.rate << " mode " << mode << " cutoff " << c.cutoff << " resonance "
                    << c.resonance << " at " << f << " Hz";
            }
        }
    }
}

// Low against the rate, the cascade follows its analogue prototype: the
// -3 dB points of one and two pole pairs sit at fixed ratios of the cutoff.
TEST_F(SH101FilterTest, MinusThreeDbPointFollowsCutoffLaw)
{
    // Two equal poles lose 3 dB where 1 + r^2 equals the square root of 2, so r is about 0.644.
    // Four poles need (1 + r^2)^2 to reach it, so r is about 0.435. The high-pass modes mirror
    // this and use the reciprocals.
    const double k2 = std::sqrt(std::sqrt(2.0) - 1.0);
    const double k4 = std::sqrt(std::pow(2.0, 0.25) - 1.0);
    struct Case {
        int mode;
        double ratio;
        bool lowPass;
    } const cases[] = {
        {SH101Filter::e_LPF2, k2, true},
        {SH101Filter::e_LPF4, k4, true},
        {SH101Filter::e_HPF2, 1.0 / k2, false},
        {SH101Filter::e_HPF4, 1.0 / k4, false},
    };
    for (const Case& c : cases) {
        for (float cutoff : {0.35f, 0.45f, 0.55f}) {
            // The higher rate keeps these cutoffs, the largest about 667 Hz, far below half the
            // sample rate, where digital and analogue responses agree.
            const std::vector<float> h = ImpulseResponse(cutoff, 0.0f, c.mode, 96000.0f);
            auto db = [&](double f) { return ResponseDb(h, f, 96000.0); };
            const double expected = c.ratio * CutoffHz(cutoff);
            // Both searches start in the pass band and move towards the stop band: upwards for a
            // low-pass, downwards for a high-pass.
            const double found = c.lowPass ? FindCrossing(db, expected / 4.0, expected * 4.0, -3.0)
                                           : FindCrossing(db, expected * 4.0, expected / 4.0, -3.0);
            EXPECT_NEAR(found / expected, 1.0, 0.08) << "mode " << c.mode << " cutoff " << cutoff;
        }
    }
}

// The analogue prototype's level at a frequency (b = 0).
double PrototypeDb(double f, double fc, int mode)
{
    // One analogue pole. At f = fc its magnitude is 0.7071, which is -3 dB for each stage.
    const std::complex<double> p = 1.0 / (1.0 + std::complex<double>(0.0, f / fc));
    std::complex<double> sum = 0.0, pk = 1.0;
    for (int k = 0; k < 5; ++k) {
        sum += ModeCoefficient(mode, k) * pk;
        pk *= p;
    }
    return 20.0 * std::log10(std::abs(sum));
}

// Slopes below and above the cutoff, against the prototype's (which near
// the corner fall short of the asymptotic 6 dB per octave per pole).
TEST_F(SH101FilterTest, SlopesPerMode)
{
    const double fc = CutoffHz(0.5f);
    struct Case {
        int mode;
        double below;  // asymptotic dB per octave below the cutoff
        double above;  // and above
    } const cases[] = {
        {SH101Filter::e_LPF2, 0.0, -12.0}, {SH101Filter::e_LPF4, 0.0, -24.0},
        {SH101Filter::e_HPF2, 12.0, 0.0},  {SH101Filter::e_HPF4, 24.0, 0.0},
        {SH101Filter::e_BPF2, 6.0, -6.0},  {SH101Filter::e_BPF4, 12.0, -12.0},
    };
    for (const Case& c : cases) {
        const std::vector<float> h = ImpulseResponse(0.5f, 0.0f, c.mode);
        // The two frequencies are one octave apart, so the difference is already in dB per octave.
        // Both slopes are taken towards higher frequencies, so a high-pass gives a positive number
        // below the cutoff.
        const double below = ResponseDb(h, fc / 4.0, kRate) - ResponseDb(h, fc / 8.0, kRate);
        const double above = ResponseDb(h, fc * 8.0, kRate) - ResponseDb(h, fc * 4.0, kRate);
        const double protoBelow = PrototypeDb(fc / 4.0, fc, c.mode) - PrototypeDb(fc / 8.0, fc, c.mode);
        const double protoAbove = PrototypeDb(fc * 8.0, fc, c.mode) - PrototypeDb(fc * 4.0, fc, c.mode);
        // The prototype is checked against the textbook slope first, loosely, and the filter then
        // against the prototype, more tightly.
        EXPECT_NEAR(protoBelow, c.below, 2.0) << "mode " << c.mode;
        EXPECT_NEAR(protoAbove, c.above, 2.0) << "mode " << c.mode;
        EXPECT_NEAR(below, protoBelow, 1.0) << "mode " << c.mode;
        EXPECT_NEAR(above, protoAbove, 1.0) << "mode " << c.mode;
    }
    // The notches sit at the cutoff.
    for (int mode : {SH101Filter::e_NCH2, SH101Filter::e_NCH4}) {
        const std::vector<float> h = ImpulseResponse(0.5f, 0.0f, mode);
        EXPECT_LT(ResponseDb(h, fc, kRate), -25.0) << "mode " << mode;
        // fc / 16 is 27.5 Hz, where the 10 Hz high-pass at the input already costs about 0.5 dB;
        // the tolerance leaves room for that.
        EXPECT_NEAR(ResponseDb(h, fc / 16.0, kRate), 0.0, 1.0) << "mode " << mode;
    }
}

TEST_F(SH101FilterTest, ResonanceAddsFeedbackAndPeak)
{
    const double fc = CutoffHz(0.5f);
    const std::vector<double> grid = LogFrequencies(fc / 4.0, fc * 2.0, 200);
    double previousPeak = -1e9;
    for (float resonance : {0.0f, 0.2f, 0.4f, 0.55f, 0.7f}) {
        const std::vector<float> h = ImpulseResponse(0.5f, resonance, SH101Filter::e_LPF4);
        // The fed-back fourth stage lowers the pass band to 1 / (1 + R).
        const double R = 4.03 * 1.3 * resonance;
        // Cutoff 0.6 is about 1011 Hz, so 100 Hz is well inside the pass band and still clear of
        // the 10 Hz high-pass.
        const std::vector<float> high = ImpulseResponse(0.6f, resonance, SH101Filter::e_LPF4);
        EXPECT_NEAR(ResponseDb(high, 100.0, kRate), AmplitudeToDb(1.0 / (1.0 + R)), 0.35) << "resonance " << resonance;
        // The peak is counted from the lowered pass band, since in absolute level the feedback
        // would hide part of its growth.
        const double passband = ResponseDb(h, fc / 16.0, kRate);
        double peak = -1e9;
        for (double f : grid)
            peak = std::fmax(peak, ResponseDb(h, f, kRate) - passband);
        if (resonance == 0.0f) {
            EXPECT_LT(peak, 0.1) << "a plain cascade has no peak";
        }
        // The first pass compares with -1e9 and so always succeeds; each later step must add more
        // than 1 dB.
        EXPECT_GT(peak, previousPeak + 1.0) << "resonance " << resonance;
        previousPeak = peak;
    }
}

TEST_F(SH101FilterTest, PeakModeIsTheFeedbackNode)
{
    const double fc = CutoffHz(0.5f);
    // This mode's only weight is on the node itself, so without feedback the output is the
    // high-passed input and the response is flat.
    const std::vector<float> flat = ImpulseResponse(0.5f, 0.0f, SH101Filter::e_PK2);
    for (double f : {60.0, fc / 2.0, fc, fc * 4.0, 10000.0})
        EXPECT_NEAR(ResponseDb(flat, f, kRate), 0.0, 0.3) << f << " Hz";
    // With feedback the node dips where the loop is in phase.
    const std::vector<float> fed = ImpulseResponse(0.5f, 0.5f, SH101Filter::e_PK2);
    // R is about 2.62 here, so well below the cutoff the node falls to roughly 1 / 3.62, about -11
    // dB.
    EXPECT_LT(ResponseDb(fed, fc / 16.0, kRate), -6.0);
    // Far above the cutoff the four stages leave almost nothing to feed back, so the node follows
    // the input again.
    EXPECT_NEAR(ResponseDb(fed, 10000.0, kRate), 0.0, 0.5);
}

TEST_F(SH101FilterTest, DisplayPlacesCornerAtCutoff)
{
    constexpr unsigned kColumns = 600;
    std::vector<float> x(kColumns), y(kColumns);
    float* rows[2] = {x.data(), y.data()};
    SH101Filter::GetDisplayVisualization(rows, kColumns, 0.5f, 0.0f, ModeValue(SH101Filter::e_LPF2));
    for (unsigned i = 0; i < kColumns; ++i)
        EXPECT_FLOAT_EQ(x[i], static_cast<float>(i) / kColumns);
    // The vertical scale maps -80 dB to 0 and +40 dB to 1, so 0 dB sits at 80 / 120.
    EXPECT_NEAR(y[0], 2.0f / 3.0f, 0.01f);
    // Two poles at the corner: -6 dB there.
    const float corner = static_cast<float>((80.0 - 6.0206) / 120.0);
    // The search starts at column 1 because the interpolation below needs the column before the
    // crossing.
    unsigned i = 1;
    while (i < kColumns && y[i] > corner)
        ++i;
    const double t = (y[i - 1] - corner) / (y[i - 1] - y[i]);
    // The 600 columns span three decades from 20 Hz on a logarithmic scale, so 440 Hz lies near
    // column 268.5, between two columns.
    const double f = 20.0 * std::pow(10.0, 3.0 * (i - 1 + t) / kColumns);
    EXPECT_NEAR(f, 440.0, 5.0);

    // Full resonance on four poles: a peak well above 0 dB near the cutoff.
    SH101Filter::GetDisplayVisualization(rows, kColumns, 0.5f, 0.7f, ModeValue(SH101Filter::e_LPF4));
    float top = 0.0f;
    for (float v : y)
        top = std::fmax(top, v);
    // 0.05 of the height is 6 dB.
    EXPECT_GT(top, 2.0f / 3.0f + 0.05f);
    for (int mode = 0; mode < SH101Filter::e_numberOfModes; ++mode) {
        SH101Filter::GetDisplayVisualization(rows, kColumns, 1.0f, 1.0f, ModeValue(mode));
        for (float v : y) {
            // The curve may leave the 0 to 1 range a little: these limits are -100 dB and +60 dB
            // on the same scale.
            ASSERT_GE(v, -1.0f / 6.0f - 1e-6f);
            ASSERT_LE(v, 7.0f / 6.0f + 1e-6f);
        }
    }

    // The prototype at DC: c0 + ... + c4 over 1 + b.
    float c[5];
    SH101Filter::StoreFilterMode(c, SH101Filter::e_LPF4);
    // At s = 0 every stage passes unchanged and the cutoff drops out. Only c4 is set in this mode,
    // so the result is 1 / (1 + 3).
    const VComplex dc = SH101Filter::Hs(VComplex(0.0, 0.0), 2764.6016, 3.0, c);
    EXPECT_NEAR(dc.m_real, 0.25, 1e-12);
    EXPECT_NEAR(dc.m_imag, 0.0, 1e-12);
}

TEST_F(SH101FilterTest, ModeChangeResetsAndGlideStartsFromZero)
{
    const std::vector<float> noise = Noise(256, 0.5f);
    auto primed = [&](SH101Filter& f) {
        f.Reset();
        f.Initialize(0.6f, 0.5f, ModeValue(SH101Filter::e_LPF4));
        std::vector<float> l = noise, r = noise;
        FilterBlocks(f, l, r);
    };
    SH101Filter a, b;
    primed(a);
    primed(b);
    // Setting the same mode again must leave the running state alone; b, which skips this call,
    // shows what undisturbed output looks like.
    a.Initialize(0.6f, 0.5f, ModeValue(SH101Filter::e_LPF4));
    std::vector<float> la = noise, ra = noise, lb = noise, rb = noise;
    FilterBlocks(a, la, ra);
    FilterBlocks(b, lb, rb);
    EXPECT_EQ(la, lb);

    SH101Filter fresh;
    fresh.Reset();
    fresh.Initialize(0.6f, 0.5f, ModeValue(SH101Filter::e_HPF2));
    // A different mode must clear the state, so a now has to match a filter that never heard the
    // earlier noise.
    a.Initialize(0.6f, 0.5f, ModeValue(SH101Filter::e_HPF2));
    EXPECT_EQ(SH101Filter::e_HPF2, a.GetModeIndex());
    la = noise;
    ra = noise;
    std::vector<float> lf = noise, rf = noise;
    FilterBlocks(a, la, ra);
    FilterBlocks(fresh, lf, rf);
    for (size_t i = 0; i < la.size(); ++i)
        ASSERT_NEAR(la[i], lf[i], 1e-6f) << i;  // only the alternating offset may differ

    // After a reset the cutoff opens from 0 across the first sub-block: the
    // first sample of a step passes nothing, unlike a filter already open.
    SH101Filter opening, open;
    opening.Reset();
    opening.Initialize(1.0f, 0.0f, ModeValue(SH101Filter::e_LPF2));
    open.Reset();
    open.Initialize(1.0f, 0.0f, ModeValue(SH101Filter::e_LPF2));
    std::vector<float> silence(32, 0.0f), silenceR(32, 0.0f);
    // This block of silence lets the cutoff of open finish its glide before the step arrives.
    FilterBlocks(open, silence, silenceR);
    std::vector<float> s1(32, 0.5f), s1r(32, 0.5f), s2(32, 0.5f), s2r(32, 0.5f);
    FilterBlocks(opening, s1, s1r);
    FilterBlocks(open, s2, s2r);
    // Close to zero and not exactly zero, because a tiny offset is added to the state.
    EXPECT_LT(std::fabs(s1[0]), 1e-6f);
    EXPECT_GT(s2[0], 0.05f);
    EXPECT_GT(s1[31], 0.05f);
}

TEST_F(SH101FilterTest, ConstantInputDecaysToZero)
{
    // The 10 Hz high-pass has a time constant of about 16 ms, so one second is over 60 of them. It
    // is what brings e_PK2 down, since that mode takes the node before any of the stages.
    for (int mode : {SH101Filter::e_LPF4, SH101Filter::e_PK2, SH101Filter::e_2N2L}) {
        SH101Filter filter;
        filter.Reset();
        filter.Initialize(0.5f, 0.3f, ModeValue(mode));
        std::vector<float> l(44100, 0.5f), r(44100, -0.5f);
        FilterBlocks(filter, l, r);
        EXPECT_LT(std::fabs(l.back()), 1e-3f) << "mode " << mode;
        EXPECT_LT(std::fabs(r.back()), 1e-3f) << "mode " << mode;
    }
}

// A plain scalar version of one channel, written from the algorithm.
class ScalarSH101
{
public:
    // Only the parameters are set and the signal state is kept, so a new run needs a new object.
    void Configure(float rate, float cutoff, float resonance, int mode)
    {
        m_rate = rate;
        m_c10 = static_cast<float>(1.0 - std::exp(-20.0 * 3.14159265358979323846 / rate));
        m_oct = 12.0f * cutoff - 6.0f;
        m_res = 1.3f * resonance;
        SH101Filter::StoreFilterMode(m_c, mode);
    }
    void Process(float* out, const float* in, unsigned n)
    {
        const float oct = std::fmin(std::fmax(m_oct, -12.0f), 12.0f);
        const float g = std::fmin(std::fmax(440.0f * VDSP::FastPow2(oct) / m_rate, 0.0f), 1.0f);
        const float r = std::fmin(std::fmax(4.03f * m_res, 0.0f), 32.0f);
        // The offset changes sign on every call, so it does not build up into a constant, yet it
        // keeps the states from fading into denormals during silence.
        m_offset = -m_offset;
        for (float& v : m_x)
            v += m_offset;
        // The starting gains come from the previous call's cutoff and resonance, so they must be
        // read before those are overwritten below. On a new object both are 0, which gives G0 = 0:
        // the filter starts closed.
        const float G0 = Gain(Warp(m_cut)), R0 = m_curRes * Correction(Warp(m_cut));
        m_cut = g;
        m_curRes = r;
        const float G1 = Gain(Warp(g)), R1 = r * Correction(Warp(g));
        // n must not be 0.
        const float x = 1.0f / static_cast<float>(n);
        // The ramp is linear in the derived gains G and R, not in the cutoff, so the reference
        // matches the filter only when both use the same call length.
        const float dG = (G1 - G0) * x, dR = (R1 - R0) * x;
        float G = G0, R = R0;
        for (unsigned i = 0; i < n; ++i) {
            // m_x[4] still holds the previous sample's value, which is the one-sample delay in the
            // loop that ModelDb writes as zi.
            const float fb = OTA(R * m_x[4]);
            // The signal runs 32 times larger inside the loop and is scaled back by 0.03125 at the
            // output, so this factor decides how hard the limiters are driven.
            const float d = 32.0f * (1.5f * in[i]) - m_dc;
            m_dc += m_c10 * d;
            const float u = d - fb;
            float inNew = u, inOld = m_x[0];
            for (int k = 1; k <= 4; ++k) {
                const float next = m_x[k] + G * OTA(0.74f * inNew + 0.26f * inOld - m_x[k]);
                // The old value is saved before it is overwritten, because the next stage mixes
                // the new and the previous output of this one.
                inOld = m_x[k];
                inNew = next;
                m_x[k] = next;
            }
            // Stored only after the stages have run, since the first stage needs the previous node
            // value as inOld.
            m_x[0] = u;
            // The step comes after the sample, so sample i uses G0 + i * dG and the first sample
            // of a newly opened filter gets a gain of 0.
            G += dG;
            R += dR;
            const float y = m_c[0] * m_x[0] + m_c[1] * m_x[1] + m_c[2] * m_x[2] + m_c[3] * m_x[3] + m_c[4] * m_x[4];
            out[i] = y * 0.03125f;
        }
    }

private:
    static float OTA(float v) { return VDSP::VAnalog::TableLookup(v, VDSP::VAnalog::ms_otalim_s_tab); }
    static float Warp(float c) { return 1.0f - VDSP::FastPow2(-9.06472f * std::fmin(std::fmax(c, 0.0f), 0.25f)); }
    static float Gain(float t) { return (((0.393442f * t - 0.131474f) * t + 0.111105f) * t + 0.991549f) * t; }
    static float Correction(float t) { return ((-0.22f * t - 0.0408209f) * t - 0.0635353f) * t + 1.00175f; }
    float m_rate = 44100.0f, m_c10 = 0.0f, m_oct = 0.0f, m_res = 0.0f;
    float m_c[5] = {};
    float m_x[5] = {};
    float m_dc = 0.0f, m_cut = 0.0f, m_curRes = 0.0f, m_offset = 1e-8f;
};

TEST_F(SH101FilterTest, VectorPathEqualsScalarReference)
{
    // The channels differ in both signal and level, so swapped or mixed channels would show up.
    const std::vector<float> left = Noise(4096, 0.9f, 3u);
    const std::vector<float> right = Noise(4096, 0.2f, 77u);
    for (int mode = 0; mode < SH101Filter::e_numberOfModes; ++mode) {
        for (float resonance : {0.0f, 0.6f, 1.0f}) {
            SH101Filter filter;
            filter.SetSampleRate(48000.0f);
            filter.Reset();
            filter.Initialize(0.7f, resonance, ModeValue(mode));
            ScalarSH101 refL, refR;
            refL.Configure(48000.0f, 0.7f, resonance, mode);
            refR.Configure(48000.0f, 0.7f, resonance, mode);
            std::vector<float> l = left, r = right, el(left.size()), er(right.size());
            for (size_t start = 0; start < left.size(); start += 32) {
                // The filter works in place here, while the references read the untouched left and
                // right.
                filter.Process(l.data() + start, r.data() + start, l.data() + start, r.data() + start, 32,
                               1.0f / 32.0f);
                refL.Process(el.data() + start, left.data() + start, 32);
                refR.Process(er.data() + start, right.data() + start, 32);
            }
            for (size_t i = 0; i < l.size(); ++i) {
                // A self-oscillating loop magnifies single-bit differences.
                const float tolerance = resonance < 0.7f ? 1e-4f : 2e-3f;
                ASSERT_NEAR(l[i], el[i], tolerance) << "mode " << mode << " res " << resonance << " at " << i;
                ASSERT_NEAR(r[i], er[i], tolerance) << "mode " << mode << " res " << resonance << " at " << i;
            }
        }
    }
}

TEST_F(SH101FilterTest, NoNonFiniteOrDenormalOutput)
{
    const std::vector<float> noise = Noise(4096, 1.0f);
    // The same cutoff is a different fraction of each rate, so this also covers cutoffs above the
    // g limit of 0.25.
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (int mode = 0; mode < SH101Filter::e_numberOfModes; ++mode) {
            for (float cutoff : {0.0f, 0.5f, 1.0f}) {
                for (float resonance : {0.0f, 0.5f, 1.0f}) {
                    SH101Filter filter;
                    filter.SetSampleRate(rate);
                    filter.Reset();
                    filter.Initialize(cutoff, resonance, ModeValue(mode));
                    std::vector<float> l = noise, r = noise;
                    FilterBlocks(filter, l, r);
                    ASSERT_EQ(0u, CountBadSamples(l)) << rate << " mode " << mode << " " << cutoff << " " << resonance;
                    ASSERT_LT(Peak(l), 200.0);
                    std::vector<float> sl(2048, 0.0f), sr(2048, 0.0f);
                    // This clears what the noise left behind, so the silent run shows only what
                    // the filter produces by itself.
                    filter.Reset();
                    filter.Initialize(cutoff, resonance, ModeValue(mode));
                    FilterBlocks(filter, sl, sr);
                    ASSERT_EQ(0u, CountBadSamples(sl));
                    // Past about 0.77 the loop gain exceeds 1 and the filter
                    // may start ringing on its own.
                    if (resonance < 0.7f) {
                        // R is 5.239 times the resonance and passes 4 at about 0.76. At the cutoff
                        // four poles turn the phase by half a cycle and leave a quarter of the
                        // level, so that is where the loop can sustain itself. Below it only the
                        // tiny offset remains.
                        ASSERT_LT(Peak(sl), 1e-5);
                    }
                    ASSERT_LT(Peak(sl), 200.0);
                }
            }
        }
    }
}

TEST_F(SH101FilterTest, ProcessDoesNotAllocate)
{
    SH101Filter filter;
    filter.SetSampleRate(96000.0f);
    filter.Reset();
    std::vector<float> l = Noise(32), r = Noise(32, 0.5f);
    EXPECT_NO_ALLOCATION({
        for (int i = 0; i < 100; ++i) {
            // The mode changes on every pass, so the reset that a mode change causes is covered by
            // the allocation check as well.
            filter.Initialize(0.3f + 0.004f * i, 0.8f, ModeValue(i % 22));
            filter.Process(l.data(), r.data(), l.data(), r.data(), 32, 1.0f / 32.0f);
        }
    });
}

} // namespace

} // namespace SH101FilterTests_
