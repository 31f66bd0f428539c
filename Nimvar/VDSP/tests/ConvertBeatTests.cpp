/*
 * Checks the four converters that show one stored value either as a time or frequency or as a note
 * length, chosen by a separate mode argument. Tables of cases go through the helper Text, which
 * turns a value into text, and Value, which reads text back. The two directions treat the mode
 * differently: it decides what is shown, but when reading it only settles numbers that carry no
 * unit. The last test covers the two-item mode enumerations, which are shared objects entered in
 * the global converter list.
 */
#include "ConvertTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ConvertBeatTests_ {

using namespace converttest;
using namespace VDSP;

namespace {

// GoogleTest builds a new fixture for each test, so the converters start fresh and the case tables
// can hold plain pointers to them.
class ConvertBeatTest : public ::testing::Test
{
protected:
    VConvertTimeBeat timeBeat;
    VConvertTimeBeatCube timeBeatCube;
    VConvertFrequencyBeat frequencyBeat;
    VConvertFrequencyBeatCube frequencyBeatCube;
};

// On the logarithmic time scale one step of value doubles the time: 0 is 500 ms and -1 is 250 ms.
// In note mode the same steps double the note, so -4 is 1/4 halved four times, 1/64. The ends are
// special: 8 shows as 10000000000 s, not as 0.5 * 2^8 = 128 s, and -8 as 0 ms.
TEST_F(ConvertBeatTest, TheModeChoosesTheUnitOfTheText)
{
    const struct
    {
        VDSPPortConvert* c;
        float mode;
        float value;
        const char* text;
    } cases[] = {
        {&timeBeat, 0.0f, 0.0f, "500.00 ms"},
        {&timeBeat, 0.0f, 8.0f, "10000000000.00 s"},
        {&timeBeat, 0.0f, -8.0f, "0.00 ms"},
        {&timeBeat, 1.0f, 0.0f, "1/4 note"},
        {&timeBeat, 1.0f, -4.0f, "1/64 note"},
        {&timeBeatCube, 0.0f, 0.5f, "1.25 s"},
        {&timeBeatCube, 1.0f, 0.5f, "1t note"},
        {&frequencyBeat, 0.0f, 2.0f, "8.00 Hz"},
        {&frequencyBeat, 1.0f, 2.0f, "1/16 note"},
        {&frequencyBeatCube, 0.0f, 1.0f, "0.10 Hz"},
        {&frequencyBeatCube, 1.0f, 1.0f, "8t note"},
        // The mode is clamped to the items and rounded.
        {&timeBeat, 0.49f, 0.0f, "500.00 ms"},
        {&timeBeat, 0.5f, 0.0f, "1/4 note"},
        {&timeBeat, -3.0f, 0.0f, "500.00 ms"},
        {&timeBeat, 7.0f, 0.0f, "1/4 note"},
        {&timeBeat, kNaN, 0.0f, "500.00 ms"},
        {&timeBeat, kInf, 0.0f, "1/4 note"},
    };
    // Text gives a std::string, so EXPECT_EQ compares characters here, not pointers.
    for (const auto& t : cases)
        EXPECT_EQ(t.text, Text(*t.c, t.value, kNormal, t.mode)) << t.c->ClassName() << " mode " << t.mode
                                                                << " value " << t.value;
    // The value-only form drops the unit word "note".
    EXPECT_EQ("1/4", Text(timeBeat, 0.0f, kValueOnly, 1.0f));
    // The exact form keeps the unit and writes eight decimals instead of two.
    EXPECT_EQ("500.00000000 ms", Text(timeBeat, 0.0f, kExact, 0.0f));
}

// A bare number depends on the mode: "0.5" is half a second in mode 0, hence value 0, but a half
// note in mode 1, one doubling above 1/4, hence value 1. Text without a number reads as zero,
// which lands on the lower limit -8.
TEST_F(ConvertBeatTest, AUnitWordInTheTextOverridesTheMode)
{
    const struct
    {
        VDSPPortConvert* c;
        const char* text;
        float mode;
        float value;
    } cases[] = {
        {&timeBeat, "250 ms", 1.0f, -1.0f},
        {&timeBeat, "1/4 note", 0.0f, 0.0f},
        {&timeBeat, "0.5", 0.0f, 0.0f},
        {&timeBeat, "0.5", 1.0f, 1.0f},
        {&timeBeat, "", 1.0f, -8.0f},
        {&timeBeat, "s", 1.0f, -8.0f},      // the unit at the start cuts everything: 0 s, limited
        {&timeBeat, "1000 s", 0.0f, 8.0f},  // limited
        {&frequencyBeat, "8 Hz", 0.0f, 2.0f},
        {&frequencyBeat, "8 Hz", 1.0f, 2.0f},
        {&frequencyBeat, "1/16 note", 0.0f, 2.0f},
        {&frequencyBeat, "1/16 note", 1.0f, 2.0f},
        {&frequencyBeat, "1/16", 1.0f, 2.0f},
        {&frequencyBeat, "8", 0.0f, 2.0f},
        {&timeBeatCube, "1.25 s", 1.0f, 0.5f},
        {&timeBeatCube, "5 note", 0.0f, 1.0f},
        {&timeBeatCube, "1.25", 0.0f, 0.5f},
        {&frequencyBeatCube, "0.1 Hz", 1.0f, 1.0f},
        {&frequencyBeatCube, "5 note", 0.0f, 1.0f},
        {&frequencyBeatCube, "5", 1.0f, 1.0f},
    };
    for (const auto& t : cases)
        EXPECT_NEAR(t.value, Value(*t.c, t.text, t.mode), 1e-5f)
            << t.c->ClassName() << " \"" << t.text << "\" mode " << t.mode;
}

TEST_F(ConvertBeatTest, ShownTextsReadBackInTheirMode)
{
    for (float mode : {0.0f, 1.0f})
        for (float v : {-2.0f, -1.0f, 0.0f, 1.0f, 3.0f}) {
            // The text is read with the opposite mode, 1 - mode, so only the unit written in it
            // can lead back to v. A text without its unit would be read on the wrong scale.
            const std::string text = Text(timeBeat, v, kExact, mode);
            EXPECT_NEAR(v, Value(timeBeat, text.c_str(), 1.0f - mode), 1e-5f) << text;
            const std::string rate = Text(frequencyBeat, v, kExact, mode);
            EXPECT_NEAR(v, Value(frequencyBeat, rate.c_str(), 1.0f - mode), 1e-5f) << rate;
        }
}

TEST(ConvertBeat, ModeEnumerationsAreSharedAndListed)
{
    struct Modes
    {
        VConvertEnum* modes;
        const char* first;
        const char* second;
    };
    const Modes all[] = {
        {VConvertTimeBeat::ConvertMode::Get(), "Seconds", "BPM"},
        {VConvertTimeBeatCube::ConvertMode::Get(), "Seconds", "BPM"},
        {VConvertFrequencyBeat::ConvertMode::Get(), "Freq", "Beats"},
        {VConvertFrequencyBeatCube::ConvertMode::Get(), "Freq", "Beats"},
    };
    for (const Modes& m : all) {
        ASSERT_NE(nullptr, m.modes);
        EXPECT_EQ(2, m.modes->EnumCount());
        EXPECT_EQ(m.first, Text(*m.modes, 0.0f));
        EXPECT_EQ(m.second, Text(*m.modes, 1.0f));
        // Items appended without a value of their own get their index, so mode values 0 and 1 name
        // the first and second item directly.
        EXPECT_EQ(1.0f, m.modes->Val(1));
        EXPECT_EQ(1.0f, Value(*m.modes, m.second));
        EXPECT_TRUE(GetConvertorList()->IsPtrInArray(m.modes));
    }
    // Using a converter makes its delegates and mode enumeration exist.
    VConvertTimeBeat c;
    (void)Text(c, 0.0f, kNormal, 1.0f);
    EXPECT_NE(nullptr, VConvertTimeBeat::ConvertMode::s_ConvertMode);
    EXPECT_TRUE(GetConvertorList()->IsPtrInArray(VConvertBPM::Get()));
    EXPECT_TRUE(GetConvertorList()->IsPtrInArray(VConvertTimeLog::Get()));
}

} // namespace

} // namespace ConvertBeatTests_
