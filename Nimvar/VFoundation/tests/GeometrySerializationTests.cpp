// The chunk-file and XML forms of the geometry and range objects.

#include "VFoundation/VGeometry.h"
#include "VFoundation/VRange.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include "ChunkFileTestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GeometrySerializationTests_ {

using chunktest::Bytes;
using chunktest::Hex;
using xmltest::ReadObjectFromString;
using xmltest::WriteObjectToString;

namespace {

// Returns a copy, because the buffer belongs to the local VString and goes away with it. The text
// labels failures.
std::string Describe(const VObject& object)
{
    VString text;
    object.GetDescription(text);
    return text.Buffer();
}

// One row for a class, shared by the XML and the chunk test. It holds functions instead of
// objects, so each test gets fresh objects that it can change and must release, while the table
// itself never changes.
struct FormCase {
    std::function<VObject*()> make;   // the object written
    std::function<VObject*()> target; // a different object of the class to read into
    const char* xml;
    Bytes chunkData;
};

class GeometrySerialization : public chunktest::ChunkFileFixture
{
protected:
    // The factory is set by a static call and so is not tied to one VXMLFile; it is installed anew
    // before each test.
    void SetUp() override { VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory()); }

    const std::vector<FormCase>& Cases()
    {
        // Built once, on the first call, although the fixture object is new for each test.
        // Integers take four bytes, high byte first, negatives in two's complement: -4 is ff ff ff
        // fc and 640 is 00 00 02 80. Times are eight-byte doubles; 1.5 and 0.125 are exact in
        // binary, so bytes and text can be compared exactly.
        static const std::vector<FormCase> cases = {
            {[] { return new VPoint(3, -4); }, [] { return new VPoint(9, 9); },
             "<root><VPoint x=\"3\" y=\"-4\" /></root>",
             {0x00, 0x00, 0x00, 0x03, 0xff, 0xff, 0xff, 0xfc}},
            {[] { return new VSize(640, 480); }, [] { return new VSize(1, 1); },
             "<root><VSize width=\"640\" height=\"480\" /></root>",
             {0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0xe0}},
            {[] { return new VRect(1, 2, 3, 4); }, [] { return new VRect(9, 9, 9, 9); },
             "<root><VRect x=\"1\" y=\"2\" width=\"3\" height=\"4\" /></root>",
             {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}},
            {[] { return new VRange(-7, 16); }, [] { return new VRange(1, 1); },
             "<root><VRange location=\"-7\" length=\"16\" /></root>",
             {0xff, 0xff, 0xff, 0xf9, 0x00, 0x00, 0x00, 0x10}},
            {[] { return new VTimeRange(1.5, 0.125); }, [] { return new VTimeRange(9.0, 9.0); },
             "<root><VTimeRange startTime=\"1.5\" duration=\"0.125\" /></root>",
             {0x3f, 0xf8, 0, 0, 0, 0, 0, 0, 0x3f, 0xc0, 0, 0, 0, 0, 0, 0}},
        };
        return cases;
    }
};

// The functions in the table return objects from new, so the test owns one reference to each and
// has to give it back.
void ReleaseBoth(VObject* a, VObject* b)
{
    a->Release();
    b->Release();
}

} // namespace

TEST_F(GeometrySerialization, XmlFormsWriteAndReadBack)
{
    for (const FormCase& c : Cases()) {
        VObject* original = c.make();
        VObject* target = c.target();
        SCOPED_TRACE(Describe(*original));
        const std::string document = WriteObjectToString(*original);
        EXPECT_EQ(c.xml, document);
        // If the target were already equal, the check after reading would prove nothing.
        ASSERT_FALSE(target->IsEqual(original));
        EXPECT_TRUE(ReadObjectFromString(document, *target));
        EXPECT_TRUE(target->IsEqual(original)) << Describe(*target);
        ReleaseBoth(original, target);
    }
}

TEST_F(GeometrySerialization, ChunkFormsWriteAndReadBack)
{
    for (const FormCase& c : Cases()) {
        VObject* original = c.make();
        VObject* target = c.target();
        SCOPED_TRACE(Describe(*original));
        // A chunk is its four-letter name, the length of the data in four bytes with the high byte
        // first, and the data. The rows hold 8 or 16 bytes, so the length fits the last byte: a
        // point gives "GEOM", 00 00 00 08 and eight bytes.
        Bytes expected = {'G', 'E', 'O', 'M', 0, 0, 0, static_cast<uint8_t>(c.chunkData.size())};
        expected.insert(expected.end(), c.chunkData.begin(), c.chunkData.end());
        EXPECT_EQ(Hex(expected), Hex(WriteObjectChunk("GEOM", *original)));
        // Takes only the object to fill, so the chunk has to be written first.
        ReadObjectChunk(*target);
        EXPECT_TRUE(target->IsEqual(original)) << Describe(*target);
        ReleaseBoth(original, target);
    }
}

TEST_F(GeometrySerialization, MissingXmlAttributesZeroPointsAndRectsButKeepTheOthers)
{
    // The objects start with 7 in every field, so a field that was left alone can be told from one
    // that was set to 0. For the point, the missing x becomes 0.
    VPoint point(7, 7);
    EXPECT_TRUE(ReadObjectFromString("<root><VPoint y=\"5\" /></root>", point));
    EXPECT_EQ(SPoint(0, 5), point.GetPoint());

    VRect rect(7, 7, 7, 7);
    EXPECT_TRUE(ReadObjectFromString("<root><VRect x=\"1\" height=\"4\" /></root>", rect));
    EXPECT_EQ(SRect(1, 0, 0, 4), rect.GetRect());

    // Here the missing width stays 7, as do the missing location and duration below. Code that
    // reads into a used object must allow for both behaviours.
    VSize size(7, 7);
    EXPECT_TRUE(ReadObjectFromString("<root><VSize height=\"5\" /></root>", size));
    EXPECT_EQ(SSize(7, 5), size.GetSize());

    VRange range(7, 7);
    EXPECT_TRUE(ReadObjectFromString("<root><VRange length=\"2\" /></root>", range));
    EXPECT_EQ(7, range.Location());
    EXPECT_EQ(2, range.Length());

    VTimeRange time(7.0, 7.0);
    EXPECT_TRUE(ReadObjectFromString("<root><VTimeRange startTime=\"0.5\" /></root>", time));
    EXPECT_DOUBLE_EQ(0.5, time.StartTime());
    EXPECT_DOUBLE_EQ(7.0, time.Duration());
}

TEST_F(GeometrySerialization, ObjectsAreMadeByClassNameFromADocument)
{
    VXMLFile file;
    ASSERT_TRUE(file.ReadFileFromString(VString("<root><VRect name=\"frame\" x=\"1\" y=\"2\" width=\"3\" "
                                                "height=\"4\" /></root>"),
                                        "root"));
    // The element is looked up by its name attribute, "frame", not by its place in the document.
    VObject* made = file.ReadAndCreateObject("frame", VRect::TheClass());
    file.CloseFile();
    ASSERT_NE(nullptr, made);
    // Has to come before the cast below, because static_cast does not check the class at run time.
    ASSERT_EQ(VRect::TheClass(), made->Class());
    EXPECT_EQ(SRect(1, 2, 3, 4), static_cast<VRect*>(made)->GetRect());
    // The object outlives the closed file, and its one reference belongs to the caller, who must
    // release it.
    EXPECT_EQ(1u, made->RetainCount());
    made->Release();
}

} // namespace GeometrySerializationTests_
