// Fixed-width number formatting, the text converters and text-to-number.
#include "VFoundation/VNumericConverters.h"
#include "VFoundation/VStringOut.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace NumericFormatTests_ {

using brontel::test::DecimalCommaLocale;

namespace {

// Formats into a buffer filled with 'x', so a position the formatter skipped shows up in the
// returned text instead of being hidden by a zero that happened to be on the stack. The conversion
// to std::string stops at the terminator the formatter has to write.
std::string Long2String(int value, int width, bool pad, bool sign)
{
    char buffer[64];
    std::memset(buffer, 'x', sizeof(buffer));
    VStringOut::long2string(value, buffer, width, pad, sign);
    return buffer;
}

// Same scheme as Long2String(), for the floating-point formatter.
std::string Float2String(double value, int width, bool sign)
{
    char buffer[64];
    std::memset(buffer, 'x', sizeof(buffer));
    VStringOut::float2string(value, buffer, width, sign);
    return buffer;
}

} // namespace

// The number is written in full, then cut from the right to the field, so an oversized value loses
// its last digits: 123456789 in a field of 4 becomes "1234".
TEST(NumericLong2String, FieldWidthFlagsAndCutting)
{
    struct Case {
        int value;
        // Zero or less selects a field of 6 and more than 16 is lowered to 16. The sign takes up
        // room in the field, so -123456789 in 3 leaves "-12".
        int width;
        // Takes effect only together with sign. The text is then right-aligned in width - 1
        // characters: 42 in 6 gives two spaces and "+42", five in all.
        bool pad;
        // Puts a '+' before zero and positive values; a negative value has its '-' either way.
        bool sign;
        const char* expected;
    } const cases[] = {
        {-5, 31, false, false, "-5"},
        {42, 0, false, false, "42"},
        {1234567, 0, false, false, "123456"},      // width 0 means a field of 6
        {1234567, -3, false, false, "123456"},     // so does a negative width
        {42, 6, true, true, "  +42"},              // both flags: field of w - 1
        {-42, 6, true, true, "  -42"},
        {5, 4, false, true, "+5"},
        {-5, 4, false, true, "-5"},
        {0, 4, false, true, "+0"},
        {42, 6, true, false, "42"},                // pad alone does not pad
        {123456789, 4, false, false, "1234"},      // cut to the field
        {-123456789, 3, false, true, "-12"},
        {2147483647, 100, false, false, "2147483647"}, // wide fields stop at 16
        {-2147483647 - 1, 16, false, false, "-2147483648"},
        {7, 16, true, true, "             +7"},
        {7, 40, true, true, "             +7"},
        {123, 1, true, true, "+"},                 // padded to nothing, then cut to 1
    };
    // The actual value is a std::string, so EXPECT_EQ compares the characters and not the
    // pointers.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Long2String(c.value, c.width, c.pad, c.sign))
            << c.value << " width " << c.width << " pad " << c.pad << " sign " << c.sign;
}

TEST(NumericLong2String, NeverWritesPastFieldPlusTerminator)
{
    // The smallest int needs 11 characters, so the widths 1..10 force a cut and the larger ones
    // leave room. Widths above 16 check the upper limit of the field.
    for (int width = 1; width <= 20; ++width) {
        const int field = width > 16 ? 16 : width;
        // Bit 0 is the pad flag and bit 1 the sign flag, so 0..3 covers the four combinations.
        for (int flags = 0; flags < 4; ++flags) {
            char buffer[40];
            std::memset(buffer, 'x', sizeof(buffer));
            VStringOut::long2string(-2147483647 - 1, buffer, width, (flags & 1) != 0, (flags & 2) != 0);
            EXPECT_LE(std::strlen(buffer), static_cast<size_t>(field));
            // buffer[field] is the last byte that may change, for the terminator; the one after it
            // must still hold the fill.
            EXPECT_EQ('x', buffer[field + 1]) << "width " << width << " flags " << flags;
        }
    }
}

TEST(NumericFloat2String, DecimalsFitTheField)
{
    struct Case {
        double value;
        // The sign of a formatted number comes on top of the width: -12.34 in 4 gives "-12.3",
        // five characters. For the word "large" it counts as part of it, so -5e30 in 3 gives
        // "-la".
        int width;
        bool sign;
        const char* expected;
    } const cases[] = {
        {123.456, 8, false, "123.4560"},
        {10.0, 8, false, "10.000000"},  // exact powers of ten get one more decimal
        {0.001234, 8, false, "0.001234"},
        {-12.34, 4, false, "-12.3"},
        {0.5, 4, false, "0.50"},
        {999.7, 4, false, "1000"},      // rounding adds a digit, the '.' at the cut goes
        {9999.6, 4, false, "larg"},
        {-99.97, 4, false, "-100"},
        {100.0, 4, false, "100.0"},
        {9.9999, 4, false, "10.00"},
        {3.14159, 3, false, "3.1"},
        {0.0004, 3, false, "0.0"},
        {1234.5678, 12, false, "1234.5678000"},
        {1234.5678, 40, false, "1234.56780000000"}, // fields stop at 16
        {2.5, 4, true, "+2.50"},
        {-2.5, 4, true, "-2.50"},
        {0.125, 5, false, "0.125"},     // half up on the magnitude
        {-0.125, 4, false, "-0.13"},
        {5e30, 6, false, "large"},
        {5e30, 6, true, "+large"},
        {-5e30, 6, false, "-large"},
        {-5e30, 3, false, "-la"},
        {0.3, 2, false, "0"},           // no '.' when no decimal fits
        {9.0, 2, false, "9"},
        {12.0, 2, false, "la"},         // the room for a '.' is counted
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Float2String(c.value, c.width, c.sign))
            << c.value << " width " << c.width << " sign " << c.sign;
}

TEST(NumericFloat2String, TinyValuesAreZero)
{
    // An exact zero is a lone "0" without decimals, unlike 0.0004 in a field of 3, which is
    // rounded to "0.0".
    EXPECT_EQ("0", Float2String(0.0, 6, false));
    EXPECT_EQ("+0", Float2String(0.0, 6, true));
    // The sign is dropped along with the value, so no "-0" appears.
    EXPECT_EQ("0", Float2String(-1e-11, 6, false));
    EXPECT_EQ("0", Float2String(9e-11, 6, false));
    // 1e-9 is above the zero limit, and a field of 16 has enough decimals to show it.
    EXPECT_NE("0", Float2String(1e-9, 16, false));
}

TEST(NumericFloat2String, NonFiniteValuesStayInsideTheField)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity takes the same path as a finite number too big for its field, including the sign
    // and the cut.
    EXPECT_EQ("large", Float2String(inf, 6, false));
    EXPECT_EQ("-large", Float2String(-inf, 6, false));
    EXPECT_EQ("nan", Float2String(nan, 6, false));
    EXPECT_EQ("na", Float2String(nan, 2, false));
}

TEST(NumericFloat2String, NeverWritesPastFieldPlusTwo)
{
    // Picked around the edges: values that gain a digit when rounded, values next to the zero
    // limit, integer parts that nearly fill or exceed the widest field, and both signs.
    const double values[] = {0.0, 1e-10, 9.99999999, 99.99999, 1e15, 9.9999999e15, -9.99999e14, 0.000999999,
                             123456.789, -0.5, 1.0, 1e300, -1e-300};
    for (int width = 1; width <= 20; ++width) {
        const int field = width > 16 ? 16 : width;
        for (double value : values) {
            for (bool sign : {false, true}) {
                char buffer[40];
                std::memset(buffer, 'x', sizeof(buffer));
                VStringOut::float2string(value, buffer, width, sign);
                // One character more than the field is allowed here, unlike for long2string: the
                // sign, or the additional decimal of an exact power of ten. 10.0 in 8 gives
                // "10.000000", nine characters. The terminator may then sit at field + 1, so field
                // + 2 is the first byte that must stay untouched.
                EXPECT_LE(std::strlen(buffer), static_cast<size_t>(field + 1)) << value << " width " << width;
                EXPECT_EQ('x', buffer[field + 2]) << value << " width " << width;
            }
        }
    }
}

TEST(NumericFloat2String, IgnoresTheProcessLocale)
{
    // Formatting through the C library would take the decimal separator from the locale and give
    // "123,4560". Without such a locale on the machine the comparison would prove nothing, hence
    // the skip.
    DecimalCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    EXPECT_EQ("123.4560", Float2String(123.456, 8, false));
}

TEST(NumericConverters, FormatWithTheDigitCountAndFitTheBuffer)
{
    // No digit count is set, and the results are those of a field of 6: 0.5 becomes "0.5000", and
    // -12.25 becomes "-12.250" with the sign outside the field.
    VConvertFloatToText floatText;
    VConvertDoubleToText doubleText;
    char buffer[64];

    floatText.ConvertToText(0.5f, buffer, 64);
    EXPECT_STREQ("0.5000", buffer);
    doubleText.ConvertToText(0.5, buffer, 64);
    EXPECT_STREQ("0.5000", buffer);
    doubleText.ConvertToText(-12.25, buffer, 64);
    EXPECT_STREQ("-12.250", buffer);
    doubleText.ConvertToText(12.25, buffer, 64); // never a '+'
    EXPECT_STREQ("12.250", buffer);

    // Small buffers format with their own size as the field and are never overrun.
    for (int size = 1; size <= 8; ++size) {
        char small[16];
        std::memset(small, 'x', sizeof(small));
        doubleText.ConvertToText(-123.456, small, size);
        // Strictly less than size, because the terminator has to fit as well; size 1 therefore
        // leaves room for an empty string only.
        EXPECT_LT(std::strlen(small), static_cast<size_t>(size)) << "size " << size;
        EXPECT_EQ('x', small[size]) << "size " << size;
    }
    char four[4];
    doubleText.ConvertToText(0.5, four, 4); // field 4 gives "0.50", cut to the buffer
    EXPECT_STREQ("0.5", four);
}

// The text is read as a number with an optional denominator after '/'. A denominator of zero is
// ignored, so "3/0" is 3, and a missing numerator counts as 0. Only the first '/' matters: "1/2/4"
// is 1/2 = 0.5, not 0.125.
TEST(NumericConverters, TextToNumberReadsFractions)
{
    struct Case {
        const char* text;
        double expected;
    } const cases[] = {
        {"2.5", 2.5}, {"1/8", 0.125}, {"1/4", 0.25}, {"3/0", 3.0}, {"/4", 0.0},
        {"-3/4", -0.75}, {" 6 / 4 ", 1.5}, {"1/2/4", 0.5}, {"abc", 0.0}, {"", 0.0},
        {"1e3", 1000.0},
    };
    VConvertTextToDouble toDouble;
    VConvertTextToFloat toFloat;
    // The free function and both converter classes have to agree on each text.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.expected, ConvertTextToDouble(c.text)) << c.text;
        EXPECT_DOUBLE_EQ(c.expected, toDouble.ConvertFromText(c.text)) << c.text;
        EXPECT_FLOAT_EQ(static_cast<float>(c.expected), toFloat.ConvertFromText(c.text)) << c.text;
    }
    // Null reads as 0, the same as text without a number.
    EXPECT_EQ(0.0, ConvertTextToDouble(nullptr));
    EXPECT_EQ(0.0f, toFloat.ConvertFromText(nullptr));
}

TEST(NumericConverters, TextToNumberIgnoresTheProcessLocale)
{
    DecimalCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    // A parser that follows a decimal-comma locale stops at the '.' and reads 2. The fraction
    // shows the same for a numerator: 1.5 / 2 is 0.75.
    EXPECT_DOUBLE_EQ(2.5, ConvertTextToDouble("2.5"));
    EXPECT_DOUBLE_EQ(0.75, ConvertTextToDouble("1.5/2"));
}

} // namespace NumericFormatTests_
