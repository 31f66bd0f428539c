/*
 * Checks the ring modulator node by rendering known signals through it and measuring the result.
 * The signal tests hand a new node to a NodeRig, set ports by their Port index, process a buffer
 * and look at tones, extremes or sample changes. With WetMix at 0 the output is the saturated
 * input; at 1 it is that input times the carrier, so a constant input exposes the carrier itself.
 */
#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/FX/VRingModS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace RingModTests_ {

using namespace VDSP;
using moduletest::NodeRig;
using moduletest::ToneMagnitude;

namespace {

class RingMod : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

VDSPNode* MakeRingMod()
{
    return VRingModS::New();
}

// The values are control port indices, so their order must match the node's own, which
// PortsAndIdentity checks by name.
enum Port { kDrive, kMode, kPitch, kWetMix };

TEST_F(RingMod, PortsAndIdentity)
{
    VRingModS* node = VRingModS::New();
    ASSERT_EQ(4, node->GetControlInCount());
    EXPECT_EQ(2, node->GetAudioInCount());
    EXPECT_EQ(2, node->GetAudioOutCount());
    const char* names[] = {"Drive", "Mode", "Pitch", "WetMix"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    EXPECT_STREQ("Orvandel/FX/A-RingModS", node->GetDescriptorString());
    EXPECT_EQ(7, VRingModS::ConvertMode::Get()->EnumCount());
    EXPECT_STREQ("Prb", VRingModS::ConvertMode::Get()->ItemName(4));
    // Seven modes numbered from 0 put the port's top value at 6.
    EXPECT_EQ(6.0f, node->GetControlIn(kMode)->GetMax());
    node->Release();
}

TEST_F(RingMod, WetMixZeroIsTheSaturatedInput)
{
    NodeRig rig(MakeRingMod(), 44100.0f, 64);
    rig.Set(kWetMix, 0.0f);
    // At 0.05 the saturator bends the signal by less than the 1e-4 allowed, so the dry path reads
    // as the input itself.
    const std::vector<float> in = moduletest::Sine(1024, 300.0f, 44100.0f, 0.05f);
    const auto out = rig.Process(in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(in[i], out[0][i], 1e-4);

    // Driven past +-2 the saturator holds exactly +-1.
    NodeRig loud(MakeRingMod(), 44100.0f, 64);
    loud.Set(kWetMix, 0.0f);
    loud.Set(kDrive, 3.0f);  // gain 27
    // 0.5 times the gain of 27 is 13.5, well beyond the saturator's limit of 2, so the comparison
    // can be exact.
    const auto held = loud.Process(std::vector<float>(256, 0.5f));
    for (size_t i = 64; i < 256; ++i)
        ASSERT_EQ(1.0f, held[1][i]);
}

TEST_F(RingMod, SineCarrierMakesSumAndDifference)
{
    struct Case
    {
        float pitch;
        double carrier;
    };
    // Pitch counts octaves from 440 Hz: the carrier is 440 * 2^pitch, so -1 gives 220 Hz.
    const Case cases[] = {{0.0f, 440.0}, {1.0f, 880.0}, {-1.0f, 220.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        NodeRig rig(MakeRingMod(), 44100.0f, 128);
        rig.Set(kWetMix, 1.0f);
        rig.Set(kPitch, c.pitch);
        const auto out = rig.Process(moduletest::Sine(16384, 2000.0f, 44100.0f, 0.1f));
        const float* tail = out[0].data() + 8192;
        // 0.1 times a carrier of amplitude 0.5: two sidebands of 0.025.
        EXPECT_NEAR(0.025, ToneMagnitude(tail, 8192, 2000.0 - c.carrier, 44100.0), 0.004);
        EXPECT_NEAR(0.025, ToneMagnitude(tail, 8192, 2000.0 + c.carrier, 44100.0), 0.004);
        // A pure product has no part at the input's own frequency; a carrier with an offset would
        // let 2000 Hz through.
        EXPECT_LT(ToneMagnitude(tail, 8192, 2000.0, 44100.0), 0.002);
    }
}

TEST_F(RingMod, CarriersSwingBetweenMinusAndPlusAHalf)
{
    struct Case
    {
        int mode;
        double slack;  // band-limiting ripple at the edges
    };
    const Case cases[] = {{0, 0.01}, {1, 0.06}, {2, 0.12}, {3, 0.12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        NodeRig rig(MakeRingMod(), 44100.0f, 64);
        rig.Set(kWetMix, 1.0f);
        rig.Set(kMode, static_cast<float>(c.mode));
        rig.Set(kPitch, -2.0f);  // 110 Hz
        // Input 0.5 saturates to 0.47265625, so the output is that times the carrier.
        const auto out = rig.Process(std::vector<float>(16384, 0.5f));
        // The input is constant, so dividing by its saturated value leaves the carrier. The last
        // 8192 samples hold about 20 periods of 110 Hz, enough to meet both extremes.
        std::vector<float> carrier(out[0].begin() + 8192, out[0].end());
        for (float& x : carrier)
            x /= 0.47265625f;
        const auto mm = std::minmax_element(carrier.begin(), carrier.end());
        EXPECT_NEAR(-0.5, *mm.first, c.slack);
        EXPECT_NEAR(0.5, *mm.second, c.slack);
        // The fundamental is where the pitch puts it.
        EXPECT_NEAR(110.0, moduletest::PeakFrequency(carrier.data(), 8192, 44100.0, 60.0, 200.0, 1.0), 3.0);
        double mean = 0.0;
        for (float x : carrier)
            mean += x;
        EXPECT_NEAR(0.0, mean / carrier.size(), 0.05);
    }
}

TEST_F(RingMod, NoiseCarriersAreHeldForHalfAPeriod)
{
    for (int mode : {5, 6}) {
        SCOPED_TRACE(mode);
        NodeRig rig(MakeRingMod(), 44100.0f, 64);
        rig.Set(kWetMix, 1.0f);
        rig.Set(kMode, static_cast<float>(mode));
        rig.Set(kPitch, 2.0f);  // 1760 Hz: a new value 3520 times a second
        const auto out = rig.Process(std::vector<float>(44100 - 44100 % 64, 0.5f));
        int changes = 0;
        // Counting starts in the second block: 44096 samples leave 44031 pairs, for which about
        // 3514 changes are expected. Two equal draws in a row count as no change, one reason for a
        // tolerance.
        for (size_t i = 64 + 1; i < out[0].size(); ++i)
            if (out[0][i] != out[0][i - 1])
                ++changes;
        EXPECT_NEAR(3520.0 * (out[0].size() - 65) / 44100.0, changes, 60.0);
        for (float x : out[0])
            ASSERT_LE(std::fabs(x), 0.5f);
    }
}

TEST_F(RingMod, ModeRoundsHalvesUpAndHighPitchHoldsAtHalfACycle)
{
    NodeRig rig(MakeRingMod(), 44100.0f, 64);
    rig.Set(kMode, 5.5f);
    rig.Set(kPitch, 6.0f);  // 28160 Hz: beyond half the rate
    rig.Process(std::vector<float>(128, 0.1f));
    VRingModS::Voice* v = static_cast<VRingModS::Voice*>(rig.Voice());
    EXPECT_EQ(6, v->m_mode);
    EXPECT_EQ(VOscSingle::kWavePink, v->m_osc.m_wave);
    // 28160 / 44100 would be about 0.64 cycles a sample; the increment stops at 0.5.
    EXPECT_FLOAT_EQ(0.5f, v->m_increment);
}

TEST_F(RingMod, RobustAtEverySetting)
{
    moduletest::SweepRobustness(&MakeRingMod, 10.0f);
}

} // namespace

} // namespace RingModTests_
