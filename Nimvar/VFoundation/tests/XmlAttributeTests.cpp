// Attribute values of VXMLFile: the written text form of every value type,
// how each reader converts (and when it fails), the "both directions" forms
// with defaults, and independence from the process locale.

#include "VFoundation/VXMLFile.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VString.h"

#include "DecimalCommaLocale.h"
#include "LogTestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <climits>
#include <string>
#include <vector>

namespace XmlAttributeTests_ {

namespace {

// Prepares what the tests share: the XML back end behind VXMLFile and the colour table. The base
// SetUp runs first, and the back end is chosen before a test opens a file.
class XmlAttributes : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
        VXMLFile::TheClass();
        VColour::TheClass();
        // The colour reading test relies on this table when it reads the name "orange".
        VColour::InitAllNamedColours();
    }
};

// The document made by writing one attribute "v" on the root.
template <class T>
std::string WriteOne(T value, bool* result = nullptr)
{
    // Goes through a whole write: open on a string, one attribute, close. The text is taken only
    // after CloseFile, so the result is a finished document that can be compared byte for byte.
    VString target;
    VXMLFile file;
    EXPECT_TRUE(file.WriteFileToString(target, "root"));
    const bool written = file.WriteAttribute("v", value);
    // The result is handed back instead of being checked here, because the test with a null text
    // expects the write to be refused.
    if (result != nullptr)
        *result = written;
    EXPECT_TRUE(file.CloseFile());
    return target.Buffer();
}

// The text goes between the quotes as it stands, with no escaping, so callers must pass text that
// is already valid inside a double-quoted attribute. Null gives a root without the attribute,
// which differs from the empty text.
std::string RootWith(const char* text)
{
    return text != nullptr ? std::string("<root v=\"") + text + "\" />" : std::string("<root />");
}

template <class T>
struct WriteCase
{
    T value;
    const char* text;
};

template <class T>
void ExpectWrites(const std::vector<WriteCase<T>>& cases)
{
    // The unary plus promotes the character types to int, so a failure for 'A' reports 65 and not
    // a letter.
    for (const WriteCase<T>& c : cases)
        EXPECT_EQ(RootWith(c.text), WriteOne(c.value)) << "value " << +c.value;
}

// text null: no attribute at all.
template <class T>
struct ReadCase
{
    const char* text;
    // What the variable holds before the read. Where a failed read must leave the variable alone,
    // the cases choose a value the text could not have produced.
    T before;
    bool ok;
    T after;
};

template <class T>
void ExpectReads(const std::vector<ReadCase<T>>& cases)
{
    // Each case gets its own file object and document, so no case can depend on the one before.
    for (const ReadCase<T>& c : cases)
    {
        const std::string document = RootWith(c.text);
        VXMLFile file;
        // A fatal assertion leaves only this helper, so the calls that follow it in the test still
        // run.
        ASSERT_TRUE(file.ReadFileFromString(VString(document.c_str()), "root"));
        T value = c.before;
        EXPECT_EQ(c.ok, file.ReadAttribute("v", value)) << document;
        // Checked for failed reads too, since the value left behind is part of what each reader
        // promises.
        EXPECT_EQ(c.after, value) << document;
    }
}

TEST_F(XmlAttributes, IntegersWriteInDecimal)
{
    ExpectWrites<int>({{0, "0"}, {-5, "-5"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}});
    // The same 32 bits as a signed number.
    ExpectWrites<unsigned int>({{7u, "7"}, {3000000000u, "-1294967296"}, {4294967295u, "-1"}});
    // The full unsigned 16-bit range fits a signed int, so 65535 is written as it is, unlike the
    // large unsigned int values above.
    ExpectWrites<unsigned short>({{65535, "65535"}});
    ExpectWrites<short>({{-32768, "-32768"}});
    ExpectWrites<char>({{'A', "65"}, {static_cast<char>(-100), "-100"}});
    ExpectWrites<unsigned char>({{200, "200"}});
#if LONG_MAX == INT_MAX
    // Windows' long has 32 bits.
    ExpectWrites<long>({{LONG_MAX, "2147483647"}, {LONG_MIN, "-2147483648"}, {-5, "-5"}});
#else
    // With a 64-bit long both limits must be written in full; passing through 32 bits would turn
    // LONG_MAX into -1.
    ExpectWrites<long>({{LONG_MAX, "9223372036854775807"}, {LONG_MIN, "-9223372036854775808"}, {-5, "-5"}});
#endif
}

TEST_F(XmlAttributes, FloatsWriteSixSignificantDigitsAndDoublesSixteen)
{
    // The form is that of %g: 999999 still fits six digits, but 999999.5 rounds up to 1000000 and
    // so changes to "1e+06". Small values change form too, between 0.0001 and 1e-07. The sign of
    // negative zero is kept.
    ExpectWrites<float>({{3.14159265f, "3.14159"}, {0.5f, "0.5"}, {1e-7f, "1e-07"}, {123456789.0f, "1.23457e+08"},
                         {-0.0f, "-0"}, {100000.0f, "100000"}, {999999.5f, "1e+06"}, {0.0001f, "0.0001"},
                         {FLT_MAX, "3.40282e+38"}, {FLT_TRUE_MIN, "1.4013e-45"}, {INFINITY, "inf"},
                         {-INFINITY, "-inf"}, {2.0f, "2"}, {0.0f, "0"}, {-3.0f, "-3"}, {999999.0f, "999999"},
                         {1e6f, "1e+06"}, {NAN, "nan"}});
    // Sixteen digits keep 0.1 short, where seventeen would give 0.10000000000000001. The price is
    // rounding in the last place, as in DBL_MAX, whose text ends in 316 and not 3157.
    ExpectWrites<double>({{1.0 / 3.0, "0.3333333333333333"}, {0.1, "0.1"}, {2.5e-300, "2.5e-300"}, {-42.0, "-42"},
                          {1e16, "1e+16"}, {DBL_MAX, "1.797693134862316e+308"}, {-INFINITY, "-inf"}});
}

TEST_F(XmlAttributes, BooleansWriteTrueOrFalse)
{
    EXPECT_EQ(RootWith("true"), WriteOne(true));
    EXPECT_EQ(RootWith("false"), WriteOne(false));
}

TEST_F(XmlAttributes, StringsWriteVerbatimWithEntities)
{
    // The printer quotes a value holding '"' with apostrophes.
    EXPECT_EQ("<root v=\"a &lt;b&gt; &amp; &apos;d&apos;\" />", WriteOne(VString("a <b> & 'd'")));
    // Apostrophes now delimit the value, and both kinds of quote inside it are still written as
    // entities.
    EXPECT_EQ("<root v='&quot;c&quot; &apos;d&apos;' />", WriteOne(VString("\"c\" 'd'")));
    // An empty string is a value and is written as v="", while the null pointer below is refused.
    EXPECT_EQ(RootWith(""), WriteOne(VString()));
    // Starts as true, so the check passes only if WriteOne really stored a refusal.
    bool written = true;
    WriteOne(static_cast<const char*>(nullptr), &written);
    EXPECT_FALSE(written) << "a null text is refused";
}

TEST_F(XmlAttributes, IntegerReadersConvertLikeAtoi)
{
    // Leading blanks and a plus sign are accepted, reading stops at the first character that is no
    // digit, and a text without digits succeeds with 0. Only an empty or absent attribute fails,
    // and then the variable keeps its 5.
    ExpectReads<int>({{"42", 0, true, 42},
                      {"  -7xyz", 0, true, -7},
                      {"+12", 0, true, 12},
                      {"abc", 5, true, 0},
                      {"", 5, false, 5},
                      {nullptr, 5, false, 5}});
    // The reverse of the signed form the writer uses: -1294967296 + 4294967296 = 3000000000.
    ExpectReads<unsigned int>({{"-1294967296", 0u, true, 3000000000u}, {"", 9u, false, 9u}});
}

TEST_F(XmlAttributes, ShortReadersClampAndByteReadersRefuseOutOfRange)
{
    // A value outside the range succeeds with the nearest limit, so 40000 becomes 32767.
    ExpectReads<short>({{"40000", 0, true, 32767}, {"-40000", 0, true, -32768}, {"-12", 0, true, -12}});
    ExpectReads<unsigned short>({{"-5", 9, true, 0}, {"70000", 9, true, 65535}, {"300", 9, true, 300}});
    // Byte readers do not clamp: 200 lies above 127, so the read fails and the variable keeps 'x'.
    // The two limits themselves are accepted.
    ExpectReads<char>({{"200", 'x', false, 'x'},
                       {"-129", 'x', false, 'x'},
                       {"-128", 'x', true, static_cast<char>(-128)},
                       {"127", 'x', true, static_cast<char>(127)}});
    ExpectReads<unsigned char>({{"-1", 7, false, 7}, {"256", 7, false, 7}, {"255", 7, true, 255}, {"0", 7, true, 0}});
}

// The texts are chosen so that early narrowing would give a believable wrong number. 4294934528 is
// 2^32 - 32768, which cut to 32 bits is -32768, whereas clamping the full value gives 32767.
TEST_F(XmlAttributes, IntegerReadersCheckTheRangeBeforeNarrowing)
{
    // Texts beyond 2^32 and 2^63 must not wrap into the narrow types: the
    // 16- and 32-bit signed readers clamp, the others fail and keep the value.
    ExpectReads<short>({{"4294967296", 5, true, 32767},
                        {"4294934528", 5, true, 32767},
                        {"-4294967296", 5, true, -32768},
                        {"99999999999999999999", 5, true, 32767},
                        {"-99999999999999999999", 5, true, -32768},
                        {"32767", 5, true, 32767},
                        {"-32768", 5, true, -32768},
                        {"32768", 5, true, 32767}});
    // -4294901761 is 65535 - 2^32, so wrapping would give 65535, the opposite limit to the
    // expected 0.
    ExpectReads<unsigned short>({{"4294967295", 5, true, 65535},
                                 {"4294967296", 5, true, 65535},
                                 {"18446744073709551616", 5, true, 65535},
                                 {"-4294901761", 5, true, 0},
                                 {"-99999999999999999999", 5, true, 0},
                                 {"65535", 5, true, 65535},
                                 {"0", 5, true, 0}});
    // 4294967396 is 2^32 + 100 and would wrap to 100, which is 'd'. The last case reads a real 100
    // as 'd', so the refusals cannot come from that value being unacceptable.
    ExpectReads<char>({{"4294967396", 'x', false, 'x'},
                       {"-4294967196", 'x', false, 'x'},
                       {"9223372036854775907", 'x', false, 'x'},
                       {"18446744073709551716", 'x', false, 'x'},
                       {"-9223372036854775908", 'x', false, 'x'},
                       {"128", 'x', false, 'x'},
                       {"100", 'x', true, 'd'}});
    // 4294967297 is 2^32 + 1 and would wrap to 1, and -1 would wrap to 255. Both must fail and
    // leave the 7.
    ExpectReads<unsigned char>({{"4294967297", 7, false, 7},
                                {"-4294967295", 7, false, 7},
                                {"18446744073709551617", 7, false, 7},
                                {"-1", 7, false, 7},
                                {"255", 7, true, 255}});
    // The limits themselves and their neighbours one step outside give the same result, so
    // clamping begins exactly at the edge. 4294967396 must give INT_MAX and not the wrapped 100.
    ExpectReads<int>({{"4294967396", 5, true, INT_MAX},
                      {"2147483648", 5, true, INT_MAX},
                      {"-2147483649", 5, true, INT_MIN},
                      {"-4294967196", 5, true, INT_MIN},
                      {"9223372036854775908", 5, true, INT_MAX},
                      {"-99999999999999999999", 5, true, INT_MIN},
                      {"2147483647", 5, true, INT_MAX},
                      {"-2147483648", 5, true, INT_MIN}});
    // Both the signed form the writer uses and the plain unsigned form read.
    ExpectReads<unsigned int>({{"4294967295", 5u, true, 4294967295u},
                               {"-1", 5u, true, 4294967295u},
                               {"-2147483648", 5u, true, 2147483648u},
                               {"4294967296", 5u, false, 5u},
                               {"-2147483649", 5u, false, 5u},
                               {"18446744073709551617", 5u, false, 5u},
                               {"0", 5u, true, 0u}});
}

// Two kinds of failure differ here. A number too large for long fails and leaves 0 in the
// variable, while an empty text fails and leaves the variable as it was.
TEST_F(XmlAttributes, LongReaderParsesItsOwnDigits)
{
    // A sign must stand directly before its digits: "- 5" has none there and reads as 0, still
    // with success. The range cases depend on the width of long, so each platform tests its own
    // limits.
    ExpectReads<long>({{"  -42", 1, true, -42},
                       {"\t+17", 1, true, 17},
                       {"12abc", 1, true, 12},
                       {"abc", 1, true, 0},
                       {"- 5", 1, true, 0},
#if LONG_MAX == INT_MAX
                       {"2147483647", 1, true, LONG_MAX},
                       {"-2147483648", 1, true, LONG_MIN},
                       {"2147483648", 1, false, 0},
#else
                       {"9223372036854775807", 1, true, LONG_MAX},
                       {"-9223372036854775808", 1, true, LONG_MIN},
                       {"9223372036854775808", 1, false, 0},
#endif
                       {"-99999999999999999999", 1, false, 0},
                       {"", 1, false, 1}});
}

TEST_F(XmlAttributes, FloatingReadersConvertLikeAtof)
{
    // The text may hold more digits than the writer produces; the nearest float is taken. An empty
    // text fails and keeps 2.0.
    ExpectReads<float>({{"3.14159265", 0.0f, true, 3.14159265f}, {"1e3", 0.0f, true, 1000.0f}, {"", 2.0f, false, 2.0f}});
    // As with integers, text after the number is ignored and a text with no number succeeds with
    // 0.0, so success alone does not prove that a number was present.
    ExpectReads<double>({{"0.3333333333333333", 0.0, true, 1.0 / 3.0},
                         {" .5x", 0.0, true, 0.5},
                         {"-2.5e-300", 0.0, true, -2.5e-300},
                         {"junk", 3.0, true, 0.0}});
}

TEST_F(XmlAttributes, BooleanReaderTakesYesAndTrueInAnyCase)
{
    // Any other text that is not empty, even "1", succeeds as false. Only the empty and the absent
    // attribute fail and keep the variable.
    ExpectReads<bool>({{"YES", false, true, true},
                       {"True", false, true, true},
                       {"tRuE", false, true, true},
                       {"1", true, true, false},
                       {"no", true, true, false},
                       {"", true, false, true},
                       {nullptr, true, false, true}});
}

TEST_F(XmlAttributes, StringReaderTakesTheTextVerbatimAndEmptyAsAbsent)
{
    VXMLFile file;
    // Outer and doubled blanks must survive the read, and the entity must come back as a plain
    // ampersand.
    ASSERT_TRUE(file.ReadFileFromString(VString("<root v=\"  two  words &amp; more \" e=\"\" />"), "root"));
    VString value("kept");
    EXPECT_TRUE(file.ReadAttribute("v", value));
    EXPECT_STREQ("  two  words & more ", value.Buffer());
    // Set again because the read above replaced it; the next read must fail without touching it.
    value = "kept";
    EXPECT_FALSE(file.ReadAttribute("e", value));
    EXPECT_STREQ("kept", value.Buffer());
    // The raw reader takes the empty text.
    const char* raw = nullptr;
    // Shows the difference from the VString reader: here "e" counts as present, so a caller can
    // tell an empty attribute from an absent one.
    EXPECT_TRUE(file.ReadAttribute("e", raw));
    EXPECT_STREQ("", raw);
    EXPECT_FALSE(file.ReadAttribute(static_cast<const char*>(nullptr), raw));
}

// Every value type through SerializeAttribute, both directions.
struct AllTypes
{
    int i = 0;
    unsigned int u = 0;
    unsigned short us = 0;
    short s = 0;
    char c = 0;
    unsigned char uc = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    long l = 0;
    VString str;

    // One body serves both directions; how the file was opened decides whether the members are
    // written or read. The order of the calls is the order of attributes in the written document.
    void Serialize(VXMLFile& file)
    {
        // A write must succeed, but a read may fail, because one test loads a root without
        // attributes.
        EXPECT_TRUE(file.SerializeAttribute("i", i) || file.IsLoading());
        file.SerializeAttribute("u", u);
        file.SerializeAttribute("us", us);
        file.SerializeAttribute("s", s);
        file.SerializeAttribute("c", c);
        file.SerializeAttribute("uc", uc);
        file.SerializeAttribute("f", f);
        file.SerializeAttribute("d", d);
        file.SerializeAttribute("b", b);
        file.SerializeAttribute("l", l);
        // The only member with a default, which changes both directions: a value equal to it is
        // left out when writing, and an absent attribute sets it when reading.
        file.SerializeAttribute("str", str, VString("default"));
    }
};

// Mostly values at a limit or with the high bit set, where a wrong width or sign shows. They must
// agree with kAllTypesDocument, which spells out the same values as text.
AllTypes SampleValues()
{
    AllTypes values;
    values.i = -7;
    values.u = 3000000000u;
    values.us = 65535;
    values.s = -32768;
    values.c = -100;
    values.uc = 200;
    values.f = 3.14159265f;
    values.d = 1.0 / 3.0;
    values.b = true;
    // Works for either width of long, since the expected document builds its text from the same
    // expression.
    values.l = -LONG_MAX;
    values.str = "text";
    return values;
}

// Compared byte for byte, so the attributes must stand in the order of the calls in
// AllTypes::Serialize. The float has lost its later digits here: 3.14159265 is written as 3.14159.
const std::string kAllTypesDocument =
    "<root i=\"-7\" u=\"-1294967296\" us=\"65535\" s=\"-32768\" c=\"-100\" uc=\"200\" f=\"3.14159\" "
    "d=\"0.3333333333333333\" b=\"true\" l=\"" + std::to_string(-LONG_MAX) + "\" str=\"text\" />";

// Takes a copy because Serialize works on the members by reference and is not const, while callers
// pass constant samples.
std::string WriteAllTypes(AllTypes values)
{
    VString target;
    VXMLFile file;
    EXPECT_TRUE(file.WriteFileToString(target, "root"));
    values.Serialize(file);
    EXPECT_TRUE(file.CloseFile());
    return target.Buffer();
}

// The values passed in are what the members hold before loading, so a test can see which of them a
// document leaves alone.
AllTypes ReadAllTypes(const std::string& document, AllTypes values)
{
    VXMLFile file;
    EXPECT_TRUE(file.ReadFileFromString(VString(document.c_str()), "root"));
    values.Serialize(file);
    return values;
}

// Floats and doubles are compared exactly, so the caller must first round the expected float to
// the digits that were written.
void ExpectSameValues(const AllTypes& expected, const AllTypes& actual)
{
    EXPECT_EQ(expected.i, actual.i);
    EXPECT_EQ(expected.u, actual.u);
    EXPECT_EQ(expected.us, actual.us);
    EXPECT_EQ(expected.s, actual.s);
    EXPECT_EQ(expected.c, actual.c);
    EXPECT_EQ(expected.uc, actual.uc);
    EXPECT_EQ(expected.f, actual.f);
    EXPECT_EQ(expected.d, actual.d);
    EXPECT_EQ(expected.b, actual.b);
    EXPECT_EQ(expected.l, actual.l);
    EXPECT_STREQ(expected.str.Buffer(), actual.str.Buffer());
}

TEST_F(XmlAttributes, EveryValueTypeRoundTripsThroughSerialize)
{
    const AllTypes sample = SampleValues();
    // Stops the test if writing is wrong, since the reading half below starts from the same pinned
    // document.
    ASSERT_EQ(kAllTypesDocument, WriteAllTypes(sample));

    AllTypes expected = sample;
    expected.f = 3.14159f; // six significant digits survive
    ExpectSameValues(expected, ReadAllTypes(kAllTypesDocument, AllTypes()));

    // Absent attributes keep the members; the string takes its default.
    AllTypes before = sample;
    // Starts from the sample and not from zeros, so a member wrongly reset by an absent attribute
    // would show.
    AllTypes after = ReadAllTypes("<root />", before);
    before.str = "default";
    ExpectSameValues(before, after);

    // A string equal to its default is not written.
    AllTypes withDefault = sample;
    withDefault.str = "default";
    EXPECT_EQ(std::string::npos, WriteAllTypes(withDefault).find("str="));
}

TEST_F(XmlAttributes, DocumentsDoNotDependOnTheProcessLocale)
{
    // The locale holds for the whole process, so all results are first gathered under it and
    // compared after Restore.
    brontel::test::DecimalCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    char probe[16];
    // Uses the C library directly to prove that the locale really writes a comma; without this the
    // test could pass with nothing changed.
    std::snprintf(probe, sizeof probe, "%g", 1.5);

    const AllTypes sample = SampleValues();
    const std::string written = WriteAllTypes(sample);
    AllTypes expected = sample;
    expected.f = 3.14159f;
    // A reader that followed the locale would stop at the point and turn "3.14159" into 3.
    const AllTypes read = ReadAllTypes(kAllTypesDocument, AllTypes());
    // One float and one double, since the two types have their own number of digits.
    const std::string floats = WriteOne(1.5f) + WriteOne(-0.25);
    locale.Restore();

    EXPECT_STREQ("1,5", probe) << "the locale should use a decimal comma";
    EXPECT_EQ(kAllTypesDocument, written);
    ExpectSameValues(expected, read);
    EXPECT_EQ(RootWith("1.5") + RootWith("-0.25"), floats);
}

// --- Flags, enumerations, colours, points, rectangles, images ---------------

TEST_F(XmlAttributes, FlagBitsAreWrittenOnlyWhenTheyDifferFromTheDefault)
{
    VString target;
    VXMLFile file;
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    // Bits 0x02 and 0x08 are set and 0x04 is clear. "on" differs from its default and is written,
    // "same" equals it and is left out, and "off" is a clear bit whose default is true, so it is
    // written as false.
    uint32_t flags = 0x0a;
    EXPECT_TRUE(file.SerializeBoolFlagAttribute("on", flags, 0x02, false));
    EXPECT_TRUE(file.SerializeBoolFlagAttribute("same", flags, 0x02, true));
    EXPECT_TRUE(file.SerializeBoolFlagAttribute("off", flags, 0x04, true));
    bool value = true;
    EXPECT_TRUE(file.SerializeBoolAttribute("plain", value, true));
    file.CloseFile();
    EXPECT_STREQ("<root on=\"true\" off=\"false\" />", target.Buffer());

    ASSERT_TRUE(file.ReadFileFromString(VString("<root on=\"false\" off=\"YES\" />"), "root"));
    flags = 0xff;
    // Only the masked bit may change: 0xff without 0x02 is 0xfd. The next read adds 0x100 and
    // gives 0x1fd.
    EXPECT_TRUE(file.ReadBoolFlagAttribute("on", flags, 0x02, true));
    EXPECT_EQ(0xfdu, flags);
    EXPECT_TRUE(file.SerializeBoolFlagAttribute("off", flags, 0x100, false));
    EXPECT_EQ(0x1fdu, flags);
    // The result tells whether the attribute was there, not whether the flag was set. The default
    // is applied all the same and clears bit 0x01, giving 0x1fc.
    EXPECT_FALSE(file.ReadBoolFlagAttribute("absent", flags, 0x01, false)) << "the default was used";
    EXPECT_EQ(0x1fcu, flags);
    value = false;
    // As with flags, false is returned for an absent attribute although the default has been
    // stored.
    EXPECT_FALSE(file.SerializeBoolAttribute("absent", value, true));
    EXPECT_TRUE(value);
    EXPECT_TRUE(file.SerializeBoolAttribute("on", value, true));
    EXPECT_FALSE(value);
}

TEST_F(XmlAttributes, EnumerationsUseTheNamesOfTheirTable)
{
    static const char* const names[] = {"Off", "Low", "High"};
    VString target;
    VXMLFile file;
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    EXPECT_TRUE(file.WriteEnumAttribute("a", 2, 3, names));
    // Valid values run from 0 to count - 1, so 3 and -1 are refused and neither "b" nor "c"
    // appears in the document.
    EXPECT_FALSE(file.WriteEnumAttribute("b", 3, 3, names));
    EXPECT_FALSE(file.WriteEnumAttribute("c", -1, 3, names));
    int value = 1;
    EXPECT_TRUE(file.SerializeEnumAttribute("d", value, 3, names, 1)) << "the default is not written";
    EXPECT_TRUE(file.SerializeEnumAttribute("e", value, 3, names));
    // A name longer than 63 characters is cut when written, and the write still succeeds.
    const std::string longName(80, 'n');
    const char* const longNames[] = {longName.c_str()};
    EXPECT_TRUE(file.WriteEnumAttribute("f", 0, 1, longNames));
    file.CloseFile();
    EXPECT_EQ("<root a=\"High\" e=\"Low\" f=\"" + std::string(63, 'n') + "\" />", target.Buffer());

    ASSERT_TRUE(file.ReadFileFromString(VString("<root a=\"high\" m=\"Medium\" />"), "root"));
    value = 0;
    // Names match in any case: "high" finds "High" at index 2.
    EXPECT_TRUE(file.ReadEnumAttribute("a", value, 3, names));
    EXPECT_EQ(2, value);
    EXPECT_FALSE(file.ReadEnumAttribute("a", value, 2, names)) << "only the first count names are searched";
    // Without a default an unknown name fails and keeps the value. With a default, as in the next
    // call, the same text succeeds and sets it.
    EXPECT_FALSE(file.SerializeEnumAttribute("m", value, 3, names));
    EXPECT_EQ(2, value);
    EXPECT_TRUE(file.SerializeEnumAttribute("m", value, 3, names, 1));
    EXPECT_EQ(1, value);
    value = 0;
    // An absent enumeration with a default returns true, unlike the flag and boolean readers,
    // which return false in that case.
    EXPECT_TRUE(file.SerializeEnumAttribute("absent", value, 3, names, 2));
    EXPECT_EQ(2, value);
}

void ExpectColour(const SColour& colour, int r, int g, int b, int a, const std::string& where)
{
    EXPECT_EQ(r, colour.iRed()) << where;
    EXPECT_EQ(g, colour.iGreen()) << where;
    EXPECT_EQ(b, colour.iBlue()) << where;
    EXPECT_EQ(a, colour.iAlpha()) << where;
}

TEST_F(XmlAttributes, ColoursWriteTheBracketFormUnlessEqualToTheDefault)
{
    VString target;
    VXMLFile file;
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    SColour colour(10, 20, 30, 40);
    file.SerializeColourAttribute("fg", colour, SColour(0, 0, 0, 255));
    // The default equals the colour in all four channels, so no "bg" attribute is written.
    file.SerializeColourAttribute("bg", colour, SColour(10, 20, 30, 40));
    file.CloseFile();
    EXPECT_STREQ("<root fg=\"[r:10 g:20 b:30 a:40]\" />", target.Buffer());
}

TEST_F(XmlAttributes, ColoursReadFromTextNamesElementsOrTheDefault)
{
    struct Case
    {
        const char* attribute;
        int r, g, b, a;
    };
    // The colour starts at 9,9,9,9 and the default is 5,6,7,8, so each result shows its source.
    // Unknown and empty texts keep the start value, and only a missing attribute takes the
    // default. The element gives red and blue, so green and alpha stay 9.
    const Case cases[] = {
        {"numbers", 255, 128, 0, 255}, {"bracket", 1, 2, 3, 4}, {"named", 255, 128, 0, 255},
        {"unknown", 9, 9, 9, 9},       {"empty", 9, 9, 9, 9},   {"element", 10, 9, 30, 9},
        {"absent", 5, 6, 7, 8},
    };
    VXMLFile file;
    // The first VColour child carries another name and must be passed over, and "ELEMENT" must
    // match "element" in spite of its case.
    ASSERT_TRUE(file.ReadFileFromString(
                    VString("<root numbers=\"255, 128, 0\" bracket=\"[r:1 g:2 b:3 a:4]\" named=\"orange\" "
                            "unknown=\"Plaid\" empty=\"\">"
                            "<VColour name=\"other\" red=\"99\" /><VColour name=\"ELEMENT\" red=\"10\" blue=\"30\" />"
                            "</root>"),
                    "root"));
    for (const Case& c : cases)
    {
        SColour colour(9, 9, 9, 9);
        EXPECT_TRUE(file.SerializeColourAttribute(c.attribute, colour, SColour(5, 6, 7, 8)));
        ExpectColour(colour, c.r, c.g, c.b, c.a, c.attribute);
        // Looking through child elements must end back on the root, or the next case would read
        // from the wrong element.
        EXPECT_EQ(1, file.GetLevel());
    }
}

TEST_F(XmlAttributes, PointsAndRectanglesUseTheirTextForms)
{
    VString target;
    VXMLFile file;
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    SPoint point(3, -4);
    SRect rect(1, 2, 30, 40);
    EXPECT_TRUE(file.SerializePointAttribute("at", point));
    EXPECT_TRUE(file.SerializeRectAttribute("frame", rect));
    file.CloseFile();
    EXPECT_STREQ("<root at=\"[x:3 y:-4]\" frame=\"[x:1 y:2 w:30 h:40]\" />", target.Buffer());

    // Reading is looser than writing about brackets, letters and the sign between letter and
    // number, and takes a leading plus. It is strict about a blank before the number, as in "bad",
    // and about a negative width.
    ASSERT_TRUE(file.ReadFileFromString(VString("<root at=\"(a=7 b=8)\" bad=\"[x: 1 y:2]\" empty=\"\" "
                                                "frame=\"{x:+1 y:2 w:3 h:4}\" neg=\"[x:1 y:2 w:-3 h:4]\" />"),
                                        "root"));
    // Differs from both the written point and the one to be read, so the check below proves that
    // the read stored something.
    point = SPoint(1, 1);
    EXPECT_TRUE(file.ReadPointAttribute("at", point));
    EXPECT_EQ(SPoint(7, 8), point);
    EXPECT_FALSE(file.ReadPointAttribute("bad", point));
    EXPECT_FALSE(file.ReadPointAttribute("empty", point));
    EXPECT_FALSE(file.SerializePointAttribute("absent", point));
    EXPECT_EQ(SPoint(7, 8), point) << "failed reads keep the member";
    EXPECT_TRUE(file.SerializeRectAttribute("frame", rect));
    EXPECT_EQ(SRect(1, 2, 3, 4), rect);
    EXPECT_FALSE(file.ReadRectAttribute("neg", rect));
    EXPECT_EQ(SRect(1, 2, 3, 4), rect);
}

#ifndef _WIN32
// The cache is looked up by the name in the host's separators: on Windows
// "skins/knob.png" is looked up as "skins\\knob.png".
TEST_F(XmlAttributes, ImagesAreWrittenByNameAndFoundInTheCache)
{
    VImage::SetCacheEnabled(true);
    // The test holds this reference itself and gives it back at the end.
    VImage* cached = VImage::New();
    cached->SetName("skins/knob.png");
    ASSERT_TRUE(VImage::AddNamedImageToCache("skins/knob.png", cached));

    VString target;
    VXMLFile file;
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    EXPECT_TRUE(file.WriteImageAttribute("img", cached));
    // A null image counts as success but writes nothing.
    EXPECT_TRUE(file.WriteImageAttribute("none", nullptr));
    file.CloseFile();
    EXPECT_STREQ("<root img=\"skins/knob.png\" />", target.Buffer());

    // The document holds a single backslash, which must find the cached name with a forward slash.
    ASSERT_TRUE(file.ReadFileFromString(VString("<root img=\"skins\\knob.png\" missing=\"nowhere.png\" />"), "root"));
    VImage* member = nullptr;
    EXPECT_TRUE(file.SerializeImageAttribute("img", member));
    EXPECT_EQ(cached, member);
    EXPECT_EQ(3u, cached->RetainCount()) << "ours, the cache's and the member's";
    // True only means that the attribute was present. The image could not be loaded, so the member
    // keeps the old one and its reference.
    EXPECT_TRUE(file.ReadImageAttribute("missing", member)) << "a failed load keeps the image";
    EXPECT_EQ(cached, member);
    EXPECT_FALSE(file.ReadImageAttribute("absent", member));
    // Reading the same image again does not leak a reference.
    EXPECT_TRUE(file.ReadImageAttribute("img", member));
    EXPECT_EQ(3u, cached->RetainCount());

    // Gives back the member's reference and then the test's own; the cache's share is left to the
    // switch below.
    member->Release();
    cached->Release();
    VImage::SetCacheEnabled(false);
    // Turning the cache off must also empty it, so that later tests do not find this image.
    EXPECT_EQ(nullptr, VImage::FindImageInCacheWithName("skins/knob.png"));
}

#endif

// A file that was never opened is neither loading nor saving. Every operation must fail and leave
// its variable alone, and even the colour default is not applied.
TEST_F(XmlAttributes, AttributeOperationsNeedAPosition)
{
    VXMLFile file;
    int value = 3;
    EXPECT_FALSE(file.WriteAttribute("v", 1));
    EXPECT_FALSE(file.ReadAttribute("v", value));
    EXPECT_FALSE(file.SerializeAttribute("v", value));
    SColour colour(1, 2, 3, 4);
    EXPECT_FALSE(file.SerializeColourAttribute("c", colour, SColour()));
    ExpectColour(colour, 1, 2, 3, 4, "closed file");
    EXPECT_EQ(3, value);
    EXPECT_FALSE(file.IsLoading());
    EXPECT_FALSE(file.IsSaving());
}

} // namespace

} // namespace XmlAttributeTests_
