// Bit strings, float vectors and the XML form of point lists.

#include "VFoundation/VBitString.h"
#include "VFoundation/VFloatVector.h"
#include "VFoundation/VHostInfo.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace BufferBitFloatTests_ {

namespace {

// ---------------------------------------------------------------------------
// Bit strings

TEST(BufferBitString, BitsLiveInTheBytesFromTheLeastSignificantBit)
{
    // Ten bits round up to two bytes, which leaves six padding bits.
    VBitString bits(10);
    ASSERT_EQ(2u, bits.Bits().Length());
    EXPECT_EQ(10u, bits.BitCount());
    // Runs two past the count: indexes 10 and 11 still lie inside the second byte but must read as
    // false.
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_FALSE(bits.BitAtIndex(i)) << i;

    bits.Bits().Bytes()[1] = 0x02; // bit 9
    // Index 9 is byte 9 / 8 = 1 and bit 9 % 8 = 1, so its mask is 0x02.
    EXPECT_TRUE(bits.BitAtIndex(9));
    EXPECT_FALSE(bits.BitAtIndex(8));

    bits.SetAllBits();
    EXPECT_EQ(0xff, bits.Bits().Bytes()[1]); // padding included
    EXPECT_TRUE(bits.BitAtIndex(9));
    // The padding bit at index 10 is set in memory by now, so a false result shows that the index
    // is checked against the bit count and not the byte length.
    EXPECT_FALSE(bits.BitAtIndex(10));
    EXPECT_FALSE(bits.BitAtIndex(0xffffffffu));
}

TEST(BufferBitString, EqualityIgnoresPaddingBits)
{
    VBitString allSet(10);
    allSet.SetAllBits();
    VBitString tenSet(10);
    tenSet.Bits().Bytes()[0] = 0xff;
    // 0x03 covers bits 8 and 9 only, whereas SetAllBits left 0xff in that byte. The strings differ
    // in memory but agree in all ten counted bits.
    tenSet.Bits().Bytes()[1] = 0x03;
    EXPECT_TRUE(allSet.IsEqual(&tenSet));
    EXPECT_TRUE(tenSet.IsEqual(&allSet));

    // Clears bit 9, which is below the count, so this difference does matter.
    tenSet.Bits().Bytes()[1] = 0x01;
    EXPECT_FALSE(allSet.IsEqual(&tenSet));

    // Eleven bits also occupy two bytes of 0xff, so only the count tells these two strings apart.
    VBitString eleven(11);
    eleven.SetAllBits();
    EXPECT_FALSE(allSet.IsEqual(&eleven));

    VBitString none;
    VBitString alsoNone(0);
    EXPECT_TRUE(none.IsEqual(&alsoNone));
    // An object of another class is unequal even when both are empty.
    VString other;
    EXPECT_FALSE(none.IsEqual(&other));
    EXPECT_FALSE(none.IsEqual(nullptr));
}

TEST(BufferBitString, CopyAndAssignmentAreIndependent)
{
    VBitString original(20);
    // Byte 2 starts at bit 16, and 0x08 is its bit 3, which gives 16 + 3 = 19.
    original.Bits().Bytes()[2] = 0x08; // bit 19
    VBitString* copy = original.Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(VBitString::TheClass(), copy->Class());
    EXPECT_TRUE(copy->IsEqual(&original));
    // Clearing the copy's byte must not reach the original, so the two can't share a block.
    copy->Bits().Bytes()[2] = 0;
    EXPECT_TRUE(original.BitAtIndex(19));
    // Copy hands the caller a reference, which has to be released here.
    copy->Release();

    VBitString assigned(3);
    assigned = original;
    // Assignment takes over the count along with the bits: 3 becomes 20.
    EXPECT_EQ(20u, assigned.BitCount());
    EXPECT_TRUE(assigned.BitAtIndex(19));
    // Self-assignment must keep the bits and not empty the block it is about to read.
    assigned = assigned;
    EXPECT_TRUE(assigned.BitAtIndex(19));

    VBitString* made = VBitString::New();
    EXPECT_EQ(0u, made->BitCount());
    made->Release();
}

// ---------------------------------------------------------------------------
// Float vectors

TEST(BufferFloatVector, GrowingGivesANewZeroedArray)
{
    VFloatVector vector(4);
    ASSERT_EQ(4u, vector.Length());
    const float values[] = {1.0f, 2.0f, 3.0f, 4.0f};
    vector.SetElements(values, 4);
    EXPECT_EQ(3.0f, vector.ElementAtIndex(2));

    // Shrinking keeps the leading values, unlike growing.
    EXPECT_TRUE(vector.SetLength(2));
    EXPECT_EQ(2u, vector.Length());
    EXPECT_EQ(2.0f, vector.ElementAtIndex(1));
    EXPECT_EQ(0.0f, vector.ElementAtIndex(2)); // beyond the length

    // Going from 2 to 3 discards the old values: even elements 0 and 1, which held 1 and 2, read
    // as 0 afterwards. A caller that wants to keep them has to save them first.
    EXPECT_TRUE(vector.SetLength(3));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(0.0f, vector.ElementAtIndex(i)) << i;

    VFloatVector empty;
    EXPECT_EQ(0u, empty.Length());
    EXPECT_EQ(nullptr, empty.Elements());
    // Reading from a vector without storage gives 0 instead of touching the null pointer.
    EXPECT_EQ(0.0f, empty.ElementAtIndex(0));
}

TEST(BufferFloatVector, SetElementsCopiesAndCopiesAreDeep)
{
    VFloatVector vector;
    const float values[] = {0.5f, -1.5f, 2.25f};
    vector.SetElements(values, 3);
    ASSERT_EQ(3u, vector.Length());
    EXPECT_EQ(-1.5f, vector.ElementAtIndex(1));

    // From its own storage, shifted down.
    vector.SetElements(vector.Elements() + 1, 2);
    // The old elements 1 and 2 have become 0 and 1. Since source and target are the same vector,
    // the values must be read before the old storage is let go.
    EXPECT_EQ(-1.5f, vector.ElementAtIndex(0));
    EXPECT_EQ(2.25f, vector.ElementAtIndex(1));

    VFloatVector copy(vector);
    copy.Elements()[0] = 9.0f;
    EXPECT_EQ(-1.5f, vector.ElementAtIndex(0));
    // Starts longer than the source, so the length has to come down from 7 to 2.
    VFloatVector assigned(7);
    assigned = vector;
    EXPECT_EQ(2u, assigned.Length());
    EXPECT_EQ(2.25f, assigned.ElementAtIndex(1));

    vector.SetElements(nullptr, 5); // nothing to copy: zeros
    EXPECT_EQ(5u, vector.Length());
    EXPECT_EQ(0.0f, vector.ElementAtIndex(4));
}

// ---------------------------------------------------------------------------
// Point lists in XML

class BufferMapXY : public ::testing::Test
{
protected:
    // The file class gets its XML back end from this factory, so it has to be installed before a
    // test opens a document. It is set on the class and not on one file, which is why TearDown
    // clears it again.
    void SetUp() override { VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory()); }
    void TearDown() override { VXMLFile::ClearIXMLFileIOFactory(); }

    // Writes the map as the one object under the root element and returns the document. The text
    // is taken only after the file is closed.
    static std::string Save(VFloatVectorMapXY& map)
    {
        VString text;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(text, "root"));
        EXPECT_TRUE(file.WriteObject(nullptr, map));
        EXPECT_TRUE(file.CloseFile());
        return text.Buffer();
    }

    // Returns the result of ReadObject so that the caller can assert on it; a failure to open the
    // text is recorded here.
    static bool Load(const std::string& text, VFloatVectorMapXY& map)
    {
        VXMLFile file;
        EXPECT_TRUE(file.ReadFileFromString(VString(text.c_str()), "root"));
        const bool read = file.ReadObject(nullptr, map);
        file.CloseFile();
        return read;
    }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        // Moves on by one character after each hit, so overlapping matches would count as well.
        // The searched "<element" can't overlap itself.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // SetElements copies the values, so the temporary list may end with the call.
    static void Fill(VFloatVector& vector, std::initializer_list<float> values)
    {
        vector.SetElements(values.begin(), static_cast<uint32_t>(values.size()));
    }
};

TEST_F(BufferMapXY, ShortYVectorWritesZerosAndReadsBackFull)
{
    VFloatVectorMapXY map;
    Fill(map.XValues(), {0.0f, 0.5f, 1.0f});
    Fill(map.YValues(), {0.25f, 0.75f});
    // The X vector sets the number of points. The third point has no Y value and is written with y
    // as 0.
    const std::string text = Save(map);
    EXPECT_NE(std::string::npos, text.find("count=\"3\"")) << text;
    EXPECT_EQ(3, Count(text, "<element")) << text;
    EXPECT_NE(std::string::npos, text.find("x=\"1\" y=\"0\"")) << text;

    VFloatVectorMapXY loaded;
    // Five stale values, more than the document holds, show that loading replaces the length as
    // well as the contents.
    Fill(loaded.XValues(), {7.0f, 7.0f, 7.0f, 7.0f, 7.0f});
    ASSERT_TRUE(Load(text, loaded));
    ASSERT_EQ(3u, loaded.XValues().Length());
    ASSERT_EQ(3u, loaded.YValues().Length());
    const float x[] = {0.0f, 0.5f, 1.0f};
    const float y[] = {0.25f, 0.75f, 0.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(x[i], loaded.XValues().ElementAtIndex(i)) << i;
        EXPECT_EQ(y[i], loaded.YValues().ElementAtIndex(i)) << i;
    }
}

TEST_F(BufferMapXY, EmptyListStillWritesOneElement)
{
    VFloatVectorMapXY map;
    const std::string text = Save(map);
    EXPECT_NE(std::string::npos, text.find("count=\"0\"")) << text;
    // One element is written although the count is 0, so a reader has to go by the count and not
    // by the elements it finds.
    EXPECT_EQ(1, Count(text, "<element")) << text;

    VFloatVectorMapXY loaded;
    Fill(loaded.XValues(), {1.0f});
    Fill(loaded.YValues(), {1.0f});
    ASSERT_TRUE(Load(text, loaded));
    EXPECT_EQ(0u, loaded.XValues().Length());
    EXPECT_EQ(0u, loaded.YValues().Length());
}

TEST_F(BufferMapXY, DocumentsThatDisagreeWithTheirCount)
{
    // One document and the vectors expected from it. The body is the part after the object's tag
    // name.
    struct Case
    {
        const char* name;
        const char* body;
        std::vector<float> x;
        std::vector<float> y;
    };
    // In the second case the points read as (0, 2) and (3, 0). The case with a count of 2000000000
    // must end with the single point present, and the negative count is treated like 0.
    const Case cases[] = {
        {"no count: both vectors emptied", "<element x=\"1\" y=\"2\"/>", {}, {}},
        {"missing attributes read as 0", "count=\"2\"><element y=\"2\"/><element x=\"3\"/></VFloatVectorMapXY>",
         {0.0f, 3.0f}, {2.0f, 0.0f}},
        {"more elements than the count", "count=\"1\"><element x=\"1\" y=\"2\"/><element x=\"3\" y=\"4\"/>"
                                         "</VFloatVectorMapXY>",
         {1.0f}, {2.0f}},
        {"a count beyond the elements is not believed",
         "count=\"2000000000\"><element x=\"1\" y=\"2\"/></VFloatVectorMapXY>", {1.0f}, {2.0f}},
        {"a negative count", "count=\"-5\"><element x=\"1\" y=\"2\"/></VFloatVectorMapXY>", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "<root><VFloatVectorMapXY ";
        // A body with a count brings the rest of the opening tag and the closing tag along. One
        // without gets both added here.
        if (std::string(c.body).find("count") == std::string::npos)
            text += std::string(">") + c.body + "</VFloatVectorMapXY>";
        else
            text += c.body;
        text += "</root>";
        VFloatVectorMapXY loaded;
        // The vectors start with different lengths and a value that no case expects, so leftovers
        // from before the load would be noticed.
        Fill(loaded.XValues(), {9.0f, 9.0f});
        Fill(loaded.YValues(), {9.0f});
        ASSERT_TRUE(Load(text, loaded)) << text;
        // Lengths are asserted before the loop because it uses the size of x to index y too.
        ASSERT_EQ(c.x.size(), loaded.XValues().Length());
        ASSERT_EQ(c.y.size(), loaded.YValues().Length());
        for (uint32_t i = 0; i < c.x.size(); ++i) {
            EXPECT_EQ(c.x[i], loaded.XValues().ElementAtIndex(i)) << i;
            EXPECT_EQ(c.y[i], loaded.YValues().ElementAtIndex(i)) << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Host byte order

TEST(BufferHostOrder, SwapsFollowTheHostOrder)
{
    // Exactly one of the two flags may be set.
    EXPECT_NE(VHostArchitecture::ms_bIsHostBigEndian, VHostArchitecture::ms_bIsHostLittleEndian);
    const uint32_t probe = 1;
    // Finds the byte order independently of the class under test: the lowest-addressed byte of the
    // integer 1 is 1 only on a little-endian host.
    const bool little = *reinterpret_cast<const uint8_t*>(&probe) == 1;
    EXPECT_EQ(!little, VHostArchitecture::IsHostBigEndian());
    // The value is reversed on a little-endian host and passed through unchanged on a big-endian
    // one.
    EXPECT_EQ(little ? 0x04030201u : 0x01020304u, VHostArchitecture::SwapBigEndianDWORDToHost(0x01020304u));

    uint8_t two[] = {1, 2};
    // These helpers reverse the bytes in place whatever the host order, so the expected results
    // don't depend on the probe.
    VHostArchitecture::Swap2Bytes(two);
    EXPECT_EQ(2, two[0]);
    EXPECT_EQ(1, two[1]);
    uint8_t four[] = {1, 2, 3, 4};
    VHostArchitecture::Swap4Bytes(four);
    EXPECT_EQ(4, four[0]);
    EXPECT_EQ(3, four[1]);
    EXPECT_EQ(2, four[2]);
    EXPECT_EQ(1, four[3]);
}

} // namespace

} // namespace BufferBitFloatTests_
