/*
 * Tests the four-band equaliser: its port values and text conversion, the filter designs, the
 * measured response, the display curves and the rounding mode used while designing. The small
 * converters turn Hz and dB into port values, and the rig runs two channels through one voice in
 * whole blocks and measures gain with sines. Coefficients are designed when a block is processed,
 * so a changed port shows in the voice only after the next run. Tests that compare coefficients
 * exactly depend on the downward rounding that the fixture sets up for the audio thread.
 */
#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "DynamicsSweep.h"
#include "VDSP/FXAnalog/VEQSSLESeriesS.h"
#include "VDSP/FXAnalog/VSSLEqCommon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstring>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace FourBandEQTests_ {

using namespace VDSP;
using moduletest::TestSong;

namespace {

// Tests run in the audio thread's floating-point environment, with rounding downward; the rounding
// tests check for exactly that mode. The library must be started before a node is created.
class FourBandEQ : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// The order is the node's port order. Each band takes four ports, so a band's index in m_bands is
// its port number divided by four: kLMFFreq is 5 and belongs to band 1, kHMFGain is 10 and belongs
// to band 2.
enum
{
    kLFBell = 0, kLFFreq, kLFGain, kLFIn,
    kLMFQ, kLMFFreq, kLMFGain, kLMFIn,
    kHMFQ, kHMFFreq, kHMFGain, kHMFIn,
    kHFBell, kHFFreq, kHFGain, kHFIn,
    kSidechain, kWetMix
};

// Frequency ports are logarithmic, one unit per octave: hz = 2^(value + 1). For example 1000 Hz
// gives about 8.97, and 2000 Hz gives 9.97.
float FreqValue(double hz)
{
    return static_cast<float>(std::log2(hz) - 1.0);
}

// Gain ports hold a scaled arc tangent, so equal steps cover more dB towards the ends. The divisor
// is atan(2.5), which puts 20 dB at 1; 12 dB gives atan(1.5) / 1.19029, about 0.826.
float GainValue(double db)
{
    return static_cast<float>(std::atan(db / 8.0) / 1.19029);
}

// One equaliser with its song and output buffers. The rig releases the node when it goes; the
// voice is only borrowed from the node and has to be fetched again after the node is initialised
// anew.
struct EQ4Rig
{
    explicit EQ4Rig(float rate = 48000.0f, int block = 256) : song(rate, block), block(block), rate(rate)
    {
        node = VEQSSLESeriesS::New();
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = static_cast<VEQSSLESeriesS::Voice*>(node->GetVoice(0));
    }
    ~EQ4Rig() { node->Release(); }

    void Set(int port, float value) { node->GetControlIn(port)->SetValue(value); }

    // Processes whole blocks only: frames after the last full block stay at 0 in the outputs, so
    // lengths should be multiples of the block. The voice reads straight from the caller's
    // vectors, and b must be at least as long as a.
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

    // Every band designed afresh under round-to-nearest, as a reference; the
    // audio thread's downward rounding is put back afterwards.
    void RedesignToNearest()
    {
        // Reset comes first because a band whose ports have not changed would otherwise not be
        // designed again. The last step sets downward rounding outright instead of a saved mode,
        // so this is only for callers that already run in it.
        std::fesetround(FE_TONEAREST);
        voice->Reset();
        voice->UpdateCoeffs(song);
        std::fesetround(FE_DOWNWARD);
    }

    // Steady-state gain at one frequency, from the ratio of output to input RMS, so the sine's own
    // level cancels out. Both channels get the same sine and must agree.
    double GainDb(double hz)
    {
        // Drops the tail of an earlier tone, so one rig can be measured at several frequencies in
        // turn.
        for (VFilterEQCommon& band : voice->m_bands)
            band.ClearHistory();
        const int frames = 24576;
        const std::vector<float> sine = moduletest::Sine(frames, static_cast<float>(hz), rate, 0.1f);
        Run(sine, sine);
        // Only the second half is measured, 12288 frames, after the filters have settled.
        const int from = frames / 2;
        const double left = moduletest::Rms(out1.data() + from, frames - from);
        const double right = moduletest::Rms(out2.data() + from, frames - from);
        EXPECT_NEAR(left, right, 1e-6);
        return 20.0 * std::log10(left / moduletest::Rms(sine.data() + from, frames - from));
    }

    TestSong song;
    int block;
    // Used for the sines in GainDb and separate from the song's rate, so the two must be changed
    // together.
    float rate;
    VEQSSLESeriesS* node;
    VEQSSLESeriesS::Voice* voice;
    std::vector<float> out1, out2;
};

TEST_F(FourBandEQ, PortsConvertersAndIdentity)
{
    VEQSSLESeriesS* eq = VEQSSLESeriesS::New();
    ASSERT_EQ(18, eq->GetControlInCount());
    const char* names[] = {"LF-Bell", "LF-Freq", "LF-Gain", "LF-In", "LMF-Q", "LMF-Freq", "LMF-Gain", "LMF-In", "HMF-Q",
                           "HMF-Freq", "HMF-Gain", "HMF-In", "HF-Bell", "HF-Freq", "HF-Gain", "HF-In", "Sidechain",
                           "WetMix"};
    for (int i = 0; i < 18; ++i)
        EXPECT_STREQ(names[i], eq->GetControlIn(i)->Name());
    // The mid bands reach 20 dB either way, which is 1 in port units. The low band's 0.9404 is
    // 16.5 dB: atan(16.5 / 8) / 1.19029.
    EXPECT_NEAR(1.0f, eq->GetControlIn(kLMFGain)->GetMax(), 1e-4f);
    EXPECT_NEAR(-1.0f, eq->GetControlIn(kHFGain)->GetMin(), 1e-4f);
    EXPECT_NEAR(0.9404f, eq->GetControlIn(kLFGain)->GetMax(), 1e-4f);
    // Q ports hold -ln(Q), so a higher Q has a lower value: the minimum is Q 2.5, the maximum Q
    // 0.5 and the default 0 is Q 1.
    EXPECT_NEAR(-0.9163f, eq->GetControlIn(kLMFQ)->GetMin(), 1e-4f);
    EXPECT_NEAR(0.6931f, eq->GetControlIn(kLMFQ)->GetMax(), 1e-4f);
    EXPECT_FLOAT_EQ(0.0f, eq->GetControlIn(kLMFQ)->GetValue());
    for (int in : {kLFIn, kLMFIn, kHMFIn, kHFIn})
        EXPECT_FLOAT_EQ(0.0f, eq->GetControlIn(in)->GetValue());
    EXPECT_NEAR(std::log2(200.0) - 1.0, eq->GetControlIn(kLFFreq)->GetValue(), 1e-3);
    EXPECT_TRUE(eq->HasDisplayVisualisation());
    EXPECT_STREQ("Orvandel/FXAnalog/A-EQSSLESeriesS", eq->GetDescriptorString());
    EXPECT_EQ(VDSPNode::TheClass(), VEQSSLESeriesS::TheClass()->Parent());

    VDSPPortConvert* db = VConvertSSLDecibel::s_conv;
    ASSERT_NE(nullptr, db);
    EXPECT_STREQ("dB", db->GetTypeName());
    char text[64];
    db->ConvertToText(GainValue(6.0), text, sizeof text, 0.0f, VDSPPortConvert::kConvertNormal);
    EXPECT_EQ(0, std::strncmp(text, "6", 1)) << text;
    EXPECT_NE(nullptr, std::strstr(text, " dB"));
    db->ConvertToText(0.0f, text, sizeof text, 0.0f, VDSPPortConvert::kConvertNormal);
    EXPECT_STREQ("0 dB", text);
    // Minus infinity is shown from a threshold on: atan(-18) * 0.84013 is about -1.273, which
    // stands for -144 dB, and -1.3 lies below it. The two texts parsed next must give that same
    // threshold value.
    db->ConvertToText(-1.3f, text, sizeof text, 0.0f, VDSPPortConvert::kConvertNormal);
    EXPECT_STREQ("-oo dB", text);
    EXPECT_NEAR(std::atan(-18.0) * 0.8401313965504205, db->ConvertFromText(" -OO", 0.0f, VDSPPortConvert::kConvertNormal), 1e-6);
    EXPECT_NEAR(std::atan(-18.0) * 0.8401313965504205, db->ConvertFromText("-00 dB", 0.0f, VDSPPortConvert::kConvertNormal), 1e-6);
    EXPECT_NEAR(GainValue(12.0), db->ConvertFromText("12dB", 0.0f, VDSPPortConvert::kConvertNormal), 1e-5);

    VDSPPortConvert* q = VConvertSSLQ::s_conv;
    ASSERT_NE(nullptr, q);
    EXPECT_STREQ("Q", q->GetTypeName());
    EXPECT_NEAR(-std::log(2.0), q->ConvertFromText("2", 0.0f, VDSPPortConvert::kConvertNormal), 1e-6);
    // A Q of 0 has no logarithm; the text is read as 1e-6, which gives about 13.8.
    EXPECT_NEAR(-std::log(1e-6), q->ConvertFromText("0", 0.0f, VDSPPortConvert::kConvertNormal), 1e-3);
    q->ConvertToText(0.0f, text, sizeof text, 0.0f, VDSPPortConvert::kConvertNormal);
    EXPECT_EQ(0, std::strncmp(text, "1", 1)) << text;
    eq->Release();
}

// A bell at 0 dB is the unity section; a shelf at 0 dB has b equal to a.
TEST_F(FourBandEQ, ZeroGainDesigns)
{
    for (double f : {40.0, 1000.0, 14000.0}) {
        double b[3], a[3];
        // The bell results are compared exactly, since a unity section has to hand the input
        // through unchanged. The shelf still computes real coefficients, so its b and a only have
        // to agree within rounding.
        VSSLEqCommon::SSLpeak(f, 2.5, 0.0, 48000.0, b, a);
        EXPECT_EQ(1.0, b[0]);
        EXPECT_EQ(0.0, b[1]);
        EXPECT_EQ(0.0, a[2]);
        VSSLEqCommon::SSLlowbell(f, 0.0, 48000.0, b, a);
        EXPECT_EQ(1.0, b[0]);
        EXPECT_EQ(0.0, a[1]);
        VSSLEqCommon::SSLhighshelf(f, 0.0, 48000.0, b, a);
        EXPECT_NEAR(b[0], a[0], 1e-12);
        EXPECT_NEAR(b[1], a[1], 1e-12);
        EXPECT_NEAR(b[2], a[2], 1e-12);
    }
}

TEST_F(FourBandEQ, DefaultPassesTheInput)
{
    // No port is set, and the bands' In switches default to off, so the output must equal the
    // input bit for bit. Different tones on the two channels would also reveal a swap.
    EQ4Rig rig;
    const std::vector<float> a = moduletest::Sine(4096, 300.0f, 48000.0f, 0.5f);
    const std::vector<float> b = moduletest::Sine(4096, 7000.0f, 48000.0f, 0.5f);
    rig.Run(a, b);
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i], rig.out1[i]);
        ASSERT_EQ(b[i], rig.out2[i]);
    }
}

// Band responses measured with sines.
TEST_F(FourBandEQ, BandResponses)
{
    struct Point
    {
        double hz, db, tolerance;
    };
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> settings;
        std::vector<Point> points;
    };
    // A shelf reaches half its dB gain at its set frequency, hence 6 of 12 dB at 200 Hz and -5 of
    // -10 dB at 4 kHz, while a bell has its full gain there. The other points lie far enough away
    // to show the plateau or 0 dB.
    const Case cases[] = {
        {"low shelf +12 at 200",
         {{kLFIn, 1.0f}, {kLFFreq, FreqValue(200)}, {kLFGain, GainValue(12)}},
         {{30, 12.0, 0.5}, {200, 6.0, 0.5}, {5000, 0.0, 0.2}}},
        {"high shelf -10 at 4k",
         {{kHFIn, 1.0f}, {kHFFreq, FreqValue(4000)}, {kHFGain, GainValue(-10)}},
         {{100, 0.0, 0.2}, {4000, -5.0, 0.5}, {18000, -10.0, 0.6}}},
        {"low-mid +15 at 1k Q 2",
         {{kLMFIn, 1.0f}, {kLMFFreq, FreqValue(1000)}, {kLMFGain, GainValue(15)}, {kLMFQ, static_cast<float>(-std::log(2.0))}},
         {{1000, 15.0, 0.3}, {100, 0.0, 0.3}, {10000, 0.0, 0.3}}},
        {"high-mid -12 at 5k",
         {{kHMFIn, 1.0f}, {kHMFFreq, FreqValue(5000)}, {kHMFGain, GainValue(-12)}},
         {{5000, -12.0, 0.3}, {200, 0.0, 0.3}}},
        {"low bell +10 at 100",
         {{kLFIn, 1.0f}, {kLFBell, 1.0f}, {kLFFreq, FreqValue(100)}, {kLFGain, GainValue(10)}},
         {{100, 10.0, 0.3}, {3000, 0.0, 0.3}}},
    };
    for (const Case& c : cases) {
        EQ4Rig rig;
        for (const auto& s : c.settings)
            rig.Set(s.first, s.second);
        for (const Point& p : c.points) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(p.hz));
            EXPECT_NEAR(p.db, rig.GainDb(p.hz), p.tolerance);
        }
    }
}

// A narrower Q gives a narrower boost.
TEST_F(FourBandEQ, QSetsTheBandwidth)
{
    double atOctave[2];
    // The two ends of the Q port, 0.5 and 2.5. At 2 kHz, an octave above the centre, the wide bell
    // must keep at least 3 dB more of its boost.
    const float qs[2] = {static_cast<float>(-std::log(0.5)), static_cast<float>(-std::log(2.5))};
    for (int i = 0; i < 2; ++i) {
        EQ4Rig rig;
        rig.Set(kLMFIn, 1.0f);
        rig.Set(kLMFFreq, FreqValue(1000));
        rig.Set(kLMFGain, GainValue(12));
        rig.Set(kLMFQ, qs[i]);
        atOctave[i] = rig.GainDb(2000);
    }
    EXPECT_GT(atOctave[0], atOctave[1] + 3.0);
}

TEST_F(FourBandEQ, WetMixAndSwitching)
{
    EQ4Rig rig;
    rig.Set(kHMFIn, 1.0f);
    rig.Set(kHMFFreq, FreqValue(3000));
    rig.Set(kHMFGain, GainValue(-20));
    // With no wet signal the result must be the exact input, even though the band is switched in
    // and cuts by 20 dB at this very tone.
    rig.Set(kWetMix, 0.0f);
    const std::vector<float> a = moduletest::Sine(4096, 3000.0f, 48000.0f, 0.5f);
    rig.Run(a, a);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], rig.out1[i]);
    rig.Set(kWetMix, 1.0f);
    EXPECT_NEAR(-20.0, rig.GainDb(3000), 0.3);
    // Switched out: histories freeze, the input passes.
    const double y1 = rig.voice->m_bands[2].m_y[0][0];
    rig.Set(kHMFIn, 0.0f);
    rig.Run(a, a);
    // The sine would change the stored output if the band still ran, so an equal value shows that
    // the band was skipped.
    EXPECT_EQ(y1, rig.voice->m_bands[2].m_y[0][0]);
    EXPECT_EQ(a[100], rig.out1[100]);
}

// Coefficients computed with rounding to nearest whatever the caller's
// mode, and the caller's mode comes back.
TEST_F(FourBandEQ, DesignsIgnoreTheAudioRoundingMode)
{
    EQ4Rig rig;
    rig.Set(kLMFIn, 1.0f);
    rig.Set(kLMFFreq, FreqValue(700));
    rig.Set(kLMFGain, GainValue(7));
    std::vector<float> silence(256, 0.0f);
    rig.Run(silence, silence);  // downward rounding (the fixture)
    EXPECT_EQ(FE_DOWNWARD, std::fegetround());
    // Band 1 is the low-mid one. Its coefficient was designed during a block under downward
    // rounding; exact equality with the design to nearest shows that the caller's mode had no
    // influence.
    const double downward = rig.voice->m_bands[1].m_b1;
    rig.RedesignToNearest();
    EXPECT_EQ(downward, rig.voice->m_bands[1].m_b1);
}

// A block with nothing to redesign leaves the environment alone; a band
// changed later is still designed to nearest, and only that band.
TEST_F(FourBandEQ, ABandChangedAfterQuietBlocksIsDesignedToNearest)
{
    EQ4Rig rig;
    rig.Set(kLMFIn, 1.0f);
    rig.Set(kLMFFreq, FreqValue(700));
    rig.Set(kLMFGain, GainValue(7));
    rig.Set(kHMFIn, 1.0f);
    std::vector<float> silence(256, 0.0f);
    rig.Run(silence, silence);
    // A copy, not a reference, because the voice's band may be written again by the blocks that
    // follow.
    const VFilterEQCommon lowMid = rig.voice->m_bands[1];
    rig.Run(silence, silence);
    EXPECT_EQ(FE_DOWNWARD, std::fegetround());
    // Only the high-mid band gets a new value, so the low-mid coefficients must still match the
    // copy after the next block.
    rig.Set(kHMFGain, GainValue(-9));
    rig.Run(silence, silence);
    EXPECT_EQ(FE_DOWNWARD, std::fegetround());
    EXPECT_EQ(lowMid.m_b0, rig.voice->m_bands[1].m_b0);
    EXPECT_EQ(lowMid.m_a1, rig.voice->m_bands[1].m_a1);
    const VFilterEQCommon highMid = rig.voice->m_bands[2];
    // Designs all bands again as a reference; the high-mid copy taken from the normal block must
    // match it exactly.
    rig.RedesignToNearest();
    EXPECT_NE(lowMid.m_b1, highMid.m_b1);
    EXPECT_EQ(rig.voice->m_bands[2].m_b0, highMid.m_b0);
    EXPECT_EQ(rig.voice->m_bands[2].m_b1, highMid.m_b1);
    EXPECT_EQ(rig.voice->m_bands[2].m_a2, highMid.m_a2);
}

TEST_F(FourBandEQ, ResetRedesignsAtANewRate)
{
    EQ4Rig rig(48000.0f);
    rig.Set(kLMFIn, 1.0f);
    rig.Set(kLMFFreq, FreqValue(1000));
    rig.Set(kLMFGain, GainValue(10));
    EXPECT_NEAR(10.0, rig.GainDb(1000), 0.3);
    // The song, the rig's own rate and the node all have to move to 96 kHz before measuring.
    // Coefficients kept from 48 kHz would put the 1 kHz bell at 2 kHz, and the gain at 1 kHz would
    // fall short.
    rig.song.SetRate(96000.0f);
    rig.rate = 96000.0f;
    rig.node->InitializeSongInfo(rig.song);
    rig.voice = static_cast<VEQSSLESeriesS::Voice*>(rig.node->GetVoice(0));
    EXPECT_NEAR(10.0, rig.GainDb(1000), 0.3);
}

TEST_F(FourBandEQ, DisplayCurves)
{
    EQ4Rig rig;
    rig.Set(kLMFIn, 1.0f);
    rig.Set(kLMFFreq, FreqValue(1000));
    rig.Set(kLMFGain, GainValue(12));
    rig.Set(kHFIn, 1.0f);
    rig.Set(kHFGain, GainValue(-8));
    // Row 0 holds the horizontal position and row 1 the height, both scaled to 0 to 1, over 400
    // columns. The column for 1 kHz is therefore its scaled position times 400.
    VArray2<float> curve(2, 400);
    const int at1k = static_cast<int>(std::lround(rig.node->ConvertToVal01FromUnitsX(1000.0f) * 400));
    // Band 1 alone: +12 dB at 1 kHz.
    ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(1, curve));
    EXPECT_NEAR(rig.node->ConvertToVal01FromUnitsY(12.0f), curve(1, at1k), 0.01f);
    // A switched-out band is flat.
    ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(0, curve));
    // 0.5 is the height of 0 dB, the middle of the display.
    for (int i = 0; i < 400; ++i)
        ASSERT_FLOAT_EQ(0.5f, curve(1, i));
    // All bands: the high shelf pulls the top down.
    EXPECT_EQ(1, rig.node->GetDisplayVisualisation(curve, 0));
    EXPECT_NEAR(rig.node->ConvertToVal01FromUnitsY(-8.0f), curve(1, 399), 0.02f);
    EXPECT_FLOAT_EQ(0.0f, curve(0, 0));
    // The voice has not been designed by the curves.
    EXPECT_EQ(0.0, rig.voice->m_bands[1].m_b0);
}

TEST_F(FourBandEQ, CurveWhileProcessing)
{
    EQ4Rig rig(48000.0f, 64);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        // The floating-point environment belongs to each thread, so this one sets up its own.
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
    // Changes ports and asks for curves while the other thread keeps processing, so both design
    // from the same changing ports. The gain runs from -20 to 19 dB, and the requests go round the
    // four bands.
    for (int i = 0; i < 200; ++i) {
        rig.Set(kLMFIn, i % 2 == 0 ? 1.0f : 0.0f);
        rig.Set(kLMFGain, GainValue(i % 40 - 20));
        rig.Set(kHFBell, i % 3 == 0 ? 1.0f : 0.0f);
        ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(i % 4, curve));
    }
    stop.store(true);
    audio.join();
}

TEST_F(FourBandEQ, RobustnessSweep)
{
    // The cast makes the lambda return the base type, as the sweep is shared and does not know
    // this equaliser.
    dynamicstest::RobustnessSweep([] { return static_cast<VDSPNode*>(VEQSSLESeriesS::New()); }, 2000.0f);
}

} // namespace

} // namespace FourBandEQTests_
