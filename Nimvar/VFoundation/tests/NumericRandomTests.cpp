// Clock-seeded generators, complex numbers, the window-function class and
// the rounding-mode scope.
#include "VFoundation/VComplex.h"
#include "VFoundation/VFpuMode.h"
#include "VFoundation/VRandom.h"
#include "VFoundation/VStopWatch.h"
#include "VFoundation/VWindowFunction.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace NumericRandomTests_ {

namespace {

// ExpectClockSeed() undoes the multiplication, which works because this number is odd; an even one
// has no inverse modulo 2^32.
constexpr uint32_t kSeedMultiplier = 176314165u;
constexpr uint32_t kSeedIncrement = 903633515u;

// Multiplicative inverse of an odd number modulo 2^32 (Newton's iteration).
uint32_t InverseMod32(uint32_t a)
{
    // For odd a, a * a is 1 modulo 8, so a is its own inverse in the lowest 3 bits. Each pass
    // doubles the correct bits: 6, 12, 24, 48. Four passes cover 32 bits and the fifth leaves x as
    // it is.
    uint32_t x = a;
    for (int i = 0; i < 5; ++i)
        x *= 2u - a * x;
    return x;
}

// Runs a seeding and checks the seed it produced: seed = (t + s) × M + C where
// s is the running seed before and t a 32-bit clock reading taken during the
// call; the running seed must move on to the new seed.
template <class SeedFn>
void ExpectClockSeed(std::atomic<uint32_t>& runningSeed, SeedFn seedFn)
{
    // Must be read before the seeding replaces it, and the two clock readings must enclose the
    // call. No other thread may seed the same class meanwhile, or the equation no longer holds.
    const uint32_t before = runningSeed.load();
    const uint32_t t0 = static_cast<uint32_t>(VStopWatch::GetSeedTime());
    const uint32_t seed = seedFn();
    const uint32_t t1 = static_cast<uint32_t>(VStopWatch::GetSeedTime());
    EXPECT_EQ(seed, runningSeed.load());
    // Solves seed = (t + s) × M + C for t: subtract C, multiply by the inverse of M, subtract s.
    const uint32_t ticks = (seed - kSeedIncrement) * InverseMod32(kSeedMultiplier) - before;
    // Comparing distances from t0 keeps the check right when the 32-bit clock wraps. With t0 =
    // 0xfffffff0 and t1 = 0x10, a reading of 5 gives 0x15 <= 0x20. A reading before t0 wraps to a
    // huge distance and fails.
    EXPECT_LE(ticks - t0, t1 - t0) << "the seed does not come from a clock reading made during the call";
}

float ExpectedWhite(uint32_t newState, float low, float high)
{
    // The top 23 bits as a fraction of 2^23 is exactly (f - 3) × 0.5 + 0.5.
    const float u = static_cast<float>(newState >> 9) / 8388608.0f;
    // The 23 bits fit a float exactly, so u lies in [0, 1) without rounding and reaches at most 1
    // - 2^-23.
    return low + u * (high - low);
}

double Third()
{
    // Volatile makes the division happen at run time, under the rounding mode in force, and raise
    // the inexact flag; a constant folded at compile time would do neither.
    volatile double one = 1.0;
    volatile double three = 3.0;
    return one / three;
}

} // namespace

TEST(NumericRandom, EachGeneratorSeedsFromTheClockAndItsRunningSeed)
{
    ExpectClockSeed(Randomiser::ms_seed, [] {
        Randomiser r;
        return r.m_state;
    });
    // Made outside the measured call, because the constructor seeds as well and would move the
    // running seed a second time.
    Randomiser reseeded;
    ExpectClockSeed(Randomiser::ms_seed, [&reseeded] {
        reseeded.Seed();
        return reseeded.m_state;
    });
    // Here construction and seed() are measured together, so the constructor must leave the
    // running seed alone: two steps would not fit the single-step equation.
    ExpectClockSeed(VRand::s_seed, [] {
        VRand r;
        const uint32_t returned = r.seed();
        EXPECT_EQ(returned, r.m_state);
        return returned;
    });
    ExpectClockSeed(VRandMT::s_seed, [] {
        static VRandMT mt;
        mt.seed();
        return mt.Word(0);
    });
}

TEST(NumericRandom, BackToBackGeneratorsStartApart)
{
    // Even if both read the same clock value, the first seeding has moved the running seed on, so
    // the second adds a different s.
    Randomiser a;
    Randomiser b;
    EXPECT_NE(a.m_state, b.m_state);
    VRand c;
    VRand d;
    EXPECT_NE(c.seed(), d.seed());
}

// A fixed seed pins the state, and every later seeding restarts it there
// without touching the clock's running seed; other seeds start elsewhere.
TEST(NumericRandom, AFixedSeedRestartsTheSameStateWithoutTheClock)
{
    VRand a;
    a.SetFixedSeed(7u);
    const uint32_t pinned = a.m_state;
    // Steps the state away from the pinned value; otherwise the checks after seed() would pass
    // even if it did nothing.
    a.m_state = a.m_state * 196314163u + 907633515u;
    const uint32_t running = VRand::s_seed.load();
    EXPECT_EQ(pinned, a.seed());
    EXPECT_EQ(pinned, a.m_state);
    EXPECT_EQ(running, VRand::s_seed.load()) << "a pinned generator read the clock";
    VRand b;
    b.SetFixedSeed(7u);
    EXPECT_EQ(pinned, b.m_state);
    VRand c;
    c.SetFixedSeed(8u);
    EXPECT_NE(pinned, c.m_state);
}

TEST(NumericRandom, RunningSeedsAreSeparatePerClass)
{
    const uint32_t randSeed = VRand::s_seed.load();
    const uint32_t mtSeed = VRandMT::s_seed.load();
    Randomiser r;
    EXPECT_EQ(randSeed, VRand::s_seed.load());
    EXPECT_EQ(mtSeed, VRandMT::s_seed.load());
    // Seeding leaves the new seed both in the object and in its class's running seed.
    EXPECT_EQ(r.m_state, Randomiser::ms_seed.load());
}

TEST(NumericRandom, MersenneTwisterInitialisationFollowsTheRecurrence)
{
    static VRandMT mt;
    mt.seed();
    // In the usual Mersenne Twister scheme an index equal to the state size means the block is
    // used up, so the next draw generates a new one first.
    EXPECT_EQ(VRandMT::kStateWords, mt.Index());
    EXPECT_EQ(VRandMT::s_seed.load(), mt.Word(0));
    // Word 0 is the seed itself, so the recurrence starts at 1. Sums and products wrap modulo
    // 2^32.
    for (int i = 1; i < VRandMT::kStateWords; ++i) {
        const uint32_t previous = mt.Word(i - 1);
        ASSERT_EQ(1812433253u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i), mt.Word(i)) << i;
    }
}

TEST(NumericRandom, WhiteNoiseStepsTheStateAndMapsItsTopBits)
{
    // Worked by hand: 0 × 196314163 + 907633515 = 907633515; its top 23 bits
    // are 1772721, so the value is 1772721 / 2^23.
    Randomiser r;
    r.m_state = 0;
    EXPECT_EQ(1772721.0f / 8388608.0f, r.GetWhite(0.0f, 1.0f));
    EXPECT_EQ(907633515u, r.m_state);

    const uint32_t seeds[] = {1u, 12345u, 0x80000000u, 0xffffffffu, 3141592653u};
    for (uint32_t seed : seeds) {
        r.m_state = seed;
        const uint32_t next = seed * 196314163u + 907633515u;
        EXPECT_EQ(ExpectedWhite(next, -2.0f, 5.0f), r.GetWhite(-2.0f, 5.0f)) << seed;
        EXPECT_EQ(next, r.m_state) << seed;
    }
}

TEST(NumericRandom, WhiteNoiseIsDeterministicInRangeAndCentred)
{
    Randomiser a;
    Randomiser b;
    a.m_state = 987654321u;
    b.m_state = 987654321u;
    const int n = 100000;
    double sum = 0.0;
    float lowest = 10.0f;
    float highest = -10.0f;
    for (int i = 0; i < n; ++i) {
        const float x = a.GetWhite(-1.0f, 3.0f);
        ASSERT_EQ(x, b.GetWhite(-1.0f, 3.0f));
        ASSERT_GE(x, -1.0f);
        // The upper bound is excluded: the largest fraction, 1 - 2^-23, gives -1 + 4u = 3 - 2^-21,
        // which a float still holds apart from 3.
        ASSERT_LT(x, 3.0f);
        lowest = std::fmin(lowest, x);
        highest = std::fmax(highest, x);
        sum += x;
    }
    // The mean of a uniform range from -1 to 3 is 1. Its standard error over 100000 draws is about
    // 1.155 / 316 = 0.0037, so 0.02 is wide, and the fixed start state makes the outcome
    // repeatable.
    EXPECT_NEAR(1.0, sum / n, 0.02);
    EXPECT_LT(lowest, -0.99f);
    EXPECT_GT(highest, 2.99f);
}

TEST(NumericComplex, ExpjAndEquality)
{
    EXPECT_TRUE(VComplex(1.0, 0.0) == VComplex::expj(0.0));
    const VComplex quarter = VComplex::expj(std::acos(-1.0) / 2.0);
    // Half of pi is not exact in a double, so its cosine is a tiny nonzero number and needs a
    // tolerance.
    EXPECT_NEAR(0.0, quarter.m_real, 1e-15);
    EXPECT_DOUBLE_EQ(1.0, quarter.m_imag);
    const VComplex z = VComplex::expj(0.7);
    EXPECT_DOUBLE_EQ(std::cos(0.7), z.m_real);
    EXPECT_DOUBLE_EQ(std::sin(0.7), z.m_imag);
    EXPECT_FALSE(VComplex(1.0, 2.0) == VComplex(1.0, 3.0));
    EXPECT_FALSE(VComplex(1.0, 2.0) == VComplex(0.0, 2.0));
}

TEST(NumericWindowFunction, IsARegisteredClassWithoutModes)
{
    VClass* record = VWindowFunction::TheClass();
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("VWindowFunction", record->Name());
    EXPECT_EQ(1, record->Version());
    EXPECT_EQ(record, VClass::ClassForClassName("VWindowFunction"));
    VObject* made = record->NewInstance();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(record, made->Class());
    made->Release();
    EXPECT_EQ(nullptr, VWindowFunction::m_modes);
}

TEST(NumericFpuMode, ScopeRestoresTheWholeEnvironmentIncludingFlags)
{
    // Clears flags left by earlier code, so an inexact flag seen after the scope can only stem
    // from inside it.
    std::feclearexcept(FE_ALL_EXCEPT);
    {
        VFpuMode mode(VFpuMode::eRoundDown);
        EXPECT_EQ(FE_DOWNWARD, std::fegetround());
        volatile double x = Third();
        (void)x;
        EXPECT_NE(0, std::fetestexcept(FE_INEXACT));
    }
    EXPECT_EQ(FE_TONEAREST, std::fegetround());
    // The division raised this flag within the scope, so putting back the rounding mode alone
    // would not be enough to pass.
    EXPECT_EQ(0, std::fetestexcept(FE_INEXACT));
}

} // namespace NumericRandomTests_
