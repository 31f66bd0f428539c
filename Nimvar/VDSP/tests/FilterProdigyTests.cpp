#include "FilterTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/Filter/VFilterMoogProdigy.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace FilterProdigyTests_ {

using namespace VDSP;
using filtertest::cplx;
using filtertest::Db;
using filtertest::FilterRig;

namespace {

enum { kDrive, kMode, kPitch, kRes, kOutDrive, kPM, kFM };

using Rig = FilterRig<VFilterMoogProdigy>;

class FilterProdigy : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

VFilterMoogProdigy::Voice& VoiceOf(Rig& rig)
{
    return *static_cast<VFilterMoogProdigy::Voice*>(rig.voice);
}

// The noise is seeded from the clock; twins share one seed so that their
// outputs differ only by what the test feeds them.
void Twin(Rig& a, Rig& b)
{
    VoiceOf(b).m_rand.m_state = VoiceOf(a).m_rand.m_state;
}

// One control port value.
struct PortValue
{
    int index;
    float value;
};

// Magnitude of one frequency in a stretch of samples under a Hann window,
// scaled so that a sine of amplitude a reads a; phasors by recurrence.
double ToneLevel(const float* samples, int frames, double frequency, double rate)
{
    const cplx step = std::polar(1.0, -2.0 * M_PI * frequency / rate);
    const cplx winStep = std::polar(1.0, 2.0 * M_PI / frames);
    cplx phasor(1.0, 0.0), win(1.0, 0.0), sum(0.0, 0.0);
    for (int i = 0; i < frames; ++i) {
        sum += (0.5 - 0.5 * win.real()) * static_cast<double>(samples[i]) * phasor;
        phasor *= step;
        win *= winStep;
    }
    return frames > 0 ? 4.0 * std::abs(sum) / frames : 0.0;
}

// Small-signal gains (output over input tone amplitude) at several
// frequencies at once, measured on a sum of quiet tones after a quarter
// second of settling. The limiter bias leaves a constant at the output that
// the blocker takes a while to remove, and float rounding leaves it a few
// ulps short of zero, so the measurement stays clear of DC.
class ToneProbe
{
public:
    ToneProbe(const std::vector<double>& freqs, float rate = 44100.0f, float amplitude = 0.0003f)
        : m_freqs(freqs), m_rate(rate), m_amplitude(amplitude), m_settle(static_cast<int>(rate) / 4),
          m_window(8192 * static_cast<int>(rate / 44100.0f + 0.5f)), m_tones(static_cast<size_t>(m_settle + m_window))
    {
        for (size_t i = 0; i < m_tones.size(); ++i) {
            double sum = 0.0;
            for (double f : freqs)
                sum += std::sin(2.0 * M_PI * f * static_cast<double>(i) / rate);
            m_tones[i] = static_cast<float>(amplitude * sum);
        }
    }

    // modIn (optional) feeds "ModIn" over the whole run.
    std::vector<double> Gains(const std::vector<PortValue>& ports, float inputScale = 1.0f,
                              const std::function<float(int)>& modIn = std::function<float(int)>()) const
    {
        Rig rig(256, m_rate);
        for (const PortValue& p : ports)
            rig.Set(p.index, p.value);
        std::vector<float> signal = m_tones;
        std::vector<float> mod(signal.size(), 0.0f);
        for (size_t i = 0; i < signal.size(); ++i) {
            signal[i] *= inputScale;
            if (modIn)
                mod[i] = modIn(static_cast<int>(i));
        }
        const std::vector<float> out = rig.Process(signal, &mod);
        std::vector<double> gains;
        for (double f : m_freqs)
            gains.push_back(ToneLevel(out.data() + m_settle, m_window, f, m_rate) / (m_amplitude * inputScale));
        return gains;
    }

private:
    std::vector<double> m_freqs;
    float m_rate;
    float m_amplitude;
    int m_settle;
    int m_window;
    std::vector<float> m_tones;
};

// Small-signal model: each limiter replaced by its slope about the bias,
// both blockers, the stage blend and the feedback from the raw last stage
// with its 65 Hz correction.
cplx ProdigyModel(double f, double rate, double cutoff, double res, double gin, double gout, const float* mix)
{
    const double ao = filtertest::LimiterSlope(VAnalog::ms_otalim_tab);
    const double am = filtertest::LimiterSlope(VAnalog::ms_mooglim_tab);
    const double fc = std::min(cutoff / rate, 0.25);
    const double F = 1.0 - std::exp(-2.0 * M_PI * fc);
    const double g = F * (0.991549 + F * (0.111105 + F * (0.393442 * F - 0.131474)));
    const double k = std::min(std::max(4.08 * res, 0.0), 32.0);
    const double C = 1.00175 + F * (-0.0635353 + F * (-0.0808209 - 0.28608 * F));
    const cplx zi = filtertest::ZInv(f, rate);
    const cplx blend = 0.74 * g + 0.26 * g * zi;
    const cplx H = am * blend / (1.0 - zi + am * g * zi);   // stages 1 to 3
    const cplx H4 = ao * blend / (1.0 - zi + ao * g * zi);  // stage 4
    const double c10 = 1.0 - std::exp(-2.0 * M_PI * 10.0 / rate);
    const double c65 = 1.0 - std::exp(-2.0 * M_PI * 65.0 / rate);
    const cplx dc = filtertest::DcBlocker(f, rate, c10);
    // s4 over u, and the feedback path 2 s4[n-1] - lp65(s4)[n-1].
    const cplx s4 = H * H * H * H4;
    const cplx R = 2.0 * zi - c65 * zi * zi / (1.0 - (1.0 - c65) * zi);
    const cplx u = gin * dc / (1.0 + 0.5 * k * C * R * s4);
    const cplx taps[5] = {ao * u, ao * H * u, ao * H * H * u, ao * H * H * H * u, ao * H * H * H * H4 * u};
    cplx sum(0.0, 0.0);
    for (int j = 0; j < 5; ++j)
        sum += static_cast<double>(mix[j]) * taps[j];
    return ao * gout * sum * dc;
}

double CubeGain(double scale, float drive)
{
    return scale * drive * drive * drive;
}

TEST_F(FilterProdigy, PortsModesAndIdentity)
{
    VFilterMoogProdigy* node = VFilterMoogProdigy::New();
    const char* names[] = {"Drive", "Mode", "Pitch", "Res", "OutDrive", "PM", "FM"};
    const float defaults[] = {1.0f, 3.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f};
    const float mins[] = {0.5f, 0.0f, -6.0f, 0.0f, 0.5f, 0.0f, 0.0f};
    const float maxs[] = {2.0f, 23.0f, 6.0f, 1.2f, 2.0f, 1.0f, 1.0f};
    ASSERT_EQ(7, node->GetControlInCount());
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
        EXPECT_EQ(defaults[i], node->GetControlIn(i)->GetValue()) << names[i];
        EXPECT_EQ(mins[i], node->GetControlIn(i)->GetMin()) << names[i];
        EXPECT_EQ(maxs[i], node->GetControlIn(i)->GetMax()) << names[i];
    }
    ASSERT_EQ(2, node->GetAudioInCount());
    EXPECT_STREQ("In", node->GetAudioIn(0)->Name());
    EXPECT_STREQ("ModIn", node->GetAudioIn(1)->Name());
    ASSERT_EQ(1, node->GetAudioOutCount());
    EXPECT_STREQ("Out", node->GetAudioOut(0)->Name());
    EXPECT_EQ(0, node->GetControlOutCount());
    EXPECT_EQ(VDSPPortArray::sc_amp, node->GetControlIn(kDrive)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_amp, node->GetControlIn(kOutDrive)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_pitch_relative, node->GetControlIn(kPitch)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_double, node->GetControlIn(kRes)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_double, node->GetControlIn(kFM)->GetConvert());
    EXPECT_EQ(VFilterMoogProdigy::ConvertMode::Get(), node->GetControlIn(kMode)->GetConvert());
    EXPECT_STREQ("Orvandel/Filter/A-Prodigy", node->GetDescriptorString());
    EXPECT_STREQ("VFilterMoogProdigy", node->ClassName());
    EXPECT_STREQ("VFilterMoogProdigy::ConvertMode", VFilterMoogProdigy::ConvertMode::TheClass()->Name());
    VFilterMoogProdigy::ConvertMode* modes = VFilterMoogProdigy::ConvertMode::Get();
    EXPECT_EQ(modes, VFilterMoogProdigy::ConvertMode::s_ConvertMode);
    ASSERT_EQ(24, modes->EnumCount());
    for (int i = 0; i < 24; ++i)
        EXPECT_STREQ(FilterFamily::ModeNames24()[i], modes->ItemName(i));

    node->GetControlIn(kRes)->SetValue(1.1f);
    node->GetControlIn(kMode)->SetValue(17.0f);
    VFilterMoogProdigy* copy = node->Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(node, copy);
    EXPECT_EQ(1.1f, copy->GetControlIn(kRes)->GetValue());
    EXPECT_EQ(17.0f, copy->GetControlIn(kMode)->GetValue());
    copy->Release();
    node->Release();
}

TEST_F(FilterProdigy, SmallSignalResponseFollowsTheLadderForEveryMode)
{
    struct Setting
    {
        float rate;
        float pitch;
        float res;
        float drive;
        float outDrive;
    };
    const Setting settings[] = {
        {44100.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {44100.0f, 2.0f, 0.5f, 1.0f, 1.0f},
        {44100.0f, 1.0f, 1.0f, 0.8f, 1.25f},
        {96000.0f, 3.0f, 0.7f, 1.0f, 1.0f},
    };
    const double ratios[] = {0.25, 0.5, 1.0, 2.0, 4.0};
    for (const Setting& s : settings) {
        const double rate = s.rate;
        const double hz = 440.0 * std::pow(2.0, static_cast<double>(s.pitch));
        // 20 Hz shows both 10 Hz blockers.
        std::vector<double> freqs = {20.0};
        for (double r : ratios)
            freqs.push_back(r * hz);
        const ToneProbe probe(freqs, s.rate);
        for (int mode = 0; mode < FilterFamily::kModeCount24; ++mode) {
            const std::vector<double> gains = probe.Gains(
                {{kPitch, s.pitch}, {kRes, s.res}, {kDrive, s.drive}, {kOutDrive, s.outDrive},
                 {kMode, static_cast<float>(mode)}},
                1.0f / (s.drive * s.drive * s.drive));
            for (size_t i = 0; i < freqs.size(); ++i) {
                const double f = freqs[i];
                const double want = Db(std::abs(ProdigyModel(f, rate, hz, s.res, CubeGain(2.0, s.drive),
                                                              CubeGain(0.5, s.outDrive),
                                                              FilterFamily::MixTable24()[mode].c)));
                const double got = Db(gains[i]);
                // Deep in a stop band or a notch the float arithmetic sets a floor.
                if (want < -40.0)
                    EXPECT_LT(got, std::max(want + 10.0, -40.0)) << "mode " << mode << " at " << f;
                else
                    EXPECT_NEAR(want, got, want < -20.0 ? 3.0 : 1.0)
                        << "mode " << mode << " at " << f << " Hz, cutoff " << hz << " res " << s.res << " rate "
                        << rate;
            }
        }
    }
}

// Independent of the model: the slopes of the pure modes, the level at the
// cutoff without feedback and the resonance peak.
TEST_F(FilterProdigy, SlopesAndResonancePeak)
{
    struct Case
    {
        int mode;
        float pitch;
        double lo;     // measured from lo to 2 lo (hertz)
        double slope;  // dB per octave
    };
    const Case cases[] = {
        {0, 0.0f, 3520.0, -6.0},   // "L1"
        {1, 0.0f, 1760.0, -12.0},  // "L2"
        {2, 0.0f, 1760.0, -18.0},  // "L3"
        {3, 0.0f, 1760.0, -24.0},  // "L4"
        {6, 3.0f, 110.0, 6.0},     // "H1"
        {7, 3.0f, 110.0, 12.0},    // "H2"
        // "H4" from two octaves to one below the cutoff, a little short of its
        // asymptote;
        // further down the slightly unequal limiter slopes leave the
        // cancellation of the low end incomplete.
        {9, 2.0f, 440.0, 21.2},
    };
    for (const Case& c : cases) {
        const std::vector<double> g = ToneProbe({c.lo, 2.0 * c.lo}, 44100.0f, 0.003f)
                                          .Gains({{kPitch, c.pitch}, {kRes, 0.0f}, {kMode, static_cast<float>(c.mode)}});
        EXPECT_NEAR(c.slope, Db(g[1]) - Db(g[0]), 1.5) << "mode " << c.mode;
    }

    // "L4" without feedback: four poles at the cutoff, each 3 dB down there;
    // the passband gain is 2 x 0.5 (input and output gains), less half a dB
    // that the poles and the two blockers take at 50 Hz.
    const std::vector<double> flat = ToneProbe({50.0, 440.0}).Gains({{kRes, 0.0f}});
    EXPECT_NEAR(-0.5, Db(flat[0]), 0.25);
    EXPECT_NEAR(-12.0, Db(flat[1]), 1.0);

    // Near full resonance the peak sits at the cutoff, well above the
    // (feedback-lowered) passband.
    std::vector<double> freqs = {50.0};
    for (double f = 300.0; f <= 700.0; f += 10.0)
        freqs.push_back(f);
    const std::vector<double> peaked = ToneProbe(freqs, 44100.0f, 0.0001f).Gains({{kRes, 0.9f}});
    size_t best = 1;
    for (size_t i = 1; i < freqs.size(); ++i)
        if (peaked[i] > peaked[best])
            best = i;
    EXPECT_NEAR(440.0, freqs[best], 40.0);
    EXPECT_GT(Db(peaked[best]) - Db(peaked[0]), 12.0);
}

// "FM" scales the cutoff by 1 + m aFM; "PM" adds aPM times the change of
// "ModIn" from one frame to the next.
TEST_F(FilterProdigy, ModInBendsTheCutoff)
{
    const double rate = 44100.0;
    const float fm = 0.5f;
    const double aFM = 4.0 * M_PI * M_PI * fm * fm;
    const double aPM = 2.0 * M_PI;
    const double hz = 440.0;
    struct Case
    {
        float pm;
        float fm;
        std::function<float(int)> mod;
        double cutoff;
    };
    const Case cases[] = {
        {0.0f, fm, [aFM](int) { return static_cast<float>(1.0 / aFM); }, 2.0 * hz},
        {0.0f, fm, [aFM](int) { return static_cast<float>(-0.5 / aFM); }, 0.5 * hz},
        // A rising ramp whose step moves the cutoff up by its own value.
        {1.0f, 0.0f, [aPM, hz, rate](int n) { return static_cast<float>(n * (hz / rate) / aPM); }, 2.0 * hz},
    };
    for (const Case& c : cases) {
        const std::vector<double> freqs = {0.5 * c.cutoff, c.cutoff, 2.0 * c.cutoff};
        const std::vector<double> g = ToneProbe(freqs).Gains({{kRes, 0.5f}, {kPM, c.pm}, {kFM, c.fm}}, 1.0f, c.mod);
        for (size_t i = 0; i < freqs.size(); ++i) {
            const double want = Db(
                std::abs(ProdigyModel(freqs[i], rate, c.cutoff, 0.5, 2.0, 0.5, FilterFamily::MixTable24()[3].c)));
            EXPECT_NEAR(want, Db(g[i]), 1.0) << "cutoff " << c.cutoff << " at " << freqs[i];
        }
    }
}

// Input gain 2 Drive^3 and output gain 0.5 OutDrive^3, read in the passband
// against the defaults (1 and 1).
TEST_F(FilterProdigy, DrivesFollowCubeLaws)
{
    const ToneProbe probe({50.0, 100.0});
    const double reference = Db(probe.Gains({})[1]);
    struct Case
    {
        float drive;
        float outDrive;
        double db;
    };
    const Case cases[] = {{2.0f, 1.0f, 18.062}, {0.5f, 1.0f, -18.062}, {1.0f, 2.0f, 18.062},
                          {1.0f, 0.5f, -18.062}, {1.5f, 2.0f / 3.0f, 0.0}};
    for (const Case& c : cases) {
        const float scale = 1.0f / (c.drive * c.drive * c.drive);
        const std::vector<double> g = probe.Gains({{kDrive, c.drive}, {kOutDrive, c.outDrive}}, scale);
        EXPECT_NEAR(c.db, Db(g[1]) - reference, 0.1) << c.drive << " " << c.outDrive;
    }
}

TEST_F(FilterProdigy, ModeValuesRoundAndClamp)
{
    // The "Mode" port holds a float; the block rounds it (clamped) to an item.
    struct Case
    {
        float value;
        int mode;
    };
    const Case cases[] = {{-3.0f, 0}, {0.49f, 0}, {0.5f, 1}, {8.6f, 9}, {30.0f, 23}};
    const std::vector<float> sine = moduletest::Sine(4096, 700.0f, 44100.0f, 0.3f);
    for (const Case& c : cases) {
        Rig a;
        Rig b;
        Twin(a, b);
        a.Set(kMode, c.value);
        b.Set(kMode, static_cast<float>(c.mode));
        EXPECT_TRUE(filtertest::SameSamples(a.Process(sine), b.Process(sine))) << c.value;
    }
}

TEST_F(FilterProdigy, CutoffClampsAtAQuarterOfTheRate)
{
    const std::vector<float> settle(44100, 0.0f);
    const std::vector<float> sine = moduletest::Sine(8192, 3000.0f, 44100.0f, 0.01f);
    Rig top;
    Rig high;
    Rig below;
    Twin(top, high);
    Twin(top, below);
    top.Set(kPitch, 6.0f);     // 28160 Hz asked
    high.Set(kPitch, 4.7f);    // about 11.4 kHz, just above a quarter
    below.Set(kPitch, 4.0f);   // 7040 Hz
    // The glides differ; a second of silence lets their traces die out.
    top.Process(settle);
    high.Process(settle);
    below.Process(settle);
    const std::vector<float> a = top.Process(sine);
    const std::vector<float> b = high.Process(sine);
    const std::vector<float> c = below.Process(sine);
    double same = 0.0, apart = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        same = std::max(same, static_cast<double>(std::fabs(a[i] - b[i])));
        apart = std::max(apart, static_cast<double>(std::fabs(a[i] - c[i])));
    }
    EXPECT_LT(same, 1e-6);
    EXPECT_GT(apart, 1e-4);
}

TEST_F(FilterProdigy, ModInIsReadOnlyWithPmOrFm)
{
    const std::vector<float> sine = moduletest::Sine(4096, 440.0f, 44100.0f, 0.2f);
    std::vector<float> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (i % 3 == 0) ? 1e30f : -5.0f;
    const std::vector<float> wobble = moduletest::Sine(4096, 30.0f, 44100.0f, 0.05f);
    Rig plain;
    Rig unread;
    Rig tiny;
    Rig bent;
    Twin(plain, unread);
    Twin(plain, tiny);
    Twin(plain, bent);
    tiny.Set(kPM, 1e-4f);  // aPM + aFM stays under 1e-6
    tiny.Set(kFM, 1e-4f);
    bent.Set(kFM, 1.0f);
    const std::vector<float> reference = plain.Process(sine);
    EXPECT_TRUE(filtertest::SameSamples(reference, unread.Process(sine, &garbage)));
    EXPECT_TRUE(filtertest::SameSamples(reference, tiny.Process(sine, &garbage)));
    EXPECT_FALSE(filtertest::SameSamples(reference, bent.Process(sine, &wobble)));

    // Nothing bound to "ModIn" reads as silence.
    Rig unbound;
    Twin(plain, unbound);
    unbound.Set(kPM, 1.0f);
    unbound.voice->SetAudioIn(1, nullptr);
    const std::vector<float> out = unbound.Process(sine);
    EXPECT_TRUE(moduletest::AllFinite(out));
    EXPECT_GT(moduletest::Rms(out), 0.01);
}

// "FM" at 1 with "ModIn" at -1/aFM closes the cutoff: the stages hold, so a
// loud input leaves the output as it is with none.
TEST_F(FilterProdigy, FullFmAgainstTheCutoffClosesTheFilter)
{
    Rig loud;
    Rig quiet;
    Twin(loud, quiet);
    for (Rig* rig : {&loud, &quiet}) {
        rig->Set(kFM, 1.0f);
        rig->Set(kRes, 0.0f);
    }
    const std::vector<float> closing(44100, -1.0f / 39.47842f);
    const std::vector<float> a = loud.Process(moduletest::Sine(44100, 440.0f, 44100.0f, 0.5f), &closing);
    const std::vector<float> b = quiet.Process(std::vector<float>(44100, 0.0f), &closing);
    double diff = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        diff = std::max(diff, static_cast<double>(std::fabs(a[i] - b[i])));
    EXPECT_LT(diff, 1e-4);
    EXPECT_LT(filtertest::MaxAbs(a, 22050), 1e-4);
}

TEST_F(FilterProdigy, ConstantInputDecaysThroughTheDcBlockers)
{
    for (float rate : {44100.0f, 192000.0f}) {
        for (int mode : {3, 9, 23}) {  // "L4", "H4", "P2"
            Rig rig(128, rate);
            rig.Set(kMode, static_cast<float>(mode));
            const int second = static_cast<int>(rate);
            std::vector<float> dc(static_cast<size_t>(second) * 2, 0.2f);
            const std::vector<float> out = rig.Process(dc);
            EXPECT_GT(filtertest::MaxAbs(out), 0.01) << mode;
            // The 10 Hz blockers: below 1e-4 after well over ten time constants.
            EXPECT_LT(filtertest::MaxAbs(out, static_cast<size_t>(second)), 1e-4) << mode << " at " << rate;
        }
    }
}

TEST_F(FilterProdigy, FirstBlockFadesIn)
{
    Rig rig(4096);
    rig.Set(kPitch, 3.0f);
    rig.Set(kRes, 0.0f);
    const std::vector<float> out = rig.Process(moduletest::Sine(4096, 300.0f, 44100.0f, 0.5f));
    EXPECT_LT(moduletest::Rms(out.data(), 256), 0.2 * moduletest::Rms(out.data() + 3840, 256));
}

// At full resonance the filter rings on by itself from the cutoff of the
// tuning reference up; the 65 Hz correction takes the feedback's phase away
// below that. Either way the output stays bounded.
TEST_F(FilterProdigy, SelfOscillationStaysBounded)
{
    for (float rate : {44100.0f, 192000.0f}) {
        for (float pitch : {-6.0f, -3.0f, 0.0f, 2.0f, 4.0f, 6.0f}) {
            Rig rig(128, rate);
            rig.Set(kPitch, pitch);
            rig.Set(kRes, 1.2f);
            rig.Set(kDrive, 2.0f);
            rig.Set(kOutDrive, 2.0f);
            const int second = static_cast<int>(rate);
            std::vector<float> kick(static_cast<size_t>(second) * 2, 0.0f);
            kick[200] = 1.0f;  // past the first block's gain ramp
            const std::vector<float> out = rig.Process(kick);
            ASSERT_TRUE(moduletest::AllFinite(out)) << pitch;
            EXPECT_LT(filtertest::MaxAbs(out), 8.0) << pitch;
            if (pitch >= 0.0f) {
                EXPECT_GT(moduletest::Rms(out.data() + second, second), 0.5) << pitch << " at " << rate;
            }
        }
    }
}

TEST_F(FilterProdigy, SilenceSettlesWhileTheNoiseKeepsVoicesApart)
{
    Rig a;
    Rig b;
    EXPECT_NE(VoiceOf(a).m_rand.m_state, VoiceOf(b).m_rand.m_state);
    const std::vector<float> silence(44100, 0.0f);
    const std::vector<float> outA = a.Process(silence);
    const std::vector<float> outB = b.Process(silence);
    EXPECT_LT(filtertest::MaxAbs(outA, 22050), 1e-5);
    EXPECT_LT(filtertest::MaxAbs(outB, 22050), 1e-5);
    EXPECT_FALSE(filtertest::SameSamples(outA, outB));

    // Seven draws per block.
    uint32_t x = VoiceOf(a).m_rand.m_state;
    for (int i = 0; i < 7; ++i)
        x = x * 196314163u + 907633515u;
    a.RunBlock();
    EXPECT_EQ(x, VoiceOf(a).m_rand.m_state);
}

TEST_F(FilterProdigy, ResetsClearTheVoiceButNotItsNoise)
{
    Rig rig;
    rig.Process(moduletest::Sine(4096, 220.0f, 44100.0f, 0.5f));
    VFilterMoogProdigy::Voice& v = VoiceOf(rig);
    const float s1 = v.m_s1, s4 = v.m_s4, zo = v.m_zo, gin = v.m_gin, f = v.m_f;
    ASSERT_NE(0.0f, s4);
    // The node's reset leaves the voice alone.
    rig.node->Reset();
    EXPECT_EQ(s1, v.m_s1);
    EXPECT_EQ(s4, v.m_s4);
    EXPECT_EQ(zo, v.m_zo);
    EXPECT_EQ(gin, v.m_gin);
    EXPECT_EQ(f, v.m_f);
    // A new song context resets it, keeping the generator where it was.
    const uint32_t state = v.m_rand.m_state;
    rig.node->InitializeSongInfo(rig.song, VDSPNode::kNodeTypeMono);
    VFilterMoogProdigy::Voice& w = *static_cast<VFilterMoogProdigy::Voice*>(rig.node->GetVoice(0));
    EXPECT_EQ(state, w.m_rand.m_state);
    for (float field : {w.m_c0, w.m_c4, w.m_k, w.m_zi, w.m_zo, w.m_c10, w.m_z65, w.m_c65, w.m_s1, w.m_s2, w.m_s3,
                        w.m_s4, w.m_X, w.m_t1, w.m_t2, w.m_t3, w.m_t4, w.m_f, w.m_p, w.m_gin, w.m_gout})
        EXPECT_EQ(0.0f, field);
}

TEST_F(FilterProdigy, RobustAcrossPortsRatesAndBlocks)
{
    filtertest::RobustnessSweep<VFilterMoogProdigy>(8.0);
}

TEST_F(FilterProdigy, CatalogueCreatesIt)
{
    const ModuleCatalogueEntry* entry = FindModuleByClassName("VFilterMoogProdigy");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(25, entry->m_type);
    VDSPNode* node = NewModuleForType(entry->m_type);
    ASSERT_NE(nullptr, node);
    EXPECT_STREQ("VFilterMoogProdigy", node->ClassName());
    EXPECT_EQ(entry->m_controlIns, node->GetControlInCount());
    node->Release();
}

} // namespace

} // namespace FilterProdigyTests_
