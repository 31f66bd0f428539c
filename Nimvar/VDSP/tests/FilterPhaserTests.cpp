#include "FilterTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/Filter/VFilterPhaser8.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace FilterPhaserTests_ {

using namespace VDSP;
using filtertest::cplx;
using filtertest::Db;
using filtertest::FilterRig;
using filtertest::ResponseAt;

namespace {

enum { kDrive, kMode, kPitch, kRes, kFreq, kDepth, kWetMix, kPM, kFM };

class FilterPhaser : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

int StagesOf(int mode)
{
    return 2 * (mode / 2 + 1);
}

double SignOf(int mode)
{
    return (mode & 1) == 0 ? 1.0 : -1.0;
}

// The allpass coefficient the mode's polynomial gives at w (single precision,
// as the phaser forms it).
double Coefficient(int mode, float w)
{
    const VFilterPhaser8::Polynomial& p = VFilterPhaser8::Polynomials()[mode];
    const float a = w * (((p.k3 * w + p.k2) * w + p.k1) * w + p.k0) - 1.0f;
    return std::min(1.0, std::max(-1.0, static_cast<double>(a)));
}

// r^2 = 1 / (1 + d) from one Newton step of the fast inverse square root.
double DryScale(double d)
{
    const float a = static_cast<float>(1.0 + d);
    uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    bits = (0xBE6A3000u - bits) >> 1;
    float r;
    std::memcpy(&r, &bits, sizeof r);
    r = 1.5f * r - 0.5f * a * r * r * r;
    return static_cast<double>(r) * r;
}

// The sweep centre (fraction of half the rate) "Pitch" asks for.
float Centre(double rate, float pitch)
{
    const float fn = static_cast<float>(2.0 / rate * 440.0) * FastPow2(pitch);
    return std::min(fn, 1.0f / 6.0f);
}

struct Setting
{
    int mode;
    float w;     // allpass position (fraction of half the rate)
    float fHp;   // smoothed centre, sets the feedback high-pass
    double res;
    double wet;
    double drive;
};

// Small-signal response: n allpasses in a loop with the high-passed, one
// frame late feedback, plus the dry path.
cplx PhaserModel(double f, double rate, const Setting& s)
{
    const double a = Coefficient(s.mode, s.w);
    const double d = std::sqrt(std::sqrt(s.res));
    const double sigma = SignOf(s.mode);
    const double q = -sigma * d;
    const double gd = 5.0 * (1.0 - s.wet) * DryScale(d);
    const double gw = 5.0 * s.wet;
    const cplx zi = filtertest::ZInv(f, rate);
    const cplx A = std::pow((a + zi) / (1.0 + a * zi), StagesOf(s.mode));
    const double c = 0.1 * static_cast<double>(s.fHp);
    const cplx hp = (1.0 - zi) / (1.0 - (1.0 - c) * zi);
    const double k = 0.2 * s.drive * s.drive * s.drive;
    return k * (gd + sigma * gw * A / (1.0 + q * zi * hp * A));
}

// Notches of the feedback-free phaser: each stage turns by (2m + 1) pi / n in
// the "+" modes and by 2 m pi / n in the "-" modes.
std::vector<double> Notches(int mode, double a, double rate)
{
    std::vector<double> result;
    const int n = StagesOf(mode);
    for (int m = 0; m < n; ++m) {
        const double turn = SignOf(mode) > 0 ? (2 * m + 1) * M_PI / n : 2 * m * M_PI / n;
        if (turn <= 0.0 || turn >= M_PI)
            continue;
        const double w = 2.0 * std::atan(std::tan(0.5 * turn) * (1.0 + a) / (1.0 - a));
        result.push_back(w * rate / (2.0 * M_PI));
    }
    return result;
}

void ExpectFollowsModel(const std::vector<double>& h, double rate, const Setting& s, const char* what)
{
    const double top = Db(std::abs(PhaserModel(0.0, rate, s)) + std::abs(PhaserModel(rate / 2.0, rate, s)));
    for (double f = 40.0; f < 0.45 * rate; f *= 1.31) {
        const double want = Db(std::abs(PhaserModel(f, rate, s)));
        const double got = Db(std::abs(ResponseAt(h, f, rate)));
        if (want < top - 30.0)
            EXPECT_LT(got, top - 20.0) << what << " mode " << s.mode << " at " << f;
        else
            EXPECT_NEAR(want, got, 0.3) << what << " mode " << s.mode << " w " << s.w << " res " << s.res << " at "
                                        << f;
    }
}

TEST_F(FilterPhaser, PortsModesAndIdentity)
{
    VFilterPhaser8* node = VFilterPhaser8::New();
    const char* names[] = {"Drive", "Mode", "Pitch", "Res", "Freq", "Depth", "WetMix", "PM", "FM"};
    const float defaults[] = {1.0f, 5.0f, 0.0f, 0.5f, 0.1f, 0.2f, 0.5f, 0.0f, 0.0f};
    const float mins[] = {0.0f, 0.0f, -3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const float maxs[] = {3.0f, 7.0f, 3.0f, 1.01f, 5.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(9, node->GetControlInCount());
    for (int i = 0; i < 9; ++i) {
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
        EXPECT_FLOAT_EQ(defaults[i], node->GetControlIn(i)->GetValue()) << names[i];
        EXPECT_FLOAT_EQ(mins[i], node->GetControlIn(i)->GetMin()) << names[i];
        EXPECT_FLOAT_EQ(maxs[i], node->GetControlIn(i)->GetMax()) << names[i];
    }
    EXPECT_EQ(VDSPPortArray::sc_amp, node->GetControlIn(kDrive)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_pitch_relative, node->GetControlIn(kPitch)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_double, node->GetControlIn(kRes)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_frequency, node->GetControlIn(kFreq)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_percentage, node->GetControlIn(kDepth)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_percentage, node->GetControlIn(kWetMix)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_double, node->GetControlIn(kPM)->GetConvert());
    EXPECT_EQ(VFilterPhaser8::ConvertMode::Get(), node->GetControlIn(kMode)->GetConvert());
    ASSERT_EQ(2, node->GetAudioInCount());
    EXPECT_STREQ("In", node->GetAudioIn(0)->Name());
    EXPECT_STREQ("ModIn", node->GetAudioIn(1)->Name());
    ASSERT_EQ(1, node->GetAudioOutCount());
    EXPECT_EQ(0, node->GetControlOutCount());
    EXPECT_STREQ("Orvandel/Filter/A-Phaser8", node->GetDescriptorString());
    EXPECT_STREQ("VFilterPhaser8", VFilterPhaser8::TheClass()->Name());
    EXPECT_STREQ("VFilterPhaser8::ConvertMode", VFilterPhaser8::ConvertMode::TheClass()->Name());
    VFilterPhaser8::ConvertMode* modes = VFilterPhaser8::ConvertMode::Get();
    const char* items[] = {"P2+", "P2-", "P4+", "P4-", "P6+", "P6-", "P8+", "P8-"};
    ASSERT_EQ(8, modes->EnumCount());
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(items[i], modes->ItemName(i));
    VFilterPhaser8* copy = node->Copy();
    EXPECT_EQ(9, copy->GetControlInCount());
    copy->Release();
    node->Release();
}

// With "Depth" 0 the allpasses sit still at the centre that "Pitch" gives:
// the notches lie where the mode's polynomial puts the stages' phase, and
// with feedback the whole response follows the loop.
TEST_F(FilterPhaser, StaticResponseFollowsTheCoefficientPolynomials)
{
    struct Case
    {
        float rate;
        float pitch;
        float res;
    };
    const Case cases[] = {{44100.0f, 0.0f, 0.0f},   {44100.0f, -2.0f, 0.0f}, {44100.0f, 2.5f, 0.0f},
                          {96000.0f, 1.0f, 0.0f},   {44100.0f, 0.0f, 0.5f},  {48000.0f, 1.5f, 0.8f},
                          {192000.0f, -1.0f, 0.3f}};
    for (const Case& c : cases) {
        for (int mode = 0; mode < VFilterPhaser8::kModeCount; ++mode) {
            FilterRig<VFilterPhaser8> rig(128, c.rate);
            rig.Set(kMode, static_cast<float>(mode));
            rig.Set(kPitch, c.pitch);
            rig.Set(kRes, c.res);
            rig.Set(kDepth, 0.0f);
            const std::vector<double> h = rig.ImpulseResponse(32768, 0.05f);
            const float w = Centre(c.rate, c.pitch);
            const Setting s = {mode, w, w, c.res, 0.5, 1.0};
            ExpectFollowsModel(h, c.rate, s, "static");
            if (c.res != 0.0f)
                continue;
            // Dry and wet paths at full strength (0.2 (gd + gw)).
            const double flat = 0.2 * (2.5 * DryScale(0.0) + 2.5);
            for (double notch : Notches(mode, Coefficient(mode, w), c.rate)) {
                if (notch < 30.0 || notch > 0.45 * c.rate)
                    continue;
                double best = notch, bestMag = 1e30;
                for (double f = 0.97 * notch; f <= 1.03 * notch; f += 0.001 * notch) {
                    const double m = std::abs(ResponseAt(h, f, c.rate));
                    if (m < bestMag) {
                        bestMag = m;
                        best = f;
                    }
                }
                EXPECT_NEAR(notch, best, 0.002 * notch) << "mode " << mode << " pitch " << c.pitch;
                EXPECT_LT(Db(bestMag), Db(flat) - 30.0) << "mode " << mode << " pitch " << c.pitch;
            }
        }
    }
}

// The LFO bends the centre by the family's modulation law with the LFO as
// the signal: w = f - l' + l + l f. Frozen at phase 0 ("Freq" 0) l = Depth,
// so the phaser sits still at f (1 + Depth).
TEST_F(FilterPhaser, FrozenLfoHoldsTheCentreRaisedByTheDepth)
{
    const double rate = 44100.0;
    for (int mode : {0, 3, 5, 6}) {
        for (float depth : {0.3f, 1.0f}) {
            FilterRig<VFilterPhaser8> rig(128);
            rig.Set(kMode, static_cast<float>(mode));
            rig.Set(kPitch, -0.5f);
            rig.Set(kRes, 0.2f);
            rig.Set(kFreq, 0.0f);
            rig.Set(kDepth, depth);
            const std::vector<double> h = rig.ImpulseResponse(32768, 0.05f);
            const float f = Centre(rate, -0.5f);
            const Setting s = {mode, f + depth * f, f, 0.2, 0.5, 1.0};
            ExpectFollowsModel(h, rate, s, "frozen");
        }
    }
}

// A slow LFO sweeps the notches: a steady tone's level at the LFO's troughs
// and crests is the static response at w = f and w = f (1 + Depth), and the
// level pattern repeats with the LFO's period.
TEST_F(FilterPhaser, LfoSweepsBetweenTheCentreAndTheRaisedCentre)
{
    const float rate = 44100.0f;
    const float lfo = 0.5f;  // one cycle in 88200 frames
    const float depth = 0.8f;
    const double tone = 1500.0;
    for (int mode : {2, 5}) {
        FilterRig<VFilterPhaser8> rig(64);
        rig.Set(kMode, static_cast<float>(mode));
        rig.Set(kPitch, 0.5f);
        rig.Set(kRes, 0.0f);
        rig.Set(kFreq, lfo);
        rig.Set(kDepth, depth);
        const int frames = 3 * 88200;
        const std::vector<float> out = rig.Process(moduletest::Sine(frames, static_cast<float>(tone), rate, 0.1f));
        const float f = Centre(rate, 0.5f);
        // Phase 0.5 (cosine at 0) after one second, phase 1 after two.
        const int window = 882;
        const Setting low = {mode, f, f, 0.0, 0.5, 1.0};
        const Setting high = {mode, f + depth * f, f, 0.0, 0.5, 1.0};
        const double atLow = moduletest::ToneMagnitude(out.data() + 44100 - window / 2, window, tone, rate);
        const double atHigh = moduletest::ToneMagnitude(out.data() + 88200 - window / 2, window, tone, rate);
        EXPECT_NEAR(Db(0.1 * std::abs(PhaserModel(tone, rate, low))), Db(atLow), 1.0) << mode;
        EXPECT_NEAR(Db(0.1 * std::abs(PhaserModel(tone, rate, high))), Db(atHigh), 1.0) << mode;
        // One LFO period later the level pattern repeats (compared as
        // amplitudes: near a notch decibels magnify every difference).
        double worst = 0.0, lo = 1e30, hi = 0.0;
        for (int start = 88200; start + window < 2 * 88200; start += 2205) {
            const double a = moduletest::ToneMagnitude(out.data() + start, window, tone, rate);
            const double b = moduletest::ToneMagnitude(out.data() + start + 88200, window, tone, rate);
            worst = std::max(worst, std::fabs(a - b));
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
        // The float phase accumulator makes the period a little uneven.
        EXPECT_LT(worst, 0.05 * hi) << mode;
        EXPECT_GT(Db(hi) - Db(lo), 6.0) << mode;
    }
}

// "WetMix" 0 leaves the dry path, 5 r^2 K with K = S(0.2 gi x): about
// 1 / (1 + d) at "Drive" 1, and a loud input clipped to +-1 before it.
TEST_F(FilterPhaser, DryPathScalesWithResonanceAndClipsLoudInput)
{
    const float rate = 44100.0f;
    for (float res : {0.0f, 0.5f, 1.01f}) {
        FilterRig<VFilterPhaser8> rig(128);
        rig.Set(kWetMix, 0.0f);
        rig.Set(kRes, res);
        const double d = std::sqrt(std::sqrt(static_cast<double>(res)));
        const std::vector<float> quiet = rig.Process(moduletest::Sine(8192, 700.0f, rate, 0.01f));
        const double level = moduletest::ToneMagnitude(quiet.data() + 4096, 4096, 700.0, rate);
        EXPECT_NEAR(0.01 * DryScale(d), level, 2e-5) << res;
        EXPECT_NEAR(1.0 / (1.0 + d), level / 0.01, 0.01) << res;
        const std::vector<float> loud = rig.Process(moduletest::Sine(8192, 50.0f, rate, 40.0f));
        EXPECT_NEAR(5.0 * DryScale(d), filtertest::MaxAbs(loud), 1e-3) << res;
    }
    // Only the wet path: the allpass chain passes every frequency at the same
    // level without feedback.
    FilterRig<VFilterPhaser8> wet(128);
    wet.Set(kWetMix, 1.0f);
    wet.Set(kRes, 0.0f);
    wet.Set(kDepth, 0.0f);
    for (float tone : {200.0f, 2000.0f, 9000.0f}) {
        const std::vector<float> out = wet.Process(moduletest::Sine(16384, tone, rate, 0.01f));
        EXPECT_NEAR(0.01, moduletest::ToneMagnitude(out.data() + 8192, 8192, tone, rate), 2e-4) << tone;
    }
}

// "PM", "FM" and "ModIn" are there for the family's layout only.
TEST_F(FilterPhaser, ModInAndModulationPortsAreNeverRead)
{
    const std::vector<float> sine = moduletest::Sine(8192, 440.0f, 44100.0f, 0.5f);
    std::vector<float> garbage(8192);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (i % 2 == 0) ? std::nanf("") : 1e30f;
    FilterRig<VFilterPhaser8> plain;
    FilterRig<VFilterPhaser8> modulated;
    modulated.Set(kPM, 1.0f);
    modulated.Set(kFM, 1.0f);
    plain.Set(kDepth, 0.7f);
    modulated.Set(kDepth, 0.7f);
    EXPECT_TRUE(filtertest::SameSamples(plain.Process(sine), modulated.Process(sine, &garbage)));
}

// A change of mode resets the voice at the start of that block: the LFO
// restarts at phase 0 and the centre at 0.1, while the dry and wet steps,
// computed from the gains before the reset, leave both gains short of their
// targets until the next block.
TEST_F(FilterPhaser, ModeChangeRestartsTheVoice)
{
    FilterRig<VFilterPhaser8> rig(128);
    auto* voice = static_cast<VFilterPhaser8::Voice*>(rig.voice);
    rig.Set(kWetMix, 1.0f);
    rig.Set(kFreq, 5.0f);
    const std::vector<float> sine = moduletest::Sine(128 * 40, 440.0f, 44100.0f, 0.3f);
    rig.Process(sine);
    EXPECT_NEAR(0.0f, voice->m_gd, 1e-5f);
    EXPECT_NEAR(5.0f, voice->m_gw, 1e-5f);
    const float phaseBefore = voice->m_phase;
    EXPECT_GT(phaseBefore, 128 * 30 * 5.0f / 44100.0f - 1.0f);
    rig.Set(kMode, 4.0f);  // "P6-" to "P6+"
    for (int i = 0; i < 128; ++i)
        rig.in[static_cast<size_t>(i)] = sine[static_cast<size_t>(i)];
    rig.RunBlock();
    // The input keeps its drive through the reset: the block is not silent.
    EXPECT_GT(moduletest::Rms(rig.out.data(), 128), 0.01);
    EXPECT_EQ(4, voice->m_mode);
    EXPECT_NEAR(128 * 5.0f / 44100.0f, voice->m_phase, 1e-5f);
    EXPECT_NEAR(0.5f, voice->m_gd, 1e-5f);
    EXPECT_NEAR(0.5f, voice->m_gw, 1e-5f);
    EXPECT_NEAR(Centre(44100.0, 0.0f), voice->m_f, 1e-6f);
    rig.RunBlock();
    EXPECT_NEAR(0.0f, voice->m_gd, 1e-5f);
    EXPECT_NEAR(5.0f, voice->m_gw, 1e-5f);
    // The same mode again changes nothing.
    const float phase = voice->m_phase;
    rig.RunBlock();
    EXPECT_NEAR(phase + 128 * 5.0f / 44100.0f, voice->m_phase, 1e-5f);
}

// The centre never passes 1/6 of half the rate: any higher "Pitch" sounds
// the same.
TEST_F(FilterPhaser, CentreStopsAtASixthOfHalfTheRate)
{
    const std::vector<float> sine = moduletest::Sine(8192, 3000.0f, 44100.0f, 0.3f);
    FilterRig<VFilterPhaser8> a;
    FilterRig<VFilterPhaser8> b;
    FilterRig<VFilterPhaser8> c;
    a.Set(kPitch, 3.0f);  // 0.1596, below the limit
    b.Set(kPitch, 3.2f);  // asks 0.183
    c.node->GetControlIn(kPitch)->SetValueExtendMinMax(5.0f);
    const std::vector<float> outB = b.Process(sine);
    EXPECT_TRUE(filtertest::SameSamples(outB, c.Process(sine)));
    EXPECT_FALSE(filtertest::SameSamples(outB, a.Process(sine)));
    EXPECT_NEAR(1.0f / 6.0f, static_cast<VFilterPhaser8::Voice*>(b.voice)->m_f, 1e-5f);
}

// A node reset leaves the voice as it is.
TEST_F(FilterPhaser, NodeResetLeavesTheVoice)
{
    FilterRig<VFilterPhaser8> rig(128);
    rig.Set(kFreq, 3.0f);
    rig.Process(moduletest::Sine(4096, 440.0f, 44100.0f, 0.3f));
    auto* voice = static_cast<VFilterPhaser8::Voice*>(rig.voice);
    const float phase = voice->m_phase;
    const float y = voice->m_yp[3];
    rig.node->Reset();
    EXPECT_EQ(phase, voice->m_phase);
    EXPECT_EQ(y, voice->m_yp[3]);
}

// The two channels' voices run in one kernel give what each gives alone, bit
// for bit: every mode, extremes of every port, a mode change on one channel
// only (the stage counts then differ for a block), both rates, short blocks.
TEST_F(FilterPhaser, TwoChannelsTogetherEqualEachAlone)
{
    struct Case
    {
        const char* what;
        float rate;
        int block;
        std::vector<std::pair<int, float>> settings;
    };
    std::vector<Case> cases;
    for (int mode = 0; mode < VFilterPhaser8::kModeCount; ++mode)
        cases.push_back({"mode", 44100.0f, 128, {{kMode, static_cast<float>(mode)}, {kDepth, 0.8f}, {kFreq, 4.0f}}});
    cases.push_back({"extremes up", 96000.0f, 37,
                     {{kMode, 7.0f}, {kDrive, 3.0f}, {kPitch, 3.0f}, {kRes, 1.01f}, {kFreq, 5.0f}, {kDepth, 1.0f},
                      {kWetMix, 1.0f}}});
    cases.push_back({"extremes down", 44100.0f, 37,
                     {{kMode, 0.0f}, {kDrive, 0.0f}, {kPitch, -3.0f}, {kRes, 0.0f}, {kFreq, 0.0f}, {kDepth, 0.0f},
                      {kWetMix, 0.0f}}});
    const std::vector<float> left = moduletest::Noise(128 * 40, 3u, 0.9f);
    const std::vector<float> right = moduletest::Sine(128 * 40, 97.0f, 44100.0f, 1.7f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilterRig<VFilterPhaser8> pairedL(c.block, c.rate), pairedR(c.block, c.rate);
        FilterRig<VFilterPhaser8> aloneL(c.block, c.rate), aloneR(c.block, c.rate);
        FilterRig<VFilterPhaser8>* rigs[4] = {&pairedL, &pairedR, &aloneL, &aloneR};
        for (FilterRig<VFilterPhaser8>* rig : rigs)
            for (const auto& setting : c.settings)
                rig->Set(setting.first, setting.second);
        const size_t blocks = left.size() / static_cast<size_t>(c.block);
        for (size_t b = 0; b < blocks; ++b) {
            if (b == blocks / 2) {
                // The right channel alone changes mode.
                pairedR.Set(kMode, 3.0f);
                aloneR.Set(kMode, 3.0f);
            }
            for (int i = 0; i < c.block; ++i) {
                const size_t k = b * static_cast<size_t>(c.block) + static_cast<size_t>(i);
                pairedL.in[static_cast<size_t>(i)] = aloneL.in[static_cast<size_t>(i)] = left[k];
                pairedR.in[static_cast<size_t>(i)] = aloneR.in[static_cast<size_t>(i)] = right[k];
            }
            bool paired = false;
            EXPECT_NO_ALLOCATION(paired = pairedL.voice->ProcessBufferPaired(*pairedR.voice, pairedL.song));
            ASSERT_TRUE(paired);
            aloneL.RunBlock();
            aloneR.RunBlock();
            for (int i = 0; i < c.block; ++i) {
                ASSERT_EQ(aloneL.out[static_cast<size_t>(i)], pairedL.out[static_cast<size_t>(i)]) << b << " " << i;
                ASSERT_EQ(aloneR.out[static_cast<size_t>(i)], pairedR.out[static_cast<size_t>(i)]) << b << " " << i;
            }
        }
    }
}

TEST_F(FilterPhaser, RobustAcrossPortsRatesAndBlocks)
{
    filtertest::RobustnessSweep<VFilterPhaser8>(40.0);
}

TEST_F(FilterPhaser, CatalogueCreatesIt)
{
    const ModuleCatalogueEntry* entry = FindModuleByClassName("VFilterPhaser8");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(13, entry->m_type);
    VDSPNode* node = NewModuleForType(entry->m_type);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(entry->m_controlIns, node->GetControlInCount());
    EXPECT_STREQ("Orvandel/Filter/A-Phaser8", node->GetDescriptorString());
    node->Release();
}

} // namespace

} // namespace FilterPhaserTests_
