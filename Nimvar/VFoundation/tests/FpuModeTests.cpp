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

// Inside a scope of the same mode the inner one sets nothing and leaves the
// flags to the outer one; from another mode it acts as VFpuMode, flags included.
TEST(VFpuMode, ScopeUnlessSetActsOnlyWhenTheModeDiffers)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    {
        VFpuMode outer(VFpuMode::eRoundDown);
        {
            VFpuModeUnlessSet inner(VFpuMode::eRoundDown);
            EXPECT_FALSE(inner.SetsMode());
            EXPECT_EQ(FE_DOWNWARD, std::fegetround());
            volatile double x = Third();
            (void)x;
        }
        EXPECT_EQ(FE_DOWNWARD, std::fegetround());
        EXPECT_NE(0, std::fetestexcept(FE_INEXACT));
    }
    EXPECT_EQ(0, std::fetestexcept(FE_INEXACT));

    double down = 0;
    {
        VFpuModeUnlessSet scope(VFpuMode::eRoundDown);
        EXPECT_TRUE(scope.SetsMode());
        EXPECT_EQ(FE_DOWNWARD, std::fegetround());
        down = Third();
    }
    EXPECT_EQ(FE_TONEAREST, std::fegetround());
    EXPECT_EQ(0, std::fetestexcept(FE_INEXACT));
    double up = 0;
    {
        VFpuMode upward(VFpuMode::eRoundUp);
        up = Third();
    }
    EXPECT_LT(down, up);
}

} // namespace FpuModeTests_
