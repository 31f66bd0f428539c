// The chunk-file and XML forms of tagged values.

#include "VFoundation/VGeometry.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"

#include "ChunkFileTestSupport.h"
#include "DecimalCommaLocale.h"
#include "TestProbes.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ValueSerializationTests_ {

using chunktest::Bytes;
using chunktest::Hex;
using xmltest::ReadObjectFromString;
using xmltest::WriteObjectToString;

namespace {

// Its live count and retain count show when a value lets go of an object.
V_TEST_PROBE_CLASS(StoredValueProbe)

const char* TextOf(const SValue& value)
{
    // A string value answers ValueAsObject with its own string. The cast is unchecked, so an
    // object value passed here must hold a VString.
    const VObject* object = value.ValueAsObject();
    return object != nullptr ? static_cast<const VString*>(object)->Buffer() : nullptr;
}

SValue StringValue(const char* text)
{
    SValue value;
    value.SetValueToString(VString(text));
    return value;
}

// The setter fixes the type as char, with no overload resolution on the argument that could pick
// another one.
SValue Char(char c)
{
    SValue value;
    value.SetValueToChar(c);
    return value;
}

SValue Double(double d)
{
    SValue value;
    value.SetValueToDouble(d);
    return value;
}

SValue Pointer(void* p)
{
    SValue value;
    value.SetValueToVoidPointer(p);
    return value;
}

// Just its address matters: a non-null target, so that a pointer that loads as null can be told
// from the one written.
int g_pointee = 0;

class ValueSerialization : public chunktest::ChunkFileFixture
{
protected:
    // The XML back end must be in place before a test reads or writes a document. The class
    // records are fetched here as well, because loading a nested object depends on finding its
    // class by the element name.
    void SetUp() override
    {
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
        VValue::TheClass();
        VPoint::TheClass();
        StoredValueProbe::TheClass();
    }
};

// The data starts with the type code in two bytes, high byte first, followed by the payload if the
// type stores one. The loaded value differs from the written one where the payload is dropped: the
// string "lost" is stored as 00 06 alone and reads back as an empty string.
struct ChunkCase {
    const char* label;
    SValue value;
    Bytes data;    // after the chunk header
    SValue loaded; // what reads back
};

} // namespace

TEST_F(ValueSerialization, ChunkFormStoresScalarsAndOnlyTheTypeOfTheRest)
{
    StoredValueProbe* probe = StoredValueProbe::New();
    SValue emptyString = StringValue("");
    // The table is on the heap so that the reset below can destroy it, and the references its
    // values hold, before the retain count of the probe is checked. The copies in the initializer
    // list are gone by the end of this statement.
    auto cases = std::make_unique<std::vector<ChunkCase>>(std::vector<ChunkCase>{
        {"unknown", SValue(), {0x00, 0x00}, SValue()},
        {"bool", SValue(true), {0x00, 0x01, 0x01}, SValue(true)},
        {"char", Char(-2), {0x00, 0x02, 0xfe}, Char(-2)},
        {"int", SValue(0x01020304), {0x00, 0x03, 0x01, 0x02, 0x03, 0x04}, SValue(0x01020304)},
        {"float", SValue(-2.5f), {0x00, 0x04, 0xc0, 0x20, 0x00, 0x00}, SValue(-2.5f)},
        {"double", Double(0.1), {0x00, 0x05, 0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a}, Double(0.1)},
        {"string", StringValue("lost"), {0x00, 0x06}, emptyString},
        {"object", SValue(static_cast<VObject*>(probe)), {0x00, 0x07}, SValue(static_cast<VObject*>(nullptr))},
        {"pvoid", Pointer(&g_pointee), {0x00, 0x09}, Pointer(nullptr)},
    });
    for (const ChunkCase& c : *cases) {
        SCOPED_TRACE(c.label);
        VValue original(c.value);
        // The header is the four-character tag and a four-byte length, high byte first, that
        // leaves out the header itself. An int has 2 bytes of type and 4 of payload, so its length
        // is 6; a double has 10. All sizes in the table fit in the last length byte.
        Bytes expected = {'V', 'A', 'L', 'U', 0, 0, 0, static_cast<uint8_t>(c.data.size())};
        expected.insert(expected.end(), c.data.begin(), c.data.end());
        EXPECT_EQ(Hex(expected), Hex(WriteObjectChunk("VALU", original)));

        // Starts as a string, so the load has to replace a payload of another type and not just
        // fill an empty value.
        VValue loaded(VString("previous"));
        ReadObjectChunk(loaded);
        EXPECT_EQ(c.loaded.Type(), loaded.GetValue().Type());
        EXPECT_TRUE(loaded.GetValue() == c.loaded);
    }
    cases.reset();
    EXPECT_EQ(1u, probe->RetainCount()) << "the values let go of the probe";
    probe->Release();
}

TEST_F(ValueSerialization, ChunkLoadReleasesTheOldPayloadAndRefusesUnknownCodes)
{
    // The baseline is taken before the probe exists, so reaching it again means the probe was
    // destroyed.
    const int alive = StoredValueProbe::TheClass()->LiveCount();
    StoredValueProbe* probe = StoredValueProbe::New();
    VValue holder(SValue(static_cast<VObject*>(probe)));
    // Leaves the holder with the last reference; overwriting the holder must then destroy the
    // probe.
    probe->Release();

    VValue stored(42);
    WriteObjectChunk("VALU", stored);
    // Reads the chunk written on the line before. Each read in this test depends on the write just
    // ahead of it.
    ReadObjectChunk(holder);
    EXPECT_EQ(42, holder.GetValue().ValueAsInt());
    EXPECT_EQ(alive, StoredValueProbe::TheClass()->LiveCount()) << "the held object was released";

    // A string value read back has its type and an empty text.
    VValue text(VString("words"));
    WriteObjectChunk("VALU", text);
    // Starts as an int, so the string type seen afterwards can come from the file alone.
    VValue back(7);
    ReadObjectChunk(back);
    EXPECT_EQ(SValue::e_string, back.GetValue().Type());
    EXPECT_STREQ("", TextOf(back.GetValue()));
    EXPECT_STREQ("", back.GetValue().ValueAsString().Buffer());

    // Codes outside the table (damaged or foreign files) read as unknown.
    for (uint8_t code : {0x0a, 0x63, 0xff}) {
        // The code is two bytes wide. 0x000a is the first value past the pointer code 9, 0x0063
        // lies further out, and 0xff is written as 0xffff so that the high byte is tried too.
        WriteRawFile({'V', 'A', 'L', 'U', 0, 0, 0, 2, static_cast<uint8_t>(code == 0xff ? 0xff : 0x00), code});
        VValue value(5);
        ReadObjectChunk(value);
        EXPECT_EQ(SValue::e_unknown, value.GetValue().Type()) << int(code);
    }
    // The image code is in the table: the type comes back without payload.
    WriteRawFile({'V', 'A', 'L', 'U', 0, 0, 0, 2, 0x00, 0x08});
    VValue image(5);
    ReadObjectChunk(image);
    EXPECT_EQ(SValue::e_image, image.GetValue().Type());
    EXPECT_FALSE(image.GetValue().ValueAsBool());
}

// The expected text is the whole document, so attribute order and spacing count as well.
struct XmlCase {
    const char* label;
    SValue value;
    const char* xml;
};

TEST_F(ValueSerialization, XmlFormWritesEveryTypeAndReadsItBack)
{
    // The test keeps its own reference to the point, besides those of the table, and gives it back
    // at the end.
    VPoint* point = new VPoint(3, 4);
    auto cases = std::make_unique<std::vector<XmlCase>>(std::vector<XmlCase>{
        {"unknown", SValue(), "<root><VValue type=\"unknown\" /></root>"},
        {"bool", SValue(true), "<root><VValue type=\"bool\" value=\"true\" /></root>"},
        {"char", Char(-56), "<root><VValue type=\"char\" value=\"-56\" /></root>"},
        {"int", SValue(-12), "<root><VValue type=\"int\" value=\"-12\" /></root>"},
        {"float", SValue(0.375f), "<root><VValue type=\"float\" value=\"0.375\" /></root>"},
        {"double", Double(2.5e-7), "<root><VValue type=\"double\" value=\"2.5e-07\" /></root>"},
        {"string", StringValue("a & b"), "<root><VValue type=\"string\" value=\"a &amp; b\" /></root>"},
        {"empty string", StringValue(""), "<root><VValue type=\"string\" value=\"\" /></root>"},
        {"object", SValue(static_cast<VObject*>(point)),
         "<root><VValue type=\"object\"><VPoint name=\"value\" x=\"3\" y=\"4\" /></VValue></root>"},
        {"null object", SValue(static_cast<VObject*>(nullptr)), "<root><VValue type=\"object\" /></root>"},
        {"pvoid", Pointer(&g_pointee), "<root><VValue type=\"pvoid\" /></root>"},
    });
    // Counted with the table's point already alive. That point outlives the reset below through
    // the test's reference, so a higher count at the end would mean that a point read from XML was
    // leaked.
    const int points = VPoint::TheClass()->LiveCount();
    for (const XmlCase& c : *cases) {
        SCOPED_TRACE(c.label);
        VValue original(c.value);
        const std::string document = WriteObjectToString(original);
        EXPECT_EQ(c.xml, document);

        VValue loaded(VString("previous"));
        ASSERT_TRUE(ReadObjectFromString(document, loaded));
        EXPECT_EQ(c.value.Type(), loaded.GetValue().Type());
        // A pointer loads as null and so cannot match the original. The other types must compare
        // equal, the object case included, where the loaded VPoint is a new object and has to
        // match by its coordinates rather than by address.
        if (c.value.Type() == SValue::e_pvoid)
            EXPECT_EQ(Pointer(nullptr), loaded.GetValue()) << "pointers are not stored";
        else
            EXPECT_TRUE(loaded.IsEqual(&original));
    }
    cases.reset();
    EXPECT_EQ(points, VPoint::TheClass()->LiveCount()) << "every object read was released with its value";
    EXPECT_EQ(1u, point->RetainCount());
    point->Release();
}

TEST_F(ValueSerialization, XmlObjectIsHeldOnceAndReplacesTheOldOne)
{
    const int points = VPoint::TheClass()->LiveCount();
    const int probes = StoredValueProbe::TheClass()->LiveCount();
    StoredValueProbe* probe = StoredValueProbe::New();
    VValue value(SValue(static_cast<VObject*>(probe)));
    // The value now has the last reference to the probe, so reading a document into it must
    // destroy the probe.
    probe->Release();

    ASSERT_TRUE(ReadObjectFromString(
        "<root><VValue type=\"object\"><VPoint name=\"value\" x=\"-1\" y=\"2\" /></VValue></root>", value));
    EXPECT_EQ(probes, StoredValueProbe::TheClass()->LiveCount()) << "the old object was released";
    // Borrowed from the value: the pointer is good until the next read replaces the object, so the
    // checks on it all come before the loop below.
    const VObject* held = value.GetValue().ValueAsObject();
    ASSERT_NE(nullptr, held);
    // Must come before the cast to VPoint, which checks nothing itself.
    ASSERT_EQ(VPoint::TheClass(), held->Class());
    EXPECT_EQ(SPoint(-1, 2), static_cast<const VPoint*>(held)->GetPoint());
    EXPECT_EQ(1u, held->RetainCount()) << "held with one reference";
    EXPECT_EQ(points + 1, VPoint::TheClass()->LiveCount());

    // A value element only: another name, an unknown class or a class without a
    // factory give a null object.
    const char* const empties[] = {
        "<root><VValue type=\"object\"><VPoint name=\"other\" x=\"1\" /></VValue></root>",
        "<root><VValue type=\"object\"><NoSuchClassAnywhere name=\"value\" /></VValue></root>",
        "<root><VValue type=\"object\"><VObject name=\"value\" /></VValue></root>",
    };
    // The same value is used throughout. The first pass has to release the point read above, and
    // each read must succeed with an object value that holds null. The live count after the loop
    // shows that the point went and that the VPoint with the wrong name left nothing behind.
    for (const char* document : empties) {
        ASSERT_TRUE(ReadObjectFromString(document, value)) << document;
        EXPECT_EQ(SValue::e_object, value.GetValue().Type()) << document;
        EXPECT_EQ(nullptr, value.GetValue().ValueAsObject()) << document;
    }
    EXPECT_EQ(points, VPoint::TheClass()->LiveCount());

    // Values nest: an object value holding a string value.
    VValue inner(VString("deep"));
    VValue outer(SValue(static_cast<VObject*>(&inner)));
    const std::string document = WriteObjectToString(outer);
    // Gives back the reference to inner, which lives on the stack, once the document is written.
    // What is read next can come from the text alone.
    outer.GetValue().SetValueToUnknown();
    VValue back;
    ASSERT_TRUE(ReadObjectFromString(document, back));
    const VObject* nested = back.GetValue().ValueAsObject();
    ASSERT_NE(nullptr, nested);
    ASSERT_EQ(VValue::TheClass(), nested->Class());
    EXPECT_STREQ("deep", TextOf(static_cast<const VValue*>(nested)->GetValue()));
}

TEST_F(ValueSerialization, XmlReadingOfTypesAndValues)
{
    struct Case {
        const char* element;
        uint32_t type;
        const char* text; // ValueAsString afterwards
    };
    // An unusable type name discards the value attribute as well. Numbers are read up to the first
    // character that does not fit, so 12abc gives 12, and a missing number gives 0. Char values
    // are cut to a signed byte: 200 - 256 = -56 and 321 - 256 = 65. For bool, YES in capitals is
    // true while 1 is false.
    const Case cases[] = {
        {"<VValue type=\"Int\" value=\"4\" />", SValue::e_unknown, "<unknown>"}, // names are case-sensitive
        {"<VValue value=\"4\" />", SValue::e_unknown, "<unknown>"},
        {"<VValue type=\"\" value=\"4\" />", SValue::e_unknown, "<unknown>"},
        {"<VValue type=\"integer\" value=\"4\" />", SValue::e_unknown, "<unknown>"},
        {"<VValue type=\"int\" />", SValue::e_int, "0"},
        {"<VValue type=\"int\" value=\"12abc\" />", SValue::e_int, "12"},
        {"<VValue type=\"char\" value=\"200\" />", SValue::e_char, "-56"}, // the low 8 bits
        {"<VValue type=\"char\" value=\"321\" />", SValue::e_char, "65"},
        {"<VValue type=\"char\" value=\"-1\" />", SValue::e_char, "-1"},
        {"<VValue type=\"bool\" value=\"YES\" />", SValue::e_bool, "true"},
        {"<VValue type=\"bool\" value=\"1\" />", SValue::e_bool, "false"},
        {"<VValue type=\"double\" value=\"0.25\" />", SValue::e_double, "0.25"},
        {"<VValue type=\"float\" value=\"-1.5\" />", SValue::e_float, "-1.5"},
        {"<VValue type=\"string\" />", SValue::e_string, ""},
        {"<VValue type=\"string\" value=\"Off\" />", SValue::e_string, "Off"},
        {"<VValue type=\"pvoid\" value=\"1234\" />", SValue::e_pvoid, "untouched"},
        {"<VValue type=\"image\" />", SValue::e_image, "untouched"},
    };
    for (const Case& c : cases) {
        VValue value(VString("previous"));
        // The read succeeds even when the type is missing or unknown; the value then turns to
        // unknown and does not keep its previous string.
        ASSERT_TRUE(ReadObjectFromString(std::string("<root>") + c.element + "</root>", value)) << c.element;
        EXPECT_EQ(c.type, value.GetValue().Type()) << c.element;
        // A pointer and an image have no text form and leave the target alone. The marker tells
        // that apart from the empty string that the string case without a value writes.
        VString text("untouched");
        value.GetValue().ValueAsString(text);
        EXPECT_STREQ(c.text, text.Buffer()) << c.element;
    }

    VValue image;
    ASSERT_TRUE(ReadObjectFromString("<root><VValue type=\"image\" /></root>", image));
    EXPECT_FALSE(image.GetValue().ValueAsBool());
    EXPECT_EQ(0, image.GetValue().ValueAsInt());
    EXPECT_EQ(nullptr, image.GetValue().ValueAsObject());
    VValue otherImage;
    ASSERT_TRUE(ReadObjectFromString("<root><VValue type=\"image\" /></root>", otherImage));
    // Neither image has a payload, so nothing beyond the type could tell them apart.
    EXPECT_TRUE(image.IsEqual(&otherImage));
}

TEST_F(ValueSerialization, XmlNumbersIgnoreTheProcessLocale)
{
    // Under such a locale the C library writes 2,5 for 2.5 and stops reading 2.5 at the dot, so a
    // conversion that followed the locale would fail here.
    brontel::test::DecimalCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    VValue value(Double(2.5));
    const std::string document = WriteObjectToString(value);
    VValue back;
    // The result is kept instead of asserted at once, so that the locale is restored before a
    // failed check can leave the test.
    const bool read = ReadObjectFromString(document, back);
    locale.Restore();
    EXPECT_EQ("<root><VValue type=\"double\" value=\"2.5\" /></root>", document);
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(2.5, back.GetValue().ValueAsDouble());
}

} // namespace ValueSerializationTests_
