/*
 * Tests the text layer that converters build on: writing numbers with f2s and freq2s, reading them
 * with NextConvertFromTextSI and ConvertFromTextExpression, and the fixed-size string and copy
 * routines underneath. Writing is checked for rounding, buffer limits and values too large for a
 * 64-bit integer. Reading is checked for suffixes, exponents, operators applied left to right, and
 * overflow that could produce NaN. Further tests use exactly sized buffers and allocation checks,
 * so both the results and the use of memory are covered.
 */
#include "ConvertTestSupport.h"

#include "AllocationCounter.h"
#include "VDSP/VDSPStrncpy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ConvertNumberTextTests_ {

using namespace converttest;
using VDSP::ConvertFromTextExpression;
using VDSP::f2s;
using VDSP::freq2s;
using VDSP::NextConvertFromTextSI;
using VDSP::StringFixed;

namespace {

// Calls f2s on a buffer filled with '#' and returns the text, or a message in angle brackets that
// matches no expected text when a buffer rule is broken. len must be from 0 to 80, and below 80 to
// leave guard bytes behind the part f2s may use. returned, if given, receives the count even when
// a check fails.
std::string F2s(double value, int decimals, bool plus = false, int len = 64, int* returned = nullptr)
{
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    const int n = f2s(buffer, len, value, decimals, plus);
    if (returned != nullptr)
        *returned = n;
    for (int i = len; i < static_cast<int>(sizeof buffer); ++i)
        if (buffer[i] != '#')
            return "<wrote past the buffer>";
    if (len < 1)
        return buffer[0] == '#' ? std::string() : "<wrote into an empty buffer>";
    // The terminator is looked for first because strlen would run on past the buffer without one.
    if (std::memchr(buffer, 0, static_cast<size_t>(len)) == nullptr)
        return "<no terminator>";
    if (static_cast<int>(std::strlen(buffer)) != n)
        return "<length differs from the returned count>";
    return buffer;
}

struct F2sCase
{
    double value;
    int decimals;
    bool plus;
    const char* text;
};

TEST(ConvertNumberText, F2sWritesFixedDecimals)
{
    // Rounding adds one half and goes down: -0.004 with two decimals becomes -0.4 + 0.5, hence 0,
    // and the minus sign disappears with it. Decimals are limited to 0 through 16, so 20 writes
    // sixteen and -3 writes none. The plus flag affects zero and positive numbers but leaves
    // negative ones alone.
    const F2sCase cases[] = {
        {3.14159, 2, false, "3.14"},
        {2.5, 0, false, "3"},
        {-2.5, 0, false, "-2"}, // halves go up, towards plus infinity
        {-0.004, 2, false, "0.00"},
        {-0.004, 2, true, "+0.00"},
        {7, 0, true, "+7"},
        {1, 20, false, "1.0000000000000000"},
        {0.05, 2, false, "0.05"},
        {0.5, 0, false, "1"},
        {2.5, 2, false, "2.50"},
        {-12, 3, false, "-12.000"},
        {123456789012.0, 0, false, "123456789012"},
        {0.0001, -3, false, "0"},
        {-1234.5678, 3, true, "-1234.568"},
    };
    for (const F2sCase& c : cases)
        EXPECT_EQ(c.text, F2s(c.value, c.decimals, c.plus)) << c.value << " with " << c.decimals;
}

TEST(ConvertNumberText, F2sLimitsTextToItsBuffer)
{
    int n = -1;
    // A number may use at most len - 2 characters. "123" needs three where four bytes allow two,
    // so the overflow word replaces it and is itself cut to len - 1 characters. Showing "12" would
    // be a wrong number, while "+bi" cannot be mistaken for one.
    EXPECT_EQ("+bi", F2s(123, 0, false, 4, &n));
    EXPECT_EQ(3, n);
    EXPECT_EQ("", F2s(123, 0, false, 1, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ("", F2s(123, 0, false, 0, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ("12", F2s(12, 0, false, 4, &n)); // two characters fit into len - 2
    EXPECT_EQ("-big", F2s(-123, 0, false, 5, &n));
    // The buffer length never lets more than 64 characters through.
    char wide[200];
    std::memset(wide, '#', sizeof wide);
    EXPECT_EQ(4, f2s(wide, 200, 1e300, 2, false));
    EXPECT_STREQ("+big", wide);
}

TEST(ConvertNumberText, F2sWritesFixedTextsForValuesBeyondIntegers)
{
    EXPECT_EQ("nan", F2s(kNaN, 2));
    EXPECT_EQ("nan", F2s(-kNaN, 0, true));
    EXPECT_EQ("+big", F2s(kInf, 2));
    EXPECT_EQ("-big", F2s(-kInf, 2));
    EXPECT_EQ("+big", F2s(1e30, 0));
    EXPECT_EQ("-big", F2s(-1e30, 0));
    // The limit applies to the scaled number, so a small value with many decimals can exceed it
    // too.
    EXPECT_EQ("+big", F2s(1e3, 16)); // 1e19 after scaling
    // 2^63 is one more than the largest signed 64-bit integer, while -2^63 still fits. The last
    // row uses 2^63 - 1024, the largest double below the limit.
    EXPECT_EQ("+big", F2s(9223372036854775808.0, 0));
    EXPECT_EQ("-9223372036854775808", F2s(-9223372036854775808.0, 0));
    EXPECT_EQ("9223372036854774784", F2s(9223372036854774784.0, 0));
}

TEST(ConvertNumberText, Freq2sChoosesHertzOrKilohertz)
{
    struct Case
    {
        double hz;
        bool precise;
        bool unit;
        const char* text;
    };
    // Without a unit the number stays in hertz, since a scaled 1.50 would be ambiguous. The kHz
    // test looks at the signed value, so -2000 stays in Hz. The precise row shows the
    // single-precision factor: 1500 * 0.001f is about 1.50000007.
    const Case cases[] = {
        {440, false, true, "440.00 Hz"},
        {1500, false, true, "1.50 kHz"},
        {1500, true, true, "1.50000007 kHz"},
        {1500, false, false, "1500.00"},
        {999.996, false, true, "1000.00 Hz"},
        {-2000, false, true, "-2000.00 Hz"},
        {kInf, false, true, "+big kHz"},
        {kNaN, false, true, "nan Hz"},
    };
    for (const Case& c : cases) {
        // The string starts with other text to show that freq2s replaces the contents instead of
        // appending.
        StringFixed<64> s("old text");
        freq2s(s, c.hz, c.precise, c.unit);
        EXPECT_STREQ(c.text, s.Buffer()) << c.hz;
        EXPECT_EQ(static_cast<int>(std::strlen(c.text)), s.Length());
    }
}

TEST(ConvertNumberText, NextNumberReadsSuffixesAndExponents)
{
    struct Case
    {
        const char* text;
        int start;
        float value;
        int end;
    };
    // The last number is the index where reading stopped. Spaces after a number are consumed, so "
    // -3  x" ends at 6, on the x. When no number is found the index stays put, as with "x", so a
    // caller that loops must not rely on progress. Suffix case matters: M is 1e6 and m is 1e-3.
    const Case cases[] = {
        {"1.5e3", 0, 1500.0f, 5},
        {"1.5 e3", 0, 1500.0f, 6},
        {"2k", 0, 2000.0f, 2},
        {"2 k", 0, 2000.0f, 3},
        {"50%", 0, 0.5f, 3},
        {"10ms", 0, 0.01f, 3}, // the s is left for the caller
        {".5", 0, 0.5f, 2},
        {"5.", 0, 5.0f, 2},
        {"5.5.5", 0, 5.5f, 3}, // a second point ends the number
        {"  -3  x", 0, -3.0f, 6},
        {"x", 0, 0.0f, 0},
        {"1M", 0, 1e6f, 2},
        {"1m", 0, 1e-3f, 2},
        {"3u", 0, 3e-6f, 2},
        {"2e-3 ", 0, 0.002f, 5},
        {"4e .5", 0, 4.0f * std::pow(10.0f, 0.5f), 5},
        {"1e", 0, 1.0f, 1},     // no digit after it: not an exponent
        {"2eg", 0, 2.0f, 1},
        {"7*8", 2, 8.0f, 3},
        {"7", 9, 0.0f, 1}, // a start beyond the text stays at its end
    };
    for (const Case& c : cases) {
        int end = -1;
        const float v = NextConvertFromTextSI(c.start, end, c.text);
        EXPECT_FLOAT_EQ(c.value, v) << '"' << c.text << '"';
        EXPECT_EQ(c.end, end) << '"' << c.text << '"';
    }
    int end = -1;
    EXPECT_EQ(0.0f, NextConvertFromTextSI(0, end, static_cast<const char*>(nullptr)));
}

// A number too large for a float with an exponent whose factor underflows
// was infinity times zero, a NaN.
TEST(ConvertNumberText, AHugeNumberWithAVanishingExponentIsNoNaN)
{
    // 1e60 exceeds a float but fits a double, and 1e400 exceeds both. With e-50 the true product
    // 1e10 must survive although each factor alone is out of float range; with e-3000 the result
    // is zero.
    const std::string sixtyZeros(60, '0'), fourHundredZeros(400, '0');
    const struct
    {
        std::string text;
        float value;
    } cases[] = {
        {"1" + sixtyZeros + "e-50", 1e10f},
        {"1" + sixtyZeros + "e-3000", 0.0f},
        {"-1" + sixtyZeros + "e-3000", 0.0f},
        {"1" + fourHundredZeros + "e-3000", 0.0f},
        {"1" + sixtyZeros + "e3", HUGE_VALF},
    };
    for (const auto& c : cases) {
        int end = -1;
        const float v = NextConvertFromTextSI(0, end, c.text.c_str());
        EXPECT_FALSE(std::isnan(v)) << c.text;
        EXPECT_FLOAT_EQ(c.value, v) << c.text;
        EXPECT_EQ(static_cast<int>(c.text.size()), end);
    }
}

TEST(ConvertNumberText, ExpressionsApplyLeftToRight)
{
    struct Case
    {
        const char* text;
        float value;
    };
    // Operators have no precedence, so 1+2*3 is (1 + 2) * 3 = 9. Division by zero is skipped and
    // leaves 3. A t after a number multiplies by 2/3 and a d by 1.5, which is why "6dB" gives 9
    // here and the level converters must cut off their unit first. The d in "90deg" does not
    // count, and an unknown character such as x ends the reading.
    const Case cases[] = {
        {"1k", 1000.0f},        {"1K", 1000.0f},          {"1M", 1000000.0f},   {"1m", 0.001f},
        {"50 %", 0.5f},         {"3/0", 3.0f},            {"2^10", 1024.0f},    {"1/8t", 0.0833333f},
        {" -6", -6.0f},         {"abc", 0.0f},            {"440Hz", 440.0f},    {"90deg", 90.0f},
        {"6dB", 9.0f},          {"1+2*3", 9.0f},          {"1/4d", 0.375f},     {"2 * -3", -6.0f},
        {"*3", 0.0f},           {"1/4", 0.25f},           {"3d", 4.5f},         {"10-4", 6.0f},
        {"2 k * 3", 6000.0f},   {"1/2t note", 1.0f / 3.0f}, {"", 0.0f},         {"5 x 3", 5.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.value, ConvertFromTextExpression(c.text), 1e-6f * (1.0f + std::fabs(c.value)))
            << '"' << c.text << '"';
    EXPECT_EQ(0.0f, ConvertFromTextExpression(static_cast<const char*>(nullptr)));
    EXPECT_EQ(1000.0f, ConvertFromTextExpression(StringFixed<64>("1k")));
}

TEST(ConvertNumberText, GarbageReadsAsNumbersWithoutNaN)
{
    for (const char* text : kGarbage) {
        const float v = ConvertFromTextExpression(text);
        EXPECT_FALSE(std::isnan(v)) << '"' << text << '"';
    }
    // These cases would be zero times infinity and infinity minus infinity, both NaN in plain
    // float arithmetic, so the reader has to turn them into 0. A plain overflow stays infinite.
    EXPECT_EQ(0.0f, ConvertFromTextExpression("0e999"));
    EXPECT_EQ(0.0f, ConvertFromTextExpression("1e39-1e39"));
    EXPECT_EQ(kInf, ConvertFromTextExpression("1e999"));
    EXPECT_EQ(kInf, ConvertFromTextExpression("1Y*1Y*1Y*1Y"));
}

TEST(ConvertNumberText, ReadingStopsAtTheTerminator)
{
    // Text that ends right after an operator, a sign, a point or an exponent
    // letter: the reader must not look past the terminator.
    const char* endings[] = {"5*", "5-", "5e", "5e+", "5e-.", "-", ".", "5d", "5 ", "5\t"};
    for (const char* ending : endings) {
        const size_t n = std::strlen(ending);
        // A heap block of exactly n + 1 bytes has nothing usable behind the terminator, so a
        // memory checker such as AddressSanitizer can report a read beyond it. A string literal
        // may have other readable data right after it.
        char* exact = new char[n + 1];
        std::memcpy(exact, ending, n + 1);
        (void)ConvertFromTextExpression(exact);
        int end = -1;
        (void)NextConvertFromTextSI(0, end, exact);
        EXPECT_LE(end, static_cast<int>(n)) << '"' << ending << '"';
        delete[] exact;
    }
}

TEST(ConvertNumberText, FormattingAndReadingAllocateNothing)
{
    char buffer[64];
    StringFixed<64> s;
    // Buffer and string are set up beforehand, so the checked expressions cover just the
    // formatting and reading calls.
    EXPECT_NO_ALLOCATION(f2s(buffer, 64, 3.14159, 2, false));
    EXPECT_NO_ALLOCATION(freq2s(s, 1500.0, true, true));
    EXPECT_NO_ALLOCATION((void)ConvertFromTextExpression("1/4d + 2k * 3 ^ 2"));
}

// ---------------------------------------------------------------------------
// Fixed strings

TEST(ConvertStringFixed, KeepsAtMost63Characters)
{
    const std::string longText(100, 'x');
    // The size 64 includes the terminator, which leaves 63 characters, and appending to a full
    // string drops the new text.
    StringFixed<64> s(longText.c_str());
    EXPECT_EQ(63, s.Length());
    EXPECT_EQ(std::string(63, 'x'), s.Buffer());
    s.Append("more");
    EXPECT_EQ(63, s.Length());
    StringFixed<64> empty(static_cast<const char*>(nullptr));
    EXPECT_EQ(0, empty.Length());
    EXPECT_STREQ("", empty.Buffer());
}

TEST(ConvertStringFixed, FindsIgnoringCase)
{
    const StringFixed<64> khz("10khz");
    EXPECT_EQ(3, khz.FindSubStringIgnoringCase(StringFixed<64>("HZ")));
    EXPECT_EQ(2, khz.FindSubStringIgnoringCase("KHZ"));
    EXPECT_EQ(-1, khz.FindSubStringIgnoringCase("mhz"));
    // An empty pattern is found at 0 in a string with content, yet an empty string reports -1 for
    // each pattern, even an empty one.
    EXPECT_EQ(0, khz.FindSubStringIgnoringCase(""));
    EXPECT_EQ(-1, khz.FindSubStringIgnoringCase("10khz0"));
    const StringFixed<64> empty;
    EXPECT_EQ(-1, empty.FindSubStringIgnoringCase(""));
    EXPECT_EQ(-1, empty.FindSubStringIgnoringCase("a"));
}

TEST(ConvertStringFixed, RemovesEveryKindOfWhiteSpace)
{
    StringFixed<64> s(" a\tb\nc\vd\fe\rf ");
    s.RemoveWhiteSpace();
    // The length must shrink along with the text, from 13 characters to 6.
    EXPECT_STREQ("abcdef", s.Buffer());
    EXPECT_EQ(6, s.Length());
}

TEST(ConvertStrncpy, CopiesLengthMinusOneAndTerminates)
{
    char out[8];
    std::memset(out, '#', sizeof out);
    // The length counts the terminator, so 4 copies three characters and ends the string, unlike
    // the C library function, which would copy four and add no terminator.
    VDSP::strncpy(out, "abcdef", 4);
    EXPECT_STREQ("abc", out);
    EXPECT_EQ('#', out[4]);
    std::memset(out, '#', sizeof out);
    VDSP::strncpy(out, "abcdef", 1);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ('#', out[1]);
    std::memset(out, '#', sizeof out);
    VDSP::strncpy(out, "abcdef", 0);
    EXPECT_EQ('#', out[0]);
    // The zero-length call before this wrote nothing, so out still begins with '#'. A negative
    // length does write a terminator, so the target needs at least one byte even then.
    VDSP::strncpy(out, "ab", -3);
    EXPECT_EQ(0, out[0]);
    std::memcpy(out, "xyz", 4);
    // Source and target may be the same buffer, and the text must survive the copy.
    VDSP::strncpy(out, out, 8);
    EXPECT_STREQ("xyz", out);
}

} // namespace

} // namespace ConvertNumberTextTests_
