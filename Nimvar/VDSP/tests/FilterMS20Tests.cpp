#include "FilterTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/Filter/VFilterMS20.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace FilterMS20Tests_ {

using namespace VDSP;
using filtertest::cplx;
using filtertest::Db;
using filtertest::FilterRig;
using filtertest::ResponseAt;

namespace {

enum { kDrive, kMode, kPitch, kRes, kOutDrive, kPM, kFM };
enum { kL2, kH2, kB2, kN2 };

class FilterMS20 : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// Where the driven input enters the two integrators and whether it reaches
// the output, per mode.
struct ModeTerms
{
    double a1, a2, b;
};
const ModeTerms kTerms[4] = {{1, 0, 0}, {0, -1, 1}, {1, -1, 0}, {1, -1, 1}};

// The cutoff coefficient: four terms of -ln(1 - h), capped at 1.
double CutoffCoefficient(double hz, double rate)
{
    const double e = std::min(hz / rate, 1.0);
    const double h = 1.0 - std::exp(-2.0 * M_PI * e);
    return std::min(1.0, h + h * h / 2.0 + h * h * h / 3.0 + h * h * h * h / 4.0);
}

// Small-signal model: every limiter replaced by its slope at 0 (the diode's
// two sides averaged), the two integrators with the blended diode feedback,
// and the output blocker.
cplx Ms20Model(double f, double rate, double cutoff, double res, double gin, double gout, int mode)
{
    const int c = VAnalog::kCentre;
    const double D = 16.0 * (static_cast<double>(VAnalog::ms_diodelim_tab[c + 1]) - VAnalog::ms_diodelim_tab[c - 1]);
    const double T = filtertest::LimiterSlope(VAnalog::ms_tanhlim_tab);
    const double O = filtertest::LimiterSlope(VAnalog::ms_otalim_tab);
    const double G = T * CutoffCoefficient(cutoff, rate);
    const double k = std::min(2.0 * std::sqrt(std::max(res, 0.0)), 16.0);
    const double m = std::min(k / 4.0, 1.0);
    const ModeTerms& t = kTerms[mode];
    const cplx q = filtertest::ZInv(f, rate);
    const cplx P = 1.0 - q + G * q;
    // s1 P = G (a1 xd - k D q (m + (1 - m) q) s2); s2 P = G (a2 xd + k D q s2 + s1)
    const cplx den = P * P - G * k * D * q * P + G * G * k * D * q * (m + (1.0 - m) * q);
    const cplx s2 = G * (t.a2 * P + G * t.a1) / den;
    const double c10 = 1.0 - std::exp(-2.0 * M_PI * 10.0 / rate);
    return O * gout * gin * (t.b + D * q * s2) * filtertest::DcBlocker(f, rate, c10);
}

TEST_F(FilterMS20, PortsModesAndIdentity)
{
    VFilterMS20* node = VFilterMS20::New();
    const char* names[] = {"Drive", "Mode", "Pitch", "Res", "OutDrive", "PM", "FM"};
    ASSERT_EQ(7, node->GetControlInCount());
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    ASSERT_EQ(2, node->GetAudioInCount());
    EXPECT_STREQ("In", node->GetAudioIn(0)->Name());
    EXPECT_STREQ("ModIn", node->GetAudioIn(1)->Name());
    ASSERT_EQ(1, node->GetAudioOutCount());
    EXPECT_STREQ("Out", node->GetAudioOut(0)->Name());
    EXPECT_EQ(0, node->GetControlOutCount());
    EXPECT_EQ(VDSPPortArray::sc_amp, node->GetControlIn(kDrive)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_pitch_relative, node->GetControlIn(kPitch)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_double, node->GetControlIn(kRes)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_amp, node->GetControlIn(kOutDrive)->GetConvert());
    struct Range
    {
        int port;
        float def, lo, hi;
    };
    const Range ranges[] = {{kDrive, 1.0f, 0.5f, 2.0f},   {kMode, 0.0f, 0.0f, 3.0f}, {kPitch, 0.0f, -6.0f, 6.0f},
                            {kRes, 0.5f, 0.0f, 1.2f},     {kOutDrive, 1.0f, 0.5f, 2.0f}, {kPM, 0.0f, 0.0f, 1.0f},
                            {kFM, 0.0f, 0.0f, 1.0f}};
    for (const Range& r : ranges) {
        EXPECT_FLOAT_EQ(r.def, node->GetControlIn(r.port)->GetValue()) << r.port;
        EXPECT_FLOAT_EQ(r.lo, node->GetControlIn(r.port)->GetMin()) << r.port;
        EXPECT_FLOAT_EQ(r.hi, node->GetControlIn(r.port)->GetMax()) << r.port;
    }
    EXPECT_STREQ("Orvandel/Filter/A-MS20", node->GetDescriptorString());
    EXPECT_STREQ("VFilterMS20", VFilterMS20::TheClass()->Name());
    EXPECT_STREQ("VFilterMS20::ConvertMode", VFilterMS20::ConvertMode::TheClass()->Name());
    VFilterMS20::ConvertMode* modes = VFilterMS20::ConvertMode::Get();
    EXPECT_EQ(modes, node->GetControlIn(kMode)->GetConvert());
    ASSERT_EQ(4, modes->EnumCount());
    const char* items[] = {"L2", "H2", "B2", "N2"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(items[i], modes->ItemName(i));
    node->GetControlIn(kPitch)->SetValue(2.5f);
    VFilterMS20* copy = node->Copy();
    EXPECT_EQ(2.5f, copy->GetControlIn(kPitch)->GetValue());
    copy->Release();
    node->Release();
}

// Every mode's small-signal response against the linearised circuit, over
// cutoffs, resonances, drive settings and two rates. The gains show in the
// level: "Drive" d gives 0.5 d^3 in, "OutDrive" o gives 2 o^3 out.
TEST_F(FilterMS20, SmallSignalResponseFollowsTheCircuitForEveryMode)
{
    struct Setting
    {
        float rate;
        float pitch;
        float res;
        float drive;
        float outDrive;
    };
    const Setting settings[] = {{44100.0f, 0.0f, 0.0f, 1.0f, 1.0f},  {44100.0f, 2.0f, 0.5f, 2.0f, 0.5f},
                                {44100.0f, -3.0f, 0.8f, 0.5f, 2.0f}, {44100.0f, 1.0f, 0.25f, 1.0f, 1.0f},
                                {44100.0f, -6.0f, 0.5f, 1.0f, 1.0f}, {96000.0f, 3.0f, 0.8f, 1.0f, 1.0f}};
    const double ratios[] = {0.25, 0.5, 0.9, 1.0, 1.1, 2.0, 4.0};
    for (const Setting& s : settings) {
        const double hz = 440.0 * std::pow(2.0, static_cast<double>(s.pitch));
        for (int mode = 0; mode < 4; ++mode) {
            FilterRig<VFilterMS20> rig(256, s.rate);
            rig.Set(kPitch, s.pitch);
            rig.Set(kRes, s.res);
            rig.Set(kDrive, s.drive);
            rig.Set(kOutDrive, s.outDrive);
            rig.Set(kMode, static_cast<float>(mode));
            const std::vector<double> h = rig.ImpulseResponse(65536, 0.004f);
            const double gin = 0.5 * std::pow(s.drive, 3.0);
            const double gout = 2.0 * std::pow(s.outDrive, 3.0);
            for (double r : ratios) {
                const double f = r * hz;
                const double want = Db(std::abs(Ms20Model(f, s.rate, hz, s.res, gin, gout, mode)));
                const double got = Db(std::abs(ResponseAt(h, f, s.rate)));
                // Deep in a stop band or a notch the float arithmetic sets a floor.
                if (want < -40.0) {
                    EXPECT_LT(got, std::max(want + 10.0, -40.0)) << "mode " << mode << " at " << f;
                } else {
                    EXPECT_NEAR(want, got, want < -20.0 ? 3.0 : 0.5)
                        << "mode " << mode << " at " << f << " Hz, cutoff " << hz << " res " << s.res << " rate "
                        << s.rate;
                }
            }
        }
    }
}

// The resonance peak sits at the cutoff, 440 Hz times 2^Pitch, at any rate,
// and grows with "Res".
TEST_F(FilterMS20, ResonancePeakSitsAtTheCutoff)
{
    struct Case
    {
        float rate;
        float pitch;
    };
    const Case cases[] = {{44100.0f, 0.0f}, {44100.0f, 2.0f}, {48000.0f, 1.0f}, {192000.0f, 3.0f}};
    for (const Case& c : cases) {
        const double hz = 440.0 * std::pow(2.0, static_cast<double>(c.pitch));
        double lastPeak = 0.0;
        for (float res : {0.3f, 0.6f, 0.9f}) {
            FilterRig<VFilterMS20> rig(256, c.rate);
            rig.Set(kPitch, c.pitch);
            rig.Set(kRes, res);
            const std::vector<double> h = rig.ImpulseResponse(16384, 0.004f);
            double best = 0.0, bestMag = 0.0;
            for (double f = 0.5 * hz; f <= 2.0 * hz; f *= 1.005) {
                const double mag = std::abs(ResponseAt(h, f, c.rate));
                if (mag > bestMag) {
                    bestMag = mag;
                    best = f;
                }
            }
            // "Res" 0.9 leaves a clear peak right at the cutoff.
            if (res > 0.8f) {
                EXPECT_NEAR(hz, best, 0.06 * hz) << "rate " << c.rate << " pitch " << c.pitch;
            }
            EXPECT_GT(bestMag, lastPeak) << "res " << res;
            lastPeak = bestMag;
        }
        // Passband level (a tenth of the cutoff) is the plain gain: 0.5 in, 2 out.
        FilterRig<VFilterMS20> rig(256, c.rate);
        rig.Set(kPitch, c.pitch);
        rig.Set(kRes, 0.9f);
        const std::vector<double> h = rig.ImpulseResponse(16384, 0.004f);
        EXPECT_GT(lastPeak, 10.0 * std::abs(ResponseAt(h, 0.1 * hz, c.rate)));
        EXPECT_NEAR(0.0, Db(std::abs(ResponseAt(h, 0.1 * hz, c.rate))), 1.0);
    }
}

// Slopes away from a 440 Hz cutoff without resonance: the low-pass falls by
// 12 dB an octave, the band-pass by 6 on each side, and the high-pass rises
// by only 6 (its numerator keeps a first-order term).
TEST_F(FilterMS20, SlopesPerMode)
{
    struct Case
    {
        int mode;
        double f1, f2;  // an octave apart
        double dbPerOctave;
    };
    const Case cases[] = {{kL2, 2640.0, 5280.0, -12.0}, {kB2, 2640.0, 5280.0, -6.0}, {kB2, 55.0, 110.0, 6.0},
                          {kH2, 55.0, 110.0, 6.0}};
    for (const Case& c : cases) {
        FilterRig<VFilterMS20> rig(256);
        rig.Set(kRes, 0.0f);
        rig.Set(kMode, static_cast<float>(c.mode));
        const std::vector<double> h = rig.ImpulseResponse(65536, 0.004f);
        const double slope = Db(std::abs(ResponseAt(h, c.f2, 44100.0))) - Db(std::abs(ResponseAt(h, c.f1, 44100.0)));
        EXPECT_NEAR(c.dbPerOctave, slope, 1.5) << "mode " << c.mode << " from " << c.f1;
    }
    // The notch: with k = 1 the feedback cancels at the cutoff.
    FilterRig<VFilterMS20> rig(256);
    rig.Set(kRes, 0.25f);
    rig.Set(kMode, static_cast<float>(kN2));
    const std::vector<double> h = rig.ImpulseResponse(65536, 0.004f);
    double deepest = 1e9;
    for (double f = 300.0; f <= 600.0; f += 1.0)
        deepest = std::min(deepest, Db(std::abs(ResponseAt(h, f, 44100.0))));
    EXPECT_LT(deepest, -30.0);
    EXPECT_NEAR(0.0, Db(std::abs(ResponseAt(h, 55.0, 44100.0))), 1.0);
    EXPECT_NEAR(0.0, Db(std::abs(ResponseAt(h, 3520.0, 44100.0))), 1.0);
}

TEST_F(FilterMS20, ModeValuesRoundAndClamp)
{
    struct Case
    {
        float value;
        int item;
    };
    const Case cases[] = {{-3.0f, kL2}, {0.49f, kL2}, {0.5f, kH2}, {2.49f, kB2}, {2.5f, kN2}, {9.0f, kN2}};
    const std::vector<float> noise = moduletest::Noise(4096, 7u, 0.05f);
    for (const Case& c : cases) {
        FilterRig<VFilterMS20> a;
        FilterRig<VFilterMS20> b;
        a.Set(kMode, c.value);
        b.Set(kMode, static_cast<float>(c.item));
        EXPECT_TRUE(filtertest::SameSamples(a.Process(noise), b.Process(noise))) << c.value;
    }
}

// The cutoff coefficient stops at 1, near 7 kHz at 44.1 kHz.
TEST_F(FilterMS20, CutoffCoefficientSaturates)
{
    const std::vector<float> sine = moduletest::Sine(8192, 3000.0f, 44100.0f, 0.1f);
    FilterRig<VFilterMS20> top;
    FilterRig<VFilterMS20> high;
    FilterRig<VFilterMS20> below;
    top.Set(kPitch, 6.0f);    // 28160 Hz asked
    high.Set(kPitch, 4.2f);   // about 8.1 kHz
    below.Set(kPitch, 3.8f);  // about 6.1 kHz
    const std::vector<float> a = top.Process(sine);
    const std::vector<float> b = high.Process(sine);
    const std::vector<float> c = below.Process(sine);
    // The branch-free cap may land an ulp below 1 for one and not the other.
    double same = 0.0, apart = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        same = std::max(same, static_cast<double>(std::fabs(a[i] - b[i])));
        apart = std::max(apart, static_cast<double>(std::fabs(a[i] - c[i])));
    }
    EXPECT_LT(same, 1e-6);
    EXPECT_GT(apart, 1e-3);
}

// A "Res" pushed below its range reads as no resonance (its square root
// would otherwise be NaN and freeze the integrators).
TEST_F(FilterMS20, NegativeResonanceReadsAsNone)
{
    const std::vector<float> noise = moduletest::Noise(4096, 3u, 0.2f);
    FilterRig<VFilterMS20> none;
    FilterRig<VFilterMS20> below;
    none.Set(kRes, 0.0f);
    below.Set(kRes, -0.5f);
    const std::vector<float> out = below.Process(noise);
    EXPECT_TRUE(filtertest::SameSamples(none.Process(noise), out));
    EXPECT_GT(moduletest::Rms(out), 0.01);
}

TEST_F(FilterMS20, ModulationInputsAreNeverRead)
{
    const std::vector<float> sine = moduletest::Sine(4096, 440.0f, 44100.0f, 0.3f);
    std::vector<float> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (i % 3 == 0) ? 1e30f : -7.0f * static_cast<float>(i % 17);
    for (int mode = 0; mode < 4; ++mode) {
        FilterRig<VFilterMS20> plain;
        FilterRig<VFilterMS20> bent;
        plain.Set(kMode, static_cast<float>(mode));
        bent.Set(kMode, static_cast<float>(mode));
        bent.Set(kPM, 1.0f);
        bent.Set(kFM, 1.0f);
        EXPECT_TRUE(filtertest::SameSamples(plain.Process(sine), bent.Process(sine, &garbage))) << mode;
    }
}

TEST_F(FilterMS20, ConstantInputDecaysThroughTheDcBlocker)
{
    for (int mode = 0; mode < 4; ++mode) {
        FilterRig<VFilterMS20> rig(128);
        rig.Set(kMode, static_cast<float>(mode));
        rig.Set(kDrive, 2.0f);
        std::vector<float> dc(44100 * 2, 0.2f);
        const std::vector<float> out = rig.Process(dc);
        EXPECT_GT(filtertest::MaxAbs(out), 0.01) << mode;
        // 10 Hz: after 1.5 s (about 94 time constants) nothing is left.
        EXPECT_LT(filtertest::MaxAbs(out, 44100 * 3 / 2), 1e-4) << mode;
    }
}

TEST_F(FilterMS20, FirstBlockFadesIn)
{
    FilterRig<VFilterMS20> rig(4096);
    rig.Set(kPitch, 3.0f);
    rig.Set(kRes, 0.0f);
    const std::vector<float> out = rig.Process(moduletest::Sine(4096, 300.0f, 44100.0f, 0.5f));
    EXPECT_LT(moduletest::Rms(out.data(), 256), 0.2 * moduletest::Rms(out.data() + 3840, 256));
}

// Above "Res" 1 the loop gain passes 2 and the filter sings on its own; the
// diode keeps the swing bounded.
TEST_F(FilterMS20, SelfOscillationStaysBounded)
{
    for (int mode = 0; mode < 4; ++mode) {
        FilterRig<VFilterMS20> rig(128);
        rig.Set(kMode, static_cast<float>(mode));
        rig.Set(kRes, 1.2f);
        rig.Set(kDrive, 2.0f);
        rig.Set(kOutDrive, 2.0f);
        std::vector<float> kick(44100 * 2, 0.0f);
        kick[0] = 1.0f;
        const std::vector<float> out = rig.Process(kick);
        ASSERT_TRUE(moduletest::AllFinite(out)) << mode;
        EXPECT_LT(filtertest::MaxAbs(out), 8.0) << mode;
        EXPECT_GT(moduletest::Rms(out.data() + 44100, 44100), 0.1) << mode;
        const double peak = moduletest::PeakFrequency(out.data() + 44100, 8192, 44100.0, 200.0, 900.0, 2.0);
        EXPECT_NEAR(440.0, peak, 80.0) << mode;
    }
}

TEST_F(FilterMS20, RobustAcrossPortsRatesAndBlocks)
{
    filtertest::RobustnessSweep<VFilterMS20>(8.0);
}

TEST_F(FilterMS20, CatalogueCreatesIt)
{
    const ModuleCatalogueEntry* entry = FindModuleByClassName("VFilterMS20");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(24, entry->m_type);
    VDSPNode* node = NewModuleForType(entry->m_type);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(entry->m_controlIns, node->GetControlInCount());
    EXPECT_STREQ("Orvandel/Filter/A-MS20", node->GetDescriptorString());
    node->Release();
}

} // namespace

} // namespace FilterMS20Tests_
