#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/Shaper/VAudioShaperS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace WaveshaperTests_ {

using namespace VDSP;
using moduletest::NodeRig;

namespace {

class Waveshaper : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

VDSPNode* MakeShaper()
{
    return VAudioShaperS::New();
}

enum Port { kMode, kDrive, kLP, kHP, kDirty, kClean, kTone, kWetMix };

// Peak-to-peak over the last two cycles of a 1 kHz tone (the DC blocker
// barely moves in 2 ms, so the swing is what the curve gives).
double Swing(const std::vector<float>& s)
{
    const auto begin = s.end() - 88;
    const auto mm = std::minmax_element(begin, s.end());
    return static_cast<double>(*mm.second) - *mm.first;
}

TEST_F(Waveshaper, PortsAndIdentity)
{
    VAudioShaperS* node = VAudioShaperS::New();
    ASSERT_EQ(8, node->GetControlInCount());
    EXPECT_EQ(2, node->GetAudioInCount());
    EXPECT_EQ(2, node->GetAudioOutCount());
    EXPECT_EQ(0, node->GetControlOutCount());
    const char* names[] = {"Mode", "Drive", "LPFreq", "HPFreq", "Dirty", "Clean", "Tone", "WetMix"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    EXPECT_STREQ("Orvandel/Shaper/A-ShaperS", node->GetDescriptorString());
    VAudioShaperS::ConvertMode* mode = VAudioShaperS::ConvertMode::Get();
    EXPECT_EQ(4, mode->EnumCount());
    EXPECT_STREQ("HalfRect", mode->ItemName(3));
    EXPECT_STREQ("VAudioShaperS::ConvertMode", VAudioShaperS::ConvertMode::TheClass()->Name());
    EXPECT_EQ(3.0f, node->GetControlIn(kMode)->GetMax());
    node->Release();
}

TEST_F(Waveshaper, WetMixZeroPassesTheInputExactly)
{
    NodeRig rig(MakeShaper(), 44100.0f, 64);
    rig.Type(kDrive, "50db");
    rig.Set(kWetMix, 0.0f);
    const std::vector<float> in = moduletest::Noise(640, 7u);
    const auto out = rig.Process(in);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 64; i < in.size(); ++i)  // the mix glides from 1 over the first block
            ASSERT_EQ(in[i], out[static_cast<size_t>(c)][i]);
}

TEST_F(Waveshaper, DirtyOffRemovesTheBand)
{
    // Band from 20 Hz to 18 kHz: a 1 kHz tone lies inside it and goes.
    NodeRig rig(MakeShaper(), 44100.0f, 128);
    rig.Type(kDirty, "-oodb");
    const std::vector<float> in = moduletest::Sine(8192, 1000.0f, 44100.0f, 0.5f);
    const auto out = rig.Process(in);
    const int n = 4096;
    EXPECT_LT(moduletest::ToneMagnitude(out[0].data() + n, n, 1000.0, 44100.0), 0.05 * 0.5);

    // With the band narrowed to 2..4 kHz the 1 kHz tone is mostly kept.
    NodeRig narrow(MakeShaper(), 44100.0f, 128);
    narrow.Type(kDirty, "-oodb");
    narrow.Type(kHP, "2KHz");
    narrow.Type(kLP, "4KHz");
    const auto kept = narrow.Process(in);
    EXPECT_GT(moduletest::ToneMagnitude(kept[1].data() + n, n, 1000.0, 44100.0), 0.5 * 0.5);
}

TEST_F(Waveshaper, SmallSignalsRebuildTheInput)
{
    // Drive 1, both halves at full level, OpAmp's linear region: band + rest.
    NodeRig rig(MakeShaper(), 44100.0f, 64);
    rig.Set(kMode, 2.0f);
    const std::vector<float> in = moduletest::Sine(8192, 1000.0f, 44100.0f, 0.3f);
    const auto out = rig.Process(in);
    const double m = moduletest::ToneMagnitude(out[0].data() + 4096, 4096, 1000.0, 44100.0);
    EXPECT_NEAR(0.3, m, 0.3 * 0.05);
}

TEST_F(Waveshaper, CurvesMapLevelInToLevelOut)
{
    // Only the shaped band reaches the output.
    struct Case
    {
        int mode;
        float amplitude;
        double swingLo;
        double swingHi;
    };
    const Case cases[] = {
        {2, 0.5f, 0.95, 1.02},   // OpAmp linear below 19/20.1
        {2, 2.0f, 1.95, 2.01},   // OpAmp clips at about +-0.995
        {2, 8.0f, 1.95, 2.01},
        {3, 0.04f, 0.076, 0.082},  // HalfRect linear while v stays above -1
        {3, 2.0f, 1.05, 1.12},     // HalfRect: +0.995 and about -0.0995
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " amplitude " << c.amplitude);
        NodeRig rig(MakeShaper(), 44100.0f, 64);
        rig.Set(kMode, static_cast<float>(c.mode));
        rig.Type(kClean, "-oodb");
        const auto out = rig.Process(moduletest::Sine(4096, 1000.0f, 44100.0f, c.amplitude));
        const double swing = Swing(out[0]);
        EXPECT_GT(swing, c.swingLo);
        EXPECT_LT(swing, c.swingHi);
    }
}

TEST_F(Waveshaper, TableCurvesCompressAndStayBoundedAtFullDrive)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        double gains[3];
        const float amplitudes[] = {0.01f, 0.5f, 4.0f};
        for (int k = 0; k < 3; ++k) {
            NodeRig rig(MakeShaper(), 44100.0f, 64);
            rig.Set(kMode, static_cast<float>(mode));
            rig.Type(kClean, "-oodb");
            rig.Type(kDrive, "50db");
            const auto out = rig.Process(moduletest::Sine(4096, 1000.0f, 44100.0f, amplitudes[k]));
            gains[k] = Swing(out[0]) / (2.0 * amplitudes[k]);
            for (float x : out[0])
                ASSERT_TRUE(std::isfinite(x));
        }
        // The gain falls as the level rises; at 4 the curve is far past its end.
        EXPECT_GT(gains[0], gains[1]);
        EXPECT_GT(gains[1], gains[2]);
        EXPECT_LT(gains[2] * 8.0, 40.0);  // swing bounded by the table's ends
    }
}

TEST_F(Waveshaper, RobustAtEverySetting)
{
    moduletest::SweepRobustness(&MakeShaper, 100.0f);
}

} // namespace

} // namespace WaveshaperTests_
