/*
 * Checks the converters that vary the basic ones: ratio and fine pitch, logarithmic ranges, a
 * switchable angle, and detune in hertz or beats. A fixture prepares one instance per set-up, and
 * tables drive them through the base class, with a mode value that matters to the combined detune.
 * Later tests cover round trips, snapping, drag scales and the item lists. The last test checks
 * that the combined detune works through shared instances in the global converter list and adds no
 * more of them once both forms have been used.
 */
#include "ConvertTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ConvertVariantTests_ {

using namespace converttest;
using namespace VDSP;

namespace {

constexpr int kOff = VConvertPitchRelative::kSnapOff;
constexpr int kJust = VConvertPitchRelative::kSnapJust;
constexpr int kHarmonic = VConvertPitchRelative::kSnapHarmonic;
constexpr int kEqual = VConvertPitchRelative::kSnapEqual;

// Besides being the pitches of the ratios 3 and 5, these are the detune values at which 2^v - 1 is
// exactly 2 and 4, which gives round numbers in the detune tables.
const float kLog2Of3 = 1.5849625f;
const float kLog2Of5 = 2.3219281f;

// One of each converter, some in a second set-up.
class ConvertVariants : public ::testing::Test
{
protected:
    ConvertVariants()
    {
        // The second instances differ from the first in snap mode alone. The mode brings its unit
        // with it, so scaleEqual shows semitones and fineHarmonic shows ratios.
        scaleEqual.SetSnapMode(kEqual);
        fineHarmonic.SetSnapMode(kHarmonic);
        // The limits are exponents of two, not hertz: 0 to 10 covers 1 Hz to 1024 Hz, and -10 to 0
        // covers 1/1024 s to 1 s.
        hz10.SetMinMax(0.0f, 10.0f, "Hz", 2);
        hz11.SetMinMax(0.0f, 11.0f, "Hz", 2);
        seconds.SetMinMax(-10.0f, 0.0f, "s", 2);
        megahertz.SetMinMax(0.0f, 30.0f, "Hz", 2);
    }

    VConvertScaleLog scale;
    VConvertScaleLog scaleEqual;
    VConvertPitchRelativeFine fine;
    VConvertPitchRelativeFine fineHarmonic;
    // Left without a SetMinMax call in the constructor, because several checks depend on its
    // initial state.
    VConvertDoubleScaledLog unset;
    VConvertDoubleScaledLog hz10;
    VConvertDoubleScaledLog hz11;
    VConvertDoubleScaledLog seconds;
    VConvertDoubleScaledLog megahertz;
    VConvertAngleSwitch angle;
    VConvertFrequencyDetune hzDetune;
    VConvertBeatDetune beatDetune;
    VConvertFrequencyBeatDetune freqBeat;
    // A separate instance, not the shared one that ConvertMode::Get returns.
    VConvertFrequencyBeatDetune::ConvertMode modes;
};

TEST_F(ConvertVariants, ShowTexts)
{
    // With a range, the text is 2^(min + v * (max - min)): hz10 at 0.5 gives 2^5 = 32 Hz, and
    // megahertz at 1 gives 2^30, shown as 1073.74 MHz because M is the largest prefix used. The
    // hertz detune is (2^|v| - 1) / 4, so log2(8001) gives 2000 Hz. The beat detune is 2 / (2^|v|
    // - 1) whole notes, so log2(5) gives 1/2 and values near zero give "oo".
    const struct
    {
        VDSPPortConvert* c;
        float value;
        float mode;
        VDSPPortConvert::ConvertType type;
        const char* text;
    } cases[] = {
        // Ratios of the exact power: 2 decimals from 10 on, 3 below.
        {&scale, 1.0f, 0, kNormal, "2.000 hm"},
        {&scale, -1.0f, 0, kNormal, "1/2.000 hm"},
        {&scale, 3.5f, 0, kNormal, "11.31 hm"},
        {&scale, kLog2Of5, 0, kNormal, "5.000 hm"},
        {&scale, 0.0f, 0, kNormal, "1.000 hm"},
        {&scale, 1.0f, 0, kExact, "2.000000000 hm"},
        {&scale, 3.5f, 0, kExact, "11.31370850 hm"},
        {&scaleEqual, 1.0f, 0, kNormal, "+12.00 st"},
        {&scaleEqual, -0.5f, 0, kNormal, "-6.00 st"},
        // Semitones until a ratio unit is chosen; then the fast power, always
        // with 3 decimals.
        {&fine, 1.0f, 0, kNormal, "+12.00 st"},
        {&fine, 1.0f, 0, kExact, "+12.00000000 st"},
        {&fineHarmonic, 1.0f, 0, kNormal, "2.000 hm"},
        {&fineHarmonic, -1.0f, 0, kNormal, "1/2.000 hm"},
        {&fineHarmonic, kLog2Of5, 0, kNormal, "4.992 hm"},
        {&fineHarmonic, 4.0f, 0, kNormal, "16.000 hm"},
        {&fineHarmonic, 4.0f, 0, kExact, "16.000001907 hm"},
        // Powers of two over the range, with SI prefixes.
        {&hz10, 0.5f, 0, kNormal, "32.00 Hz"},
        {&hz10, 0.5f, 0, kExact, "32.00000000 Hz"},
        {&hz11, std::log2(1500.0f) / 11.0f, 0, kNormal, "1.50 kHz"},
        {&hz11, std::log2(440.0f) / 11.0f, 0, kNormal, "440.00 Hz"},
        {&seconds, 0.0f, 0, kNormal, "0.98 ms"},
        {&megahertz, 0.5f, 0, kNormal, "32.77 kHz"},
        {&megahertz, 20.0f / 30.0f, 0, kNormal, "1.05 MHz"},
        {&megahertz, 1.0f, 0, kNormal, "1073.74 MHz"},
        {&unset, 0.5f, 0, kNormal, "0"},
        {&unset, 1.0f, 0, kNormal, "0"},
        // A full turn, or off below -0.05.
        {&angle, -0.1f, 0, kNormal, "off"},
        {&angle, kNaN, 0, kNormal, "off"},
        {&angle, -0.04f, 0, kNormal, "0 deg"},
        {&angle, 0.5f, 0, kNormal, "180 deg"},
        {&angle, 1.2f, 0, kNormal, "360 deg"},
        {&angle, 0.25f, 0, kExact, "90.000000 deg"},
        // Detunes keep the value's sign; only upward ones reach kilohertz.
        {&hzDetune, 0.0f, 0, kNormal, "0.00 Hz"},
        {&hzDetune, 1.0f, 0, kNormal, "0.25 Hz"},
        {&hzDetune, -1.0f, 0, kNormal, "-0.25 Hz"},
        {&hzDetune, 1.0f, 0, kExact, "0.25000000 Hz"},
        {&hzDetune, std::log2(8001.0f), 0, kNormal, "2.00 kHz"},
        {&hzDetune, -std::log2(8001.0f), 0, kNormal, "-2000.00 Hz"},
        {&beatDetune, kLog2Of3, 0, kNormal, "1 note"},
        {&beatDetune, kLog2Of5, 0, kNormal, "1/2 note"},
        {&beatDetune, 1.0f, 0, kNormal, "2 note"},
        {&beatDetune, -kLog2Of3, 0, kNormal, "-1 note"},
        {&beatDetune, 1e-4f, 0, kNormal, "oo note"},
        {&beatDetune, -1e-4f, 0, kNormal, "-oo note"},
        {&beatDetune, 0.0f, 0, kNormal, "oo note"},
        // The mode value chooses the form, rounded and clamped to the items.
        {&freqBeat, 1.0f, 0.4f, kNormal, "0.25 Hz"},
        {&freqBeat, -1.0f, 0.0f, kNormal, "-0.25 Hz"},
        {&freqBeat, kLog2Of3, 0.6f, kNormal, "1 note"},
        {&freqBeat, -kLog2Of3, 7.0f, kNormal, "-1 note"},
        {&freqBeat, 1.0f, -3.0f, kExact, "0.25000000 Hz"},
        {&modes, 0.0f, 0, kNormal, "Freq"},
        {&modes, 1.0f, 0, kNormal, "Beats"},
    };
    // The mode reaches ConvertToText through Text. It matters for freqBeat, where 0.4 rounds to
    // hertz, 0.6 rounds to beats and 7 is clamped to beats.
    for (const auto& t : cases)
        EXPECT_EQ(t.text, Text(*t.c, t.value, t.type, t.mode))
            << t.c->ClassName() << " " << t.value << " mode " << t.mode << " type " << t.type;
}

TEST_F(ConvertVariants, ReadTexts)
{
    // The detunes read back as log2(1 + 4 * hertz) and log2(1 + 2 / length), with the sign of the
    // text: "1 kHz" is log2(4001) and "1/2 note" is log2(5). An endless note and a length of 0
    // both mean no detune, which avoids a division by zero. The angle is clamped to one turn, so
    // 720 gives 1, and any text starting with "off" gives -0.1.
    const struct
    {
        VDSPPortConvert* c;
        const char* text;
        float mode;
        float value;
    } cases[] = {
        // Pitches read as VConvertPitchRelative does; the unit decides a bare number.
        {&scale, "3 hm", 0, kLog2Of3},
        {&scale, "1/2 hm", 0, -1.0f},
        {&scale, "7 st", 0, 7.0f / 12.0f},
        {&scale, "2", 0, 1.0f},
        {&scale, "0 hm", 0, -39.863137f},
        {&scaleEqual, "6", 0, 0.5f},
        {&fine, "6", 0, 0.5f},
        {&fine, "3 hm", 0, kLog2Of3},
        {&fineHarmonic, "2", 0, 1.0f},
        // The unit text is cut off, so its letters are not read.
        {&hz10, "1 kHz", 0, std::log2(1000.0f) / 10.0f},
        {&hz10, " 3 2 Hz", 0, 0.5f},
        {&hz11, "1.5 kHz", 0, std::log2(1500.0f) / 11.0f},
        // Numbers without a logarithm read as the range's minimum.
        {&hz10, "0", 0, 0.0f},
        {&hz10, "-5 Hz", 0, 0.0f},
        {&hz10, "", 0, 0.0f},
        {&unset, "-1", 0, 0.0f},
        {&angle, "Off", 0, -0.1f},
        {&angle, "OFFSET", 0, -0.1f},
        {&angle, "720", 0, 1.0f},
        {&angle, "180", 0, 0.5f},
        {&angle, "90 deg", 0, 0.25f},
        {&angle, "-90", 0, 0.0f},
        {&hzDetune, "-0.25", 0, -1.0f},
        {&hzDetune, "0.25 Hz", 0, 1.0f},
        {&hzDetune, "1 kHz", 0, std::log2(4001.0f)},
        {&hzDetune, "kHz", 0, 0.0f},
        {&beatDetune, "oo", 0, 0.0f},
        {&beatDetune, "-OO note", 0, 0.0f},
        {&beatDetune, "+00", 0, 0.0f},
        {&beatDetune, "2 note", 0, 1.0f},
        {&beatDetune, "1/2 note", 0, kLog2Of5},
        {&beatDetune, "-1 note", 0, -kLog2Of3},
        {&beatDetune, "1", 0, kLog2Of3},
        {&beatDetune, "0", 0, 0.0f},
        // A unit word overrides the mode value.
        {&freqBeat, "2 note", 0.0f, 1.0f},
        {&freqBeat, "2 note", 1.0f, 1.0f},
        {&freqBeat, "1 Hz", 1.0f, kLog2Of5},
        {&freqBeat, "1 kHz", 1.0f, std::log2(4001.0f)},
        {&freqBeat, "0.25", 0.4f, 1.0f},
        {&freqBeat, "1", 0.6f, kLog2Of3},
        {&modes, "beats", 0, 1.0f},
    };
    // The mode is passed straight to ConvertFromText, since it decides how freqBeat reads a number
    // without a unit word.
    for (const auto& t : cases)
        EXPECT_NEAR(t.value, t.c->ConvertFromText(t.text, t.mode, kNormal), 2e-6f * (1.0f + std::fabs(t.value)))
            << t.c->ClassName() << " \"" << t.text << "\" mode " << t.mode;
}

TEST_F(ConvertVariants, AnUnsetScaledLogShowsNoughtUntilGivenARange)
{
    // The initial minimum is minus infinity, and two to that power is zero, so the text is "0"
    // until a range is set.
    EXPECT_EQ(-kInf, unset.GetMinimum());
    EXPECT_EQ(0.0f, unset.GetMaximum());
    EXPECT_EQ(1, unset.GetDecimals());
    EXPECT_STREQ("", unset.GetUnit());
    EXPECT_EQ("0", Text(unset, 0.0f));
    EXPECT_EQ(kInf, Value(unset, "8"));

    // The range now spans 2^1 to 2^3, so the ends show 2 and 8.
    unset.SetMinMax(1.0f, 3.0f, "x", 1);
    EXPECT_EQ("2.0 x", Text(unset, 0.0f));
    EXPECT_EQ("8.0 x", Text(unset, 1.0f));
    // A null unit changes the range and the decimals but keeps "x". 2^10 = 1024 is then shown as 1
    // k with no decimals.
    unset.SetMinMax(0.0f, 10.0f, nullptr, 0); // the unit stays
    EXPECT_EQ("1 kx", Text(unset, 1.0f));
    EXPECT_STREQ("x", unset.GetUnit());
}

// The storage form reads back as the value it was written from.
TEST_F(ConvertVariants, StorageTextsReadBack)
{
    // The angle's -0.1 survives because it is written as "off" and read back as the same value.
    // The combined detune is covered in its hertz form, mode 0, as beat texts are rounded to note
    // steps.
    const struct
    {
        VDSPPortConvert* c;
        float mode;
        std::vector<float> values;
    } cases[] = {
        {&scale, 0, {-2.5f, -0.3f, 0.7f, 4.2f}},
        {&scaleEqual, 0, {-2.5f, 0.0f, 0.7f}},
        {&fine, 0, {-1.1f, 0.01f, 2.0f}},
        {&hz10, 0, {0.05f, 0.42f, 0.99f}},
        {&megahertz, 0, {0.1f, 0.5f, 0.9f}},
        {&angle, 0, {-0.1f, 0.0f, 0.3f, 1.0f}},
        {&hzDetune, 0, {-3.0f, -0.2f, 0.0f, 0.6f, 12.5f}},
        {&freqBeat, 0, {-3.0f, 0.6f}},
    };
    for (const auto& t : cases)
        for (float v : t.values) {
            // Writing and reading must use the same mode, or freqBeat could take a number for the
            // other form.
            const std::string text = Text(*t.c, v, kExact, t.mode);
            EXPECT_NEAR(v, t.c->ConvertFromText(text.c_str(), t.mode, kNormal), 1e-5f * (1.0f + std::fabs(v)))
                << t.c->ClassName() << " " << v << " \"" << text << '"';
        }
}

// Both converters accept the same snap modes, but the fine one returns the value unchanged in
// each. The scale converter rounds as relative pitch does: in Harmonic, 2^0.6 = 1.52 goes to 2 and
// so to 1.0.
TEST(ConvertVariantSnapping, ScaleSnapsAsRelativePitchAndFineNeverSnaps)
{
    const struct
    {
        int mode;
        float value;
        double scaleSnap;
    } cases[] = {
        {kJust, 0.6f, 0.5849625},       {kJust, -0.6f, -0.5849625},  {kHarmonic, 0.6f, 1.0},
        {kHarmonic, -1.4f, -1.5849625}, {kEqual, 0.05f, 1.0 / 12.0}, {kOff, 0.6f, 0.6},
    };
    VConvertScaleLog scale;
    VConvertPitchRelativeFine fine;
    // This has to come before the loop, whose first SetSnapMode call would hide the starting mode.
    EXPECT_NEAR(0.5849625, scale.GetSnapValue(0.6f), 1e-6); // starts in Just
    for (const auto& t : cases) {
        scale.SetSnapMode(t.mode);
        fine.SetSnapMode(t.mode);
        EXPECT_NEAR(t.scaleSnap, scale.GetSnapValue(t.value), 1e-6) << "mode " << t.mode << " " << t.value;
        EXPECT_EQ(t.value, fine.GetSnapValue(t.value)) << "mode " << t.mode;
    }
}

TEST(ConvertVariantSnapping, SnapListsDragAndDrawing)
{
    const std::vector<std::string> pitchModes = {"Off", "Just", "Harmonic", "Equal"};
    const std::vector<std::string> offOnly = {"Off"};
    VConvertScaleLog scale;
    VConvertPitchRelativeFine fine;
    VConvertDoubleScaledLog scaled;
    VConvertAngleSwitch angle;
    VConvertFrequencyDetune hzDetune;
    VConvertBeatDetune beatDetune;
    VConvertFrequencyBeatDetune freqBeat;
    VConvertFrequencyBeatDetune::ConvertMode modes;
    // The selected mode and the unit are listed apart because they can differ: the fine converter
    // starts with snapping off but shows semitones, the unit of Equal. The usual drag scale is
    // 1/300, pitch uses smaller steps, and the two-item mode list uses 5/300.
    const struct
    {
        VDSPPortConvert* c;
        // A reference to one of the two lists above, which must outlive the table.
        const std::vector<std::string>& items;
        int selection;
        int unit;
        float mouseScale;
        int enumCount;
    } cases[] = {
        {&scale, pitchModes, kJust, kJust, 0.002f, 0}, {&fine, pitchModes, kOff, kEqual, 0.001f, 0},
        {&scaled, offOnly, 0, 0, 0.0033333334f, 0},    {&angle, offOnly, 0, 0, 0.0033333334f, 0},
        {&hzDetune, offOnly, 0, 0, 0.0033333334f, 0},  {&beatDetune, offOnly, 0, 0, 0.0033333334f, 0},
        {&freqBeat, offOnly, 0, 0, 0.0033333334f, 0},  {&modes, offOnly, 0, 0, 5.0f / 300.0f, 2},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.c->ClassName());
        // This must stop the test on a mismatch, because the loop below indexes t.items by the
        // converter's own count.
        ASSERT_EQ(static_cast<int>(t.items.size()), t.c->GetSnapModeCount());
        for (int i = 0; i < t.c->GetSnapModeCount(); ++i) {
            char text[32];
            t.c->ConvertModeToText(i, text, sizeof text);
            EXPECT_EQ(t.items[i], text);
        }
        EXPECT_EQ(t.selection, t.c->GetSnapMode());
        EXPECT_EQ(t.unit, t.c->SnapModes().GetUnit());
        EXPECT_FLOAT_EQ(t.mouseScale, t.c->GetMouseScale(false));
        // The flag makes no difference to the drag scale of these converters.
        EXPECT_FLOAT_EQ(t.mouseScale, t.c->GetMouseScale(true));
        EXPECT_EQ(t.enumCount, t.c->EnumCount());
        // The mode list is left out of both checks. The scale converter is left out of the second,
        // because it starts in Just and would move 0.37 onto an interval.
        if (t.c != &modes) {
            EXPECT_EQ(0.37f, t.c->GetDisplayPosition(100.0f, 0.37f));
            if (t.c != &scale) {
                EXPECT_EQ(0.37f, t.c->GetSnapValue(0.37f));
            }
        }
    }
}

// The combined converter converts through the shared delegates and modes.
TEST(ConvertVariantShared, TheCombinedDetuneUsesTheListedInstances)
{
    // The list is global, so earlier tests may already have filled it; the test compares counts
    // instead of expecting a fixed number.
    VPtrArrayTmpl<VDSPPortConvert>* list = GetConvertorList();
    VConvertFrequencyBeatDetune freqBeat;
    (void)Text(freqBeat, 1.0f, kNormal, 1.0f);
    (void)freqBeat.ConvertFromText("1 Hz", 0.0f, kNormal);
    // The count is taken after one conversion in beats and one in hertz, so that instances created
    // on first use are already in the list. The next two calls swap the directions and must add
    // nothing.
    const int count = list->Count();
    (void)Text(freqBeat, 1.0f, kNormal, 0.0f);
    (void)freqBeat.ConvertFromText("1 note", 0.0f, kNormal);
    EXPECT_EQ(count, list->Count());

    // Get comes first, so the static pointer is compared after the instance has been requested.
    VConvertFrequencyBeatDetune::ConvertMode* modes = VConvertFrequencyBeatDetune::ConvertMode::Get();
    EXPECT_EQ(modes, VConvertFrequencyBeatDetune::ConvertMode::s_ConvertMode);
    EXPECT_STREQ("VConvertFrequencyBeatDetune::ConvertMode", modes->ClassName());
    // The name and value checks below index both items, so a wrong count has to end the test here.
    ASSERT_EQ(2, modes->EnumCount());
    EXPECT_STREQ("Freq", modes->GetItemName(0));
    EXPECT_STREQ("Beats", modes->GetItemName(1));
    // The item values equal their indices, which is why a mode value of 0 or 1 selects the form
    // directly.
    EXPECT_EQ(0.0f, modes->Val(0));
    EXPECT_EQ(1.0f, modes->Val(1));
}

} // namespace

} // namespace ConvertVariantTests_
