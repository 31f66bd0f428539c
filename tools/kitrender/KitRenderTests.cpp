// The kit player drives the real sequencer, voices and master channel: the
// factory kit must sound, stay finite, put every hit on its step and render
// without allocating.

#include "KitPlayer.h"

#include "AllocationCounter.h"
#include "AudioBlockFloatingPoint.h"
#include "HomeSandbox.h"
#include "SignalMeasure.h"
#include "SpectrumTestSupport.h"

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

// The energy of a power spectrum between lo and hi hertz: its share of the
// whole, and the largest share of one bin in it (small for noise, which
// spreads over the band).
struct Band
{
    double share;
    double largestBin;
};

Band MeasureBand(const std::vector<double>& power, double lo, double hi)
{
    const double bin = kRate / (2.0 * static_cast<double>(power.size() - 1));
    double band = 0.0;
    double all = 0.0;
    double largest = 0.0;
    for (size_t k = 0; k < power.size(); ++k) {
        const double f = bin * static_cast<double>(k);
        all += power[k];
        if (f >= lo && f <= hi) {
            band += power[k];
            largest = std::max(largest, power[k]);
        }
    }
    return {all > 0.0 ? band / all : 0.0, band > 0.0 ? largest / band : 1.0};
}

double Share(const std::vector<double>& power, double lo, double hi)
{
    return MeasureBand(power, lo, hi).share;
}

// Seconds from the start until the last 10 ms whose peak is within 40 dB of
// the loudest.
double RingTime(const std::vector<float>& x)
{
    const size_t window = static_cast<size_t>(0.01 * kRate);
    const double loudest = brontel::test::measure::Peak(x);
    size_t last = 0;
    for (size_t at = 0; at + window <= x.size(); at += window)
        if (brontel::test::measure::Peak(x.data() + at, window) > 0.01 * loudest)
            last = at + window;
    return static_cast<double>(last) / kRate;
}

TEST_F(KitRender, EachFactoryDrumSoundsAsItsNamePromises)
{
    // One hit of each drum alone, through its engine, voice and the master
    // channel: the rendered sound, not the preset values, is measured.
    namespace sp = brontel::test::spectrum;
    enum { kKick, kSnare, kClosedHat, kOpenHat, kClap, kRim, kLowTom, kHighTom };
    std::vector<float> hit[KitPlayer::kNumberOfEngines];
    std::vector<double> power[KitPlayer::kNumberOfEngines];
    for (unsigned e = 0; e < KitPlayer::kNumberOfEngines; ++e) {
        std::vector<std::string> patterns(KitPlayer::kNumberOfEngines, "");
        patterns[e] = "x...............";
        std::unique_ptr<KitPlayer> player = MakePlayer(patterns);
        std::vector<float> left, right;
        Render(*player, static_cast<unsigned>(kRate / kBlock), left, right);
        hit[e].resize(left.size());
        for (size_t i = 0; i < left.size(); ++i)
            hit[e][i] = 0.5f * (left[i] + right[i]);
        ASSERT_GT(brontel::test::measure::Peak(hit[e]), 0.01) << "engine " << e << " is silent";
        power[e] = sp::PowerSpectrum(hit[e], 4096);
    }
    auto fundamental = [&](int e) { return sp::PowerPeakFrequency(power[e], kRate, 30.0, 2000.0); };

    // The kick: its energy mostly below 150 Hz, around a low fundamental.
    EXPECT_GT(Share(power[kKick], 0.0, 150.0), 0.8);
    EXPECT_LT(fundamental(kKick), 100.0);

    // The snare: a drum tone, and noise spread over the upper band.
    const double snareTone = fundamental(kSnare);
    EXPECT_GT(snareTone, 100.0);
    EXPECT_LT(snareTone, 400.0);
    EXPECT_GT(Share(power[kSnare], snareTone - 30.0, snareTone + 30.0), 0.2) << "tone";
    EXPECT_GT(Share(power[kSnare], 2000.0, 10000.0), 0.15) << "noise";
    EXPECT_LT(MeasureBand(power[kSnare], 2000.0, 10000.0).largestBin, 0.05) << "noise, not a partial";

    // The hats: bright, and the open one rings longer than the closed one.
    for (int hat : {kClosedHat, kOpenHat}) {
        EXPECT_GT(sp::SpectralCentroid(power[hat], kRate, 0.0, kRate / 2.0), 6000.0) << "hat " << hat;
        EXPECT_LT(Share(power[hat], 0.0, 1000.0), 0.05) << "hat " << hat;
    }
    EXPECT_LT(RingTime(hit[kClosedHat]) * 1.5, RingTime(hit[kOpenHat]));

    // The toms: tuned between the kick and the snare, the low below the high.
    EXPECT_LT(fundamental(kKick), fundamental(kLowTom));
    EXPECT_LT(fundamental(kLowTom) * 1.2, fundamental(kHighTom));
    EXPECT_LT(fundamental(kHighTom), snareTone);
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
