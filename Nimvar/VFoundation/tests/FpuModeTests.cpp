#include "VFoundation/VFpuMode.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace FpuModeTests_ {

namespace {

// Opaque to the optimiser, so the division happens at run time in the current mode.
double Third()
{
    volatile double one = 1.0;
    volatile double three = 3.0;
    return one / three;
}

} // namespace

TEST(VFpuMode, SetsTheModeForItsScopeAndRestores)
{
    struct Case {
        VFpuMode::RoundMode mode;
        int direction;
    } const cases[] = {
        {VFpuMode::eRoundDown, FE_DOWNWARD},
        {VFpuMode::eRoundNearest, FE_TONEAREST},
        {VFpuMode::eRoundUp, FE_UPWARD},
        {VFpuMode::eRoundTowardZero, FE_TOWARDZERO},
    };
    ASSERT_EQ(FE_TONEAREST, std::fegetround());
    for (const Case& c : cases) {
        {
            VFpuMode guard(c.mode);
            EXPECT_EQ(c.direction, std::fegetround()) << "mode " << c.mode;
        }
        EXPECT_EQ(FE_TONEAREST, std::fegetround()) << "mode " << c.mode;
    }
}

TEST(VFpuMode, NestedGuardsRestoreInOrderAndAffectArithmetic)
{
    double down = 0;
    double up = 0;
    {
        VFpuMode outer(VFpuMode::eRoundUp);
        up = Third();
        {
            VFpuMode inner(VFpuMode::eRoundDown);
            down = Third();
        }
        EXPECT_EQ(FE_UPWARD, std::fegetround());
    }
    EXPECT_EQ(FE_TONEAREST, std::fegetround());
    EXPECT_LT(down, up);
}

} // namespace FpuModeTests_
