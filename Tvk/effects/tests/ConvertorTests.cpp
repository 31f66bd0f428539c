/*
 * Pins down the number conversions between normalised 0..1 values and musical quantities: pitch,
 * velocity, delay, gain, tempo divisions and the graph values a voice uses. Most tests run a table
 * of inputs and worked results, and some compare against a formula written out in the test. The
 * randomised conversions draw from one shared generator, so those tests copy it to learn the next
 * number before the call that consumes it. The last test runs a set of the conversions under an
 * allocation check.
 */
#include "effects/Convertor.h"

#include "model/Step.h"
#include "model/Track.h"

#include "AllocationCounter.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace ConvertorTests_ {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The 39 divisions are numbered 0 to 38 and spread evenly over 0..1, so index 19 is 0.5, which is
// "1 bar".
float Division(int index)
{
    return static_cast<float>(index) / 38.0f;
}

// The next value the shared random source will give, without drawing it.
float PeekWhite()
{
    // Drawing from a copy leaves the shared state alone, so the conversion called next gets this
    // same number.
    Randomiser copy = Convertor::ms_randomiser;
    return copy.GetWhite(0.0f, 1.0f);
}

} // namespace

TEST(ConvertorTest, NormalisedValuesToNumbers)
{
    struct Case
    {
        float x;
        double cents;
        int velocity;
        int preDelay;
        int repeats;
        double pitch;
    };
    // Expected values follow 2x - 1 for cents, 127x truncated for velocity, 1000 times x cubed
    // truncated for the pre-delay, 1 plus 7x truncated for repeats, and 24x rounded less 12 for
    // pitch. At x = 0.75 that is 0.5, 95 (from 95.25), 421 (from 421.875), 6 (from 1 + 5.25) and
    // 6.
    const Case cases[] = {
        {0.0f, -1.0, 0, 0, 1, -12.0},
        {0.25f, -0.5, 31, 15, 2, -6.0},
        {0.5f, 0.0, 63, 125, 4, 0.0},
        {0.75f, 0.5, 95, 421, 6, 6.0},
        {0.9f, 0.8, 114, 728, 7, 10.0},
        {0.99f, 0.98, 125, 970, 7, 12.0},
        {1.0f, 1.0, 127, 1000, 8, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x);
        EXPECT_NEAR(c.cents, Convertor::ConvertNormalisedValueToPitchInCents(c.x), 1e-6);
        EXPECT_EQ(c.velocity, Convertor::ConvertNormalisedValueToVelocity(c.x));
        EXPECT_EQ(c.preDelay, Convertor::ConvertNormalisedValueToPreDelayInMsec(c.x));
        EXPECT_EQ(c.repeats, Convertor::ConvertNormalisedValueToRepeats(c.x));
        // Coarse pitch is a whole number of semitones, so it is compared exactly, while cents
        // carry the rounding of inputs such as 0.9f.
        EXPECT_EQ(c.pitch, Convertor::ConvertNormalisedValueToPitch(c.x));
    }
}

TEST(ConvertorTest, CoarsePitchRoundsHalvesAwayFromZero)
{
    struct Case
    {
        float x;
        double semitones;
    };
    // The notes on the rows give 24x before 12 is subtracted: 1/48 gives 0.5, which rounds to 1
    // and ends at -11. The last row gives 12.25, which rounds to 12 and ends at 0.
    const Case cases[] = {
        {1.0f / 48.0f, -11.0},   // 0.5 goes up
        {3.0f / 48.0f, -10.0},   // 1.5 goes up
        {47.0f / 48.0f, 12.0},   // 23.5 goes up
        {0.02f, -12.0},          // 0.48 goes down
        {-1.0f / 48.0f, -13.0},  // -0.5 goes away from zero, down
        {-0.03f, -13.0},         // -0.72
        {0.5f + 1.0f / 96.0f, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.semitones, Convertor::ConvertNormalisedValueToPitch(c.x)) << "x=" << c.x;
}

TEST(ConvertorTest, VelocityToNormalisedValue)
{
    EXPECT_EQ(0.0f, Convertor::ConvertVelocityToNormalisedValue(0));
    EXPECT_FLOAT_EQ(1.0f, Convertor::ConvertVelocityToNormalisedValue(127));
    EXPECT_FLOAT_EQ(64.0f / 127.0f, Convertor::ConvertVelocityToNormalisedValue(64));
    for (unsigned v = 0; v <= 127; ++v) {
        const float n = Convertor::ConvertVelocityToNormalisedValue(v);
        EXPECT_NEAR(v / 127.0, n, 1e-6) << v;
        // Truncation never gains a step on the way back.
        const int back = Convertor::ConvertNormalisedValueToVelocity(n);
        // The quotient may be rounded slightly down, so that 127 times it falls just short of v
        // and truncates to v - 1. It must not fall further, nor rise above v.
        EXPECT_TRUE(back == static_cast<int>(v) || back == static_cast<int>(v) - 1) << v;
    }
}

TEST(ConvertorTest, TruncatingConversionsAreDefinedForAnyInput)
{
    // In C++ converting NaN or an out-of-range float to int is undefined, so the conversion has to
    // catch these inputs itself: NaN becomes 0 and values too large either way stop at the limits
    // of int.
    EXPECT_EQ(0, Convertor::ConvertNormalisedValueToVelocity(kNaN));
    EXPECT_EQ(std::numeric_limits<int>::max(), Convertor::ConvertNormalisedValueToVelocity(kInf));
    EXPECT_EQ(std::numeric_limits<int>::min(), Convertor::ConvertNormalisedValueToVelocity(-1e30f));
    // 127 times -0.5 is -63.5, and negative input is neither limited to 0 nor rounded down to -64.
    EXPECT_EQ(-63, Convertor::ConvertNormalisedValueToVelocity(-0.5f));  // toward zero
    EXPECT_EQ(0, Convertor::ConvertNormalisedValueToPreDelayInMsec(kNaN));
    // The cubic curve turns 1e10 into 1e33, which is finite but far beyond int.
    EXPECT_EQ(std::numeric_limits<int>::max(), Convertor::ConvertNormalisedValueToPreDelayInMsec(1e10f));
    EXPECT_EQ(0, Convertor::ConvertNormalisedValueToRepeats(kNaN));
    // The result stays at the maximum although repeats start from 1, so that 1 must not be added
    // to an int already at its limit.
    EXPECT_EQ(std::numeric_limits<int>::max(), Convertor::ConvertNormalisedValueToRepeats(kInf));
}

TEST(ConvertorTest, MIDIKeyToFrequency)
{
    struct Case
    {
        float key;
        double hz;
    };
    // Equal temperament around key 69 at 440 Hz: 12 keys double or halve the frequency. Fractional
    // and negative keys are valid, so -12 is 81 keys, or 6.75 octaves, below 440 Hz and gives
    // about 4.088 Hz.
    const Case cases[] = {
        {69.0f, 440.0},       {81.0f, 880.0},        {57.0f, 220.0},     {60.0f, 261.6255653},
        {0.0f, 8.1757989},    {127.0f, 12543.85395}, {69.5f, 452.8929841}, {-12.0f, 4.0878994},
    };
    // The tolerance scales with the frequency, about 0.025 Hz at key 127 but under 0.00001 Hz at
    // key -12, so low keys are held as tightly as high ones.
    for (const Case& c : cases)
        EXPECT_NEAR(c.hz, Convertor::ConvertMIDIKeyToFrequency(c.key), c.hz * 2e-6) << "key " << c.key;
    EXPECT_EQ(440.0f, Convertor::ConvertMIDIKeyToFrequency(69.0f));
}

TEST(ConvertorTest, GainToAmplitude)
{
    // The base gain is the one with amplitude 1. By the law 2 times g cubed used below, it lies
    // near 0.794.
    EXPECT_FLOAT_EQ(1.0f, Convertor::ConvertGainToAmpScaling(Convertor::kConvertorGainBase));
    const float gains[] = {0.0f, 0.1f, 0.5f, 0.9f, 1.0f};
    for (float g : gains)
        EXPECT_FLOAT_EQ(2.0f * g * g * g, Convertor::ConvertGainToAmpScaling(g)) << g;
    // These inputs and their cubes are exact in binary, so the results must match to the last bit:
    // 0.5 gives 2 * 0.125 = 0.25.
    EXPECT_EQ(2.0f, Convertor::ConvertGainToAmpScaling(1.0f));
    EXPECT_EQ(0.25f, Convertor::ConvertGainToAmpScaling(0.5f));
    EXPECT_EQ(0.0f, Convertor::ConvertGainToAmpScaling(0.0f));
}

TEST(ConvertorTest, TempoDivisionsToRates)
{
    struct Case
    {
        float tempo;
        int index;
        double hz;
    };
    // A bar has four quarter notes, so 120 BPM is 2 Hz for 1/4 bar. Each halving of the length
    // doubles the rate, which makes 1/16 bar 8 Hz.
    const Case cases[] = {
        {120.0f, 31, 8.0},              // 1/16 bar
        {120.0f, 30, 16.0 / 3.0},       // 1/16 bar (dotted)
        {120.0f, 32, 12.0},             // 1/16 bar (triplet)
        {120.0f, 25, 2.0},              // 1/4 bar: one cycle per quarter note
        {60.0f, 19, 0.25},              // 1 bar
        {120.0f, 1, 2.0 / 256.0},       // 64 bars
        {120.0f, 0, 2.0 / 256.0 * 2.0 / 3.0},
        {120.0f, 38, 48.0},             // 1/64 bar (triplet)
        {90.0f, 28, 3.0},               // 1/8 bar
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.hz, Convertor::ConvertTempoAndDivisionToRateInHertz(c.tempo, Division(c.index)),
                    c.hz * 1e-6)
            << c.tempo << " BPM, division " << c.index;

    for (int i = 0; i < 39; ++i) {
        // A dotted note lasts 1.5 times as long, so its rate is 2/3; a triplet lasts 2/3 as long,
        // so its rate is 1.5.
        const double form[3] = {2.0 / 3.0, 1.0, 1.5};
        // The integer division i / 3 picks the length and i % 3 the form. For i = 31 that is 2^(10
        // - 8) = 4 times the beat rate with form 1; i = 25 gives 2^0, one cycle per beat.
        const double expected = 133.0 / 60.0 * std::ldexp(1.0, i / 3 - 8) * form[i % 3];
        EXPECT_NEAR(expected, Convertor::ConvertTempoAndDivisionToRateInHertz(133.0f, Division(i)),
                    expected * 1e-6)
            << i;
    }
}

TEST(ConvertorTest, DivisionValuesOutsideTheTable)
{
    // trunc(38 x + 0.5) outside 0..38 has no rate and no name.
    const float outside[] = {1.05f, 1.02f, -0.05f, 2.0f, kNaN, kInf, -kInf, 1e30f};
    for (float d : outside) {
        EXPECT_EQ(0.0f, Convertor::ConvertTempoAndDivisionToRateInHertz(120.0f, d)) << d;
        VString name;
        Convertor::ConvertTempoDivisionToString(d, name);
        EXPECT_STREQ("ERROR!", name.Buffer()) << d;
    }
    // Just below 0 still truncates to the first division.
    VString name;
    // 38 * -0.02 + 0.5 is -0.26, and truncation toward zero makes it index 0.
    Convertor::ConvertTempoDivisionToString(-0.02f, name);
    EXPECT_STREQ("64 bars (dotted)", name.Buffer());
    EXPECT_GT(Convertor::ConvertTempoAndDivisionToRateInHertz(120.0f, -0.02f), 0.0f);
}

TEST(ConvertorTest, DivisionNamesAndBack)
{
    // In groups of three, dotted, plain and triplet, from the longest division to the shortest.
    const char* const expected[39] = {
        "64 bars (dotted)",  "64 bars",  "64 bars (triplet)",  "32 bars (dotted)",  "32 bars",
        "32 bars (triplet)", "16 bars (dotted)", "16 bars", "16 bars (triplet)", "8 bars (dotted)",
        "8 bars",            "8 bars (triplet)", "4 bars (dotted)", "4 bars", "4 bars (triplet)",
        "2 bars (dotted)",   "2 bars",   "2 bars (triplet)",   "1 bar (dotted)",    "1 bar",
        "1 bar (triplet)",   "1/2 bar (dotted)", "1/2 bar", "1/2 bar (triplet)", "1/4 bar (dotted)",
        "1/4 bar",           "1/4 bar (triplet)", "1/8 bar (dotted)", "1/8 bar", "1/8 bar (triplet)",
        "1/16 bar (dotted)", "1/16 bar", "1/16 bar (triplet)", "1/32 bar (dotted)", "1/32 bar",
        "1/32 bar (triplet)", "1/64 bar (dotted)", "1/64 bar", "1/64 bar (triplet)",
    };
    for (int i = 0; i < 39; ++i) {
        VString name;
        Convertor::ConvertTempoDivisionToString(Division(i), name);
        EXPECT_STREQ(expected[i], name.Buffer()) << i;
        // Slightly off the exact value still names the same division.
        Convertor::ConvertTempoDivisionToString(Division(i) + 0.01f, name);
        // An offset of 0.01 moves the scaled value by 0.38, less than the 0.5 needed to reach the
        // next index.
        EXPECT_STREQ(expected[i], name.Buffer()) << i;
        // Exact equality holds because the parser has to return index / 38 for the name it
        // recognised, not a nearby value.
        EXPECT_EQ(Division(i), Convertor::ConvertTempoDivisionAsStringToFloat(VString(expected[i]))) << i;
    }
}

TEST(ConvertorTest, DivisionsFromTypedText)
{
    struct Case
    {
        const char* text;
        int index;
    };
    // Typed text may vary in case and spacing, leave out "bar" or the brackets, and shorten dotted
    // and triplet to D and T. Text without a known division falls back to index 0. A bare "1"
    // means one bar, yet the 1 in "1/64" must not be taken for it, nor the 2 in "32 bars" for two
    // bars.
    const Case cases[] = {
        {"garbage", 0},
        {"", 0},
        {"1/8 bar (triplet)", 29},
        {"1/16T", 32},
        {"1/16t", 32},
        {"1/16 bar triplet", 32},
        {"1/4 dotted", 24},
        {"1/4D", 24},
        {" 1 / 2 bar ", 22},
        {"8 BARS", 10},
        {"4 bars (triplet)", 14},
        {"32 bars dotted", 3},
        {"1", 19},
        {"1/64", 37},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Division(c.index), Convertor::ConvertTempoDivisionAsStringToFloat(VString(c.text)))
            << "\"" << c.text << "\"";
}

TEST(ConvertorTest, ReplaceStringReplacesOnlyTheFirstOccurrence)
{
    struct Case
    {
        const char* text;
        const char* what;
        const char* with;
        const char* expected;
    };
    // An empty search text leaves the string as it is. std::string::find reports a match at
    // position 0 for it, so without a check of its own the replacement would be put in front and
    // give "xabc".
    const Case cases[] = {
        {"2 bars 2 bars", "bars", "x", "2 x 2 bars"},
        {"1/4 bar", "bars", "x", "1/4 bar"},
        {"abc", "abc", "", ""},
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceString(text, c.what, c.with);
        EXPECT_EQ(c.expected, text) << c.text << " / " << c.what;
    }
}

TEST(ConvertorTest, CompressedVariant)
{
    struct Case
    {
        float value, amount, target, expected;
    };
    // The strength is |2 * amount - 1|, and 0.5 is neutral. Above 0.5 the value moves toward the
    // target: 0.2 with amount 0.75 covers half of the 0.8 to 1 and gives 0.6. Below 0.5 it moves
    // toward 1 - target. For target 0.5 that would be the same point, so the value is pushed away
    // from it instead: 0.7 + 0.2 * 0.5 = 0.8.
    const Case cases[] = {
        {0.3f, 0.5f, 1.0f, 0.3f},       // neutral
        {1.7f, 0.5f, 1.0f, 1.7f},       // neutral leaves even an out-of-range value
        {0.2f, 0.75f, 1.0f, 0.6f},      // halfway toward the target
        {0.2f, 1.0f, 1.0f, 1.0f},       // all the way
        {0.8f, 0.75f, 0.0f, 0.4f},
        {0.6f, 0.25f, 1.0f, 0.3f},      // toward 1 - target = 0
        {0.6f, 0.0f, 1.0f, 0.0f},
        {0.6f, 0.25f, 0.2f, 0.7f},      // toward 1 - target = 0.8
        {0.7f, 0.25f, 0.5f, 0.8f},      // away from 0.5
        {0.3f, 0.25f, 0.5f, 0.2f},
        {0.9f, 0.0f, 0.5f, 1.0f},       // limited to 0..1
        {0.1f, 0.0f, 0.5f, 0.0f},
        {0.4f, 0.5000005f, 1.0f, 0.4f}, // within 1e-6 of neutral
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected,
                    Convertor::ConvertNormalisedGraphValueToCompressedVariant(c.value, c.amount, c.target),
                    1e-6f)
            << c.value << " " << c.amount << " " << c.target;
}

TEST(ConvertorTest, RandomisedVariantDrawsOnceExceptWhenNeutral)
{
    // The generator's state tells whether a number was drawn, which the returned value alone
    // cannot show.
    const uint32_t state = Convertor::ms_randomiser.m_state;
    EXPECT_EQ(0.3f, Convertor::ConvertNormalisedGraphValueToRandomisedVariant(0.3f, 0.5f));
    // An amount this close to 0.5 counts as neutral: the value comes back unchanged and no number
    // is used up.
    EXPECT_EQ(0.3f, Convertor::ConvertNormalisedGraphValueToRandomisedVariant(0.3f, 0.5000004f));
    EXPECT_EQ(state, Convertor::ms_randomiser.m_state) << "a neutral amount drew a number";

    struct Case
    {
        float value, amount;
    };
    // The amounts lie on both sides of 0.5, and the last two rows start near an end of the range
    // so that the limit at 0 or 1 comes into play.
    const Case cases[] = {{0.3f, 1.0f}, {0.3f, 0.75f}, {0.3f, 0.0f}, {0.6f, 0.1f}, {0.9f, 1.0f}, {0.05f, 0.0f}};
    for (int round = 0; round < 50; ++round) {
        for (const Case& c : cases) {
            // The peek has to come before the call, which moves the shared generator on.
            const float w = PeekWhite();
            const float d = 2.0f * c.amount - 1.0f;
            // The amount sets the direction and the reach, the random number how far to go. With
            // value 0.3, amount 0.75 and w = 0.4, d is 0.5 and the result is 0.3 + 0.5 * 0.4 =
            // 0.5.
            float expected = d > 0.0f ? c.value + std::fabs(d) * w : c.value - std::fabs(d) * w;
            expected = std::min(1.0f, std::max(0.0f, expected));
            const uint32_t before = Convertor::ms_randomiser.m_state;
            const float got = Convertor::ConvertNormalisedGraphValueToRandomisedVariant(c.value, c.amount);
            // A changed state shows that a number was drawn; the match with w below shows that it
            // was the next one.
            EXPECT_NE(before, Convertor::ms_randomiser.m_state);
            ASSERT_NEAR(expected, got, 1e-6f) << c.value << " " << c.amount;
            ASSERT_GE(got, 0.0f);
            ASSERT_LE(got, 1.0f);
            // The variation is one-sided: amounts above 0.5 never lower the value, and those below
            // never raise it.
            if (d > 0.0f)
                ASSERT_GE(got, c.value);
            else
                ASSERT_LE(got, c.value);
        }
    }
}

TEST(ConvertorTest, GraphValueAsTheVoiceUsesIt)
{
    Step step;
    step.SetGraphStatus(Step::e_velocity, 0.3f);
    Track track;

    // Without a step the result is the middle value 0.5; without a track the step's own value
    // passes through unprocessed.
    EXPECT_EQ(0.5f, Convertor::ConvertGraphValueToSynthesisVariant(nullptr, &track, Step::e_velocity, false));
    EXPECT_EQ(0.3f, Convertor::ConvertGraphValueToSynthesisVariant(&step, nullptr, Step::e_velocity, false));

    const uint32_t state = Convertor::ms_randomiser.m_state;
    // A new track has neutral scale, compression and randomisation, so the step's value comes out
    // and the generator stands still.
    EXPECT_FLOAT_EQ(0.3f, Convertor::ConvertGraphValueToSynthesisVariant(&step, &track, Step::e_velocity, false));
    EXPECT_EQ(state, Convertor::ms_randomiser.m_state) << "neutral amounts drew a number";

    // Scale, then compression toward the target 1.
    track.SetScaleAmount(0.75f, Step::e_velocity);       // 0.3 - 1 + 1.5 = 0.8
    track.SetCompressionAmount(0.75f, Step::e_velocity); // 0.8 + 0.2 * 0.5 = 0.9
    EXPECT_NEAR(0.9f, Convertor::ConvertGraphValueToSynthesisVariant(&step, &track, Step::e_velocity, true), 1e-6f);

    // Scale 1 takes the value to 1 before compression, which then pulls it down.
    track.SetScaleAmount(1.0f, Step::e_velocity);
    track.SetCompressionAmount(0.5f, Step::e_velocity);
    // Neutral compression leaves the scaled value visible: 0.3 + 1 = 1.3, limited to 1.
    EXPECT_EQ(1.0f, Convertor::ConvertGraphValueToSynthesisVariant(&step, &track, Step::e_velocity, false));
    track.SetCompressionAmount(0.25f, Step::e_velocity);  // 1 - 1 * 0.5
    // This also shows that the limit comes before compression: 1.3 pulled halfway toward 0 would
    // give 0.65.
    EXPECT_NEAR(0.5f, Convertor::ConvertGraphValueToSynthesisVariant(&step, &track, Step::e_velocity, false), 1e-6f);

    // Scale 0 lowers by 1.
    track.SetScaleAmount(0.0f, Step::e_velocity);
    track.SetCompressionAmount(0.5f, Step::e_velocity);
    // 0.3 - 1 = -0.7, limited to 0.
    EXPECT_EQ(0.0f, Convertor::ConvertGraphValueToSynthesisVariant(&step, &track, Step::e_velocity, false));

    // Randomisation last, from the shared source.
    track.SetScaleAmount(0.5f, Step::e_velocity);
    track.SetRandomisationAmount(1.0f, Step::e_velocity);
    const float w = PeekWhite();
    // Scale and compression are neutral again, and full randomisation adds the whole of w to 0.3.
    EXPECT_NEAR(std::min(1.0f, 0.3f + w),
                Convertor::ConvertGraphValueToSynthesisVariant(&step, &track, Step::e_velocity, false), 1e-6f);

    // Each graph item has its own amounts.
    step.SetGraphStatus(Step::e_probability, 0.4f);
    // Velocity's randomisation is still at 1 here, so a plain 0.4 shows that the amounts are
    // looked up per graph item.
    EXPECT_FLOAT_EQ(0.4f, Convertor::ConvertGraphValueToSynthesisVariant(&step, &track, Step::e_probability, false));
}

TEST(ConvertorTest, AudioThreadConversionsAllocateNothing)
{
    Step step;
    Track track;
    // Amounts away from 0.5 make the loop go through the randomising and compressing branches
    // rather than the neutral shortcuts.
    track.SetRandomisationAmount(0.8f, Step::e_repeats);
    track.SetCompressionAmount(0.3f, Step::e_repeats);
    float sink = 0.0f;
    EXPECT_NO_ALLOCATION({
        for (int k = 0; k < 100; ++k) {
            const float x = static_cast<float>(k) * 0.01f;
            sink += static_cast<float>(Convertor::ConvertNormalisedValueToVelocity(x));
            sink += Convertor::ConvertVelocityToNormalisedValue(static_cast<unsigned>(k));
            sink += Convertor::ConvertMIDIKeyToFrequency(static_cast<float>(k));
            sink += static_cast<float>(Convertor::ConvertNormalisedValueToRepeats(x));
            sink += static_cast<float>(Convertor::ConvertNormalisedValueToPitch(x));
            sink += Convertor::ConvertGainToAmpScaling(x);
            sink += Convertor::ConvertTempoAndDivisionToRateInHertz(120.0f, x);
            sink += Convertor::ConvertGraphValueToSynthesisVariant(&step, &track, Step::e_repeats, false);
        }
    });
    // Using the sum keeps the calls from being optimised away, and one NaN or infinite result
    // would carry through to it.
    EXPECT_TRUE(std::isfinite(sink));
}

} // namespace ConvertorTests_
