/*
 * Checks the converters for times and note lengths, and the VTempo routine that writes note
 * lengths. The fixture holds one converter of each kind, and the tables point at them through the
 * base class, so one loop covers linear, logarithmic and cubic scales. Shown texts, short buffers,
 * non-finite input and typed texts are checked in turn, followed by a round trip. The last test
 * calls VTempo::BeatPowerToString directly, because its length argument counts characters without
 * the terminator, unlike the buffer length given to the converters.
 */
#include "ConvertTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace ConvertTimeTests_ {

using namespace converttest;
using namespace VDSP;

namespace {

class ConvertTimeTest : public ::testing::Test
{
protected:
    // Returns the text of the limited form, which treats the ends of the -8 to 8 range as
    // extremes. It is a separate method of the logarithmic converters, so the Text helper does not
    // reach it.
    std::string Limited(float value, VDSPPortConvert::ConvertType type = kNormal)
    {
        char out[64];
        timeLog.ConvertToTextLimit(value, out, 64, 0.0f, type);
        return out;
    }

    VConvertTime time;
    VConvertTimeLog timeLog;
    VConvertTimeLogFine timeLogFine;
    VConvertTimeCube timeCube;
    VConvertBPM bpm;
    VConvertBPMCube bpmCube;
};

TEST_F(ConvertTimeTest, ValuesShowAsTimesAndNoteLengths)
{
    // The logarithmic scale is 0.5 s * 2^v, so 8 gives 128 s, and the cubic one is 10 s * v^3, so
    // 0.1 gives 10 ms. Seconds start at 1 s; anything lower, negatives included, is in
    // milliseconds. For bpm the value is a power of two of a quarter note: 3 gives eight quarters,
    // "2 note". The cubic note scale is 5 * v^3 whole notes, so 0.5 gives 0.625, and the nearest
    // step is 1t.
    const struct
    {
        VDSPPortConvert* c;
        float value;
        const char* text;
    } cases[] = {
        {&time, 0.5f, "500.00 ms"},
        {&time, 2.5f, "2.50 s"},
        {&time, -0.2f, "-200.00 ms"},
        {&time, 1.0f, "1.00 s"},
        {&timeLog, 0.0f, "500.00 ms"},
        {&timeLog, -8.0f, "1.95 ms"},
        {&timeLog, 8.0f, "128.00 s"},
        {&timeLogFine, 0.0f, "500.00 ms"},
        {&timeCube, 1.0f, "10.00 s"},
        {&timeCube, 0.1f, "10.00 ms"},
        {&timeCube, 0.0f, "0.00 ms"},
        {&bpm, 0.0f, "1/4 note"},
        {&bpm, -4.0f, "1/64 note"},
        {&bpm, 3.0f, "2 note"},
        {&bpm, 1.0f / 3.0f, "1/2t note"},
        {&bpm, -1.0f / 3.0f, "1/8d note"},
        {&bpm, 0.5f, "1/4 note"},
        {&bpm, 8.0f, "oo note"},
        {&bpm, -8.0f, "0 note"},
        {&bpm, 2.0f, "1 note"},
        {&bpmCube, 1.0f, "8t note"},
        {&bpmCube, 0.0f, "0 note"},
        {&bpmCube, 0.5f, "1t note"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(t.text, Text(*t.c, t.value)) << t.c->ClassName() << " " << t.value;

    EXPECT_EQ("500.00000000 ms", Text(timeLog, 0.0f, kExact));
    EXPECT_EQ("500.00 ms", Text(timeLog, 0.0f, kValueOnly));
    EXPECT_EQ("1/4", Text(bpm, 0.0f, kValueOnly));
    // The value-only form drops the word "note" for bpm but keeps it for bpmCube, and keeps the
    // unit for times.
    EXPECT_EQ("8t note", Text(bpmCube, 1.0f, kValueOnly));
}

TEST_F(ConvertTimeTest, LimitedTimesShowTheEndsAsExtremes)
{
    // At 8 and beyond, the limited form shows 1e10 s instead of the 128 s of the plain form; at -8
    // and below it shows 1e-10 s, which takes the exact form to become visible.
    EXPECT_EQ("10000000000.00 s", Limited(8.0f));
    EXPECT_EQ("10000000000.00 s", Limited(100.0f));
    EXPECT_EQ("0.00 ms", Limited(-8.0f));
    EXPECT_EQ("0.00000010 ms", Limited(-8.0f, kExact));
    EXPECT_EQ("500.00 ms", Limited(0.0f));
    EXPECT_EQ("10000000000.00 s", Limited(kInf));
    EXPECT_EQ("0.00 ms", Limited(-kInf));
    EXPECT_EQ("nan ms", Limited(kNaN));
    char out[64];
    timeLogFine.ConvertToTextLimit(8.0f, out, 64, 0.0f, kNormal);
    EXPECT_STREQ("10000000000.00 s", out);
}

TEST_F(ConvertTimeTest, NoteTextsAreCutOneCharacterShorter)
{
    // A length of 8 gives six characters here, not seven.
    EXPECT_EQ("1/4 no", Text(bpm, 0.0f, kNormal, 0.0f, 8));
    // Text returns an empty string both for a lone terminator and for an untouched buffer, so
    // these two checks accept either.
    EXPECT_EQ("", Text(bpm, 0.0f, kNormal, 0.0f, 2));
    EXPECT_EQ("", Text(bpm, 0.0f, kNormal, 0.0f, 1));
    EXPECT_EQ("8t no", Text(bpmCube, 1.0f, kNormal, 0.0f, 7));
}

TEST_F(ConvertTimeTest, NonFiniteValuesShowFixedTexts)
{
    // NaN and minus infinity take the millisecond unit, plus infinity takes seconds. Note lengths
    // have no text for NaN and show it as "0 note".
    EXPECT_EQ("nan ms", Text(time, kNaN));
    EXPECT_EQ("+big s", Text(time, kInf));
    EXPECT_EQ("-big ms", Text(time, -kInf));
    EXPECT_EQ("+big s", Text(timeLog, 1e30f));
    EXPECT_EQ("0.00 ms", Text(timeLog, -1e30f));
    EXPECT_EQ("+big s", Text(timeCube, kInf));
    EXPECT_EQ("oo note", Text(bpm, kInf));
    EXPECT_EQ("0 note", Text(bpm, -kInf));
    EXPECT_EQ("0 note", Text(bpm, kNaN));
    EXPECT_EQ("oo note", Text(bpmCube, 1e30f));
    EXPECT_EQ("0 note", Text(bpmCube, kNaN));
}

TEST_F(ConvertTimeTest, TypedTimesAndNoteLengths)
{
    // Reading inverts the scales: "2s" is log2(2 / 0.5) = 2, and "1/8d" is 0.1875 of a whole note
    // or 0.75 quarters, whose log2 is -0.415. A bare number counts as seconds, and "500 m" uses
    // the milli prefix. Empty text is raised to a small positive floor, which differs per
    // converter, so that the logarithm stays finite.
    const struct
    {
        VDSPPortConvert* c;
        const char* text;
        float value;
    } cases[] = {
        {&timeLog, "500ms", 0.0f},
        {&timeLog, "0.5", 0.0f},
        {&timeLog, "500 m", 0.0f},
        {&timeLog, "2s", 2.0f},
        {&timeLog, "0.1ms", -12.287712f}, // not clamped
        {&timeLog, "", -32.219281f},
        {&timeLogFine, "2 s", 2.0f},
        {&time, "2.5 s", 2.5f},
        {&time, "", 1e-8f},
        {&time, "-3", 1e-8f},
        {&timeCube, "10 s", 1.0f},
        {&timeCube, "10ms", 0.1f},
        {&timeCube, "", 4.6415888e-6f},
        {&timeCube, "-1e83", 0.0f}, // minus infinity: read as any large negative time
        {&bpm, "1/4", 0.0f},
        {&bpm, "1/4 note", 0.0f},
        {&bpm, "1/4 NOTE", 0.0f},
        {&bpm, "1/8d", -0.4150375f},
        {&bpm, "1/4t", -0.5849625f},
        {&bpm, "64", 8.0f},
        {&bpm, "", -8.0f},
        {&bpmCube, "1/4", 0.36840314f},
        {&bpmCube, "5 note", 1.0f},
        {&bpmCube, "", 4.6415888e-6f},
    };
    for (const auto& t : cases)
        EXPECT_NEAR(t.value, Value(*t.c, t.text), 1e-5f * (1.0f + std::fabs(t.value)))
            << t.c->ClassName() << " \"" << t.text << '"';

    EXPECT_EQ(0.0f, Value(timeCube, "-1e83")); // minus infinity, never a NaN
    // The limited reader clamps to the range: "0.1ms" would be -12.29 and becomes -8, and "1e6"
    // would be 20.93 and becomes 8.
    EXPECT_EQ(-8.0f, timeLog.ConvertFromTextLimit("0.1ms", 0.0f));
    EXPECT_EQ(8.0f, timeLog.ConvertFromTextLimit("1e6", 0.0f));
    EXPECT_NEAR(2.0f, timeLogFine.ConvertFromTextLimit("2s", 0.0f), 1e-6f);
}

TEST_F(ConvertTimeTest, ShownTextsReadBack)
{
    // The exact form is needed here, since two decimals would lose more than the tolerance allows.
    for (float v : {-7.5f, -2.0f, 0.0f, 0.3f, 6.0f})
        EXPECT_NEAR(v, Value(timeLog, Text(timeLog, v, kExact).c_str()), 1e-5f) << v;
    for (float v : {0.05f, 0.4f, 1.0f})
        EXPECT_NEAR(v, Value(timeCube, Text(timeCube, v, kExact).c_str()), 1e-5f) << v;
    // Note lengths read back on their steps.
    for (float v : {-5.0f, -0.4150375f, 0.0f, 0.4150375f, 0.5849625f, 2.0f, 5.0f})
        EXPECT_NEAR(v, Value(bpm, Text(bpm, v).c_str()), 1e-5f) << v;
}

TEST(ConvertBeatPower, WritesStepsOfAThirdOfAnOctave)
{
    // The power is rounded to thirds, so 7.9 becomes 8 and reads 64, while 0.5849625 becomes 2/3
    // and reads 1/4d. Without the plain flag, a power that lies on a step gets a leading equals
    // sign. At the limit of 8 or beyond the text is "oo" or "0" instead of a length.
    const struct
    {
        float power;
        bool plain;
        const char* text;
    } cases[] = {
        {0.0f, false, "=1/4"},   {1.0f / 3.0f, false, "=1/2t"}, {0.5f, false, "1/4"},  {0.0f, true, "1/4"},
        {2.0f, true, "1"},       {4.0f, true, "4"},             {-1.0f, true, "1/8"},  {-2.0f / 3.0f, true, "1/4t"}, {0.5849625f, true, "1/4d"},
        {7.9f, true, "64"},      {8.0f, true, "oo"},            {-8.0f, true, "0"},    {kNaN, true, "0"},
        {-7.9f, true, "1/1024"},
    };
    for (const auto& t : cases) {
        char out[64];
        std::memset(out, '#', sizeof out);
        // The terminator may land at out[len], so 63 is the largest length a 64-byte buffer can
        // take.
        VTempo::BeatPowerToString(out, 63, t.power, t.plain, 8.0f);
        EXPECT_STREQ(t.text, out) << t.power;
    }

    // At most len characters and a terminator at out[len].
    char out[8];
    std::memset(out, '#', sizeof out);
    VTempo::BeatPowerToString(out, 3, -6.0f, true, 8.0f); // 1/256
    EXPECT_STREQ("1/2", out);
    // Three characters and the terminator fill out[0] to out[3]; the marker after them must
    // survive.
    EXPECT_EQ('#', out[4]);
    std::memset(out, '#', sizeof out);
    VTempo::BeatPowerToString(out, 0, 0.0f, true, 8.0f);
    // A length of 0 still writes the terminator, so the buffer needs at least one byte.
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ('#', out[1]);
    // The end texts are copied with one character less.
    std::memset(out, '#', sizeof out);
    VTempo::BeatPowerToString(out, 2, 9.0f, true, 8.0f);
    EXPECT_STREQ("", out);
    // A limit beyond whole-number lengths still gives a text.
    VTempo::BeatPowerToString(out, 7, 200.0f, true, 1e30f);
    EXPECT_STREQ("oo", out);
    VTempo::BeatPowerToString(out, 7, -200.0f, true, 1e30f);
    EXPECT_STREQ("0", out);
}

} // namespace

} // namespace ConvertTimeTests_
