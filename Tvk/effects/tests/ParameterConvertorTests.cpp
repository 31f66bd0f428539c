// Drum parameter texts: every formatter against its display texts, every
// parser against typed texts (prepared as the editor prepares them: lower
// case, no white space), round trips, and hostile typed input.

#include "effects/Convertor.h"
#include "effects/ParameterConvertor.h"

#include "DecimalCommaLocale.h"

#include "VFoundation/VString.h"
#include "VMusic/VMIDI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ParameterConvertorTests_ {

namespace {

using PC = ParameterConvertor;

// What the editor does to typed text before parsing it.
VString Prepare(const char* typed)
{
    // A copy, because the two calls below change the string in place. "440.00 Hz" becomes
    // "440.00hz" and "E 3" becomes "e3".
    VString text(typed);
    text.LowerCase();
    text.StripAllWhiteSpace();
    return text;
}

// Takes a formatter's result directly, for the tests that feed displayed text back to the parser.
VString Prepare(const VString& typed)
{
    return Prepare(typed.Buffer());
}

// Passed where just the formatted value matters; prefixes get checks of their own.
const VString kNoPrefix;

struct FormatRow
{
    float x;
    const char* text;
};

struct ParseRow
{
    const char* text;
    float value;
    // Zero asks for an exact match, because EXPECT_NEAR accepts a difference equal to the
    // tolerance. It is used mainly for switches and for values held at an end of the range.
    float tolerance;
};

// Runs one formatter over a list of values. The callers wrap each formatter in a lambda that fixes
// its additional arguments, such as the sample rate.
void ExpectFormats(const char* what, const std::function<VString(float, const VString&)>& format,
                   std::initializer_list<FormatRow> rows)
{
    for (const FormatRow& row : rows)
        EXPECT_STREQ(row.text, format(row.x, kNoPrefix).Buffer()) << what << " at " << row.x;
}

// Prepares each text before parsing, so rows can be written the way a user types them. Tests that
// need the raw text call the parser directly.
void ExpectParses(const char* what, const std::function<float(const VString&)>& parse,
                  std::initializer_list<ParseRow> rows)
{
    for (const ParseRow& row : rows)
        EXPECT_NEAR(row.value, parse(Prepare(row.text)), row.tolerance) << what << " of \"" << row.text << "\"";
}

// Key names depend on the process-wide naming mode: pin it for each test.
class ParameterConvertorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be read before the mode is changed, or TearDown would restore the pinned mode
        // instead of the earlier one.
        m_previousMode = VMIDI::GetKeyNamingMode();
        VMIDI::SetKeyNamingMode(eMIDIKeyNamingOctaveMinusTwo);
    }
    // Also runs after a failed assertion, so later tests in the process get their naming mode
    // back.
    void TearDown() override { VMIDI::SetKeyNamingMode(m_previousMode); }

private:
    eMIDIKeyNamingMode m_previousMode = eMIDIKeyNamingOctaveZero;
};

// --- Formatters ------------------------------------------------------------

TEST_F(ParameterConvertorTest, PitchNamesTheKeyWithItsFrequencyOnRequest)
{
    // The value is scaled to 0..127 and rounded to a key: 0.5 gives 63.5, so key 64. With octaves
    // counted from -2, key 64 is E 3, and its frequency is 440 Hz lowered by five semitones.
    EXPECT_STREQ("E 3 (329.63 Hz)", PC::ConvertOscillatorPitch(0.5f, true, kNoPrefix).Buffer());
    EXPECT_STREQ("E 3", PC::ConvertOscillatorPitch(0.5f, false, kNoPrefix).Buffer());
    EXPECT_STREQ("A 3 (440.00 Hz)", PC::ConvertOscillatorPitch(69.0f / 127.0f, true, kNoPrefix).Buffer());
    EXPECT_STREQ("C -2 (8.18 Hz)", PC::ConvertOscillatorPitch(0.0f, true, kNoPrefix).Buffer());
    EXPECT_STREQ("G 8", PC::ConvertOscillatorPitch(1.0f, false, kNoPrefix).Buffer());
    // Key 13 is the second semitone of the second octave, hence C# in octave -1. The prefix is
    // placed in front unchanged.
    EXPECT_STREQ("Pitch: C#-1", PC::ConvertOscillatorPitch(13.0f / 127.0f, false, VString("Pitch: ")).Buffer());
    EXPECT_STREQ("--", PC::ConvertOscillatorPitch(1.5f, false, kNoPrefix).Buffer()) << "no key, no name";
    EXPECT_STREQ("C -2", PC::ConvertOscillatorPitch(NAN, false, kNoPrefix).Buffer()) << "no number, key 0";

    // The same key 64 now counts its octaves from 0 and reads two higher. TearDown undoes the
    // change.
    VMIDI::SetKeyNamingMode(eMIDIKeyNamingOctaveZero);
    EXPECT_STREQ("E 5", PC::ConvertOscillatorPitch(0.5f, false, kNoPrefix).Buffer());
}

TEST_F(ParameterConvertorTest, OscillatorFormatters)
{
    // Shows 200 times the value minus 100, rounded to whole cents: 0.756 gives 51.2 and so +51.
    // Zero carries a plus sign.
    ExpectFormats("fine tune", [](float x, const VString& p) { return PC::ConvertOscillatorFineTune(x, p); },
                  {{0.5f, "+0 cents"}, {0.0f, "-100 cents"}, {1.0f, "+100 cents"}, {0.25f, "-50 cents"},
                   {0.756f, "+51 cents"}});
    // Cut and not rounded: 1 + 8 x 0.99 is 8.92 and still shows partial 8, so partial 9 appears
    // only at the very top.
    ExpectFormats("peak", [](float x, const VString& p) { return PC::ConvertOscillatorPeak(x, p); },
                  {{0.0f, "partial 1"}, {0.5f, "partial 5"}, {0.99f, "partial 8"}, {1.0f, "partial 9"}});
    // The rows follow -8 times the square of (1 - x): at 0.5 that is -8 x 0.25 = -2. The top shows
    // "-0.00", sign included.
    ExpectFormats("roll-off", [](float x, const VString& p) { return PC::ConvertOscillatorRolloff(x, p); },
                  {{0.0f, "-8.00 dB per partial"}, {0.5f, "-2.00 dB per partial"}, {1.0f, "-0.00 dB per partial"}});
    // The lower half fades from saw to square and the upper half from square to triangle, so 0.25
    // and 0.75 are even blends of two neighbours.
    ExpectFormats("shape", [](float x, const VString& p) { return PC::ConvertOscillatorShape(x, p); },
                  {{0.0f, "Saw (100%) Sqr (000%) Tri (000%)"},
                   {0.25f, "Saw (050%) Sqr (050%) Tri (000%)"},
                   {0.5f, "Saw (000%) Sqr (100%) Tri (000%)"},
                   {0.75f, "Saw (000%) Sqr (050%) Tri (050%)"},
                   {1.0f, "Saw (000%) Sqr (000%) Tri (100%)"}});
    // Linear, -16 dB times the value. Zero keeps its minus sign in the text, and the parser has to
    // accept that.
    ExpectFormats("tilt", [](float x, const VString& p) { return PC::ConvertOscillatorTilt(x, p); },
                  {{0.0f, "-0.00 dB/8ve"}, {0.5f, "-8.00 dB/8ve"}, {1.0f, "-16.00 dB/8ve"}});
    ExpectFormats("PWM", [](float x, const VString& p) { return PC::ConvertOscillatorPWM(x, p); },
                  {{0.0f, "-100%"}, {0.5f, "+000%"}, {0.75f, "+050%"}, {1.0f, "+100%"}});
    ExpectFormats("sync", [](float x, const VString& p) { return PC::ConvertOscillatorSync(x, p); },
                  {{0.0f, "0.00 semitones"}, {0.5f, "6.00 semitones"}, {1.0f, "12.00 semitones"}});
    // 0.49 and 0.5 stand on either side of the switching point; 0.5 itself belongs to the upper
    // choice.
    ExpectFormats("harmonic mode",
                  [](float x, const VString& p) { return PC::ConvertOscillatorHarmonicMode(x, p); },
                  {{0.0f, "MEMBRANE"}, {0.49f, "MEMBRANE"}, {0.5f, "HARMONIC"}, {1.0f, "HARMONIC"}});
    // Takes a whole number of octaves, not a 0..1 value, and shows it as negative.
    EXPECT_STREQ("-1 octaves", PC::ConvertSubOctave(1, kNoPrefix).Buffer());
    EXPECT_STREQ("Sub: -3 octaves", PC::ConvertSubOctave(3, VString("Sub: ")).Buffer());
    EXPECT_STREQ("Tune: +0 cents", PC::ConvertOscillatorFineTune(0.5f, VString("Tune: ")).Buffer());
}

TEST_F(ParameterConvertorTest, NoiseFormatters)
{
    const auto colour44 = [](float x, const VString& p) { return PC::ConvertNoiseColour(x, 44100.0f, p); };
    // The rows follow 30 Hz plus 14970 Hz times the fourth power of the value: at 0.25 that adds
    // 58.48 Hz.
    ExpectFormats("colour at 44.1 kHz", colour44,
                  {{0.0f, "30.00 Hz"}, {0.25f, "88.48 Hz"}, {1.0f, "15000.00 Hz"}});
    // At this rate the top drops from 15000 Hz to 10804.5 Hz, which is 0.49 times 22050. At 44.1
    // kHz the same share would be 21609 Hz, so the 15000 Hz limit holds there.
    EXPECT_STREQ("10804.50 Hz", PC::ConvertNoiseColour(1.0f, 22050.0f, kNoPrefix).Buffer());
    // The words also cover values within about a millionth of each end. In between the percentage
    // is cut, so 0.999 shows 099% and not 100%.
    ExpectFormats("width", [](float x, const VString& p) { return PC::ConvertNoiseWidth(x, p); },
                  {{0.0f, "Mono"}, {0.0000005f, "Mono"}, {1.0f, "Stereo"}, {0.9999995f, "Stereo"},
                   {0.25f, "025%"}, {0.5f, "050%"}, {0.999f, "099%"}});
    EXPECT_STREQ("Width: Stereo", PC::ConvertNoiseWidth(1.0f, VString("Width: ")).Buffer());
}

TEST_F(ParameterConvertorTest, DriveFormatters)
{
    // The lower half means bypassed, so a value of 1 switches the stage on.
    ExpectFormats("bypass", [](float x, const VString& p) { return PC::ConvertBypass(x, p); },
                  {{0.0f, "Bypassed"}, {0.49f, "Bypassed"}, {0.5f, "Active"}, {1.0f, "Active"}});
    ExpectFormats("drive", [](float x, const VString& p) { return PC::ConvertDrive(x, p); },
                  {{0.0f, "0.00 dB"}, {0.5f, "23.38 dB"}, {1.0f, "50.00 dB"}});
    // Sweeps the whole range to make sure that the infinity text never appears: this drive starts
    // at 0 dB, unlike the filter drive, which shows "-oo dB" at zero.
    for (int i = 0; i <= 1000; ++i) {
        const VString text = PC::ConvertDrive(static_cast<float>(i) / 1000.0f, kNoPrefix);
        EXPECT_EQ(std::string::npos, std::string(text.Buffer()).find("oo")) << text.Buffer();
    }
    // Seven modes lie one sixth apart and the nearest one is chosen: 0.3 x 6 = 1.8 gives mode 2,
    // Op-amp. 1.2 x 6 = 7.2 rounds to 7, past the last mode, and yields an empty text.
    ExpectFormats("drive mode", [](float x, const VString& p) { return PC::ConvertDriveMode(x, p); },
                  {{0.0f, "Diode"},
                   {1.0f / 6.0f, "OTA"},
                   {0.3f, "Op-amp"},
                   {0.5f, "Half rectifier"},
                   {2.0f / 3.0f, "Shredder"},
                   {5.0f / 6.0f, "Clipper"},
                   {1.0f, "Tannin"},
                   {1.2f, ""},
                   {-0.5f, ""}});
    EXPECT_STREQ("", PC::ConvertDriveMode(1.2f, VString("Mode: ")).Buffer()) << "no prefix without a mode";
    EXPECT_STREQ("Mode: OTA", PC::ConvertDriveMode(0.17f, VString("Mode: ")).Buffer());
}

TEST_F(ParameterConvertorTest, FilterFormatters)
{
    // Zero is shown as silence and the top as 24.07 dB. The 0 dB point lies a little above 0.6,
    // which still reads -0.14 dB.
    ExpectFormats("filter drive", [](float x, const VString& p) { return PC::ConvertFilterDrive(x, p); },
                  {{0.0f, "-oo dB"}, {0.6f, "-0.14 dB"}, {1.0f, "24.07 dB"}});
    EXPECT_STREQ("Drive: -oo dB", PC::ConvertFilterDrive(0.0f, VString("Drive: ")).Buffer());
    // Twelve octaves around 440 Hz at the centre: 0.75 is three octaves up, 3520 Hz, and is shown
    // in kHz.
    ExpectFormats("cutoff", [](float x, const VString& p) { return PC::ConvertFilterCutoff(x, p); },
                  {{0.0f, "6.88 Hz"}, {0.5f, "440.00 Hz"}, {0.75f, "3.52 kHz"}, {1.0f, "28.16 kHz"}});
    ExpectFormats("filter type", [](float x, const VString& p) { return PC::ConvertFilterType(x, p); },
                  {{0.0f, "CLEAN"}, {0.49f, "CLEAN"}, {0.5f, "FAT"}, {1.0f, "FAT"}});
}

TEST_F(ParameterConvertorTest, EnvelopeShowsTheChosenStagesLength)
{
    // The first argument scales the longest time of a stage. At the top of stage 0 a factor of 1
    // gives 10 s and 0.05 gives 0.5 s; at the top of stage 1 a factor of 1 gives 5 s and 0.5 gives
    // 2.5 s.
    const float amp = 1.0f;
    EXPECT_STREQ("1.771 secs", PC::ConvertEnvelope(amp, 44100.0f, 2, 0.5f, kNoPrefix).Buffer());
    EXPECT_STREQ("Decay: 1.771 secs", PC::ConvertEnvelope(amp, 44100.0f, 2, 0.5f, VString("Decay: ")).Buffer());
    // The fourth argument picks the stage: 0 is attack, 1 hold and 2 decay. A value of 0 still
    // leaves the attack 0.004 s here, while the hold goes down to 0.000.
    EXPECT_STREQ("0.004 secs", PC::ConvertEnvelope(amp, 44100.0f, 0, 0.0f, kNoPrefix).Buffer());
    EXPECT_STREQ("10.000 secs", PC::ConvertEnvelope(amp, 44100.0f, 0, 1.0f, kNoPrefix).Buffer());
    EXPECT_STREQ("0.000 secs", PC::ConvertEnvelope(amp, 44100.0f, 1, 0.0f, kNoPrefix).Buffer());
    EXPECT_STREQ("5.000 secs", PC::ConvertEnvelope(amp, 44100.0f, 1, 1.0f, kNoPrefix).Buffer());
    EXPECT_STREQ("0.500 secs", PC::ConvertEnvelope(0.05f, 44100.0f, 0, 1.0f, kNoPrefix).Buffer());
    EXPECT_STREQ("2.500 secs", PC::ConvertEnvelope(0.5f, 48000.0f, 1, 1.0f, kNoPrefix).Buffer());
    // The 16-sample floor: 0.2 ms would be 8.8 samples.
    EXPECT_STREQ("0.000 secs", PC::ConvertEnvelope(0.05f, 44100.0f, 0, 0.0f, kNoPrefix).Buffer());
    // There is no stage 3. The error text comes without the prefix, so a caller cannot rely on the
    // prefix being there.
    EXPECT_STREQ("ERROR!", PC::ConvertEnvelope(amp, 44100.0f, 3, 0.5f, VString("Decay: ")).Buffer());
}

TEST_F(ParameterConvertorTest, RateFormattersFreeAndSynced)
{
    // 0.25 Hz doubled twelve times over the range; the middle is six doublings, 16 Hz. The leading
    // `false` selects the free rate and not the tempo divisions.
    ExpectFormats("LFO rate", [](float x, const VString& p) { return PC::ConvertLFORate(false, x, p); },
                  {{0.0f, "0.25 Hz"}, {0.5f, "16.00 Hz"}, {1.0f, "1024.00 Hz"}});
    // The same start but only six doublings, so the middle is 2 Hz and the top 16 Hz.
    ExpectFormats("S&H rate", [](float x, const VString& p) { return PC::ConvertSAndHRate(false, x, p); },
                  {{0.0f, "0.25 Hz"}, {0.5f, "2.00 Hz"}, {1.0f, "16.00 Hz"}});
    for (int i = 0; i < Convertor::kNumberOfTempoDivisions; ++i) {
        // Steps are 1/38 apart, so index 38 lands on 1.0. The parser test uses the same spacing.
        const float x = static_cast<float>(i) / 38.0f;
        VString division;
        Convertor::ConvertTempoDivisionToString(x, division);
        // Without this check a step that has no division could pass, because both sides below
        // would show the same error text.
        ASSERT_STRNE("ERROR!", division.Buffer());
        EXPECT_STREQ((std::string("Rate: ") + division.Buffer()).c_str(),
                     PC::ConvertLFORate(true, x, VString("Rate: ")).Buffer());
        EXPECT_STREQ(division.Buffer(), PC::ConvertSAndHRate(true, x, kNoPrefix).Buffer());
    }
    // A literal expectation beside the loop, which otherwise compares two results that both rest
    // on Convertor.
    EXPECT_STREQ("1/16 bar", PC::ConvertLFORate(true, 31.0f / 38.0f, kNoPrefix).Buffer());
}

TEST_F(ParameterConvertorTest, SwitchPercentageAndRepeaterFormatters)
{
    ExpectFormats("phase", [](float x, const VString& p) { return PC::ConvertPhase(x, p); },
                  {{0.0f, "000 degrees"}, {0.1f, "036 degrees"}, {0.5f, "180 degrees"}, {1.0f, "360 degrees"}});
    ExpectFormats("sync", [](float x, const VString& p) { return PC::ConvertSync(x, p); },
                  {{0.0f, "Frequency"}, {0.49f, "Frequency"}, {0.5f, "Beats"}, {1.0f, "Beats"}});
    ExpectFormats("percentage", [](float x, const VString& p) { return PC::ConvertPercentage(x, p); },
                  {{0.0f, "000%"}, {0.07f, "007%"}, {0.5f, "050%"}, {1.0f, "100%"}});
    // The rows follow 10 ms plus 110 ms times the square of the value, cut to whole milliseconds:
    // 0.5 gives 37.5 and shows 037.
    ExpectFormats("repeater rate", [](float x, const VString& p) { return PC::ConvertRepeaterRate(x, p); },
                  {{0.0f, "010 msec"}, {0.5f, "037 msec"}, {1.0f, "120 msec"}});
    // Twelve times the value, rounded: 0.04 gives 0.48 and so Off, 0.05 gives 0.6 and so 1.
    ExpectFormats("repeater count", [](float x, const VString& p) { return PC::ConvertRepeaterCount(x, p); },
                  {{0.0f, "Off"}, {0.04f, "Off"}, {0.05f, "1"}, {0.5f, "6"}, {1.0f, "12"}});
    EXPECT_STREQ("Repeats: Off", PC::ConvertRepeaterCount(0.0f, VString("Repeats: ")).Buffer());
    EXPECT_STREQ("Repeats: 12", PC::ConvertRepeaterCount(1.0f, VString("Repeats: ")).Buffer());
}

// --- Filter modes: every row of both lists ---------------------------------

struct ModeName
{
    // Long names are unique within a list and can be typed back.
    const char* longName;
    // Short names are for display only and can repeat: "2H2N" stands for two different clean
    // modes, with and without "(8ve)".
    const char* shortName;
};

// The order is the order of the values: row i belongs to i / 9.
const ModeName kFat[] = {
    {"2 pole low pass (2L)", "LPF 2"},  {"4 pole low pass (4L)", "LPF 4"},  {"2 pole high pass (2H)", "HPF 2"},
    {"4 pole high pass (4H)", "HPF 4"}, {"2 pole band pass (2B)", "BPF 2"}, {"4 pole band pass (4B)", "BPF 4"},
    {"2 pole notch (2N)", "NCH 2"},     {"4 pole notch (4N)", "NCH 4"},     {"2 pole peak (2P)", "PK 2"},
    {"4 pole peak (4P)", "PK 4"},
};

// Row i belongs to i / 21. The order is not an extension of the fat list: band passes come before
// high passes here, so one value can mean different modes in the two lists.
const ModeName kClean[] = {
    {"2 pole low pass (2L)", "LPF 2"},   {"4 pole low pass (4L)", "LPF 4"},   {"2 pole band pass (2B)", "BPF 2"},
    {"4 pole band pass (4B)", "BPF 4"},  {"2 pole high pass (2H)", "HPF 2"},  {"4 pole high pass (4H)", "HPF 4"},
    {"2 pole peak (2P)", "PK 2"},        {"1N + 2P", "1N2P"},                 {"2N + 2P (8ve)", "2N2P"},
    {"2N + 2L (8ve)", "2N2L"},           {"2N + 1H + 1L (8ve)", "2N1H1L"},    {"2P + 2N (8ve)", "2P2N"},
    {"2H + 2N (8ve)", "2H2N"},           {"1H + 1L + 2N (8ve)", "1H1L2N"},    {"2N + 2P + 2N (8ve)", "2N2P2N"},
    {"2N", "NCH 2"},                     {"4N", "NCH 4"},                     {"2N + 2L", "2N2L"},
    {"2H + 2N", "2H2N"},                 {"1H + 2N + 1L (8ve)", "1H2N1L"},    {"2N + 2N (+8ve)", "2N2N+"},
    {"2N + 2N (-8ve)", "2N2N-"},
};

TEST_F(ParameterConvertorTest, FilterModeNamesEveryModeAndReadsEveryLongNameBack)
{
    // Each count has to match its array, because it sets both the loop limit and the spacing of
    // the values.
    const struct
    {
        bool fat;
        const ModeName* names;
        int count;
    } lists[] = {{true, kFat, 10}, {false, kClean, 22}};
    for (const auto& list : lists) {
        // The first mode sits at 0 and the last at 1, so there is one step fewer than there are
        // modes.
        const float last = static_cast<float>(list.count - 1);
        for (int i = 0; i < list.count; ++i) {
            const float x = static_cast<float>(i) / last;
            SCOPED_TRACE(testing::Message() << (list.fat ? "fat " : "clean ") << i);
            EXPECT_STREQ(list.names[i].longName, PC::ConvertFilterMode(list.fat, x, kNoPrefix, false).Buffer());
            EXPECT_STREQ(list.names[i].shortName, PC::ConvertFilterMode(list.fat, x, kNoPrefix, true).Buffer());
            // Just inside the neighbouring rounding boundaries.
            EXPECT_STREQ(list.names[i].longName,
                         PC::ConvertFilterMode(list.fat, (i - 0.49f) / last, kNoPrefix, false).Buffer());
            // 0.49 of a step above the mode's own value must still round back to it. With 0.5 the
            // result would hang on float rounding.
            EXPECT_STREQ(list.names[i].longName,
                         PC::ConvertFilterMode(list.fat, (i + 0.49f) / last, kNoPrefix, false).Buffer());
            const VString typed = PC::ConvertFilterMode(list.fat, x, kNoPrefix, false);
            // The long name goes through Prepare and the parser and has to give the same step. In
            // the clean list neighbours are 1/21 apart, far more than the tolerance.
            EXPECT_NEAR(x, PC::ConvertFilterMode(list.fat, Prepare(typed)), 1e-6f) << typed.Buffer();
        }
        // Four tenths of a step short of the list's count rounds to one past the last mode. The
        // answer is an empty text, and the prefix is dropped with it.
        EXPECT_STREQ("", PC::ConvertFilterMode(list.fat, (list.count - 0.4f) / last, VString("M: "), false).Buffer());
        EXPECT_STREQ("", PC::ConvertFilterMode(list.fat, -1.6f / last, VString("M: "), false).Buffer());
    }
    EXPECT_STREQ("2N + 2N (-8ve)", PC::ConvertFilterMode(false, 1.0f, kNoPrefix, false).Buffer());
    EXPECT_STREQ("Mode: 4 pole peak (4P)", PC::ConvertFilterMode(true, 1.0f, VString("Mode: "), false).Buffer());
}

TEST_F(ParameterConvertorTest, FilterModeParserTriesLongerCodesFirst)
{
    // Both parsers recognise the code inside the text, but the position they return depends on the
    // list: "2 pole notch (2n)" is row 15 of 21 for clean and row 6 of 9 for fat.
    const auto clean = [](const VString& t) { return PC::ConvertFilterMode(false, t); };
    const auto fat = [](const VString& t) { return PC::ConvertFilterMode(true, t); };
    // "2n+2l(8ve)" contains "2n+2l", which contains "2n", and each is a mode of its own: rows 9,
    // 17 and 15. Trying a short code first would hide the longer ones. Short names and unknown
    // text fall back to 0, the first mode.
    ExpectParses("clean mode", clean,
                 {{"2n+2l(8ve)", 9.0f / 21.0f, 1e-6f},
                  {"2n+2l", 17.0f / 21.0f, 1e-6f},
                  {"2 pole notch (2n)", 15.0f / 21.0f, 1e-6f},
                  {"2N + 2P + 2N (8ve)", 14.0f / 21.0f, 1e-6f},
                  {"1n+2p", 7.0f / 21.0f, 1e-6f},
                  {"2h+2n", 18.0f / 21.0f, 1e-6f},
                  {"4l", 1.0f / 21.0f, 1e-6f},
                  {"lpf 4", 0.0f, 0.0f},
                  {"2n2l", 0.0f, 0.0f},
                  {"nonsense", 0.0f, 0.0f},
                  {"", 0.0f, 0.0f}});
    // Short names are not read here either: "nch 2" gives 0 although the fat list has that notch
    // at row 6.
    ExpectParses("fat mode", fat,
                 {{"2 pole notch (2n)", 6.0f / 9.0f, 1e-6f},
                  {"4P", 1.0f, 0.0f},
                  {"2b", 4.0f / 9.0f, 1e-6f},
                  {"nch 2", 0.0f, 0.0f}});
}

// --- Parsers ---------------------------------------------------------------

TEST_F(ParameterConvertorTest, PitchReadsKeyNamesAndSnapsFrequenciesToKeys)
{
    // A text ending in Hz is taken as a frequency and moved to the nearest key: 450 Hz is about
    // 0.4 semitones above 440 and stays at key 69. Without the unit it is a key name or a key
    // number, and a number past 127 is held at the top.
    ExpectParses("pitch", [](const VString& t) { return PC::ConvertOscillatorPitch(t); },
                 {{"440hz", 69.0f / 127.0f, 1e-6f},
                  {"440 Hz", 69.0f / 127.0f, 1e-6f},
                  {"329.63 Hz", 64.0f / 127.0f, 1e-6f},
                  {"450hz", 69.0f / 127.0f, 1e-6f},
                  {"E 3", 64.0f / 127.0f, 1e-6f},
                  {"c#-1", 13.0f / 127.0f, 1e-6f},
                  {"G 8", 1.0f, 0.0f},
                  {"60", 60.0f / 127.0f, 1e-6f},
                  {"200", 1.0f, 0.0f}});
    // The key's name is read back, not the number: the value is always a whole key.
    for (int key = 0; key < 128; ++key) {
        const float x = static_cast<float>(key) / 127.0f;
        const VString shown = PC::ConvertOscillatorPitch(x, true, kNoPrefix);
        const std::string text(shown.Buffer());
        // Cuts out what stands between the brackets, so "A 3 (440.00 Hz)" yields "440.00 Hz" and
        // the key name cannot help the parser.
        const std::string frequency = text.substr(text.find('(') + 1, text.find(')') - text.find('(') - 1);
        // Keys are 1/127 apart, about 0.008, so a neighbouring key would fail this tolerance.
        EXPECT_NEAR(x, PC::ConvertOscillatorPitch(Prepare(frequency.c_str())), 1e-6f) << frequency;
    }
    // Below any key the frequency names no key; the value is what "--" reads as.
    const float none = VMIDIConvert::KeyNameToNormalisedFloat("--");
    // 1 Hz lies below key 0, which is 8.18 Hz, and the next check lies far above key 127. Both
    // must give the same value as the placeholder name.
    EXPECT_EQ(none, PC::ConvertOscillatorPitch(Prepare("1hz")));
    EXPECT_EQ(none, PC::ConvertOscillatorPitch(Prepare("1e30hz")));
}

TEST_F(ParameterConvertorTest, OscillatorParsers)
{
    // Adds 100 and divides by 200: 50 cents give 0.75. Text without a number counts as 0 cents and
    // lands in the middle, not at 0.
    ExpectParses("fine tune", [](const VString& t) { return PC::ConvertOscillatorFineTune(t); },
                 {{"+0 cents", 0.5f, 1e-6f},
                  {"-100 cents", 0.0f, 0.0f},
                  {"50 cents", 0.75f, 1e-6f},
                  {"+100", 1.0f, 0.0f},
                  {"500", 1.0f, 0.0f},
                  {"-500", 0.0f, 0.0f},
                  {"abc", 0.5f, 1e-6f}});
    // The number comes first and its sign is dropped: "-5" is partial 5, so (5 - 1) / 8 = 0.5. The
    // last row is the lowest 32-bit integer, whose positive counterpart does not fit an int; it
    // still has to end at the top.
    ExpectParses("peak", [](const VString& t) { return PC::ConvertOscillatorPeak(t); },
                 {{"3", 0.25f, 0.0f},
                  {"partial 3", 0.0f, 0.0f},
                  {"-5", 0.5f, 0.0f},
                  {"9", 1.0f, 0.0f},
                  {"12", 1.0f, 0.0f},
                  {"0", 0.0f, 0.0f},
                  {"-2147483648", 1.0f, 0.0f}});
    // The formatter's own text starts with a word, so no number is read and the first partial
    // results. For this reason the peak has no entry in the round-trip table below.
    EXPECT_STREQ("partial 1", PC::ConvertOscillatorPeak(PC::ConvertOscillatorPeak(Prepare("partial3")), kNoPrefix)
                                  .Buffer());
    // The inverse of the square law: -2 / -8 is 0.25, its root is 0.5, and 1 - 0.5 gives 0.5.
    // Positive entries go to the top and those below -8 to the bottom.
    ExpectParses("roll-off", [](const VString& t) { return PC::ConvertOscillatorRolloff(t); },
                 {{"-8.00 dB per partial", 0.0f, 1e-6f},
                  {"-2.00 dB per partial", 0.5f, 1e-6f},
                  {"-0.00 dB per partial", 1.0f, 0.0f},
                  {"3", 1.0f, 0.0f},
                  {"-20", 0.0f, 0.0f}});
    // The sign is ignored, so "4" and "-4" both mean 4 / 16 = 0.25.
    ExpectParses("tilt", [](const VString& t) { return PC::ConvertOscillatorTilt(t); },
                 {{"-0.00 dB/8ve", 0.0f, 0.0f},
                  {"-8.00 dB/8ve", 0.5f, 1e-6f},
                  {"-16.00 dB/8ve", 1.0f, 0.0f},
                  {"4", 0.25f, 1e-6f},
                  {"-40", 1.0f, 0.0f}});
    // Reads whole numbers only: 12.9 is cut to 12, and (12 + 100) / 200 is 0.56. The two long
    // numbers exceed 32 bits and must be held at the ends, not wrap round.
    ExpectParses("PWM", [](const VString& t) { return PC::ConvertOscillatorPWM(t); },
                 {{"-100%", 0.0f, 0.0f},
                  {"+000%", 0.5f, 0.0f},
                  {"+050%", 0.75f, 1e-6f},
                  {"50", 0.75f, 1e-6f},
                  {"12.9%", 0.56f, 1e-6f},
                  {"1000", 1.0f, 0.0f},
                  {"99999999999", 1.0f, 0.0f},
                  {"-99999999999", 0.0f, 0.0f}});
    // Semitones divided by 12, held within 0 and 1.
    ExpectParses("sync", [](const VString& t) { return PC::ConvertOscillatorSync(t); },
                 {{"6.00 semitones", 0.5f, 1e-6f}, {"12", 1.0f, 0.0f}, {"24", 1.0f, 0.0f}, {"-3", 0.0f, 0.0f}});
    // Compares the whole text with a few accepted spellings, so "harmonics" is a miss although it
    // begins with one of them. A miss means membrane.
    ExpectParses("harmonic mode", [](const VString& t) { return PC::ConvertOscillatorHarmonicMode(t); },
                 {{"HARMONIC", 1.0f, 0.0f},
                  {"harm", 1.0f, 0.0f},
                  {"h", 1.0f, 0.0f},
                  {"MEMBRANE", 0.0f, 0.0f},
                  {"harmonics", 0.0f, 0.0f},
                  {"", 0.0f, 0.0f}});
    // Passed without Prepare on purpose: the parser does not change the case itself.
    EXPECT_EQ(0.0f, PC::ConvertOscillatorHarmonicMode(VString("Harmonic"))) << "callers lower-case first";
    // Sign dropped, one subtracted, then halved: 2 gives 0.5. Zero and 7 are held at the ends.
    ExpectParses("sub octave", [](const VString& t) { return PC::ConvertSubOctave(t); },
                 {{"-1 octaves", 0.0f, 0.0f},
                  {"-2 octaves", 0.5f, 0.0f},
                  {"-3 octaves", 1.0f, 0.0f},
                  {"2", 0.5f, 0.0f},
                  {"7", 1.0f, 0.0f},
                  {"0", 0.0f, 0.0f}});
}

TEST_F(ParameterConvertorTest, LevelPanAndPercentageParsers)
{
    // The value is the cube root of half the linear gain. 0 dB is a gain of 1, and the cube root
    // of 0.5 is 0.7937; 6.02 dB is a gain of 2 and reaches 1. The infinity text reads as silence.
    ExpectParses("level", [](const VString& t) { return PC::ConvertDB15(t); },
                 {{"0 dB", 0.7937005f, 1e-5f},
                  {"-6 dB", 0.6304587f, 1e-5f},
                  {"6.02dB", 1.0f, 1e-4f},
                  {"+20dB", 1.0f, 1e-4f},
                  {"-1000 dB", 0.0f, 1e-6f},
                  {"-5000", 0.0f, 1e-6f},
                  {"-oo dB", 0.0f, 1e-6f},
                  {"-OO", 0.0f, 1e-6f}});
    // The last letter picks the side and the number is a percentage of it: 30l is 0.5 - 0.15 =
    // 0.35. A letter in front is not recognised and gives the centre, as does a negative amount,
    // which is not taken as the other side.
    ExpectParses("pan", [](const VString& t) { return PC::ConvertPan(t); },
                 {{"30l", 0.35f, 1e-6f},
                  {"30r", 0.65f, 1e-6f},
                  {"30% L", 0.35f, 1e-6f},
                  {"c", 0.5f, 0.0f},
                  {"C", 0.5f, 0.0f},
                  {"l30", 0.5f, 0.0f},
                  {"100l", 0.0f, 0.0f},
                  {"100r", 1.0f, 0.0f},
                  {"500r", 1.0f, 0.0f},
                  {"-50r", 0.5f, 0.0f},
                  {"", 0.5f, 0.0f}});
    // Keeps the fraction, unlike the PWM parser: 12.5 becomes 0.125.
    ExpectParses("percentage", [](const VString& t) { return PC::ConvertPercentage(t); },
                 {{"050%", 0.5f, 1e-6f},
                  {"50", 0.5f, 1e-6f},
                  {"12.5 %", 0.125f, 1e-6f},
                  {"100%", 1.0f, 0.0f},
                  {"250", 1.0f, 0.0f},
                  {"-5", 0.0f, 0.0f},
                  {"", 0.0f, 0.0f}});
    // The words for the two ends are read as well as percentages, since the formatter shows words
    // there.
    ExpectParses("noise width", [](const VString& t) { return PC::ConvertNoiseWidth(t); },
                 {{"Mono", 0.0f, 0.0f},
                  {"Stereo", 1.0f, 0.0f},
                  {"025%", 0.25f, 1e-6f},
                  {"almost mono", 0.0f, 0.0f},
                  {"150", 1.0f, 0.0f}});
}

TEST_F(ParameterConvertorTest, NoiseColourReadsHertzAndKilohertz)
{
    const auto at44 = [](const VString& t) { return PC::ConvertNoiseColour(44100.0f, t); };
    // Subtracts 30, divides by 14970 and takes the fourth root: 1000 Hz gives 0.5045. A number
    // without a unit counts as hertz, and "15 kHz" is multiplied by 1000.
    ExpectParses("colour at 44.1 kHz", at44,
                 {{"30.00 Hz", 0.0f, 0.0f},
                  {"15000.00 Hz", 1.0f, 0.0f},
                  {"15 kHz", 1.0f, 0.0f},
                  {"88.48 Hz", 0.25f, 1e-4f},
                  {"1khz", 0.5045306f, 1e-5f},
                  {"1000", 0.5045306f, 1e-5f},
                  {"10hz", 0.0f, 0.0f}});
    // At this rate the range ends at 10804.5 Hz, so 20000 Hz is held at the top.
    EXPECT_EQ(1.0f, PC::ConvertNoiseColour(22050.0f, Prepare("20000hz")));
    EXPECT_EQ(0.0f, PC::ConvertNoiseColour(0.0f, Prepare("100hz"))) << "no range at all";
    // A sample rate that is not a number gives no usable range either, and the result must still
    // be a plain 0.
    EXPECT_EQ(0.0f, PC::ConvertNoiseColour(NAN, Prepare("100hz")));
}

TEST_F(ParameterConvertorTest, DriveParsers)
{
    // Only the listed words read as bypassed; everything else, even an empty text, switches the
    // stage on. The formatter's own "Bypassed" is not among them and reads as 1, which is why the
    // round trip for this parameter starts at 0.5.
    ExpectParses("bypass", [](const VString& t) { return PC::ConvertBypass(t); },
                 {{"bypass", 0.0f, 0.0f},
                  {"false", 0.0f, 0.0f},
                  {"No", 0.0f, 0.0f},
                  {"n", 0.0f, 0.0f},
                  {"Bypassed", 1.0f, 0.0f},
                  {"Active", 1.0f, 0.0f},
                  {"", 1.0f, 0.0f}});
    // The displayed 23.38 dB was rounded, so it reads back as 0.49993 and not exactly as 0.5.
    ExpectParses("drive", [](const VString& t) { return PC::ConvertDrive(t); },
                 {{"0.00 dB", 0.0f, 0.0f},
                  {"23.38 dB", 0.49993f, 1e-4f},
                  {"50.00 dB", 1.0f, 1e-4f},
                  {"1000 dB", 1.0f, 0.0f},
                  {"-10 dB", 0.0f, 0.0f}});
    // The mode name may stand anywhere in the text, as "my clipper" shows. "op amp" loses its
    // space and lacks the hyphen, so it matches nothing and gives the first mode.
    ExpectParses("drive mode", [](const VString& t) { return PC::ConvertDriveMode(t); },
                 {{"Diode", 0.0f, 0.0f},
                  {"OTA", 0.16666667f, 0.0f},
                  {"Op-amp", 0.33333334f, 0.0f},
                  {"Half rectifier", 0.5f, 0.0f},
                  {"Shredder", 0.6666667f, 0.0f},
                  {"Clipper", 0.8333334f, 0.0f},
                  {"Tannin", 1.0f, 0.0f},
                  {"my clipper", 0.8333334f, 0.0f},
                  {"op amp", 0.0f, 0.0f},
                  {"fuzz", 0.0f, 0.0f}});
    // Every displayed mode reads back to its own value.
    for (int i = 0; i <= 6; ++i) {
        // Modes lie a sixth apart, so the tolerance below cannot accept a neighbour.
        const float x = static_cast<float>(i) / 6.0f;
        EXPECT_NEAR(x, PC::ConvertDriveMode(Prepare(PC::ConvertDriveMode(x, kNoPrefix))), 1e-6f) << i;
    }
    // The parser's results end at 0.0067 and 0.99994 and do not reach 0 or 1, so 100 dB and 24.07
    // dB give the same value.
    ExpectParses("filter drive", [](const VString& t) { return PC::ConvertFilterDrive(t); },
                 {{"24.07 dB", 0.99994f, 1e-5f},
                  {"0 dB", 0.60234f, 1e-5f},
                  {"-0.14 dB", 0.60005f, 1e-4f},
                  {"100 dB", 0.99994f, 1e-5f},
                  {"-1000 dB", 0.0067f, 1e-4f},
                  // Silence as displayed reads as the lowest drive, not as 0 dB.
                  {"-oo dB", 0.0067f, 1e-4f}});
    // The lowest value read, 0.0067, is not zero, yet it is shown as silence again, so the text
    // stays stable when it is typed back.
    EXPECT_STREQ("-oo dB",
                 PC::ConvertFilterDrive(PC::ConvertFilterDrive(Prepare("-oo dB")), kNoPrefix).Buffer());
    // Accepts the whole word or its first letter; "fatter" is neither and falls back to clean.
    ExpectParses("filter type", [](const VString& t) { return PC::ConvertFilterType(t); },
                 {{"FAT", 1.0f, 0.0f}, {"f", 1.0f, 0.0f}, {"CLEAN", 0.0f, 0.0f}, {"fatter", 0.0f, 0.0f}});
}

TEST_F(ParameterConvertorTest, CutoffReadsHertzAndKilohertzWithinTheAudibleRange)
{
    const auto at44 = [](const VString& t) { return PC::ConvertFromFilterCutoff(44100.0f, t); };
    // Octaves from 440 Hz, divided by 12, plus 0.5. Entries below 20 Hz are raised to it, which
    // gives 0.1284, and the top is half the sample rate: 22050 Hz gives 0.9706.
    ExpectParses("cutoff", at44,
                 {{"440.00 Hz", 0.5f, 1e-5f},
                  {"3.52 kHz", 0.75f, 0.005f},
                  {"3520hz", 0.75f, 1e-5f},
                  {"10 Hz", 0.1283807f, 1e-5f},
                  {"20", 0.1283807f, 1e-5f},
                  {"100 kHz", 0.9705943f, 1e-5f}});
    // With so high a rate the 100 kHz are allowed, but they lie 7.8 octaves above 440 Hz, which
    // would give 1.15. The final limit to 1 catches that.
    EXPECT_EQ(1.0f, PC::ConvertFromFilterCutoff(1e6f, Prepare("100khz")));
    // With a sample rate of 0 nothing is left of the frequency range, and the result is 0.
    EXPECT_EQ(0.0f, PC::ConvertFromFilterCutoff(0.0f, Prepare("440hz")));
}

TEST_F(ParameterConvertorTest, EnvelopeParserInvertsEachStagesTimeLaw)
{
    const float amp = 1.0f;
    // The parser's counterpart to the formatter's error text: an unknown stage gives 0.
    EXPECT_EQ(0.0f, PC::ConvertEnvelope(amp, 44100.0f, 3, Prepare("1 secs")));
    EXPECT_NEAR(0.5f, PC::ConvertEnvelope(amp, 44100.0f, 2, Prepare("1.771 secs")), 1e-4f);
    EXPECT_EQ(0.0f, PC::ConvertEnvelope(amp, 44100.0f, 0, Prepare("0.004 secs")));
    EXPECT_EQ(1.0f, PC::ConvertEnvelope(amp, 44100.0f, 1, Prepare("5 secs")));
    EXPECT_EQ(0.0f, PC::ConvertEnvelope(amp, 44100.0f, 1, Prepare("0 secs")));
    // With a factor of 0.05 the longest attack is 0.5 s, so this entry is the top of the range and
    // not a twentieth of it.
    EXPECT_EQ(1.0f, PC::ConvertEnvelope(0.05f, 44100.0f, 0, Prepare("0.5secs")));
    EXPECT_EQ(0.0f, PC::ConvertEnvelope(amp, 44100.0f, 2, Prepare("-1")));
    // The sample rate plays no part.
    EXPECT_EQ(PC::ConvertEnvelope(0.5f, 44100.0f, 2, Prepare("2")), PC::ConvertEnvelope(0.5f, 96000.0f, 2, Prepare("2")));
}

TEST_F(ParameterConvertorTest, RateParsers)
{
    // Counts doublings from 0.25 Hz and divides by 12: 16 Hz is six doublings, so 0.5. Rates
    // outside the range are held at its ends.
    ExpectParses("LFO rate", [](const VString& t) { return PC::ConvertLFORate(false, t); },
                 {{"16.00 Hz", 0.5f, 1e-5f},
                  {"0.25 Hz", 0.0f, 1e-6f},
                  {"0.1hz", 0.0f, 0.0f},
                  {"2000", 1.0f, 0.0f},
                  {"1024.00 Hz", 1.0f, 1e-6f},
                  // Only "Khz" as written is dropped: prepared text keeps its "k".
                  {"1 kHz", 2.0f / 12.0f, 1e-5f}});
    // Six doublings cover the range here, so 2 Hz, three doublings up, is the middle.
    ExpectParses("S&H rate", [](const VString& t) { return PC::ConvertSAndHRate(false, t); },
                 {{"2.00 Hz", 0.5f, 1e-5f}, {"0.25 Hz", 0.0f, 1e-6f}, {"100", 1.0f, 0.0f}, {"16hz", 1.0f, 1e-6f}});
    for (int i = 0; i < Convertor::kNumberOfTempoDivisions; ++i) {
        const float x = static_cast<float>(i) / 38.0f;
        const VString shown = PC::ConvertLFORate(true, x, kNoPrefix);
        EXPECT_NEAR(x, PC::ConvertLFORate(true, Prepare(shown)), 1e-6f) << shown.Buffer();
        // Both rate parameters share the division texts, so the text shown for the LFO must read
        // the same for sample and hold.
        EXPECT_NEAR(x, PC::ConvertSAndHRate(true, Prepare(shown)), 1e-6f) << shown.Buffer();
    }
}

TEST_F(ParameterConvertorTest, SwitchAndRepeaterParsers)
{
    ExpectParses("phase", [](const VString& t) { return PC::ConvertPhase(t); },
                 {{"180 degrees", 0.5f, 1e-6f}, {"90", 0.25f, 1e-6f}, {"720", 1.0f, 0.0f}, {"-5", 0.0f, 0.0f}});
    // A fixed list of words switches to beats; "beat" is not in it and counts as frequency.
    ExpectParses("sync", [](const VString& t) { return PC::ConvertSync(t); },
                 {{"beats", 1.0f, 0.0f},
                  {"true", 1.0f, 0.0f},
                  {"Yes", 1.0f, 0.0f},
                  {"y", 1.0f, 0.0f},
                  {"b", 1.0f, 0.0f},
                  {"Frequency", 0.0f, 0.0f},
                  {"beat", 0.0f, 0.0f}});
    EXPECT_EQ(0.0f, PC::ConvertSync(VString("Beats"))) << "callers lower-case first";
    // The displayed word reads as active here too, so the result above does not come from Prepare.
    EXPECT_EQ(1.0f, PC::ConvertBypass(VString("bypassed")));
    // The parser stops at 110 ms although the formatter reaches 120, so both entries give the root
    // of 100 / 110, 0.95346. 37 ms gives the root of 27 / 110, about 0.4954.
    ExpectParses("repeater rate", [](const VString& t) { return PC::ConvertRepeaterRate(t); },
                 {{"120 msec", 0.95346f, 1e-5f},
                  {"110", 0.95346f, 1e-5f},
                  {"010 msec", 0.0f, 0.0f},
                  {"037 msec", 0.4954337f, 1e-5f},
                  {"5", 0.0f, 0.0f}});
    // Divides by 12. "Off" and its first letter give 0, and so does a negative count.
    ExpectParses("repeater count", [](const VString& t) { return PC::ConvertRepeaterCount(t); },
                 {{"Off", 0.0f, 0.0f},
                  {"o", 0.0f, 0.0f},
                  {"12", 1.0f, 0.0f},
                  {"6", 0.5f, 1e-6f},
                  {"20", 1.0f, 0.0f},
                  {"-3", 0.0f, 0.0f}});
}

// --- Across the board ------------------------------------------------------

// Typed text shown by a formatter reads back to the value within what the
// display resolves (switches: to the same text), over the range the parser
// accepts and away from where the display is flat.
TEST_F(ParameterConvertorTest, DisplayedTextsReadBackToTheirValues)
{
    // One parameter's formatter and parser, and the part of the range in which they invert each
    // other.
    struct RoundTrip
    {
        const char* name;
        std::function<VString(float)> format;
        std::function<float(const VString&)> parse;
        // Both limits are in thousandths and inclusive: 50 to 1000 means 0.05 to 1.0.
        int from;
        int to;
        float tolerance; // 0: the text read back shows the same text
    };
    // The tolerances follow from the steps of the display. Phase shows whole degrees, and 1 / 360
    // is just under 0.0028; a repeater count is at most half of 1/12 away, just under 0.0417.
    // Ranges leave out flat stretches: above 0.95 the roll-off changes by no more than 0.02 dB, so
    // its text cannot tell the values apart.
    const RoundTrip trips[] = {
        {"fine tune", [](float x) { return PC::ConvertOscillatorFineTune(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertOscillatorFineTune(t); }, 0, 1000, 0.0051f},
        {"roll-off", [](float x) { return PC::ConvertOscillatorRolloff(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertOscillatorRolloff(t); }, 0, 950, 0.01f},
        {"tilt", [](float x) { return PC::ConvertOscillatorTilt(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertOscillatorTilt(t); }, 0, 1000, 0.0004f},
        {"PWM", [](float x) { return PC::ConvertOscillatorPWM(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertOscillatorPWM(t); }, 0, 1000, 0.0051f},
        {"sync", [](float x) { return PC::ConvertOscillatorSync(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertOscillatorSync(t); }, 0, 1000, 0.0005f},
        {"harmonic mode", [](float x) { return PC::ConvertOscillatorHarmonicMode(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertOscillatorHarmonicMode(t); }, 0, 1000, 0.0f},
        {"noise colour", [](float x) { return PC::ConvertNoiseColour(x, 44100.0f, kNoPrefix); },
         [](const VString& t) { return PC::ConvertNoiseColour(44100.0f, t); }, 50, 1000, 0.001f},
        {"noise width", [](float x) { return PC::ConvertNoiseWidth(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertNoiseWidth(t); }, 0, 1000, 0.0101f},
        {"drive", [](float x) { return PC::ConvertDrive(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertDrive(t); }, 50, 1000, 0.001f},
        {"filter drive", [](float x) { return PC::ConvertFilterDrive(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertFilterDrive(t); }, 0, 1000, 0.01f},
        {"filter type", [](float x) { return PC::ConvertFilterType(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertFilterType(t); }, 0, 1000, 0.0f},
        // 20 Hz .. 22.05 kHz.
        {"cutoff", [](float x) { return PC::ConvertFilterCutoff(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertFromFilterCutoff(44100.0f, t); }, 129, 970, 0.001f},
        {"attack", [](float x) { return PC::ConvertEnvelope(1.0f, 44100.0f, 0, x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertEnvelope(1.0f, 44100.0f, 0, t); }, 50, 1000, 0.005f},
        {"hold", [](float x) { return PC::ConvertEnvelope(0.5f, 44100.0f, 1, x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertEnvelope(0.5f, 44100.0f, 1, t); }, 100, 1000, 0.005f},
        {"decay", [](float x) { return PC::ConvertEnvelope(0.05f, 44100.0f, 2, x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertEnvelope(0.05f, 44100.0f, 2, t); }, 200, 1000, 0.005f},
        {"LFO rate", [](float x) { return PC::ConvertLFORate(false, x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertLFORate(false, t); }, 0, 1000, 0.003f},
        {"S&H rate", [](float x) { return PC::ConvertSAndHRate(false, x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertSAndHRate(false, t); }, 0, 1000, 0.005f},
        {"phase", [](float x) { return PC::ConvertPhase(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertPhase(t); }, 0, 1000, 0.0028f},
        {"sync switch", [](float x) { return PC::ConvertSync(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertSync(t); }, 0, 1000, 0.0f},
        {"bypass", [](float x) { return PC::ConvertBypass(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertBypass(t); }, 500, 1000, 0.0f},
        {"percentage", [](float x) { return PC::ConvertPercentage(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertPercentage(t); }, 0, 1000, 0.0101f},
        // 1 ms steps, up to the 110 ms the parser accepts.
        {"repeater rate", [](float x) { return PC::ConvertRepeaterRate(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertRepeaterRate(t); }, 300, 953, 0.016f},
        {"repeater count", [](float x) { return PC::ConvertRepeaterCount(x, kNoPrefix); },
         [](const VString& t) { return PC::ConvertRepeaterCount(t); }, 0, 1000, 0.0417f},
    };
    for (const RoundTrip& trip : trips) {
        for (int i = trip.from; i <= trip.to; ++i) {
            const float x = static_cast<float>(i) / 1000.0f;
            const VString shown = trip.format(x);
            const float read = trip.parse(Prepare(shown));
            // With a tolerance of 0 the value itself cannot come back: 0.3 shows MEMBRANE and
            // reads as 0. What must hold is that 0 shows MEMBRANE again.
            if (trip.tolerance > 0.0f)
                EXPECT_NEAR(x, read, trip.tolerance) << trip.name << ": " << shown.Buffer();
            else
                EXPECT_STREQ(shown.Buffer(), trip.format(read).Buffer()) << trip.name << " at " << x;
        }
    }
}

// Whatever is typed, a parser returns a finite value in 0..1.
TEST_F(ParameterConvertorTest, HostileTypedTextGivesFiniteValuesInRange)
{
    // Covers the words for infinity and not-a-number, exponents too large or too small for a
    // double, hexadecimal floats, long digit strings and texts without a number. Several end in a
    // unit or a side letter, so that the parsers' unit handling meets them too.
    const char* const hostile[] = {"nan",         "-nan",   "inf",      "-inf",     "infinity", "1e999", "-1e999",
                                   "1e-999",      "0x1p200", "-0x1p200", "nanhz",    "infhz",    "-infdb", "1e40khz",
                                   "99999999999", "%%%",    "",         "--",       "+",        "e",     ".",
                                   "nansecs",     "infsecs", "infl",     "nanr",     "infmsec",  "9e99cents"};
    // The lambdas fix the other arguments at ordinary values, so the typed text is the only
    // unusual input. Parsers with a mode or stage argument appear once for each choice tested.
    const std::vector<std::pair<const char*, std::function<float(const VString&)>>> parsers = {
        {"pitch", [](const VString& t) { return PC::ConvertOscillatorPitch(t); }},
        {"fine tune", [](const VString& t) { return PC::ConvertOscillatorFineTune(t); }},
        {"peak", [](const VString& t) { return PC::ConvertOscillatorPeak(t); }},
        {"roll-off", [](const VString& t) { return PC::ConvertOscillatorRolloff(t); }},
        {"tilt", [](const VString& t) { return PC::ConvertOscillatorTilt(t); }},
        {"PWM", [](const VString& t) { return PC::ConvertOscillatorPWM(t); }},
        {"sync", [](const VString& t) { return PC::ConvertOscillatorSync(t); }},
        {"harmonic", [](const VString& t) { return PC::ConvertOscillatorHarmonicMode(t); }},
        {"sub octave", [](const VString& t) { return PC::ConvertSubOctave(t); }},
        {"level", [](const VString& t) { return PC::ConvertDB15(t); }},
        {"noise colour", [](const VString& t) { return PC::ConvertNoiseColour(44100.0f, t); }},
        {"noise width", [](const VString& t) { return PC::ConvertNoiseWidth(t); }},
        {"percentage", [](const VString& t) { return PC::ConvertPercentage(t); }},
        {"bypass", [](const VString& t) { return PC::ConvertBypass(t); }},
        {"drive", [](const VString& t) { return PC::ConvertDrive(t); }},
        {"drive mode", [](const VString& t) { return PC::ConvertDriveMode(t); }},
        {"filter drive", [](const VString& t) { return PC::ConvertFilterDrive(t); }},
        {"cutoff", [](const VString& t) { return PC::ConvertFromFilterCutoff(44100.0f, t); }},
        {"filter mode fat", [](const VString& t) { return PC::ConvertFilterMode(true, t); }},
        {"filter mode clean", [](const VString& t) { return PC::ConvertFilterMode(false, t); }},
        {"filter type", [](const VString& t) { return PC::ConvertFilterType(t); }},
        {"pan", [](const VString& t) { return PC::ConvertPan(t); }},
        {"attack", [](const VString& t) { return PC::ConvertEnvelope(1.0f, 44100.0f, 0, t); }},
        {"hold", [](const VString& t) { return PC::ConvertEnvelope(0.05f, 44100.0f, 1, t); }},
        {"decay", [](const VString& t) { return PC::ConvertEnvelope(0.5f, 44100.0f, 2, t); }},
        {"LFO rate", [](const VString& t) { return PC::ConvertLFORate(false, t); }},
        {"LFO division", [](const VString& t) { return PC::ConvertLFORate(true, t); }},
        {"S&H rate", [](const VString& t) { return PC::ConvertSAndHRate(false, t); }},
        {"phase", [](const VString& t) { return PC::ConvertPhase(t); }},
        {"sync switch", [](const VString& t) { return PC::ConvertSync(t); }},
        {"repeater rate", [](const VString& t) { return PC::ConvertRepeaterRate(t); }},
        {"repeater count", [](const VString& t) { return PC::ConvertRepeaterCount(t); }},
    };
    for (const auto& parser : parsers) {
        for (const char* text : hostile) {
            // Passed without Prepare, which would change nothing: the texts are already in lower
            // case and free of white space.
            const float v = parser.second(VString(text));
            EXPECT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << parser.first << " of \"" << text << "\": " << v;
        }
    }
    // The three parsers whose result is used unlimited elsewhere keep to 0..1 too.
    EXPECT_EQ(1.0f, PC::ConvertFromFilterCutoff(1e30f, VString("infhz")));
    // Here the text is ordinary and the sample rate is not a number.
    EXPECT_EQ(0.0f, PC::ConvertFromFilterCutoff(NAN, VString("440hz")));
}

// Values a model never holds still give a text, without undefined
// conversions (the sanitizer build checks the casts).
TEST_F(ParameterConvertorTest, FormattersCopeWithValuesOutsideZeroToOne)
{
    // Not-a-number, both infinities, numbers too large for an int and values just outside the
    // range. Converting the first three groups to an integer is undefined in C++, so a formatter
    // has to limit them before any cast.
    const float odd[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, -1.0f, 2.0f};
    // Not empty, so that the check below can tell a formatted text from a missing one.
    const VString prefix("P: ");
    for (const float x : odd) {
        const VString texts[] = {
            PC::ConvertOscillatorPitch(x, true, prefix),  PC::ConvertOscillatorFineTune(x, prefix),
            PC::ConvertOscillatorPeak(x, prefix),         PC::ConvertOscillatorRolloff(x, prefix),
            PC::ConvertOscillatorShape(x, prefix),        PC::ConvertOscillatorTilt(x, prefix),
            PC::ConvertOscillatorPWM(x, prefix),          PC::ConvertOscillatorSync(x, prefix),
            PC::ConvertOscillatorHarmonicMode(x, prefix), PC::ConvertNoiseColour(x, 44100.0f, prefix),
            PC::ConvertNoiseWidth(x, prefix),             PC::ConvertBypass(x, prefix),
            PC::ConvertDrive(x, prefix),                  PC::ConvertFilterDrive(x, prefix),
            PC::ConvertFilterCutoff(x, prefix),           PC::ConvertFilterType(x, prefix),
            PC::ConvertEnvelope(1.0f, 44100.0f, 2, x, prefix), PC::ConvertLFORate(false, x, prefix),
            PC::ConvertLFORate(true, x, prefix),          PC::ConvertSAndHRate(false, x, prefix),
            PC::ConvertPhase(x, prefix),                  PC::ConvertSync(x, prefix),
            PC::ConvertPercentage(x, prefix),             PC::ConvertRepeaterRate(x, prefix),
            PC::ConvertRepeaterCount(x, prefix)};
        // `rfind` with position 0 looks only at the start of the text, so this asks whether the
        // text begins with the prefix.
        for (const VString& text : texts)
            EXPECT_EQ(0, std::string(text.Buffer()).rfind("P: ", 0)) << x << ": " << text.Buffer();
        // These two have no text outside their lists.
        PC::ConvertDriveMode(x, prefix);
        // The results are dropped, since an empty text is allowed here. The calls just have to
        // complete for these values, once for each list and name form.
        PC::ConvertFilterMode(false, x, prefix, false);
        PC::ConvertFilterMode(true, x, prefix, true);
    }
}

// Texts show '.' and read '.' whatever locale the host has set.
TEST_F(ParameterConvertorTest, NumbersIgnoreTheHostsLocale)
{
    brontel::test::DecimalCommaLocale comma;
    // Skips where the system offers no such locale, since the checks below would then prove
    // nothing.
    if (!comma.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    // A formatter that followed the locale would show "440,00 Hz".
    EXPECT_STREQ("440.00 Hz", PC::ConvertFilterCutoff(0.5f, kNoPrefix).Buffer());
    EXPECT_STREQ("1.771 secs", PC::ConvertEnvelope(1.0f, 44100.0f, 2, 0.5f, kNoPrefix).Buffer());
    EXPECT_NEAR(0.5f, PC::ConvertOscillatorSync(Prepare("6.00 semitones")), 1e-6f);
    // The telling case for reading: a parser that followed the locale would stop at the point,
    // read 12 and give 0.12. In the line before, 6.00 would still read as 6 and pass.
    EXPECT_NEAR(0.125f, PC::ConvertPercentage(Prepare("12.5%")), 1e-6f);
}

} // namespace

} // namespace ParameterConvertorTests_
