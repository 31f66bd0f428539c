#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "SoundMeasures.h"
#include "VDSP/FX/VReverbS.h"
#include "reference/ReverbBefore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ReverbTests_ {

using namespace VDSP;
using moduletest::NodeRig;

namespace {

class Reverb : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

VDSPNode* MakeReverb()
{
    return VReverbS::New();
}

enum Port { kSize, kDecay, kDamp, kPinch, kSqueeze, kFreeze, kWetMix };

VReverbS::Voice* ReverbVoice(NodeRig& rig)
{
    return static_cast<VReverbS::Voice*>(rig.Voice());
}

// Samples from the loudest 4096-frame window until the level falls 30 dB
// below it.
int DecayTime30(const std::vector<float>& s)
{
    return static_cast<int>(brontel::test::sound::DecayLength(s, 30.0));
}

TEST_F(Reverb, PortsAndIdentity)
{
    VReverbS* node = VReverbS::New();
    ASSERT_EQ(7, node->GetControlInCount());
    const char* names[] = {"Size", "Decay-Time", "Damp", "Pinch", "Squeeze", "Freeze", "WetMix"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    EXPECT_STREQ("AudIn1", node->GetAudioIn(0)->Name());
    EXPECT_STREQ("AudOut2", node->GetAudioOut(1)->Name());
    EXPECT_STREQ("Orvandel/FX/A-ReverbS", node->GetDescriptorString());
    node->Release();
}

TEST_F(Reverb, LineLengthsFollowSizePinchAndSqueeze)
{
    NodeRig rig(MakeReverb(), 44100.0f, 64);
    rig.Process(std::vector<float>(64, 0.0f));
    const VReverbS::Voice* v = ReverbVoice(rig);
    EXPECT_EQ(16384, v->m_combs[0].m_size);
    EXPECT_EQ(8192, v->m_allpasses[7].m_size);
    const int combs[16] = {3353, 3569, 3836, 4073, 4271, 4478, 4478, 4676,
                           3422, 3638, 3905, 4142, 4340, 4547, 4547, 4745};
    const int allpasses[8] = {1673, 1328, 1028, 680, 1742, 1397, 1097, 749};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(combs[k], v->m_combLength[k], 1) << k;
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(allpasses[k], v->m_allpassLength[k], 1) << k;

    rig.Set(kSize, 0.0f);
    rig.Process(std::vector<float>(64, 0.0f));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(5, v->m_combLength[k]);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(5, v->m_allpassLength[k]);

    rig.Set(kSize, 1.0f);
    rig.Set(kSqueeze, 1.0f);
    rig.Set(kPinch, 0.5f);
    rig.Process(std::vector<float>(64, 0.0f));
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(0.03175 * 3.0 * 0.51 * 44100.0, v->m_combLength[k], 60.0) << k;
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(0.0091 * 3.0 * 44100.0, v->m_allpassLength[k], 30.0) << k;
}

TEST_F(Reverb, DecayTimeSetsHowLongTheTailLasts)
{
    // No damping: each comb pass loses the factor 0.99 * Decay-Time; the
    // combs average 4092 samples (left), so 30 dB take 4092 * ln(10^1.5) / -ln(f).
    for (float decay : {0.3f, 0.5f, 0.8f}) {
        SCOPED_TRACE(decay);
        NodeRig rig(MakeReverb(), 44100.0f, 128);
        rig.Set(kDecay, decay);
        rig.Set(kDamp, 0.0f);
        rig.Set(kWetMix, 1.0f);
        const auto out = rig.Process(moduletest::Impulse(44100 * 4 - (44100 * 4) % 128, 0, 1.0f));
        const double f = 0.99 * decay;
        const double expected = 4092.0 * std::log(std::pow(10.0, 1.5)) / -std::log(f);
        EXPECT_NEAR(expected, DecayTime30(out[0]), expected * 0.3 + 2048.0);
    }
}

TEST_F(Reverb, FreezeHoldsTheTail)
{
    NodeRig rig(MakeReverb(), 44100.0f, 128);
    rig.Set(kWetMix, 1.0f);
    rig.Process(moduletest::Noise(8192, 5u, 0.5f));
    rig.Set(kFreeze, 1.0f);
    // The input no longer reaches the combs.
    const auto frozen = rig.Process(moduletest::Noise(44032, 6u, 0.5f));
    const double early = moduletest::Rms(frozen[0].data() + 4096, 4096);
    const double late = moduletest::Rms(frozen[0].data() + 39936, 4096);
    EXPECT_GT(early, 1e-3);
    EXPECT_NEAR(1.0, late / early, 0.25);
    // Off again: the tail decays.
    rig.Set(kFreeze, 0.0f);
    const auto released = rig.Process(std::vector<float>(88064, 0.0f));
    EXPECT_LT(moduletest::Rms(released[0].data() + 80000, 4096), 0.01 * early);
}

// A long, dense tail, so that old sound fills every line.
void Ringing(NodeRig& rig, int phase)
{
    if (phase != -1)
        return;
    rig.Set(kSize, 1.0f);
    rig.Set(kDecay, 0.95f);
    rig.Set(kDamp, 0.2f);
    rig.Set(kWetMix, 0.6f);
}

TEST_F(Reverb, ResetSilencesTheLinesWithoutZeroingThem)
{
    // A reset on the audio thread must fit a block: it zeroes only what the
    // next block reads of its 24 lines, at most a block's worth of each.
    NodeRig rig(MakeReverb(), 192000.0f, 64);
    Ringing(rig, -1);
    rig.Process(moduletest::Noise(192000, 5u, 0.5f));
    VReverbS::Voice* v = ReverbVoice(rig);
    std::vector<std::vector<float>> before;
    for (const VBufferPow2& line : v->m_combs)
        before.push_back(moduletest::Samples(line));
    for (const VBufferPow2& line : v->m_allpasses)
        before.push_back(moduletest::Samples(line));
    rig.Node()->Reset();
    const auto out = rig.Process(std::vector<float>(64, 0.0f));
    for (const std::vector<float>& o : out)
        for (float x : o)
            ASSERT_LT(std::fabs(x), 1e-6f) << "only the anti-denormal offsets";
    size_t k = 0;
    for (const VBufferPow2& line : v->m_combs)
        EXPECT_LE(moduletest::ChangedSamples(line, before[k++]), 2u * 64u) << "comb " << k - 1;
    for (const VBufferPow2& line : v->m_allpasses)
        EXPECT_LE(moduletest::ChangedSamples(line, before[k++]), 2u * 64u) << "allpass " << k - 17;
}

TEST_F(Reverb, AfterAResetOnlyNewInputIsHeard)
{
    // After a reset the tail of old sound is gone: new input rings exactly
    // as through a new reverb, also when Size and Pinch change the lengths.
    const std::vector<float> fill = moduletest::Noise(44032, 9u, 0.5f);
    const std::vector<float> silence(8192, 0.0f);
    const std::vector<float> burst = moduletest::Noise(22016, 4u, 0.3f);
    moduletest::ExpectResetSoundsLikeNew(&MakeReverb, 44100.0f, 64, &Ringing, fill, {silence, burst, silence});
    moduletest::ExpectResetSoundsLikeNew(
        &MakeReverb, 44100.0f, 64,
        [](NodeRig& rig, int phase) {
            Ringing(rig, phase);
            if (phase == -1)
                rig.Set(kSize, 0.4f);
            if (phase == 1) {
                rig.Set(kSize, 1.0f);
                rig.Set(kPinch, 0.3f);
            }
        },
        fill, {burst, silence, burst});
}

TEST_F(Reverb, WetMixShares)
{
    const std::vector<float> in = moduletest::Noise(1280, 8u);
    NodeRig dry(MakeReverb(), 44100.0f, 64);
    dry.Set(kWetMix, 0.0f);
    const auto out = dry.Process(in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(in[i], out[0][i]);
    // Wet only: the shortest path is five samples (Size 0), scaled by 0.125.
    NodeRig wet(MakeReverb(), 44100.0f, 64);
    wet.Set(kWetMix, 1.0f);
    wet.Set(kSize, 0.0f);
    const auto w = wet.Process(moduletest::Impulse(640, 10, 1.0f));
    for (int i = 0; i < 15; ++i)
        ASSERT_NEAR(0.0f, w[1][static_cast<size_t>(i)], 1e-6);
    EXPECT_GT(std::fabs(w[1][15]), 0.01f);
}

// The block with its states in locals and its combs in vectors gives the same
// bits as before: every setting's extremes, freeze switched on and off and
// the lines' lengths changed between blocks, hits and noise, both rates,
// blocks of odd lengths.
TEST_F(Reverb, RendersTheSameBitsAsTheFormerBlock)
{
    struct Case
    {
        float rate;
        int block;
        float settings[7];  // size, decay, damp, pinch, squeeze, freeze, wet
    };
    const Case cases[] = {
        {44100.0f, 128, {0.3f, 0.5f, 0.1f, 0.0f, 0.0f, 0.0f, 0.5f}},
        {44100.0f, 37, {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}},
        {96000.0f, 128, {0.05f, 0.0f, 1.0f, 0.5f, 0.3f, 0.0f, 0.2f}},
        {96000.0f, 1, {0.7f, 0.9f, 0.4f, 0.0f, 1.0f, 1.0f, 0.8f}},
        {44100.0f, 500, {0.0f, 0.2f, 0.6f, 0.2f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.rate)) + " Hz, block " + std::to_string(c.block) + ", size " +
                     std::to_string(c.settings[0]));
        std::vector<float> in[2];
        moduletest::FormerBlockInput(static_cast<int>(c.rate / 2), in);
        moduletest::TestSong song(c.rate, c.block);
        VReverbS* nodes[2] = {VReverbS::New(), VReverbS::New()};
        for (VReverbS* node : nodes) {
            node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
            for (int port = 0; port < 7; ++port)
                node->GetControlIn(port)->SetValue(c.settings[port]);
        }
        // Longer lines and freeze switched over, in both at once.
        moduletest::ExpectSameBitsAsFormerBlock(
            {nodes[0], nodes[1]}, song, c.block, in,
            [](VDSPNode::VDSPVoice* voice, const SongInfo* s) {
                reverb_before::ProcessBuffer(*static_cast<VReverbS::Voice*>(voice), s);
            },
            [&c](VDSPNode* node) {
                node->GetControlIn(kSize)->SetValue(1.0f - c.settings[0]);
                node->GetControlIn(kFreeze)->SetValue(1.0f - c.settings[5]);
            });
        for (VReverbS* node : nodes)
            node->Release();
    }
}

TEST_F(Reverb, RobustAtEverySetting)
{
    moduletest::SweepRobustness(&MakeReverb, 10.0f);
}

} // namespace

} // namespace ReverbTests_
