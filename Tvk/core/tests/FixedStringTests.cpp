// Names held inside the object: the 63-byte limit, null handling, exact
// comparison, the XML form, and no allocation.

#include "AllocationCounter.h"
#include "LogTestSupport.h"

#include "core/FixedString.h"

#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace FixedStringTests_ {

namespace {

// The lengths sit on both sides of the limit: 63 bytes are kept whole, while 64 lose the last one.
// Each text goes in by three routes, the two constructors and the assignment, and all must cut at
// the same place.
TEST(FixedStringText, KeepsAtMost63Bytes)
{
    struct Case
    {
        size_t length;
        size_t kept;
    };
    const Case kCases[] = {{0, 0}, {1, 1}, {62, 62}, {63, 63}, {64, 63}, {65, 63}, {500, 63}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.length);
        std::string text;
        // The alphabet repeats every 26 bytes, so text kept from the wrong position would differ
        // from the expected beginning; a run of one letter would not show that.
        for (size_t i = 0; i < c.length; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        FixedString fromC(text.c_str());
        FixedString fromString{VString(text.c_str())};
        FixedString assigned;
        assigned = text.c_str();
        for (const FixedString* s : {&fromC, &fromString, &assigned}) {
            EXPECT_EQ(text.substr(0, c.kept), std::string(s->GetString()));
            EXPECT_EQ(c.kept, s->GetLength());
        }
    }
}

// Assigning null is ignored and does not clear the name, constructing from null gives an empty
// name, and comparing with null is false. The casts select the const char* overloads.
TEST(FixedStringText, NullLeavesTheTextAlone)
{
    FixedString name("Kick");
    name = static_cast<const char*>(nullptr);
    EXPECT_STREQ("Kick", name.GetString());
    EXPECT_EQ(4u, name.GetLength());
    FixedString empty(static_cast<const char*>(nullptr));
    EXPECT_STREQ("", empty.GetString());
    EXPECT_FALSE(name == static_cast<const char*>(nullptr));
}

TEST(FixedStringText, ComparisonIsExact)
{
    EXPECT_TRUE(FixedString() == "");
    EXPECT_TRUE(FixedString("Snare") == "Snare");
    EXPECT_FALSE(FixedString("Snare") == "snare");
    EXPECT_FALSE(FixedString("Snare") == FixedString("SNARE"));
    EXPECT_TRUE(FixedString("Snare") == FixedString("Snare"));
    EXPECT_FALSE(FixedString("Snare") == "Snare ");
}

// A copy takes the text but not the reference count: it starts with a count of 1 of its own, and
// changing it leaves the original alone.
TEST(FixedStringText, CopiesAreIndependentObjects)
{
    FixedString original("Hat");
    FixedString copy(original);
    EXPECT_EQ(1u, copy.RetainCount());
    EXPECT_STREQ("FixedString", copy.ClassName());
    copy = "Open Hat";
    EXPECT_STREQ("Hat", original.GetString());
    original = copy;
    EXPECT_STREQ("Open Hat", original.GetString());
    EXPECT_EQ(8u, original.GetLength());

    // Self-assignment and assignment from its own text.
    original = original;
    EXPECT_STREQ("Open Hat", original.GetString());
    // The source points into the object's own buffer: five bytes into "Open Hat" lies "Hat".
    // Source and destination overlap, so the assignment must not clear or overwrite the text
    // before it has read it.
    original = original.GetString() + 5;
    EXPECT_STREQ("Hat", original.GetString());
    EXPECT_EQ(3u, original.GetLength());
}

TEST(FixedStringText, NeverAllocates)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    FixedString a("Tom");
    FixedString b("Low Tom");
    // Built before the measured block, since a std::string of 200 characters allocates by itself.
    const std::string longText(200, 'x');
    bool same = false;
    EXPECT_NO_ALLOCATION({
        a = longText.c_str();
        b = a;
        a = "Clap";
        same = a == b || a == "Clap";
    });
    // Checked outside the block, which keeps the test framework's own work out of the count. The
    // first comparison is false (63 letters x against "Clap"), the second true.
    EXPECT_TRUE(same);
}

class FixedStringXml : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
        VXMLFile::TheClass();
        FixedString::TheClass();
    }

    // The text is copied into the returned string before the local target is destroyed.
    static std::string Write(FixedString& name)
    {
        VString target;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(target, "root"));
        EXPECT_TRUE(file.SerializeObject("Name", name));
        EXPECT_TRUE(file.CloseFile());
        return target.Buffer();
    }

    // False means that either the document did not open or it holds no element for the key "Name";
    // the object is not asked for when the opening fails.
    static bool Read(const std::string& document, FixedString& name)
    {
        VXMLFile file;
        return file.ReadFileFromString(VString(document.c_str()), "root") && file.SerializeObject("Name", name);
    }
};

TEST_F(FixedStringXml, ElementCarriesTheKeyAndTheText)
{
    FixedString name("Deep Kick");
    const std::string document = Write(name);
    // The searched text stops after the string attribute, so whatever follows it in the element
    // does not matter.
    EXPECT_NE(std::string::npos, document.find("<FixedString name=\"Name\" string=\"Deep Kick\"")) << document;
    FixedString read;
    ASSERT_TRUE(Read(document, read));
    EXPECT_TRUE(read == "Deep Kick");
}

// An element without the string attribute still counts as read and leaves the name as it was,
// whereas an element under another key makes the read fail. Text from a document passes the same
// 63-byte limit as an assignment.
TEST_F(FixedStringXml, MissingTextKeepsTheNameAndLongTextIsCut)
{
    FixedString name("Kept");
    EXPECT_TRUE(Read("<root><FixedString name=\"Name\"/></root>", name));
    EXPECT_STREQ("Kept", name.GetString());
    const std::string longText(100, 'L');
    EXPECT_TRUE(Read("<root><FixedString name=\"Name\" string=\"" + longText + "\"/></root>", name));
    EXPECT_EQ(longText.substr(0, 63), std::string(name.GetString()));
    // An element for another key is not this one.
    EXPECT_FALSE(Read("<root><FixedString name=\"Other\" string=\"x\"/></root>", name));
    EXPECT_EQ(63u, name.GetLength());
}

} // namespace

} // namespace FixedStringTests_
