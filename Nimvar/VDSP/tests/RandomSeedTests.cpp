// Every effect type as a slot runs it (dual-mono pairs included): pinned to
// a seed, two modules render the same bits; the types that draw random
// numbers render differently on another seed and, unpinned, still follow
// the clock; the others ignore the seed.

#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPNodeAdaptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace RandomSeedTests_ {

using namespace VDSP;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 128;
constexpr int kBlocks = 400;

// Chorus, Ring Mod, Child Genius Filter, Japan Filter, Audio Freezer.
bool DrawsRandomNumbers(int type)
{
    return type == 12 || type == 16 || type == 25 || type == 26 || type == 27;
}

class RandomSeed : public brontel::test::AudioThreadTest, public ::testing::WithParamInterface<int>
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }

    // Both channels of one render; seed < 0 leaves the module on the clock.
    std::vector<float> Render(int type, int64_t seed)
    {
        VDSPNodeAdaptor slot;
        slot.SetEffect(type - 1, m_song, true);
        for (int p = 0; p < 12; ++p)
            slot.SetParameter(p, 0.7f);
        slot.Reset();
        if (seed >= 0)
            slot.SetRandomSeed(static_cast<uint32_t>(seed));
        const std::vector<float> left = moduletest::Noise(kBlock * kBlocks, 31u, 0.5f);
        const std::vector<float> right = moduletest::Noise(kBlock * kBlocks, 32u, 0.5f);
        std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
        std::vector<float> rendered;
        for (int b = 0; b < kBlocks; ++b) {
            const float* inputs[2] = {&left[static_cast<size_t>(b * kBlock)], &right[static_cast<size_t>(b * kBlock)]};
            float* outputs[2] = {out[0].data(), out[1].data()};
            EXPECT_NO_ALLOCATION(slot.ProcessStereo(inputs, outputs, m_song));
            rendered.insert(rendered.end(), out[0].begin(), out[0].end());
            rendered.insert(rendered.end(), out[1].begin(), out[1].end());
        }
        return rendered;
    }

    // The level of a - b against a's, in dB (-infinity when identical).
    static double DifferenceDb(const std::vector<float>& a, const std::vector<float>& b)
    {
        double signal = 0.0, difference = 0.0;
        for (size_t i = 0; i < a.size(); ++i) {
            signal += static_cast<double>(a[i]) * a[i];
            const double d = static_cast<double>(a[i]) - b[i];
            difference += d * d;
        }
        return 10.0 * std::log10(difference / signal);
    }

    moduletest::ScopedRegistry m_registry;
    moduletest::TestSong m_song{kRate, kBlock};

    void SetUp() override
    {
        RegisterModuleCatalogue();
        // The Japan filter's noise sounds only at a per-voice noise level.
        m_song.Info()->m_voiceValues[5][0] = 0.3f;
    }
};

TEST_P(RandomSeed, APinnedModuleRepeatsAndOnlyRandomTypesFollowTheSeed)
{
    const int type = GetParam();
    SCOPED_TRACE(::testing::Message() << "type " << type);
    const std::vector<float> seven = Render(type, 7);
    ASSERT_GT(moduletest::Rms(seven), 1e-3);
    EXPECT_TRUE(seven == Render(type, 7)) << "the same seed rendered other samples";
    const std::vector<float> eight = Render(type, 8);
    const std::vector<float> clock = Render(type, -1);
    if (DrawsRandomNumbers(type)) {
        EXPECT_FALSE(seven == eight) << "another seed rendered the same samples";
        // Draws far below the signal (the Child Genius filter's) may round
        // away in one render: one of a few must differ.
        bool followsClock = false;
        for (int attempt = 0; attempt < 4 && !followsClock; ++attempt)
            followsClock = !(clock == Render(type, -1));
        EXPECT_TRUE(followsClock) << "an unpinned module no longer follows the clock";
        // The Child Genius filter's draws are its anti-denormal noise, near -120 dB.
        EXPECT_GT(DifferenceDb(seven, eight), -140.0);
    } else {
        EXPECT_TRUE(seven == eight);
        EXPECT_TRUE(seven == clock);
    }
}

INSTANTIATE_TEST_SUITE_P(AllEffectTypes, RandomSeed, ::testing::Range(1, kModuleCatalogueCount + 1));

} // namespace

} // namespace RandomSeedTests_
