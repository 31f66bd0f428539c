/*
 * Checks how the plain number converters turn a float into text and typed text back into a float.
 * Each test builds its own converter and hands tables to ExpectTexts, which compares strings
 * exactly, and ExpectValues, whose allowed error grows with the expected value. The scaled
 * converter also holds a range, a unit and a number of decimals, so its checks depend on the
 * SetMinMax call before them.
 */
#include "ConvertTestSupport.h"

#include <gtest/gtest.h>

namespace ConvertNumericTests_ {

using namespace converttest;
using namespace VDSP;

namespace {

TEST(ConvertNumeric, FloatShowsTwoOrEightDecimals)
{
    VConvertFloat c;
    EXPECT_STREQ("Decimal", c.GetName());
    ExpectTexts(c, {
                       {0.000000005f, kNormal, "0"},
                       {3.14159f, kNormal, "3.14"},
                       {3.14159f, kExact, "3.14159012"},
                       {-2.5f, kValueOnly, "-2.50"},
                       {kNaN, kNormal, "nan"},
                       {kInf, kNormal, "+big"},
                       {-1e30f, kExact, "-big"},
                   });
    // Decibels read as 10^(dB/20), so -6 gives 0.5011872, and spaces and letter case do not
    // matter. Plain numbers are clamped to 1e8 either way, and a trailing d multiplies by 1.5:
    // 1/4d is 0.25 * 1.5 = 0.375.
    ExpectValues(c, {
                        {"-6dB", 0.5011872f},
                        {"- 6 d b", 0.5011872f},
                        {"-oo dB", 0.0f},
                        {"-00dB", 0.0f},
                        {"1e12", 100000000.0f},
                        {"-1e12", -100000000.0f},
                        {"2.5", 2.5f},
                        {"1/4d", 0.375f},
                        {"", 0.0f},
                    });
}

TEST(ConvertNumeric, IntRoundsHalvesAwayFromZero)
{
    VConvertInt c;
    ExpectTexts(c, {
                       {2.5f, kNormal, "3"},
                       {-2.5f, kNormal, "-3"},
                       {2.4f, kExact, "2"},
                       {0.000000001f, kNormal, "0"},
                       {kNaN, kNormal, "nan"},
                       {1e30f, kNormal, "+big"},
                       {-kInf, kNormal, "-big"},
                   });
    ExpectValues(c, {{"7.49", 7.0f}, {"7.5", 8.0f}, {"-7.5", -8.0f}, {"2k", 2000.0f}, {"x", 0.0f}});
}

TEST(ConvertNumeric, CubeShowsTheCubeWithAPrefix)
{
    VConvertCube c;
    // The text shows the cube, scaled by a prefix: 11 gives 1331 and so "1.33 k", 0.1 gives 0.001
    // and so "1.00 m". The space before the prefix stays when there is none, but an exact zero is
    // a bare "0".
    ExpectTexts(c, {
                       {2.0f, kNormal, "8.00 "},
                       {11.0f, kNormal, "1.33 k"},
                       {0.0f, kNormal, "0"},
                       {0.1f, kNormal, "1.00 m"},
                       {-2.0f, kNormal, "-8.00 "},
                       {200.0f, kNormal, "8.00 M"},
                       {2.0f, kExact, "8.00000000 "},
                       {kNaN, kNormal, "nan M"},
                       {kInf, kNormal, "+big M"},
                   });
    ExpectValues(c, {{"-8", -2.0f}, {"27", 3.0f}, {"1k", 10.0f}, {"", 0.0f}}, 1e-5f);
}

TEST(ConvertNumeric, DoubleLogShowsTwoToThePower)
{
    VConvertDoubleLog c;
    ExpectTexts(c, {
                       {0.0f, kNormal, "1.00 "},
                       {10.0f, kNormal, "1.02 k"},
                       {-1.0f, kNormal, "0.50 "},
                       {-10.0f, kNormal, "0.98 m"},
                       {kInf, kNormal, "+big M"},
                       {-kInf, kNormal, "0"},
                   });
    // Reading takes the base-two logarithm after the prefix is applied: 1k is 1000, and log2(1000)
    // = 9.9657843.
    ExpectValues(c, {{"1k", 9.9657843f}, {"2", 1.0f}, {"0.5", -1.0f}}, 1e-6f);
    // No logarithm for zero and negative numbers: a finite floor instead.
    for (const char* text : {"0", "-5", "", "abc"}) {
        const float v = Value(c, text);
        EXPECT_TRUE(std::isfinite(v)) << text;
        // The floor equals log2(1e-10), about -33.219.
        EXPECT_NEAR(-33.219f, v, 1e-3f) << text;
    }
}

TEST(ConvertNumeric, ScaledMapsTheUnitRangeOntoItsLimits)
{
    VConvertDoubleScaled c;
    EXPECT_EQ("0.50 ", Text(c, 0.5f)); // default range 0..1, 2 decimals, no unit
    c.SetMinMax(-30.0f, 20.0f, "dB", 3);
    EXPECT_EQ(-30.0f, c.GetMinimum());
    EXPECT_EQ(20.0f, c.GetMaximum());
    // The value runs linearly over the 50 dB range and is not clamped: 0.36 gives -30 + 0.36 * 50
    // = -12, and 30 gives 1470.
    ExpectTexts(c, {
                       {0.0f, kNormal, "-30.000 dB"},
                       {1.0f, kNormal, "20.000 dB"},
                       {0.6f, kNormal, "0.000 dB"}, // 1.9e-6 dB in single precision
                       {0.36f, kExact, "-12.000000000 dB"},
                       {0.6002f, kNormal, "0.010 dB"},
                       {30.0f, kNormal, "1470.000 dB"},
                       {kNaN, kNormal, "nan dB"},
                   });
    // Reading inverts the line: (-6 + 30) / 50 = 0.48. Empty text counts as 0 dB, which lies at 30
    // / 50 = 0.6, not at the start of the range.
    ExpectValues(c, {{"-6 dB", 0.48f}, {"-6dB", 0.48f}, {"-6 DB", 0.48f}, {"-6", 0.48f}, {"", 0.6f}}, 1e-6f);

    // A null unit keeps the unit; the decimals change.
    c.SetMinMax(-10.0f, 30.0f, nullptr, 1);
    EXPECT_EQ("30.0 dB", Text(c, 1.0f));
    // 0.25 * 40 - 10 is exactly zero, which drops both the decimals and the space. The 0.6 case
    // above misses zero by a rounding error and keeps them.
    EXPECT_EQ("0dB", Text(c, 0.25f));
    EXPECT_NEAR(0.5f, Value(c, "10dB"), 1e-6f);

    // Without a unit the text is not cut at its start.
    VConvertDoubleScaled plain;
    plain.SetMinMax(0.0f, 10.0f, "", 2);
    EXPECT_NEAR(0.5f, Value(plain, "5"), 1e-6f);
    // A range without width reads everything as its start.
    plain.SetMinMax(3.0f, 3.0f, "", 2);
    EXPECT_EQ(0.0f, Value(plain, "7"));
}

} // namespace

} // namespace ConvertNumericTests_
