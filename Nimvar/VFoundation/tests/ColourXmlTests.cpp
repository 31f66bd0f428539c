// The XML form of a colour object.
#include "VFoundation/VColour.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace ColourXmlTests_ {

using xmltest::ReadObjectFromString;
using xmltest::WriteObjectToString;

namespace {

// Fixture that prepares the XML back end and the colour names that the reads below depend on.
class ColourXml : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory goes in before a test opens its first VXMLFile, because reading and writing
        // both go through the back end it makes.
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
        VColour::TheClass();
        // Texts such as light grey, Transparent and Orvandel Blue are looked up by name, so the
        // named colours must exist first.
        VColour::InitAllNamedColours();
    }
};

::testing::AssertionResult HasComponents(const SColour& colour, int r, int g, int b, int a)
{
    if (colour.iRed() == r && colour.iGreen() == g && colour.iBlue() == b && colour.iAlpha() == a)
        return ::testing::AssertionSuccess();
    // The failure text carries the real components, which a plain bool would lose.
    return ::testing::AssertionFailure() << "(" << colour.iRed() << ", " << colour.iGreen() << ", "
                                         << colour.iBlue() << ", " << colour.iAlpha() << ")";
}

} // namespace

TEST_F(ColourXml, SavesTheBracketFormAndReadsItBack)
{
    VColour colour(255, 128, 0, 200, "Ember");
    const std::string document = WriteObjectToString(colour, "accent");
    // The name attribute is the key accent given to the writer, not the colour's own name Ember.
    EXPECT_EQ("<root><VColour name=\"accent\" colour=\"[r:255 g:128 b:0 a:200]\" /></root>", document);

    // Starts with other components and no name, so a read that changed nothing would fail below.
    VColour back(1, 2, 3, 4, nullptr);
    ASSERT_TRUE(ReadObjectFromString(document, back, "accent"));
    EXPECT_TRUE(back.IsEqual(&colour));
    EXPECT_TRUE(HasComponents(back, 255, 128, 0, 200));
}

TEST_F(ColourXml, ColourAttributeTakesEveryColourText)
{
    struct Case {
        const char* document;
        int r, g, b, a;
    } const cases[] = {
        {"<root><VColour colour=\"255, 128, 0\"/></root>", 255, 128, 0, 255},
        {"<root><VColour colour=\"10 20 30 40\"/></root>", 10, 20, 30, 40},
        {"<root><VColour colour=\"light grey\"/></root>", 192, 192, 192, 255},
        {"<root><VColour colour=\"Transparent\"/></root>", 0, 0, 0, 0},
        // The colour text wins over the component attributes, and no name is taken.
        {"<root><VColour colour=\"[r:1 g:2 b:3 a:4]\" red=\"200\" name=\"Other\"/></root>", 1, 2, 3, 4},
        // An unknown name leaves the colour as it was.
        {"<root><VColour colour=\"Nothing\"/></root>", 9, 8, 7, 6},
    };
    for (const Case& c : cases) {
        // No other row expects 9, 8, 7, 6, so those rows fail if their text is ignored, and the
        // unknown name row fails if a component is written.
        VColour colour(9, 8, 7, 6, nullptr);
        ASSERT_TRUE(ReadObjectFromString(c.document, colour)) << c.document;
        EXPECT_TRUE(HasComponents(colour, c.r, c.g, c.b, c.a)) << c.document;
        EXPECT_FALSE(colour.HasName()) << c.document;
    }
}

TEST_F(ColourXml, ComponentAttributesAreEachOptionalAndClamped)
{
    VColour colour(9, 9, 9, 9, nullptr);
    // The key copper finds the element named Copper, so the match ignores case; the colour then
    // takes the document's spelling.
    ASSERT_TRUE(ReadObjectFromString("<root><VColour name=\"Copper\" red=\"300\" green=\"-4\" alpha=\"17\"/></root>",
                                     colour, "copper"));
    // Red 300 is cut to 255 and green -4 raised to 0; blue has no attribute and keeps 9; alpha 17
    // is in range.
    EXPECT_TRUE(HasComponents(colour, 255, 0, 9, 17));
    ASSERT_TRUE(colour.HasName());
    EXPECT_STREQ("Copper", colour.GetName()->Buffer());

    VColour untouched(5, 6, 7, 8, "Keep");
    ASSERT_TRUE(ReadObjectFromString("<root><VColour/></root>", untouched));
    EXPECT_TRUE(HasComponents(untouched, 5, 6, 7, 8));
    EXPECT_STREQ("Keep", untouched.GetName()->Buffer());
}

TEST_F(ColourXml, AColourAttributeOfAnObjectReadsTheSameTexts)
{
    // SerializeColourAttribute parses with the same rules.
    SColour colour(1, 1, 1, 1);
    VXMLFile file;
    ASSERT_TRUE(file.ReadFileFromString(VString("<root tint=\"Orvandel Blue\"/>"), "root"));
    EXPECT_TRUE(file.SerializeColourAttribute("tint", colour, SColour()));
    file.CloseFile();
    EXPECT_TRUE(HasComponents(colour, 37, 112, 226, 255));
}

} // namespace ColourXmlTests_
