/*
 * Tests the stereo compressor through its ports, its audio outputs and the internal state of its
 * circuit model. A rig feeds whole signals in blocks and keeps the meter and the detector voltage
 * m_r after each one, so tests can follow charging and discharging over time. Time and level
 * behaviour is judged from those traces or from RMS ratios, with a fresh rig for each setting
 * because the state carries on between runs. Other tests compare samples exactly, or the core's
 * memory, to show what must have no effect.
 */
#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "DynamicsSweep.h"
#include "VDSP/FXAnalog/VCompressorUrei1176S.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace FETCompressorTests_ {

using namespace VDSP;
using moduletest::TestSong;

namespace {

class FETCompressor : public brontel::test::AudioThreadTest
{
protected:
    // GoogleTest runs this once, before the suite's first test, so the library is started before a
    // node is made.
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// One compressor voice fed whole signals block by block; the meter and the
// detector voltage are kept after every block.
struct FetRig
{
    explicit FetRig(float rate = 48000.0f, int block = 64) : song(rate, block), rate(rate), block(block)
    {
        node = VCompressorUrei1176S::New();
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = static_cast<VCompressorUrei1176S::Voice*>(node->GetVoice(0));
    }
    ~FetRig() { node->Release(); }
    FetRig(const FetRig&) = delete;
    FetRig& operator=(const FetRig&) = delete;

    // Sets a port from text through the port's own converter, so "20dB" or "50ms" can be written
    // directly; Set takes the raw value, which for the time ports is a log2 number.
    void Type(int index, const char* text)
    {
        VDSPPortControlIn* port = node->GetControlIn(index);
        port->SetValue(port->ConvertFromText(text));
    }
    void Set(int index, float value) { node->GetControlIn(index)->SetValue(value); }
    Urei1176Comp& Core() { return voice->m_comp; }

    // in2 may be null: both channels get in1.
    void Run(const std::vector<float>& in1, const std::vector<float>* in2 = nullptr)
    {
        const size_t frames = in1.size();
        out1.assign(frames, 0.0f);
        out2.assign(frames, 0.0f);
        // Each run starts new traces, but the voice keeps its state from the run before. Entry i
        // of meters and detector is the value after block i.
        meters.clear();
        detector.clear();
        const std::vector<float>& right = in2 != nullptr ? *in2 : in1;
        // Samples after the last whole block stay zero in out1 and out2, so tests that compare
        // whole vectors need lengths that are multiples of the block size, such as 4800 or 9600 by
        // 64.
        for (size_t at = 0; at + static_cast<size_t>(block) <= frames; at += static_cast<size_t>(block)) {
            voice->SetAudioIn(0, in1.data() + at);
            voice->SetAudioIn(1, right.data() + at);
            voice->SetAudioOut(0, out1.data() + at);
            voice->SetAudioOut(1, out2.data() + at);
            EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song));
            meters.push_back(voice->m_controlOut[0]->load());
            detector.push_back(Core().m_r);
        }
    }

    // The detector's resting voltage for the current Q and Ratio.
    float Bias() { return Urei1176Comp::ratioNetwork(Core().m_ratio, Core().m_P).f; }

    TestSong song;
    float rate;
    int block;
    VCompressorUrei1176S* node;
    VCompressorUrei1176S::Voice* voice;
    std::vector<float> out1, out2, meters, detector;
};

// The argument order differs from moduletest::Sine: frequency comes last here and straight after
// the frame count there. All three are floats, so a mix-up would compile.
std::vector<float> Tone(int frames, float rate, float amplitude, float frequency = 1000.0f)
{
    return moduletest::Sine(frames, frequency, rate, amplitude);
}

std::vector<float> Silence(int frames)
{
    return std::vector<float>(static_cast<size_t>(frames), 0.0f);
}

std::vector<float> Join(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Steady-state gain (output RMS over input RMS) of a 1 kHz tone, second half of one second.
double SteadyGain(const char* input, float ratio, float amplitude)
{
    FetRig rig;
    rig.Type(0, input);
    rig.Set(5, ratio);
    const std::vector<float> tone = Tone(48000, 48000.0f, amplitude);
    rig.Run(tone);
    // The first half second, five times the default 0.1 s release, is left out as settling time.
    return moduletest::Rms(rig.out1.data() + 24000, 24000) / moduletest::Rms(tone.data() + 24000, 24000);
}

// Gain reduction in dB of a loud tone against a quiet one at the same settings.
double GainReductionDb(const char* input, float ratio)
{
    // The tone at 0.001 serves as the reference, so fixed gains such as the input drive cancel and
    // reduction comes out positive. If 54 dB more input yields only 34 dB more output, the result
    // is 20 dB.
    return 20.0 * std::log10(SteadyGain(input, ratio, 0.001f) / SteadyGain(input, ratio, 0.5f));
}

TEST_F(FETCompressor, PortsAndIdentity)
{
    VCompressorUrei1176S* comp = VCompressorUrei1176S::New();
    ASSERT_EQ(9, comp->GetControlInCount());
    ASSERT_EQ(1, comp->GetControlOutCount());
    ASSERT_EQ(2, comp->GetAudioInCount());
    ASSERT_EQ(2, comp->GetAudioOutCount());
    const char* names[] = {"Input", "Attack", "Release", "Q", "Asym", "Ratio", "Output", "WetMix", "In"};
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(names[i], comp->GetControlIn(i)->Name());
    EXPECT_STREQ("Meter", comp->GetControlOut(0)->Name());
    EXPECT_STREQ("In1", comp->GetAudioIn(0)->Name());
    EXPECT_STREQ("In2", comp->GetAudioIn(1)->Name());
    EXPECT_STREQ("Out1", comp->GetAudioOut(0)->Name());
    EXPECT_STREQ("Out2", comp->GetAudioOut(1)->Name());

    struct Range
    {
        int port;
        float def, lo, hi;
    };
    // Decibels as they are; times as log2 values standing for 2^(v - 1) seconds.
    auto logTime = [](double s) { return static_cast<float>(std::log2(s) + 1.0); };
    // logTime turns 0.5 s into 0 and 0.1 s into about -2.32. The Ratio row runs from 0 to 4
    // because the port holds an index into the list of ratios, not the ratio itself.
    const Range ranges[] = {
        {0, 0.0f, -20.0f, 40.0f},
        {1, logTime(0.0008), logTime(0.00002), logTime(0.0012)},
        {2, logTime(0.1), logTime(0.05), logTime(1.2)},
        {3, 0.5f, 0.0f, 1.0f},
        {4, 0.5f, 0.0f, 1.0f},
        {5, 0.0f, 0.0f, 4.0f},
        {6, 0.0f, -40.0f, 20.0f},
        {7, 1.0f, 0.0f, 1.0f},
        {8, 1.0f, 0.0f, 1.0f},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(names[r.port]);
        const VDSPPortControlIn* port = comp->GetControlIn(r.port);
        EXPECT_NEAR(r.def, port->GetValue(), 1e-3f);
        EXPECT_NEAR(r.lo, port->GetMin(), 1e-3f);
        EXPECT_NEAR(r.hi, port->GetMax(), 1e-3f);
    }
    EXPECT_EQ(VDSPPortArray::sc_decibel, comp->GetControlIn(0)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_time_log_fine, comp->GetControlIn(1)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_time_log, comp->GetControlIn(2)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_switch, comp->GetControlIn(8)->GetConvert());

    // The ratio switch and its shared enumeration.
    VCompressorUrei1176S::ConvertRatioMode* ratios = VCompressorUrei1176S::ConvertRatioMode::Get();
    // The port and Get must share one converter object, so pointers are compared and not contents.
    EXPECT_EQ(ratios, comp->GetControlIn(5)->GetConvert());
    EXPECT_EQ(ratios, VCompressorUrei1176S::ConvertRatioMode::s_ConvertRatioMode);
    const char* items[] = {"4", "8", "12", "20", "Nuke"};
    ASSERT_EQ(5, ratios->EnumCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(items[i], ratios->ItemName(i));
    EXPECT_STREQ("VCompressorUrei1176S::ConvertRatioMode", ratios->ClassName());

    EXPECT_STREQ("Orvandel/FXAnalog/A-CompUrei1176S", comp->GetDescriptorString());
    EXPECT_STREQ("VCompressorUrei1176S", comp->ClassName());
    EXPECT_EQ(VDSPNode::TheClass(), VCompressorUrei1176S::TheClass()->Parent());
    EXPECT_TRUE(comp->HasDisplayVisualisation());

    comp->GetControlIn(0)->SetValue(comp->GetControlIn(0)->ConvertFromText("10dB"));
    comp->GetControlIn(5)->SetValue(3.0f);
    VCompressorUrei1176S* copy = comp->Copy();
    EXPECT_FLOAT_EQ(10.0f, copy->GetControlIn(0)->GetValue());
    EXPECT_FLOAT_EQ(3.0f, copy->GetControlIn(5)->GetValue());
    copy->Release();
    comp->Release();
}

TEST_F(FETCompressor, HighPassConverterText)
{
    VCompressorUrei1176S::VConvertFrequencyHP hp;
    EXPECT_STREQ("VCompressorUrei1176S::VConvertFrequencyHP", hp.ClassName());
    EXPECT_STREQ("Frequency", hp.GetTypeName());
    char text[32];
    struct Case
    {
        float hz;
        const char* expected;
    };
    // Here the value is log2(hz) - 1, so 440 Hz is about 7.78. The cases at 20 and 10 Hz both read
    // "Off"; in the other direction "Off" and "5" both give the value for 20 Hz.
    const Case cases[] = {{20.0f, "Off"}, {10.0f, "Off"}, {50.0f, "50 Hz"}, {440.0f, "440 Hz"}, {2000.0f, "2000 Hz"}, {12.5f * 2.0f, "25 Hz"}};
    for (const Case& c : cases) {
        hp.ConvertToText(std::log2(c.hz) - 1.0f, text, 32, 0.0f, VDSPPortConvert::kConvertNormal);
        EXPECT_STREQ(c.expected, text) << c.hz;
    }
    EXPECT_NEAR(std::log2(20.0f) - 1.0f, hp.ConvertFromText("Off", 0.0f, VDSPPortConvert::kConvertNormal), 1e-5f);
    EXPECT_NEAR(std::log2(20.0f) - 1.0f, hp.ConvertFromText("5", 0.0f, VDSPPortConvert::kConvertNormal), 1e-5f);
    EXPECT_NEAR(std::log2(150.0f) - 1.0f, hp.ConvertFromText(" 150 Hz", 0.0f, VDSPPortConvert::kConvertNormal), 1e-5f);
    EXPECT_NEAR(std::log2(2000.0f) - 1.0f, hp.ConvertFromText("2 kHz", 0.0f, VDSPPortConvert::kConvertNormal), 1e-5f);
    // Short buffers are cut and terminated.
    hp.ConvertToText(std::log2(2000.0f) - 1.0f, text, 4, 0.0f, VDSPPortConvert::kConvertNormal);
    // A size of 4 leaves room for three characters and the terminator, so "2000 Hz" becomes "200".
    EXPECT_STREQ("200", text);
}

// The release resistor Rr / 2 and the 0.44 uF capacitor discharge the
// detector towards its bias with the Release time as time constant.
TEST_F(FETCompressor, ReleaseTimeConstantIsTheReleaseTime)
{
    struct Case
    {
        const char* release;
        double seconds;
        float rate;
    };
    const Case cases[] = {{"50ms", 0.05, 44100.0f}, {"100ms", 0.1, 48000.0f}, {"300ms", 0.3, 96000.0f},
                          {"1.2s", 1.2, 192000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.release) + " at " + std::to_string(c.rate));
        const int block = 64;
        FetRig rig(c.rate, block);
        rig.Type(0, "20dB");
        rig.Type(2, c.release);
        // 0.2 s at 48 kHz is 9600 frames or 150 blocks. Counting in blocks starts the silence
        // exactly on a block border, so detector[loud] is the first reading taken within it.
        const int loud = static_cast<int>(0.2f * c.rate) / block;  // in blocks
        // Two time constants are enough: half the deviation is reached after ln 2 = 0.69 of one,
        // and 1/e of that one time constant later, at 1.69.
        const int quiet = static_cast<int>(2.0 * c.seconds * c.rate);
        rig.Run(Join(Tone(loud * block, c.rate, 0.5f), Silence(quiet)));
        const double bias = rig.Bias();

        // From half the deviation at the start of the silence to 1/e of that,
        // read at block ends.
        const double start = rig.detector[static_cast<size_t>(loud)] - bias;
        // Shows that the tone really charged the detector; a decay that starts near the bias would
        // say little.
        ASSERT_GT(start, 0.2);
        // Finds where the deviation falls through level, in frames, or returns -1 if it never
        // does. An exponential decay is a straight line in its logarithm, so interpolating the
        // logs between two block ends gives the moment inside a block. The offset from counting
        // block indexes is the same in t1 and t2 and drops out of their difference.
        auto crossing = [&](double level) {
            for (size_t i = static_cast<size_t>(loud); i + 1 < rig.detector.size(); ++i) {
                const double a = rig.detector[i] - bias;
                const double b = rig.detector[i + 1] - bias;
                if (a >= level && b < level)
                    return block * (static_cast<double>(i) + (std::log(a) - std::log(level)) / (std::log(a) - std::log(b)));
            }
            return -1.0;
        };
        const double t1 = crossing(0.5 * start);
        const double t2 = crossing(0.5 * start / M_E);
        ASSERT_GT(t1, 0.0);
        ASSERT_GT(t2, t1);
        EXPECT_NEAR(c.seconds, (t2 - t1) / c.rate, 0.01 * c.seconds);
    }
}

// At rest the detector sits at its bias and the meter reads 1; compression
// pulls the meter down, more with more drive; switched out it reads 0.
TEST_F(FETCompressor, MeterShowsGainReduction)
{
    const float rate = 48000.0f;
    {
        FetRig rig(rate);
        // Two seconds are twenty default release times, enough for the detector to settle from its
        // starting value.
        rig.Run(Silence(static_cast<int>(2.0f * rate)));
        EXPECT_NEAR(rig.Bias(), rig.Core().m_r, 1e-3f);
        EXPECT_GT(rig.meters.back(), 0.999f);
        EXPECT_LE(rig.meters.back(), 1.0f);
    }
    // Each 10 dB of drive must lower the meter by more than 0.05, the first step counted from the
    // resting value of 1; after the loop this holds the reading for 30dB.
    float previous = 1.0f;
    for (const char* input : {"0dB", "10dB", "20dB", "30dB"}) {
        SCOPED_TRACE(input);
        FetRig rig(rate);
        rig.Type(0, input);
        rig.Run(Tone(static_cast<int>(rate), rate, 0.5f));
        const float meter = rig.meters.back();
        EXPECT_GE(meter, 0.0f);
        EXPECT_LT(meter, previous - 0.05f);
        previous = meter;
    }
    EXPECT_LT(previous, 0.5f);
    {
        // Switched out: the input passes untouched and the meter reads 0.
        FetRig rig(rate);
        rig.Type(0, "30dB");
        rig.Type(8, "Off");
        // Level and frequency differ between the channels, so swapped or mixed channels would fail
        // the exact comparison.
        const std::vector<float> left = Tone(4800, rate, 0.5f);
        const std::vector<float> right = Tone(4800, rate, 0.25f, 300.0f);
        rig.Run(left, &right);
        EXPECT_EQ(left, rig.out1);
        EXPECT_EQ(right, rig.out2);
        EXPECT_EQ(0.0f, rig.meters.back());
    }
}

TEST_F(FETCompressor, InOffInPlaceLeavesTheBuffers)
{
    FetRig rig;
    rig.Type(8, "Off");
    std::vector<float> left = Tone(64, 48000.0f, 0.5f);
    std::vector<float> right = Tone(64, 48000.0f, 0.3f, 200.0f);
    // Copies are needed because the voice reads from and writes to the same two buffers.
    const std::vector<float> l0 = left, r0 = right;
    rig.voice->SetAudioIn(0, left.data());
    rig.voice->SetAudioIn(1, right.data());
    rig.voice->SetAudioOut(0, left.data());
    rig.voice->SetAudioOut(1, right.data());
    EXPECT_NO_ALLOCATION(rig.voice->ProcessBuffer(rig.song));
    EXPECT_EQ(l0, left);
    EXPECT_EQ(r0, right);
}

TEST_F(FETCompressor, EmptyBlockLeavesTheMeter)
{
    FetRig rig;
    rig.Type(0, "20dB");
    rig.Run(Tone(4800, 48000.0f, 0.5f));
    const float meter = rig.meters.back();
    // Compression must be under way, or an untouched meter could not be told from one set back to
    // 1.
    ASSERT_LT(meter, 0.99f);
    const float r = rig.Core().m_r;
    rig.song.SetBlock(0);
    // Both outputs point at this one float; with zero frames nothing may be written, so it must
    // keep -7.
    float sentinel = -7.0f;
    rig.voice->SetAudioOut(0, &sentinel);
    rig.voice->SetAudioOut(1, &sentinel);
    EXPECT_NO_ALLOCATION(rig.voice->ProcessBuffer(rig.song));
    EXPECT_EQ(-7.0f, sentinel);
    EXPECT_EQ(meter, rig.voice->m_controlOut[0]->load());
    EXPECT_NEAR(r, rig.Core().m_r, 1e-9f);
}

// Driving harder into the fixed threshold reduces the gain more, at every ratio.
TEST_F(FETCompressor, MoreInputDriveMoreGainReduction)
{
    for (int ratio = 0; ratio <= 4; ++ratio) {
        // Starting at -2 lets the lowest drive show as little as -1 dB, so an uncompressed tone
        // passes; from then on each step must add over 1 dB.
        double previous = -2.0;
        for (const char* input : {"-20dB", "0dB", "10dB", "20dB", "30dB", "40dB"}) {
            SCOPED_TRACE(std::to_string(ratio) + " " + input);
            const double gr = GainReductionDb(input, static_cast<float>(ratio));
            EXPECT_GT(gr, previous + 1.0);
            previous = gr;
        }
    }
}

// Above the threshold the output rises less per decibel of input the higher
// the ratio; "Nuke" flattens harder than "4".
TEST_F(FETCompressor, HigherRatioCompressesHarder)
{
    struct Span
    {
        float lo, hi;  // tone amplitudes, 10 dB apart
    };
    const Span spans[] = {{0.1f, 0.31623f}, {0.31623f, 1.0f}};
    for (const Span& s : spans) {
        double slopes[5];
        for (int ratio = 0; ratio <= 4; ++ratio) {
            // Gain times amplitude stands for the output level; the sine's RMS factor cancels in
            // hi / lo. With the inputs 10 dB apart, 2.5 dB more output gives a slope of 0.25.
            const double lo = SteadyGain("20dB", static_cast<float>(ratio), s.lo) * s.lo;
            const double hi = SteadyGain("20dB", static_cast<float>(ratio), s.hi) * s.hi;
            slopes[ratio] = 20.0 * std::log10(hi / lo) / 10.0;
        }
        for (int ratio = 0; ratio <= 4; ++ratio) {
            SCOPED_TRACE(std::to_string(s.lo) + " ratio " + std::to_string(ratio));
            EXPECT_GT(slopes[ratio], 0.0);
            EXPECT_LT(slopes[ratio], 0.5);
            // Neighbours are compared only from "8" to "20"; "Nuke", index 4, is held against "4"
            // alone, after the loop.
            if (ratio >= 1 && ratio <= 3) {
                EXPECT_LT(slopes[ratio], slopes[ratio - 1] - 0.02);
            }
        }
        EXPECT_LT(slopes[4], slopes[0] - 0.05);
    }
}

// The detector charges faster with a shorter attack and the gain recovers
// slower with a longer release.
TEST_F(FETCompressor, AttackAndReleaseFollowTheirControls)
{
    const float rate = 48000.0f;
    const int before = 4800;
    const int loud = 24000;
    double previous = 0.0;
    for (const char* attack : {"0.02ms", "0.1ms", "0.4ms", "1.2ms"}) {
        SCOPED_TRACE(attack);
        // A block of one frame gives one detector reading per sample, about every 21 microseconds,
        // which the shortest attack of 0.02 ms needs.
        FetRig rig(rate, 1);
        rig.Type(0, "20dB");
        rig.Type(1, attack);
        rig.Run(Join(Silence(before), Tone(loud, rate, 0.5f, 2000.0f)));
        // Time for the detector to cover half its way to where it settles.
        const float rest = rig.detector[static_cast<size_t>(before - 1)];
        const float settled = rig.detector.back();
        ASSERT_GT(settled - rest, 0.2f);
        const float half = 0.5f * (rest + settled);
        size_t i = static_cast<size_t>(before);
        while (i < rig.detector.size() && rig.detector[i] < half)
            ++i;
        const double t = static_cast<double>(i - static_cast<size_t>(before)) / rate;
        EXPECT_GT(t, previous * 1.5);
        previous = t;
    }

    previous = 0.0;
    for (const char* release : {"50ms", "200ms", "1.2s"}) {
        SCOPED_TRACE(release);
        FetRig rig(rate);
        rig.Type(0, "20dB");
        rig.Type(2, release);
        // A loud stretch, then a quiet tone that on its own is not compressed.
        const int quietFrames = static_cast<int>(4.0f * rate);
        // The quiet tone probes the gain while the detector recovers; silence would leave nothing
        // to measure. Its four seconds are over three times the longest release.
        const std::vector<float> in = Join(Tone(loud, rate, 0.5f), Tone(quietFrames, rate, 0.005f));
        rig.Run(in);
        // 480 frames are 10 ms, ten whole periods of 1 kHz, so the RMS does not depend on the
        // phase.
        const int window = 480;
        auto gainDb = [&](int at) {
            return 20.0 * std::log10(moduletest::Rms(rig.out1.data() + at, window) / moduletest::Rms(in.data() + at, window));
        };
        const double recovered = gainDb(static_cast<int>(in.size()) - window);
        const double dipped = gainDb(loud);
        ASSERT_GT(recovered - dipped, 3.0);
        int at = loud;
        // Moves in 2.5 ms steps to the midpoint in dB between the dip and the recovered gain; the
        // first condition keeps the window inside the signal.
        while (at + window < static_cast<int>(in.size()) && gainDb(at) < 0.5 * (recovered + dipped))
            at += window / 4;
        const double t = static_cast<double>(at - loud) / rate;
        EXPECT_GT(t, previous * 1.5);
        previous = t;
    }
}

TEST_F(FETCompressor, WetMixZeroPassesTheInputWhileTheCircuitRuns)
{
    FetRig rig;
    rig.Type(0, "20dB");
    rig.Set(7, 0.0f);
    const float rest = rig.Core().m_r;
    const std::vector<float> tone = Tone(9600, 48000.0f, 0.5f);
    rig.Run(tone);
    // Exact equality, not closeness: at WetMix 0 no trace of the wet signal may reach the output,
    // though m_r and the meter must still move.
    EXPECT_EQ(tone, rig.out1);
    EXPECT_EQ(tone, rig.out2);
    EXPECT_GT(rig.Core().m_r - rest, 0.2f);
    EXPECT_LT(rig.meters.back(), 0.9f);
}

TEST_F(FETCompressor, AsymChangesNothing)
{
    const std::vector<float> left = moduletest::Noise(9600, 7u, 0.5f);
    const std::vector<float> right = Tone(9600, 48000.0f, 0.4f, 700.0f);
    FetRig a, b;
    for (FetRig* rig : {&a, &b})
        rig->Type(0, "20dB");
    // The rigs differ in port 4 alone, and unequal channels give any dependence on it a chance to
    // show.
    a.Set(4, 0.0f);
    b.Set(4, 1.0f);
    a.Run(left, &right);
    b.Run(left, &right);
    EXPECT_EQ(a.out1, b.out1);
    EXPECT_EQ(a.out2, b.out2);
    EXPECT_EQ(a.meters, b.meters);
}

// "Q" moves the pot inside the ratio network; its ends are kept off the
// network's degenerate points.
TEST_F(FETCompressor, QIsLimitedAndMovesTheNetwork)
{
    struct Case
    {
        float q, p;
    };
    // -1 and 2 lie outside the port's range of 0 to 1; both they and the exact ends must reach the
    // core as 0.0001 or 0.9999.
    const Case cases[] = {{-1.0f, 0.0001f}, {0.0f, 0.0001f}, {0.3f, 0.3f}, {1.0f, 0.9999f}, {2.0f, 0.9999f}};
    for (const Case& c : cases) {
        FetRig rig;
        rig.Set(3, c.q);
        // The core takes Q over when it processes, so some blocks must run before m_P is read.
        rig.Run(Tone(640, 48000.0f, 0.5f));
        EXPECT_NEAR(c.p, rig.Core().m_P, 1e-6f) << c.q;
        EXPECT_TRUE(moduletest::AllFinite(rig.out1));
        EXPECT_TRUE(std::isfinite(rig.meters.back()));
    }
    for (int ratio = 0; ratio <= 4; ++ratio) {
        const Urei1176Comp::RatioNetwork low = Urei1176Comp::ratioNetwork(ratio, 0.0001f);
        const Urei1176Comp::RatioNetwork high = Urei1176Comp::ratioNetwork(ratio, 0.9999f);
        EXPECT_LT(low.f, 0.0f);
        EXPECT_LT(high.f, 0.0f);
        EXPECT_NE(low.t, high.t);
    }
}

TEST_F(FETCompressor, ResetKeepsTheCircuitState)
{
    FetRig rig;
    rig.Type(0, "20dB");
    rig.Run(Tone(4800, 48000.0f, 0.5f));
    Urei1176Comp before = rig.Core();
    rig.node->Reset();
    // Comparing raw bytes covers the whole core at once, so a field added later is checked too.
    EXPECT_EQ(0, std::memcmp(&before, &rig.Core(), sizeof(Urei1176Comp)));
    // A fresh voice starts from the circuit's resting values.
    FetRig fresh;
    EXPECT_FLOAT_EQ(-1.6452018f, fresh.Core().m_r);
    EXPECT_EQ(1.0f, fresh.Core().m_meter);
    EXPECT_EQ(0.0f, fresh.Core().m_vPL);
}

// The transfer curve: identity below the knee, slope (4 - Ratio)/4 above it;
// the knee moves down as the Input drive goes up its range.
TEST_F(FETCompressor, DisplayCurve)
{
    struct Case
    {
        const char* input;
        float ratio;
        float knee;
        float slope;
    };
    // The knee is 1 - (Input + 20) / 60 and the slope uses the ratio's index: 25dB gives 1 - 45/60
    // = 0.25 and index 1 gives 0.75, so x = 0.65 maps to 0.75 * 0.4 + 0.25 = 0.55.
    const Case cases[] = {{"-20dB", 0.0f, 1.0f, 1.0f}, {"10dB", 2.0f, 0.5f, 0.5f}, {"10dB", 4.0f, 0.5f, 0.0f},
                          {"40dB", 3.0f, 0.0f, 0.25f}, {"25dB", 1.0f, 0.25f, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " ratio " + std::to_string(c.ratio));
        FetRig rig;
        rig.Type(0, "20dB");
        rig.Run(Tone(4800, 48000.0f, 0.5f));
        // No block runs after these changes, so the core still holds the state reached at 20dB.
        // The copy is taken after the port writes, hence a difference found later comes from the
        // drawing.
        rig.Type(0, c.input);
        rig.Set(5, c.ratio);
        Urei1176Comp before = rig.Core();
        VArray2<float> curve(2, 100);
        EXPECT_EQ(1, rig.node->GetDisplayVisualisation(curve, 0));
        for (int i = 0; i < 100; ++i) {
            const float x = static_cast<float>(i) / 100.0f;
            ASSERT_NEAR(x, curve(0, i), 1e-6f);
            const float y = x <= c.knee ? x : c.slope * (x - c.knee) + c.knee;
            ASSERT_NEAR(y, curve(1, i), 1e-5f) << i;
            ASSERT_GE(curve(1, i), 0.0f);
            ASSERT_LE(curve(1, i), 1.0f);
        }
        // Drawn from the ports alone: the running circuit is untouched.
        EXPECT_EQ(0, std::memcmp(&before, &rig.Core(), sizeof(Urei1176Comp)));
    }
    // Without a song context there is no voice to read.
    VCompressorUrei1176S* bare = VCompressorUrei1176S::New();
    VArray2<float> curve(2, 10);
    EXPECT_EQ(0, bare->GetDisplayVisualisation(curve, 0));
    bare->Release();
}

TEST_F(FETCompressor, RobustnessSweep)
{
    // The tops of the Input and Output ranges add up to 60 dB, a factor of 1000; with input peaks
    // of 1.5, the bound asks for less than that full gain would give.
    dynamicstest::RobustnessSweep([] { return static_cast<VDSPNode*>(VCompressorUrei1176S::New()); }, 1000.0f);
}

} // namespace

} // namespace FETCompressorTests_
