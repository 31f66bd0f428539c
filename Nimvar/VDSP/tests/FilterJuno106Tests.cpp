/*
 * Checks the Juno106 filter node from outside, through its ports and the audio it returns. The
 * central test measures an impulse response per mode and compares it in decibels with JunoModel, a
 * linear formula for the same ladder; it holds only while signals stay small enough for the
 * limiters to act as plain slopes. Separate tests cover port layout and mode names, gain changes
 * at a block boundary, and bounded output when the limiters are driven hard.
 */
#include "FilterTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/Filter/VFilterJuno106.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace FilterJuno106Tests_ {

using namespace VDSP;
using filtertest::cplx;
using filtertest::Db;
using filtertest::FilterRig;
using filtertest::ResponseAt;

namespace {

// These are control port indices, so the order must match the node's own; the name loop in the
// first test pins that order.
enum { kDrive, kMode, kPitch, kRes, kOutDrive, kPM, kFM };

// GoogleTest builds a new fixture for each test but runs the suite set-up once, so the library is
// started before the first node is created.
class FilterJuno106 : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// Small-signal model: every limiter replaced by its slope at 0 (the square
// term of the input tap vanishes), both blockers, the stage blend, the
// limited feedback and the output raised by (1 + k).
cplx JunoModel(double f, double rate, double cutoff, double res, double gin, double gout, const float* mix)
{
    const double a1 = filtertest::LimiterSlope(VAnalog::ms_otalim1_tab);
    const double am = filtertest::LimiterSlope(VAnalog::ms_mooglim_tab);
    const double at = filtertest::LimiterSlope(VAnalog::ms_transisterlim_tab);
    const double ao = filtertest::LimiterSlope(VAnalog::ms_otalim_tab);
    // The cutoff is held at a quarter of the sample rate, where F is about 0.792 and g about
    // 0.945. At 440 Hz and 44.1 kHz, F is about 0.0608 and g about 0.0606.
    const double fc = std::min(cutoff / rate, 0.25);
    const double F = 1.0 - std::exp(-2.0 * M_PI * fc);
    const double g = F * (0.991549 + F * (0.111105 + F * (0.393442 * F - 0.131474)));
    // "Res" 0.5 gives k = 2.01 and 0.8 gives 3.216. An ideal four-pole ladder starts to oscillate
    // at 4.
    const double k = std::min(std::max(4.02 * res, 0.0), 32.0);
    const cplx zi = filtertest::ZInv(f, rate);
    // One stage with its input blended from the current and previous sample. At 0 Hz zi is 1, the
    // blend weights add up to 1 and the stage gain is exactly 1.
    const cplx S = at * g * am * (0.74 + 0.26 * zi) / (1.0 - zi + at * g * am * zi);
    const double c10 = 1.0 - std::exp(-2.0 * M_PI * 10.0 / rate);
    const cplx dc = filtertest::DcBlocker(f, rate, c10);
    // The feedback is taken after four stages and one sample late, hence S to the fourth times zi.
    // The first blocker sits ahead of the loop, so it scales u without changing the poles.
    const cplx u = gin * dc / (1.0 + a1 * k * zi * S * S * S * S);
    cplx sum = static_cast<double>(mix[0]) * u;
    cplx stage = u;
    for (int j = 1; j <= 4; ++j) {
        // The stage is advanced before it is weighted, so mix[j] applies to the signal after j
        // stages and mix[0] to the ladder input itself.
        stage *= S;
        sum += static_cast<double>(mix[j]) * stage;
    }
    // The loop lowers the passband by about 1 + k, which this factor makes up for: 3.01 at "Res"
    // 0.5.
    return ao * gout * (1.0 + k) * sum * dc;
}

TEST_F(FilterJuno106, PortsModesAndIdentity)
{
    VFilterJuno106* node = VFilterJuno106::New();
    const char* names[] = {"Drive", "Mode", "Pitch", "Res", "OutDrive", "PM", "FM"};
    // Stops the test on a wrong count, so the loop never asks for a port that does not exist.
    ASSERT_EQ(7, node->GetControlInCount());
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    ASSERT_EQ(2, node->GetAudioInCount());
    EXPECT_STREQ("ModIn", node->GetAudioIn(1)->Name());
    EXPECT_EQ(VDSPPortArray::sc_amp, node->GetControlIn(kDrive)->GetConvert());
    EXPECT_FLOAT_EQ(0.5f, node->GetControlIn(kDrive)->GetMin());
    EXPECT_FLOAT_EQ(2.0f, node->GetControlIn(kOutDrive)->GetMax());
    EXPECT_EQ(VDSPPortArray::sc_pitch_relative, node->GetControlIn(kPitch)->GetConvert());
    EXPECT_EQ(3.0f, node->GetControlIn(kMode)->GetValue());
    EXPECT_EQ(23.0f, node->GetControlIn(kMode)->GetMax());
    EXPECT_STREQ("Orvandel/Filter/A-Juno106", node->GetDescriptorString());
    EXPECT_STREQ("VFilterJuno106::ConvertMode", VFilterJuno106::ConvertMode::TheClass()->Name());
    VFilterJuno106::ConvertMode* modes = VFilterJuno106::ConvertMode::Get();
    // The largest "Mode" value, 23, is the index of the last item here.
    ASSERT_EQ(24, modes->EnumCount());
    EXPECT_STREQ("L1", modes->ItemName(0));
    EXPECT_STREQ("H1N2L1Sep", modes->ItemName(22));
    EXPECT_STREQ("P2", modes->ItemName(23));
    node->Release();
}

TEST_F(FilterJuno106, SmallSignalResponseFollowsTheLadderForEveryMode)
{
    const double rate = 44100.0;
    struct Setting
    {
        float pitch;
        float res;
        float drive;
    };
    const Setting settings[] = {{0.0f, 0.0f, 1.0f}, {2.0f, 0.5f, 1.0f}, {1.0f, 0.8f, 0.6f}};
    const double ratios[] = {0.25, 0.5, 1.0, 2.0, 4.0};
    for (const Setting& s : settings) {
        const double hz = 440.0 * std::pow(2.0, static_cast<double>(s.pitch));
        for (int mode = 0; mode < FilterFamily::kModeCount24; ++mode) {
            // A fresh rig per mode keeps ringing from the previous mode out of the measured
            // response.
            FilterRig<VFilterJuno106> rig(256);
            rig.Set(kPitch, s.pitch);
            rig.Set(kRes, s.res);
            rig.Set(kDrive, s.drive);
            rig.Set(kMode, static_cast<float>(mode));
            // The impulse is kept small so that the limiters work near zero, where the model's
            // slopes hold.
            const std::vector<double> h = rig.ImpulseResponse(32768, 0.004f);
            // "Drive" acts as a cube: 0.6 gives an input gain of 0.216.
            const double gin = static_cast<double>(s.drive) * s.drive * s.drive;
            for (double r : ratios) {
                const double f = r * hz;
                const double want =
                    Db(std::abs(JunoModel(f, rate, hz, s.res, gin, 1.0, FilterFamily::MixTable24()[mode].c)));
                const double got = Db(std::abs(ResponseAt(h, f, rate)));
                // Deep in a stop band or a notch the float arithmetic sets a floor.
                if (want < -40.0)
                    EXPECT_LT(got, std::max(want + 10.0, -40.0)) << "mode " << mode << " at " << f;
                else
                    EXPECT_NEAR(want, got, want < -20.0 ? 3.0 : 1.0)
                        << "mode " << mode << " at " << f << " Hz, cutoff " << hz << " res " << s.res;
            }
        }
    }
}

// Gains apply from the first frame of a block, without a glide.
TEST_F(FilterJuno106, GainsChangeWithoutAGlide)
{
    FilterRig<VFilterJuno106> a(256);
    FilterRig<VFilterJuno106> b(256);
    // With feedback off and equal input settings, the two rigs differ only in output gain, so
    // their ratio isolates it.
    a.Set(kRes, 0.0f);
    b.Set(kRes, 0.0f);
    b.Set(kOutDrive, 0.5f);
    const std::vector<float> settle = moduletest::Sine(2048, 200.0f, 44100.0f, 0.002f);
    a.Process(settle);
    b.Process(settle);
    a.Set(kDrive, 2.0f);
    b.Set(kDrive, 2.0f);
    // Exactly one block long, so the new "Drive" takes effect on its first frame.
    const std::vector<float> next = moduletest::Sine(256, 200.0f, 44100.0f, 0.002f);
    const std::vector<float> outA = a.Process(next);
    const std::vector<float> outB = b.Process(next);
    // OutDrive 0.5 is 0.125 of the default output gain on every frame, also
    // the block where the input gain jumped to 8.
    for (size_t i = 8; i < 256; ++i) {
        // Near zero crossings the quotient would be dominated by rounding, so those frames are
        // skipped.
        if (std::fabs(outA[i]) > 1e-4f) {
            EXPECT_NEAR(0.125, outB[i] / outA[i], 0.01) << i;
        }
    }
    // Keeps the loop from passing on silence, where every frame would be skipped.
    EXPECT_GT(filtertest::MaxAbs(outA), 0.005);
}

TEST_F(FilterJuno106, SelfOscillationStaysBounded)
{
    FilterRig<VFilterJuno106> rig(128);
    // Gives k = 4.824, past the point where an ideal ladder sustains itself, so the limiters have
    // to hold the level.
    rig.Set(kRes, 1.2f);
    rig.Set(kDrive, 2.0f);
    rig.Set(kOutDrive, 2.0f);
    std::vector<float> kick(44100 * 2, 0.0f);
    // A single full-scale sample starts the ringing; the rest of the two seconds is silence.
    kick[0] = 1.0f;
    const std::vector<float> out = rig.Process(kick);
    ASSERT_TRUE(moduletest::AllFinite(out));
    EXPECT_LT(filtertest::MaxAbs(out), 4.0);
}

} // namespace

} // namespace FilterJuno106Tests_
