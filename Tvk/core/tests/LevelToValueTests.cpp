// The meter mapping of linear levels: floor, NaN, unity and +6 dB.

#include "core/SynthBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace LevelToValueTests_ {

namespace {

// Pins the level-to-position curve at fixed points and then sweeps it for order. Zero, negative,
// NaN and vanishingly small levels must land on 0, and since 2.0 maps to 1.0008, positions are not
// capped at 1.
TEST(LevelToValue, MapsLevelsToMeterPositions)
{
    struct Case
    {
        float level;
        float position;
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const Case kCases[] = {
        {0.0f, 0.0f},          {-1.0f, 0.0f},        {-kInf, 0.0f},   {kNaN, 0.0f},
        {1e-45f, 0.0f},        {1e-20f, 0.0f},       {0.001f, 0.0859f}, {0.1f, 0.3802f},
        {0.5f, 0.6395f},       {1.0f, 0.8f},         {2.0f, 1.0008f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.level);
        EXPECT_NEAR(SynthBase::LevelToValue(c.level), c.position, 1e-4f);
    }
}

TEST(LevelToValue, RisesWithLevelAndStaysFinite)
{
    float previous = 0.0f;
    // About 182 steps of 1.5 cover 1e-30 to 100. As previous starts at 0, a negative position
    // fails on the first step.
    for (float level = 1e-30f; level < 100.0f; level *= 1.5f) {
        const float position = SynthBase::LevelToValue(level);
        ASSERT_TRUE(std::isfinite(position)) << level;
        EXPECT_GE(position, previous) << level;
        previous = position;
    }
    EXPECT_TRUE(std::isfinite(SynthBase::LevelToValue(std::numeric_limits<float>::max())));
}

}  // namespace

} // namespace LevelToValueTests_
