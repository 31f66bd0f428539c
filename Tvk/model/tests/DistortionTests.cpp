#include "model/voice/Distortion.h"

#include "SignalMeasure.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "VDSP/DSPTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace DistortionTests_ {

namespace {

using namespace brontel::test::measure;

constexpr float kRate = 44100.0f;
constexpr double kTone = 441.0;  // 100 samples per cycle at 44.1 kHz: samples land on the peaks

float ModeValue(int index)
{
    return static_cast<float>(index) / 6.0f;
}

void DriveBlocks(Distortion& d, std::vector<float>& left, std::vector<float>& right, unsigned block = 32)
{
    ProcessInBlocks(left, right, block, [&](float* l, float* r, unsigned n) { d.Process(l, r, n); });
}

// The soft knee of the op-amp modes: 0 at 0, 1 at 2 with zero slope there.
double Knee(double z)
{
    z = std::clamp(z, -2.0, 2.0);
    return z - z * z * z / 4.0 + std::fabs(z) * z * z * z / 16.0;
}

// The static curve each filtered mode applies to its (band-limited) input h,
// with the overall gain g already including the 20 Hz complement.
double StaticCurve(int mode, double h, double g)
{
    switch (mode) {
    case Distortion::e_diode:
        return VDSP::VAnalog::TableLookup(static_cast<float>(h * g * 32.0), VDSP::VAnalog::ms_diodelim_tab);
    case Distortion::e_ota:
        return VDSP::VAnalog::TableLookup(static_cast<float>(h * g * 32.0), VDSP::VAnalog::ms_otalim1_tab);
    case Distortion::e_opamp: {
        const double y = 20.1 * h * g;
        if (y > 19.0)
            return (19.0 + Knee(y - 19.0)) / 20.1;
        if (y < -19.0)
            return (Knee(y + 19.0) - 19.0) / 20.1;
        return y / 20.1;
    }
    default: {
        const double y = 20.1 * h * g;
        if (y > 19.0)
            return (19.0 + Knee(y - 19.0)) / 20.1;
        if (y < -1.0)
            return (Knee(y + 1.0) - 1.0) / 20.1;
        return y / 20.1;
    }
    }
}

double L(double v)
{
    v = std::clamp(v, -32.0, 32.0);  // the table's reach
    return 3.3 * std::tanh(v / 3.3);
}

// Renders a steady sine through a freshly reset stage and returns the last
// cycle of the left output.
std::vector<float> SteadyCycle(int mode, float drive, double amplitude, std::vector<float>* all = nullptr)
{
    Distortion d;
    d.SetSampleRate(kRate);
    d.Reset();
    d.Initialize(drive, ModeValue(mode));
    std::vector<float> l = Sine(kTone, amplitude, kRate, 22050), r = l;
    DriveBlocks(d, l, r);
    if (all)
        *all = l;
    return std::vector<float>(l.end() - 100, l.end());
}

class DistortionTest : public brontel::test::AudioThreadTest
{
};

TEST_F(DistortionTest, DriveAndModeMapping)
{
    EXPECT_FLOAT_EQ(1.0f, Distortion::GainForDrive(0.0f));
    EXPECT_NEAR(Distortion::GainForDrive(1.0f), std::pow(6.812921, 3.0), 1e-3);
    EXPECT_NEAR(Distortion::GainForDrive(0.5f), std::pow(1.0 + 5.812921 * 0.25, 3.0), 1e-4);
    EXPECT_FLOAT_EQ(Distortion::GainForDrive(1.0f), Distortion::GainForDrive(3.0f));
    EXPECT_FLOAT_EQ(1.0f, Distortion::GainForDrive(std::nanf("")));

    EXPECT_EQ(0, Distortion::ModeIndexForValue(0.08f));
    EXPECT_EQ(1, Distortion::ModeIndexForValue(0.09f));
    EXPECT_EQ(3, Distortion::ModeIndexForValue(0.5f));
    EXPECT_EQ(6, Distortion::ModeIndexForValue(1.0f));
    EXPECT_EQ(6, Distortion::ModeIndexForValue(5.0f));
    EXPECT_EQ(0, Distortion::ModeIndexForValue(-1.0f));
    EXPECT_EQ(0, Distortion::ModeIndexForValue(std::nanf("")));

    Distortion d;
    d.Initialize(1.0f, 1.0f);
    EXPECT_EQ(6, d.GetModeIndex());
    EXPECT_NEAR(d.GetTargetGain(), 316.2, 0.1);
    d.Reset();
    EXPECT_EQ(0, d.GetModeIndex());
    EXPECT_EQ(0.0f, d.GetTargetGain());
    EXPECT_EQ(0.0f, d.GetCurrentGain());
}

// Sines of known level through the filtered modes: the peak-to-peak output
// follows the mode's static curve at the drive's gain.
TEST_F(DistortionTest, FilteredModesFollowTheirCurves)
{
    const double E = std::exp(-2.0 * kPi * std::pow(2.0, 4.321928) / kRate);
    for (int mode = Distortion::e_diode; mode <= Distortion::e_halfRectifier; ++mode) {
        for (float drive : {0.0f, 0.4f, 1.0f}) {
            const double g = Distortion::GainForDrive(drive) * E;
            for (double amplitude : {0.01, 0.1, 0.5, 1.0}) {
                const std::vector<float> cycle = SteadyCycle(mode, drive, amplitude);
                const double hi = *std::max_element(cycle.begin(), cycle.end());
                const double lo = *std::min_element(cycle.begin(), cycle.end());
                const double expected = StaticCurve(mode, amplitude, g) - StaticCurve(mode, -amplitude, g);
                EXPECT_NEAR(hi - lo, expected, 0.02 * expected + 2e-3)
                    << "mode " << mode << " drive " << drive << " amplitude " << amplitude;
            }
        }
    }
}

TEST_F(DistortionTest, OpAmpPassesSmallSignalsAndSquaresLargeOnes)
{
    // Drive 0, small signal: unchanged apart from the band limits. (The last
    // 11000 samples are 110 whole cycles.)
    std::vector<float> all;
    SteadyCycle(Distortion::e_opamp, 0.0f, 0.1, &all);
    EXPECT_NEAR(ToneAmplitude(all, 11050, kTone, kRate), 0.1, 0.002);
    EXPECT_LT(ToneAmplitude(all, 11050, 3.0 * kTone, kRate), 1e-5);

    // Full drive, full level: flattened to nearly a square of +-20/20.1,
    // odd harmonics only.
    SteadyCycle(Distortion::e_opamp, 1.0f, 1.0, &all);
    const std::vector<float> square(all.end() - 100, all.end());
    EXPECT_GT(Rms(square) / Peak(square), 0.95);
    EXPECT_NEAR(Peak(square), 20.0 / 20.1, 0.03);
    const double h1 = ToneAmplitude(all, 11050, kTone, kRate);
    EXPECT_GT(ToneAmplitude(all, 11050, 3.0 * kTone, kRate) / h1, 0.25);
    EXPECT_LT(ToneAmplitude(all, 11050, 2.0 * kTone, kRate) / h1, 0.01);

    // The half rectifier treats the halves differently: strong even
    // harmonics.
    SteadyCycle(Distortion::e_halfRectifier, 0.0f, 1.0, &all);
    EXPECT_GT(ToneAmplitude(all, 11050, 2.0 * kTone, kRate) / ToneAmplitude(all, 11050, kTone, kRate), 0.1);
}

// Modes 4..6 shape each sample on its own: compare a sweep of input values
// with the curves at the steady gain.
TEST_F(DistortionTest, UnfilteredModesFollowTheirCurves)
{
    for (int mode = Distortion::e_shredder; mode <= Distortion::e_tannin; ++mode) {
        for (float drive : {0.0f, 0.3f, 1.0f}) {
            Distortion d;
            d.Reset();
            d.Initialize(drive, ModeValue(mode));
            std::vector<float> l(32, 0.0f), r(32, 0.0f);
            DriveBlocks(d, l, r);  // the gain reaches its target
            const double u = 10.0 * Distortion::GainForDrive(drive);
            l.resize(241);
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = static_cast<float>(-1.2 + 0.01 * static_cast<double>(i));
            const std::vector<float> input = l;
            r = l;
            DriveBlocks(d, l, r);
            for (size_t i = 0; i < l.size(); ++i) {
                const double x = input[i];
                double expected;
                if (mode == Distortion::e_shredder)
                    expected = std::clamp(L(u * x) / L(u), -1.0, 1.0);
                else if (mode == Distortion::e_clipper)
                    expected = 0.75 * std::clamp(u * x, -1.0, 1.0) / std::clamp(u, -1.0, 1.0);
                else
                    expected = L((3.0 * L(u * x) - 2.0 * u * x) / L(u));
                ASSERT_NEAR(l[i], expected, 0.01) << "mode " << mode << " drive " << drive << " x " << x;
                ASSERT_EQ(l[i], r[i]);
            }
        }
    }
}

TEST_F(DistortionTest, ClipperMakesSquareOfThreeQuarters)
{
    const std::vector<float> cycle = SteadyCycle(Distortion::e_clipper, 1.0f, 1.0);
    EXPECT_FLOAT_EQ(0.75f, *std::max_element(cycle.begin(), cycle.end()));
    EXPECT_FLOAT_EQ(-0.75f, *std::min_element(cycle.begin(), cycle.end()));
    const auto flat = std::count_if(cycle.begin(), cycle.end(), [](float v) { return std::fabs(v) == 0.75f; });
    EXPECT_GE(flat, 95);
}

// After a reset the gain rises from 0 across the first call: the filtered
// modes fade in from silence, the others start from the plain input.
TEST_F(DistortionTest, FirstCallAfterResetFadesIn)
{
    const std::vector<float> input = Sine(kTone, 0.1, kRate, 32, 0.3);

    Distortion fading, steady;
    fading.Reset();
    fading.Initialize(0.0f, ModeValue(Distortion::e_opamp));
    steady.Reset();
    steady.Initialize(0.0f, ModeValue(Distortion::e_opamp));
    std::vector<float> zl(32, 0.0f), zr(32, 0.0f);
    DriveBlocks(steady, zl, zr);  // gain at 1, filters still at rest
    std::vector<float> fl = input, fr = input, sl = input, sr = input;
    DriveBlocks(fading, fl, fr);
    DriveBlocks(steady, sl, sr);
    EXPECT_FLOAT_EQ(1.0f, fading.GetCurrentGain());
    for (size_t i = 4; i < 32; ++i)
        EXPECT_NEAR(fl[i], sl[i] * (i + 1) / 32.0, 0.05 * std::fabs(sl[i]) + 1e-4) << i;

    // Gain 1 / 32 at the first sample: the curves are still straight.
    for (int mode : {Distortion::e_shredder, Distortion::e_clipper, Distortion::e_tannin}) {
        Distortion d;
        d.Reset();
        d.Initialize(0.0f, ModeValue(mode));
        std::vector<float> l = input, r = input;
        DriveBlocks(d, l, r);
        const double scale = mode == Distortion::e_clipper ? 0.75 : 1.0;
        const double expected = mode == Distortion::e_tannin ? L(input[0]) : scale * input[0];
        EXPECT_NEAR(l[0], expected, 0.01 * std::fabs(input[0])) << "mode " << mode;
    }
}

TEST_F(DistortionTest, DisplayShowsTheCurveOnTwoCycles)
{
    std::vector<float> out;
    Distortion::GetDisplayVisualization(0.0f, ModeValue(Distortion::e_clipper), out);
    ASSERT_EQ(256u, out.size());
    // Drive 0 in the display: u = 0.1, so 0.75 of the sine.
    for (size_t k = 0; k < out.size(); ++k)
        EXPECT_NEAR(out[k], 0.5 * (0.75 * std::sin(k * kPi / 64.0) + 1.0), 1e-5) << k;

    // Full drive squares it.
    Distortion::GetDisplayVisualization(1.0f, ModeValue(Distortion::e_clipper), out);
    EXPECT_FLOAT_EQ(0.875f, out[32]);
    EXPECT_FLOAT_EQ(0.125f, out[96]);

    // The shredder is normalised by the curve at the full gain in the display.
    Distortion::GetDisplayVisualization(0.0f, ModeValue(Distortion::e_shredder), out);
    EXPECT_NEAR(out[32], 0.5 * (L(0.1) / L(1.0) + 1.0), 1e-3);

    // Op-amp at drive 0: the sine, band-limited, at about full size (the
    // 20 Hz high-pass starting from rest shifts it a little).
    Distortion::GetDisplayVisualization(0.0f, ModeValue(Distortion::e_opamp), out);
    EXPECT_NEAR(out[160], 1.0, 0.05);
    EXPECT_NEAR(out[224], 0.0, 0.02);
}

TEST_F(DistortionTest, NoNonFiniteOrDenormalOutput)
{
    const std::vector<float> noise = Noise(8192, 1.0f);
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (int mode = 0; mode < Distortion::e_numberOfModes; ++mode) {
            for (float drive : {0.0f, 0.5f, 1.0f}) {
                Distortion d;
                d.SetSampleRate(rate);
                d.Reset();
                d.Initialize(drive, ModeValue(mode));
                std::vector<float> l = noise, r = noise;
                DriveBlocks(d, l, r);
                ASSERT_EQ(0u, CountBadSamples(l)) << rate << " mode " << mode << " drive " << drive;
                ASSERT_LT(Peak(l), 5.0);
                std::vector<float> sl(4096, 0.0f), sr(4096, 0.0f);
                d.Reset();
                d.Initialize(drive, ModeValue(mode));
                DriveBlocks(d, sl, sr);
                ASSERT_EQ(0u, CountBadSamples(sl));
                ASSERT_LT(Peak(sl), 1e-4);  // the anti-denormal offset, amplified
            }
        }
    }
}

TEST_F(DistortionTest, ProcessDoesNotAllocate)
{
    Distortion d;
    d.SetSampleRate(48000.0f);
    d.Reset();
    std::vector<float> l = Noise(32), r = Noise(32, 0.5f);
    EXPECT_NO_ALLOCATION({
        for (int i = 0; i < 70; ++i) {
            d.Initialize(0.01f * i, ModeValue(i % 7));
            d.Process(l.data(), r.data(), 32);
        }
    });
}

} // namespace

} // namespace DistortionTests_
