#include "FilterTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "DynamicsSweep.h"
#include "VDSP/DSPTables.h"
#include "VDSP/FXAnalog/VFilterAutoS.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace FilterAutoTests_ {

using namespace VDSP;
using filtertest::cplx;
using filtertest::Db;

namespace {

using F = VFilterAutoS;

class FilterAuto : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// The stereo voice fed whole signals block by block; records both outputs,
// the envelope of every frame and the meter of every block.
struct AutoRig
{
    explicit AutoRig(float rate = 44100.0f, int block = 64, int maxBlock = moduletest::kMaxBlock)
        : song(rate, block, maxBlock), block(block)
    {
        node = F::New();
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = static_cast<F::Voice*>(node->GetVoice(0));
    }
    ~AutoRig() { node->Release(); }
    AutoRig(const AutoRig&) = delete;
    AutoRig& operator=(const AutoRig&) = delete;

    void Set(int index, float value) { node->GetControlIn(index)->SetValue(value); }
    void Type(int index, const char* text)
    {
        VDSPPortControlIn* port = node->GetControlIn(index);
        port->SetValue(port->ConvertFromText(text));
    }
    float Get(int index) const { return node->GetControlIn(index)->GetValue(); }

    // Side inputs may be null: nothing bound. Whole blocks only.
    void Run(const std::vector<float>& in1, const std::vector<float>& in2, const std::vector<float>* side1 = nullptr,
             const std::vector<float>* side2 = nullptr)
    {
        const size_t frames = in1.size() - in1.size() % static_cast<size_t>(block);
        out1.assign(frames, 0.0f);
        out2.assign(frames, 0.0f);
        env.assign(frames, 0.0f);
        meters.clear();
        for (size_t at = 0; at < frames; at += static_cast<size_t>(block)) {
            voice->SetAudioIn(0, in1.data() + at);
            voice->SetAudioIn(1, in2.data() + at);
            voice->SetAudioIn(2, side1 != nullptr ? side1->data() + at : nullptr);
            voice->SetAudioIn(3, side2 != nullptr ? side2->data() + at : nullptr);
            voice->SetAudioOut(0, out1.data() + at);
            voice->SetAudioOut(1, out2.data() + at);
            EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song));
            for (int i = 0; i < block && i < voice->m_env.Count(); ++i)
                env[at + static_cast<size_t>(i)] = voice->m_env[i];
            meters.push_back(voice->m_controlOut[0]->load());
        }
    }
    void Run(const std::vector<float>& mono) { Run(mono, mono); }

    moduletest::TestSong song;
    int block;
    F* node;
    F::Voice* voice;
    std::vector<float> out1, out2, env, meters;
};

std::vector<float> Square(int frames, float period, float amplitude)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] = std::fmod(static_cast<float>(i), period) < period / 2 ? amplitude : -amplitude;
    return s;
}

// Detector voltage from an envelope value (octaves) at env depth e = 10 EnvDepth.
double DetectorVoltage(double env, double e)
{
    return std::pow(2.0, env / e + 1.0) - 1.0;
}

// Small-signal response of the state-variable filter: both soft limiters at
// slope 1, the diode curve at its slope at 0, output DC blocker, total gain.
cplx SvfModel(double f, double rate, double cutoffHz, double res, int mode, double gain)
{
    const double ph = std::min(0.5 * cutoffHz / rate, 0.24);
    const double Ft = 2.0 * std::sin(2.0 * M_PI * ph);
    const double t = 2.0 - 2.0 * std::sqrt(std::max(res, 0.0));
    const double v = t / 6.0;
    const double Fc = Ft - Ft * Ft * v;
    const double D = t - Ft * Ft * v + 1.0 - filtertest::LimiterSlope(VAnalog::ms_diodelim_tab);
    const cplx zi = filtertest::ZInv(f, rate);
    const cplx I = 1.0 / (1.0 - zi);
    const cplx H = 1.0 / (1.0 + Fc * Fc * zi * I * I + D * Fc * zi * I);
    const cplx B = Fc * H * I;
    const cplx L = Fc * zi * B * I;
    cplx y;
    switch (mode) {
    case F::kModeLow: y = L; break;
    case F::kModeBand: y = B; break;
    case F::kModeHigh: y = H; break;
    case F::kModePeak: y = L - H; break;
    default: y = L + H; break;
    }
    const double c10 = 1.0 - std::exp(-2.0 * M_PI * 10.0 / rate);
    return gain * y * filtertest::DcBlocker(f, rate, c10);
}

// Impulse response of the left channel (right alike) after the ramps settle.
std::vector<double> ImpulseResponse(AutoRig& rig, int length, float height = 1e-4f)
{
    std::vector<float> silence(static_cast<size_t>(rig.block * 4), 0.0f);
    rig.Run(silence);
    std::vector<float> impulse(static_cast<size_t>(length), 0.0f);
    impulse[0] = height;
    rig.Run(impulse);
    std::vector<double> h(rig.out1.size());
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = rig.out1[i] / static_cast<double>(height);
    return h;
}

TEST_F(FilterAuto, PortsModesAndIdentity)
{
    F* node = F::New();
    const char* names[] = {"Drive", "Mode", "Pitch", "Res", "OutDrive", "WetMix",
                           "In", "ExtSidechain", "Attack", "Release", "EnvDepth", "FMDepth"};
    ASSERT_EQ(12, node->GetControlInCount());
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    ASSERT_EQ(1, node->GetControlOutCount());
    EXPECT_STREQ("EnvOut", node->GetControlOut(0)->Name());
    ASSERT_EQ(4, node->GetAudioInCount());
    const char* ins[] = {"In1", "In2", "SideIn1", "SideIn2"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(ins[i], node->GetAudioIn(i)->Name());
    ASSERT_EQ(2, node->GetAudioOutCount());
    EXPECT_STREQ("Out1", node->GetAudioOut(0)->Name());
    EXPECT_STREQ("Out2", node->GetAudioOut(1)->Name());

    struct Range
    {
        int port;
        VDSPPortConvert* convert;
        float def, min, max;
    };
    const Range ranges[] = {
        {F::kDrive, VDSPPortArray::sc_amp, 1.0f, 0.0f, 3.1623f},
        {F::kMode, F::ConvertMode::Get(), 0.0f, 0.0f, 4.0f},
        {F::kPitch, VDSPPortArray::sc_pitch_relative, 0.0f, -6.0f, 6.0f},
        {F::kRes, VDSPPortArray::sc_double, 0.5f, 0.0f, 1.2f},
        {F::kOutDrive, VDSPPortArray::sc_amp, 1.0f, 1.0f, 3.1623f},
        {F::kWetMix, VDSPPortArray::sc_percentage, 1.0f, 0.0f, 1.0f},
        {F::kIn, VDSPPortArray::sc_switch, 1.0f, 0.0f, 1.0f},
        {F::kExtSidechain, VDSPPortArray::sc_switch, 0.0f, 0.0f, 1.0f},
        {F::kAttack, VDSPPortArray::sc_time_log, -8.966f, -12.288f, 1.0f},
        {F::kRelease, VDSPPortArray::sc_time_log, -2.322f, -8.966f, 4.322f},
        {F::kEnvDepth, VDSPPortArray::sc_percentage, 0.5f, -1.0f, 1.0f},
        {F::kFMDepth, VDSPPortArray::sc_percentage, 0.0f, 0.0f, 1.0f},
    };
    for (const Range& r : ranges) {
        VDSPPortControlIn* port = node->GetControlIn(r.port);
        SCOPED_TRACE(port->Name());
        EXPECT_EQ(r.convert, port->GetConvert());
        EXPECT_NEAR(r.def, port->GetValue(), 1e-3f);
        EXPECT_NEAR(r.min, port->GetMin(), 1e-3f);
        EXPECT_NEAR(r.max, port->GetMax(), 1e-3f);
    }

    EXPECT_STREQ("Orvandel/FXAnalog/A-FilterAutoS", node->GetDescriptorString());
    EXPECT_STREQ("VFilterAutoS", F::TheClass()->Name());
    EXPECT_EQ(VDSPNode::TheClass(), F::TheClass()->Parent());
    EXPECT_STREQ("VFilterAutoS::ConvertMode", F::ConvertMode::TheClass()->Name());
    F::ConvertMode* modes = F::ConvertMode::Get();
    EXPECT_EQ(modes, F::ConvertMode::s_ConvertMode);
    ASSERT_EQ(5, modes->EnumCount());
    const char* items[] = {"Low", "Band", "High", "Peak", "Notch"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(items[i], modes->ItemName(i));

    node->GetControlIn(F::kPitch)->SetValue(2.5f);
    F* copy = node->Copy();
    EXPECT_EQ(2.5f, copy->GetControlIn(F::kPitch)->GetValue());
    EXPECT_STREQ("ExtSidechain", copy->GetControlIn(F::kExtSidechain)->Name());
    copy->Release();
    node->Release();
}

// Every mode's small-signal response against the linear state-variable
// model, at several cutoffs and resonances. With EnvDepth 0 the cutoff is
// Tune 2^Pitch.
TEST_F(FilterAuto, SmallSignalResponseFollowsTheStateVariableModel)
{
    struct Setting
    {
        float rate;
        float pitch;
        float res;
    };
    const Setting settings[] = {{44100.0f, 0.0f, 0.5f}, {44100.0f, 2.0f, 0.0f}, {48000.0f, 1.0f, 0.9f},
                                {96000.0f, 3.0f, 0.3f}, {44100.0f, -2.0f, 0.7f}};
    const double ratios[] = {0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0};
    for (const Setting& s : settings) {
        for (int mode = 0; mode < F::kModeCount; ++mode) {
            // Long blocks keep the anti-denormal offset's flips away from the
            // frequencies measured.
            AutoRig rig(s.rate, 4096);
            rig.Set(F::kPitch, s.pitch);
            rig.Set(F::kRes, s.res);
            rig.Set(F::kEnvDepth, 0.0f);
            rig.Set(F::kMode, static_cast<float>(mode));
            const std::vector<double> h = ImpulseResponse(rig, 65536, 3e-3f);
            const double cutoff = 440.0 * FastPow2(s.pitch);
            EXPECT_NEAR(440.0 * std::pow(2.0, s.pitch), cutoff, 0.005 * cutoff);
            for (double r : ratios) {
                const double f = r * cutoff;
                // Drive and OutDrive at 0 dB: 10/3 in, 0.3 out.
                const double want = Db(std::abs(SvfModel(f, s.rate, cutoff, s.res, mode, 1.0)));
                const double got = Db(std::abs(filtertest::ResponseAt(h, f, s.rate)));
                SCOPED_TRACE(::testing::Message() << "mode " << mode << " at " << f << " Hz, cutoff " << cutoff
                                                  << " res " << s.res << " rate " << s.rate);
                if (want < -40.0)
                    EXPECT_LT(got, std::max(want + 10.0, -40.0));
                else
                    EXPECT_NEAR(want, got, want < -20.0 ? 2.0 : 0.5);
            }
        }
    }
}

// Low and high pass fall at 12 dB per octave, band pass at 6.
TEST_F(FilterAuto, ModeSlopes)
{
    struct Case
    {
        int mode;
        double f1, f2;
        double dbPerOctave;
    };
    const Case cases[] = {{F::kModeLow, 7040.0, 14080.0, -12.0},
                          {F::kModeHigh, 110.0, 220.0, 12.0},
                          {F::kModeBand, 7040.0, 14080.0, -6.0},
                          {F::kModeBand, 110.0, 220.0, 6.0}};
    for (const Case& c : cases) {
        AutoRig rig(96000.0f, 256);
        rig.Set(F::kPitch, 1.0f);  // 880 Hz
        rig.Set(F::kRes, 0.0f);
        rig.Set(F::kEnvDepth, 0.0f);
        rig.Set(F::kMode, static_cast<float>(c.mode));
        const std::vector<double> h = ImpulseResponse(rig, 65536);
        const double slope = Db(std::abs(filtertest::ResponseAt(h, c.f2, 96000.0))) -
                             Db(std::abs(filtertest::ResponseAt(h, c.f1, 96000.0)));
        EXPECT_NEAR(c.dbPerOctave, slope, 1.5) << "mode " << c.mode;
    }
}

// A silent side chain leaves the detector at rest: env = -10 EnvDepth octaves,
// so the cutoff sits that far below "Pitch"; a negative depth turns it round.
TEST_F(FilterAuto, RestingEnvelopeSetsTheCutoffBelowPitch)
{
    const float depths[] = {0.5f, 0.2f, -0.3f, 0.0f};
    for (float depth : depths) {
        SCOPED_TRACE(depth);
        AutoRig rig(44100.0f, 64);
        rig.Set(F::kEnvDepth, depth);
        rig.Type(F::kExtSidechain, "On");
        const std::vector<float> silence(4096, 0.0f);
        const std::vector<float> tone = moduletest::Sine(4096, 440.0f, 44100.0f, 0.01f);
        rig.Run(tone, tone, &silence, &silence);
        for (size_t i = 1024; i < rig.env.size(); ++i)
            ASSERT_NEAR(-10.0f * depth, rig.env[i], 1e-4f) << i;
        EXPECT_NEAR(-10.0f * depth, rig.meters.back(), 1e-4f);
    }

    // Pitch 5 with the resting -5 octaves sounds like Pitch 0 with no depth.
    const double rate = 44100.0;
    AutoRig moved(44100.0f, 256);
    moved.Set(F::kPitch, 5.0f);
    moved.Type(F::kExtSidechain, "On");
    AutoRig plain(44100.0f, 256);
    plain.Set(F::kEnvDepth, 0.0f);
    const std::vector<double> a = ImpulseResponse(moved, 65536);
    const std::vector<double> b = ImpulseResponse(plain, 65536);
    for (double f : {110.0, 440.0, 880.0, 3520.0})
        EXPECT_NEAR(Db(std::abs(filtertest::ResponseAt(b, f, rate))),
                    Db(std::abs(filtertest::ResponseAt(a, f, rate))), 0.1)
            << f;
}

// A side-chain burst charges the detector: the smoothed detector voltage
// rises with the attack's time constant (3.854 s per second of "Attack": the
// 8.2 MOhm x 470 nF smoothing) and after the burst falls with the release
// network's (470 nF across 1.8 MOhm per second of "Release" in parallel with
// 3.3 MOhm).
TEST_F(FilterAuto, EnvelopeRisesAndFallsWithAttackAndRelease)
{
    struct Case
    {
        const char* attack;
        const char* release;
        double attackS, releaseS;
        bool measureRise;  // the attack is slow beside the diodes' charging
    };
    const Case cases[] = {{"1ms", "100ms", 0.001, 0.100, false},
                          {"1ms", "1s", 0.001, 1.0, false},
                          {"3ms", "3s", 0.003, 3.0, false},
                          {"100ms", "1s", 0.100, 1.0, true},
                          {"300ms", "3s", 0.300, 3.0, true}};
    const float rate = 48000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attack) + " " + c.release);
        AutoRig rig(rate, 64);
        rig.Type(F::kAttack, c.attack);
        rig.Type(F::kRelease, c.release);
        rig.Type(F::kExtSidechain, "On");
        const double e = 10.0 * rig.Get(F::kEnvDepth);
        const double tauAttack = 8199999.5 * c.attackS / 2127659.5;
        const double rr = 1800000.0 * c.releaseS;
        const double tauRelease = 470e-9 * rr * 3.3e6 / (rr + 3.3e6);
        const int quiet = 4800;
        const int on = quiet + static_cast<int>(std::max(8.0 * tauAttack, 0.5) * rate);
        const int frames = on + static_cast<int>((c.measureRise ? 0.1 : 20.0 * tauAttack + 1.5 * tauRelease) * rate);
        std::vector<float> side = Square(frames, 48.0f, 0.3f);
        std::fill(side.begin(), side.begin() + quiet, 0.0f);
        std::fill(side.begin() + on, side.end(), 0.0f);
        const std::vector<float> main(static_cast<size_t>(frames), 0.0f);
        rig.Run(main, main, &side, &side);
        std::vector<double> vs(rig.env.size());
        for (size_t i = 0; i < vs.size(); ++i)
            vs[i] = DetectorVoltage(rig.env[i], e);

        // At rest before the burst; charged toward the limited drive (Q(3) = 2.53 V
        // less the diode drop) and above "Pitch" at its end.
        EXPECT_NEAR(0.0, vs[static_cast<size_t>(quiet - 1)], 1e-6);
        const double top = vs[static_cast<size_t>(on - 1)];
        EXPECT_GT(top, 1.5);
        EXPECT_LT(top, 2.53);
        EXPECT_GT(rig.env[static_cast<size_t>(on - 1)], 0.0f);
        if (c.measureRise) {
            int rise = quiet;
            while (rise < on && vs[static_cast<size_t>(rise)] < (1.0 - std::exp(-1.0)) * top)
                ++rise;
            EXPECT_NEAR(tauAttack, (rise - quiet) / static_cast<double>(rate), 0.1 * tauAttack);
        }
        // Fall (where the attack smoothing is fast beside it): once the
        // smoothing has caught up, an exponential with the release time
        // constant, measured over one time constant.
        if (!c.measureRise) {
            const size_t a = static_cast<size_t>(on + static_cast<int>(20.0 * tauAttack * rate));
            const size_t b = a + static_cast<size_t>(tauRelease * rate);
            ASSERT_LT(b, vs.size());
            const double measured = (b - a) / static_cast<double>(rate) / std::log(vs[a] / vs[b]);
            EXPECT_NEAR(tauRelease, measured, 0.05 * tauRelease);
        }
        // The meter reports the envelope of largest magnitude of each block.
        const size_t lastBlock = rig.meters.size() - 1;
        float largest = 0.0f;
        for (int i = 0; i < rig.block; ++i) {
            const float v = rig.env[lastBlock * static_cast<size_t>(rig.block) + static_cast<size_t>(i)];
            if (std::fabs(v) > std::fabs(largest))
                largest = v;
        }
        EXPECT_EQ(largest, rig.meters.back());
    }
}

// The louder the side chain, the higher the envelope; the cutoff follows:
// a filter whose envelope has settled at E octaves sounds like one with no
// depth at Pitch + E.
TEST_F(FilterAuto, CutoffFollowsTheEnvelope)
{
    const float rate = 44100.0f;
    const int frames = 64 * 700;  // whole blocks
    double previous = -100.0;
    for (float level : {0.02f, 0.05f, 0.1f, 0.3f}) {
        SCOPED_TRACE(level);
        const std::vector<float> side = Square(frames, 32.0f, level);
        // Three small tones to read the response at.
        std::vector<float> main(static_cast<size_t>(frames), 0.0f);
        for (float f : {220.0f, 660.0f, 1980.0f}) {
            const std::vector<float> s = moduletest::Sine(frames, f, rate, 0.001f);
            for (size_t i = 0; i < main.size(); ++i)
                main[i] += s[i];
        }
        AutoRig follow(rate, 64);
        follow.Type(F::kExtSidechain, "On");
        follow.Set(F::kPitch, 1.0f);
        follow.Set(F::kRes, 0.0f);
        follow.Run(main, main, &side, &side);
        const float settled = follow.env.back();
        // Settled: the envelope hardly moves over the last quarter second.
        for (size_t i = follow.env.size() - 11025; i < follow.env.size(); ++i)
            ASSERT_NEAR(settled, follow.env[i], 0.02f) << i;
        EXPECT_GT(settled, previous);
        previous = settled;

        AutoRig fixed(rate, 64);
        fixed.Set(F::kEnvDepth, 0.0f);
        fixed.Set(F::kPitch, 1.0f + settled);
        fixed.Set(F::kRes, 0.0f);
        fixed.Run(main, main);
        const int from = frames - 16384;
        for (float f : {220.0f, 660.0f, 1980.0f}) {
            const double a = moduletest::ToneMagnitude(follow.out1.data() + from, 16384, f, rate);
            const double b = moduletest::ToneMagnitude(fixed.out1.data() + from, 16384, f, rate);
            EXPECT_NEAR(Db(b), Db(a), 0.5) << f;
        }
    }
}

// Side-chain frequency modulation: the left side chain scales the cutoff
// of both channels by (1 + 5 FMDepth^2 s).
TEST_F(FilterAuto, FMDepthBendsBothChannelsFromTheLeftSideChain)
{
    const int frames = 8192;
    const std::vector<float> main = moduletest::Sine(frames, 300.0f, 44100.0f, 0.01f);
    const std::vector<float> sideL(static_cast<size_t>(frames), 0.5f);
    const std::vector<float> sideR(static_cast<size_t>(frames), -0.9f);
    const std::vector<float> zero(static_cast<size_t>(frames), 0.0f);
    auto run = [&](float fm, const std::vector<float>& l, const std::vector<float>& r) {
        AutoRig rig;
        rig.Type(F::kExtSidechain, "On");
        rig.Set(F::kEnvDepth, 0.0f);
        rig.Set(F::kFMDepth, fm);
        rig.Run(main, main, &l, &r);
        return std::make_pair(rig.out1, rig.out2);
    };
    const auto plain = run(0.0f, sideL, sideR);
    const auto bent = run(1.0f, sideL, sideR);
    const auto rightSilent = run(1.0f, sideL, zero);
    // Both channels bent alike; the right side chain plays no part.
    EXPECT_TRUE(filtertest::SameSamples(bent.first, bent.second));
    EXPECT_TRUE(filtertest::SameSamples(bent.first, rightSilent.first));
    EXPECT_FALSE(filtertest::SameSamples(plain.first, bent.first));
    // A constant 0.5 scales the cutoff by 3.5: Pitch + log2 3.5 without FM.
    AutoRig up;
    up.Set(F::kEnvDepth, 0.0f);
    up.Set(F::kPitch, static_cast<float>(std::log2(3.5)));
    up.Run(main, main);
    const double a = moduletest::ToneMagnitude(bent.first.data() + 4096, 4096, 300.0, 44100.0);
    const double b = moduletest::ToneMagnitude(up.out1.data() + 4096, 4096, 300.0, 44100.0);
    EXPECT_NEAR(Db(b), Db(a), 0.2);
}

// "In" off: outputs are the inputs exactly, the meter reads 0 and nothing else is read.
TEST_F(FilterAuto, SwitchedOffPassesTheInputs)
{
    const int frames = 4096;
    const std::vector<float> in1 = moduletest::Noise(frames, 7u, 0.8f);
    const std::vector<float> in2 = moduletest::Sine(frames, 500.0f, 44100.0f, 0.6f);
    const std::vector<float> poison(static_cast<size_t>(frames), std::numeric_limits<float>::quiet_NaN());
    AutoRig rig;
    rig.Type(F::kIn, "Off");
    rig.Type(F::kExtSidechain, "On");
    rig.Run(in1, in2, &poison, &poison);
    EXPECT_TRUE(filtertest::SameSamples(in1, rig.out1));
    EXPECT_TRUE(filtertest::SameSamples(in2, rig.out2));
    for (float m : rig.meters)
        EXPECT_EQ(0.0f, m);

    // In place: the same buffers in and out.
    std::vector<float> buffer = in1;
    rig.voice->SetAudioIn(0, buffer.data());
    rig.voice->SetAudioIn(1, buffer.data());
    rig.voice->SetAudioOut(0, buffer.data());
    rig.voice->SetAudioOut(1, buffer.data());
    EXPECT_NO_ALLOCATION(rig.voice->ProcessBuffer(rig.song));
    EXPECT_TRUE(filtertest::SameSamples(in1, buffer));
}

// With "ExtSidechain" off the side inputs are never read; on with nothing
// bound, the main inputs drive the detector.
TEST_F(FilterAuto, SideChainSources)
{
    const int frames = 8192;
    const std::vector<float> in1 = moduletest::Sine(frames, 220.0f, 44100.0f, 0.3f);
    const std::vector<float> in2 = moduletest::Sine(frames, 330.0f, 44100.0f, 0.2f);
    const std::vector<float> poison(static_cast<size_t>(frames), std::numeric_limits<float>::quiet_NaN());
    const std::vector<float> loud = Square(frames, 40.0f, 0.5f);

    AutoRig reference;
    reference.Run(in1, in2);
    ASSERT_TRUE(moduletest::AllFinite(reference.out1));

    AutoRig internal;
    internal.Set(F::kFMDepth, 0.7f);
    internal.Run(in1, in2, &poison, &poison);
    EXPECT_TRUE(moduletest::AllFinite(internal.out1));
    EXPECT_TRUE(moduletest::AllFinite(internal.out2));

    AutoRig unbound;
    unbound.Type(F::kExtSidechain, "On");
    unbound.Run(in1, in2);
    EXPECT_TRUE(filtertest::SameSamples(reference.out1, unbound.out1));
    EXPECT_TRUE(filtertest::SameSamples(reference.out2, unbound.out2));
    EXPECT_TRUE(filtertest::SameSamples(reference.env, unbound.env));

    AutoRig external;
    external.Type(F::kExtSidechain, "On");
    external.Run(in1, in2, &loud, &loud);
    EXPECT_GT(external.env.back(), reference.env.back() + 1.0f);
}

// "WetMix" 0 passes the inputs while the detector keeps running; "Drive"
// at its floor leaves only the dry part and the decaying filter.
TEST_F(FilterAuto, WetMixAndDrive)
{
    const int frames = 16384;
    const std::vector<float> in = moduletest::Sine(frames, 700.0f, 44100.0f, 0.4f);
    {
        AutoRig rig;
        rig.Set(F::kWetMix, 0.0f);
        rig.Run(in, in);
        for (size_t i = static_cast<size_t>(rig.block); i < rig.out1.size(); ++i)
            ASSERT_NEAR(in[i], rig.out1[i], 1e-6f) << i;
        EXPECT_GT(rig.meters.back(), -4.0f);  // the detector hears the tone
    }
    {
        AutoRig rig;
        rig.Set(F::kWetMix, 0.25f);
        rig.Type(F::kDrive, "-oodb");
        rig.Set(F::kPitch, 4.0f);
        rig.Run(in, in);
        // Input gain 0 after the first block: out = 0.75 in + the blocker's tail.
        for (size_t i = 4096; i < rig.out1.size(); ++i)
            ASSERT_NEAR(0.75f * in[i], rig.out1[i], 2e-3f) << i;
    }
}

TEST_F(FilterAuto, ModeValuesRoundAndClamp)
{
    struct Case
    {
        float value;
        int item;
    };
    const Case cases[] = {{-3.0f, 0}, {0.49f, 0}, {0.5f, 1}, {2.6f, 3}, {4.0f, 4}, {9.0f, 4}};
    const std::vector<float> noise = moduletest::Noise(4096, 3u, 0.05f);
    for (const Case& c : cases) {
        AutoRig a;
        AutoRig b;
        a.node->GetControlIn(F::kMode)->SetValueExtendMinMax(c.value);
        b.Set(F::kMode, static_cast<float>(c.item));
        a.Run(noise);
        b.Run(noise);
        EXPECT_TRUE(filtertest::SameSamples(a.out1, b.out1)) << c.value;
    }
}

// After a reset the output fades in over the first block; high resonance
// rings on its own but stays bounded.
TEST_F(FilterAuto, FadeInAndBoundedResonance)
{
    {
        AutoRig rig(44100.0f, 4096);
        rig.Set(F::kEnvDepth, 0.0f);
        rig.Set(F::kPitch, 3.0f);
        rig.Run(moduletest::Sine(4096, 500.0f, 44100.0f, 0.3f));
        EXPECT_LT(moduletest::Rms(rig.out1.data(), 256), 0.2 * moduletest::Rms(rig.out1.data() + 3840, 256));
    }
    for (float rate : {44100.0f, 192000.0f}) {
        AutoRig rig(rate, 128);
        rig.Set(F::kRes, 1.2f);
        rig.Set(F::kEnvDepth, 0.0f);
        rig.Set(F::kPitch, 2.0f);
        rig.Type(F::kDrive, "30db");
        rig.Type(F::kOutDrive, "30db");
        std::vector<float> kick(static_cast<size_t>(rate), 0.0f);
        kick[0] = 1.0f;
        rig.Run(kick);
        ASSERT_TRUE(moduletest::AllFinite(rig.out1));
        EXPECT_LT(filtertest::MaxAbs(rig.out1), 40.0);
        EXPECT_GT(moduletest::Rms(rig.out1.data() + rig.out1.size() / 2, static_cast<int>(rig.out1.size() / 4)), 1e-2)
            << rate;
    }
}

// Blocks longer than the envelope buffer (an oversampled block above the
// song's largest) run in pieces and sound the same.
TEST_F(FilterAuto, BlocksLongerThanTheEnvelopeBuffer)
{
    const std::vector<float> in = moduletest::Noise(8192, 11u, 0.5f);
    const std::vector<float> side = Square(8192, 50.0f, 0.2f);
    AutoRig small(44100.0f, 512, 100);
    AutoRig large(44100.0f, 512, 4096);
    for (AutoRig* rig : {&small, &large}) {
        rig->Type(F::kExtSidechain, "On");
        rig->Set(F::kFMDepth, 0.5f);
        rig->Run(in, in, &side, &side);
    }
    EXPECT_EQ(100, small.voice->m_env.Count());
    EXPECT_TRUE(filtertest::SameSamples(large.out1, small.out1));
    EXPECT_TRUE(filtertest::SameSamples(large.out2, small.out2));
    EXPECT_EQ(large.meters, small.meters);
}

// A sample-rate change recomputes the coefficients without resetting.
TEST_F(FilterAuto, SampleRateChangeKeepsState)
{
    AutoRig rig(44100.0f, 64);
    const std::vector<float> side = Square(4096, 32.0f, 0.3f);
    rig.Type(F::kExtSidechain, "On");
    rig.Run(side, side, &side, &side);
    const float vc = rig.voice->m_vc;
    EXPECT_GT(vc, 0.1f);
    rig.song.SetRate(96000.0f);
    EXPECT_NO_ALLOCATION(rig.voice->UpdateSampleRate(rig.song));
    EXPECT_EQ(vc, rig.voice->m_vc);
    EXPECT_NEAR(1.0 - std::exp(-2.0 * M_PI * 10.0 / 96000.0), rig.voice->m_c10, 1e-6);
    EXPECT_NEAR(1.0 - std::exp(-2.0 * M_PI * 2.4 / 96000.0), rig.voice->m_c24, 1e-6);
    rig.node->Reset();
    EXPECT_EQ(0.0f, rig.voice->m_vc);
    EXPECT_EQ(1.0f, rig.voice->m_ps);
}

TEST_F(FilterAuto, RobustAcrossPortsRatesAndBlocks)
{
    dynamicstest::RobustnessSweep([] { return static_cast<VDSPNode*>(F::New()); }, 100.0f);

    // One port at a time at its extremes, the rest at their defaults, on a
    // loud signal with a louder side chain.
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        for (int block : {1, 64, 4096}) {
            const int frames = std::max(8192, 2 * block);
            const std::vector<float> in = moduletest::Noise(frames, 5u, 3.0f);
            const std::vector<float> side = Square(frames, 20.0f, 8.0f);
            AutoRig rig(rate, block);
            rig.Type(F::kExtSidechain, "On");
            for (int p = 0; p < F::kControlInCount; ++p) {
                VDSPPortControlIn* port = rig.node->GetControlIn(p);
                if (p == F::kExtSidechain || p == F::kIn)
                    continue;
                const float keep = port->GetValue();
                for (float v : {port->GetMin(), port->GetMax()}) {
                    port->SetValue(v);
                    rig.Run(in, in, &side, &side);
                    ASSERT_TRUE(moduletest::AllFinite(rig.out1)) << port->Name() << " " << v << " " << rate << " " << block;
                    ASSERT_TRUE(moduletest::AllFinite(rig.out2));
                    ASSERT_LT(filtertest::MaxAbs(rig.out1), 100.0) << port->Name() << " " << v << " " << rate;
                    for (float m : rig.meters)
                        ASSERT_TRUE(std::isfinite(m));
                }
                port->SetValue(keep);
            }
        }
    }
}

TEST_F(FilterAuto, CatalogueCreatesIt)
{
    const ModuleCatalogueEntry* entry = FindModuleByClassName("VFilterAutoS");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(19, entry->m_type);
    VDSPNode* node = NewModuleForType(entry->m_type);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(entry->m_controlIns, node->GetControlInCount());
    EXPECT_STREQ("Orvandel/FXAnalog/A-FilterAutoS", node->GetDescriptorString());
    node->Release();
}

} // namespace

} // namespace FilterAutoTests_
