// The kit player drives the real sequencer, voices and master channel: the
// factory kit must sound, stay finite, put every hit on its step and render
// without allocating.

#include "KitPlayer.h"

#include "AllocationCounter.h"
#include "AudioBlockFloatingPoint.h"
#include "HomeSandbox.h"

#include "application/VApplicationFolders.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr unsigned kBlock = 128;
constexpr double kTempo = 120.0;

class KitRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KitPlayer::RegisterClasses();
        m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        for (unsigned c = 0; c < KitPlayer::kNumberOfOutputs; ++c) {
            m_data[c].assign(kBlock, 0.0f);
            m_outputs[c] = m_data[c].data();
        }
    }

    // A player with the factory kit and the given patterns ("" for silence).
    std::unique_ptr<KitPlayer> MakePlayer(const std::vector<std::string>& patterns)
    {
        std::unique_ptr<KitPlayer> player(new KitPlayer(kRate, kBlock, kTempo));
        std::string error;
        EXPECT_TRUE(player->LoadFactoryDrums(KitPlayer::DefaultFactoryDrumsFolder(), error)) << error;
        for (unsigned e = 0; e < KitPlayer::kNumberOfEngines; ++e)
            EXPECT_TRUE(player->SetPattern(e, e < patterns.size() ? patterns[e] : ""));
        return player;
    }

    // Renders frames (a whole number of blocks) into the left and right
    // master channel; the block loop is the audio thread's.
    void Render(KitPlayer& player, unsigned blocks, std::vector<float>& left, std::vector<float>& right)
    {
        left.assign(blocks * kBlock, 0.0f);
        right.assign(blocks * kBlock, 0.0f);
        player.Start();
        brontel::test::AudioThreadFloatingPoint audioThread;
        EXPECT_NO_ALLOCATION({
            for (unsigned b = 0; b < blocks; ++b) {
                player.RenderBlock(m_outputs, kBlock);
                for (unsigned f = 0; f < kBlock; ++f) {
                    left[b * kBlock + f] = m_outputs[0][f];
                    right[b * kBlock + f] = m_outputs[1][f];
                }
            }
        });
    }

    sandbox::HomeSandbox m_sandbox;
    std::vector<float> m_data[KitPlayer::kNumberOfOutputs];
    float* m_outputs[KitPlayer::kNumberOfOutputs] = {};
};

TEST_F(KitRender, DemoBeatSoundsAndStaysFinite)
{
    std::vector<std::string> demo;
    for (unsigned e = 0; e < KitPlayer::kNumberOfEngines; ++e)
        demo.push_back(KitPlayer::DemoPattern(e));
    std::unique_ptr<KitPlayer> player = MakePlayer(demo);
    const unsigned blocks = static_cast<unsigned>(16 * player->SamplesPerSixteenth() / kBlock) + 1;
    std::vector<float> left, right;
    Render(*player, blocks, left, right);

    float peak = 0.0f;
    size_t bad = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
            ++bad;
        else
            peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    }
    EXPECT_EQ(0u, bad);
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 16.0f);
}

TEST_F(KitRender, KitWithEffectsStaysFiniteWithoutAllocating)
{
    // Every engine with an effect of a different family, switched on as the
    // editor does; the render loop must still allocate nothing.
    const Effect::EEffectType types[KitPlayer::kNumberOfEngines] = {
        Effect::e_channelCompressor, Effect::e_delay,      Effect::e_filter,     Effect::e_phaser,
        Effect::e_tinCanVerb,        Effect::e_distortion, Effect::e_chorus,     Effect::e_bitCrusher,
    };
    std::unique_ptr<KitPlayer> player =
        MakePlayer(std::vector<std::string>(KitPlayer::kNumberOfEngines, "x.x.x.x.x.x.x.x."));
    for (unsigned e = 0; e < KitPlayer::kNumberOfEngines; ++e) {
        Effect* effect = player->GetEngineAt(e).GetEffectChain().GetEffect(0);
        ASSERT_NE(nullptr, effect);
        effect->SetEffectType(types[e], player->GetSongInfo(), true);
        effect->SetActive(true);
        effect->PushActiveStatus(true);
    }
    std::vector<float> left, right;
    Render(*player, static_cast<unsigned>(16 * player->SamplesPerSixteenth() / kBlock), left, right);
    float peak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
        peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    }
    EXPECT_GT(peak, 0.01f);
}

TEST_F(KitRender, EachEngineHitsOnItsStep)
{
    // A single hit per render, so the first sounding frame is its onset: the
    // frames before it are exact zeros, and the attack rises smoothly from
    // there, so any level threshold would move the onset late.
    const struct {
        const char* pattern;
        int step;
    } cases[] = {{"x...............", 0}, {".....x..........", 5}, {"...........x....", 11}};
    for (unsigned e = 0; e < KitPlayer::kNumberOfEngines; ++e) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "engine " << e << " step " << c.step);
            std::vector<std::string> patterns(KitPlayer::kNumberOfEngines, "");
            patterns[e] = c.pattern;
            std::unique_ptr<KitPlayer> player = MakePlayer(patterns);
            const double expected = c.step * player->SamplesPerSixteenth();
            const unsigned blocks = static_cast<unsigned>((expected + 2048.0) / kBlock) + 1;
            std::vector<float> left, right;
            Render(*player, blocks, left, right);
            long onset = -1;
            for (size_t i = 0; i < left.size() && onset < 0; ++i)
                if (left[i] != 0.0f || right[i] != 0.0f)
                    onset = static_cast<long>(i);
            ASSERT_GE(onset, 0) << "no sound";
            EXPECT_NEAR(expected, static_cast<double>(onset), 4.0);
        }
    }
}

TEST_F(KitRender, RejectsBadPatterns)
{
    KitPlayer player(kRate, kBlock, kTempo);
    EXPECT_FALSE(player.SetPattern(0, "x..o"));
    EXPECT_FALSE(player.SetPattern(0, std::string(65, 'x')));
    EXPECT_FALSE(player.SetPattern(KitPlayer::kNumberOfEngines, "x..."));
    EXPECT_TRUE(player.SetPattern(0, std::string(64, 'x')));
    std::string error;
    EXPECT_FALSE(player.LoadFactoryDrums("/nonexistent-folder", error));
    EXPECT_NE(std::string::npos, error.find("Defaults.ini"));
}

} // namespace
