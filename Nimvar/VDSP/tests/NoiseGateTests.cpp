#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "DynamicsSweep.h"
#include "VDSP/DSPTables.h"
#include "VDSP/FX/VNoiseGateS.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace NoiseGateTests_ {

using namespace VDSP;
using moduletest::TestSong;

namespace {

class NoiseGate : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

void Type(VDSPNode* node, int index, const char* text)
{
    VDSPPortControlIn* port = node->GetControlIn(index);
    port->SetValue(port->ConvertFromText(text));
}

// One gate voice fed whole signals block by block.
struct GateRig
{
    explicit GateRig(float rate = 48000.0f, int block = 64) : song(rate, block), block(block)
    {
        node = VNoiseGateS::New();
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = static_cast<VNoiseGateS::Voice*>(node->GetVoice(0));
    }
    ~GateRig() { node->Release(); }

    // Runs the signals (side may be empty: no side-chain buffers); the gain
    // meter after each block is kept in meters.
    void Run(const std::vector<float>& in1, const std::vector<float>& in2, const std::vector<float>* side1,
             const std::vector<float>* side2)
    {
        const size_t frames = in1.size();
        out1.assign(frames, 0.0f);
        out2.assign(frames, 0.0f);
        meters.clear();
        for (size_t at = 0; at + static_cast<size_t>(block) <= frames; at += static_cast<size_t>(block)) {
            voice->SetAudioIn(0, in1.data() + at);
            voice->SetAudioIn(1, in2.data() + at);
            voice->SetAudioIn(2, side1 != nullptr ? side1->data() + at : nullptr);
            voice->SetAudioIn(3, side2 != nullptr ? side2->data() + at : nullptr);
            voice->SetAudioOut(0, out1.data() + at);
            voice->SetAudioOut(1, out2.data() + at);
            EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song));
            meters.push_back(voice->m_controlOut[0]->load());
        }
    }

    TestSong song;
    int block;
    VNoiseGateS* node;
    VNoiseGateS::Voice* voice;
    std::vector<float> out1, out2, meters;
};

// A square wave: its detector level is its amplitude on every sample.
std::vector<float> Square(int frames, float period, float amplitude)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] = std::fmod(static_cast<float>(i), period) < period / 2 ? amplitude : -amplitude;
    return s;
}

TEST_F(NoiseGate, PortsAndIdentity)
{
    VNoiseGateS* gate = VNoiseGateS::New();
    ASSERT_EQ(10, gate->GetControlInCount());
    ASSERT_EQ(1, gate->GetControlOutCount());
    ASSERT_EQ(4, gate->GetAudioInCount());
    ASSERT_EQ(2, gate->GetAudioOutCount());
    const char* names[] = {"Attack", "Hold", "Release", "Threshold", "Hysteresis",
                           "LPFreq", "HPFreq", "Preview", "Sidechain", "WetMix"};
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(names[i], gate->GetControlIn(i)->Name());
    EXPECT_STREQ("GateEnv", gate->GetControlOut(0)->Name());
    EXPECT_STREQ("SideIn2", gate->GetAudioIn(3)->Name());
    EXPECT_STREQ("Out2", gate->GetAudioOut(1)->Name());
    EXPECT_EQ(VDSPPortArray::sc_amp, gate->GetControlIn(3)->GetConvert());
    EXPECT_NEAR(0.2154f, gate->GetControlIn(3)->GetValue(), 1e-3f);
    EXPECT_NEAR(0.7943f, gate->GetControlIn(4)->GetValue(), 1e-3f);
    EXPECT_FLOAT_EQ(1.0f, gate->GetControlIn(9)->GetValue());
    EXPECT_STREQ("Orvandel/FX/A-NoiseGateS", gate->GetDescriptorString());
    EXPECT_EQ(VDSPNode::TheClass(), VNoiseGateS::TheClass()->Parent());
    VNoiseGateS* copy = gate->Copy();
    EXPECT_STREQ("Attack", copy->GetControlIn(0)->Name());
    copy->Release();
    gate->Release();
}

// The detector is compared with the Threshold port value itself (0.2154 for
// "-40dB"), not with the amplitude the decibel text stands for.
TEST_F(NoiseGate, ThresholdIsThePortValue)
{
    struct Case
    {
        float level;
        bool opens;
    };
    const Case cases[] = {{0.0101f, false}, {0.20f, false}, {0.23f, true}, {0.9f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        GateRig rig;
        const std::vector<float> ones(9600, 1.0f);
        const std::vector<float> side = Square(9600, 96.0f, c.level);
        Type(rig.node, 8, "On");
        Type(rig.node, 4, "0dB");  // no hysteresis: the staying-open level is the threshold
        rig.Run(ones, ones, &side, &side);
        const float gain = rig.out1.back();
        if (c.opens) {
            EXPECT_GT(gain, 0.99f);
            EXPECT_GT(rig.meters.back(), 0.99f);
        } else {
            EXPECT_LT(gain, 1e-3f);
            EXPECT_LT(rig.meters.back(), 1e-3f);
        }
    }
}

// Opening at the attack rate; after the signal stops the gate stays open
// while the envelope is above the hysteresis level and for the hold time
// after, then closes at the release rate.
TEST_F(NoiseGate, OpensHoldsAndClosesOnTime)
{
    struct Case
    {
        const char* attack;
        const char* hold;
        const char* release;
        double attackS, holdS, releaseS;
    };
    const Case cases[] = {
        {"1ms", "10ms", "100ms", 0.001, 0.010, 0.100},
        {"10ms", "100ms", "20ms", 0.010, 0.100, 0.020},
        {"0.5ms", "1ms", "500ms", 0.0005, 0.001, 0.500},
    };
    const float rate = 48000.0f;
    for (int block : {1, 64, 512}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.attack) + " " + c.hold + " " + c.release + " block " + std::to_string(block));
            GateRig rig(rate, block);
            Type(rig.node, 0, c.attack);
            Type(rig.node, 1, c.hold);
            Type(rig.node, 2, c.release);
            Type(rig.node, 8, "On");
            const int on = 24000;
            const int frames = on + static_cast<int>(rate * (0.6 * c.releaseS + c.holdS)) + 2048;
            const std::vector<float> ones(static_cast<size_t>(frames), 1.0f);
            std::vector<float> side = Square(frames, 96.0f, 0.5f);
            std::fill(side.begin() + on, side.end(), 0.0f);
            rig.Run(ones, ones, &side, &side);

            // The output is the gate gain (input 1). Half open after ln 2 / (2 pi) attack times.
            int half = 0;
            while (half < frames && rig.out1[static_cast<size_t>(half)] < 0.5f)
                ++half;
            const double expectOpen = std::log(2.0) / (2.0 * M_PI) * c.attackS * rate;
            EXPECT_NEAR(expectOpen, half + 1, 0.02 * expectOpen + 1.5);

            // Closing: envelope 0.5 falls to T*K, then H samples, then release to 0.5.
            const double tk = rig.node->GetControlIn(3)->GetValue() * rig.node->GetControlIn(4)->GetValue();
            const double envelopeS = std::log(0.5 / tk) / (2.0 * M_PI) * c.releaseS;
            const double expectClose = (envelopeS + c.holdS + std::log(2.0) / (2.0 * M_PI) * c.releaseS) * rate;
            int closed = on;
            while (closed < frames && rig.out1[static_cast<size_t>(closed)] >= 0.5f)
                ++closed;
            EXPECT_NEAR(expectClose, closed - on, 0.02 * expectClose + 3.0);
            // Fully open all through the hold.
            const int holdEnd = on + static_cast<int>(0.98 * (envelopeS + c.holdS) * rate);
            for (int i = on; i < holdEnd; ++i)
                ASSERT_GT(rig.out1[static_cast<size_t>(i)], 0.99f) << i - on;
            EXPECT_LT(rig.out1.back(), 0.3f);
        }
    }
}

// The envelope above the staying-open level (threshold x hysteresis) keeps
// the gate open; below it the gate closes.
TEST_F(NoiseGate, HysteresisKeepsTheGateOpen)
{
    struct Case
    {
        float after;
        bool staysOpen;
    };
    const Case cases[] = {{0.19f, true}, {0.18f, true}, {0.15f, false}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        GateRig rig;
        const int frames = 48000;
        const std::vector<float> ones(frames, 1.0f);
        std::vector<float> side = Square(frames, 96.0f, 0.5f);
        const std::vector<float> low = Square(frames, 96.0f, c.after);
        std::copy(low.begin() + 4800, low.end(), side.begin() + 4800);
        Type(rig.node, 8, "On");
        rig.Run(ones, ones, &side, &side);
        if (c.staysOpen)
            EXPECT_GT(rig.out1.back(), 0.99f);
        else
            EXPECT_LT(rig.out1.back(), 1e-3f);

        // From a closed gate the same level opens it only above the staying-open level.
        GateRig fresh;
        Type(fresh.node, 8, "On");
        fresh.Run(ones, ones, &low, &low);
        if (c.staysOpen)
            EXPECT_GT(fresh.out1.back(), 0.99f);
        else
            EXPECT_LT(fresh.out1.back(), 1e-3f);
    }
}

TEST_F(NoiseGate, SidechainChoosesTheDetector)
{
    const int frames = 9600;
    const std::vector<float> loud = Square(frames, 96.0f, 0.5f);
    const std::vector<float> quiet = Square(frames, 96.0f, 0.05f);
    {
        // Loud side chain opens the gate on quiet main audio.
        GateRig rig;
        Type(rig.node, 8, "On");
        rig.Run(quiet, quiet, &loud, &loud);
        EXPECT_NEAR(0.05, moduletest::Rms(rig.out1.data() + frames / 2, frames / 2), 1e-3);
    }
    {
        // Side chain off: the same quiet main audio stays shut out.
        GateRig rig;
        rig.Run(quiet, quiet, &loud, &loud);
        EXPECT_LT(moduletest::Rms(rig.out1.data() + frames / 2, frames / 2), 1e-4);
    }
    {
        // Side chain on without side buffers listens to the main pair; one
        // loud channel opens both.
        GateRig rig;
        Type(rig.node, 8, "On");
        rig.Run(loud, quiet, nullptr, nullptr);
        EXPECT_NEAR(0.5, moduletest::Rms(rig.out1.data() + frames / 2, frames / 2), 1e-3);
        EXPECT_NEAR(0.05, moduletest::Rms(rig.out2.data() + frames / 2, frames / 2), 1e-3);
    }
}

TEST_F(NoiseGate, PreviewPlaysTheBandLimitedDetector)
{
    const float rate = 48000.0f;
    struct Case
    {
        float frequency;
        double minGain, maxGain;
    };
    // Detector band 1 kHz (high-pass) to 2 kHz (low-pass), both one-pole.
    const Case cases[] = {{100.0f, 0.0, 0.15}, {1400.0f, 0.45, 0.75}, {16000.0f, 0.0, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        GateRig rig(rate);
        Type(rig.node, 3, "0dB");  // the gate stays shut
        Type(rig.node, 5, "2KHz");
        Type(rig.node, 6, "1KHz");
        Type(rig.node, 7, "On");
        const std::vector<float> sine = moduletest::Sine(19200, c.frequency, rate, 0.5f);
        rig.Run(sine, sine, nullptr, nullptr);
        const double gain = moduletest::Rms(rig.out1.data() + 9600, 9600) / moduletest::Rms(sine.data() + 9600, 9600);
        EXPECT_GT(gain, c.minGain);
        EXPECT_LT(gain, c.maxGain);
        EXPECT_LT(rig.meters.back(), 1e-3f);
    }
}

TEST_F(NoiseGate, WetMixZeroPassesTheInput)
{
    GateRig rig;
    Type(rig.node, 9, "0%");
    const std::vector<float> sine = moduletest::Sine(4800, 440.0f, 48000.0f, 0.01f);
    rig.Run(sine, sine, nullptr, nullptr);
    for (size_t i = 0; i < sine.size(); ++i)
        ASSERT_EQ(sine[i], rig.out1[i]);
}

TEST_F(NoiseGate, EmptyBlockOnlyWritesTheMeter)
{
    GateRig rig;
    const std::vector<float> loud = Square(4800, 96.0f, 0.5f);
    rig.Run(loud, loud, nullptr, nullptr);
    const float gain = rig.voice->m_gain;
    rig.song.SetBlock(0);
    rig.voice->m_controlOut[0]->store(-1.0f);
    float sentinel = -7.0f;
    rig.voice->SetAudioOut(0, &sentinel);
    rig.voice->SetAudioOut(1, &sentinel);
    EXPECT_NO_ALLOCATION(rig.voice->ProcessBuffer(rig.song));
    EXPECT_EQ(-7.0f, sentinel);
    EXPECT_EQ(gain, rig.voice->m_controlOut[0]->load());
}

// Hours of silence count the hold down without wrapping round to "open".
TEST_F(NoiseGate, HoldCounterDoesNotWrapInLongSilence)
{
    GateRig rig(48000.0f, 4096);
    std::vector<float> silence(4096, 0.0f);
    rig.Run(silence, silence, nullptr, nullptr);
    EXPECT_LE(rig.voice->m_holdCounter, 0);
    // As if INT_MIN samples had already passed.
    rig.voice->m_holdCounter = INT32_MIN;
    rig.Run(silence, silence, nullptr, nullptr);
    EXPECT_LT(rig.voice->m_holdCounter, 0);
    EXPECT_LT(rig.voice->m_gain, 1e-3f);
    // And the reset state after a long run of silence stays shut.
    rig.voice->m_holdCounter = -1;
    rig.Run(silence, silence, nullptr, nullptr);
    EXPECT_EQ(-1, rig.voice->m_holdCounter);
}

TEST_F(NoiseGate, ResetClosesTheGate)
{
    GateRig rig;
    const std::vector<float> loud = Square(4800, 96.0f, 0.5f);
    rig.Run(loud, loud, nullptr, nullptr);
    EXPECT_GT(rig.voice->m_gain, 0.99f);
    rig.node->Reset();
    EXPECT_EQ(0.0f, rig.voice->m_gain);
    EXPECT_EQ(0, rig.voice->m_holdCounter);
    EXPECT_NE(0.0f, rig.voice->m_denormal);
}

TEST_F(NoiseGate, RobustnessSweep)
{
    dynamicstest::RobustnessSweep([] { return static_cast<VDSPNode*>(VNoiseGateS::New()); }, 10.0f);
}

} // namespace

} // namespace NoiseGateTests_
