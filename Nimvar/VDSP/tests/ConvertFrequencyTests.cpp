/*
 * Checks five frequency converters in both directions: Text turns a parameter value into shown
 * text, and Value turns typed text back into a parameter value. The expected figures fix each
 * scale: hz and tune hold hertz directly, log stands for 2 * 2^v Hz, pitch for 800 * 2^v Hz and
 * cube for 0.1 / v^3 Hz. Table rows reach the converters through a base class pointer, so one loop
 * serves different scales. The last test does without the fixture and checks the shared instances
 * against the convertor list.
 */
#include "ConvertTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ConvertFrequencyTests_ {

using namespace converttest;
using namespace VDSP;

namespace {

// Google Test builds a new fixture for each TEST_F, so the converters carry no state from one test
// to the next.
class ConvertFrequencyTest : public ::testing::Test
{
protected:
    VConvertFrequency hz;
    VConvertFrequencyTune tune;
    VConvertFrequencyLog log;
    VConvertFrequencyCube cube;
    VConvertFrequencyPitch pitch;
};

TEST_F(ConvertFrequencyTest, ValuesShowInHertzOrKilohertz)
{
    // The unit is chosen before rounding: 999.996 is below 1000, so it stays in hertz and then
    // rounds to 1000.00 Hz. Exact text has eight decimals, enough to show the single-precision
    // factor 0.001 that turns 1000 into 1.00000005.
    const struct
    {
        VDSPPortConvert* c;
        float value;
        VDSPPortConvert::ConvertType type;
        const char* text;
    } cases[] = {
        {&hz, 440.0f, kNormal, "440.00 Hz"},
        {&hz, 999.996f, kNormal, "1000.00 Hz"},
        {&hz, 1000.0f, kNormal, "1.00 kHz"},
        {&hz, 440.0f, kExact, "440.00000000 Hz"},
        {&hz, 1000.0f, kExact, "1.00000005 kHz"},
        {&hz, 440.0f, kValueOnly, "440.00 Hz"},
        {&hz, -5.0f, kNormal, "-5.00 Hz"},
        {&tune, 12345.678f, kNormal, "12345.68"},
        {&log, 0.0f, kNormal, "2.00 Hz"},
        {&log, 9.0f, kNormal, "1.02 kHz"},
        {&log, 13.0f, kNormal, "16.38 kHz"},
        {&pitch, 0.0f, kNormal, "800.00 Hz"},
        {&pitch, 1.0f, kNormal, "1.60 kHz"},
        {&cube, 1.0f, kNormal, "0.10 Hz"},
        {&cube, 0.1f, kNormal, "100.00 Hz"},
        {&cube, 0.01f, kNormal, "100.00 kHz"},
        {&cube, -1.0f, kNormal, "+big kHz"}, // the floor is lost beside -10: 1/0
    };
    for (const auto& t : cases)
        EXPECT_EQ(t.text, Text(*t.c, t.value, t.type)) << t.c->ClassName() << " " << t.value;
    // Value 0 divides by the floor 1e-16, never by zero: about 1e13 kHz.
    const std::string zero = Text(cube, 0.0f);
    // Only the leading digits, the place of the point and the unit are fixed, since the later
    // digits depend on float rounding.
    EXPECT_EQ(0u, zero.find("1000000")) << zero;
    EXPECT_EQ(zero.size() - 4, zero.find(" kHz")) << zero;
    EXPECT_EQ(14u, zero.find('.')) << zero;
}

TEST_F(ConvertFrequencyTest, NonFiniteValuesShowFixedTexts)
{
    // NaN fails the comparison that selects kHz and so keeps Hz, while plus infinity passes it.
    // For cube a larger value means a lower frequency, so infinity ends at 0.00 Hz.
    EXPECT_EQ("nan Hz", Text(hz, kNaN));
    EXPECT_EQ("+big kHz", Text(hz, kInf));
    EXPECT_EQ("-big Hz", Text(hz, -kInf));
    EXPECT_EQ("+big kHz", Text(hz, 1e30f));
    EXPECT_EQ("+big", Text(tune, 1e30f));
    EXPECT_EQ("+big kHz", Text(log, 1e30f));
    EXPECT_EQ("0.00 Hz", Text(log, -kInf));
    EXPECT_EQ("nan Hz", Text(pitch, kNaN));
    EXPECT_EQ("0.00 Hz", Text(cube, kInf));
    EXPECT_EQ("0.00 Hz", Text(cube, 1e30f));
    EXPECT_EQ("nan Hz", Text(cube, kNaN));
}

TEST_F(ConvertFrequencyTest, TypedFrequencies)
{
    // Reading inverts the scale after the expression is evaluated: 1.5 kHz gives log2(1500 / 2) =
    // 9.5507 for log, 2*3kHz gives log2(6000 / 800) = 2.9069 for pitch, and 100 Hz gives the cube
    // root of 0.1 / 100 = 0.1 for cube.
    const struct
    {
        VDSPPortConvert* c;
        const char* text;
        float value;
    } cases[] = {
        {&log, "1.5kHz", 9.5507469f},
        {&log, "1.5 kHz", 9.5507469f},
        {&log, "1.5 KHZ", 9.5507469f},
        {&hz, "1.5kHz", 1500.0f},
        {&hz, "1.5 kHz", 1500.0f},
        {&tune, "1.5 k", 1500.0f},
        {&pitch, "400", -1.0f},
        {&pitch, "1.6 kHz", 1.0f},
        {&cube, "100", 0.1f},
        {&cube, "0.1 Hz", 1.0f},
        {&hz, "2*3kHz", 6000.0f},
        {&tune, "2*3kHz", 6000.0f},
        {&log, "2*3kHz", 11.550747f},
        {&pitch, "2*3kHz", 2.9068906f},
        {&hz, "kHz", 0.0f},
        {&hz, "", 0.0f},
        {&cube, "-5", 0.0f}, // the floor (lost beside -0.02 in single precision)
        {&cube, "-1/1e83", 0.0f}, // a negative zero: read as any other negative frequency
        {&cube, "-1e83", 4.6415888e-6f}, // 0.1 over minus infinity: the floor
    };
    for (const auto& t : cases)
        EXPECT_NEAR(t.value, Value(*t.c, t.text), 1e-5f * (1.0f + std::fabs(t.value)))
            << t.c->ClassName() << " \"" << t.text << '"';
    // Typed text without a frequency has no finite reading; the port clamps it.
    EXPECT_EQ(-kInf, Value(log, "kHz"));
    EXPECT_EQ(-kInf, Value(pitch, ""));
    // A negative frequency has no logarithm, and NaN never compares equal, so isnan is needed
    // here.
    EXPECT_TRUE(std::isnan(Value(log, "-3")));
    // Empty text reads as 0 Hz, and 0.1 / 0 is infinite.
    EXPECT_EQ(kInf, Value(cube, ""));
    // 0.1 over a negative zero is minus infinity: it reads as a large negative number does, never as a NaN.
    EXPECT_EQ(0.0f, Value(cube, "-1/1e83"));
}

TEST_F(ConvertFrequencyTest, ShownFrequenciesReadBack)
{
    // The range covers both units: for log, -3 shows as 0.25 Hz and 13.7 as about 26.6 kHz.
    for (float v : {-3.0f, 0.0f, 5.5f, 9.0f, 13.7f}) {
        EXPECT_NEAR(v, Value(log, Text(log, v, kExact).c_str()), 1e-5f) << v;
        EXPECT_NEAR(v, Value(pitch, Text(pitch, v, kExact).c_str()), 1e-5f) << v;
    }
    for (float v : {0.05f, 0.3f, 1.0f})
        EXPECT_NEAR(v, Value(cube, Text(cube, v, kExact).c_str()), 1e-5f) << v;
    EXPECT_NEAR(4321.5f, Value(hz, Text(hz, 4321.5f, kExact).c_str()), 1e-3f);
}

TEST(ConvertFrequency, SharedInstancesAreListed)
{
    // Repeated Get calls must return one address, because the list is searched by pointer.
    VConvertFrequencyLog* log = VConvertFrequencyLog::Get();
    VConvertFrequencyCube* cube = VConvertFrequencyCube::Get();
    EXPECT_EQ(log, VConvertFrequencyLog::Get());
    EXPECT_EQ(cube, VConvertFrequencyCube::Get());
    EXPECT_TRUE(GetConvertorList()->IsPtrInArray(log));
    EXPECT_TRUE(GetConvertorList()->IsPtrInArray(cube));
}

} // namespace

} // namespace ConvertFrequencyTests_
