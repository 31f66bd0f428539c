/*
 * These tests pin down the 22-mode ladder filter VFilterMoog4 by feeding signals through a
 * FilterRig and examining what comes out. The magnitude test compares a measured impulse response
 * with LadderModel, a linear model written out here, while other tests compare two rigs sample by
 * sample, so that a setting's effect, or lack of one, shows exactly. The rest check levels, slopes
 * and long-run behaviour, and the node's ports, names and catalogue entry. Rigs carry filter state
 * from block to block, so a fair comparison needs a fresh rig on each side.
 */
#include "FilterTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/Filter/VFilterMoog4.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace FilterMoog4Tests_ {

using namespace VDSP;
using filtertest::cplx;
using filtertest::Db;
using filtertest::FilterRig;
using filtertest::ResponseAt;

namespace {

// Control input indices. The order must match the node's port order, which PortsModesAndIdentity
// checks by name.
enum { kDrive, kMode, kFreq, kRes, kOutDrive, kPM, kFM };

class FilterMoog4 : public brontel::test::AudioThreadTest
{
protected:
    // Runs once before the first test of the suite, so the library is started before any node is
    // created.
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// The small-signal response of the ladder: every limiter replaced by its
// slope at 0, both DC blockers, the stage blend and the corrected feedback.
cplx LadderModel(double f, double rate, double cutoff, double res, double gin, double gout, const float* mix)
{
    const double a = filtertest::LimiterSlope(VAnalog::ms_otalim_tab);
    // Same ceiling as the filter: at 44.1 kHz a cutoff above 11025 Hz is modelled as 11025 Hz.
    const double fc = std::min(cutoff / rate, 0.25);
    const double F = 1.0 - std::exp(-2.0 * M_PI * fc);
    const double g = F * (0.991549 + F * (0.111105 + F * (0.393442 * F - 0.131474)));
    // The feedback amount grows with resonance: 0.5 gives 2.01, and the port's maximum of 1.2
    // gives 4.824, well inside the clamp.
    const double k = std::min(std::max(4.02 * res, 0.0), 32.0);
    const double C = ((-0.22 * F - 0.0408209) * F - 0.0635353) * F + 1.00175;
    const cplx zi = filtertest::ZInv(f, rate);
    // One stage: a one-pole low-pass whose input is 74% the current sample and 26% the previous
    // one. At 0 Hz zi is 1 and S is exactly 1, so the stages leave the pass-band level alone.
    const cplx S = a * g * (0.74 + 0.26 * zi) / (1.0 - zi + a * g * zi);
    const double c10 = 1.0 - std::exp(-2.0 * M_PI * 10.0 / rate);
    const cplx dc = filtertest::DcBlocker(f, rate, c10);
    // Closed form of the loop. The ladder input y0 is the driven input minus the output of four
    // stages, one sample late and scaled by C * k, all through a limiter slope. With no resonance
    // the denominator is 1.
    const cplx y0 = a * gin * dc / (1.0 + a * C * k * zi * S * S * S * S);
    cplx sum = static_cast<double>(mix[0]) * y0;
    cplx stage = y0;
    // mix[0] weighs the ladder input and mix[j] the signal after j stages, so mix must hold five
    // values.
    for (int j = 1; j <= 4; ++j) {
        stage *= S;
        sum += static_cast<double>(mix[j]) * stage;
    }
    return a * gout * sum * dc;
}

// Turns a log amplitude port value into a linear gain. The small offset lets the gain reach
// exactly 0 at a finite value, about -5.93; anything lower is held at 0 instead of going negative.
double GainOfAmpLog(float value)
{
    const double x = std::pow(2.0, static_cast<double>(value)) - 0.016367754;
    return std::max(x, 0.0);
}

TEST_F(FilterMoog4, PortsModesAndIdentity)
{
    VFilterMoog4* node = VFilterMoog4::New();
    const char* names[] = {"Drive", "Mode", "Freq", "Res", "OutDrive", "PM", "FM"};
    // ASSERT rather than EXPECT, since the loop below indexes seven ports.
    ASSERT_EQ(7, node->GetControlInCount());
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    ASSERT_EQ(2, node->GetAudioInCount());
    EXPECT_STREQ("In", node->GetAudioIn(0)->Name());
    EXPECT_STREQ("ModIn", node->GetAudioIn(1)->Name());
    ASSERT_EQ(1, node->GetAudioOutCount());
    EXPECT_STREQ("Out", node->GetAudioOut(0)->Name());
    EXPECT_EQ(VDSPPortArray::sc_amp_log, node->GetControlIn(kDrive)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_frequency_log, node->GetControlIn(kFreq)->GetConvert());
    EXPECT_EQ(1.0f, node->GetControlIn(kMode)->GetValue());
    EXPECT_EQ(21.0f, node->GetControlIn(kMode)->GetMax());
    EXPECT_FLOAT_EQ(1.2f, node->GetControlIn(kRes)->GetMax());
    EXPECT_STREQ("Orvandel/Filter/A-MGFX4", node->GetDescriptorString());
    EXPECT_STREQ("VFilterMoog4::ConvertMode", VFilterMoog4::ConvertMode::TheClass()->Name());
    VFilterMoog4::ConvertMode* modes = VFilterMoog4::ConvertMode::Get();
    ASSERT_EQ(22, modes->EnumCount());
    EXPECT_STREQ("L2", modes->ItemName(0));
    EXPECT_STREQ("N2P2 T", modes->ItemName(8));
    EXPECT_STREQ("N2N2B T", modes->ItemName(21));
    VFilterMoog4* copy = node->Copy();
    EXPECT_EQ(node->GetControlIn(kFreq)->GetValue(), copy->GetControlIn(kFreq)->GetValue());
    copy->Release();
    node->Release();
}

// Every mode's small-signal magnitude against the ladder's linear model, at
// several cutoffs and resonances.
TEST_F(FilterMoog4, SmallSignalResponseFollowsTheLadderForEveryMode)
{
    const double rate = 44100.0;
    struct Setting
    {
        const char* freq;
        double hz;
        float res;
    };
    // The text sets the rig's port and hz feeds the model, so both must name the same cutoff.
    const Setting settings[] = {{"500Hz", 500.0, 0.0f}, {"2kHz", 2000.0, 0.5f}, {"1kHz", 1000.0, 0.8f}};
    const double ratios[] = {0.25, 0.5, 1.0, 2.0, 4.0};
    for (const Setting& s : settings) {
        for (int mode = 0; mode < FilterFamily::kModeCount22; ++mode) {
            FilterRig<VFilterMoog4> rig(256);
            rig.Type(kFreq, s.freq);
            rig.Set(kRes, s.res);
            rig.Type(kDrive, "0dB");
            rig.Type(kOutDrive, "0dB");
            rig.Set(kMode, static_cast<float>(mode));
            // The tiny impulse keeps the limiters near their slope at 0, the only region where the
            // linear model holds.
            const std::vector<double> h = rig.ImpulseResponse(32768, 0.004f);
            // Input gain rises with resonance to offset the level the feedback takes away: at 0.5
            // the factor is 3.01.
            const double gin = GainOfAmpLog(rig.Get(kDrive)) * (1.0 + 4.02 * s.res);
            const double gout = GainOfAmpLog(rig.Get(kOutDrive));
            for (double r : ratios) {
                const double f = r * s.hz;
                const double want = Db(std::abs(
                    LadderModel(f, rate, s.hz, s.res, gin, gout, FilterFamily::MixTable22()[mode].c)));
                // Tolerance widens as the level drops: 1 dB down to -20 dB, then 3 dB down to -40
                // dB. Below that only an upper limit applies: an expected -45 dB must stay under
                // -35 dB, an expected -60 dB under -40 dB.
                const double got = Db(std::abs(ResponseAt(h, f, rate)));
                // Deep in a stop band or a notch the float arithmetic sets a floor.
                if (want < -40.0)
                    EXPECT_LT(got, std::max(want + 10.0, -40.0)) << "mode " << mode << " at " << f << " Hz, cutoff " << s.hz;
                else
                    EXPECT_NEAR(want, got, want < -20.0 ? 3.0 : 1.0) << "mode " << mode << " at " << f << " Hz, cutoff " << s.hz
                                                << " res " << s.res;
            }
        }
    }
}

TEST_F(FilterMoog4, LowAndHighPassSlopes)
{
    struct Case
    {
        int mode;
        double f1, f2;  // an octave apart, on the stop-band side
        double dbPerOctave;
    };
    // Cutoff 1 kHz: L2/L4 fall above, H2/H4 rise below (two octaves from the
    // cutoff, where the slopes have nearly reached their order).
    const Case cases[] = {{0, 4000.0, 8000.0, -12.0}, {1, 4000.0, 8000.0, -24.0}, {4, 125.0, 250.0, 12.0},
                          {5, 250.0, 500.0, 24.0}};
    for (const Case& c : cases) {
        FilterRig<VFilterMoog4> rig(256);
        rig.Type(kFreq, "1kHz");
        rig.Set(kRes, 0.0f);
        rig.Set(kMode, static_cast<float>(c.mode));
        const std::vector<double> h = rig.ImpulseResponse(32768, 0.004f);
        // The two points are an octave apart, so the difference is already in dB per octave, and
        // any constant drive gain cancels out.
        const double slope = Db(std::abs(ResponseAt(h, c.f2, 44100.0))) - Db(std::abs(ResponseAt(h, c.f1, 44100.0)));
        EXPECT_NEAR(c.dbPerOctave, slope, 4.0) << "mode " << c.mode;
    }
}

TEST_F(FilterMoog4, ModeValuesRoundAndClamp)
{
    struct Case
    {
        float value;
        int item;
    };
    // Halves round up (0.5 selects item 1), and values outside 0 to 21 land on the nearest end.
    const Case cases[] = {{-3.0f, 0}, {0.49f, 0}, {0.5f, 1}, {7.6f, 8}, {21.0f, 21}, {40.0f, 21}};
    const std::vector<float> noise = [] {
        std::vector<float> s(4096);
        uint32_t r = 1;
        for (float& x : s) {
            // Fixed-seed generator relying on unsigned wraparound, so every run sees the same
            // noise. The top 24 bits fit a float exactly, giving samples within +-0.005.
            r = r * 196314163u + 907633515u;
            x = 0.01f * (static_cast<float>(r >> 8) / 16777216.0f - 0.5f);
        }
        return s;
    }();
    for (const Case& c : cases) {
        FilterRig<VFilterMoog4> a;
        FilterRig<VFilterMoog4> b;
        a.Set(kMode, c.value);
        b.Set(kMode, static_cast<float>(c.item));
        EXPECT_TRUE(filtertest::SameSamples(a.Process(noise), b.Process(noise))) << c.value;
    }
}

// Above a quarter of the sample rate the cutoff stops moving.
TEST_F(FilterMoog4, CutoffClampsAtAQuarterOfTheRate)
{
    const std::vector<float> sine = moduletest::Sine(8192, 3000.0f, 44100.0f, 0.01f);
    FilterRig<VFilterMoog4> top;
    FilterRig<VFilterMoog4> quarter;
    // The control case: 9 kHz lies under the 11025 Hz limit and must sound different, which shows
    // the sine can reveal a cutoff change.
    FilterRig<VFilterMoog4> below;
    top.Type(kFreq, "16kHz");
    quarter.Type(kFreq, "12kHz");
    below.Type(kFreq, "9kHz");
    const std::vector<float> a = top.Process(sine);
    EXPECT_TRUE(filtertest::SameSamples(a, quarter.Process(sine)));
    EXPECT_FALSE(filtertest::SameSamples(a, below.Process(sine)));
}

TEST_F(FilterMoog4, ModulationInputsAreNeverRead)
{
    const std::vector<float> sine = moduletest::Sine(4096, 440.0f, 44100.0f, 0.3f);
    std::vector<float> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (i % 3 == 0) ? 1e30f : -7.0f * static_cast<float>(i % 17);
    FilterRig<VFilterMoog4> plain;
    FilterRig<VFilterMoog4> bent;
    // Both modulation amounts are turned up, so that any use of the ModIn garbage would reach the
    // output.
    bent.Set(kPM, 1.0f);
    bent.Set(kFM, 1.0f);
    EXPECT_TRUE(filtertest::SameSamples(plain.Process(sine), bent.Process(sine, &garbage)));
}

TEST_F(FilterMoog4, ConstantInputDecaysThroughTheDcBlockers)
{
    FilterRig<VFilterMoog4> rig(128);
    rig.Type(kFreq, "2kHz");
    rig.Type(kDrive, "0dB");
    std::vector<float> dc(44100 * 2, 0.2f);
    const std::vector<float> out = rig.Process(dc);
    // The onset must get through first; otherwise a silent filter would pass the decay check.
    EXPECT_GT(filtertest::MaxAbs(out), 0.02);
    // The 10 Hz blockers: after 1.5 s (about 94 time constants) nothing is left.
    EXPECT_LT(filtertest::MaxAbs(out, 44100 * 3 / 2), 1e-4);
}

TEST_F(FilterMoog4, DriveAtItsFloorSilencesTheOutput)
{
    FilterRig<VFilterMoog4> rig;
    rig.Type(kDrive, "-oodB");
    const std::vector<float> out = rig.Process(moduletest::Sine(8192, 440.0f, 44100.0f, 1.0f));
    // Only the second half is checked, so a start-up transient does not count.
    EXPECT_LT(filtertest::MaxAbs(out, 4096), 1e-5);
}

TEST_F(FilterMoog4, FirstBlockFadesIn)
{
    // The block is as long as the signal, so the whole run is a single block and its first and
    // last 256 samples can be compared.
    FilterRig<VFilterMoog4> rig(4096);
    rig.Type(kFreq, "8kHz");
    rig.Set(kRes, 0.0f);
    const std::vector<float> out = rig.Process(moduletest::Sine(4096, 1000.0f, 44100.0f, 0.5f));
    EXPECT_LT(moduletest::Rms(out.data(), 256), 0.2 * moduletest::Rms(out.data() + 3840, 256));
}

TEST_F(FilterMoog4, SelfOscillationStaysBounded)
{
    FilterRig<VFilterMoog4> rig(128);
    rig.Type(kFreq, "1kHz");
    rig.Set(kRes, 1.2f);
    rig.Type(kDrive, "24dB");
    rig.Type(kOutDrive, "24dB");
    std::vector<float> kick(44100 * 2, 0.0f);
    // The input is zero after this one sample, so whatever sounds in the second second is
    // sustained by the feedback alone.
    kick[0] = 1.0f;
    const std::vector<float> out = rig.Process(kick);
    ASSERT_TRUE(moduletest::AllFinite(out));
    EXPECT_LT(filtertest::MaxAbs(out), 4.0);
    // It keeps ringing on its own.
    EXPECT_GT(moduletest::Rms(out.data() + 44100, 44100), 1e-3);
}

TEST_F(FilterMoog4, RobustAcrossPortsRatesAndBlocks)
{
    filtertest::RobustnessSweep<VFilterMoog4>(8.0);
}

TEST_F(FilterMoog4, CatalogueCreatesIt)
{
    const ModuleCatalogueEntry* entry = FindModuleByClassName("VFilterMoog4");
    ASSERT_NE(nullptr, entry);
    VDSPNode* node = NewModuleForType(entry->m_type);
    ASSERT_NE(nullptr, node);
    // The catalogue stores its own port count, so adding or removing a control input means
    // updating the entry too.
    EXPECT_EQ(entry->m_controlIns, node->GetControlInCount());
    EXPECT_STREQ("Orvandel/Filter/A-MGFX4", node->GetDescriptorString());
    node->Release();
}

} // namespace

} // namespace FilterMoog4Tests_
