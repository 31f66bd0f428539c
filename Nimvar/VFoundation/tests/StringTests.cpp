/*
 * Pins down how VString behaves through its public calls, from buffer growth, assignment and
 * number conversion to searching, editing, path handling and the static C-string helpers. Number
 * and path behaviour is driven by tables, and each path row is run by one dispatcher that also
 * compares the member and static or by-value forms of the same call. Two themes recur: null or
 * out-of-range arguments, and arguments that point into the string's own buffer. Text and stored
 * length are often checked separately, since one can be right while the other is not. The locale
 * and rounding-mode tests change process or thread state for a scope and rely on a destructor to
 * put it back.
 */
#include "VFoundation/VFpuMode.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace StringTests_ {

namespace {

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

// True when every byte from the terminator up to the capacity is zero.
bool TailIsZero(const VString& s)
{
    // Starting at the length includes the terminator itself, so a missing terminator fails as
    // well.
    for (uint32_t i = s.Length(); i < s.Capacity(); ++i)
        if (s.Buffer()[i] != 0)
            return false;
    return true;
}

} // namespace

// ---- buffer rules

TEST(VStringBuffer, CapacityGrowsInBlocksOf128)
{
    VString empty;
    EXPECT_EQ(128u, empty.Capacity());
    EXPECT_EQ(0u, empty.Length());
    EXPECT_STREQ("", empty.Buffer());

    // Assignment: the smallest multiple of 128 above length + 1.
    struct Case {
        size_t length;
        uint32_t capacity;
    } const cases[] = {{0, 128}, {1, 128}, {126, 128}, {127, 128}, {128, 256}, {200, 256}, {255, 384}, {256, 384}};
    // A fresh string already has 128 bytes, so 127 characters and the terminator fit without
    // growth. When it must grow, the result is strictly above length + 1: 128 needs 129 and gets
    // 256, while 255 needs 256 and gets 384.
    for (const Case& c : cases) {
        // A new string for each case, because a buffer that has grown is kept and would hide the
        // next case's capacity.
        VString s;
        const std::string text = Repeat('a', c.length);
        s = text.c_str();
        EXPECT_EQ(c.capacity, s.Capacity()) << "length " << c.length;
        EXPECT_EQ(c.length, s.Length());
        EXPECT_TRUE(TailIsZero(s));
    }
}

TEST(VStringBuffer, AppendGrowsToNewLengthPlus128)
{
    VString s;
    s = Repeat('a', 200).c_str();
    ASSERT_EQ(256u, s.Capacity());
    s << Repeat('b', 55).c_str();
    ASSERT_EQ(255u, s.Length());
    // 255 characters and the terminator fill the 256 bytes exactly, so the single character that
    // follows forces the growth: 256 + 128 = 384.
    ASSERT_EQ(256u, s.Capacity());

    s << 'c';
    EXPECT_EQ(256u, s.Length());
    EXPECT_EQ(384u, s.Capacity());
    EXPECT_EQ(Repeat('a', 200) + Repeat('b', 55) + "c", s.Buffer());
    EXPECT_TRUE(TailIsZero(s));
}

TEST(VStringBuffer, FittingAssignmentKeepsBufferAndNeverShrinks)
{
    VString s;
    s = Repeat('x', 300).c_str();
    const char* buffer = s.Buffer();
    const uint32_t capacity = s.Capacity();
    s = "short";
    // An equal address shows that the text was written into the old block and nothing was
    // reallocated.
    EXPECT_EQ(buffer, s.Buffer());
    EXPECT_EQ(capacity, s.Capacity());
    EXPECT_STREQ("short", s.Buffer());
    EXPECT_EQ(5u, s.Length());
}

TEST(VStringBuffer, CountConstructor)
{
    VString fromNull(nullptr, 5);
    EXPECT_EQ(0u, fromNull.Length());
    // This constructor starts at 256 bytes, not the default 128, even when there is no text to
    // copy.
    EXPECT_EQ(256u, fromNull.Capacity());

    VString zeroCount("abc", 0);
    EXPECT_EQ(0u, zeroCount.Length());
    EXPECT_EQ(256u, zeroCount.Capacity());

    VString part("abcdef", 3);
    EXPECT_STREQ("abc", part.Buffer());
    EXPECT_EQ(3u, part.Length());

    // A count beyond the text stops at its terminator (the source is exactly 3 bytes).
    char* shortText = new char[3];
    // The block has no slack, so reading past the terminator would leave the allocation, where a
    // memory checker can see it.
    std::memcpy(shortText, "ab", 3);
    VString whole(shortText, 100);
    EXPECT_STREQ("ab", whole.Buffer());
    EXPECT_EQ(2u, whole.Length());
    delete[] shortText;

    VString copy(part);
    EXPECT_STREQ("abc", copy.Buffer());
    EXPECT_NE(part.Buffer(), copy.Buffer());

    VString nullText(static_cast<const char*>(nullptr));
    EXPECT_TRUE(nullText.IsEmpty());
    // Even a string built from null has a buffer, so callers can use Buffer() as a C string
    // without a null test.
    EXPECT_NE(nullptr, nullText.Buffer());
}

// ---- assignment and appending

TEST(VStringAssign, AssignmentForms)
{
    VString s("start");
    s = s;
    EXPECT_STREQ("start", s.Buffer());
    // The source is the destination buffer itself, so clearing the string before copying would
    // lose the text.
    s = s.Buffer();
    EXPECT_STREQ("start", s.Buffer());

    // The cast selects the text overload among those for characters, numbers and strings; null
    // text clears the string.
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());

    s = 'q';
    EXPECT_STREQ("q", s.Buffer());
    // A NUL character gives an empty string, not one of length 1.
    s = '\0';
    EXPECT_TRUE(s.IsEmpty());

    s = 42;
    EXPECT_STREQ("42", s.Buffer());
    // The magnitude of INT_MIN does not fit in an int, so a conversion that negates first would
    // overflow.
    s = INT_MIN;
    EXPECT_STREQ("-2147483648", s.Buffer());

    // The tail of the own buffer: moved, not read after being overwritten.
    s = "0123456789";
    // Source and destination overlap: six characters move from offset 4 to offset 0.
    s = s.Buffer() + 4;
    EXPECT_STREQ("456789", s.Buffer());
    EXPECT_EQ(6u, s.Length());
}

TEST(VStringAssign, SetCopiesAtMostTheText)
{
    VString s;
    s.Set("abcdef", 4);
    EXPECT_STREQ("abcd", s.Buffer());
    // The count is an upper limit; copying ends at the terminator after two characters.
    s.Set("xy", 50);
    EXPECT_STREQ("xy", s.Buffer());
    EXPECT_EQ(2u, s.Length());
    s.Set(nullptr, 3);
    EXPECT_TRUE(s.IsEmpty());

    // On its own buffer Set shortens in place; it never lengthens past the text.
    s = "abcdef";
    s.Set(s.Buffer(), 3);
    EXPECT_STREQ("abc", s.Buffer());
    EXPECT_EQ(3u, s.Length());
    // The text now ends after three characters, so a larger count cannot bring back the cut part.
    s.Set(s.Buffer(), 5);
    EXPECT_STREQ("abc", s.Buffer());
    EXPECT_EQ(3u, s.Length());
    // The count, 138, is larger than the whole buffer, so only the terminator may end the copy.
    s.Set(s.Buffer(), s.Capacity() + 10);
    EXPECT_STREQ("abc", s.Buffer());
    EXPECT_EQ(3u, s.Length());
}

TEST(VStringAssign, AppendForms)
{
    VString s;
    s.Append("ab");
    // Null text and a NUL character add nothing, which is why the pieces sum to 10 characters.
    s.Append(static_cast<const char*>(nullptr));
    s.Append('c');
    s.Append('\0');
    s += "de";
    s += 'f';
    s << "g" << 'h' << VString("i") << 7;
    EXPECT_STREQ("abcdefghi7", s.Buffer());
    EXPECT_EQ(10u, s.Length());

    VString minimum("x");
    minimum << INT_MIN;
    EXPECT_STREQ("x-2147483648", minimum.Buffer());
    EXPECT_EQ(12u, minimum.Length());
}

TEST(VStringAssign, AppendingItselfAcrossAGrowth)
{
    VString s;
    s = Repeat('a', 100).c_str();
    // 200 characters do not fit in 128 bytes, so the buffer grows while the source still points
    // into the old one. The old text must stay readable until it has been copied.
    s << s;
    EXPECT_EQ(Repeat('a', 200), s.Buffer());
    s.Append(s.Buffer());
    EXPECT_EQ(Repeat('a', 400), s.Buffer());
    EXPECT_EQ(400u, s.Length());
    // From offset 350 of 400 there are 50 characters left, which gives 450.
    s.Append(s.Buffer() + 350);
    EXPECT_EQ(450u, s.Length());
}

TEST(VStringAssign, ConcatenationOperators)
{
    const VString a("ab");
    const VString b("cd");
    EXPECT_STREQ("abcd", (a + b).Buffer());
    EXPECT_STREQ("abxy", (a + "xy").Buffer());
    EXPECT_STREQ("xyab", ("xy" + a).Buffer());
    // A null right operand counts as empty text, and the result is still a new string.
    EXPECT_STREQ("ab", (a + static_cast<const char*>(nullptr)).Buffer());
    EXPECT_STREQ("ab", a.Buffer());
}

TEST(VStringAssign, DescriptionAndObjectAppend)
{
    VString s("text");
    VString description;
    s.GetDescription(description);
    EXPECT_STREQ("[VString] ", description.Buffer());

    VString out("x=");
    // The cast makes this append the object's description instead of its text; without it, the
    // result would be x=text.
    out << static_cast<const VObject&>(s);
    EXPECT_STREQ("x=[VString] ", out.Buffer());
}

// ---- formatting and numbers

TEST(VStringFormat, OutputIsCutAt2047Characters)
{
    const std::string long3000 = Repeat('z', 3000);
    VString s;
    s.Format("%s", long3000.c_str());
    // Longer output is cut without an error, keeping the first 2047 characters.
    EXPECT_EQ(2047u, s.Length());
    EXPECT_EQ(long3000.substr(0, 2047), s.Buffer());

    s.Format("%d-%s", 12, "ab");
    EXPECT_STREQ("12-ab", s.Buffer());

    // Its own text as an argument.
    s.Format("<%s>", s.Buffer());
    // The argument lies in the buffer that receives the result, so the new text has to be complete
    // before the old one is overwritten.
    EXPECT_STREQ("<12-ab>", s.Buffer());
}

TEST(VStringFormat, DoubleToText)
{
    // Up to eight decimals are kept and trailing zeros dropped, so a third becomes 0.33333333 and
    // 5.5 stays 5.5. Whole values have no point, and negative zero loses its sign. 1e-9 is not
    // whole but vanishes at eight decimals, so it reads 0.0 where a true zero reads 0. A null text
    // marks the row that is checked by its properties instead.
    struct Case {
        double value;
        const char* text;
    } const cases[] = {
        {5.0, "5"},
        {5.5, "5.5"},
        {0.125, "0.125"},
        {1.0 / 3, "0.33333333"},
        {3.0, "3"},
        {-2.0, "-2"},
        {1e12, "1000000000000"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1e-9, "0.0"},
        {-0.25, "-0.25"},
        {0.0, "0"},
        {-0.0, "0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {1e300, nullptr},
    };
    for (const Case& c : cases) {
        // Starts with other text so that leftovers would show if the assignment appended or wrote
        // nothing.
        VString s("previous");
        s = c.value;
        if (c.text != nullptr) {
            EXPECT_STREQ(c.text, s.Buffer()) << "value " << c.value;
        } else {
            // Every digit of a huge integral value, no point.
            EXPECT_EQ(301u, s.Length());
            // 1e300 has no exact binary form, so its later digits are not all zero. Only the first
            // 17 are compared, and reading the text back must give the same double.
            EXPECT_TRUE(s.HasPrefix("10000000000000000"));
            EXPECT_EQ(-1, s.Find('.'));
            EXPECT_EQ(c.value, s.ValueAsDouble());
        }
        EXPECT_EQ(std::strlen(s.Buffer()), s.Length());
    }
}

namespace {

// Switches the process to a decimal-comma locale for the scope, when one is installed.
class DecimalCommaLocale
{
public:
    DecimalCommaLocale()
    {
        // With a null name setlocale only reports the current locale. The answer is copied because
        // a later call may overwrite the storage it points to.
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_previous = current != nullptr ? current : "C";
        static const char* const kCandidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                                  "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8",
                                                  "de_DE",       "fr_FR"};
        for (const char* name : kCandidates) {
            // Accepting the name is not enough: the locale must really use a comma, or the test
            // would prove nothing.
            if (std::setlocale(LC_ALL, name) != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                m_active = true;
                return;
            }
        }
        // A candidate may have been set and then turned down for its decimal point, so the old
        // locale is put back here too.
        std::setlocale(LC_ALL, m_previous.c_str());
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool IsActive() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

} // namespace

TEST(VStringFormat, NumbersUseAPointInADecimalCommaLocale)
{
    DecimalCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";

    VString s;
    s.Format("%.1f", 2.5);
    // A control step: Format follows the locale and prints a comma, which proves that the checks
    // below run under it.
    ASSERT_STREQ("2,5", s.Buffer()) << "the locale is not in effect";

    s = 2.5;
    EXPECT_STREQ("2.5", s.Buffer());
    s = -1.0 / 3;
    EXPECT_STREQ("-0.33333333", s.Buffer());

    s = "2.75";
    EXPECT_DOUBLE_EQ(2.75, s.ValueAsDouble());
    // A reader expecting a comma would stop after the 2 and return 2; 2.75 read whole rounds to 3.
    EXPECT_EQ(3, s.ValueAsInteger(true));
}

TEST(VStringNumbers, ValuesFromText)
{
    // The plain value reads leading digits only, so 1e20 gives 1. The rounded value reads the full
    // number and matches adding a half, then cutting toward zero: 2.5 becomes 3.0 and gives 3,
    // while -2.7 becomes -2.2 and gives -2. Results outside the int range stop at INT_MAX or
    // INT_MIN, and text without a number gives 0.
    struct Case {
        const char* text;
        int plain;
        int rounded;
        double value;
    } const cases[] = {
        {"2.5", 2, 3, 2.5},     {"2.49", 2, 2, 2.49}, {"-2.7", -2, -2, -2.7}, {"-2.5", -2, -2, -2.5},
        {"  17", 17, 17, 17.0}, {"abc", 0, 0, 0.0},   {"", 0, 0, 0.0},        {"0.4999", 0, 0, 0.4999},
        {"1e20", 1, INT_MAX, 1e20}, {"-1e20", -1, INT_MIN, -1e20},
    };
    for (const Case& c : cases) {
        const VString s(c.text);
        EXPECT_EQ(c.plain, s.ValueAsInteger()) << c.text;
        EXPECT_EQ(c.rounded, s.ValueAsInteger(true)) << c.text;
        EXPECT_DOUBLE_EQ(c.value, s.ValueAsDouble()) << c.text;
    }
}

TEST(VStringNumbers, RoundedValueLeavesTheRoundingModeAlone)
{
    const VString s("2.5");
    ASSERT_EQ(FE_TONEAREST, std::fegetround());
    EXPECT_EQ(3, s.ValueAsInteger(true));
    EXPECT_EQ(FE_TONEAREST, std::fegetround());

    {
        // Changes the rounding mode until the end of this block; the check after the block expects
        // the old mode back.
        VFpuMode upward(VFpuMode::eRoundUp);
        EXPECT_EQ(3, s.ValueAsInteger(true));
        // Rounding by the current upward mode would give 3 here, so 2 shows that the result does
        // not depend on the caller's mode.
        EXPECT_EQ(2, VString("2.49").ValueAsInteger(true));
        // The call may switch modes internally, but it must hand back the caller's mode and not
        // the default one.
        EXPECT_EQ(FE_UPWARD, std::fegetround());
    }
    EXPECT_EQ(FE_TONEAREST, std::fegetround());
}

// ---- comparison and search

TEST(VStringCompare, EqualityAndOrder)
{
    const VString abc("abc");
    EXPECT_TRUE(abc == VString("abc"));
    EXPECT_FALSE(abc == VString("abcd"));
    EXPECT_TRUE(abc == "abc");
    // Null is unequal to every string compared here and never greater, so the ordering test below
    // is false as well.
    EXPECT_FALSE(abc == static_cast<const char*>(nullptr));
    EXPECT_TRUE(abc != static_cast<const char*>(nullptr));
    EXPECT_TRUE(abc != "abd");
    EXPECT_FALSE(abc != VString("abc"));
    EXPECT_TRUE(VString() == "");

    EXPECT_TRUE(abc < "abd");
    EXPECT_FALSE(abc < "abc");
    EXPECT_FALSE(abc < static_cast<const char*>(nullptr));
    EXPECT_TRUE(VString("ab") < abc);
    // Unsigned byte order: a UTF-8 lead byte sorts after ASCII.
    EXPECT_TRUE(VString("z") < "\xc3\xa9");

    EXPECT_TRUE(abc.IsEqual(&abc));
    const VString same("abc");
    // Equality goes by content, as these are two separate objects.
    EXPECT_TRUE(abc.IsEqual(&same));
    const VString other("abx");
    EXPECT_FALSE(abc.IsEqual(&other));
    EXPECT_FALSE(abc.IsEqual(nullptr));
    // An object that is not a string compares unequal, so its type has to be known before any text
    // is read.
    VObject plain;
    EXPECT_FALSE(abc.IsEqual(&plain));
}

TEST(VStringCompare, SearchFunctions)
{
    const VString hello("hello world");
    EXPECT_EQ(4, hello.Find('o'));
    EXPECT_EQ(-1, hello.Find('z'));
    // The terminator is not part of the searchable text, so looking for NUL finds nothing.
    EXPECT_EQ(-1, hello.Find('\0'));

    EXPECT_EQ(6, hello.FindSubString("world"));
    EXPECT_EQ(4, hello.FindSubString("o"));
    // An empty pattern is treated differently by each search: this one reports -1, the
    // case-ignoring one reports 0 unless the text is empty too, and the reverse one reports the
    // length, 6 for abcabc.
    EXPECT_EQ(-1, hello.FindSubString(""));
    EXPECT_EQ(-1, hello.FindSubString(static_cast<const char*>(nullptr)));
    EXPECT_EQ(-1, hello.FindSubString("hello world and more"));
    EXPECT_EQ(-1, hello.FindSubString("word"));

    EXPECT_EQ(6, hello.FindSubStringIgnoringCase("WoRLD"));
    EXPECT_EQ(0, hello.FindSubStringIgnoringCase(""));
    EXPECT_EQ(-1, VString().FindSubStringIgnoringCase(""));
    // The first five letters match, but the sixth would lie past the end of the text.
    EXPECT_EQ(-1, hello.FindSubStringIgnoringCase("worlds"));
    EXPECT_EQ(-1, VString("hello").FindSubStringIgnoringCase("hello world"));

    const VString abcabc("abcabc");
    // The search runs from the back, yet the index still counts from the front.
    EXPECT_EQ(3, abcabc.ReverseFindSubString("abc"));
    EXPECT_EQ(5, abcabc.ReverseFindSubString("c"));
    EXPECT_EQ(0, abcabc.ReverseFindSubString("abcabc"));
    EXPECT_EQ(6, abcabc.ReverseFindSubString(""));
    EXPECT_EQ(-1, abcabc.ReverseFindSubString("abd"));
    EXPECT_EQ(-1, abcabc.ReverseFindSubString("abcabcabc"));
    // Matches may overlap: aa starts at 0 and at 1, and the later one wins.
    EXPECT_EQ(1, VString("aaa").ReverseFindSubString("aa"));

    EXPECT_TRUE(hello.HasPrefix("hell"));
    EXPECT_TRUE(hello.HasPrefix(""));
    EXPECT_FALSE(hello.HasPrefix("world"));
    // Null is never a prefix or suffix, although the empty prefix always matches.
    EXPECT_FALSE(hello.HasPrefix(nullptr));
    EXPECT_FALSE(VString("he").HasPrefix("hello"));
    EXPECT_TRUE(hello.HasSuffix("world"));
    EXPECT_FALSE(hello.HasSuffix("hello"));
    EXPECT_FALSE(hello.HasSuffix(nullptr));

    EXPECT_EQ('h', hello.GetCharAtIndex(0));
    EXPECT_EQ('d', hello.GetCharAtIndex(10));
    // The text has 11 characters, so 10 is the last valid index and anything beyond returns 0.
    EXPECT_EQ(0, hello.GetCharAtIndex(11));
    // Adding 1 to this index wraps to 0, so a bounds check written that way would let it through.
    EXPECT_EQ(0, hello.GetCharAtIndex(UINT32_MAX));

    // An empty string counts as all white space, since no character contradicts it.
    EXPECT_TRUE(VString().IsStringAllWhiteSpace());
    EXPECT_TRUE(VString(" \t\n\v\f\r").IsStringAllWhiteSpace());
    EXPECT_FALSE(VString(" a ").IsStringAllWhiteSpace());
}

// ---- editing

TEST(VStringEdit, TruncateAndRemoveLast)
{
    VString s("abcdef");
    // A limit beyond the length leaves the text alone; Truncate never lengthens.
    s.Truncate(10);
    EXPECT_STREQ("abcdef", s.Buffer());
    s.Truncate(4);
    EXPECT_STREQ("abcd", s.Buffer());
    EXPECT_EQ(4u, s.Length());

    EXPECT_EQ('d', s.RemoveLastCharacter());
    EXPECT_STREQ("abc", s.Buffer());
    EXPECT_EQ(3u, s.Length());

    VString empty;
    // The length is unsigned, so taking 1 from an empty string's length would wrap to a huge
    // value. Nothing is removed and 0 is returned.
    EXPECT_EQ(0, empty.RemoveLastCharacter());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ("", empty.Buffer());
}

TEST(VStringEdit, CharacterEdits)
{
    VString s("a.b.c");
    s.ReplaceCharWithChar('.', '/');
    EXPECT_STREQ("a/b/c", s.Buffer());
    // Replacing with NUL ends the text there, and the length follows.
    s.ReplaceCharWithChar('/', '\0');
    EXPECT_STREQ("a", s.Buffer());
    EXPECT_EQ(1u, s.Length());

    // Only ASCII letters change case; UTF-8 bytes stay as they are.
    VString mixed("Ab1-z\xc3\xa9");
    mixed.UpperCase();
    EXPECT_STREQ("AB1-Z\xc3\xa9", mixed.Buffer());
    mixed.LowerCase();
    EXPECT_STREQ("ab1-z\xc3\xa9", mixed.Buffer());

    VString spaced(" a\tb\n c\r\v\f ");
    // White space goes from inside the text as well as from both ends, and the length shrinks with
    // it.
    spaced.StripAllWhiteSpace();
    EXPECT_STREQ("abc", spaced.Buffer());
    EXPECT_EQ(3u, spaced.Length());
}

TEST(VStringEdit, LeftRightAndAffixes)
{
    const VString s("abcdef");
    EXPECT_STREQ("abc", s.Left(3).Buffer());
    // Counts above the length give the whole text, for Left and Right alike.
    EXPECT_STREQ("abcdef", s.Left(100).Buffer());
    EXPECT_STREQ("", s.Left(0).Buffer());
    EXPECT_STREQ("def", s.Right(3).Buffer());
    EXPECT_STREQ("abcdef", s.Right(100).Buffer());
    EXPECT_TRUE(s.Right(0).IsEmpty());

    // Into the string itself.
    VString self("abcdef");
    // Source and target are the same object, so the last four characters slide to the front of
    // their own buffer.
    self.Right(4, self);
    EXPECT_STREQ("cdef", self.Buffer());
    self.Left(2, self);
    EXPECT_STREQ("cd", self.Buffer());
    EXPECT_EQ(2u, self.Length());

    // The preset text shows whether a failed call wrote to its output: on false, rest must stay as
    // it was.
    VString rest("untouched");
    EXPECT_TRUE(s.RemovePrefix("ab", rest));
    EXPECT_STREQ("cdef", rest.Buffer());
    rest = "untouched";
    EXPECT_FALSE(s.RemovePrefix("bc", rest));
    EXPECT_FALSE(s.RemovePrefix(nullptr, rest));
    EXPECT_STREQ("untouched", rest.Buffer());
    EXPECT_TRUE(s.RemoveSuffix("ef", rest));
    EXPECT_STREQ("abcd", rest.Buffer());
    rest = "untouched";
    // The suffix is one character longer than the text, so subtracting the lengths without a check
    // would wrap.
    EXPECT_FALSE(s.RemoveSuffix("abcdefg", rest));
    EXPECT_STREQ("untouched", rest.Buffer());
    EXPECT_TRUE(s.RemoveSuffix("abcdef", rest));
    EXPECT_TRUE(rest.IsEmpty());
}

// ---- paths

namespace {

enum class PathOp {
    // A slash is added only when neither side brings a separator and the path is not empty. Two
    // separators are both kept, so a/ and /b give a//b.
    Append,
    // The dot is added only if the extension does not already start with one.
    AddExtension,
    // Takes whatever follows the last dot, even across a slash: dir.x/file gives x/file. The tests
    // for an extension are stricter.
    GetExtension,
    // A dot counts only if no slash or backslash follows it. A trailing dot counts as well,
    // although the extension after it is empty.
    HasAnyExtension,
    // Compares the full extension, so wa does not match wav. A slash after the dot rules a match
    // out, but a backslash does not: a.b\c has the extension b\c.
    HasExtension,
    HasExtensionIgnoringCase,
    // A leading dot is part of the name, so .profile stays whole, and a dot in a directory name is
    // left alone.
    DeleteExtension,
    // Without a separator the text stays as it is, unlike DirectoryComponent, which gives an empty
    // result.
    DeleteLastComponent,
    // Keeps the backslash after a drive, so C:\x gives C:\, while /x gives an empty text.
    DirectoryComponent,
    // Splits at the slash only, so a\b comes back whole.
    LastComponent,
};

struct PathCase {
    PathOp op;
    const char* input;
    // Handed to the call as it is, so null tests null handling there; operations without an
    // argument ignore it.
    const char* argument;
    const char* expected; // "true"/"false" for the tests
};

const PathCase kPathCases[] = {
    {PathOp::Append, "a", "b", "a/b"},
    {PathOp::Append, "a/", "b", "a/b"},
    {PathOp::Append, "a", "/b", "a/b"},
    {PathOp::Append, "a/", "/b", "a//b"},
    {PathOp::Append, "a\\", "b", "a\\b"},
    {PathOp::Append, "a", "\\b", "a\\b"},
    {PathOp::Append, "", "b", "b"},
    {PathOp::Append, "", "/b", "/b"},
    {PathOp::Append, "a", nullptr, "a"},

    {PathOp::AddExtension, "f", "wav", "f.wav"},
    {PathOp::AddExtension, "f", ".wav", "f.wav"},
    {PathOp::AddExtension, "f", nullptr, "f"},

    {PathOp::GetExtension, "dir.x/file", nullptr, "x/file"},
    {PathOp::GetExtension, "a.b.c", nullptr, "c"},
    {PathOp::GetExtension, "noext", nullptr, ""},
    {PathOp::GetExtension, "trail.", nullptr, ""},
    {PathOp::GetExtension, ".wav", nullptr, "wav"},

    {PathOp::HasAnyExtension, "dir.x/file", nullptr, "false"},
    {PathOp::HasAnyExtension, "dir.x\\file", nullptr, "false"},
    {PathOp::HasAnyExtension, "a/b.wav", nullptr, "true"},
    {PathOp::HasAnyExtension, "trail.", nullptr, "true"},
    {PathOp::HasAnyExtension, "plain", nullptr, "false"},
    {PathOp::HasAnyExtension, "", nullptr, "false"},

    {PathOp::HasExtension, "dir.x/file", "x/file", "false"},
    {PathOp::HasExtension, ".wav", "wav", "true"},
    {PathOp::HasExtension, "a/b.wav", "wav", "true"},
    {PathOp::HasExtension, "a/b.WAV", "wav", "false"},
    {PathOp::HasExtension, "a/b.wav", "wa", "false"},
    {PathOp::HasExtension, "trail.", "", "false"},
    {PathOp::HasExtension, "a.b\\c", "b\\c", "true"},
    {PathOp::HasExtension, "a.wav", nullptr, "false"},
    {PathOp::HasExtensionIgnoringCase, "a/b.WAV", "wav", "true"},
    {PathOp::HasExtensionIgnoringCase, "a/b.WAV", "aif", "false"},

    {PathOp::DeleteExtension, "a/b.wav", nullptr, "a/b"},
    {PathOp::DeleteExtension, "a.b.c", nullptr, "a.b"},
    {PathOp::DeleteExtension, ".profile", nullptr, ".profile"},
    {PathOp::DeleteExtension, "dir.x/file", nullptr, "dir.x/file"},
    {PathOp::DeleteExtension, "plain", nullptr, "plain"},
    {PathOp::DeleteExtension, "trail.", nullptr, "trail"},

    {PathOp::DeleteLastComponent, "/Users/a/b", nullptr, "/Users/a"},
    {PathOp::DeleteLastComponent, "/Users/a/", nullptr, "/Users/a"},
    {PathOp::DeleteLastComponent, "/x", nullptr, ""},
    {PathOp::DeleteLastComponent, "a\\b/c", nullptr, "a"},
    {PathOp::DeleteLastComponent, "file", nullptr, "file"},

    {PathOp::DirectoryComponent, "file", nullptr, ""},
    {PathOp::DirectoryComponent, "C:\\x", nullptr, "C:\\"},
    {PathOp::DirectoryComponent, "C:\\file", nullptr, "C:\\"},
    {PathOp::DirectoryComponent, "/Users/a/b", nullptr, "/Users/a"},
    {PathOp::DirectoryComponent, "/x", nullptr, ""},
    {PathOp::DirectoryComponent, "a\\b/c", nullptr, "a"},

    {PathOp::LastComponent, "a\\b", nullptr, "a\\b"},
    {PathOp::LastComponent, "/Users/a/b", nullptr, "b"},
    {PathOp::LastComponent, "a/", nullptr, ""},
    {PathOp::LastComponent, "file", nullptr, "file"},
};

// Runs one row on a fresh string and returns the outcome as text, with truth values spelled out,
// so that a single expected column serves every operation.
std::string Apply(const PathCase& c)
{
    VString s(c.input);
    switch (c.op) {
    case PathOp::Append: {
        VString& returned = s.AppendPathComponent(c.argument);
        // The call returns the string itself, which allows chaining, and not a copy.
        EXPECT_EQ(&s, &returned);
        return s.Buffer();
    }
    case PathOp::AddExtension:
        s.AddPathExtension(c.argument);
        return s.Buffer();
    case PathOp::GetExtension: {
        // Old content in the target shows that it is replaced even when the extension is empty.
        VString target("stale");
        s.GetPathExtension(target);
        EXPECT_STREQ(target.Buffer(), s.GetPathExtension().Buffer());
        return target.Buffer();
    }
    case PathOp::HasAnyExtension:
        // The static form works on the raw text and must agree with the member.
        EXPECT_EQ(s.HasPathExtension(), VString::CStringHasPathExtension(c.input));
        return s.HasPathExtension() ? "true" : "false";
    case PathOp::HasExtension:
    case PathOp::HasExtensionIgnoringCase: {
        const bool ignoreCase = c.op == PathOp::HasExtensionIgnoringCase;
        const bool result = s.HasPathExtension(c.argument, ignoreCase);
        EXPECT_EQ(result, VString::CStringHasPathExtension(c.input, c.argument, ignoreCase));
        return result ? "true" : "false";
    }
    case PathOp::DeleteExtension:
        s.DeletePathExtension();
        return s.Buffer();
    case PathOp::DeleteLastComponent:
        s.DeleteLastPathComponent();
        return s.Buffer();
    case PathOp::DirectoryComponent: {
        VString target("stale");
        s.GetDirectoryComponent(target);
        EXPECT_STREQ(target.Buffer(), s.GetDirectoryComponent().Buffer());
        return target.Buffer();
    }
    case PathOp::LastComponent:
        return s.GetLastPathComponent().Buffer();
    }
    // Reached only by an operation without a case; no row expects this text, so such a row would
    // fail.
    return "?";
}

} // namespace

TEST(VStringPath, OperationsTable)
{
    for (size_t i = 0; i < sizeof(kPathCases) / sizeof(kPathCases[0]); ++i) {
        const PathCase& c = kPathCases[i];
        // Apply returns a std::string, so this compares characters and not pointers.
        EXPECT_EQ(c.expected, Apply(c)) << "case " << i << ": '" << c.input << "' with '"
                                        << (c.argument != nullptr ? c.argument : "(null)") << "'";
    }
}

TEST(VStringPath, AppendingAComponentOfItself)
{
    VString s;
    s = Repeat('d', 127).c_str();
    // 127 characters and the terminator fill the buffer completely.
    ASSERT_EQ(128u, s.Capacity());
    // The separator fills the buffer; the component must survive the growth.
    s.AppendPathComponent(s.Buffer());
    EXPECT_EQ(Repeat('d', 127) + "/" + Repeat('d', 127), s.Buffer());

    VString e("name");
    // The argument is the string's own text. If the dot were written before the argument was
    // measured, the source would read name. and the result would end in an extra dot.
    e.AddPathExtension(e);
    EXPECT_STREQ("name.name", e.Buffer());
}

TEST(VStringPath, CStringAppendIsCutToTheBuffer)
{
    char buffer[6] = "abc";
    // The size is that of the whole buffer, terminator included: 6 bytes leave 5 characters, so
    // abc, the slash and d fit.
    VString::CStringAppendPathComponent(buffer, sizeof(buffer), "defg");
    EXPECT_STREQ("abc/d", buffer);

    char roomy[32] = "a/";
    VString::CStringAppendPathComponent(roomy, sizeof(roomy), "/b");
    EXPECT_STREQ("a//b", roomy);
    VString::CStringAppendPathComponent(roomy, sizeof(roomy), nullptr);
    EXPECT_STREQ("a//b", roomy);

    char empty[8] = "";
    VString::CStringAppendPathComponent(empty, sizeof(empty), "file.wav");
    // An empty path gets no separator, so all 7 usable characters go to the component.
    EXPECT_STREQ("file.wa", empty);

    // A null destination is ignored; returning at all is what is checked.
    VString::CStringAppendPathComponent(nullptr, 10, "x");
    EXPECT_FALSE(VString::CStringHasPathExtension(nullptr));
    EXPECT_FALSE(VString::CStringHasPathExtension(nullptr, "wav", true));
}

// ---- static C-string helpers

TEST(VStringCStrings, Helpers)
{
    EXPECT_EQ(3u, VString::strlen("abc"));
    EXPECT_EQ(0u, VString::strlen(nullptr));

    char* copy = VString::strdup("copy me");
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("copy me", copy);
    // The copy comes from an array new and belongs to the caller, so it must be freed with
    // delete[] and not with free().
    delete[] copy;
    EXPECT_EQ(nullptr, VString::strdup(nullptr));

    char destination[8] = "";
    EXPECT_EQ(destination, VString::strncpy(destination, "abc", sizeof(destination)));
    EXPECT_STREQ("abc", destination);

    EXPECT_EQ(0, VString::stricmp("HeLLo", "hello"));
    // Only the sign of the result carries meaning, not its size.
    EXPECT_LT(VString::stricmp("abc", "ABD"), 0);
    EXPECT_GT(VString::stricmp("abcd", "ABC"), 0);
    // The limit of 3 ends the comparison before the differing fourth character.
    EXPECT_EQ(0, VString::strnicmp("abcX", "ABCy", 3));
    EXPECT_NE(0, VString::strnicmp("abcX", "ABCy", 4));

    char small[5];
    // Returns true even when the output is cut, so the result cannot be used to detect truncation.
    // The cut text is still terminated: 4 characters in 5 bytes.
    EXPECT_TRUE(VString::snprintf(small, sizeof(small), "%s", "abcdefgh"));
    EXPECT_STREQ("abcd", small);
    EXPECT_TRUE(VString::snprintf(small, sizeof(small), "%d", 7));
    EXPECT_STREQ("7", small);

    // The conversions keep only the low bits: 0x100000005 loses its 33rd bit and leaves 5, 32 set
    // bits read as signed give -1, and 0x12345 keeps its low 16 bits.
    EXPECT_EQ(5u, sizet2ulong(static_cast<size_t>(0x100000005ULL)));
    EXPECT_EQ(-1, sizet2long(static_cast<size_t>(0xFFFFFFFFULL)));
    EXPECT_EQ(0x2345, sizet2ushort(static_cast<size_t>(0x12345)));
}

} // namespace StringTests_
