/*
 * Checks how amplitude, decibel and resistance converters show values and read typed text,
 * including silence, infinities and NaN. Each test feeds parameter values to Text or typed strings
 * to Value, mostly from tables, and compares the result with a fixed figure. The level converters
 * share the "dB" unit and the "-oo" silence word but differ in scale, in clamping and in where
 * they accept that word. The resistance converters use SI suffixes instead of a unit name.
 */
#include "ConvertTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ConvertLevelTests_ {

using namespace converttest;
using namespace VDSP;

namespace {

struct TextCase
{
    VDSPPortConvert* c;
    float value;
    VDSPPortConvert::ConvertType type;
    const char* text;
};

struct ValueCase
{
    VDSPPortConvert* c;
    const char* text;
    float value;
    float tolerance;
};

class ConvertLevelTest : public ::testing::Test
{
protected:
    // The value is cubed to get the gain, so it shows as 60 * log10(v) dB: 2 gives 18.06 dB, and
    // -6 dB reads as 10^(-6 / 60) = 0.794.
    VConvertAmp amp;
    // The gain is 2^v less an offset of about 0.016368, so 0 shows as -0.1 dB instead of 0.0 dB,
    // and silence lies near -5.933 instead of at minus infinity.
    VConvertAmpLog ampLog;
    VConvertDecibel decibel;
    VConvertResistance ohms;
    VConvertResistanceLog ohmsLog;
};

TEST_F(ConvertLevelTest, ValuesShowAsDecibelsOrResistances)
{
    // Normal resistance text has no decimals, so 4700 rounds to "5 k". Below 1000 the suffix is
    // empty but the space before it stays, as in "470 ".
    const TextCase cases[] = {
        {&amp, 1.0f, kNormal, "0.0 dB"},
        {&amp, 2.0f, kNormal, "18.1 dB"},
        {&amp, 0.5f, kNormal, "-18.1 dB"},
        {&amp, 0.02f, kNormal, "-oo dB"},
        {&amp, 2.0f, kExact, "18.0617997 dB"},
        {&amp, 1.0f, kValueOnly, "0.0 dB"},
        {&amp, 0.0f, kNormal, "-oo dB"},
        {&amp, -1.0f, kNormal, "-oo dB"},
        {&ampLog, 0.0f, kNormal, "-0.1 dB"},
        {&ampLog, -0.9502f, kNormal, "-6.0 dB"},
        {&ampLog, 3.9878f, kNormal, "24.0 dB"},
        {&ampLog, -5.933f, kNormal, "-oo dB"},
        {&ampLog, 10.0f, kNormal, "60.2 dB"},
        {&ampLog, 50.0f, kNormal, "60.2 dB"}, // clamped to 10
        {&ampLog, -50.0f, kNormal, "-oo dB"},
        {&decibel, -144.0f, kNormal, "-oo dB"},
        {&decibel, -143.9f, kNormal, "-143.9 dB"},
        {&decibel, 30.0f, kNormal, "30.0 dB"},
        {&decibel, -6.5f, kExact, "-6.5000000 dB"},
        {&ohms, 4700.0f, kNormal, "5 k"},
        {&ohms, 470.0f, kNormal, "470 "},
        {&ohms, 0.005f, kNormal, "5 m"},
        {&ohms, 12345678.0f, kNormal, "12 M"},
        {&ohms, 0.0f, kNormal, "0 m"},
        {&ohms, 4700.0f, kExact, "4.700000 k"},
        {&ohmsLog, 10.0f, kNormal, "1 k"},
        {&ohmsLog, 0.0f, kNormal, "1 "},
    };
    for (const TextCase& t : cases)
        EXPECT_EQ(t.text, Text(*t.c, t.value, t.type)) << t.c->ClassName() << " " << t.value;
}

TEST_F(ConvertLevelTest, NonFiniteValuesShowFixedTexts)
{
    // Level converters show NaN as silence, while the resistance shows it as a number with the
    // largest suffix, M. 1e30 cubed exceeds the float range, so amp treats it like infinity.
    EXPECT_EQ("-oo dB", Text(amp, kNaN));
    EXPECT_EQ("+big dB", Text(amp, kInf));
    EXPECT_EQ("+big dB", Text(amp, 1e30f));
    EXPECT_EQ("-oo dB", Text(amp, -kInf));
    EXPECT_EQ("-oo dB", Text(ampLog, kNaN));
    EXPECT_EQ("60.2 dB", Text(ampLog, kInf));
    EXPECT_EQ("-oo dB", Text(ampLog, -kInf));
    EXPECT_EQ("+big dB", Text(decibel, 1e30f));
    EXPECT_EQ("-oo dB", Text(decibel, -kInf));
    EXPECT_EQ("-oo dB", Text(decibel, kNaN));
    EXPECT_EQ("+big M", Text(ohms, kInf));
    EXPECT_EQ("nan M", Text(ohms, kNaN));
    EXPECT_EQ("+big M", Text(ohmsLog, 1e30f));
}

TEST_F(ConvertLevelTest, TypedLevelsCutTheUnitBeforeReading)
{
    // This is log2 of the offset, the value at which the gain reaches zero. Several rows compare
    // with it at tolerance 0, so the arithmetic must stay in float and in this form.
    const float silenceLog = std::log(0.016367754f) * 1.442695f;
    // Text after the unit is dropped, so "10 dB*2" reads as 10 dB, whereas "2*10" is evaluated to
    // 20 dB. In "3-oo" ampLog finds silence anywhere in the text, but amp and decibel accept it
    // only at the start. Empty text means 0 dB: amp gives 1, and ampLog gives log2(1 + 0.016368) =
    // 0.0234.
    const ValueCase cases[] = {
        {&amp, "-6dB", 0.7943282f, 1e-6f},
        {&amp, "-6 dB", 0.7943282f, 1e-6f},
        {&amp, "-6 DB", 0.7943282f, 1e-6f},
        {&amp, "-oo dB", 0.0f, 0.0f},
        {&amp, "-OO", 0.0f, 0.0f},
        {&amp, "-00dB", 0.0f, 0.0f},
        {&amp, "3-oo", 1.1220185f, 1e-6f}, // the silence word is not at the start: 3 dB
        {&amp, "10 dB*2", 1.4677993f, 1e-6f},
        {&amp, "2*10", 2.1544347f, 1e-6f},
        {&amp, "", 1.0f, 0.0f},
        {&ampLog, "24dB", 3.9878f, 1e-4f},
        {&ampLog, "-6 dB", -0.9502f, 1e-4f},
        {&ampLog, "-oo dB", silenceLog, 0.0f},
        {&ampLog, "-OO", silenceLog, 0.0f},
        {&ampLog, "-00dB", silenceLog, 0.0f},
        {&ampLog, "3-oo", silenceLog, 0.0f},
        {&ampLog, "", 0.0234f, 1e-4f},
        {&ampLog, "1000 dB", 10.0f, 0.0f},
        {&ampLog, "-1000 dB", silenceLog, 1e-6f},
        {&decibel, "-oo dB", -144.0f, 0.0f},
        {&decibel, "-OO", -144.0f, 0.0f},
        {&decibel, "-00dB", -144.0f, 0.0f},
        {&decibel, "3-oo", 3.0f, 0.0f},
        {&decibel, "-6.5 dB", -6.5f, 0.0f},
        {&decibel, "-300", -300.0f, 0.0f}, // not clamped
        {&decibel, "", 0.0f, 0.0f},
        {&ohms, "4.7k", 4700.0f, 1e-3f},
        {&ohms, "2M", 2000000.0f, 0.0f},
        {&ohms, "3m", 0.003f, 1e-9f},
        {&ohmsLog, "1k", 9.9657843f, 1e-6f},
    };
    for (const ValueCase& v : cases)
        EXPECT_NEAR(v.value, Value(*v.c, v.text), v.tolerance) << v.c->ClassName() << " \"" << v.text << '"';
    // Zero and negative resistances are not clamped before the logarithm, so they give minus
    // infinity and NaN.
    EXPECT_EQ(-kInf, Value(ohmsLog, "0"));
    EXPECT_TRUE(std::isnan(Value(ohmsLog, "-4")));
}

TEST_F(ConvertLevelTest, ShownLevelsReadBack)
{
    // The log amplitude shows with the fast power of two and reads exactly.
    EXPECT_EQ("-6.0 dB", Text(ampLog, Value(ampLog, "-6 dB")));
    // Exact level text has seven decimals, which keeps the round trip of amp within 1e-6.
    for (float v : {0.3f, 0.8f, 1.0f, 1.7f})
        EXPECT_NEAR(v, Value(amp, Text(amp, v, kExact).c_str()), 1e-6f) << v;
    for (float v : {-60.0f, -0.5f, 12.25f})
        EXPECT_FLOAT_EQ(v, Value(decibel, Text(decibel, v, kExact).c_str())) << v;
}

} // namespace

} // namespace ConvertLevelTests_
