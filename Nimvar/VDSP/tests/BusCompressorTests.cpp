/*
 * Checks the stereo bus compressor from its port list and converters through its lookup tables and
 * diode solver to measured gain behaviour. Tests of the node drive a single voice through CompRig,
 * which feeds whole signals in blocks and records outputs and meter readings; tests of the circuit
 * call MixbusComp directly. Many behaviour tests hold the main input at 1 and drive the side
 * chain, so that the output sample is the gain itself. Helpers translate decibels into port
 * values, and expected figures are compared in decibels. A rig keeps its circuit state between
 * runs, which some tests rely on and others avoid by building a new rig.
 */
#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "DynamicsSweep.h"
#include "VDSP/FXAnalog/VCompressorSSLMixbusS.h"
#include "reference/BusCompressorDiodeBefore.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace BusCompressorTests_ {

using namespace VDSP;
using moduletest::TestSong;

namespace {

// These values index the node's control ports, so their order must follow the port order that
// PortsAndIdentity checks by name.
enum Port
{
    kThreshold = 0,
    kAttack,
    kRatio,
    kRelease,
    kMakeup,
    kWetMix,
    kIn,
    kExtSidechain,
    kSidechainHP,
    kAnalogLimit,
    kLog
};

class BusCompressor : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// Sets a port from display text through the port's own converter, whereas CompRig::Set takes the
// raw port value.
void Type(VDSPNode* node, int index, const char* text)
{
    VDSPPortControlIn* port = node->GetControlIn(index);
    port->SetValue(port->ConvertFromText(text));
}

// Threshold and Makeup are fractions of their decibel ranges.
float ThresholdValue(float dB)
{
    // The range is -30 to +20 dB: 0 dB gives 30 / 50 = 0.6, the port's default, and -20 dB gives
    // 0.2.
    return (dB + 30.0f) / 50.0f;
}

float MakeupValue(float dB)
{
    // The range is -10 to +30 dB: 0 dB gives 10 / 40 = 0.25, the port's default.
    return (dB + 10.0f) / 40.0f;
}

// Converts an amplitude ratio, so 0.5 is about -6.02 dB. Gain reductions are therefore negative,
// and tests negate the result to compare sizes.
double Db(double gain)
{
    return 20.0 * std::log10(gain);
}

// One compressor voice fed whole signals block by block.
struct CompRig
{
    // The rig owns the node through a raw pointer and its destructor releases it, so a rig must
    // not be copied.
    explicit CompRig(float rate = 48000.0f, int block = 64) : song(rate, block), block(block)
    {
        node = VCompressorSSLMixbusS::New();
        // The song information goes in before voice 0 is fetched. The voice pointer is borrowed
        // and is good only as long as the node lives.
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = static_cast<VCompressorSSLMixbusS::Voice*>(node->GetVoice(0));
    }
    ~CompRig() { node->Release(); }

    void Set(int port, float value) { node->GetControlIn(port)->SetValue(value); }

    // side may be null: no side-chain buffers. The meter after each block is
    // kept in meters.
    void Run(const std::vector<float>& in1, const std::vector<float>& in2, const std::vector<float>* side1 = nullptr,
             const std::vector<float>* side2 = nullptr)
    {
        // The length comes from in1, so in2 and any side buffers must hold at least as many
        // frames. Outputs and meters start afresh, but the voice keeps its state from an earlier
        // Run.
        const size_t frames = in1.size();
        out1.assign(frames, 0.0f);
        out2.assign(frames, 0.0f);
        meters.clear();
        // Only whole blocks are processed: 100 frames with a block of 64 leave the last 36 outputs
        // at 0. Tests that read out1.back() therefore need a length divisible by the block size,
        // as 48000 / 64 = 750.
        for (size_t at = 0; at + static_cast<size_t>(block) <= frames; at += static_cast<size_t>(block)) {
            voice->SetAudioIn(0, in1.data() + at);
            voice->SetAudioIn(1, in2.data() + at);
            voice->SetAudioIn(2, side1 != nullptr ? side1->data() + at : nullptr);
            voice->SetAudioIn(3, side2 != nullptr ? side2->data() + at : nullptr);
            voice->SetAudioOut(0, out1.data() + at);
            voice->SetAudioOut(1, out2.data() + at);
            // Processing runs inside the allocation check, so a heap allocation in any block fails
            // the calling test.
            EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song));
            // One reading per block, so entry k belongs to the frames from k * block onwards.
            meters.push_back(voice->m_controlOut[0]->load());
        }
    }

    // Gain in dB of the last `tail` frames of out1 against in.
    double TailGainDb(const std::vector<float>& in, int tail) const
    {
        // The frame count is taken from in, which must be as long as the signal last run, and tail
        // must not exceed it. The usual 4800 frames at 48 kHz hold exactly 100 periods of a 1 kHz
        // tone, so the level does not depend on phase.
        const int frames = static_cast<int>(in.size());
        return Db(moduletest::Rms(out1.data() + frames - tail, tail) / moduletest::Rms(in.data() + frames - tail, tail));
    }

    TestSong song;
    int block;
    VCompressorSSLMixbusS* node;
    VCompressorSSLMixbusS::Voice* voice;
    std::vector<float> out1, out2, meters;
};

// ---------------------------------------------------------------------------
// Ports, converters and identity

TEST_F(BusCompressor, PortsAndIdentity)
{
    VCompressorSSLMixbusS* comp = VCompressorSSLMixbusS::New();
    ASSERT_EQ(11, comp->GetControlInCount());
    ASSERT_EQ(1, comp->GetControlOutCount());
    ASSERT_EQ(4, comp->GetAudioInCount());
    ASSERT_EQ(2, comp->GetAudioOutCount());
    const char* names[] = {"Threshold", "Attack",  "Ratio",       "Release",     "Makeup", "WetMix",
                           "In",        "ExtSidechain", "SidechainHP", "AnalogLimit", "Log"};
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(names[i], comp->GetControlIn(i)->Name());
    EXPECT_STREQ("Comp", comp->GetControlOut(0)->Name());
    const char* ins[] = {"In1", "In2", "SideChain1", "SideChain2"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(ins[i], comp->GetAudioIn(i)->Name());
    EXPECT_STREQ("Out1", comp->GetAudioOut(0)->Name());
    EXPECT_STREQ("Out2", comp->GetAudioOut(1)->Name());

    struct Range
    {
        float value, min, max;
    };
    // Rows follow the port order and give default, minimum and maximum. The side-chain frequency
    // is stored as log2(Hz) - 1: 20 Hz is 3.321928 and 2000 Hz is 9.965784.
    const Range ranges[] = {{0.6f, 0.0f, 1.0f}, {1.0f, 0.0f, 5.0f}, {1.0f, 0.0f, 2.0f},  {2.0f, 0.0f, 4.0f},
                            {0.25f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f},
                            {3.321928f, 3.321928f, 9.965784f}, {1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(names[i]);
        const VDSPPortControlIn* port = comp->GetControlIn(i);
        EXPECT_NEAR(ranges[i].value, port->GetValue(), 1e-4f);
        EXPECT_NEAR(ranges[i].min, port->GetMin(), 1e-4f);
        EXPECT_NEAR(ranges[i].max, port->GetMax(), 1e-4f);
    }
    // Pointer comparison shows that these two ports use shared converters, unlike the three
    // checked on the copy below.
    EXPECT_EQ(VDSPPortArray::sc_percentage, comp->GetControlIn(kWetMix)->GetConvert());
    EXPECT_EQ(VCompressorSSLMixbusS::ConvertAttackMode::Get(), comp->GetControlIn(kAttack)->GetConvert());

    EXPECT_STREQ("Orvandel/FXAnalog/A-CompSSLGS", comp->GetDescriptorString());
    EXPECT_STREQ("VCompressorSSLMixbusS", VCompressorSSLMixbusS::TheClass()->Name());
    EXPECT_EQ(VDSPNode::TheClass(), VCompressorSSLMixbusS::TheClass()->Parent());
    EXPECT_STREQ("VCompressorSSLMixbusS::ConvertReleaseMode", VCompressorSSLMixbusS::ConvertReleaseMode::TheClass()->Name());
    EXPECT_STREQ("VCompressorSSLMixbusS::VConvertFrequencyHP",
                 VCompressorSSLMixbusS::VConvertFrequencyHP::TheClass()->Name());
    EXPECT_TRUE(comp->HasDisplayVisualisation());

    // A copy's ports use the copy's own converters.
    VCompressorSSLMixbusS* copy = comp->Copy();
    for (int i : {kThreshold, kMakeup, kSidechainHP}) {
        // Separate objects of the same type are expected. A converter shared with the copy would
        // tie the two nodes' lifetimes and settings together.
        EXPECT_NE(comp->GetControlIn(i)->GetConvert(), copy->GetControlIn(i)->GetConvert());
        EXPECT_STREQ(comp->GetControlIn(i)->GetConvert()->GetTypeName(),
                     copy->GetControlIn(i)->GetConvert()->GetTypeName());
    }
    EXPECT_NEAR(0.6f, copy->GetControlIn(kThreshold)->GetValue(), 1e-4f);
    copy->Release();
    comp->Release();
}

TEST_F(BusCompressor, EnumerationsCarryComponentValues)
{
    const VConvertEnum* attack = VCompressorSSLMixbusS::ConvertAttackMode::Get();
    const VConvertEnum* ratio = VCompressorSSLMixbusS::ConvertRatioMode::Get();
    const VConvertEnum* release = VCompressorSSLMixbusS::ConvertReleaseMode::Get();
    // The enumeration value is a resistance for the circuit, while the item text shows a time. The
    // two lists run in parallel, so item 2 pairs 8200 with "1 ms".
    const float attackOhms[] = {820.0f, 2700.0f, 8200.0f, 27000.0f, 82000.0f, 270000.0f};
    const char* attackTexts[] = {"0.1 ms", "0.3 ms", "1 ms", "3 ms", "10 ms", "30 ms"};
    ASSERT_EQ(6, attack->EnumCount());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(attackOhms[i], attack->Val(i));
        EXPECT_STREQ(attackTexts[i], attack->ItemName(i));
    }
    ASSERT_EQ(3, ratio->EnumCount());
    EXPECT_EQ(2.0f, ratio->Val(0));
    EXPECT_EQ(10.0f, ratio->Val(2));
    EXPECT_STREQ("10", ratio->ItemName(2));
    // The last entry, Auto, carries 0, the value with which MixbusComp::setRelease switches to
    // automatic release.
    const float releaseOhms[] = {180000.0f, 270000.0f, 560000.0f, 1200000.0f, 0.0f};
    ASSERT_EQ(5, release->EnumCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(releaseOhms[i], release->Val(i));
    EXPECT_STREQ("Auto", release->ItemName(4));
    // One shared instance each.
    EXPECT_EQ(attack, VCompressorSSLMixbusS::ConvertAttackMode::s_ConvertAttackMode);
    EXPECT_EQ(release, VCompressorSSLMixbusS::ConvertReleaseMode::s_ConvertReleaseMode);
}

TEST_F(BusCompressor, HighPassFrequencyTexts)
{
    VCompressorSSLMixbusS::VConvertFrequencyHP hp;
    EXPECT_STREQ("Frequency", hp.GetTypeName());
    EXPECT_STREQ("(0=0 Hz 100=100 Hz)", hp.GetTypeDescription());
    struct ToText
    {
        float value;
        const char* text;
    };
    // Values at or below 20 Hz must read "Off": 2.0 stands for 2^3 = 8 Hz. Above that the text is
    // the frequency in whole hertz.
    const ToText toText[] = {{3.321928f, "Off"}, {2.0f, "Off"}, {std::log2(2000.0f) - 1.0f, "2000 Hz"},
                             {std::log2(150.0f) - 1.0f, "150 Hz"}, {std::log2(50.0f) - 1.0f, "50 Hz"}};
    for (const ToText& c : toText) {
        char text[64];
        hp.ConvertToText(c.value, text, 64, 0.0f, VDSPPortConvert::kConvertNormal);
        EXPECT_STREQ(c.text, text) << c.value;
    }
    // Four characters leave room for three digits and the terminator, so "2000 Hz" must be cut to
    // "200" without writing past the end.
    char shortText[4];
    hp.ConvertToText(std::log2(2000.0f) - 1.0f, shortText, 4, 0.0f, VDSPPortConvert::kConvertNormal);
    EXPECT_STREQ("200", shortText);

    struct FromText
    {
        const char* text;
        float hz;
    };
    // Parsing ignores spaces and accepts k or kHz in either case. A frequency below the range,
    // such as 5, and text without a number both end at 20 Hz, which is the Off position.
    const FromText fromText[] = {{"off", 20.0f}, {" O f f ", 20.0f}, {"100", 100.0f}, {"1 kHz", 1000.0f},
                                 {"0.5khz", 500.0f}, {"1k", 1000.0f}, {"5", 20.0f}, {"abc", 20.0f}};
    for (const FromText& c : fromText)
        EXPECT_NEAR(std::log2(c.hz) - 1.0f, hp.ConvertFromText(c.text, 0.0f, VDSPPortConvert::kConvertNormal), 1e-4f)
            << c.text;
}

// ---------------------------------------------------------------------------
// The static-stage tables

struct TableCase
{
    const char* name;
    const float* table;
    // Index into MixbusComp::s_ratioK and s_ratioC, where 0 to 2 belong to the ideal tables and 3
    // to 5 to the clipped ones.
    int slot;
    bool clip;
    float points[8];  // at x = -6, -3, -2, -1, -0.5, -0.2, -0.1, 0
};

TEST_F(BusCompressor, TablesHonourTheirPointsLineAndClipLevel)
{
    // Column p here belongs to points[p] of each case, so the two must stay in the same order.
    const float xs[8] = {-6.0f, -3.0f, -2.0f, -1.0f, -0.5f, -0.2f, -0.1f, 0.0f};
    const TableCase cases[] = {
        {"ideal 2", MixbusComp::s_ratio_ideal_2_table, 0, false,
         {-17.2803f, -9.4902f, -6.8777f, -4.2383f, -2.8819f, -1.8690f, -0.8005f, 0.2102f}},
        {"ideal 4", MixbusComp::s_ratio_ideal_4_table, 1, false,
         {-99.5977f, -48.9192f, -32.0181f, -15.1036f, -6.6311f, -1.5279f, 0.1491f, 0.3350f}},
        {"ideal 10", MixbusComp::s_ratio_ideal_10_table, 2, false,
         {-110.0853f, -109.9976f, -90.4381f, -40.4476f, -15.4286f, -0.3541f, 0.3324f, 0.3704f}},
        {"clip 2", MixbusComp::s_ratio_clip_2_table, 3, true,
         {-15.9757f, -9.4941f, -6.8818f, -4.2427f, -2.8868f, -1.8910f, -0.8297f, 0.2007f}},
        {"clip 4", MixbusComp::s_ratio_clip_4_table, 4, true,
         {-16.0171f, -16.0138f, -15.9961f, -15.1465f, -6.6764f, -1.5750f, 0.1189f, 0.3365f}},
        {"clip 10", MixbusComp::s_ratio_clip_10_table, 5, true,
         {-16.0171f, -16.0171f, -16.0081f, -15.9783f, -15.5606f, -0.5001f, 0.3337f, 0.3727f}},
    };
    const float clipLevel = -16.017092f;
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float* t = c.table;
        // Through every given point (printed to 4 decimals; the line's
        // intercept to fewer digits, so the end point to 1e-3).
        for (int p = 0; p < 8; ++p) {
            // Entries are 0.01 apart: x = -0.5 lies 50 entries below the centre, and x = -6 must
            // land on entry 0. Rounding is needed because a product such as -0.2f * 100 may fall
            // just short of a whole number, and a plain cast would then pick the neighbour.
            const int i = static_cast<int>(std::lround(xs[p] * 100.0f)) + MixbusComp::kTableCentre;
            EXPECT_NEAR(c.points[p], t[i], p == 0 ? 1e-3f : 1e-4f) << "x = " << xs[p];
        }
        // Meets the line below x = -6 in value and slope.
        const float Kr = MixbusComp::s_ratioK[c.slot];
        const float Cr = MixbusComp::s_ratioC[c.slot];
        // Below the table the curve continues as Kr * x + Cr. A gap between that line and entry 0
        // would show up as a jump in gain during very heavy compression.
        EXPECT_NEAR(Kr * -6.0f + Cr, t[0], 1e-5f * std::fabs(Cr));
        // The slope is estimated from the first two entries, 0.01 apart, so the tolerance allows
        // for curvature and float rounding over that short distance.
        EXPECT_NEAR(Kr, (t[1] - t[0]) / 0.01f, 0.01f * Kr + 0.02f);
        // Rises monotonically to its maximum at x = 0 and mirrors beyond it.
        for (int i = 1; i <= MixbusComp::kTableCentre; ++i)
            ASSERT_GE(t[i], t[i - 1]) << "entry " << i;
        for (int k = 1; k <= MixbusComp::kTableCentre; ++k)
            ASSERT_EQ(t[MixbusComp::kTableCentre - k], t[MixbusComp::kTableCentre + k]);
        // Smooth: no step between neighbours larger than the steepest stretch allows.
        for (int i = 1; i < MixbusComp::kTableSize; ++i)
            ASSERT_LT(std::fabs(t[i] - t[i - 1]), 1.2f) << "entry " << i;
        if (c.clip) {
            // Never beyond the analogue limit, and flat out there.
            for (int i = 0; i < MixbusComp::kTableSize; ++i)
                ASSERT_GE(t[i], clipLevel - 1e-5f) << "entry " << i;
            // The continuing line must be almost level, or large negative x would carry the
            // clipped curve away from its limit.
            EXPECT_LT(std::fabs(Kr), 0.06f);
            // The ratio 2 table is left out because it approaches the limit only near x = -6: it
            // is still at -9.4941 for x = -3, while the other two are already at about -16.01
            // there.
            if (c.slot != 3) {
                for (int i = 0; i <= 300; ++i)  // x = -6 .. -3
                    ASSERT_LT(t[i], clipLevel + 5e-3f) << "entry " << i;
                EXPECT_NEAR(clipLevel, Cr, 1e-6f);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The circuit core

TEST_F(BusCompressor, RatioSelectsItsTable)
{
    struct Case
    {
        int ratio;
        bool clip;
        int expectRatio;
        const float* table;
        int slot;
    };
    // A ratio with no table of its own falls back to 4: both 3 and 0 must report ratio 4 and use
    // that table.
    const Case cases[] = {
        {2, false, 2, MixbusComp::s_ratio_ideal_2_table, 0},   {4, false, 4, MixbusComp::s_ratio_ideal_4_table, 1},
        {10, false, 10, MixbusComp::s_ratio_ideal_10_table, 2}, {2, true, 2, MixbusComp::s_ratio_clip_2_table, 3},
        {3, true, 4, MixbusComp::s_ratio_clip_4_table, 4},     {10, true, 10, MixbusComp::s_ratio_clip_10_table, 5},
        {0, false, 4, MixbusComp::s_ratio_ideal_4_table, 1},
    };
    MixbusComp core;
    // A newly built core starts on the clipped ratio 4 table, before any call to setRatio.
    EXPECT_EQ(MixbusComp::s_ratio_clip_4_table, core.m_table);
    for (const Case& c : cases) {
        // The same core goes through all the cases, so each call has to replace the table, slope
        // and intercept left by the one before.
        core.setRatio(c.ratio, c.clip);
        EXPECT_EQ(c.expectRatio, core.m_ratio);
        EXPECT_EQ(c.table, core.m_table);
        EXPECT_EQ(MixbusComp::s_ratioK[c.slot], core.m_Kr);
        EXPECT_EQ(MixbusComp::s_ratioC[c.slot], core.m_Cr);
    }
}

// Two diodes, driven by a and b, feed one resistor R. Each conducting diode has to satisfy Vt *
// ln((x + Is) / Is) + R * (x1 + x2) = its drive, so the two currents depend on each other.
TEST_F(BusCompressor, DiodeSolverMeetsItsEquations)
{
    const float Vt = 0.0475f, Is = 5.9e-9f;
    struct Case
    {
        float a, b, R;
    };
    const Case cases[] = {{1.0f, 1.0f, 820.0f}, {5.0f, 0.5f, 8200.0f}, {20.0f, -3.0f, 2700.0f}, {0.3f, 0.2f, 270000.0f}};
    MixbusComp core;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.R);
        // Starting at -1 makes a result that was never written fail the checks for non-negative
        // currents.
        float x1 = -1.0f, x2 = -1.0f;
        core.RDI012(c.a, c.b, c.R, Vt, Is, x1, x2);
        EXPECT_GE(x1, 0.0f);
        EXPECT_GE(x2, 0.0f);
        // A conducting diode meets its equation; a blocked one sees no
        // forward voltage across it.
        const float sum = x1 + x2;
        const float xs[2] = {x1, x2};
        const float as[2] = {c.a, c.b};
        for (int k = 0; k < 2; ++k) {
            // For a blocked diode x is 0 and the logarithm vanishes, leaving R * sum minus its
            // drive. That must not be negative: with drives 20 and -3 the shared node sits far
            // above -3, so the second diode stays off.
            const double residual = Vt * std::log((xs[k] + Is) / Is) + c.R * sum - as[k];
            if (xs[k] > 0.0f)
                EXPECT_NEAR(0.0, residual, 0.01 * std::fabs(as[k]) + 1e-3) << k;
            else
                EXPECT_GE(residual, -1e-3) << k;
        }
        // Both currents together never exceed what the resistor alone allows.
        EXPECT_LE(c.R * sum, std::fmax(c.a, c.b) * 1.0001f);
    }
}

// The block takes log(Is) once and a blocked diode reuses it: the currents
// keep the former per-call solve's bits, in the audio block's rounding and
// to nearest, with both diodes conducting, one or both blocked, and operating
// points that leave the iteration unsettled.
TEST_F(BusCompressor, DiodeSolveWithLogTakenOnceKeepsTheFormerBits)
{
    const float Vt = 0.0475f, Is = 5.9e-9f;
    std::vector<float> points;
    // Eleven drive levels from clearly reversed to strongly conducting; pairing them below covers
    // both diodes on, one on and both off.
    for (float a : {-5.0f, -0.2f, 0.0f, 1e-4f, 0.01f, 0.3f, 1.0f, 2.5f, 7.0f, 20.0f, 60.0f})
        points.push_back(a);
    uint32_t seed = 99u;
    // A linear congruential generator with a fixed seed, so every run tests the same points. The
    // top 24 bits divided by 2^24 give a value from 0 up to but not including 1, exactly
    // representable as a float.
    auto random = [&seed] {
        seed = seed * 196314163u + 907633515u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    const float resistances[] = {820.0f, 2700.0f, 8200.0f, 27000.0f, 82000.0f, 270000.0f};
    MixbusComp core;
    // Results are compared under both rounding modes, as the last bit of a float operation can
    // depend on the mode.
    for (int rounding : {FE_DOWNWARD, FE_TONEAREST}) {
        const int saved = std::fegetround();
        std::fesetround(rounding);
        // Taken after the mode is set, so that the stored logarithm is rounded like one computed
        // inside the solve.
        const float logIs = std::log(Is);
        int compared = 0, blocked = 0;
        for (float R : resistances) {
            for (float a : points)
                for (float b : points) {
                    // Round 0 uses the grid point itself, and rounds 1 and 2 shift both drives by
                    // up to 0.05. That makes 6 * 11 * 11 * 3 = 2178 comparisons for each rounding
                    // mode.
                    for (int k = 0; k < 3; ++k) {
                        // Fixed points, then random ones around them.
                        const float ja = k == 0 ? a : a + (random() - 0.5f) * 0.1f;
                        const float jb = k == 0 ? b : b + (random() - 0.5f) * 0.1f;
                        float r1 = 0.0f, r2 = 0.0f, n1 = -1.0f, n2 = -1.0f, o1 = -1.0f, o2 = -1.0f;
                        // Three solves of the same point: the reference, the static version that
                        // receives the logarithm, and the member RDI012. Their starting values
                        // differ, so an output left untouched shows up as a mismatch.
                        buscomp_before::DiodeSolve(ja, jb, R, Vt, Is, r1, r2);
                        MixbusComp::DiodeSolve(ja, jb, R, Vt, Is, logIs, n1, n2);
                        core.RDI012(ja, jb, R, Vt, Is, o1, o2);
                        // Comparing bytes is stricter than ==, which would accept -0 for 0 and
                        // would never match two NaNs.
                        const bool same = std::memcmp(&r1, &n1, sizeof r1) == 0 &&
                                          std::memcmp(&r2, &n2, sizeof r2) == 0 &&
                                          std::memcmp(&r1, &o1, sizeof r1) == 0 &&
                                          std::memcmp(&r2, &o2, sizeof r2) == 0;
                        EXPECT_TRUE(same) << "rounding " << rounding << " R " << R << " a " << ja << " b " << jb
                                          << ": " << r1 << " " << r2 << " / " << n1 << " " << n2 << " / " << o1
                                          << " " << o2;
                        ++compared;
                        // Counts the points where exactly one current is 0, the case in which the
                        // solver reuses the logarithm for the blocked diode.
                        blocked += (r1 == 0.0f) != (r2 == 0.0f) ? 1 : 0;
                    }
                }
        }
        // The rounding mode belongs to the thread, so it is put back before anything else runs.
        // The checks in the loops do not return early, so this line is reached even after a
        // mismatch.
        std::fesetround(saved);
        EXPECT_GT(blocked, compared / 10) << "too few points with one diode blocked";
    }
}

TEST_F(BusCompressor, LeavingAutoReleaseFoldsTheSecondCapacitor)
{
    MixbusComp core;
    core.setRelease(0.0f);
    EXPECT_TRUE(core.m_autoRelease);
    // Different charges on the two capacitors make the fold visible: leaving automatic mode must
    // give -1 + -0.5 = -1.5 on the first and 0 on the second. Their sum is kept, so changing the
    // release setting causes no jump in the total.
    core.m_Va = -1.0f;
    core.m_Vb = -0.5f;
    core.setRelease(0.0f);  // staying in auto keeps both
    EXPECT_EQ(-0.5f, core.m_Vb);
    core.setRelease(560000.0f);
    EXPECT_FALSE(core.m_autoRelease);
    EXPECT_FLOAT_EQ(-1.5f, core.m_Va);
    EXPECT_EQ(0.0f, core.m_Vb);
    EXPECT_EQ(560000.0f, core.m_Rr);
}

// ---------------------------------------------------------------------------
// Measured behaviour

// Below the threshold the amplifier's gain is the make-up, 40 p - 10 dB.
TEST_F(BusCompressor, MakeupSetsTheGainBelowThreshold)
{
    for (float makeup : {-10.0f, 0.0f, 12.0f, 30.0f}) {
        SCOPED_TRACE(makeup);
        CompRig rig;
        // The threshold sits at the top of its range and the tone peaks at 0.01, or -40 dB, so the
        // detector has nothing to reduce and the measured gain is the make-up alone.
        rig.Set(kThreshold, ThresholdValue(20.0f));
        rig.Set(kMakeup, MakeupValue(makeup));
        const std::vector<float> quiet = moduletest::Sine(24000, 1000.0f, 48000.0f, 0.01f);
        rig.Run(quiet, quiet);
        EXPECT_NEAR(makeup, rig.TailGainDb(quiet, 4800), 0.1);
        // The meter has to stay near 1 even with -10 dB of make-up, so it shows gain reduction and
        // not the overall gain.
        EXPECT_GT(rig.meters.back(), 0.99f);
    }
}

// More threshold (a lower setting) or a higher ratio gives more gain
// reduction on the same steady tone; the meter falls with it. Well above the
// threshold each extra decibel in gives 1 - 1/ratio decibels more reduction.
TEST_F(BusCompressor, ThresholdAndRatioSetTheGainReduction)
{
    // Returns the steady gain reduction as a positive number of decibels and hands back the last
    // meter reading through its final argument. Each call builds a new rig, so no charge carries
    // over between measurements.
    auto measure = [](float thresholdDb, float ratioItem, float clip, float amplitude, float& meter) {
        const std::vector<float> tone = moduletest::Sine(48000, 1000.0f, 48000.0f, amplitude);
        CompRig rig;
        rig.Set(kThreshold, ThresholdValue(thresholdDb));
        rig.Set(kRatio, ratioItem);
        rig.Set(kAnalogLimit, clip);
        // Attack and release ports take item numbers, not component values: item 0 is the fastest
        // of each, and a release of 0.0 here is 180000 ohms rather than Auto.
        rig.Set(kAttack, 0.0f);
        rig.Set(kRelease, 0.0f);
        rig.Run(tone, tone);
        meter = rig.meters.back();
        return -rig.TailGainDb(tone, 9600);
    };
    for (float clip : {0.0f, 1.0f}) {
        SCOPED_TRACE(clip);
        // Threshold +20 dB leaves the tone alone.
        float meter = 0.0f;
        EXPECT_LT(measure(20.0f, 1.0f, clip, 0.5f, meter), 0.5);
        EXPECT_GT(meter, 0.99f);
        // The starting values lie outside the possible results, so the first pass sets the
        // baseline and later ones are compared with it.
        double previous = -1.0;
        float previousMeter = 2.0f;
        for (float threshold : {10.0f, 0.0f, -10.0f, -20.0f, -30.0f}) {
            SCOPED_TRACE(threshold);
            const double reduction = measure(threshold, 1.0f, clip, 0.5f, meter);
            // Each step lowers the threshold by 10 dB and must add more than 0.5 dB of reduction;
            // the meter may stay level but not rise.
            EXPECT_GT(reduction, previous + 0.5);
            EXPECT_LT(meter, previousMeter + 1e-6f);
            EXPECT_GT(meter, -1e-6f);
            previous = reduction;
            previousMeter = meter;
        }
        EXPECT_GT(previous, 6.0);

        struct RatioCase
        {
            float item;
            double ratio;
        };
        const RatioCase ratios[] = {{0.0f, 2.0}, {1.0f, 4.0}, {2.0f, 10.0}};
        previous = -1.0;
        double previousSlope = -1.0;
        for (const RatioCase& r : ratios) {
            SCOPED_TRACE(r.ratio);
            const double loud = measure(-20.0f, r.item, clip, 1.0f, meter);
            const double quieter = measure(-20.0f, r.item, clip, 0.25f, meter);
            EXPECT_GT(loud, previous + 0.5);
            // Amplitudes 1 and 0.25 are 12.04 dB apart. The difference in reduction should be
            // about 6 dB at ratio 2, 9 dB at ratio 4 and 10.8 dB at ratio 10.
            const double slope = loud - quieter;  // 12 dB more in
            EXPECT_NEAR(12.0 * (1.0 - 1.0 / r.ratio), slope, 1.5);
            EXPECT_GT(slope, previousSlope + 0.5);
            previous = loud;
            previousSlope = slope;
        }
    }
}

// The gain (main input held at 1, side chain a tone burst) falls faster with
// a shorter attack and comes back faster with a shorter release.
TEST_F(BusCompressor, AttackAndReleaseMoveTheWayTheirControlsSay)
{
    const float rate = 48000.0f;
    // The burst begins after 0.1 s, lasts one second and is followed by three seconds of silence
    // for the release.
    const int on = 4800, off = 4800 + 48000, frames = off + 3 * 48000;
    const std::vector<float> ones(static_cast<size_t>(frames), 1.0f);
    std::vector<float> side = moduletest::Sine(frames, 1000.0f, rate, 0.5f);
    // Blanking both ends of a continuous tone leaves the burst, while the main input remains
    // constant.
    std::fill(side.begin(), side.begin() + on, 0.0f);
    std::fill(side.begin() + off, side.end(), 0.0f);

    struct Timing
    {
        int attackFrames;   // to half the final reduction in dB
        int releaseFrames;  // back to half of it
        double reduction;
    };
    auto run = [&](float attack, float release) {
        CompRig rig(rate, 64);
        rig.Set(kThreshold, ThresholdValue(-20.0f));
        rig.Set(kExtSidechain, 1.0f);
        rig.Set(kAttack, attack);
        rig.Set(kRelease, release);
        rig.Run(ones, ones, &side, &side);
        Timing t;
        // Read on the last frame of the burst, when the attack has had a full second. With make-up
        // at its default of 0 dB, the output for an input of 1 is purely the compressor's gain.
        t.reduction = -Db(rig.out1[static_cast<size_t>(off - 1)]);
        int i = on;
        // Timing is taken to half of this run's own reduction in decibels, so settings that reach
        // slightly different depths remain comparable.
        while (i < off && -Db(rig.out1[static_cast<size_t>(i)]) < 0.5 * t.reduction)
            ++i;
        t.attackFrames = i - on;
        i = off;
        // If the gain never recovers half way, the loop ends at the end of the signal and
        // releaseFrames equals frames - off. The checks below reject that value.
        while (i < frames && -Db(rig.out1[static_cast<size_t>(i)]) > 0.5 * t.reduction)
            ++i;
        t.releaseFrames = i - off;
        return t;
    };

    int previous = -1;
    for (float attack : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        SCOPED_TRACE(attack);
        // One control varies while the other stays at its fastest item, so a longer time can only
        // come from the control under test.
        const Timing t = run(attack, 0.0f);
        EXPECT_GT(t.reduction, 3.0);
        EXPECT_GT(t.attackFrames, previous);
        previous = t.attackFrames;
    }
    // At 48 kHz, 48 frames are 1 ms.
    EXPECT_GT(previous, 48);  // 30 ms is not instant

    previous = -1;
    // Items 0 to 3 are the fixed resistors in rising order. Auto is item 4 and has no place in
    // that order, so it is measured by itself afterwards.
    for (float release : {0.0f, 1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(release);
        const Timing t = run(0.0f, release);
        EXPECT_GT(t.reduction, 3.0);
        EXPECT_GT(t.releaseFrames, previous);
        EXPECT_LT(t.releaseFrames, frames - off);
        previous = t.releaseFrames;
    }
    // Automatic release runs on the capacitor network alone and still recovers.
    const Timing autoRelease = run(0.0f, 4.0f);
    EXPECT_GT(autoRelease.reduction, 3.0);
    EXPECT_GT(autoRelease.releaseFrames, 0);
    EXPECT_LT(autoRelease.releaseFrames, frames - off);
}

// The side-chain high-pass: "Off" keeps 2.34 Hz, so a DC side chain stops
// compressing; at 2000 Hz a 50 Hz side chain barely compresses.
TEST_F(BusCompressor, SidechainHighPass)
{
    const float rate = 48000.0f;
    const int frames = 96000;
    const std::vector<float> ones(static_cast<size_t>(frames), 1.0f);
    {
        CompRig rig(rate);
        rig.Set(kExtSidechain, 1.0f);
        rig.Set(kThreshold, ThresholdValue(-30.0f));
        // A constant side chain appears to the high-pass as a single step: it passes at first and
        // then decays. At 2.34 Hz the time constant is about 68 ms, so the two seconds of signal
        // span roughly 29 of them.
        const std::vector<float> dc(static_cast<size_t>(frames), 0.5f);
        rig.Run(ones, ones, &dc, &dc);
        EXPECT_LT(-Db(rig.out1[2000]), -Db(rig.out1[200]) + 1.0);  // hit hard at the step
        EXPECT_GT(-Db(rig.out1[200]), 3.0);
        EXPECT_LT(-Db(rig.out1.back()), 0.5);  // then let go: the DC is filtered out
        EXPECT_EQ(2.34f, rig.voice->m_comp.m_hpFreq);
    }
    const std::vector<float> low = moduletest::Sine(frames, 50.0f, rate, 0.5f);
    double reduction[2];
    for (int setting = 0; setting < 2; ++setting) {
        CompRig rig(rate);
        rig.Set(kExtSidechain, 1.0f);
        rig.Set(kThreshold, ThresholdValue(-20.0f));
        // The same 50 Hz side chain is run with the filter off and at 2000 Hz, in separate rigs so
        // that the second starts uncharged.
        Type(rig.node, kSidechainHP, setting == 0 ? "Off" : "2000");
        rig.Run(ones, ones, &low, &low);
        reduction[setting] = -Db(rig.out1.back());
        if (setting == 1) {
            EXPECT_NEAR(2000.0f, rig.voice->m_comp.m_hpFreq, 10.0f);
        }
    }
    EXPECT_GT(reduction[0], 6.0);
    // The raised filter must remove more than half of the reduction, counted in decibels.
    EXPECT_LT(reduction[1], 0.5 * reduction[0]);
}

// The high-pass is redesigned when the sample rate changes, so the same
// setting compresses the same tone alike at either rate.
TEST_F(BusCompressor, HighPassFollowsTheSampleRate)
{
    // Takes the rig by reference, so both measurements use the same voice and the second shows
    // whether its filter follows the new rate. The signal lasts one second at either rate.
    auto reductionAt = [](CompRig& rig, float rate) {
        const int frames = static_cast<int>(rate);
        const std::vector<float> ones(static_cast<size_t>(frames), 1.0f);
        const std::vector<float> side = moduletest::Sine(frames, 500.0f, rate, 0.5f);
        rig.Run(ones, ones, &side, &side);
        return -Db(rig.out1.back());
    };
    CompRig rig(48000.0f);
    rig.Set(kExtSidechain, 1.0f);
    rig.Set(kThreshold, ThresholdValue(-20.0f));
    Type(rig.node, kSidechainHP, "1000");
    const double at48 = reductionAt(rig, 48000.0f);
    // The coefficient is 1 - exp(-2 pi f / rate). For 1000 Hz it is about 0.123 at 48 kHz and
    // about 0.063 at 96 kHz, so a stale value would clearly miss.
    EXPECT_NEAR(1.0f - std::exp(-2.0f * 3.1415927f * rig.voice->m_comp.m_hpFreq / 48000.0f),
                rig.voice->m_comp.m_hpC, 1e-6f);
    // The song object changes first, then InitializeSongInfo passes it to the node. The second
    // step is what triggers the new filter design.
    rig.song.SetRate(96000.0f);
    rig.node->InitializeSongInfo(rig.song);
    EXPECT_NEAR(1.0f - std::exp(-2.0f * 3.1415927f * rig.voice->m_comp.m_hpFreq / 96000.0f),
                rig.voice->m_comp.m_hpC, 1e-6f);
    const double at96 = reductionAt(rig, 96000.0f);
    EXPECT_GT(at48, 1.0);
    // The allowed difference is a quarter of the reduction in decibels measured at 48 kHz.
    EXPECT_NEAR(at48, at96, 0.25 * at48);
}

TEST_F(BusCompressor, SidechainSource)
{
    const int frames = 48000;
    const std::vector<float> loud = moduletest::Sine(frames, 1000.0f, 48000.0f, 0.5f);
    const std::vector<float> silence(static_cast<size_t>(frames), 0.0f);
    {
        // A silent external side chain leaves the loud main pair alone.
        CompRig rig;
        rig.Set(kThreshold, ThresholdValue(-20.0f));
        rig.Set(kExtSidechain, 1.0f);
        rig.Run(loud, loud, &silence, &silence);
        EXPECT_NEAR(0.0, rig.TailGainDb(loud, 4800), 0.1);
    }
    // Kept outside the block as the reference for the case below, where the side chain is switched
    // on without buffers.
    double internal = 0.0;
    {
        CompRig rig;
        rig.Set(kThreshold, ThresholdValue(-20.0f));
        rig.Run(loud, loud, &silence, &silence);  // ExtSidechain off: the side inputs are ignored
        internal = rig.TailGainDb(loud, 4800);
        EXPECT_LT(internal, -3.0);
    }
    {
        // On, without side-chain buffers: each side listens to its main input.
        CompRig rig;
        rig.Set(kThreshold, ThresholdValue(-20.0f));
        rig.Set(kExtSidechain, 1.0f);
        rig.Run(loud, loud);
        EXPECT_NEAR(internal, rig.TailGainDb(loud, 4800), 1e-3);
        // One loud side compresses both channels alike.
        CompRig oneSide;
        oneSide.Set(kThreshold, ThresholdValue(-20.0f));
        oneSide.Set(kExtSidechain, 1.0f);
        oneSide.Run(loud, silence);
        // A constant main input turns both outputs into the gain, so they can be compared directly
        // although just the first side input is loud. The exact match shows that both channels
        // receive one common gain.
        const std::vector<float> ones(static_cast<size_t>(frames), 1.0f);
        CompRig gains;
        gains.Set(kThreshold, ThresholdValue(-20.0f));
        gains.Set(kExtSidechain, 1.0f);
        gains.Run(ones, ones, &loud, &silence);
        EXPECT_EQ(gains.out1.back(), gains.out2.back());
        EXPECT_LT(Db(gains.out1.back()), -3.0);
    }
}

// With In off the output is the input and the meter reads 1, even straight
// after heavy compression; WetMix 0 passes the input while the detector
// keeps running.
TEST_F(BusCompressor, InAndWetMix)
{
    const int frames = 24000;
    const std::vector<float> loud = moduletest::Sine(frames, 1000.0f, 48000.0f, 0.5f);
    const std::vector<float> other = moduletest::Sine(frames, 300.0f, 48000.0f, 0.3f);
    CompRig rig;
    rig.Set(kThreshold, ThresholdValue(-30.0f));
    rig.Run(loud, other);
    // Confirms that the circuit is charged before the bypass is switched on; otherwise the next
    // run would prove nothing about the change.
    EXPECT_LT(rig.meters.back(), 0.9f);
    rig.Set(kIn, 0.0f);
    rig.Run(loud, other);
    // Equality is required from the first frame, so the switch to bypass may not fade or leave a
    // trace of the earlier gain reduction.
    for (size_t i = 0; i < loud.size(); ++i) {
        ASSERT_EQ(loud[i], rig.out1[i]);
        ASSERT_EQ(other[i], rig.out2[i]);
    }
    for (float m : rig.meters)
        ASSERT_EQ(1.0f, m);
    // In place, bypassed, the buffers are left as they are.
    std::vector<float> inPlace = loud;
    // Both inputs and both outputs point at one buffer. A bypass that wrote anything but the input
    // would change it, and frame 10 lies inside the single block of 64 that is processed.
    rig.voice->SetAudioIn(0, inPlace.data());
    rig.voice->SetAudioOut(0, inPlace.data());
    rig.voice->SetAudioIn(1, inPlace.data());
    rig.voice->SetAudioOut(1, inPlace.data());
    EXPECT_NO_ALLOCATION(rig.voice->ProcessBuffer(rig.song));
    EXPECT_EQ(loud[10], inPlace[10]);

    CompRig dry;
    dry.Set(kThreshold, ThresholdValue(-30.0f));
    dry.Set(kWetMix, 0.0f);
    dry.Run(loud, other);
    for (size_t i = 0; i < loud.size(); ++i)
        ASSERT_EQ(loud[i], dry.out1[i]);
    // The meter still shows gain reduction although the output equals the input, so the detector
    // does not depend on the mix.
    EXPECT_LT(dry.meters.back(), 0.9f);

    // Half wet lies between.
    CompRig half;
    half.Set(kThreshold, ThresholdValue(-30.0f));
    // Half dry and half wet adds amplitudes, not decibels: a wet gain of 0.25, about -12 dB, would
    // give 0.625, about -4 dB. The checks therefore leave a margin on both sides instead of
    // expecting the midpoint.
    half.Set(kWetMix, 0.5f);
    half.Run(loud, other);
    const double wetDb = [&] {
        CompRig wet;
        wet.Set(kThreshold, ThresholdValue(-30.0f));
        wet.Run(loud, other);
        return wet.TailGainDb(loud, 4800);
    }();
    const double halfDb = half.TailGainDb(loud, 4800);
    EXPECT_LT(halfDb, -0.5);
    EXPECT_GT(halfDb, wetDb + 0.5);
}

// Processing in place gives what separate buffers give.
TEST_F(BusCompressor, InPlaceMatchesSeparateBuffers)
{
    const int frames = 9600;
    const std::vector<float> loud = moduletest::Sine(frames, 1000.0f, 48000.0f, 0.5f);
    CompRig separate;
    separate.Set(kThreshold, ThresholdValue(-20.0f));
    separate.Run(loud, loud);

    CompRig inPlace;
    inPlace.Set(kThreshold, ThresholdValue(-20.0f));
    // Each channel has its own copy, because processing overwrites it and a shared buffer would
    // feed one channel's output to the other.
    std::vector<float> left = loud, right = loud;
    // Steps through the signal in the same block size as Run. Both rigs start from the same state
    // and see the same blocks, so the samples can be compared for exact equality.
    for (int at = 0; at + inPlace.block <= frames; at += inPlace.block) {
        inPlace.voice->SetAudioIn(0, left.data() + at);
        inPlace.voice->SetAudioIn(1, right.data() + at);
        inPlace.voice->SetAudioIn(2, nullptr);
        inPlace.voice->SetAudioIn(3, nullptr);
        inPlace.voice->SetAudioOut(0, left.data() + at);
        inPlace.voice->SetAudioOut(1, right.data() + at);
        EXPECT_NO_ALLOCATION(inPlace.voice->ProcessBuffer(inPlace.song));
    }
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(separate.out1[static_cast<size_t>(i)], left[static_cast<size_t>(i)]) << i;
}

TEST_F(BusCompressor, EmptyBlockLeavesTheMeter)
{
    CompRig rig;
    rig.Set(kThreshold, ThresholdValue(-30.0f));
    const std::vector<float> loud = moduletest::Sine(4800, 1000.0f, 48000.0f, 0.5f);
    rig.Run(loud, loud);
    const float meter = rig.voice->m_controlOut[0]->load();
    // The meter has to be clearly below 1 first, so that a reset to 1 by the empty block would be
    // noticed.
    ASSERT_LT(meter, 0.95f);
    rig.song.SetBlock(0);
    // Any write to either output would replace this value. Both outputs may share it, since a
    // block of no frames must not touch them.
    float sentinel = -7.0f;
    rig.voice->SetAudioOut(0, &sentinel);
    rig.voice->SetAudioOut(1, &sentinel);
    EXPECT_NO_ALLOCATION(rig.voice->ProcessBuffer(rig.song));
    EXPECT_EQ(-7.0f, sentinel);
    EXPECT_NEAR(meter, rig.voice->m_controlOut[0]->load(), 1e-6f);
}

// Reset leaves the circuit charged.
TEST_F(BusCompressor, ResetKeepsTheCircuitState)
{
    CompRig rig;
    rig.Set(kThreshold, ThresholdValue(-30.0f));
    const std::vector<float> loud = moduletest::Sine(4800, 1000.0f, 48000.0f, 0.5f);
    rig.Run(loud, loud);
    const float Va = rig.voice->m_comp.m_Va;
    const float meter = rig.voice->m_comp.m_meter;
    // The capacitor must hold a real charge, or the comparison after the reset could pass with
    // both sides at 0.
    ASSERT_LT(Va, -0.1f);
    rig.node->Reset();
    EXPECT_EQ(Va, rig.voice->m_comp.m_Va);
    EXPECT_EQ(meter, rig.voice->m_comp.m_meter);
}

// The transfer curve: the identity up to the threshold, 1/ratio above it,
// computed from the ports without touching the running circuit.
TEST_F(BusCompressor, DisplayCurveFromThePorts)
{
    struct Case
    {
        float threshold;
        float ratioItem;
        float slope;
    };
    // The slope is 1 / ratio for the selected item: 1 is ratio 4 and gives 0.25, 0 is ratio 2 and
    // gives 0.5. Item 1.7 rounds to 2, ratio 10, so its slope is 0.1.
    const Case cases[] = {{0.5f, 1.0f, 0.25f}, {0.25f, 2.0f, 0.1f}, {0.8f, 0.0f, 0.5f}, {0.5f, 1.7f, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threshold << " " << c.ratioItem);
        CompRig rig;
        const std::vector<float> loud = moduletest::Sine(4800, 1000.0f, 48000.0f, 0.5f);
        // The run charges the circuit with the default settings before the ports change. The core
        // then still holds the old threshold and ratio, so a curve drawn from it instead of from
        // the ports would be wrong.
        rig.Run(loud, loud);
        rig.Set(kThreshold, c.threshold);
        rig.Set(kRatio, c.ratioItem);
        // A copy by value taken before the call; the reference below sees the live core, so any
        // state that the display code changes shows up in the pairs.
        const MixbusComp before = rig.voice->m_comp;
        // Row 0 receives the input positions and row 1 the curve, with 64 points each.
        VArray2<float> curve(2, 64);
        EXPECT_TRUE(rig.node->GetDisplayVisualisation(curve, 0) != 0);
        const MixbusComp& after = rig.voice->m_comp;
        const float states[][2] = {{before.m_Va, after.m_Va}, {before.m_Vb, after.m_Vb}, {before.m_s, after.m_s},
                                   {before.m_b, after.m_b},   {before.m_hpL, after.m_hpL}, {before.m_hpC, after.m_hpC},
                                   {before.m_m1, after.m_m1}, {before.m_meter, after.m_meter},
                                   {before.m_threshold, after.m_threshold}};
        for (const auto& state : states)
            EXPECT_EQ(state[0], state[1]);
        EXPECT_EQ(before.m_table, after.m_table);
        EXPECT_EQ(before.m_ratio, after.m_ratio);
        for (int i = 0; i < 64; ++i) {
            // Positions run from 0 to 63 / 64 and do not include 1. With threshold 0.5 and slope
            // 0.25, x = 0.75 gives 0.5 + 0.25 * 0.25 = 0.5625.
            const float x = static_cast<float>(i) / 64.0f;
            ASSERT_FLOAT_EQ(x, curve(0, i));
            const float expect = x <= c.threshold ? x : c.threshold + (x - c.threshold) * c.slope;
            ASSERT_NEAR(expect, curve(1, i), 1e-6f) << i;
        }
    }
}

// A make-up of +30 dB multiplies by about 31.6, so a peak of 1.5 can reach about 47, which the
// limit of 100 leaves room for.
TEST_F(BusCompressor, RobustnessSweep)
{
    // Make-up reaches +30 dB on a 1.5 peak input.
    dynamicstest::RobustnessSweep([] { return static_cast<VDSPNode*>(VCompressorSSLMixbusS::New()); }, 100.0f);
}

} // namespace

} // namespace BusCompressorTests_
