/*
 * Tests the flanger node through its ports, its rendered audio and a few fields of its voice. The
 * measuring tests put a fresh node in a rig, set ports by index, feed a sine, silence or DC and
 * judge the left output once the start has died away. With feedback off, the expected levels
 * follow from adding or subtracting two copies of the input a known delay apart. The bit
 * comparison works without the rig: two nodes with equal settings go through the current and the
 * reference block code.
 */
#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/FX/VFlangerS.h"
#include "reference/FlangerBefore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace FlangerTests_ {

using namespace VDSP;
using moduletest::NodeRig;
using moduletest::ToneMagnitude;

namespace {

// The base class supplies the audio thread's floating-point environment, and the library is
// started once for the suite, before a test creates a node.
class Flanger : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// Returns the base type, so the same function serves the rig and, by its address, the robustness
// sweep. Tests that need flanger fields cast the rig's voice back down.
VDSPNode* MakeFlanger()
{
    return VFlangerS::New();
}

// The values are the port indices, so the order must match the node's own; PortsAndIdentity checks
// the same order by name.
enum Port { kFreq, kDepth, kPos, kFeedback, kSpread, kPhase, kMode, kWetMix };

// The voice publishes its control outputs as atomics, hence the load; the value is the one left by
// the last processed block.
float ControlOut(NodeRig& rig, int index)
{
    return rig.Voice()->m_controlOut[index]->load();
}

TEST_F(Flanger, PortsAndIdentity)
{
    VFlangerS* node = VFlangerS::New();
    ASSERT_EQ(8, node->GetControlInCount());
    const char* names[] = {"Freq", "Depth", "Pos", "Feedback", "Spread", "Phase", "Mode", "WetMix"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    ASSERT_EQ(1, node->GetControlOutCount());
    EXPECT_STREQ("TimeOut", node->GetControlOut(0)->Name());
    EXPECT_STREQ("Orvandel/FX/A-FlangerS", node->GetDescriptorString());
    EXPECT_STREQ("-ve", VFlangerS::ConvertMode::Get()->ItemName(1));
    node->Release();
}

TEST_F(Flanger, LinesAreSizedForTenMilliseconds)
{
    // Ten milliseconds are 441 samples at 44.1 kHz and 1920 at 192 kHz. The expected line sizes,
    // 1024 and 4096, are powers of two that leave room for twice that: 882 and 3840 samples.
    NodeRig rig(MakeFlanger(), 44100.0f, 64);
    const VFlangerS::Voice* v = static_cast<VFlangerS::Voice*>(rig.Voice());
    EXPECT_FLOAT_EQ(441.0f, v->m_excursion);
    EXPECT_EQ(1024, v->m_lineL.m_size);
    NodeRig fast(MakeFlanger(), 192000.0f, 64);
    EXPECT_EQ(4096, static_cast<VFlangerS::Voice*>(fast.Voice())->m_lineR.m_size);
}

TEST_F(Flanger, ZeroDelayDoublesOrCancels)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        NodeRig rig(MakeFlanger(), 44100.0f, 64);
        // Pos is not set here, so the test also relies on its default adding no delay. Both taps
        // then carry the same sample: the sum comes back at the input level of 0.2, which shows it
        // is halved, and the difference nearly vanishes.
        rig.Set(kDepth, 0.0f);
        rig.Set(kFeedback, 0.0f);
        rig.Set(kMode, static_cast<float>(mode));
        const auto out = rig.Process(moduletest::Sine(8192, 1000.0f, 44100.0f, 0.2f));
        // The first 4096 frames are left out so that the start does not count.
        const double m = ToneMagnitude(out[0].data() + 4096, 4096, 1000.0, 44100.0);
        if (mode == 0)
            EXPECT_NEAR(0.2, m, 0.01);
        else
            EXPECT_LT(m, 0.002);
    }
}

TEST_F(Flanger, NotchSitsAtHalfTheInverseDelay)
{
    // Pos 1 ms, no sweep: the two taps are 44.1 samples apart, so "+ve"
    // cancels 500 Hz and keeps 1 kHz; "-ve" the other way round.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        double level[2];
        const float tones[] = {500.0f, 1000.0f};
        for (int t = 0; t < 2; ++t) {
            NodeRig rig(MakeFlanger(), 44100.0f, 64);
            rig.Set(kFreq, 5.0f);  // only to let the delay settle
            rig.Set(kDepth, 0.0f);
            rig.Set(kPos, 0.001f);
            rig.Set(kFeedback, 0.0f);
            rig.Set(kMode, static_cast<float>(mode));
            const auto out = rig.Process(moduletest::Sine(32768, tones[t], 44100.0f, 0.2f));
            level[t] = ToneMagnitude(out[0].data() + 16384, 16384, tones[t], 44100.0);
        }
        // Index 0 is 500 Hz and index 1 is 1 kHz. A 1 ms delay is half a cycle of the first and a
        // whole cycle of the second, so the cancelled tone changes with the mode.
        const double notch = level[mode == 0 ? 0 : 1];
        const double kept = level[mode == 0 ? 1 : 0];
        EXPECT_LT(notch, 0.01);
        EXPECT_NEAR(0.2, kept, 0.01);
    }
}

TEST_F(Flanger, SweepMovesTheNotch)
{
    // The block of 441 frames equals the measuring window below: 10 ms, or exactly seven cycles of
    // the 700 Hz tone, so a window's level does not depend on the tone's phase.
    NodeRig rig(MakeFlanger(), 44100.0f, 441);
    rig.Set(kFreq, 1.0f);
    rig.Set(kDepth, 1.0f);
    rig.Set(kFeedback, 0.0f);
    const auto out = rig.Process(moduletest::Sine(88200, 700.0f, 44100.0f, 0.2f));
    double lo = 1e9;
    double hi = 0.0;
    // At 1 Hz the LFO needs 44100 frames per cycle. The first second is skipped and the next one
    // gives 100 windows over one full sweep, so the notch must cross the tone.
    for (int b = 44100; b + 441 <= 88200; b += 441) {
        const double r = moduletest::Rms(out[0].data() + b, 441);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GT(hi, 5.0 * lo);
}

TEST_F(Flanger, TimeOutShowsTheLeftDelay)
{
    NodeRig rig(MakeFlanger(), 44100.0f, 64);
    rig.Set(kFreq, 5.0f);
    rig.Set(kDepth, 0.0f);
    rig.Set(kPos, 0.005f);
    rig.Process(std::vector<float>(32768, 0.0f));
    EXPECT_NEAR(0.25, ControlOut(rig, 0), 0.005);  // 5 ms of 20
    // Pos now asks for 10 ms, which would read 0.5 or so, but with the rate at 0 the output must
    // stay at the 0.25 reached before.
    rig.Set(kPos, 0.01f);
    rig.Set(kDepth, 1.0f);
    rig.Set(kFreq, 0.0f);  // the LFO stands at phase 0 (cosine 1); k = 0 holds the delay
    rig.Process(std::vector<float>(640, 0.0f));
    EXPECT_NEAR(0.25, ControlOut(rig, 0), 0.005);
}

TEST_F(Flanger, FullFeedbackStaysBoundedAndDropsDC)
{
    NodeRig rig(MakeFlanger(), 44100.0f, 64);
    rig.Set(kFeedback, 1.0f);
    rig.Set(kDepth, 0.5f);
    rig.Set(kFreq, 0.5f);
    // Two seconds of constant 1.0 is the hardest input for a loop at full feedback. The peak is
    // checked over the whole run, the mean only over the last 4096 frames, after the DC has had
    // time to drain.
    const auto out = rig.Process(std::vector<float>(88192, 1.0f));
    for (float x : out[0])
        ASSERT_LT(std::fabs(x), 2.5f);
    double mean = 0.0;
    for (size_t i = out[0].size() - 4096; i < out[0].size(); ++i)
        mean += out[0][i];
    EXPECT_LT(std::fabs(mean / 4096), 0.05);
}

// Frames taken two to a vector give the same bits as frame by frame: delays
// far from the write index, sweeps down to none (where a frame reads what
// the one before wrote and pairs must not be taken), full feedback, both
// modes, a sweep change between blocks, both rates, blocks of odd lengths
// and of one frame.
TEST_F(Flanger, RendersTheSameBitsAsTheFormerBlock)
{
    struct Case
    {
        float rate;
        int block;
        // The loop below uses the index as the port number, so the values must stay in the order
        // of the Port enum.
        float settings[8];  // frequency, depth, position, feedback, spread, phase, mode, wet
    };
    const Case cases[] = {
        {44100.0f, 128, {0.5f, 0.5f, 0.002f, 0.3f, 0.0f, 0.25f, 0.0f, 1.0f}},
        {44100.0f, 37, {5.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.5f}},
        {96000.0f, 128, {2.0f, 0.2f, 0.0f, 0.7f, 0.5f, 0.0f, 0.0f, 1.0f}},
        {96000.0f, 1, {1.0f, 0.8f, 0.001f, 0.5f, 0.3f, 1.0f, 1.0f, 0.7f}},
        {44100.0f, 500, {0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.0f, 0.0f, 1.0f}},
        {44100.0f, 64, {5.0f, 0.02f, 0.00005f, 1.0f, 0.2f, 0.1f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.rate)) + " Hz, block " + std::to_string(c.block) +
                     ", depth " + std::to_string(c.settings[1]) + ", position " + std::to_string(c.settings[2]));
        std::vector<float> in[2];
        moduletest::FormerBlockInput(static_cast<int>(c.rate * 0.7f), in);
        moduletest::TestSong song(c.rate, c.block);
        VFlangerS* nodes[2] = {VFlangerS::New(), VFlangerS::New()};
        // Both nodes need identical settings before the first block, or the comparison would show
        // a difference that does not come from the block code.
        for (VFlangerS* node : nodes) {
            node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
            for (int port = 0; port < 8; ++port)
                node->GetControlIn(port)->SetValue(c.settings[port]);
        }
        moduletest::ExpectSameBitsAsFormerBlock(
            {nodes[0], nodes[1]}, song, c.block, in,
            [](VDSPNode::VDSPVoice* voice, const SongInfo* s) {
                flanger_before::ProcessBuffer(*static_cast<VFlangerS::Voice*>(voice), s);
            },
            [&c](VDSPNode* node) {
                // Mirrors the rate within 0 to 5 and the depth within 0 to 1. The case that starts
                // with both at 0 therefore moves to a 5 Hz sweep at full depth.
                node->GetControlIn(kFreq)->SetValue(5.0f - c.settings[0]);
                node->GetControlIn(kDepth)->SetValue(1.0f - c.settings[1]);
            });
        for (VFlangerS* node : nodes)
            node->Release();
    }
}

TEST_F(Flanger, RobustAtEverySetting)
{
    // Takes the factory rather than a node, so the sweep can create nodes itself.
    moduletest::SweepRobustness(&MakeFlanger, 10.0f);
}

} // namespace

} // namespace FlangerTests_
