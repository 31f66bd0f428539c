/*
 * Checks the converters for values that are a share of a whole: percentage, dry and wet mix,
 * stereo position and angle. Most tests hand one table of shown texts and one of typed texts to a
 * common helper. The last test feeds shown texts back through the reader to check that the two
 * directions agree.
 */
#include "ConvertTestSupport.h"

#include <gtest/gtest.h>

namespace ConvertProportionTests_ {

using namespace converttest;
using namespace VDSP;

namespace {

void Expect(VDSPPortConvert& c, std::initializer_list<ShownText> texts, std::initializer_list<TypedValue> values)
{
    ExpectTexts(c, texts);
    // The tolerance is absolute, so it does not widen for larger expected values: 2.0 gets 1e-6
    // rather than the default 3e-6.
    ExpectValues(c, values, 1e-6f, Tolerance::kAbsolute);
}

TEST(ConvertProportion, Percentage)
{
    VConvertPercentage c;
    Expect(c,
           {
               {0.5f, kNormal, "50 %"},
               {0.125f, kNormal, "13 %"}, // halves go up
               {1.0f, kNormal, "100 %"},
               {0.0049f, kNormal, "0 %"},
               {0.125f, kExact, "12.500000 %"},
               {0.5f, kValueOnly, "50 %"},
               {kNaN, kNormal, "nan %"},
               {-kInf, kNormal, "-big %"},
           },
           {{"12.5%", 0.125f}, {"50", 0.5f}, {"50 %", 0.5f}, {"1/4 %", 0.0025f}, {"%", 0.0f}, {"", 0.0f}});
}

TEST(ConvertProportion, MixShowsDryColonWet)
{
    VConvertMix c;
    // The text is (1 - v) * 100, a colon, then v * 100. Reading uses the first number as the dry
    // share, so "70" and "70:30" both give 0.3 and empty text gives fully wet.
    Expect(c,
           {
               {0.0f, kNormal, "100:0"},
               {0.3f, kNormal, "70:30"},
               {1.0f, kNormal, "0:100"},
               {0.333f, kNormal, "67:33"},
               {0.5f, kExact, "50.000000:50.000000"},
               {kInf, kNormal, "-big:+big"},
           },
           {{"25", 0.75f}, {"70:30", 0.3f}, {"70", 0.3f}, {"", 1.0f}});
}

TEST(ConvertProportion, PanShowsSidesCentreAndSignedPositions)
{
    VConvertPan c;
    // The position is (v - 0.5) * 200, so 0.625 shows as +25. Values past the ends show L or R,
    // and 0.499 rounds to the centre. On reading, a side letter wins over a number: "L50" is fully
    // left.
    Expect(c,
           {
               {0.75f, kNormal, "+50"},
               {0.25f, kNormal, "-50"},
               {0.625f, kNormal, "+25"},
               {1.7f, kNormal, "R"},
               {-0.2f, kNormal, "L"},
               {0.499f, kNormal, "C"},
               {0.6f, kNormal, "+20"},
               {0.6f, kExact, "+20"},
               {kInf, kNormal, "R"},
               {-kInf, kNormal, "L"},
               {1e30f, kNormal, "R"},
               {kNaN, kNormal, "nan"},
           },
           {{"r", 1.0f},
            {"+25", 0.625f},
            {"xyz", 0.5f},
            {"L50", 0.0f},
            {"centre", 0.5f},
            {"-100", 0.0f},
            {"+50", 0.75f},
            {"right", 1.0f}});
}

TEST(ConvertProportion, AngleIsAFullTurnPerUnit)
{
    VConvertAngle c;
    // Reading divides by 360 without wrapping or clamping, so 720 gives 2.
    Expect(c,
           {
               {0.5f, kNormal, "180 deg"},
               {0.25f, kNormal, "90 deg"},
               {0.25f, kExact, "90.000000 deg"},
               {kNaN, kNormal, "nan deg"},
           },
           {{"90 deg", 0.25f}, {"90deg", 0.25f}, {"720", 2.0f}, {"", 0.0f}});
}

TEST(ConvertProportion, ShownTextsReadBackAtTheirPrecision)
{
    VConvertPercentage percent;
    VConvertAngle angle;
    VConvertPan pan;
    for (float v : {0.0f, 0.1f, 0.37f, 0.5f, 0.99f}) {
        EXPECT_NEAR(v, Value(percent, Text(percent, v, kExact).c_str()), 1e-6f) << v;
        EXPECT_NEAR(v, Value(angle, Text(angle, v, kExact).c_str()), 1e-6f) << v;
    }
    // Pan shows whole steps of 0.005 even in the exact form, so the values here are chosen to lie
    // on such steps: 0.1 is -80.
    for (float v : {0.1f, 0.25f, 0.75f, 0.9f})
        EXPECT_NEAR(v, Value(pan, Text(pan, v).c_str()), 1e-6f) << v;
}

} // namespace

} // namespace ConvertProportionTests_
