/*
 * Compares the static DSP tables with closed-form curves and fixed sample values, then probes the
 * look-ups that read them for interpolation, clamping and agreement between the scalar and vector
 * forms. The tables are shared state that the tests read without filling first, so they must be
 * built before a test body runs. Tests that build them again demand identical bytes, which leaves
 * the shared contents unchanged for whatever runs next. Look-up tests hold a VFpuMode scope,
 * because picking a table entry depends on the rounding mode, and pass arguments through Opaque so
 * the conversion happens at run time. Tests of AVX2 code ask SimdPathSupported before calling it.
 */
#include "VDSP/DSPTables.h"
#include "VDSP/SimdLanes.h"
#include "VDSP/SimdPath.h"

#include "AllocationCounter.h"
#include "VFoundation/VFpuMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace DSPTablesTests_ {

using VDSP::FastPow2;
using VDSP::VAnalog;
using VDSP::VBLStep;
using VDSP::VDownsampler2Flt;
using VDSP::VDownsampler2FltNoDecimate;
using VDSP::VTrig;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Arguments pass through here so that the compiler cannot fold a conversion
// at build time under the default rounding mode.
float Opaque(float x)
{
    // The volatile store and load hide the value from the optimiser, so arithmetic on the result
    // has to run under whatever rounding mode the caller has set.
    volatile float v = x;
    return v;
}

// Pairs a table with the label printed on failure. The pointer refers to static VAnalog storage
// and carries no length, so users assume kTableSize entries.
struct NamedTable
{
    const char* name;
    const float* table;
};

// A table added here joins the tests that loop over this list, so it must be zero at the centre,
// hold its end values outside the range and, apart from the one exception made there, never fall.
const NamedTable kAnalogTables[] = {
    {"diodelim", VAnalog::ms_diodelim_tab},
    {"diodelim_s", VAnalog::ms_diodelim_s_tab},
    {"diodeonelim", VAnalog::ms_diodeonelim_tab},
    {"jfetlim", VAnalog::ms_jfetlim_tab},
    {"transisterlim", VAnalog::ms_transisterlim_tab},
    {"mooglim", VAnalog::ms_mooglim_tab},
    {"mooglim_s", VAnalog::ms_mooglim_s_tab},
    {"otalim", VAnalog::ms_otalim_tab},
    {"otalim_s", VAnalog::ms_otalim_s_tab},
    {"otalim1", VAnalog::ms_otalim1_tab},
    {"otasvflim", VAnalog::ms_otasvflim_tab},
    {"tanhlim", VAnalog::ms_tanhlim_tab},
    {"tanhlim_s", VAnalog::ms_tanhlim_s_tab},
    {"tanhlim1", VAnalog::ms_tanhlim1_tab},
    {"diodesvflim", VAnalog::ms_diodesvflim_tab},
};

// The entry of a table at the curve argument o (a multiple of 1/32).
float AnalogAt(const float* table, float o)
{
    // Arguments run from -32 to 32 in steps of 1/32, with zero at entry 1024: o = -1 gives -32 +
    // 1024 = 992, and o = 32 gives 2048, the last entry. lround ignores the current rounding mode,
    // so a product a hair off an integer still finds its entry.
    return table[static_cast<int>(std::lround(o * 32.0f)) + VAnalog::kCentre];
}

// The conversion inside a look-up follows the current mode, so the entry chosen for the same
// argument can differ between these four.
const VFpuMode::RoundMode kAllModes[] = {VFpuMode::eRoundDown, VFpuMode::eRoundNearest,
                                         VFpuMode::eRoundUp, VFpuMode::eRoundTowardZero};

// Mixes values that break a careless float to int conversion: NaN and infinities, 2147483648
// (2^31, one past the int range), -2147483904 (the next float below -2^31), 8388609 (above 2^23,
// where floats have no fraction left), arguments on and just past the table ends, a denormal and
// negative zero.
const float kHostileArguments[] = {kNaN, -kNaN, kInf, -kInf, 1e30f, -1e30f,
                                   3.4e38f, -3.4e38f, 2147483648.0f, -2147483904.0f,
                                   8388609.0f, -8388609.0f, 1025.5f, -1025.5f,
                                   1024.0f, -1024.0f, 1e-40f, -0.0f};

} // namespace

// ---------------------------------------------------------------------------
// VAnalog tables

TEST(VAnalogTablesTest, EveryTableIsZeroAtTheCentre)
{
    // Silence in must give silence out: a non-zero centre entry would add a constant offset to the
    // signal.
    for (const NamedTable& t : kAnalogTables)
        EXPECT_EQ(0.0f, t.table[VAnalog::kCentre]) << t.name;
}

TEST(VAnalogTablesTest, LimitersHaveUnitSlopeAroundZero)
{
    // These limiters must pass small signals at unity gain. The other tables are left out because
    // the related ones are scaled by 32, or because their slope at zero is not claimed here.
    const NamedTable unitSlope[] = {
        {"diodelim", VAnalog::ms_diodelim_tab}, {"otalim", VAnalog::ms_otalim_tab},
        {"otalim1", VAnalog::ms_otalim1_tab},   {"mooglim", VAnalog::ms_mooglim_tab},
        {"tanhlim", VAnalog::ms_tanhlim_tab},   {"tanhlim1", VAnalog::ms_tanhlim1_tab},
    };
    for (const NamedTable& t : unitSlope) {
        // Neighbouring entries are 1/32 apart, so multiplying the first one by 32 gives the slope.
        // For tanh, 32 * tanh(1/32) is about 0.9997, well inside the tolerance.
        EXPECT_NEAR(1.0f, t.table[VAnalog::kCentre + 1] * VAnalog::m_fScale, 0.004f) << t.name;
        EXPECT_NEAR(1.0f, -t.table[VAnalog::kCentre - 1] * VAnalog::m_fScale, 0.004f) << t.name;
    }
}

TEST(VAnalogTablesTest, CurvesTakeTheirCharacteristicValues)
{
    // One sample point: the curve argument o in table units of 1/32, and a tolerance that suits
    // the number of digits given for the expected value.
    struct Case
    {
        const char* name;
        const float* table;
        float o;
        float expected;
        float tolerance;
    };
    // Both signs are sampled because several curves are lopsided, such as mooglim with 2.62
    // against -4.455. The jfetlim points from -3 to 2 lie on o - o*o/4: o = 1 gives 0.75 and o =
    // -3 gives -5.25. Above 2 the curve stays at 1, and at -4 it has already left the parabola,
    // which would give -8.
    const Case cases[] = {
        {"diodelim", VAnalog::ms_diodelim_tab, 1.0f, 0.6515f, 5e-4f},
        {"diodelim", VAnalog::ms_diodelim_tab, 2.0f, 0.7349f, 5e-4f},
        {"diodelim", VAnalog::ms_diodelim_tab, 32.0f, 0.9545f, 5e-4f},
        {"diodelim", VAnalog::ms_diodelim_tab, -1.0f, -0.6743f, 5e-4f},
        {"diodelim", VAnalog::ms_diodelim_tab, -2.0f, -0.7534f, 5e-4f},
        {"diodelim", VAnalog::ms_diodelim_tab, -32.0f, -0.9694f, 5e-4f},
        {"otalim1", VAnalog::ms_otalim1_tab, 32.0f, 0.917f, 1e-3f},
        {"otalim1", VAnalog::ms_otalim1_tab, -32.0f, -1.099f, 1e-3f},
        {"otalim", VAnalog::ms_otalim_tab, 32.0f, 3.03f, 5e-3f},
        {"otalim", VAnalog::ms_otalim_tab, -32.0f, -3.63f, 5e-3f},
        {"mooglim", VAnalog::ms_mooglim_tab, 32.0f, 2.62f, 5e-3f},
        {"mooglim", VAnalog::ms_mooglim_tab, -32.0f, -4.455f, 5e-3f},
        {"jfetlim", VAnalog::ms_jfetlim_tab, 2.0f, 1.0f, 1e-5f},
        {"jfetlim", VAnalog::ms_jfetlim_tab, 1.0f, 0.75f, 1e-5f},
        {"jfetlim", VAnalog::ms_jfetlim_tab, -1.0f, -1.25f, 1e-5f},
        {"jfetlim", VAnalog::ms_jfetlim_tab, -2.0f, -3.0f, 1e-5f},
        {"jfetlim", VAnalog::ms_jfetlim_tab, -3.0f, -5.25f, 1e-3f},
        {"jfetlim", VAnalog::ms_jfetlim_tab, 5.0f, 1.0f, 1e-5f},
        {"jfetlim", VAnalog::ms_jfetlim_tab, 32.0f, 1.0f, 1e-5f},
        {"jfetlim", VAnalog::ms_jfetlim_tab, -4.0f, -6.27f, 5e-3f},
        {"jfetlim", VAnalog::ms_jfetlim_tab, -32.0f, -6.61f, 5e-3f},
        {"transisterlim", VAnalog::ms_transisterlim_tab, 32.0f, 2.9f, 0.06f},
        {"diodeonelim", VAnalog::ms_diodeonelim_tab, -32.0f, -1.0f, 0.06f},
        {"tanhlim1", VAnalog::ms_tanhlim1_tab, 1.0f, 0.7615942f, 1e-6f},
        {"tanhlim", VAnalog::ms_tanhlim_tab, 32.0f, 3.3f, 1e-4f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, AnalogAt(c.table, c.o), c.tolerance) << c.name << " at " << c.o;
}

TEST(VAnalogTablesTest, SingleJunctionCurvesPassOneSideUnchanged)
{
    // One loop checks both curves by mirroring the index. Entry i has the argument o <= 0 and
    // transisterlim returns it as is, while entry 2048 - i has the argument -o >= 0 and
    // diodeonelim returns that.
    for (int i = 0; i <= VAnalog::kCentre; ++i) {
        const float o = static_cast<float>(i - VAnalog::kCentre) * VAnalog::m_invFScale;
        ASSERT_NEAR(o, VAnalog::ms_transisterlim_tab[i], 1e-5f) << "entry " << i;
        ASSERT_NEAR(-o, VAnalog::ms_diodeonelim_tab[2 * VAnalog::kCentre - i], 1e-5f)
            << "entry " << 2 * VAnalog::kCentre - i;
    }
    // The loop counts from kCentre, whereas the second of these checks counts from kTableSize, so
    // together they also pin the last entry to the argument 32.
    EXPECT_NEAR(-32.0f, VAnalog::ms_transisterlim_tab[0], 1e-5f);
    EXPECT_NEAR(32.0f, VAnalog::ms_diodeonelim_tab[VAnalog::kTableSize - 1], 1e-5f);
}

TEST(VAnalogTablesTest, RelatedTablesAgree)
{
    for (int i = 0; i < VAnalog::kTableSize; ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        const float o = static_cast<float>(i - VAnalog::kCentre) * VAnalog::m_invFScale;
        // The _s tables hold the same curves times 32, so their output is in the units of the
        // look-up argument rather than of the curve.
        const float* pairs[][2] = {
            {VAnalog::ms_diodelim_tab, VAnalog::ms_diodelim_s_tab},
            {VAnalog::ms_mooglim_tab, VAnalog::ms_mooglim_s_tab},
            {VAnalog::ms_otalim_tab, VAnalog::ms_otalim_s_tab},
            {VAnalog::ms_tanhlim_tab, VAnalog::ms_tanhlim_s_tab},
        };
        // The tolerance is absolute near zero and grows with the value, since the scaled tables
        // reach magnitudes where a fixed 1e-5 would be finer than float resolution.
        for (const auto& pair : pairs)
            ASSERT_NEAR(32.0f * pair[0][i], pair[1][i], 1e-5f * (1.0f + std::fabs(pair[1][i])));
        // otasvflim is what otalim1 takes away from a straight line, so changing one of these two
        // tables without the other fails here.
        ASSERT_NEAR(o - VAnalog::ms_otalim1_tab[i], VAnalog::ms_otasvflim_tab[i], 1e-5f);
        ASSERT_NEAR(std::tanh(static_cast<double>(o)), VAnalog::ms_tanhlim1_tab[i], 1e-6);
        // 0.3030303 is 1 / 3.3, which cancels the output gain of 3.3 and leaves a slope of one at
        // zero with limits of plus and minus 3.3.
        ASSERT_NEAR(3.3 * std::tanh(0.3030303 * o), VAnalog::ms_tanhlim_tab[i], 1e-5);
    }
}

TEST(VAnalogTablesTest, LimiterCurvesNeverFall)
{
    for (const NamedTable& t : kAnalogTables) {
        if (t.table == VAnalog::ms_otasvflim_tab)
            continue;  // the part the OTA removes bends both ways around 0
        // Equal neighbours are allowed, because a saturated curve repeats the same float over many
        // entries, as tanhlim1 does near its ends.
        for (int i = 1; i < VAnalog::kTableSize; ++i)
            ASSERT_GE(t.table[i], t.table[i - 1]) << t.name << " entry " << i;
    }
}

TEST(VAnalogTablesTest, InitAgainRebuildsIdenticalContents)
{
    // The copies have to be taken before init, which writes over the same static arrays that
    // kAnalogTables points to.
    std::vector<std::vector<float>> before;
    for (const NamedTable& t : kAnalogTables)
        before.emplace_back(t.table, t.table + VAnalog::kTableSize);
    // These arguments must reproduce the values the tables were first built with. Other values
    // would fail the comparison and also leave changed curves behind for the tests that follow.
    VAnalog::init(5.09e-9f, 3.07e-9f, 0.025f, 0.0245f, 5.0726e-9f, 4.234e-9f, 5.1e-9f, 3e-9f);
    // The snapshots were pushed in the order of kAnalogTables, so index k names the same table in
    // both. Comparing bytes also catches a change in the sign of a zero, which a float comparison
    // would let through.
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(0, std::memcmp(before[k].data(), kAnalogTables[k].table,
                                 sizeof(float) * VAnalog::kTableSize))
            << kAnalogTables[k].name;
}

// ---------------------------------------------------------------------------
// VAnalog look-ups

TEST(VAnalogLookupTest, InterpolatesLinearlyBetweenEntriesWhenRoundingDown)
{
    VFpuMode roundDown(VFpuMode::eRoundDown);
    const float* table = VAnalog::ms_diodelim_tab;
    // These fractions are exact in binary, so n + f is stored without rounding for the n used here
    // and the expected weight is exactly f.
    const float fractions[] = {0.0f, 0.25f, 0.5f, 0.75f, 0.96875f};
    // The step of 37 is odd, so the samples fall on varied entries. The last n is 1011, which
    // keeps entry i + 1 inside the table.
    for (int n = -1024; n < 1024; n += 37) {
        for (float f : fractions) {
            const float x = Opaque(static_cast<float>(n) + f);
            const int i = n + VAnalog::kCentre;
            const double expected = table[i] + static_cast<double>(f) * (table[i + 1] - table[i]);
            ASSERT_NEAR(expected, VAnalog::TableLookup(x, table), 2e-6) << "x=" << x;
        }
    }
    // Negative arguments take the entry below, not the one toward zero.
    const float x = Opaque(-0.5f);
    // Rounding down turns -0.5 into -1, so the look-up reads entry 1023 with the fraction 0.5 and
    // returns the mean of entries 1023 and 1024. Truncation would start from entry 1024 and
    // extrapolate backwards from entry 1025.
    EXPECT_NEAR(0.5f * (table[1023] + table[1024]), VAnalog::TableLookup(x, table), 1e-7f);
}

TEST(VAnalogLookupTest, HitsEveryEntryExactlyInEveryRoundingMode)
{
    // Whole arguments convert to the same integer in each mode and leave a zero fraction, so the
    // entry must come back unaltered and exact equality is fair. The last entry is excluded
    // because the upper end is reached only within a tolerance, which the end value test covers.
    for (VFpuMode::RoundMode mode : kAllModes) {
        VFpuMode scope(mode);
        for (const NamedTable& t : kAnalogTables)
            for (int i = 0; i < VAnalog::kTableSize - 1; i += 64)
                ASSERT_EQ(t.table[i], VAnalog::TableLookup(Opaque(static_cast<float>(i - 1024)), t.table))
                    << t.name << " entry " << i << " mode " << mode;
    }
}

TEST(VAnalogLookupTest, FollowsTheCurveBetweenEntriesInEveryRoundingMode)
{
    // Away from round-down the conversion may pick the entry above and
    // extrapolate; the curvature over one entry keeps that close.
    for (VFpuMode::RoundMode mode : kAllModes) {
        // In numbers, the largest |tanh''| is about 0.77 and h^2/8 is 1/8192, so interpolation
        // errs by up to 9.4e-5. Three times that is 2.8e-4 and eight times is 7.5e-4, each just
        // under the tolerance chosen for its mode.
        VFpuMode scope(mode);
        // Interpolation error h^2/8 * max|tanh''| with h = 1/32; extrapolating
        // half an entry (to nearest) costs three times as much, a whole entry
        // (upward, toward zero) eight times.
        const double tolerance = mode == VFpuMode::eRoundDown      ? 1e-4
                                 : mode == VFpuMode::eRoundNearest ? 3e-4
                                                                   : 8e-4;
        // The sweep stops short of 32 so that clamping plays no part, and its step is no multiple
        // of 1/32, so the fractions vary from sample to sample.
        for (float o = -31.9f; o < 31.9f; o += 0.0137f) {
            const float x = Opaque(o * VAnalog::m_fScale);
            ASSERT_NEAR(std::tanh(o), VAnalog::TableLookup(x, VAnalog::ms_tanhlim1_tab), tolerance)
                << "o=" << o << " mode " << mode;
        }
    }
}

TEST(VAnalogLookupTest, HoldsTheEndValuesOutsideTheTable)
{
    for (VFpuMode::RoundMode mode : kAllModes) {
        VFpuMode scope(mode);
        for (const NamedTable& t : kAnalogTables) {
            SCOPED_TRACE(testing::Message() << t.name << " mode " << mode);
            const float first = t.table[0];
            const float last = t.table[VAnalog::kTableSize - 1];
            // The lower end reads entry 0 with no fraction and is exact. The upper end is
            // approached as the far side of the last pair of entries, so it may miss by a small
            // share of the last step, and the tolerance grows with that step.
            const float tolerance = 1e-4f * (1.0f + std::fabs(last - t.table[VAnalog::kTableSize - 2]));
            EXPECT_EQ(first, VAnalog::TableLookup(Opaque(-1024.0f), t.table));
            EXPECT_EQ(first, VAnalog::TableLookup(Opaque(-1500.75f), t.table));
            EXPECT_EQ(first, VAnalog::TableLookup(Opaque(-kInf), t.table));
            EXPECT_NEAR(last, VAnalog::TableLookup(Opaque(1024.0f), t.table), tolerance);
            EXPECT_NEAR(last, VAnalog::TableLookup(Opaque(1500.75f), t.table), tolerance);
            EXPECT_NEAR(last, VAnalog::TableLookup(Opaque(kInf), t.table), tolerance);
            // NaN must read as the argument 0, whose entry is zero in each of these tables, so a
            // bad sample turns into silence instead of spreading.
            EXPECT_EQ(0.0f, VAnalog::TableLookup(Opaque(kNaN), t.table));
        }
    }
}

TEST(VAnalogLookupTest, HostileArgumentsStayInsideTheTableRange)
{
    for (VFpuMode::RoundMode mode : kAllModes) {
        VFpuMode scope(mode);
        for (const NamedTable& t : kAnalogTables) {
            // Taking the whole table's range also catches extrapolation past an end entry, which
            // could overshoot in the modes that pick the entry above.
            const auto range = std::minmax_element(t.table, t.table + VAnalog::kTableSize);
            for (float x : kHostileArguments) {
                const float y = VAnalog::TableLookup(Opaque(x), t.table);
                ASSERT_TRUE(std::isfinite(y)) << t.name << " x=" << x;
                ASSERT_GE(y, *range.first) << t.name << " x=" << x;
                ASSERT_LE(y, *range.second) << t.name << " x=" << x;
            }
        }
    }
}

TEST(VAnalogLookupTest, VectorLookupsMatchTheScalarOneInEveryRoundingMode)
{
    // Read these four arrays by column: one index gives the four lanes of a single vector. They
    // must stay equally long, because the loop takes its count from lane0. Columns mix ordinary,
    // clamped and NaN lanes, as in 1023.5, -0.01, NaN, -1024, so that a lane disturbing its
    // neighbour shows up. 1023.99994 is the largest float below 1024.
    const float lane0[] = {0.0f, 17.3f, -511.6f, 1023.5f, -1024.0f, 5000.0f, kNaN, -kInf, 1023.99994f, -0.0f};
    const float lane1[] = {-3.25f, kInf, 12.0f, -0.01f, 1e30f, kNaN, 700.8f, 1023.99f, -1023.99f, 1024.0f};
    const float lane2[] = {1023.7f, -1e30f, 0.5f, kNaN, -1023.5f, 3.0f, 1023.99994f, -kInf, 9.99f, -700.25f};
    const float lane3[] = {-0.5f, 1023.99994f, kInf, -1024.0f, 31.96875f, -2.5f, 0.0f, kNaN, -12.75f, 1e-30f};
    for (VFpuMode::RoundMode mode : kAllModes) {
        VFpuMode scope(mode);
        for (const NamedTable& t : kAnalogTables) {
            for (size_t k = 0; k < sizeof lane0 / sizeof lane0[0]; ++k) {
                SCOPED_TRACE(testing::Message() << t.name << " case " << k << " mode " << mode);
                const float in[4] = {lane0[k], lane1[k], lane2[k], lane3[k]};
                // setr places its first argument in lane 0, which keeps lane numbers equal to the
                // indices of in.
                const __m128 v = _mm_setr_ps(Opaque(in[0]), Opaque(in[1]), Opaque(in[2]), Opaque(in[3]));
                float two[4];
                float four[4];
                _mm_storeu_ps(two, VAnalog::TableLookup_io2(v, t.table));
                _mm_storeu_ps(four, VAnalog::TableLookup_io4(v, t.table));
                // Equality is exact here, so the vector forms must round in the same places as the
                // scalar one; a fused multiply-add would break that.
                for (int lane = 0; lane < 4; ++lane)
                    EXPECT_EQ(VAnalog::TableLookup(Opaque(in[lane]), t.table), four[lane]) << "lane " << lane;
                EXPECT_EQ(four[0], two[0]);
                EXPECT_EQ(four[1], two[1]);
                // The pair look-up must clear its upper lanes, even though lanes 2 and 3 of the
                // input hold real arguments.
                EXPECT_EQ(0.0f, two[2]);
                EXPECT_EQ(0.0f, two[3]);
            }
        }
    }
}

// The pair look-up through the OTA limiter's steps, in lanes 0 and 1, and
// the fused four-lane look-ups through the table and through the steps.
VDSP_TARGET_AVX2 void LookupOtaSteps(const float* in, float* two, float* fusedFour, float* fusedFourSteps)
{
    // Needs AVX2 at run time, so the caller has to check for it first. The three outputs are
    // written as full vectors and need room for four floats each, including the pair result,
    // although just its first two lanes are compared.
    const __m128 x = _mm_loadu_ps(in);
    _mm_storeu_ps(two, VDSP::LanesPairSteps::Lookup(x, VAnalog::ms_otalim_s_steps));
    _mm_storeu_ps(fusedFour, VDSP::LanesSse2Fused::Lookup(x, VAnalog::ms_otalim_s_tab));
    _mm_storeu_ps(fusedFourSteps, VDSP::LanesSse2FusedSteps::Lookup(x, VAnalog::ms_otalim_s_steps));
}

TEST(VAnalogLookupTest, StepsOfTheOtaLimiterAreExactAndReadAsTheTable)
{
    const float* table = VAnalog::ms_otalim_s_tab;
    const float* steps = VAnalog::ms_otalim_s_steps;
    // The steps array interleaves each entry with its distance to the next: steps[2i] is table[i]
    // and steps[2i + 1] is table[i + 1] - table[i]. A look-up then finds both numbers side by
    // side. The loop ends one entry early because the last entry has no successor.
    for (int i = 0; i + 1 < VAnalog::kTableSize; ++i) {
        ASSERT_EQ(table[i], steps[2 * i]) << i;
        // Exact, so the same in every rounding mode; a zero step would give
        // the sign of a zero sum differently, so none sits on a zero entry.
        ASSERT_EQ(static_cast<double>(table[i + 1]) - table[i], steps[2 * i + 1]) << i;
        ASSERT_TRUE(steps[2 * i + 1] != 0.0f || table[i] != 0.0f) << i;
    }
    // The layout checks above need no special instructions, so they come before the skip and still
    // run on a machine without AVX2.
    if (!VDSP::SimdPathSupported(VDSP::SimdPath::kAvx2))
        GTEST_SKIP() << "the look-up is built for AVX2";
    std::vector<float> arguments(std::begin(kHostileArguments), std::end(kHostileArguments));
    // 2147483520 is the largest float below 2^31, so it still fits an int, while 4294967296 is
    // 2^32, whose low 32 bits are zero and could pass for a valid index if the conversion wrapped.
    for (float x : {1023.99994f, -1023.99994f, 2147483520.0f, -2147483520.0f, 4294967296.0f, 0.5f, -0.5f})
        arguments.push_back(x);
    for (float x = -1100.0f; x < 1100.0f; x += 0.3712f)
        arguments.push_back(x);
    for (VFpuMode::RoundMode mode : kAllModes) {
        VFpuMode scope(mode);
        const size_t last = arguments.size() - 1;
        for (size_t k = 0; k < arguments.size(); ++k) {
            // Lanes 0 and 1 walk the whole list in opposite directions, and lanes 2 and 3 follow
            // at half speed. An extreme value from the front therefore shares its vector with an
            // ordinary one from the sweep.
            const float in[4] = {Opaque(arguments[k]), Opaque(arguments[last - k]), Opaque(arguments[k / 2]),
                                 Opaque(arguments[last - k / 2])};
            float expected[4];
            float two[4], fusedFour[4], fusedFourSteps[4];
            _mm_storeu_ps(expected, VAnalog::TableLookup_io2(_mm_loadu_ps(in), table));
            LookupOtaSteps(in, two, fusedFour, fusedFourSteps);
            // The pair is compared by bits with the exact look-up, so a zero of the wrong sign
            // counts as a mismatch.
            ASSERT_EQ(0, std::memcmp(expected, two, 2 * sizeof(float))) << "x=" << in[0] << ", " << in[1];
            // The fused forms are compared with one another and not with the exact look-up, since
            // rounding once instead of twice may change the last bit.
            ASSERT_EQ(0, std::memcmp(fusedFour, fusedFourSteps, sizeof fusedFour))
                << "x=" << in[0] << ", " << in[1] << ", " << in[2] << ", " << in[3];
        }
    }
}

// The fused look-ups of the wider paths, lanes 0 and 1 (four-lane, pair,
// OTA steps) for the same arguments.
VDSP_TARGET_AVX2 void LookupFused(const float* in, const float* table, float* four, float* pair, float* steps)
{
    // The table argument serves the first two look-ups. The third reads the OTA steps whatever
    // table is passed, so its result has to be judged against ms_otalim_s_tab.
    const __m128 x = _mm_loadu_ps(in);
    _mm_storeu_ps(four, VDSP::LanesSse2Fused::Lookup(x, table));
    _mm_storeu_ps(pair, VDSP::LanesSse2PairFused::Lookup(x, table));
    _mm_storeu_ps(steps, VDSP::LanesPairStepsFused::Lookup(x, VAnalog::ms_otalim_s_steps));
}

// A fused interpolation rounds once: it stays within one and a half units in
// the last place of the larger of the two entries read, the same entries as
// the exact look-up; a NaN and the ends read as there.
TEST(VAnalogLookupTest, FusedLookUpsStayWithinAnUlpAndAHalfOfTheTable)
{
    // The whole test depends on AVX2 code, so unlike the steps test it has nothing to check before
    // skipping.
    if (!VDSP::SimdPathSupported(VDSP::SimdPath::kAvx2))
        GTEST_SKIP() << "the fused look-ups are built for AVX2";
    std::vector<float> arguments(std::begin(kHostileArguments), std::end(kHostileArguments));
    for (float x = -1100.0f; x < 1100.0f; x += 0.3712f)
        arguments.push_back(x);
    // Within an ulp and a half of the larger entry around x, as the exact
    // look-up reads them.
    const auto expectNear = [](float fused, float x, const float* table) {
        // NaN is replaced first, because std::min and std::max in this order would let it through
        // to the int conversion, which is undefined for NaN.
        float v = std::isnan(x) ? 0.0f : std::min(std::max(x, VAnalog::kLookupMin), VAnalog::kLookupMax);
        // nearbyint follows the current rounding mode, so this picks the entry the look-up's own
        // conversion would pick.
        const int n = static_cast<int>(std::nearbyint(v));
        // The cap at kTableSize - 2 keeps entry i + 1 readable. With upward rounding 1023.5
        // becomes 1024, hence index 2048, and is brought back to 2047.
        const int i = std::min(std::max(n + VAnalog::kCentre, 0), VAnalog::kTableSize - 2);
        const float larger = std::max(std::fabs(table[i]), std::fabs(table[i + 1]));
        const float exact = VAnalog::TableLookup(Opaque(x), table);
        // One unit in the last place is 2^(ilogb - 23), as a float stores 23 fraction bits. For a
        // larger entry of 0.75, ilogb is -1, the unit is 2^-24 and the bound is about 8.9e-8. The
        // subtraction is done in double so that it adds no float rounding of its own.
        EXPECT_LE(std::fabs(static_cast<double>(fused) - exact), 1.5 * std::ldexp(1.0, std::ilogb(larger) - 23))
            << "x=" << x << " exact " << exact;
    };
    for (VFpuMode::RoundMode mode : kAllModes) {
        VFpuMode scope(mode);
        for (const NamedTable& t : kAnalogTables) {
            SCOPED_TRACE(testing::Message() << t.name << " mode " << mode);
            const size_t last = arguments.size() - 1;
            for (size_t k = 0; k < arguments.size(); ++k) {
                const float in[4] = {Opaque(arguments[k]), Opaque(arguments[last - k]), Opaque(arguments[k / 2]),
                                     Opaque(arguments[last - k / 2])};
                float four[4], pair[4], steps[4];
                LookupFused(in, t.table, four, pair, steps);
                for (int lane = 0; lane < 4; ++lane)
                    expectNear(four[lane], in[lane], t.table);
                for (int lane = 0; lane < 2; ++lane) {
                    expectNear(pair[lane], in[lane], t.table);
                    expectNear(steps[lane], in[lane], VAnalog::ms_otalim_s_tab);
                }
                EXPECT_EQ(0.0f, pair[2]);
                EXPECT_EQ(0.0f, steps[3]);
                // An ASSERT inside the lambda would return from the lambda alone. The test
                // therefore checks for failure here and stops after the first bad vector instead
                // of printing thousands of messages.
                if (HasFailure())
                    return;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// VTrig

TEST(VTrigTablesTest, CycleTablesTakeTheirKeyValues)
{
    // Entry i stands for the phase i / 2048 - 0.5, so 1024 is phase 0, 1536 the crest at a quarter
    // cycle, 2048 the half cycle and 2560 the trough at three quarters. The amplitude is 0.5, not
    // 1.
    EXPECT_NEAR(0.0f, VTrig::ms_sin_tab[1024], 1e-7f);
    EXPECT_FLOAT_EQ(0.5f, VTrig::ms_sin_tab[1536]);
    EXPECT_NEAR(0.0f, VTrig::ms_sin_tab[2048], 1e-7f);
    EXPECT_FLOAT_EQ(-0.5f, VTrig::ms_sin_tab[2560]);
    EXPECT_FLOAT_EQ(0.5f, VTrig::ms_tri_tab[1536]);
    EXPECT_FLOAT_EQ(0.5f, VTrig::ms_asin_tab[1536]);
    EXPECT_FLOAT_EQ(-0.5f, VTrig::ms_tri_tab[2560]);
    EXPECT_FLOAT_EQ(-0.5f, VTrig::ms_asin_tab[2560]);
    EXPECT_EQ(0.0f, VTrig::ms_tri_tab[1024]);
    EXPECT_EQ(0.0f, VTrig::ms_asin_tab[1024]);
}

TEST(VTrigTablesTest, CycleTablesFollowTheirShapesAndRepeatEveryCycle)
{
    for (int i = 0; i < VTrig::kCycleTableSize; ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        const double p = i / 2048.0 - 0.5;
        // Reduces the phase to 0 up to 1; floor makes this work for the negative phases of the
        // first 1024 entries too.
        double a = p - std::floor(p);
        ASSERT_NEAR(0.5 * std::sin(2.0 * 3.141592653589793 * a), VTrig::ms_sin_tab[i], 5e-7);
        // The two folds bring a into -0.25 to 0.25, where the triangle is simply 2a. Entry 2560
        // has the phase 0.75, which becomes -0.25 and gives -0.5; entry 2048 has 0.5, which
        // becomes 0 and gives 0.
        if (a >= 0.75)
            a -= 1.0;
        if (a >= 0.25)
            a = 0.5 - a;
        ASSERT_NEAR(2.0 * a, VTrig::ms_tri_tab[i], 1e-7);
        // After folding, 4a lies within -1 to 1, the domain of asin, and dividing by pi scales the
        // result to plus or minus 0.5.
        ASSERT_NEAR(std::asin(4.0 * a) / 3.141592653589793, VTrig::ms_asin_tab[i], 2e-6);
        ASSERT_LE(std::fabs(VTrig::ms_asin_tab[i]), 0.5f);
        // Entries one cycle apart must be equal to the bit, so that a phase and the same phase
        // plus one give no audible difference. The guard stops where the later entry would fall
        // outside the table.
        if (i + 2048 < VTrig::kCycleTableSize) {
            ASSERT_EQ(VTrig::ms_sin_tab[i], VTrig::ms_sin_tab[i + 2048]);
            ASSERT_EQ(VTrig::ms_tri_tab[i], VTrig::ms_tri_tab[i + 2048]);
        }
    }
}

TEST(VTrigTablesTest, TanhTableCoversMinusSixteenToSixteen)
{
    for (int i = 0; i < VTrig::kTanhTableSize; ++i)
        ASSERT_NEAR(std::tanh((i - 1024) / 64.0), VTrig::ms_tanh_tab[i], 1e-7) << "entry " << i;
    // tanh(16) differs from 1 by about 2.5e-14, far below float resolution, so the table can end
    // at 16 and hold its end values without a visible jump.
    EXPECT_FLOAT_EQ(-1.0f, VTrig::ms_tanh_tab[0]);
    EXPECT_EQ(0.0f, VTrig::ms_tanh_tab[1024]);
}

TEST(VTrigTablesTest, InitAgainRebuildsIdenticalContents)
{
    const std::vector<float> sinBefore(VTrig::ms_sin_tab, VTrig::ms_sin_tab + VTrig::kCycleTableSize);
    const std::vector<float> tanhBefore(VTrig::ms_tanh_tab, VTrig::ms_tanh_tab + VTrig::kTanhTableSize);
    VTrig::init();
    EXPECT_EQ(0, std::memcmp(sinBefore.data(), VTrig::ms_sin_tab, sizeof VTrig::ms_sin_tab));
    EXPECT_EQ(0, std::memcmp(tanhBefore.data(), VTrig::ms_tanh_tab, sizeof VTrig::ms_tanh_tab));
}

TEST(VTrigLookupTest, SineAndCosineFromThePhase)
{
    // Interpolating a 0.5 sine at 2048 entries per cycle errs by about 6e-7, and extrapolating
    // half an entry by about 1.8e-6, both within 3e-6. A whole entry, as rounding up or toward
    // zero can cause, would cost about 4.7e-6, so those modes are left out.
    for (VFpuMode::RoundMode mode : {VFpuMode::eRoundDown, VFpuMode::eRoundNearest}) {
        VFpuMode scope(mode);
        // With the quarter cycle added for the cosine, the phases reach about 2, so a caller may
        // add an offset without wrapping the phase first.
        for (float p = -0.5f; p <= 1.75f; p += 0.00731f) {
            const double angle = 2.0 * 3.141592653589793 * p;
            ASSERT_NEAR(0.5 * std::sin(angle), VTrig::CycleLookup(Opaque(p), VTrig::ms_sin_tab), 3e-6)
                << "p=" << p << " mode " << mode;
            // A quarter cycle ahead reads the cosine.
            ASSERT_NEAR(0.5 * std::cos(angle),
                        VTrig::CycleLookup(Opaque(p + 0.25f), VTrig::ms_sin_tab), 3e-6)
                << "p=" << p << " mode " << mode;
        }
        EXPECT_FLOAT_EQ(0.5f, VTrig::CycleLookup(Opaque(0.25f), VTrig::ms_tri_tab));
        EXPECT_FLOAT_EQ(0.25f, VTrig::CycleLookup(Opaque(0.125f), VTrig::ms_tri_tab));
    }
}

TEST(VTrigLookupTest, HostilePhasesStayInsideTheTable)
{
    for (VFpuMode::RoundMode mode : kAllModes) {
        VFpuMode scope(mode);
        for (float x : kHostileArguments) {
            for (const float* table : {VTrig::ms_sin_tab, VTrig::ms_asin_tab, VTrig::ms_tri_tab}) {
                const float y = VTrig::CycleLookup(Opaque(x), table);
                ASSERT_TRUE(std::isfinite(y)) << x;
                ASSERT_LE(std::fabs(y), 0.5f) << x;
            }
            const float t = VTrig::TanhLookup(Opaque(x));
            ASSERT_TRUE(std::isfinite(t)) << x;
            ASSERT_LE(std::fabs(t), 1.0f) << x;
        }
        EXPECT_EQ(0.0f, VTrig::CycleLookup(Opaque(kNaN), VTrig::ms_sin_tab));
        // A phase beyond the table ends at the last entry but one, unlike the VAnalog look-ups,
        // which approach the very last entry.
        EXPECT_FLOAT_EQ(VTrig::ms_sin_tab[VTrig::kCycleTableSize - 2],
                        VTrig::CycleLookup(Opaque(kInf), VTrig::ms_sin_tab));
    }
}

TEST(VTrigLookupTest, TanhFromTheTable)
{
    // At 64 entries per unit, interpolation errs by up to 2.4e-5 and half an entry of
    // extrapolation by about 7e-5. A whole entry would reach about 1.9e-4 and break the 1e-4
    // tolerance, hence just two modes.
    for (VFpuMode::RoundMode mode : {VFpuMode::eRoundDown, VFpuMode::eRoundNearest}) {
        VFpuMode scope(mode);
        // The sweep runs past 16 on both sides, so it also covers the clamped stretch, where tanh
        // is 1 to float precision.
        for (float x = -20.0f; x <= 20.0f; x += 0.0173f)
            ASSERT_NEAR(std::tanh(x), VTrig::TanhLookup(Opaque(x)), 1e-4) << "x=" << x;
        EXPECT_EQ(0.0f, VTrig::TanhLookup(Opaque(kNaN)));
        EXPECT_FLOAT_EQ(1.0f, VTrig::TanhLookup(Opaque(kInf)));
        EXPECT_FLOAT_EQ(-1.0f, VTrig::TanhLookup(Opaque(-kInf)));
    }
}

// ---------------------------------------------------------------------------
// VBLStep

TEST(VBLStepTablesTest, KernelAndStepHaveTheirShape)
{
    double sum = 0.0;
    for (float v : VBLStep::ms_sinc)
        sum += v;
    // The kernel must sum to one so that its running sum, the band-limited step, settles at
    // exactly the height of the ideal step.
    EXPECT_NEAR(1.0, sum, 1e-6);
    EXPECT_EQ(64, std::max_element(VBLStep::ms_sinc, VBLStep::ms_sinc + 144) - VBLStep::ms_sinc);
    EXPECT_NEAR(0.0331f, VBLStep::ms_sinc[64], 1e-4f);
    for (int i = 132; i < 144; ++i)
        EXPECT_EQ(0.0f, VBLStep::ms_sinc[i]) << "entry " << i;
    // The kernel is symmetric about its centre.
    for (int d = 1; d <= 64; ++d)
        EXPECT_NEAR(VBLStep::ms_sinc[64 - d], VBLStep::ms_sinc[64 + d], 1e-8f) << d;

    EXPECT_FLOAT_EQ(1.0f, VBLStep::ms_step[143]);
    // The two middle entries add up to 1, which places the step's midpoint between them. Their
    // difference of 0.0332 matches the kernel's peak, as it should for a running sum.
    EXPECT_NEAR(0.4834f, VBLStep::ms_step[63], 1e-4f);
    EXPECT_NEAR(0.5166f, VBLStep::ms_step[64], 1e-4f);
    // Far past the edge the step is flat at 1, so its integral grows by 1/16 per entry, 16 entries
    // making one sample: entry 143 gives 80 / 16 = 5.
    for (int i = 120; i < 144; ++i)
        EXPECT_NEAR((i - 63) / 16.0f, VBLStep::ms_ramp[i], 2e-5f) << "entry " << i;
}

TEST(VBLStepTablesTest, StepResidualRowsByPhase)
{
    // A row holds eight output taps. Up to tap 3 the ideal step is still 0 and the residual is the
    // band-limited step itself, hence the 0.4834 also found at ms_step[63]. From tap 4 on, 1 has
    // been subtracted.
    const float row0[8] = {-0.00025f, -0.00259f, 0.0774f, 0.4834f, -0.0918f, 0.00226f, 0.00033f, 0.0f};
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR(row0[j], VBLStep::ms_step_split[j], 5e-5f) << "tap " << j;

    // Row 16 is row 0 one tap later, with the step taken off at the new tap 4.
    EXPECT_NEAR(VBLStep::ms_step[0], VBLStep::ms_step_split[128], 1e-9f);
    for (int j = 1; j < 8; ++j) {
        // At tap 4 the expected value is row 0's tap 3 minus the ideal step: 0.4834 - 1 = -0.5166.
        const float expected = VBLStep::ms_step_split[j - 1] - (j == 4 ? 1.0f : 0.0f);
        EXPECT_NEAR(expected, VBLStep::ms_step_split[128 + j], 1e-6f) << "tap " << j;
    }
    // Rows 0 to 16 fill entries 0 to 135; the eight entries after them must stay zero.
    for (const float* table : {VBLStep::ms_step_split, VBLStep::ms_ramp_split, VBLStep::ms_parb_split})
        for (int i = 136; i < 144; ++i)
            EXPECT_EQ(0.0f, table[i]) << "entry " << i;
}

TEST(VBLStepTablesTest, ResidualsDieAwayAtBothEndsOfEveryRow)
{
    // A residual is band-limited minus ideal: it must be small far from the
    // discontinuity, or oscillators would leave a step behind.
    for (int k = 0; k <= 16; ++k) {
        SCOPED_TRACE(testing::Message() << "row " << k);
        for (const float* table : {VBLStep::ms_step_split, VBLStep::ms_ramp_split, VBLStep::ms_parb_split}) {
            // Taps 0 and 7 are the two ends of a row, where the correction starts and stops.
            EXPECT_LT(std::fabs(table[8 * k]), 3e-4f);
            EXPECT_LT(std::fabs(table[8 * k + 7]), 5e-4f);
        }
    }
}

TEST(VBLStepTablesTest, InitAgainRebuildsIdenticalContents)
{
    // Copied before init overwrites the arrays in place. The argument 1.0f has to give the same
    // tables the other tests have read.
    const std::vector<float> stepSplit(VBLStep::ms_step_split, VBLStep::ms_step_split + 144);
    const std::vector<float> parbSplit(VBLStep::ms_parb_split, VBLStep::ms_parb_split + 144);
    VBLStep::init(1.0f);
    EXPECT_EQ(0, std::memcmp(stepSplit.data(), VBLStep::ms_step_split, sizeof VBLStep::ms_step_split));
    EXPECT_EQ(0, std::memcmp(parbSplit.data(), VBLStep::ms_parb_split, sizeof VBLStep::ms_parb_split));
}

TEST(VBLStepLookupTest, AddsTheResidualInterpolatedBetweenPhaseRows)
{
    // The phase t should read between row and row + 1 with the weight d, where 16 * t = row + d.
    struct Case
    {
        float t;
        int row;
        float d;
    };
    // 0.99 * 16 = 15.84 gives row 15 with weight 0.84. t = 1 is expressed as row 15 with weight 1,
    // so the second row read is 16 and not the zero filler after it. NaN and negative phases act
    // as 0, infinity as 1.
    const Case cases[] = {
        {0.0f, 0, 0.0f}, {0.5f, 8, 0.0f}, {1.0f / 32.0f, 0, 0.5f}, {0.99f, 15, 0.84f},
        {1.0f, 15, 1.0f}, {kNaN, 0, 0.0f}, {-3.0f, 0, 0.0f}, {kInf, 15, 1.0f},
    };
    for (VFpuMode::RoundMode mode : {VFpuMode::eRoundDown, VFpuMode::eRoundNearest}) {
        VFpuMode scope(mode);
        for (const Case& c : cases) {
            // Starting from ones and scaling by 2 tells adding from overwriting and shows a
            // forgotten gain: at t = 0, tap 3 should become 1 + 2 * 0.4834 = 1.9668.
            float out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
            VBLStep::AddResidual(VBLStep::ms_step_split, Opaque(c.t), 2.0f, out);
            for (int j = 0; j < 8; ++j) {
                const float expected =
                    1.0f + 2.0f * ((1.0f - c.d) * VBLStep::ms_step_split[8 * c.row + j]
                                   + c.d * VBLStep::ms_step_split[8 * (c.row + 1) + j]);
                ASSERT_NEAR(expected, out[j], 1e-5f) << "t=" << c.t << " tap " << j;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// FastPow2

TEST(FastPow2Test, KnownValues)
{
    // Exact equality pins the approximation down to the last bit: even 2^0 comes out one float
    // above 1. Any change to its constants or order of operations shows up here.
    EXPECT_EQ(1.0000001f, FastPow2(Opaque(0.0f)));
    EXPECT_EQ(2.0000002f, FastPow2(Opaque(1.0f)));
    EXPECT_EQ(0.50000006f, FastPow2(Opaque(-1.0f)));
    EXPECT_EQ(1.4140865f, FastPow2(Opaque(0.5f)));
}

TEST(FastPow2Test, StaysWithinFourTenthsOfAPercentInEveryRoundingMode)
{
    for (VFpuMode::RoundMode mode : kAllModes) {
        VFpuMode scope(mode);
        double worst = 0.0;
        // Covers exponents from -100 to 100 in steps of 0.007, so many fractional parts are
        // sampled while the results stay in the normal float range. The error is relative, since
        // the results span some 60 decades.
        for (int k = -100000; k <= 100000; k += 7) {
            const float x = Opaque(static_cast<float>(k) * 0.001f);
            const double error = std::fabs(FastPow2(x) / std::exp2(static_cast<double>(x)) - 1.0);
            worst = std::max(worst, error);
        }
        EXPECT_LT(worst, 0.004) << "mode " << mode;
    }
}

TEST(FastPow2Test, OneMinusTheOnePoleDecayMatchesTheExponential)
{
    // e = P2(-9.06472 f) stands for exp(-2 pi f).
    for (float f = 0.0f; f < 0.5f; f += 0.01f)
        EXPECT_NEAR(std::exp(-2.0 * 3.141592653589793 * f), FastPow2(Opaque(-9.06472f * f)),
                    0.004 * std::exp(-2.0 * 3.141592653589793 * f))
            << f;
}

TEST(FastPow2Test, HostileArgumentsGiveFiniteNormalResults)
{
    for (VFpuMode::RoundMode mode : kAllModes) {
        VFpuMode scope(mode);
        for (float x : kHostileArguments) {
            const float y = FastPow2(Opaque(x));
            // isnormal rejects zero, denormals, infinities and NaN at once, so the argument must
            // be limited at both ends before the exponent is formed.
            EXPECT_TRUE(std::isnormal(y)) << "x=" << x << " mode " << mode;
            EXPECT_GT(y, 0.0f) << "x=" << x;
        }
        // The ceiling is close to 2^127, about 1.7e38, the largest power of two a float can hold.
        // The floor lies between the smallest normal float, about 1.2e-38, and 3e-38.
        EXPECT_NEAR(1.7e38f, FastPow2(Opaque(kInf)), 0.01e38f);
        EXPECT_GE(FastPow2(Opaque(-kInf)), std::numeric_limits<float>::min());
        EXPECT_LT(FastPow2(Opaque(-kInf)), 3e-38f);
    }
}

// ---------------------------------------------------------------------------

TEST(DSPTablesTest, LookupsAllocateNothing)
{
    VFpuMode roundDown(VFpuMode::eRoundDown);
    // Summing the results and testing the total afterwards keeps the look-up calls from being
    // optimised away.
    float sink = 0.0f;
    float out[8] = {};
    EXPECT_NO_ALLOCATION({
        for (int k = 0; k < 1000; ++k) {
            // x runs from -185 to about 184.6, so x * 7 passes both ends of the analog table and
            // the phase and tanh look-ups are clamped as well. The allocation check thus includes
            // the out of range cases.
            const float x = static_cast<float>(k) * 0.37f - 185.0f;
            sink += VAnalog::TableLookup(x * 7.0f, VAnalog::ms_mooglim_tab);
            sink += _mm_cvtss_f32(VAnalog::TableLookup_io2(_mm_set1_ps(x), VAnalog::ms_otalim_tab));
            sink += VTrig::CycleLookup(x, VTrig::ms_sin_tab);
            sink += VTrig::TanhLookup(x);
            sink += FastPow2(x * 0.1f);
            VBLStep::AddResidual(VBLStep::ms_ramp_split, x, 0.001f, out);
        }
    });
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(VDownsampler2FltTest, CoefficientsAndZeroState)
{
    const float expected[8] = {0.0457280986f, 0.168088004f, 0.332500994f, 0.504486024f,
                               0.663201988f,  0.803780973f, 0.93385601f,  0.0f};
    // Exact comparison, because a small change in a coefficient alters the filter's response.
    // Seven coefficients are in use and the eighth is a zero that fills the array to eight.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], VDownsampler2Flt::_coef_arr[i]) << i;
    // A new filter pair must start with cleared history, or its first outputs would depend on
    // whatever was in memory.
    VDownsampler2FltNoDecimate pair;
    EXPECT_EQ(0.0f, pair.m_first.m_prevInA);
    EXPECT_EQ(0.0f, pair.m_second.m_prevOutA4);
    EXPECT_EQ(0.0f, pair.m_prevIn);
}

// The lane helpers that move values without arithmetic, on each width:
// a transpose of a square of rows, and a blend by a comparison's mask.
// Values are kept as bits (a NaN's payload and a zero's sign included). One
// body per width, each built for its own target.
#define TRANSPOSE_AND_BLEND(NAME, L, TARGET)                                                  \
    TARGET void NAME(float* square, const float* a, const float* b, float* blended)        \
    {                                                                                      \
        L::F rows[L::kWidth];                                                              \
        for (unsigned i = 0; i < L::kWidth; ++i)                                           \
            rows[i] = L::LoadUnaligned(square + i * L::kWidth);                            \
        L::Transpose(rows);                                                                \
        for (unsigned i = 0; i < L::kWidth; ++i)                                           \
            L::StoreUnaligned(square + i * L::kWidth, rows[i]);                            \
        const L::F x = L::LoadUnaligned(a);                                                \
        const L::F y = L::LoadUnaligned(b);                                                \
        L::StoreUnaligned(blended, L::Blend(L::Greater(x, y), x, y));                      \
    }
// Each body transposes square in place, which must hold kWidth * kWidth floats; a, b and blended
// need kWidth. The SSE2 body passes an empty TARGET, while the AVX2 one is built for its own
// target and may run only after a support check.
TRANSPOSE_AND_BLEND(TransposeAndBlendSse2, VDSP::LanesSse2, )
TRANSPOSE_AND_BLEND(TransposeAndBlendAvx2, VDSP::LanesAvx2, VDSP_TARGET_AVX2)
#undef TRANSPOSE_AND_BLEND

TEST(SimdLanesTest, TransposeAndBlendMoveEveryLaneOnEveryWidth)
{
    using Run = void (*)(float*, const float*, const float*, float*);
    // Describes one vector width, with the path that must be supported before run is called.
    struct Width {
        const char* name;
        unsigned lanes;
        Run run;
        VDSP::SimdPath path;
    };
    const Width widths[] = {
        {"sse2", VDSP::LanesSse2::kWidth, TransposeAndBlendSse2, VDSP::SimdPath::kSse2},
        {"avx2", VDSP::LanesAvx2::kWidth, TransposeAndBlendAvx2, VDSP::SimdPath::kAvx2},
    };
    // Lanes cover zeros of opposite sign, NaN on either side, equal values and an infinity.
    // Narrower widths read just the first lanes, so the zero and NaN cases sit among the first
    // four.
    const float a[8] = {1.0f, -0.0f, kNaN, 3.0f, -kInf, 0.0f, 2.5f, -7.0f};
    const float b[8] = {0.5f, 0.0f, 1.0f, kNaN, -1.0f, -0.0f, 2.5f, -8.0f};
    for (const Width& w : widths) {
        SCOPED_TRACE(w.name);
        // Moves on to the next width instead of skipping the test, so the widths the machine does
        // support are still checked.
        if (!VDSP::SimdPathSupported(w.path))
            continue;
        std::vector<float> square(w.lanes * w.lanes);
        // Each element gets a distinct value that a float holds exactly, so a misplaced one is
        // recognisable. With four lanes, row 1 column 2 must end up with the element from row 2
        // column 1: 2 * 4 + 1 - 0.25 = 8.75.
        for (unsigned i = 0; i < square.size(); ++i)
            square[i] = static_cast<float>(i) - 0.25f;
        float blended[8];
        w.run(square.data(), a, b, blended);
        for (unsigned i = 0; i < w.lanes; ++i)
            for (unsigned j = 0; j < w.lanes; ++j)
                EXPECT_EQ(static_cast<float>(j * w.lanes + i) - 0.25f, square[i * w.lanes + j]) << i << ", " << j;
        for (unsigned k = 0; k < w.lanes; ++k) {
            // A comparison with NaN is false and so picks b: lane 2 gives 1, while lane 3 gives
            // b's NaN. Lane 1 compares -0 with 0, also false, and takes the positive zero. The
            // bytes are compared because NaN is unequal to itself and the two zeros are equal as
            // floats.
            const float expected = a[k] > b[k] ? a[k] : b[k];
            EXPECT_EQ(0, std::memcmp(&expected, &blended[k], sizeof expected)) << "lane " << k;
        }
    }
}

} // namespace DSPTablesTests_
