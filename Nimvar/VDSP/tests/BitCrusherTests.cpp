/*
 * Checks the bit crusher node: its ports, its quantiser steps, its sample-and-hold rate and its
 * mixing controls. Tests build a node through MakeCrusher, wrap it in a NodeRig, set controls by
 * Port index and push signals through. Where the held value itself matters, the rig uses blocks of
 * one frame, so the voice's m_held can be read after every sample.
 */
#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/FX/VBitCrusherS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace BitCrusherTests_ {

using namespace VDSP;
using moduletest::NodeRig;

namespace {

class BitCrusher : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

VDSPNode* MakeCrusher()
{
    return VBitCrusherS::New();
}

// The order must match the node's control indices; PortsAndIdentity checks the same sequence by
// name.
enum Port { kDrive, kFreq, kBits, kLP, kHP, kDirty, kClean, kTone, kWetMix };

VBitCrusherS::Voice* CrusherVoice(NodeRig& rig)
{
    // The cast holds only for rigs built on a VBitCrusherS node, which MakeCrusher supplies.
    return static_cast<VBitCrusherS::Voice*>(rig.Voice());
}

TEST_F(BitCrusher, PortsAndIdentity)
{
    VBitCrusherS* node = VBitCrusherS::New();
    ASSERT_EQ(9, node->GetControlInCount());
    EXPECT_EQ(2, node->GetAudioInCount());
    EXPECT_EQ(2, node->GetAudioOutCount());
    const char* names[] = {"Drive", "Freq", "Bits", "LPFreq", "HPFreq", "Dirty", "Clean", "Tone", "WetMix"};
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    EXPECT_STREQ("Orvandel/FX/A-BitCrusherS", node->GetDescriptorString());
    // Bits runs backwards.
    VDSPPortControlIn* bits = node->GetControlIn(kBits);
    EXPECT_FLOAT_EQ(16.0f, bits->GetValue());
    // A normalised position p maps to 16 - 15 p bits, so the middle gives 16 - 7.5 = 8.5.
    bits->SetValue01(1.0f);
    EXPECT_FLOAT_EQ(1.0f, bits->GetValue());
    bits->SetValue01(0.5f);
    EXPECT_FLOAT_EQ(8.5f, bits->GetValue());
    node->Release();
}

TEST_F(BitCrusher, DefaultsKeepAQuietSignalClose)
{
    NodeRig rig(MakeCrusher(), 44100.0f, 128);
    const std::vector<float> in = moduletest::Sine(8192, 1000.0f, 44100.0f, 0.05f);
    const auto out = rig.Process(in);
    // Measuring the second half leaves the first 4096 frames for the filters and ramps to settle.
    // The tone may differ from 0.05 by at most 0.005.
    const double m = moduletest::ToneMagnitude(out[0].data() + 4096, 4096, 1000.0, 44100.0);
    EXPECT_NEAR(0.05, m, 0.05 * 0.1);
}

TEST_F(BitCrusher, OneBitGivesFiveLevels)
{
    NodeRig rig(MakeCrusher(), 44100.0f, 1);
    rig.Set(kBits, 1.0f);
    // The added drive pushes the noise across several of the coarse levels, so the set fills up.
    rig.Type(kDrive, "20db");
    const std::vector<float> in = moduletest::Noise(8192, 3u, 0.5f);
    std::set<float> levels;
    for (size_t i = 0; i < in.size(); ++i) {
        rig.Process(std::vector<float>(1, in[i]));
        levels.insert(CrusherVoice(rig)->m_held[0]);
    }
    for (float l : levels)
        // The levels are k / q with q the fast power of two of 1 (within 1e-6 of 2).
        EXPECT_NEAR(std::round(2.0 * l) / 2.0, l, 1e-5) << l;
    // Exact float values go into the set, and at least four distinct ones must turn up, which
    // rules out a quantiser stuck near zero.
    EXPECT_GE(levels.size(), 4u);
}

TEST_F(BitCrusher, SixteenBitsQuantiseToTheirStep)
{
    NodeRig rig(MakeCrusher(), 44100.0f, 1);
    const std::vector<float> in = moduletest::Noise(2048, 4u, 0.5f);
    for (float x : in) {
        rig.Process(std::vector<float>(1, x));
        // A step of 1/65536 means the held value times 65536 must land within 0.01 of a whole
        // number.
        const double scaled = static_cast<double>(CrusherVoice(rig)->m_held[1]) * 65536.0;
        ASSERT_NEAR(std::round(scaled), scaled, 0.01);
    }
}

TEST_F(BitCrusher, FreqSetsTheHoldRate)
{
    struct Case
    {
        const char* freq;
        double holdsPerSecond;
    };
    // The expected number of holds is twice the Freq setting: 1 kHz gives 2000 per second.
    const Case cases[] = {{"20Hz", 40.0}, {"1KHz", 2000.0}, {"5KHz", 10000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        NodeRig rig(MakeCrusher(), 44100.0f, 1);
        rig.Type(kFreq, c.freq);
        // The 44100 frames are one second of sound, so the count of changes is directly a rate per
        // second. At 1 kHz the tolerance is 2000 * 0.02 + 2 = 42.
        const std::vector<float> in = moduletest::Noise(44100, 5u, 0.5f);
        int changes = 0;
        float last = CrusherVoice(rig)->m_held[0];
        for (float x : in) {
            rig.Process(std::vector<float>(1, x));
            if (CrusherVoice(rig)->m_held[0] != last)
                ++changes;
            last = CrusherVoice(rig)->m_held[0];
        }
        // Noise seldom repeats a held value; the fast power of two is within 0.4 %.
        EXPECT_NEAR(c.holdsPerSecond, changes, c.holdsPerSecond * 0.02 + 2.0);
    }
}

TEST_F(BitCrusher, RateReductionFoldsATone)
{
    // 3 kHz held at 4 kHz (Freq 2 kHz) images at 1 kHz.
    NodeRig rig(MakeCrusher(), 44100.0f, 64);
    rig.Type(kFreq, "2KHz");
    // Silencing Clean keeps the unprocessed remainder out of the measurement.
    rig.Type(kClean, "-oodb");
    const auto out = rig.Process(moduletest::Sine(8192, 3000.0f, 44100.0f, 0.3f));
    const double image = moduletest::ToneMagnitude(out[0].data() + 4096, 4096, 1000.0, 44100.0);
    EXPECT_GT(image, 0.05);
}

TEST_F(BitCrusher, WetMixAndDirty)
{
    const std::vector<float> in = moduletest::Sine(8192, 1000.0f, 44100.0f, 0.5f);
    {
        NodeRig rig(MakeCrusher(), 44100.0f, 64);
        rig.Set(kWetMix, 0.0f);
        // One-bit crushing would make any leak of the wet path obvious. The comparison below
        // starts at frame 64, leaving one block for the mix to reach 0.
        rig.Set(kBits, 1.0f);
        const auto out = rig.Process(in);
        for (size_t i = 64; i < in.size(); ++i)
            ASSERT_EQ(in[i], out[0][i]);
    }
    {
        NodeRig rig(MakeCrusher(), 44100.0f, 64);
        rig.Type(kDirty, "-oodb");
        const auto out = rig.Process(in);
        // With Dirty silent, less than 0.025 of the 0.5 input tone may remain.
        EXPECT_LT(moduletest::ToneMagnitude(out[0].data() + 4096, 4096, 1000.0, 44100.0), 0.05 * 0.5);
    }
}

TEST_F(BitCrusher, RobustAtEverySetting)
{
    // The sweep receives the factory instead of a finished node, so it can create nodes itself.
    moduletest::SweepRobustness(&MakeCrusher, 100.0f);
}

} // namespace

} // namespace BitCrusherTests_
