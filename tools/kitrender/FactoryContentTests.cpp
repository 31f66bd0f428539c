// The shipped drums as a player hears them through the real instrument:
// velocity shapes every drum, each hit sits at a sensible level and the
// start sound leaves headroom on every seed at the usual sample rates.

#include "KitHost.h"

#include "AllocationCounter.h"
#include "HomeSandbox.h"
#include "SoundMeasures.h"

#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace sm = brontel::test::sound;
constexpr unsigned kBlock = 256;
constexpr double kTempo = 120.0;

class FactoryContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        for (unsigned c = 0; c < KitHost::kNumberOfOutputs; ++c) {
            m_data[c].assign(kBlock, 0.0f);
            m_outputs[c] = m_data[c].data();
        }
    }

    void Start(KitHost& host, float rate)
    {
        std::string error;
        ASSERT_TRUE(host.Load(BRONTEL_PLUGIN_PATH, error)) << error;
        host.Start(rate, kBlock, kTempo);
        m_start = host.GetState();
        ASSERT_FALSE(m_start.empty());
    }

    // The start kit with these slot-0 patterns ("" silent).
    std::string StateWith(const std::vector<std::string>& patterns) const
    {
        std::string state = m_start;
        std::string error;
        for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
            EXPECT_TRUE(KitHost::SetPattern(state, e, e < patterns.size() ? patterns[e] : "", error)) << error;
        return state;
    }

    // The state played from the top on the seed: the mid of the master
    // outputs, rendered without allocating, and the peak of either side.
    std::vector<float> Play(KitHost& host, const std::string& state, uint32_t seed, double seconds, double& peak)
    {
        host.SetState(state);
        EXPECT_TRUE(host.SetRandomSeed(seed));
        const double rate = host.SamplesPerSixteenth() * kTempo / 15.0;
        const unsigned blocks = static_cast<unsigned>(seconds * rate / kBlock) + 1;
        std::vector<float> mid(blocks * kBlock);
        peak = 0.0;
        host.Play();
        EXPECT_NO_ALLOCATION({
            for (unsigned b = 0; b < blocks; ++b) {
                host.RenderBlock(m_outputs, kBlock);
                for (unsigned f = 0; f < kBlock; ++f) {
                    mid[b * kBlock + f] = 0.5f * (m_outputs[0][f] + m_outputs[1][f]);
                    peak = std::max(peak, static_cast<double>(std::max(std::fabs(m_outputs[0][f]),
                                                                       std::fabs(m_outputs[1][f]))));
                }
            }
        });
        host.Stop();
        return mid;
    }

    sandbox::HomeSandbox m_sandbox;
    std::string m_start;
    std::vector<float> m_data[KitHost::kNumberOfOutputs];
    float* m_outputs[KitHost::kNumberOfOutputs] = {};
};

// One hit of engine e alone at a step velocity ('x' full).
std::vector<std::string> OneHit(unsigned engine)
{
    std::vector<std::string> patterns(KitHost::kNumberOfEngines, "");
    patterns[engine] = "x...............";
    return patterns;
}

TEST_F(FactoryContent, EveryStartDrumFollowsVelocityAndHitsAtASensibleLevel)
{
    KitHost host;
    Start(host, 44100.0f);
    for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e) {
        double full = 0.0, soft = 0.0;
        std::string state = StateWith(OneHit(e));
        const std::vector<float> hit = Play(host, state, 1, 0.5, full);
        // The same step at velocity 32 of 127.
        const std::string on = "State=\"true\"";
        const size_t at = state.find(on);
        ASSERT_NE(std::string::npos, at);
        state.insert(at + on.size(), " Velocity=\"0.2519685\"");
        Play(host, state, 1, 0.5, soft);
        const double fullDb = sm::AmplitudeToDb(full);
        EXPECT_GE(fullDb, -20.0) << "engine " << e;
        EXPECT_LE(fullDb, -6.0) << "engine " << e;
        EXPECT_LE(sm::AmplitudeToDb(soft), fullDb - 12.0) << "engine " << e << ": velocity 32 against 127";
        EXPECT_LT(std::fabs(brontel::test::measure::Mean(hit)), 1e-3) << "engine " << e;
        EXPECT_LT(sm::LengthAbove(hit, 44100.0), 0.45) << "engine " << e;
    }
}

TEST_F(FactoryContent, TheStartSoundKeepsHeadroomOnEverySeed)
{
    for (float rate : {44100.0f, 48000.0f}) {
        KitHost host;
        Start(host, rate);
        std::vector<std::string> demo;
        for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
            demo.push_back(KitHost::DemoPattern(e));
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            double peak = 0.0;
            const std::vector<float> played = Play(host, StateWith(demo), seed, 2.0, peak);
            EXPECT_LE(sm::AmplitudeToDb(peak), -1.0) << rate << " Hz, seed " << seed;
            EXPECT_GT(sm::Rms(played), 1e-3) << rate << " Hz, seed " << seed;
            EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(played.data(), played.size()));
        }
    }
}

} // namespace
