#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/FX/VAudioFreeze.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace FreezeTests_ {

using namespace VDSP;
using moduletest::NodeRig;
using moduletest::ToneMagnitude;

namespace {

class Freeze : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

VDSPNode* MakeFreeze()
{
    return VAudioFreeze::New();
}

enum Port { kGate, kLoopLength, kGrainLength, kSync, kSmooth, kScratch, kSpeed, kJumpManual, kJumpRand, kWetMix };

VAudioFreeze::Voice* FreezeVoice(NodeRig& rig)
{
    return static_cast<VAudioFreeze::Voice*>(rig.Voice());
}

// Records a 440 Hz tone, freezes one beat of it, then feeds 1 kHz while frozen.
struct Frozen
{
    explicit Frozen(float scratch, float speed = 0.0f) : rig(MakeFreeze(), 44100.0f, 64)
    {
        rig.Set(kLoopLength, 1.0f);
        rig.Set(kScratch, scratch);
        rig.Set(kSpeed, speed);
        const std::vector<float> a = moduletest::Sine(44100 * 2, 440.0f, 44100.0f, 0.5f);
        rig.Process(std::vector<float>(a.begin(), a.begin() + 44096));
        rig.Set(kGate, 1.0f);
        rig.Process(std::vector<float>(a.begin() + 44096, a.begin() + 44096 + 25600));
        frozen = rig.Process(moduletest::Sine(44096, 1000.0f, 44100.0f, 0.5f))[0];
    }
    NodeRig rig;
    std::vector<float> frozen;
};

TEST_F(Freeze, PortsAndIdentity)
{
    VAudioFreeze* node = VAudioFreeze::New();
    ASSERT_EQ(10, node->GetControlInCount());
    const char* names[] = {"Gate",  "LoopLength", "GrainLength", "Sync",       "Smooth",
                           "Scratch", "Speed",    "JumpManual",  "JumpRand", "WetMix"};
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    EXPECT_EQ(1, node->GetAudioInCount());
    EXPECT_EQ(1, node->GetAudioOutCount());
    EXPECT_STREQ("Orvandel/FX/A-AudioFreeze", node->GetDescriptorString());
    node->Release();
}

TEST_F(Freeze, GrainAndLoopSpansAtTheDefaults)
{
    EXPECT_NEAR(0.5, VAudioFreeze::GrainSeconds(0.0f, 1.0f, 0.5f), 1e-6);
    EXPECT_NEAR(0.5, VAudioFreeze::GrainSeconds(0.0f, 0.0f, 0.5f), 0.5 * 0.004);
    EXPECT_NEAR(0.5, VAudioFreeze::GrainSeconds(0.0f, 1.7f, 0.5f), 1e-6);  // above 1 acts as BPM
    EXPECT_EQ(1e-10f, VAudioFreeze::GrainSeconds(-8.0f, 0.0f, 0.5f));
    EXPECT_NEAR(0.75 * 0.5, VAudioFreeze::GrainSeconds(-1.0f / 3.0f, 1.0f, 0.5f), 1e-6);

    NodeRig rig(MakeFreeze(), 44100.0f, 64);
    rig.Process(std::vector<float>(64, 0.0f));
    const VAudioFreeze::Voice* v = FreezeVoice(rig);
    EXPECT_EQ(131072, v->m_loop.m_size);
    EXPECT_FLOAT_EQ(88200.0f, v->m_length);
    EXPECT_EQ(88200, v->m_lengthInt);
    EXPECT_NEAR(2205.0f, v->m_fadeLength, 0.5f);
    // 16 beats are cut to the buffer.
    rig.Set(kLoopLength, 16.0f);
    rig.Process(std::vector<float>(64, 0.0f));
    EXPECT_FLOAT_EQ(131072.0f, v->m_length);
}

TEST_F(Freeze, OpenGatePassesTheInputOneSampleLate)
{
    NodeRig rig(MakeFreeze(), 44100.0f, 64);
    const std::vector<float> in = moduletest::Noise(640, 1u);
    const auto out = rig.Process(in);
    EXPECT_EQ(0.0f, out[0][0]);
    for (size_t i = 1; i < in.size(); ++i)
        ASSERT_NEAR(in[i - 1], out[0][i], 1e-6);
}

TEST_F(Freeze, HoldsTheLoopWhileTheInputChanges)
{
    Frozen f(1.0f);
    const float* tail = f.frozen.data() + 22050;
    EXPECT_GT(ToneMagnitude(tail, 16384, 440.0, 44100.0), 0.3);
    EXPECT_LT(ToneMagnitude(tail, 16384, 1000.0, 44100.0), 0.01);
    EXPECT_EQ(0.0f, FreezeVoice(f.rig)->m_bypass);

    // Closing the gate fades back to the (late) input.
    f.rig.Set(kGate, 0.0f);
    const auto back = f.rig.Process(moduletest::Sine(22080, 1000.0f, 44100.0f, 0.5f));
    EXPECT_GT(ToneMagnitude(back[0].data() + 11040, 8192, 1000.0, 44100.0), 0.45);
    EXPECT_LT(ToneMagnitude(back[0].data() + 11040, 8192, 440.0, 44100.0), 0.02);
}

TEST_F(Freeze, ScratchSetsThePlaybackSpeed)
{
    const struct
    {
        float scratch;
        double hz;
    } cases[] = {{1.0f, 440.0}, {0.5f, 220.0}, {-1.0f, 440.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scratch);
        Frozen f(c.scratch);
        const double peak = moduletest::PeakFrequency(f.frozen.data() + 22050, 16384, 44100.0, 100.0, 1200.0, 2.0);
        EXPECT_NEAR(c.hz, peak, 4.0);
    }
}

TEST_F(Freeze, ScratchZeroHoldsOneValue)
{
    Frozen f(0.0f);
    const VAudioFreeze::Voice* v = FreezeVoice(f.rig);
    const float last = f.frozen.back();
    for (size_t i = f.frozen.size() - 4096; i < f.frozen.size(); ++i)
        ASSERT_NEAR(last, f.frozen[i], 1e-4);
    // The read position does not creep.
    const float read = v->m_read;
    f.rig.Process(std::vector<float>(44096, 0.0f));
    EXPECT_EQ(read, v->m_read);
}

TEST_F(Freeze, HeldFreezeKeepsItsSpeed)
{
    Frozen f(1.0f, 1.0f);
    const VAudioFreeze::Voice* v = FreezeVoice(f.rig);
    for (int block = 0; block < 20; ++block) {
        f.rig.Process(std::vector<float>(44096, 0.0f));
        ASSERT_GE(v->m_grainStart, 0.0f);
        ASSERT_LT(v->m_grainStart, v->m_length + 1.0f);
    }
    // Still the frozen tone after 20 seconds of Speed 1.
    const auto out = f.rig.Process(std::vector<float>(44096, 0.0f));
    EXPECT_GT(ToneMagnitude(out[0].data() + 8192, 16384, 440.0, 44100.0), 0.2);
}

// Four beats of loop, recording while the gate is open.
void Listening(NodeRig& rig, int phase)
{
    rig.Set(kLoopLength, 4.0f);
    rig.Set(kScratch, 1.0f);
    rig.Set(kSpeed, 0.3f);
    // Frozen from the first phase on: the loop is heard at once.
    rig.Set(kGate, phase >= 0 ? 1.0f : 0.0f);
}

TEST_F(Freeze, ResetSilencesTheLoopWithoutZeroingIt)
{
    // A reset on the audio thread must fit a block: two seconds of loop (2 MB
    // at 192 kHz per channel) are not zeroed at once but a stretch per block.
    NodeRig rig(MakeFreeze(), 192000.0f, 64);
    Listening(rig, -1);
    rig.Process(moduletest::Noise(3 * 192000, 6u, 0.5f));
    VAudioFreeze::Voice* v = FreezeVoice(rig);
    const std::vector<float> before = moduletest::Samples(v->m_loop);
    rig.Node()->Reset();
    Listening(rig, 0);
    const auto out = rig.Process(std::vector<float>(64, 0.0f));
    for (float x : out[0])
        ASSERT_EQ(0.0f, x);
    EXPECT_LE(moduletest::ChangedSamples(v->m_loop, before), 8192u) << "of " << before.size();
}

TEST_F(Freeze, AfterAResetOnlyNewInputIsHeard)
{
    // Frozen right after a reset, the loop plays what was recorded since and
    // silence in place of the old recording, exactly as a new freezer does.
    const std::vector<float> fill = moduletest::Noise(3 * 44032, 8u, 0.5f);
    const std::vector<float> burst = moduletest::Noise(22016, 2u, 0.3f);
    const std::vector<float> silence(5 * 44032, 0.0f);
    moduletest::ExpectResetSoundsLikeNew(&MakeFreeze, 44100.0f, 64, &Listening, fill, {burst, silence});
}

TEST_F(Freeze, RobustAtEverySetting)
{
    moduletest::SweepRobustness(&MakeFreeze, 10.0f);
}

} // namespace

} // namespace FreezeTests_
