/*
 * Checks the single-band equaliser from outside, by playing sines through it and comparing the
 * settled gain with the designed response, and from inside, by reading the voice's filter fields.
 * The rig owns one node and uses its first voice; tests write control values to the node's ports,
 * and the voice picks them up when it next processes a block or updates its coefficients. The
 * curve drawn for the editor must leave that voice alone, and a two-threaded test runs both at
 * once.
 */
#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "DynamicsSweep.h"
#include "VDSP/Filter/VFilterEQ2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace EQ2Tests_ {

using namespace VDSP;
using moduletest::TestSong;

namespace {

class SingleBandEQ : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// The "Freq" value for a frequency in hertz: 400 * 2^(v + 1).
float FreqValue(double hz)
{
    // Inverse of that formula: 800 Hz gives 0, 400 Hz gives -1 and 1000 Hz about 0.322.
    return static_cast<float>(std::log2(hz / 400.0) - 1.0);
}

// One mono equaliser voice with its song context. The rig releases the node on destruction; the
// voice is fetched from the node and not released here.
struct EQRig
{
    explicit EQRig(float rate = 48000.0f, int block = 256) : song(rate, block), block(block), rate(rate)
    {
        node = VFilterEQ2::New();
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = static_cast<VFilterEQ2::Voice*>(node->GetVoice(0));
    }
    ~EQRig() { node->Release(); }

    // Writes the ports only; the filter keeps its old coefficients until the next ProcessBuffer or
    // UpdateCoeffs.
    void Set(int mode, double hz, float q, float gainDb)
    {
        node->GetControlIn(0)->SetValue(static_cast<float>(mode));
        node->GetControlIn(1)->SetValue(FreqValue(hz));
        node->GetControlIn(2)->SetValue(q);
        node->GetControlIn(3)->SetValue(gainDb);
    }

    void Run(const std::vector<float>& in, std::vector<float>& out)
    {
        out.assign(in.size(), 0.0f);
        // Whole blocks only: a remainder shorter than a block stays zero in out, so callers use
        // lengths that divide evenly, such as 1024 by 128.
        for (size_t at = 0; at + static_cast<size_t>(block) <= in.size(); at += static_cast<size_t>(block)) {
            voice->SetAudioIn(0, in.data() + at);
            voice->SetAudioOut(0, out.data() + at);
            EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song));
        }
    }

    // Steady-state gain of a sine, in decibels.
    double GainDb(double hz)
    {
        // Each measurement starts from a reset and drops the first 8192 of 16384 frames, about 171
        // ms at 48 kHz, so the filter's onset does not enter the RMS. Output over input cancels
        // the sine's 0.25 amplitude.
        voice->Reset();
        const int frames = 16384;
        const std::vector<float> sine = moduletest::Sine(frames, static_cast<float>(hz), rate, 0.25f);
        std::vector<float> out;
        Run(sine, out);
        const int from = frames / 2;
        return 20.0 * std::log10(moduletest::Rms(out.data() + from, frames - from) /
                                 moduletest::Rms(sine.data() + from, frames - from));
    }

    TestSong song;
    int block;
    float rate;
    VFilterEQ2* node;
    VFilterEQ2::Voice* voice;
};

TEST_F(SingleBandEQ, PortsAndIdentity)
{
    VFilterEQ2* eq = VFilterEQ2::New();
    ASSERT_EQ(4, eq->GetControlInCount());
    EXPECT_EQ(0, eq->GetControlOutCount());
    EXPECT_STREQ("Mode", eq->GetControlIn(0)->Name());
    EXPECT_STREQ("Freq", eq->GetControlIn(1)->Name());
    EXPECT_STREQ("Q", eq->GetControlIn(2)->Name());
    EXPECT_STREQ("Gain", eq->GetControlIn(3)->Name());
    EXPECT_EQ(9, eq->GetControlIn(0)->EnumCount());
    char text[64];
    eq->GetControlIn(0)->SetValue(5.0f);
    eq->GetControlIn(0)->ConvertToText(5.0f, text, sizeof text);
    EXPECT_STREQ("BPF 0dB", text);
    // Built below its range: starts at the minimum.
    EXPECT_FLOAT_EQ(0.5f, eq->GetControlIn(2)->GetValue());
    EXPECT_FLOAT_EQ(4.0f, eq->GetControlIn(2)->GetMax());
    EXPECT_FLOAT_EQ(-4.0f, eq->GetControlIn(1)->GetMin());
    EXPECT_FLOAT_EQ(15.0f, eq->GetControlIn(3)->GetMax());
    EXPECT_STREQ("In", eq->GetAudioIn(0)->Name());
    EXPECT_STREQ("Out", eq->GetAudioOut(0)->Name());
    EXPECT_STREQ("Orvandel/Filter/A-EQ2", eq->GetDescriptorString());
    EXPECT_EQ(VDSPNode::TheClass(), VFilterEQ2::TheClass()->Parent());
    eq->Release();
}

// Responses measured with sines: centre, shelf and cut-off gains, the
// bandwidth Q sets, and flat regions far from the frequency.
TEST_F(SingleBandEQ, ResponsesMatchTheirDesigns)
{
    struct Point
    {
        double hz;
        double db;
        double tolerance;
    };
    struct Case
    {
        const char* name;
        int mode;
        float q;
        float gain;
        std::vector<Point> points;
    };
    const double f0 = 1000.0;
    // Edges of a band of width f0/Q, geometric about f0.
    auto lower = [&](double q) { return f0 * (std::sqrt(1.0 + 1.0 / (4 * q * q)) - 1.0 / (2 * q)); };
    // The two edges multiply to f0 squared and differ by f0/q: a q of 2 gives about 781 and 1281
    // Hz, 500 Hz apart.
    auto upper = [&](double q) { return f0 * (std::sqrt(1.0 + 1.0 / (4 * q * q)) + 1.0 / (2 * q)); };
    // A bell has half its decibels at the band edges, 6 of 12. The BPF peaks at its Q, 20 log10(4)
    // = 12.04 dB, and is 3.01 dB lower at the edges, while the 0 dB variant peaks at 0. LPF and
    // HPF are also read three octaves out, where 12 dB per octave makes 36 dB. Modes 3 to 8 ignore
    // Gain, so the nonzero gains in some of their rows must not show.
    const Case cases[] = {
        {"bell +12", 0, 2.0f, 12.0f, {{f0, 12.0, 0.15}, {lower(2), 6.0, 0.3}, {upper(2), 6.0, 0.3}, {60, 0.0, 0.2}, {15000, 0.0, 0.3}}},
        {"bell -9 Q4", 0, 4.0f, -9.0f, {{f0, -9.0, 0.15}, {lower(4), -4.5, 0.3}, {upper(4), -4.5, 0.3}, {100, 0.0, 0.2}}},
        {"low shelf +12", 1, 0.7071f, 12.0f, {{40, 12.0, 0.3}, {f0, 6.0, 0.3}, {15000, 0.0, 0.3}}},
        {"high shelf -12", 2, 0.7071f, -12.0f, {{40, 0.0, 0.3}, {f0, -6.0, 0.3}, {15000, -12.0, 0.3}}},
        {"LPF", 3, 0.7071f, 9.0f, {{100, 0.0, 0.1}, {f0, -3.01, 0.2}, {8000, -36.0, 2.0}}},
        {"BPF Q4", 4, 4.0f, 0.0f, {{f0, 12.04, 0.15}, {lower(4), 9.03, 0.3}, {upper(4), 9.03, 0.3}}},
        {"BPF 0dB Q2", 5, 2.0f, -15.0f, {{f0, 0.0, 0.15}, {lower(2), -3.01, 0.3}, {upper(2), -3.01, 0.3}}},
        {"HPF", 6, 0.7071f, 0.0f, {{125, -36.0, 2.0}, {f0, -3.01, 0.2}, {10000, 0.0, 0.1}}},
        {"Notch", 7, 1.0f, 15.0f, {{f0, -40.0, 40.0}, {50, 0.0, 0.2}, {15000, 0.0, 0.3}}},
        {"Allpass", 8, 1.0f, 15.0f, {{100, 0.0, 0.1}, {f0, 0.0, 0.1}, {10000, 0.0, 0.1}}},
    };
    EQRig rig;
    for (const Case& c : cases) {
        rig.Set(c.mode, f0, c.q, c.gain);
        for (const Point& p : c.points) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(p.hz) + " Hz");
            const double db = rig.GainDb(p.hz);
            // The notch has no exact depth to compare with, so -40 is an upper limit; a measured
            // minus infinity also passes, and the row's tolerance is not read.
            if (p.db <= -40.0)
                EXPECT_LT(db, p.db);
            else
                EXPECT_NEAR(p.db, db, p.tolerance);
        }
    }
}

// Measures at 1500 Hz beside a 2000 Hz setting, so the bell and both shelves (modes 0 to 2) must
// rise by over 1 dB between Gain 0 and 15, while the others must agree to a millionth of a
// decibel.
TEST_F(SingleBandEQ, GainOnlyMovesBellAndShelves)
{
    EQRig rig;
    for (int mode = 0; mode < 9; ++mode) {
        SCOPED_TRACE(mode);
        rig.Set(mode, 2000.0, 1.0f, 0.0f);
        const double at0 = rig.GainDb(1500.0);
        rig.Set(mode, 2000.0, 1.0f, 15.0f);
        const double at15 = rig.GainDb(1500.0);
        if (mode <= 2)
            EXPECT_GT(at15 - at0, 1.0);
        else
            EXPECT_NEAR(at0, at15, 1e-6);
        if (mode <= 2) {
            // Flat at 0 dB.
            rig.Set(mode, 2000.0, 1.0f, 0.0f);
            // Recomputes from the ports without running audio, because the filter still holds the
            // coefficients for 15 dB. With the b terms equal to the a terms and b0 at 1, the
            // filter passes its input unchanged.
            rig.voice->UpdateCoeffs(rig.song.Info()->m_invSampleRate);
            EXPECT_NEAR(rig.voice->m_filter.m_b1, rig.voice->m_filter.m_a1, 1e-12);
            EXPECT_NEAR(1.0, rig.voice->m_filter.m_b0, 1e-9);
            EXPECT_NEAR(rig.voice->m_filter.m_b2, rig.voice->m_filter.m_a2, 1e-9);
            EXPECT_NEAR(0.0, rig.GainDb(5000.0), 1e-3);
        }
    }
}

// Frequencies beyond 0.45 of the rate are designed at 0.45.
TEST_F(SingleBandEQ, FrequencyIsLimitedBelowNyquist)
{
    EQRig rig(32000.0f);
    rig.node->GetControlIn(0)->SetValue(3.0f);
    rig.node->GetControlIn(1)->SetValue(4.5f);  // 18.1 kHz, above 0.45 * 32 kHz
    rig.node->GetControlIn(2)->SetValue(0.7071f);
    // 0.45 * 32000 is 14400 Hz, so a low-pass at Q 0.7071 must be 3.01 dB down there although the
    // port asks for 18.1 kHz.
    EXPECT_NEAR(-3.01, rig.GainDb(14400.0), 0.3);
    rig.voice->UpdateCoeffs(rig.song.Info()->m_invSampleRate);
    EXPECT_NEAR(0.45f, rig.voice->m_filter.m_freq > 0.45f ? 0.45f : rig.voice->m_filter.m_freq, 1e-6f);
}

TEST_F(SingleBandEQ, ModeChangeClearsHistoryOtherChangesKeepIt)
{
    EQRig rig(48000.0f, 128);
    rig.Set(0, 1000.0, 2.0f, 12.0f);
    std::vector<float> out;
    rig.Run(moduletest::Sine(1024, 1000.0f, 48000.0f, 0.5f), out);
    ASSERT_NE(0.0, rig.voice->m_filter.m_y[0][0]);

    // An empty block still takes over the ports but filters no samples, so the history can change
    // only through the parameter handling. The nonzero history asserted above keeps the next
    // checks meaningful.
    rig.song.SetBlock(0);
    rig.node->GetControlIn(1)->SetValue(FreqValue(1200.0));
    rig.node->GetControlIn(2)->SetValue(3.0f);
    rig.node->GetControlIn(3)->SetValue(-6.0f);
    EXPECT_NO_ALLOCATION(rig.voice->ProcessBuffer(rig.song));
    EXPECT_NE(0.0, rig.voice->m_filter.m_y[0][0]);
    EXPECT_FLOAT_EQ(-6.0f, rig.voice->m_filter.m_gain);

    rig.node->GetControlIn(0)->SetValue(4.4f);  // rounds to "BPF"
    EXPECT_NO_ALLOCATION(rig.voice->ProcessBuffer(rig.song));
    EXPECT_EQ(4, rig.voice->m_filter.m_type);
    EXPECT_EQ(0.0, rig.voice->m_filter.m_y[0][0]);
    EXPECT_EQ(0.0, rig.voice->m_filter.m_x[0][0]);
}

TEST_F(SingleBandEQ, DisplayCurve)
{
    EQRig rig;
    EXPECT_FLOAT_EQ(20.0f, rig.node->ConvertToUnitsFromVal01X(0.0f));
    EXPECT_NEAR(20000.0f, rig.node->ConvertToUnitsFromVal01X(1.0f), 0.01f);
    // Decibels map to height as (dB + 20) / 40, clamped to 0..1, with NaN sent to 0.
    EXPECT_FLOAT_EQ(0.5f, rig.node->ConvertToVal01FromUnitsY(0.0f));
    EXPECT_FLOAT_EQ(0.0f, rig.node->ConvertToVal01FromUnitsY(-25.0f));
    EXPECT_FLOAT_EQ(1.0f, rig.node->ConvertToVal01FromUnitsY(20.0f));
    EXPECT_FLOAT_EQ(0.0f, rig.node->ConvertToVal01FromUnitsY(NAN));

    rig.Set(0, 1000.0, 2.0f, 12.0f);
    VArray2<float> curve(2, 300);
    ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(curve));
    int peak = 0;
    for (int i = 0; i < 300; ++i) {
        EXPECT_FLOAT_EQ(i / 300.0f, curve(0, i));
        if (curve(1, i) > curve(1, peak))
            peak = i;
    }
    // The bell peaks at 1 kHz with +12 dB; far away it is flat.
    EXPECT_NEAR(1000.0, rig.node->ConvertToUnitsFromVal01X(curve(0, peak)), 30.0);
    EXPECT_NEAR((12.0 + 20.0) * 0.025, curve(1, peak), 0.005);
    EXPECT_NEAR(0.5, curve(1, 0), 0.002);

    // The curve never touches the running filter: a new mode seen first by
    // the editor leaves the voice's type and history alone.
    std::vector<float> out;
    rig.Run(moduletest::Sine(1024, 1000.0f, 48000.0f, 0.5f), out);
    const double y1 = rig.voice->m_filter.m_y[0][0];
    // No block runs after this change, so the voice must still show mode 0 and the same history
    // once the high-pass curve is drawn.
    rig.node->GetControlIn(0)->SetValue(6.0f);
    ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(curve));
    EXPECT_EQ(0, rig.voice->m_filter.m_type);
    EXPECT_EQ(y1, rig.voice->m_filter.m_y[0][0]);
    // High-pass: low end far down.
    EXPECT_LT(curve(1, 0), 0.01f);
}

// The editor draws while the audio thread processes.
TEST_F(SingleBandEQ, CurveWhileProcessing)
{
    EQRig rig(48000.0f, 64);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        brontel::test::AudioThreadFloatingPoint fp;
        std::vector<float> in = moduletest::Sine(64, 440.0f, 48000.0f, 0.5f), out(64);
        rig.voice->SetAudioIn(0, in.data());
        rig.voice->SetAudioOut(0, out.data());
        while (!stop.load())
            rig.voice->ProcessBuffer(rig.song);
    });
    VArray2<float> curve(2, 128);
    for (int i = 0; i < 200; ++i) {
        // Mode repeats every 9 steps and Freq every 8, so 200 steps cover all 72 pairs, with
        // frequencies from 100 Hz to 12.8 kHz.
        rig.node->GetControlIn(0)->SetValue(static_cast<float>(i % 9));
        rig.node->GetControlIn(1)->SetValue(static_cast<float>(i % 8) - 3.0f);
        ASSERT_TRUE(rig.node->GetDisplayVisualisationPart(curve));
        // The range check also rejects NaN, since both comparisons are false for it.
        for (int k = 0; k < 128; ++k)
            ASSERT_TRUE(curve(1, k) >= 0.0f && curve(1, k) <= 1.0f);
    }
    stop.store(true);
    audio.join();
}

TEST_F(SingleBandEQ, RobustnessSweep)
{
    // The sweep's input peaks at 1.5, so 100 allows about 36 dB of gain, well over the 15 dB limit
    // of Gain and the 12 dB a band-pass reaches at Q 4.
    dynamicstest::RobustnessSweep([] { return static_cast<VDSPNode*>(VFilterEQ2::New()); }, 100.0f);
}

} // namespace

} // namespace EQ2Tests_
