#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/FX/VChorusS.h"
#include "reference/ChorusBefore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ChorusTests_ {

using namespace VDSP;
using moduletest::NodeRig;
using moduletest::ToneMagnitude;

namespace {

class Chorus : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

VDSPNode* MakeChorus()
{
    return VChorusS::New();
}

enum Port { kFreq, kDepth, kSpread, kWetMix };

// How much of a signal's level is the one tone (1 for a pure sine).
double Purity(const float* s, int frames, double hz, double rate)
{
    return ToneMagnitude(s, frames, hz, rate) / (std::sqrt(2.0) * moduletest::Rms(s, frames));
}

TEST_F(Chorus, PortsAndIdentity)
{
    VChorusS* node = VChorusS::New();
    ASSERT_EQ(4, node->GetControlInCount());
    const char* names[] = {"Freq", "Depth", "Spread", "WetMix"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    EXPECT_STREQ("Orvandel/FX/A-ChorusS", node->GetDescriptorString());
    node->Release();
}

TEST_F(Chorus, LineIsSizedForTheRate)
{
    const struct
    {
        float rate;
        int size;
    } cases[] = {{44100.0f, 2048}, {48000.0f, 2048}, {96000.0f, 4096}, {192000.0f, 8192}};
    for (const auto& c : cases) {
        NodeRig rig(MakeChorus(), c.rate, 64);
        const VChorusS::Voice* v = static_cast<VChorusS::Voice*>(rig.Voice());
        EXPECT_EQ(c.size, v->m_line.m_size);
        EXPECT_FLOAT_EQ(0.015f * c.rate, v->m_base);
    }
}

TEST_F(Chorus, StillTapsEchoAfterFifteenMilliseconds)
{
    NodeRig rig(MakeChorus(), 44100.0f, 64);
    rig.Set(kFreq, 0.0f);
    rig.Set(kDepth, 0.0f);
    const auto out = rig.Process(moduletest::Impulse(2048, 100, 1.0f));
    // Own input at half level, then the echo of the four taps (area 1).
    EXPECT_NEAR(0.5f, out[0][100], 1e-6);
    double area = 0.0;
    double moment = 0.0;
    for (int i = 700; i < 820; ++i) {
        area += out[0][static_cast<size_t>(i)];
        moment += out[0][static_cast<size_t>(i)] * i;
    }
    EXPECT_NEAR(1.0, area, 0.01);
    EXPECT_NEAR(100.0 + 661.5, moment / area, 0.1);
}

TEST_F(Chorus, DepthSpreadsASinesSpectrum)
{
    double purity[2];
    const float depths[] = {0.0f, 1.0f};
    for (int k = 0; k < 2; ++k) {
        NodeRig rig(MakeChorus(), 44100.0f, 128);
        rig.Set(kFreq, 5.0f);
        rig.Set(kDepth, depths[k]);
        const auto out = rig.Process(moduletest::Sine(32768, 1000.0f, 44100.0f, 0.5f));
        purity[k] = Purity(out[0].data() + 16384, 16384, 1000.0, 44100.0);
    }
    EXPECT_NEAR(1.0, purity[0], 0.05);
    // The voices seed their modulation from the clock, so the spread varies a little run to run.
    EXPECT_LT(purity[1], 0.8 * purity[0]);
}

TEST_F(Chorus, SpreadAndWetMix)
{
    const std::vector<float> in = moduletest::Noise(4096, 11u);
    {
        NodeRig rig(MakeChorus(), 44100.0f, 64);
        rig.Set(kSpread, 0.0f);
        const auto out = rig.Process(in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[0][i], out[1][i], 1e-6);
    }
    {
        NodeRig rig(MakeChorus(), 44100.0f, 64);
        rig.Set(kFreq, 2.0f);
        const auto out = rig.Process(in);
        double diff = 0.0;
        for (size_t i = 2048; i < in.size(); ++i)
            diff += std::fabs(out[0][i] - out[1][i]);
        EXPECT_GT(diff, 1.0);
    }
    {
        NodeRig rig(MakeChorus(), 44100.0f, 64);
        rig.Set(kWetMix, 0.0f);
        const auto out = rig.Process(in);
        for (size_t i = 64; i < in.size(); ++i)
            ASSERT_EQ(in[i], out[1][i]);
    }
}

VChorusS::Voice& VoiceOf(const NodeRig& rig)
{
    return *static_cast<VChorusS::Voice*>(rig.Voice());
}

// Number of frames where two renderings differ, over both outputs.
size_t Differences(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    size_t count = 0;
    for (size_t o = 0; o < a.size(); ++o)
        for (size_t i = 0; i < a[o].size(); ++i)
            count += a[o][i] != b[o][i] ? 1 : 0;
    return count;
}

void Modulate(NodeRig& rig)
{
    rig.Set(kFreq, 3.0f);
    rig.Set(kDepth, 0.8f);
    rig.Set(kWetMix, 0.7f);
}

// Each voice draws its wander from a generator of its own, seeded from the
// clock when built; that generator is a module's only source of difference.
TEST_F(Chorus, ModulesDifferOnlyByTheirGenerators)
{
    const std::vector<float> in = moduletest::Noise(8192, 7u);
    NodeRig a(MakeChorus(), 44100.0f, 64);
    NodeRig b(MakeChorus(), 44100.0f, 64);
    Modulate(a);
    Modulate(b);
    EXPECT_NE(VoiceOf(a).m_rand.m_state, VoiceOf(b).m_rand.m_state) << "modules built in turn start apart";
    EXPECT_GT(Differences(a.Process(in), b.Process(in)), in.size());

    // The same generator state: the same sound, sample for sample.
    NodeRig c(MakeChorus(), 44100.0f, 64);
    NodeRig d(MakeChorus(), 44100.0f, 64);
    VoiceOf(c).m_rand.m_state = VoiceOf(d).m_rand.m_state = 12345u;
    c.Node()->Reset();
    d.Node()->Reset();
    Modulate(c);
    Modulate(d);
    const auto first = c.Process(in);
    EXPECT_GT(moduletest::Rms(first[0]), 0.1);
    EXPECT_EQ(0u, Differences(first, d.Process(in)));
}

TEST_F(Chorus, AResetModuleSoundsLikeANewOne)
{
    // Noise, then enough silence to empty the line (a reset keeps it), in
    // an even number of blocks for the alternating anti-denormal offset.
    std::vector<float> fill = moduletest::Noise(4096, 3u);
    fill.resize(8192, 0.0f);
    NodeRig used(MakeChorus(), 44100.0f, 64);
    Modulate(used);
    used.Set(kFreq, 5.0f);
    used.Process(fill);
    NodeRig fresh(MakeChorus(), 44100.0f, 64);
    Modulate(fresh);
    VoiceOf(used).m_rand.m_state = VoiceOf(fresh).m_rand.m_state = 777u;
    used.Node()->Reset();
    fresh.Node()->Reset();
    const std::vector<float> in = moduletest::Sine(8192, 440.0f, 44100.0f, 0.5f);
    Modulate(used);
    EXPECT_EQ(0u, Differences(used.Process(in), fresh.Process(in)));
}

// The block with its states in locals gives the same bits as before: the
// settings' extremes, a rate change between blocks, the random walk's new
// targets (the fastest rate draws them within the run), noise and hits,
// both rates, blocks of odd lengths and of one frame.
TEST_F(Chorus, RendersTheSameBitsAsTheFormerBlock)
{
    struct Case
    {
        float rate;
        int block;
        float settings[4];  // frequency, depth, spread, wet
    };
    const Case cases[] = {
        {44100.0f, 128, {0.1f, 0.5f, 1.0f, 1.0f}},
        {44100.0f, 37, {5.0f, 1.0f, 0.0f, 0.5f}},
        {96000.0f, 128, {5.0f, 0.0f, 0.5f, 0.0f}},
        {96000.0f, 1, {2.5f, 0.8f, 0.3f, 0.7f}},
        {44100.0f, 500, {0.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.rate)) + " Hz, block " + std::to_string(c.block) +
                     ", frequency " + std::to_string(c.settings[0]));
        std::vector<float> in[2];
        moduletest::FormerBlockInput(static_cast<int>(c.rate * 0.7f), in);
        moduletest::TestSong song(c.rate, c.block);
        VChorusS* nodes[2] = {VChorusS::New(), VChorusS::New()};
        for (VChorusS* node : nodes) {
            node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
            node->SetRandomSeed(99u);
            for (int port = 0; port < 4; ++port)
                node->GetControlIn(port)->SetValue(c.settings[port]);
        }
        moduletest::ExpectSameBitsAsFormerBlock(
            {nodes[0], nodes[1]}, song, c.block, in,
            [](VDSPNode::VDSPVoice* voice, const SongInfo* s) {
                chorus_before::ProcessBuffer(*static_cast<VChorusS::Voice*>(voice), s);
            },
            [&c](VDSPNode* node) {
                node->GetControlIn(kFreq)->SetValue(5.0f - c.settings[0]);
                node->GetControlIn(kWetMix)->SetValue(1.0f - c.settings[3]);
            });
        for (VChorusS* node : nodes)
            node->Release();
    }
}

TEST_F(Chorus, RobustAtEverySetting)
{
    moduletest::SweepRobustness(&MakeChorus, 10.0f);
}

} // namespace

} // namespace ChorusTests_
