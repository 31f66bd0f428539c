#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "DynamicsSweep.h"
#include "VDSP/FXAnalog/VFiltersSSLChanS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace ChannelFilterTests_ {

using namespace VDSP;
using moduletest::TestSong;

namespace {

class ChannelFilters : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// A frequency port holds log2(hertz) - 1.
float FreqValue(double hz)
{
    return static_cast<float>(std::log2(hz) - 1.0);
}

struct ChanRig
{
    explicit ChanRig(float rate = 48000.0f, int block = 256) : song(rate, block), block(block), rate(rate)
    {
        node = VFiltersSSLChanS::New();
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = static_cast<VFiltersSSLChanS::Voice*>(node->GetVoice(0));
    }
    ~ChanRig() { node->Release(); }

    void Set(bool hpOn, double hpHz, bool lpOn, double lpHz, float wet = 1.0f)
    {
        node->GetControlIn(0)->SetValue(hpOn ? 1.0f : 0.0f);
        node->GetControlIn(1)->SetValue(FreqValue(hpHz));
        node->GetControlIn(2)->SetValue(lpOn ? 1.0f : 0.0f);
        node->GetControlIn(3)->SetValue(FreqValue(lpHz));
        node->GetControlIn(4)->SetValue(wet);
    }

    void Run(const std::vector<float>& a, const std::vector<float>& b)
    {
        out1.assign(a.size(), 0.0f);
        out2.assign(a.size(), 0.0f);
        for (size_t at = 0; at + static_cast<size_t>(block) <= a.size(); at += static_cast<size_t>(block)) {
            voice->SetAudioIn(0, a.data() + at);
            voice->SetAudioIn(1, b.data() + at);
            voice->SetAudioOut(0, out1.data() + at);
            voice->SetAudioOut(1, out2.data() + at);
            EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song));
        }
    }

    // Steady-state gains (left, right) of a sine on both channels, in dB.
    std::pair<double, double> GainDb(double hz, bool reset = true)
    {
        if (reset) {
            voice->Reset();
            voice->m_lp.ClearHistory();
        }
        const int frames = 32768;
        const std::vector<float> sine = moduletest::Sine(frames, static_cast<float>(hz), rate, 0.25f);
        const std::vector<float> other = moduletest::Sine(frames, static_cast<float>(hz), rate, 0.125f);
        Run(sine, other);
        const int from = frames / 2;
        return {20.0 * std::log10(moduletest::Rms(out1.data() + from, frames - from) /
                                  moduletest::Rms(sine.data() + from, frames - from)),
                20.0 * std::log10(moduletest::Rms(out2.data() + from, frames - from) /
                                  moduletest::Rms(other.data() + from, frames - from))};
    }

    TestSong song;
    int block;
    float rate;
    VFiltersSSLChanS* node;
    VFiltersSSLChanS::Voice* voice;
    std::vector<float> out1, out2;
};

TEST_F(ChannelFilters, PortsAndIdentity)
{
    VFiltersSSLChanS* f = VFiltersSSLChanS::New();
    ASSERT_EQ(5, f->GetControlInCount());
    const char* names[] = {"HPIn", "HPFreq", "LPIn", "LPFreq", "WetMix"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(names[i], f->GetControlIn(i)->Name());
    EXPECT_EQ(0, f->GetControlOutCount());
    EXPECT_EQ(2, f->GetAudioInCount());
    EXPECT_EQ(2, f->GetAudioOutCount());
    EXPECT_NEAR(std::log2(20.0) - 1.0, f->GetControlIn(1)->GetValue(), 1e-3);
    EXPECT_NEAR(std::log2(1000.0) - 1.0, f->GetControlIn(1)->GetMax(), 1e-3);
    EXPECT_NEAR(std::log2(18000.0) - 1.0, f->GetControlIn(3)->GetValue(), 1e-3);
    EXPECT_NEAR(std::log2(500.0) - 1.0, f->GetControlIn(3)->GetMin(), 1e-3);
    EXPECT_STREQ("Orvandel/FXAnalog/A-FiltersSSLChanS", f->GetDescriptorString());
    EXPECT_EQ(VDSPNode::TheClass(), VFiltersSSLChanS::TheClass()->Parent());
    f->Release();
}

// Low-pass second order (-3 dB at its frequency, 12 dB/octave); high-pass
// third order: a one-pole at its frequency (-3 dB there) and a two-pole
// with damping 1 whose coefficient sin(pi f / rate) puts it an octave
// lower, so about -2 dB at the frequency and 18 dB/octave below.
TEST_F(ChannelFilters, ResponsesMeasured)
{
    struct Point
    {
        double hz, db, tolerance;
    };
    struct Case
    {
        const char* name;
        bool hp;
        double hpHz;
        bool lp;
        double lpHz;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {"LP 1k", false, 20, true, 1000, {{100, 0.0, 0.05}, {1000, -3.01, 0.2}, {4000, -24.6, 1.0}, {8000, -37.8, 1.0}}},
        {"HP 200", true, 200, false, 18000, {{200, -2.0, 0.3}, {25, -41.9, 1.5}, {50, -23.4, 1.0}, {4000, 0.0, 0.3}}},
        {"both", true, 100, true, 2000, {{100, -2.0, 0.3}, {2000, -3.0, 0.4}, {450, 0.0, 0.3}}},
    };
    ChanRig rig;
    for (const Case& c : cases) {
        rig.Set(c.hp, c.hpHz, c.lp, c.lpHz);
        for (const Point& p : c.points) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(p.hz));
            const auto db = rig.GainDb(p.hz);
            EXPECT_NEAR(p.db, db.first, p.tolerance);
            EXPECT_NEAR(p.db, db.second, p.tolerance);
        }
    }
    // Slopes: an octave further down the high-pass falls 18 dB, the low-pass 12 dB.
    rig.Set(true, 800, false, 18000);
    EXPECT_NEAR(-18.0, rig.GainDb(50).first - rig.GainDb(100).first, 1.0);
    rig.Set(false, 20, true, 500);
    EXPECT_NEAR(-12.3, rig.GainDb(4000).first - rig.GainDb(2000).first, 0.7);
}

// 18 kHz at 44.1 kHz is designed as it stands (0.408 of the rate).
TEST_F(ChannelFilters, TopLowPassAt441)
{
    ChanRig rig(44100.0f);
    rig.Set(false, 20, true, 18000);
    EXPECT_NEAR(-3.01, rig.GainDb(18000).first, 0.3);
    EXPECT_NEAR(0.0, rig.GainDb(1000).first, 0.05);
}

TEST_F(ChannelFilters, BypassAndWetMix)
{
    const int frames = 8192;
    const std::vector<float> a = moduletest::Sine(frames, 10000.0f, 48000.0f, 0.5f);
    const std::vector<float> b = moduletest::Sine(frames, 30.0f, 48000.0f, 0.5f);
    for (float wet : {0.0f, 0.3f, 1.0f}) {
        SCOPED_TRACE(wet);
        // Both off: the inputs pass for any mix.
        ChanRig rig;
        rig.Set(false, 500, false, 600, wet);
        rig.Run(a, b);
        for (int i = 0; i < frames; ++i) {
            ASSERT_NEAR(a[static_cast<size_t>(i)], rig.out1[static_cast<size_t>(i)], 1e-6f);
            ASSERT_NEAR(b[static_cast<size_t>(i)], rig.out2[static_cast<size_t>(i)], 1e-6f);
        }
    }
    {
        // Mix 0 passes the inputs even with both filters on.
        ChanRig rig;
        rig.Set(true, 500, true, 600, 0.0f);
        rig.Run(a, b);
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(a[static_cast<size_t>(i)], rig.out1[static_cast<size_t>(i)]);
    }
    {
        // Half and half: a tone far above the low-pass comes out at half level.
        ChanRig rig;
        rig.Set(false, 20, true, 500, 0.5f);
        EXPECT_NEAR(-6.02, rig.GainDb(15000).first, 0.1);
    }
}

// Switches are read per block; a switched-off high-pass keeps its states.
TEST_F(ChannelFilters, SwitchingKeepsStates)
{
    ChanRig rig(48000.0f, 128);
    rig.Set(true, 300, false, 18000);
    const std::vector<float> sine = moduletest::Sine(1024, 100.0f, 48000.0f, 0.5f);
    rig.Run(sine, sine);
    const float z = rig.voice->m_z[0], band = rig.voice->m_band[0];
    ASSERT_NE(0.0f, z);
    rig.node->GetControlIn(0)->SetValue(0.0f);
    rig.Run(sine, sine);
    // Only the block's denormal offset touches the frozen states.
    EXPECT_NEAR(z, rig.voice->m_z[0], 1e-6f);
    EXPECT_NEAR(band, rig.voice->m_band[0], 1e-6f);
    for (size_t i = 0; i < sine.size(); ++i)
        ASSERT_NEAR(sine[i], rig.out1[i], 1e-6f);
}

// A new sample rate redesigns the filters at the same frequencies.
TEST_F(ChannelFilters, SampleRateChangeRecomputes)
{
    ChanRig rig(48000.0f);
    rig.Set(true, 200, true, 2000);
    rig.GainDb(1000);
    rig.song.SetRate(96000.0f);
    rig.rate = 96000.0f;
    rig.node->InitializeSongInfo(rig.song);
    rig.voice = static_cast<VFiltersSSLChanS::Voice*>(rig.node->GetVoice(0));
    EXPECT_NEAR(-3.0, rig.GainDb(2000).first, 0.4);
    EXPECT_NEAR(-2.0, rig.GainDb(200).first, 0.3);
    // Also when only the rate changes under a running voice.
    rig.song.SetRate(44100.0f);
    rig.rate = 44100.0f;
    EXPECT_NEAR(-3.0, rig.GainDb(2000, false).first, 0.4);
    EXPECT_NEAR(-2.0, rig.GainDb(200, false).first, 0.3);
}

TEST_F(ChannelFilters, DisplayCurves)
{
    ChanRig rig;
    EXPECT_FLOAT_EQ(0.5f, rig.node->ConvertToVal01FromUnitsY(0.0f));
    EXPECT_FLOAT_EQ(-20.0f, rig.node->ConvertToUnitsFromVal01Y(0.0f));
    EXPECT_FLOAT_EQ(20.0f, rig.node->ConvertToUnitsFromVal01Y(1.0f));
    EXPECT_NEAR(0.0f, rig.node->ConvertToVal01FromUnitsX(20.0f), 1e-6f);
    EXPECT_NEAR(1.0f, rig.node->ConvertToVal01FromUnitsX(20000.0f), 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, rig.node->ConvertToVal01FromUnitsX(1e6f));
    EXPECT_NEAR(1000.0f, rig.node->ConvertToUnitsFromVal01X(rig.node->ConvertToVal01FromUnitsX(1000.0f)), 0.1f);

    rig.Set(false, 100, true, 1000);
    VArray2<float> curve(2, 300);
    // The low-pass: -3 dB at 1 kHz.
    ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(0, curve));
    const int at1k = static_cast<int>(std::lround(rig.node->ConvertToVal01FromUnitsX(1000.0f) * 300));
    EXPECT_NEAR(rig.node->ConvertToVal01FromUnitsY(-3.0f), curve(1, at1k), 0.01);
    EXPECT_NEAR(0.5f, curve(1, 0), 1e-3);
    // The high-pass is off: flat at 0 dB.
    ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(1, curve));
    for (int i = 0; i < 300; ++i)
        ASSERT_NEAR(0.5f, curve(1, i), 1e-6f);
    // On: low end down.
    rig.node->GetControlIn(0)->SetValue(1.0f);
    ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(1, curve));
    EXPECT_LT(curve(1, 0), 0.3f);
    // The state-variable section lifts the top end by about 0.1 dB.
    EXPECT_NEAR(0.5f, curve(1, 299), 0.005f);
    // The running voice was not touched by the curves.
    EXPECT_EQ(-1, rig.voice->m_lp.m_type);
}

// The drawn curves against the sound: a -30 dBFS sine at every eighth of 256
// curve points, measured over the second half of one second.
TEST_F(ChannelFilters, DisplayCurvesMatchTheSound)
{
    struct Case
    {
        bool hp;
        double hpHz;
        bool lp;
        double lpHz;
    };
    const Case cases[] = {{true, 200.0, false, 18000.0}, {true, 50.0, false, 18000.0},
                          {true, 1000.0, false, 18000.0}, {false, 20.0, true, 3000.0},
                          {true, 200.0, true, 3000.0}};
    const float rate = 48000.0f;
    const float amplitude = static_cast<float>(std::pow(10.0, -30.0 / 20.0));
    for (const Case& c : cases) {
        SCOPED_TRACE("hp " + std::to_string(c.hp) + " " + std::to_string(c.hpHz) + " lp " +
                     std::to_string(c.lp) + " " + std::to_string(c.lpHz));
        ChanRig rig(rate, 256);
        rig.Set(c.hp, c.hpHz, c.lp, c.lpHz);
        VArray2<float> lpCurve(2, 256), hpCurve(2, 256);
        ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(0, lpCurve));
        ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(1, hpCurve));
        for (int i = 0; i < 256; i += 8) {
            const double hz = 20.0 * std::pow(10.0, 3.0 * i / 256.0);
            rig.voice->Reset();
            rig.voice->m_lp.ClearHistory();
            const std::vector<float> sine = moduletest::Sine(48000, static_cast<float>(hz), rate, amplitude);
            rig.Run(sine, sine);
            const double measured =
                20.0 * std::log10(moduletest::ToneMagnitude(rig.out1.data() + 24000, 24000, hz, rate) / amplitude);
            // The two parts summed in dB.
            const double drawn = 40.0 * lpCurve(1, i) - 20.0 + 40.0 * hpCurve(1, i) - 20.0;
            if (std::fabs(measured) < 19.0) {
                EXPECT_NEAR(measured, drawn, 0.1) << hz << " Hz";
            } else if (measured < -20.0) {
                // A part that falls off the plot lies on the bottom edge.
                EXPECT_NEAR(0.0, std::fmin(lpCurve(1, i), hpCurve(1, i)), 1e-6) << hz << " Hz";
            }
        }
    }
}

TEST_F(ChannelFilters, CurveWhileProcessing)
{
    ChanRig rig(48000.0f, 64);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        brontel::test::AudioThreadFloatingPoint fp;
        std::vector<float> in = moduletest::Sine(64, 440.0f, 48000.0f, 0.5f), o1(64), o2(64);
        rig.voice->SetAudioIn(0, in.data());
        rig.voice->SetAudioIn(1, in.data());
        rig.voice->SetAudioOut(0, o1.data());
        rig.voice->SetAudioOut(1, o2.data());
        while (!stop.load())
            rig.voice->ProcessBuffer(rig.song);
    });
    VArray2<float> curve(2, 128);
    for (int i = 0; i < 200; ++i) {
        rig.Set(i % 2 == 0, 30.0 + 10 * (i % 50), i % 3 != 0, 600.0 + 100 * (i % 100));
        ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(i % 2, curve));
    }
    stop.store(true);
    audio.join();
}

TEST_F(ChannelFilters, RobustnessSweep)
{
    dynamicstest::RobustnessSweep([] { return static_cast<VDSPNode*>(VFiltersSSLChanS::New()); }, 10.0f);
}

} // namespace

} // namespace ChannelFilterTests_
