// Pattern templates: which files of the template folder are listed and in
// which order, what a template file yields (element limit, the texts that
// read as on, the document version, a name as its saved text reads back),
// the thumbnails drawn off screen, the one list every instrument shares, and
// an index outside the list.

#include "EditorResourcesFixture.h"

#include "editor/Styles.h"
#include "pattern_editor/InsertablePatterns.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VString.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace InsertablePatternsTests_ {

namespace {

// Builds the text of a template file. The values go in without escaping, so a caller can pass
// character references such as "&#x09;", and elements are texts so that odd spellings can be
// tried. An empty extra leaves the version attribute out.
std::string PatternTemplateFile(const std::string& name, const std::vector<std::string>& elements,
                                const std::string& extra = " PatternVersion=\"2\"")
{
    std::string text = "<root>\n  <InsertablePattern name=\"InsertablePattern\"" + extra;
    for (size_t i = 0; i < elements.size(); ++i)
        text += " Element" + std::to_string(i) + "=\"" + elements[i] + "\"";
    text += ">\n    <VString name=\"PatternName\" string=\"" + name + "\" />\n  </InsertablePattern>\n</root>\n";
    return text;
}

class PatternTemplatesTest : public editortest::EditorResourcesFixture
{
protected:
    void SetUp() override
    {
        EditorResourcesFixture::SetUp();
        // Only the path is set here. The folder is made by Write or by the library's start, so a
        // test can begin without one.
        m_folder = Sandbox().System() + "/Orvandel/Brontel/System/Pattern Templates";
    }
    void TearDown() override
    {
        EditorResourcesFixture::TearDown();
        // A test that never started the library may still have built the list.
        InsertablePatterns::UninitializeClass();
    }

    void Write(const std::string& fileName, const std::string& text)
    {
        std::filesystem::create_directories(m_folder);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the library reads it.
        std::ofstream(m_folder + "/" + fileName) << text;
    }

    // Copies the elements into a vector for whole comparisons. An index outside the list throws
    // from GetPatternAtIndex.
    static std::vector<bool> Elements(unsigned index)
    {
        const VArray1<bool>* elements = InsertablePatterns::GetPatternAtIndex(index);
        std::vector<bool> out;
        for (int i = 0; i < elements->Count(); ++i)
            out.push_back((*elements)[i]);
        return out;
    }

    std::string m_folder;
};

TEST_F(PatternTemplatesTest, TheLibraryStartListsTheLoadableTemplateFilesByNameIgnoringCase)
{
    Write("b.patterntemplate", PatternTemplateFile("b", {"true", "false"}));
    Write("A.patterntemplate", PatternTemplateFile("A", {"true"}));
    // The extension counts in capitals too. The four entries that follow must be left out: a name
    // with a leading dot, another extension, text that does not parse, and a folder with a
    // matching name.
    Write("c.PATTERNTEMPLATE", PatternTemplateFile("c", {"false", "false", "true"}));
    Write(".hidden.patterntemplate", PatternTemplateFile("hidden", {"true"}));
    Write("other.swingtemplate", PatternTemplateFile("other", {"true"}));
    Write("broken.patterntemplate", "<notroot><InsertablePattern");
    std::filesystem::create_directories(m_folder + "/folder.patterntemplate");

    StartLibrary();
    ASSERT_NE(nullptr, InsertablePatterns::ms_insertablePatterns);
    ASSERT_EQ(3, InsertablePatterns::GetNumberOfInsertablePatterns());
    const char* names[] = {"A", "b", "c"};
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(names[i], (*InsertablePatterns::ms_insertablePatterns)[i].GetName().Buffer()) << i;
    EXPECT_EQ((std::vector<bool>{true}), Elements(0));
    EXPECT_EQ((std::vector<bool>{true, false}), Elements(1));
    EXPECT_EQ((std::vector<bool>{false, false, true}), Elements(2));

    // Files added while the library runs are seen only at its next start.
    Write("0.patterntemplate", PatternTemplateFile("0", {"true"}));
    EXPECT_EQ(3, InsertablePatterns::GetNumberOfInsertablePatterns());

    // Stopping the library must also drop the static list, leaving a null pointer and not an empty
    // list.
    UninitializeLibraryOnUnload();
    EXPECT_EQ(nullptr, InsertablePatterns::ms_insertablePatterns);
}

TEST_F(PatternTemplatesTest, ElementsAreReadInOrderUpToTheLimitAndAGap)
{
    // 200 elements overshoot the limit of 128. Having every third one on would reveal a list that
    // was shifted as well as one that was cut in the wrong place.
    std::vector<std::string> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(i % 3 == 0 ? "true" : "false");
    Write("1 many.patterntemplate", PatternTemplateFile("many", many));
    // Element2 is missing, so reading ends after two elements and Element3 is never reached. The
    // digits that begin the file names fix the list order, so index 1 is this file.
    Write("2 gap.patterntemplate",
          "<root><InsertablePattern name=\"InsertablePattern\" Element0=\"true\" Element1=\"true\" "
          "Element3=\"true\"><VString name=\"PatternName\" string=\"gap\"/></InsertablePattern></root>");
    // "YES", "True" and "yes" read as on whatever their case, while "1" reads as off just like
    // "no". The empty sixth text adds no element, which leaves five.
    Write("3 texts.patterntemplate", PatternTemplateFile("texts", {"YES", "1", "True", "no", "yes", ""}));
    Write("4 unversioned.patterntemplate", PatternTemplateFile("unversioned", {"true", "false", "false"}, ""));
    // A file that parses but holds no InsertablePattern element is still listed, with no steps,
    // unlike the unparseable one in the test before.
    Write("5 empty.patterntemplate", "<root><Something name=\"InsertablePattern\"/></root>");

    StartLibrary();
    ASSERT_EQ(5, InsertablePatterns::GetNumberOfInsertablePatterns());
    const std::vector<bool> first = Elements(0);
    ASSERT_EQ(128u, first.size());
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(i % 3 == 0, first[i]) << i;
    EXPECT_EQ((std::vector<bool>{true, true}), Elements(1));
    // An empty attribute ends the elements as a missing one does.
    EXPECT_EQ((std::vector<bool>{true, false, true, false, true}), Elements(2));
    EXPECT_EQ((std::vector<bool>{true, false, false}), Elements(3));
    EXPECT_TRUE(Elements(4).empty());
}

TEST_F(PatternTemplatesTest, ASavedTemplateCarriesItsVersionAndReadsBackTheSame)
{
    // Starting the library makes the template folder, so the save below has somewhere to go.
    StartLibrary();
    InsertablePattern pattern;
    pattern.SetName(VString("A rhythm with a long name"));
    for (bool on : {true, false, false, true})
        pattern.GetElements().Append(on);
    const std::string path = m_folder + "/saved.patterntemplate";
    ASSERT_TRUE(pattern.SaveToFile(VString(path.c_str())));

    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("PatternVersion=\"2\"")) << text;
    EXPECT_NE(std::string::npos, text.find("Element3=\"true\"")) << text;
    // Four elements are numbered 0 to 3, so an Element4 would mean that one too many was written.
    EXPECT_EQ(std::string::npos, text.find("Element4")) << text;

    InsertablePattern loaded;
    ASSERT_TRUE(loaded.LoadFromFile(VString(path.c_str())));
    EXPECT_STREQ("A rhythm with a long name", loaded.GetName().Buffer());
    ASSERT_EQ(4, loaded.GetElements().Count());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pattern.GetElements()[i], loaded.GetElements()[i]) << i;
}

// A name longer than ten characters is saved as element text, which reads
// back without blanks at its ends and with each run of blanks folded: the
// name is read in that form, so a loaded template saves and reads back the
// same. Shorter names are saved as attributes and kept as they are.
TEST_F(PatternTemplatesTest, ANameIsReadAsItsSavedTextReadsBack)
{
    // The length that counts is that of the stored text: "   abc    def   " has 16 characters and
    // is folded, though only seven remain, while " a  b " has six and is kept. The tab case shows
    // that runs of tabs are not folded as runs of blanks are.
    struct Case
    {
        const char* stored; // the "string" attribute of the file
        const char* read;
    } cases[] = {
        {"TresilloMEMB   ", "TresilloMEMB"},
        {"  Two  blanks   inside ", "Two blanks inside"},
        {"   abc    def   ", "abc def"},
        {" a  b ", " a  b "},
        {"tab&#x09;&#x09;inside name", "tab\t\tinside name"},
    };
    StartLibrary();
    const std::string path = m_folder + "/named.patterntemplate";
    for (const Case& c : cases) {
        Write("named.patterntemplate", PatternTemplateFile(c.stored, {"true", "false"}));
        InsertablePattern pattern;
        ASSERT_TRUE(pattern.LoadFromFile(VString(path.c_str()))) << c.stored;
        EXPECT_STREQ(c.read, pattern.GetName().Buffer()) << c.stored;
        EXPECT_EQ(2, pattern.GetElements().Count()) << c.stored;

        // Saving over the same file and loading again must give the same name, so the form reached
        // by the first reading is a stable one.
        ASSERT_TRUE(pattern.SaveToFile(VString(path.c_str()))) << c.stored;
        InsertablePattern again;
        ASSERT_TRUE(again.LoadFromFile(VString(path.c_str()))) << c.stored;
        EXPECT_STREQ(c.read, again.GetName().Buffer()) << c.stored;
    }
}

// Reads one pixel as a 32-bit value with alpha in the top byte. The flush finishes pending drawing
// before the memory is read, and rows are found by the stride because it may exceed the width. The
// coordinates are not checked.
uint32_t ThumbnailPixel(VImage* image, int x, int y)
{
    cairo_surface_t* surface = image->GetImageRef();
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

TEST_F(PatternTemplatesTest, ThumbnailsAreDrawnOnceWithOneCellPerElement)
{
    Write("a.patterntemplate", PatternTemplateFile("a", {"true", "false", "false"}));
    Write("b.patterntemplate", PatternTemplateFile("b", {}));
    StartLibrary();
    Styles::InitializeStyles();
    const SColour border = Styles::GetNamedColour(VString("InsertPatternBorderColour"));
    const SColour step = Styles::GetNamedColour(VString("InsertPatternStepColour"));
    // If the two colours were alike, the checks below could not tell a step from the border.
    ASSERT_NE(border.iRed(), step.iRed()) << "the style sheet names both colours";
    ASSERT_EQ(255, border.iAlpha());
    ASSERT_EQ(255, step.iAlpha());
    // Packs a colour with full alpha. Both alphas were asserted to be 255, so cairo's
    // premultiplied pixels equal the plain colour.
    auto argb = [](const SColour& c) {
        return 0xFF000000u | (static_cast<uint32_t>(c.iRed()) << 16) | (static_cast<uint32_t>(c.iGreen()) << 8) |
               static_cast<uint32_t>(c.iBlue());
    };

    ASSERT_EQ(nullptr, InsertablePatterns::GetImageAtIndex(0)->Get());
    InsertablePatterns::GenerateImages();
    VImage* image = InsertablePatterns::GetImageAtIndex(0)->Get();
    ASSERT_NE(nullptr, image);
    // Cells are 11 pixels apart and share their border lines, so three elements take 3 * 11 + 1 =
    // 34 pixels and none take 0 * 11 + 1 = 1.
    ASSERT_EQ(34, image->Width());
    ASSERT_EQ(8, image->Height());
    // An element without elements still gets its one-pixel outline.
    ASSERT_NE(nullptr, InsertablePatterns::GetImageAtIndex(1)->Get());
    EXPECT_EQ(1, InsertablePatterns::GetImageAtIndex(1)->Get()->Width());

    for (int x = 0; x < 34; ++x) {
        for (int y = 0; y < 8; ++y) {
            // Border lines stand at x = 0, 11, 22 and 33 and along the top and bottom rows. Only
            // the first element is on, so only the first cell has a filled block, with one clear
            // pixel between it and the border.
            const bool line = x == 0 || x == 11 || x == 22 || x == 33 || y == 0 || y == 7;
            const bool block = x >= 2 && x <= 9 && y >= 2 && y <= 5;
            const uint32_t pixel = ThumbnailPixel(image, x, y);
            if (block)
                EXPECT_EQ(argb(step), pixel) << x << "," << y;
            else if (line)
                EXPECT_EQ(0xFF000000u, pixel & 0xFF000000u) << x << "," << y;
            else
                EXPECT_EQ(0u, pixel) << x << "," << y;
        }
    }
    EXPECT_EQ(argb(border), ThumbnailPixel(image, 11, 4));

    // A second call keeps the thumbnails it made.
    InsertablePatterns::GenerateImages();
    // The same pointer shows that the image was kept and not drawn again.
    EXPECT_EQ(image, InsertablePatterns::GetImageAtIndex(0)->Get());
}

TEST_F(PatternTemplatesTest, AnIndexOutsideTheListIsLoggedAndThrown)
{
    Write("a.patterntemplate", PatternTemplateFile("a", {"true"}));
    StartLibrary();
    ASSERT_EQ(1, InsertablePatterns::GetNumberOfInsertablePatterns());
    // Every instrument of the process reads the one list.
    VArray1<bool>* shared = InsertablePatterns::GetPatternAtIndex(0);
    // Equal pointers mean that callers get the shared elements themselves and not a copy.
    EXPECT_EQ(shared, InsertablePatterns::GetPatternAtIndex(0));

    // The failure has two sides, a line on stderr and an exception, so the output is captured
    // around both calls. Index 1 is the first one past a list of one.
    testing::internal::CaptureStderr();
    EXPECT_ANY_THROW(InsertablePatterns::GetPatternAtIndex(1));
    EXPECT_ANY_THROW(InsertablePatterns::GetImageAtIndex(7));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("Unknown Exception in GetPatternAtIndex")) << log;
    EXPECT_NE(std::string::npos, log.find("Unknown Exception in GetImageAtIndex")) << log;
}

TEST_F(PatternTemplatesTest, WithoutATemplateFolderTheListIsEmptyAndTheFolderIsMade)
{
    // Nothing was written beforehand, so the folder checked at the end can only come from the
    // library's start. GenerateImages must also cope with an empty list.
    StartLibrary();
    EXPECT_EQ(0, InsertablePatterns::GetNumberOfInsertablePatterns());
    InsertablePatterns::GenerateImages();
    EXPECT_TRUE(std::filesystem::is_directory(m_folder));
}

} // namespace

} // namespace InsertablePatternsTests_
