/*
 * Checks the pitch converters: note names for MIDI keys, and relative pitch where 1.0 is one
 * octave, shown in semitones or as a frequency ratio. The relative converter keeps a snap mode and
 * a display unit, and SetSnapMode can change both, so the expected texts and values depend on the
 * calls made earlier in the same test. Its fixture gives each test a new converter, which keeps
 * those changes from leaking. The integer and cube variants are checked on local instances.
 */
#include "ConvertTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ConvertPitchTests_ {

using namespace converttest;
using namespace VDSP;

namespace {

TEST(ConvertPitch, MidiKeysShowNoteNamesWithoutOctaveOffset)
{
    VConvertMidiKey key;
    VConvertPitch pitch;
    // The value is rounded to a whole key first, halves away from zero, so 60.5 is C#5 and -0.5 is
    // key -1. The octave is key / 12 truncated toward zero while the name wraps: -1 shows B0 and
    // -13 shows B-1. Natural notes get a leading space to match the width of the sharps.
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        {69.0f, " A5"}, {60.0f, " C5"},  {0.0f, " C0"},    {127.0f, " G10"}, {61.0f, "C#5"},  {-13.0f, " B-1"},
        {60.4f, " C5"}, {60.5f, "C#5"},  {-1.0f, " B0"},   {-12.0f, " C-1"}, {-0.5f, " B0"},  {70.0f, "A#5"},
        {kNaN, "nan"},  {kInf, "+big"},  {-kInf, "-big"},  {1e30f, "+big"}, 
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, Text(key, c.value)) << c.value;
        // Both converters must give the same text, and asking for the exact form changes nothing.
        EXPECT_EQ(c.text, Text(pitch, c.value, kExact)) << c.value;
    }
    // A length of 3 leaves room for two characters and the terminator, so the octave is lost.
    EXPECT_EQ(" A", Text(key, 69.0f, kNormal, 0.0f, 3));
    EXPECT_EQ(69.0f, Value(key, "69"));
    EXPECT_EQ(0.0f, Value(pitch, "A4")); // names are not read back
}

class ConvertPitchRelativeTest : public ::testing::Test
{
protected:
    VConvertPitchRelative c;
};

TEST_F(ConvertPitchRelativeTest, StartsInEqualTemperamentShowingSemitones)
{
    EXPECT_EQ(4, c.GetSnapModeCount());
    EXPECT_EQ(3, c.GetSnapMode());
    // The unit is stored apart from the selected mode; the two happen to agree at the start.
    EXPECT_EQ(3, c.SnapModes().GetUnit());
    char text[16];
    c.ConvertModeToText(text, sizeof text);
    EXPECT_STREQ("Equal", text);
    // An octave has twelve semitones, so 0.25 shows as 3. The sign is always written, even for
    // zero.
    EXPECT_EQ("+3.00 st", Text(c, 0.25f));
    EXPECT_EQ("-12.00 st", Text(c, -1.0f));
    EXPECT_EQ("+0.00 st", Text(c, 0.0f));
    EXPECT_EQ("+3.00000000 st", Text(c, 0.25f, kExact));
    EXPECT_EQ("+3.00 st", Text(c, 0.25f, kValueOnly));
    EXPECT_EQ("nan st", Text(c, kNaN));
    EXPECT_EQ("+big st", Text(c, 1e30f));
    EXPECT_FLOAT_EQ(0.002f, c.GetMouseScale(false));
    EXPECT_FLOAT_EQ(0.002f, c.GetMouseScale(true));
}

TEST_F(ConvertPitchRelativeTest, HarmonicUnitShowsRatios)
{
    // Selecting Harmonic also switches the unit to ratios, shown as two to the power of the value.
    // Downward pitches are written as 1/ratio, so -1 is "1/2.000 hm", and from ten on two decimals
    // remain instead of three.
    c.SetSnapMode(VConvertPitchRelative::kSnapHarmonic);
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        {1.0f, "2.000 hm"},
        {-1.0f, "1/2.000 hm"},
        {0.0f, "1.000 hm"},
        {static_cast<float>(std::log2(3.0)), "3.000 hm"},
        {static_cast<float>(std::log2(1.5)), "1.500 hm"},
        {static_cast<float>(std::log2(5.0)), "4.992 hm"}, // the fast power of two shows here
        {4.0f, "16.00 hm"},
        {-0.0000001f, "1.000 hm"},
        {kNaN, "nan hm"},
        {1e30f, "+big hm"},
        {-kInf, "1/+big hm"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(t.text, Text(c, t.value)) << t.value;

    // After "Off" the text stays a ratio and nothing snaps.
    c.SetSnapMode(VConvertPitchRelative::kSnapOff);
    // Off leaves the unit of the mode chosen before it, here Harmonic.
    EXPECT_EQ(2, c.SnapModes().GetUnit());
    EXPECT_EQ("2.000 hm", Text(c, 1.0f));
    EXPECT_EQ(1.3f, c.GetSnapValue(1.3f));
}

TEST_F(ConvertPitchRelativeTest, ReadsRatiosSemitonesOrTheUnit)
{
    // A unit in the text decides how the number is read: "3hm" is log2(3), "12 st" is 12 / 12.
    // Without one the current unit applies, so "6" is 6 / 12 = 0.5 while semitones are set.
    const struct
    {
        const char* text;
        float value;
    } semitoneUnit[] = {
        {"1/2 hm", -1.0f}, {"3hm", 1.5849625f}, {"12 st", 1.0f}, {"-1st", -1.0f / 12.0f}, {"6", 0.5f},
        {"0 hm", -39.863137f}, // limited below to 1e-12
        {"", 0.0f},
    };
    for (const auto& t : semitoneUnit)
        EXPECT_NEAR(t.value, Value(c, t.text), 1e-4f) << t.text;

    c.SetSnapMode(VConvertPitchRelative::kSnapJust);
    EXPECT_NEAR(1.0f, Value(c, "2"), 1e-6f);      // the unit reads a ratio
    EXPECT_NEAR(0.25f, Value(c, "3 st"), 1e-6f);  // unless the text says otherwise
    // A negative ratio has no logarithm and falls to the same lower limit as zero, log2(1e-12) =
    // -39.863.
    EXPECT_NEAR(-39.863137f, Value(c, "-5"), 1e-4f);
}

TEST_F(ConvertPitchRelativeTest, SnapsToEqualHarmonicAndJustIntervals)
{
    struct Case
    {
        int mode;
        float value;
        double snapped;
    };
    // Equal rounds to twelfths: 0.05 * 12 = 0.6 goes to 1, 0.04 * 12 = 0.48 to 0. Harmonic rounds
    // the ratio itself: 2^1.3 = 2.46 goes to 2, 2^1.4 = 2.64 to 3. Just picks interval ratios such
    // as 3/2 at 0.585 and repeats them in higher octaves, so 1.4 lands on 8/3. Negative values
    // mirror the positive ones.
    const Case cases[] = {
        {VConvertPitchRelative::kSnapEqual, 0.05f, 1.0 / 12.0},
        {VConvertPitchRelative::kSnapEqual, -0.05f, -1.0 / 12.0},
        {VConvertPitchRelative::kSnapEqual, 0.04f, 0.0},
        {VConvertPitchRelative::kSnapHarmonic, 1.3f, 1.0},
        {VConvertPitchRelative::kSnapHarmonic, 1.4f, 1.5849625},
        {VConvertPitchRelative::kSnapHarmonic, -1.4f, -1.5849625},
        {VConvertPitchRelative::kSnapHarmonic, 0.2f, 0.0},
        {VConvertPitchRelative::kSnapJust, 0.58f, 0.5849625},
        {VConvertPitchRelative::kSnapJust, 0.33f, 0.3219281},
        {VConvertPitchRelative::kSnapJust, 1.4f, 1.4150375},
        {VConvertPitchRelative::kSnapJust, 1.6f, 1.5849625},
        {VConvertPitchRelative::kSnapJust, -0.58f, -0.5849625},
        {VConvertPitchRelative::kSnapOff, 0.123f, 0.123},
    };
    for (const Case& t : cases) {
        c.SetSnapMode(t.mode);
        EXPECT_NEAR(t.snapped, c.GetSnapValue(t.value), 1e-6) << "mode " << t.mode << " value " << t.value;
    }
    // Values beyond any interval pass without undefined arithmetic.
    for (int mode = 0; mode < 4; ++mode) {
        c.SetSnapMode(mode);
        // The results are dropped on purpose; the calls only have to complete for NaN, infinities
        // and huge values in each of the four modes.
        for (float v : kHostileValues)
            (void)c.GetSnapValue(v);
    }
}

TEST(ConvertPitch, RelativeIntegerShowsWholeSemitones)
{
    VConvertPitchRelativeInteger c;
    EXPECT_EQ("+6 st", Text(c, 0.5f));
    // Here the value-only form drops the unit, unlike in VConvertPitchRelative.
    EXPECT_EQ("+6", Text(c, 0.5f, kValueOnly));
    EXPECT_EQ("+1", Text(c, 1.0f / 12.0f, kValueOnly));
    EXPECT_EQ("+6.000000 st", Text(c, 0.5f, kExact));
    EXPECT_EQ("-12 st", Text(c, -1.0f));
    EXPECT_NEAR(0.25f, Value(c, "3"), 1e-7f);
    // 0.05 * 12 = 0.6 rounds to one semitone without a snap mode being set.
    EXPECT_NEAR(1.0 / 12.0, c.GetSnapValue(0.05f), 1e-7);
    EXPECT_NEAR(-1.0 / 12.0, c.GetSnapValue(-0.05f), 1e-7);
}

TEST(ConvertPitch, CubeShowsTwelveTimesTheCube)
{
    VConvertPitchCube c;
    // 12 * 0.5^3 = 1.5; reading takes the cube root of the semitones over 12 and keeps the sign.
    EXPECT_EQ("+1.50 st", Text(c, 0.5f));
    EXPECT_EQ("-12.00 st", Text(c, -1.0f));
    EXPECT_EQ("+0.00 st", Text(c, 0.0f));
    EXPECT_NEAR(0.5f, Value(c, "1.5 st"), 1e-6f);
    EXPECT_NEAR(-1.0f, Value(c, " - 12"), 1e-6f);
    // Round trip at the shown precision.
    for (float v : {-0.9f, -0.3f, 0.2f, 0.7f})
        EXPECT_NEAR(v, Value(c, Text(c, v, kExact).c_str()), 1e-6f) << v;
}

} // namespace

} // namespace ConvertPitchTests_
