/*
 * Checks an SH-101 style filter node by rendering signals through a rig and comparing the result
 * with formulas worked out here in doubles. The linear model gives the expected response at one
 * frequency. The mode sweep and the FM test feed a small impulse and compare the measured decibels
 * with that model, reading the drive gain back from the port. Other tests compare two renders
 * sample by sample, bound the output at extreme settings, or recompute the display curve from the
 * port values alone.
 */
#include "FilterTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/Filter/VFilterSH101.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace FilterSH101Tests_ {

using namespace VDSP;
using filtertest::cplx;
using filtertest::Db;
using filtertest::FilterRig;
using filtertest::ResponseAt;

namespace {

// These are control port indices, so their order must match the node's; the first test checks the
// port names in this same order.
enum { kDrive, kMode, kPitch, kRes, kFmDepth, kWetMix };

class FilterSH101 : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// Small-signal model: limiters replaced by their slopes at 0, both blockers,
// the stage blend, the corrected diode feedback and the wet/dry mix.
cplx Sh101Model(double f, double rate, double cutoff, double res, double gin, double wet, const float* mix)
{
    // Slopes at 0 hold only for small signals, which is why the tests that use this model feed
    // impulses of 0.01.
    const double a = filtertest::LimiterSlope(VAnalog::ms_otalim_s_tab) / VAnalog::m_fScale;
    const double b = filtertest::LimiterSlope(VAnalog::ms_diodelim_s_tab) / VAnalog::m_fScale;
    // The cutoff stops at a quarter of the rate: at 44100 Hz, anything above 11025 Hz gives the
    // same model.
    const double fc = std::min(cutoff / rate, 0.25);
    const double F = 1.0 - std::exp(-2.0 * M_PI * fc);
    // Turns the one-pole coefficient F into the stage gain. For 440 Hz at 44100 Hz, F is about
    // 0.0608 and g about 0.0606.
    const double g = F * (0.991549 + F * (0.111105 + F * (0.393442 * F - 0.131474)));
    const double k = std::min(std::max(4.03 * res, 0.0), 32.0);
    const double C = 1.00175 + F * (-0.0635353 + F * (-0.0408209 - 0.22 * F));
    const cplx zi = filtertest::ZInv(f, rate);
    // One stage in closed form. At zero frequency zi is 1, the weights 0.74 and 0.26 add up to 1
    // and the denominator becomes g * a, so each stage passes DC at gain 1.
    const cplx S = g * a * (0.74 + 0.26 * zi) / (1.0 - (1.0 - g * a) * zi);
    const double c10 = 1.0 - std::exp(-2.0 * M_PI * 10.0 / rate);
    const cplx dc = filtertest::DcBlocker(f, rate, c10);
    // The feedback loop solved for the ladder input u; zi is the one-sample delay of the fed-back
    // fourth stage. The factor 32 raises the level inside the ladder and is divided out again in
    // the return value.
    const cplx u = 32.0 * gin * dc / (1.0 + b * k * C * zi * S * S * S * S);
    cplx sum = static_cast<double>(mix[0]) * u;
    cplx stage = u;
    for (int j = 1; j <= 4; ++j) {
        stage *= S;
        sum += static_cast<double>(mix[j]) * stage;
    }
    // The dry share bypasses gain, ladder and blockers, so wet = 0 gives exactly 1 at every
    // frequency.
    return wet / 32.0 * sum * dc + (1.0 - wet);
}

double GainOfAmpLog(float value)
{
    // The port holds the base-2 logarithm of the gain plus a small offset, so the lowest setting
    // reaches true zero. The default -0.9502 gives 0.5176 - 0.0164 = 0.501, about -6 dB; the
    // maximum 3.9878 gives about 15.85, or 24 dB.
    return std::max(std::pow(2.0, static_cast<double>(value)) - 0.016367754, 0.0);
}

TEST_F(FilterSH101, PortsModesAndIdentity)
{
    VFilterSH101* node = VFilterSH101::New();
    const char* names[] = {"Drive", "Mode", "Pitch", "Res", "FmDepth", "WetMix"};
    ASSERT_EQ(6, node->GetControlInCount());
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    ASSERT_EQ(2, node->GetAudioInCount());
    EXPECT_STREQ("ModIn", node->GetAudioIn(1)->Name());
    EXPECT_EQ(VDSPPortArray::sc_percentage, node->GetControlIn(kRes)->GetConvert());
    EXPECT_NEAR(-0.9502, node->GetControlIn(kDrive)->GetValue(), 1e-3);
    EXPECT_NEAR(3.9878, node->GetControlIn(kDrive)->GetMax(), 1e-3);
    EXPECT_NEAR(-5.9330, node->GetControlIn(kDrive)->GetMin(), 1e-3);
    EXPECT_FLOAT_EQ(6.0f, node->GetControlIn(kPitch)->GetMax());
    EXPECT_EQ(1.0f, node->GetControlIn(kMode)->GetValue());
    EXPECT_TRUE(node->HasDisplayVisualisation());
    EXPECT_STREQ("Orvandel/Filter/A-SH101", node->GetDescriptorString());
    EXPECT_STREQ("VFilterSH101::ConvertMode", VFilterSH101::ConvertMode::TheClass()->Name());
    EXPECT_EQ(22, VFilterSH101::ConvertMode::Get()->EnumCount());
    node->Release();
}

TEST_F(FilterSH101, SmallSignalResponseFollowsTheLadderForEveryMode)
{
    const double rate = 44100.0;
    struct Setting
    {
        float pitch;  // octaves about 440 Hz
        float res;
        float wet;
    };
    // The last setting mixes in 30 percent dry signal, so it also tests the phase of the wet path:
    // the two add as complex numbers.
    const Setting settings[] = {{0.0f, 0.0f, 1.0f}, {2.0f, 0.5f, 1.0f}, {1.0f, 0.8f, 0.7f}};
    const double ratios[] = {0.25, 0.5, 1.0, 2.0, 4.0};
    for (const Setting& s : settings) {
        const double hz = 440.0 * std::pow(2.0, static_cast<double>(s.pitch));
        for (int mode = 0; mode < FilterFamily::kModeCount22; ++mode) {
            // A new rig for each mode keeps ringing and glides of the previous one out of the
            // measurement.
            FilterRig<VFilterSH101> rig(256);
            rig.Set(kPitch, s.pitch);
            rig.Set(kRes, s.res);
            rig.Set(kWetMix, s.wet);
            rig.Type(kDrive, "0dB");
            rig.Set(kMode, static_cast<float>(mode));
            const std::vector<double> h = rig.ImpulseResponse(32768, 0.01f);
            // The model takes the gain from the value the port really holds after the text entry,
            // not from an assumed 1.
            const double gin = GainOfAmpLog(rig.Get(kDrive));
            for (double r : ratios) {
                const double f = r * hz;
                const double want =
                    Db(std::abs(Sh101Model(f, rate, hz, s.res, gin, s.wet, FilterFamily::MixTable22()[mode].c)));
                // The tolerance widens with depth: 1 dB down to -20 dB, 3 dB down to -40 dB, then
                // only an upper limit. An expected -45 dB allows up to -35 dB, an expected -60 dB
                // up to -40 dB.
                const double got = Db(std::abs(ResponseAt(h, f, rate)));
                // Deep in a stop band or a notch the float arithmetic sets a floor.
                if (want < -40.0)
                    EXPECT_LT(got, std::max(want + 10.0, -40.0)) << "mode " << mode << " at " << f;
                else
                    EXPECT_NEAR(want, got, want < -20.0 ? 3.0 : 1.0) << "mode " << mode << " at " << f << " Hz, cutoff " << hz
                                                << " res " << s.res;
            }
        }
    }
}

TEST_F(FilterSH101, DryMixPassesTheInputUnchanged)
{
    FilterRig<VFilterSH101> rig;
    rig.Set(kWetMix, 0.0f);
    const std::vector<float> sine = moduletest::Sine(4096, 300.0f, 44100.0f, 0.7f);
    EXPECT_TRUE(filtertest::SameSamples(sine, rig.Process(sine)));
}

TEST_F(FilterSH101, FmDepthZeroNeverBendsTheCutoff)
{
    const std::vector<float> sine = moduletest::Sine(4096, 440.0f, 44100.0f, 0.1f);
    std::vector<float> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (i % 2 == 0) ? 1e20f : -3.0f;
    // The two rigs need no shared noise seed, because without a noise level the output does not
    // depend on it. One huge "ModIn" value reaching the cutoff would break the exact match.
    FilterRig<VFilterSH101> plain;
    FilterRig<VFilterSH101> bent;
    EXPECT_TRUE(filtertest::SameSamples(plain.Process(sine), bent.Process(sine, &garbage)));
}

// At full depth a constant "ModIn" m moves the cutoff by 0.996 * 48000 * m Hz.
TEST_F(FilterSH101, FullFmDepthShiftsTheCutoffLinearly)
{
    const double rate = 44100.0;
    const float m = 0.01f;
    FilterRig<VFilterSH101> rig(256);
    rig.Set(kFmDepth, 1.0f);
    rig.Set(kRes, 0.5f);
    rig.Type(kDrive, "0dB");
    rig.Set(kMode, 1.0f);
    for (float& x : rig.mod)
        x = m;
    // The rig's Process rewrites "ModIn" per block; feed it as a signal.
    std::vector<float> settle(512, 0.0f);
    std::vector<float> mods(40000, m);
    // Silence runs first so that the impulse meets a filter already settled at the shifted cutoff.
    rig.Process(settle, &mods);
    std::vector<float> impulse(32768, 0.0f);
    impulse[0] = 0.01f;
    const std::vector<float> r = rig.Process(impulse, &mods);
    std::vector<double> h(r.size());
    for (size_t i = 0; i < r.size(); ++i)
        h[i] = r[i] / 0.01;
    // With m = 0.01 the shift is 0.99609375 * 480 = 478.1 Hz, so the cutoff lands at 918.1 Hz. The
    // 48000 is fixed and does not follow the 44100 Hz rate used here.
    const double cutoff = 440.0 + (std::pow(2.0, 0.0) - 0.00390625) * 48000.0 * m;
    const double gin = GainOfAmpLog(rig.Get(kDrive));
    for (double f : {200.0, 500.0, 900.0, 1800.0}) {
        const double want = Db(std::abs(Sh101Model(f, rate, cutoff, 0.5, gin, 1.0, FilterFamily::MixTable22()[1].c)));
        EXPECT_NEAR(want, Db(std::abs(ResponseAt(h, f, rate))), 1.0) << f;
    }
}

// With the noise level absent the clock-seeded generators leave no trace:
// two nodes give the same samples.
TEST_F(FilterSH101, NoNoiseWithoutANoiseLevel)
{
    const std::vector<float> sine = moduletest::Sine(4096, 440.0f, 44100.0f, 0.2f);
    FilterRig<VFilterSH101> a;
    FilterRig<VFilterSH101> b;
    EXPECT_TRUE(filtertest::SameSamples(a.Process(sine), b.Process(sine)));
}

TEST_F(FilterSH101, DriveAtItsFloorSilencesTheWetPath)
{
    FilterRig<VFilterSH101> rig;
    rig.Set(kDrive, rig.node->GetControlIn(kDrive)->GetMin());
    const std::vector<float> out = rig.Process(moduletest::Sine(8192, 440.0f, 44100.0f, 1.0f));
    // The first 4096 samples are left out to let the start die away. A full-scale sine would show
    // through any dry share, so this also relies on the default mix being fully wet.
    EXPECT_LT(filtertest::MaxAbs(out, 4096), 1e-5);
}

// The curve is the linear model's squared level, read from the ports only.
TEST_F(FilterSH101, DisplayCurveReadsOnlyPortValues)
{
    FilterRig<VFilterSH101> rig;
    rig.Set(kPitch, 1.0f);
    rig.Set(kRes, 1.3f);
    rig.Set(kMode, 1.0f);
    VArray2<float> before(2, 200);
    VArray2<float> after(2, 200);
    // Taken before any audio runs; the equality with the second curve below shows that signal and
    // voice state do not enter the drawing.
    ASSERT_TRUE(rig.node->GetDisplayVisualisation(before, 0));
    rig.Process(moduletest::Sine(8192, 880.0f, 44100.0f, 1.0f));
    ASSERT_TRUE(rig.node->GetDisplayVisualisation(after, 0));
    const double wc = 2.0 * M_PI * 880.0;
    const double k = 4.0 * 1.3;
    int peak = 0;
    for (int j = 0; j < 200; ++j) {
        EXPECT_EQ(before(1, j), after(1, j));
        EXPECT_FLOAT_EQ(static_cast<float>(j / 200.0), before(0, j));
        // The axis is logarithmic from 20 Hz up towards 20 kHz: point 100 of 200 lies at 20 *
        // sqrt(1000), about 632 Hz.
        const double w = 2.0 * M_PI * 20.0 * std::pow(1000.0, j / 200.0);
        const cplx p = 1.0 / (1.0 + cplx(0.0, w) / wc);
        const cplx H = p * p * p * p / (1.0 + k * p * p * p * p);
        // std::norm is already the squared magnitude, so the factor 20 doubles the usual decibels:
        // a level of -12 dB is drawn as -24.
        const double v = std::min(60.0, std::max(-100.0, 20.0 * std::log10(std::norm(H))));
        EXPECT_NEAR((v + 80.0) / 120.0, before(1, j), 1e-4) << j;
        if (before(1, j) > before(1, peak))
            peak = j;
    }
    // The resonance peak lies near the cutoff.
    const double peakHz = 20.0 * std::pow(1000.0, peak / 200.0);
    // The tolerance is in octaves: 0.3 either way allows a peak from about 715 to 1083 Hz.
    EXPECT_NEAR(std::log2(880.0), std::log2(peakHz), 0.3);
    // Far above the cutoff "L4" falls below the -100 clamp: -1/6.
    EXPECT_NEAR(-1.0 / 6.0, before(1, 199), 1e-5);
    // A fresh node without song context draws from its ports as well.
    VFilterSH101* bare = VFilterSH101::New();
    // "Mode" is not set here because its default is already 1, the mode used for the first curve.
    bare->GetControlIn(kPitch)->SetValue(1.0f);
    bare->GetControlIn(kRes)->SetValue(1.3f);
    VArray2<float> third(2, 200);
    ASSERT_TRUE(bare->GetDisplayVisualisation(third, 0));
    for (int j = 0; j < 200; ++j)
        EXPECT_EQ(before(1, j), third(1, j));
    bare->Release();
}

TEST_F(FilterSH101, SelfOscillationStaysBounded)
{
    FilterRig<VFilterSH101> rig(128);
    rig.Set(kRes, 1.3f);
    rig.Set(kDrive, rig.node->GetControlIn(kDrive)->GetMax());
    std::vector<float> kick(44100 * 2, 0.0f);
    kick[0] = 1.0f;
    const std::vector<float> out = rig.Process(kick);
    ASSERT_TRUE(moduletest::AllFinite(out));
    EXPECT_LT(filtertest::MaxAbs(out), 64.0);
}

TEST_F(FilterSH101, RobustAcrossPortsRatesAndBlocks)
{
    filtertest::RobustnessSweep<VFilterSH101>(64.0);
}

TEST_F(FilterSH101, CatalogueCreatesIt)
{
    const ModuleCatalogueEntry* entry = FindModuleByClassName("VFilterSH101");
    ASSERT_NE(nullptr, entry);
    VDSPNode* node = NewModuleForType(entry->m_type);
    ASSERT_NE(nullptr, node);
    // Ties the catalogue's own port count to the node built from its type number, so the two
    // cannot drift apart unnoticed.
    EXPECT_EQ(entry->m_controlIns, node->GetControlInCount());
    node->Release();
}

} // namespace

} // namespace FilterSH101Tests_
