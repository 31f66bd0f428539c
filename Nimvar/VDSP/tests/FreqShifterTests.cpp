/*
 * Feeds sines, noise and steady values through the frequency shifter and measures the result:
 * where the strongest tone lies, how weak the mirror image is, how mix and level act, and which
 * carrier phase the voice holds after a block. Shifts are chosen in hertz and turned into Pitch
 * values by one helper, so these cases share its 440 Hz reference. Each case builds a new rig
 * around a new node, so no phase or gain carries over.
 */
#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/FX/VFreqShifterS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace FreqShifterTests_ {

using namespace VDSP;
using moduletest::NodeRig;
using moduletest::ToneMagnitude;

namespace {

class FreqShifter : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

VDSPNode* MakeShifter()
{
    return VFreqShifterS::New();
}

enum Port { kPitch, kAmp, kWetMix };

// The Pitch value that shifts by hz at A = 440 Hz.
float PitchForShift(double hz)
{
    // Inverts shift = 440 * (2^pitch - 1): 440 Hz up gives 1, no shift gives 0, and 300 Hz down
    // gives log2(0.318), about -1.65. The shift must stay above -440 Hz, where the logarithm's
    // argument reaches zero.
    return static_cast<float>(std::log2(1.0 + hz / 440.0));
}

TEST_F(FreqShifter, PortsAndIdentity)
{
    VFreqShifterS* node = VFreqShifterS::New();
    ASSERT_EQ(3, node->GetControlInCount());
    EXPECT_STREQ("Pitch", node->GetControlIn(0)->Name());
    EXPECT_STREQ("Amp", node->GetControlIn(1)->Name());
    EXPECT_STREQ("WetMix", node->GetControlIn(2)->Name());
    EXPECT_EQ(2, node->GetAudioInCount());
    EXPECT_EQ(2, node->GetAudioOutCount());
    EXPECT_STREQ("Orvandel/FX/A-FreqShifterS", node->GetDescriptorString());
    node->Release();
}

TEST_F(FreqShifter, ShiftedSinePeaksWhereItShould)
{
    const double shifts[] = {200.0, -300.0, 1000.0, 0.0};
    const double inputs[] = {1000.0, 3000.0};
    for (double input : inputs) {
        for (double shift : shifts) {
            SCOPED_TRACE(::testing::Message() << input << " Hz by " << shift);
            NodeRig rig(MakeShifter(), 44100.0f, 128);
            rig.Set(kPitch, PitchForShift(shift));
            rig.Set(kAmp, 1.0f);
            const auto out = rig.Process(moduletest::Sine(16384, static_cast<float>(input), 44100.0f, 0.5f));
            // Only the second half is measured, which keeps the start-up out of the spectrum.
            const float* tail = out[0].data() + 8192;
            const double peak = moduletest::PeakFrequency(tail, 8192, 44100.0, 100.0, 8000.0, 5.0);
            EXPECT_NEAR(input + shift, peak, std::fabs(shift) * 0.01 + 10.0);
            // The mirror image stays well below the shifted tone.
            const double wanted = ToneMagnitude(tail, 8192, input + shift, 44100.0);
            // With no shift the mirror image and the wanted tone are the same frequency, so the
            // comparison could not hold.
            if (shift != 0.0) {
                EXPECT_LT(ToneMagnitude(tail, 8192, input - shift, 44100.0), 0.1 * wanted);
            }
            EXPECT_GT(wanted, 0.1);
        }
    }
}

TEST_F(FreqShifter, WetMixAmpAndChannels)
{
    const std::vector<float> in = moduletest::Noise(1280, 9u);
    {
        NodeRig rig(MakeShifter(), 44100.0f, 64);
        rig.Set(kWetMix, 0.0f);
        const auto out = rig.Process(in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(in[i], out[0][i]);
    }
    {
        NodeRig rig(MakeShifter(), 44100.0f, 64);
        rig.Set(kAmp, 0.0f);
        const auto out = rig.Process(in);
        for (size_t i = 64; i < in.size(); ++i)
            ASSERT_EQ(0.0f, out[1][i]);
    }
    {
        NodeRig rig(MakeShifter(), 44100.0f, 64);
        rig.Set(kPitch, 0.7f);
        const auto out = rig.Process(in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[0][i], out[1][i]);
    }
}

TEST_F(FreqShifter, LargeShiftsHoldTheCarrier)
{
    // 27720 Hz up at 44.1 kHz is beyond half the rate: one whole cycle per frame.
    NodeRig rig(MakeShifter(), 44100.0f, 64);
    // 440 * (2^6 - 1) = 27720. Unlimited, a frame would advance 0.5 + 27720/44100 = 1.13 cycles;
    // held at one whole cycle, the phase is back at exactly 0 after every frame.
    rig.Node()->GetControlIn(kPitch)->SetValueExtendMinMax(6.0f);
    rig.Process(std::vector<float>(64, 0.1f));
    EXPECT_EQ(0.0f, static_cast<VFreqShifterS::Voice*>(rig.Voice())->m_phase);
    // 300 Hz down: 0.5 - 300/44100 cycles per frame.
    NodeRig low(MakeShifter(), 44100.0f, 64);
    low.Set(kPitch, PitchForShift(-300.0));
    low.Process(std::vector<float>(64, 0.1f));
    // 64 frames advance 32 - 0.435 = 31.565 cycles, so the phase left over is about 0.565.
    EXPECT_NEAR(std::fmod(64 * (0.5 - 300.0 / 44100.0), 1.0),
                static_cast<VFreqShifterS::Voice*>(low.Voice())->m_phase, 1e-3);
}

TEST_F(FreqShifter, RobustAtEverySetting)
{
    moduletest::SweepRobustness(&MakeShifter, 10.0f);
}

} // namespace

} // namespace FreqShifterTests_
