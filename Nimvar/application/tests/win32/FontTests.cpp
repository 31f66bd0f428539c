// Fonts on Windows: the GDI font a VFont makes (read back as the LOGFONTW
// GDI holds for it, and measured on a memory device context), the faces that
// stand in for a missing one, registered fonts, the XML form through an
// in-memory document back end, the description string, and the TrueType
// faces the system lists. The system list is set by the tests where the
// answer must not depend on the fonts Wine finds.

#include "../../../VFoundation/tests/win32/FileSupportWin32.h"

#include "application/VFont.h"

#include "VFoundation/IXMLFileIO.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace FontTests_ {

using VApplication::VFont;
using VApplication::VFontManager;
using win32filetest::Narrow;

namespace {

// ---- An XML document back end holding its tree in memory

struct Element
{
    std::string name;
    // Kept in the order of writing, because the tests compare the sequence as well as the values.
    // A repeated name would stay as a second entry.
    std::vector<std::pair<std::string, std::string>> attributes;
    // A list, since TreeIO keeps pointers to elements while it appends siblings. A vector could
    // move its elements on growth and leave those pointers dangling.
    std::list<Element> children;
};

// The tree written last, or to be read next, shared by every back end made.
struct Document
{
    Element root;
};

// Stands in for an XML parser and writer behind VXMLFile. It works as a cursor: m_path holds the
// way from the document node to the current element, the open calls lengthen it or move its end,
// and CloseChild shortens it. Only the two string calls can open a document; the file and text
// calls answer false.
class TreeIO : public IXMLFileIO
{
public:
    explicit TreeIO(std::shared_ptr<Document> document) : m_document(std::move(document)) {}

    bool OpenFileForRead(const char*) override { return false; }
    bool LoadFile(const char*, const void*, size_t) override { return false; }
    bool OpenFileForWrite(const char*) override { return false; }
    bool WriteFileToString(VString&, bool) override
    {
        // Drops the tree of the last writing first. The address of root stays the same, so the
        // path that Open sets up is valid. The target string is never filled; tests read the tree
        // instead.
        m_document->root = Element();
        return Open(kModeWriting);
    }
    // Reads the tree the test put in the document; the text is not parsed.
    bool ReadFileFromString(const VString&) override { return Open(kModeReading); }
    // Ends the cursor but leaves the tree in the shared document, so it can be examined after
    // closing.
    bool CloseFile() override
    {
        m_mode = kModeClosed;
        m_path.clear();
        return true;
    }
    bool Clear() override { return CloseFile(); }

    bool OpenChildren() override { return false; }
    bool CloseChildren() override { return false; }
    bool OpenFirstChild() override { return OpenFirstChildElement(nullptr); }
    bool OpenNextSibling() override { return OpenNextSiblingElement(nullptr); }
    bool OpenFirstChildElement(const char* name) override
    {
        // An empty path means that no document is open.
        if (m_path.empty())
            return false;
        Element& parent = *m_path.back();
        // The same call means two things: writing always appends a new child and enters it, while
        // reading looks for an existing one.
        if (m_mode == kModeWriting) {
            parent.children.push_back(Element{name != nullptr ? name : "", {}, {}});
            m_path.push_back(&parent.children.back());
            return true;
        }
        // Takes the first match in document order. If none matches, the path is unchanged and the
        // caller stays in the parent.
        for (Element& child : parent.children)
            if (Matches(child, name)) {
                m_path.push_back(&child);
                return true;
            }
        return false;
    }
    bool OpenNextSiblingElement(const char* name) override
    {
        // The document node has no siblings, so the path needs at least one element beyond it.
        if (m_path.size() < 2)
            return false;
        Element& parent = *m_path[m_path.size() - 2];
        auto at = parent.children.begin();
        // The search has no test for the end. It relies on the rule that each entry of the path is
        // a child of the entry before it.
        while (&*at != m_path.back())
            ++at;
        // Starts behind the current element, so repeated calls walk forward and end with false
        // while the last match stays open. It searches in writing mode as well and adds nothing
        // there.
        for (++at; at != parent.children.end(); ++at)
            if (Matches(*at, name)) {
                // Replaces the end of the path rather than lengthening it: the level is the same
                // for a sibling, and one CloseChild still leads back to the parent.
                m_path.back() = &*at;
                return true;
            }
        return false;
    }
    const char* GetNodeName() override { return m_path.empty() ? "" : m_path.back()->name.c_str(); }
    bool OpenFirstChildText() override { return false; }
    bool OpenNextSiblingText() override { return false; }
    bool CloseChild() override
    {
        // Keeps the document node in place; only CloseFile empties the path entirely.
        if (m_path.size() < 2)
            return false;
        m_path.pop_back();
        return true;
    }

    bool WriteAttribute(const char* name, const char* value) override
    {
        // Attributes belong to an element, so writing directly on the document node is refused, as
        // is writing while a document is open for reading.
        if (m_mode != kModeWriting || m_path.size() < 2)
            return false;
        m_path.back()->attributes.emplace_back(name, value);
        return true;
    }
    bool ReadAttribute(const char* name, const char*& value) override
    {
        if (m_path.size() < 2)
            return false;
        // Attribute names must match in case, unlike element names, which go through Matches.
        for (const auto& attribute : m_path.back()->attributes)
            if (attribute.first == name) {
                // The pointer leads into the tree and holds only while that attribute is left
                // alone. When the name is not found, value is not touched.
                value = attribute.second.c_str();
                return true;
            }
        return false;
    }
    bool WriteText(const char*) override { return false; }
    bool ReadText(const char*&) override { return false; }

    // Counts the document node: 0 when closed, 1 just after opening, 2 inside the outermost
    // element.
    int GetLevel() override { return static_cast<int>(m_path.size()); }
    int GetMode() override { return m_mode; }
    bool IsValid() override { return !m_path.empty(); }
    int GetNodeType() override { return m_path.size() < 2 ? kNodeDocument : kNodeElement; }

private:
    // Both modes start with the document node alone in the path, so the first child opened is the
    // outermost element.
    bool Open(int mode)
    {
        m_mode = mode;
        m_path.assign(1, &m_document->root);
        return true;
    }
    static bool Matches(const Element& element, const char* name)
    {
        // Null accepts any element, which is how the calls without a name work; otherwise case is
        // ignored.
        return name == nullptr || VString::stricmp(element.name.c_str(), name) == 0;
    }

    // Shared ownership lets the tree live on after VXMLFile has finished with its back end.
    std::shared_ptr<Document> m_document;
    int m_mode = kModeClosed;
    // The document node, then each element entered.
    std::vector<Element*> m_path;
};

class TreeIOFactory : public IXMLFileIOFactory
{
public:
    explicit TreeIOFactory(std::shared_ptr<Document> document) : m_document(std::move(document)) {}
    // Each call gives a new cursor over the same document, so what one file object wrote stays
    // visible to the fixture.
    IXMLFileIO* New() override { return new TreeIO(m_document); }

private:
    std::shared_ptr<Document> m_document;
};

using Attributes = std::vector<std::pair<std::string, std::string>>;

// ---- Fixture

class Fonts : public ::testing::Test
{
protected:
    // The factory has to be in place before a test makes a VXMLFile. InitialiseFontInfo fills the
    // list with the system's faces, which most tests then replace through SetSystemFaces.
    void SetUp() override
    {
        // The factory gets its own share of the document, while the fixture keeps m_document to
        // read or prepare the tree.
        VXMLFile::SetIXMLFileIOFactory(new TreeIOFactory(m_document));
        VFont::TheClass();
        VFontManager::TheClass();
        VFontManager::InitialiseFontInfo();
    }
    void TearDown() override
    {
        // The font manager and the factory are set through static calls, so ending the fixture
        // object alone would not reset them for the next test.
        VFontManager::UninitializeClass();
        VXMLFile::ClearIXMLFileIOFactory();
    }

    // The system list holds exactly these faces.
    static void SetSystemFaces(std::initializer_list<const char*> faces)
    {
        // This is the manager's live list and not a copy; changes act on the next font made or
        // loaded.
        VObjectArrayTmpl<VFontManager::VFontReference>* list = VFontManager::GetSystemFontReferences();
        list->RemoveAllObjects();
        for (const char* face : faces) {
            VFontManager::VFontReference* reference = new VFontManager::VFontReference(face, face);
            list->AddObject(reference);
            // Gives up the creator's reference; the list holds its own, so emptying the list later
            // frees the entry.
            reference->Release();
        }
    }

    static std::vector<std::string> ListedFaces()
    {
        std::vector<std::string> faces;
        const VObjectArrayTmpl<VFontManager::VFontReference>* list = VFontManager::GetSystemFontReferences();
        for (int i = 0; i < list->Count(); ++i)
            faces.push_back(list->ObjectAtIndex(i)->GetFaceName().Buffer());
        return faces;
    }

    // What GDI holds for the font's handle.
    static LOGFONTW Described(const VFont& font)
    {
        LOGFONTW described = {};
        // GetObjectW returns the number of bytes it stored. The full size shows that the handle is
        // a live font; a null or deleted handle gives 0.
        EXPECT_EQ(static_cast<int>(sizeof(described)),
                  ::GetObjectW(font.GetPlatformFont(), sizeof(described), &described));
        return described;
    }
    static std::string Face(const LOGFONTW& described) { return Narrow(described.lfFaceName); }

    // Writes the font through VXMLFile and returns the attributes that reached the tree, in order.
    // VXMLFile opens "root" below the document node and puts the font's element inside it.
    Attributes Written(VFont& font)
    {
        VString target;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(target, "root"));
        EXPECT_TRUE(file.WriteObject("font", font));
        EXPECT_TRUE(file.CloseFile());
        const Element& root = m_document->root;
        // Any other shape gives a marker no test expects, so the comparison fails with a readable
        // difference instead of taking the front of an empty list.
        if (root.children.size() != 1 || root.children.front().children.size() != 1)
            return {{"unexpected", "tree"}};
        const Element& element = root.children.front().children.front();
        EXPECT_EQ("VFont", element.name);
        return element.attributes;
    }
    // The reverse of Written: builds the tree by hand, then has VXMLFile read the font out of it.
    // The result tells whether the object was found, not whether a GDI font was loaded.
    bool Read(const Attributes& attributes, VFont& font)
    {
        Element element{"VFont", attributes, {}};
        // ReadObject is asked for "font", and this attribute carries that name. It goes first to
        // match the order in which Written returns it.
        element.attributes.insert(element.attributes.begin(), {"name", "font"});
        m_document->root = Element();
        // The outermost element has the name passed to ReadFileFromString below, and the tree must
        // be complete before that call opens it.
        m_document->root.children.push_back(Element{"root", {}, {element}});
        VXMLFile file;
        if (!file.ReadFileFromString(VString(""), "root"))
            return false;
        const bool found = file.ReadObject("font", font);
        file.CloseFile();
        return found;
    }

    // Made together with the fixture, so it exists when SetUp shares it with the factory.
    std::shared_ptr<Document> m_document = std::make_shared<Document>();
};

// ---- The GDI font

TEST_F(Fonts, TheGdiFontHasThePixelHeightWeightAndEscapementAsked)
{
    SetSystemFaces({"Tahoma"});
    struct Case
    {
        int32_t size;
        double angle;
        int32_t weight;
        LONG height;
        LONG escapement;
        LONG gdiWeight;
    };
    // A size of 0 becomes 14. Angles become tenths of a degree with the rest cut off: 12.38 gives
    // 123, not 124, and -45 gives -450. Weight 1 is bold for GDI; weight 2 is kept by the font but
    // drawn as normal.
    const Case cases[] = {
        {0, 0.0, 0, 14, 0, FW_NORMAL},
        {20, 90.0, 1, 20, 900, FW_BOLD},
        {9, 12.38, 2, 9, 123, FW_NORMAL},
        {11, -45.0, 1, 11, -450, FW_BOLD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        VFont font;
        ASSERT_TRUE(font.LoadFont("Tahoma", c.size, c.angle, c.weight, false));
        EXPECT_EQ(c.height, font.GetFontSize());
        EXPECT_EQ(c.weight, font.GetWeight());
        ASSERT_NE(nullptr, font.GetPlatformFont());
        const LOGFONTW described = Described(font);
        // The positive sign matters: GDI takes a positive height as the cell height and a negative
        // one as the character height without internal leading.
        EXPECT_EQ(c.height, described.lfHeight);
        EXPECT_EQ(0, described.lfWidth);
        EXPECT_EQ(c.escapement, described.lfEscapement);
        EXPECT_EQ(0, described.lfOrientation);
        EXPECT_EQ(c.gdiWeight, described.lfWeight);
        // The three fields are unsigned bytes, so their sum is 0 only when each of them is.
        EXPECT_EQ(0, described.lfItalic + described.lfUnderline + described.lfStrikeOut);
        EXPECT_EQ(0, described.lfCharSet);
        EXPECT_EQ(OUT_TT_PRECIS, described.lfOutPrecision);
        EXPECT_EQ(4, described.lfOutPrecision);
        EXPECT_EQ(0, described.lfClipPrecision);
        EXPECT_EQ(CLEARTYPE_QUALITY, described.lfQuality);
        EXPECT_EQ(5, described.lfQuality);
        EXPECT_EQ(0, described.lfPitchAndFamily);
        EXPECT_EQ("Tahoma", Face(described));
    }
}

TEST_F(Fonts, ReloadingReplacesTheHandleAndCopiesMakeTheirOwn)
{
    SetSystemFaces({"Tahoma", "Verdana"});
    VFont font;
    font.LoadFont("Tahoma", 18, 0.0, 1, false);
    const HFONT first = font.GetPlatformFont();
    font.LoadFont("Verdana", 18, 0.0, 1, false);
    EXPECT_NE(first, font.GetPlatformFont());
    // GetObjectW answers 0 for a handle that no longer exists.
    EXPECT_EQ(0, ::GetObjectW(first, sizeof(LOGFONTW), nullptr)) << "the first handle was deleted";

    // The second argument makes the reference object take over the one that Copy returned, so no
    // extra Release is needed.
    VObjectRef<VFont> copy(font.Copy(), true);
    EXPECT_EQ(VFont::TheClass(), copy->Class());
    ASSERT_NE(nullptr, copy->GetPlatformFont());
    // Each font has a handle of its own; with a shared one, reloading or ending either font would
    // delete it under the other.
    EXPECT_NE(font.GetPlatformFont(), copy->GetPlatformFont());
    const LOGFONTW described = Described(*copy);
    EXPECT_EQ("Verdana", Face(described));
    EXPECT_EQ(18, described.lfHeight);
    EXPECT_EQ(FW_BOLD, described.lfWeight);

    // A copy of a font whose requested face is missing makes none.
    VFont missing;
    missing.LoadFont("Brontel Imaginary Grotesk", 18, 0.0, 0, false);
    VFont missingCopy(missing);
    // A copy can have a face name and still no GDI font, so code that draws with one cannot take
    // the handle for granted.
    EXPECT_EQ(nullptr, missingCopy.GetPlatformFont());
    EXPECT_STREQ("Verdana", missingCopy.GetFaceName().Buffer()) << "the first fallback listed";
}

TEST_F(Fonts, AMissingFaceFallsThroughToTheFirstListedFallback)
{
    struct Case
    {
        std::initializer_list<const char*> faces;
        const char* face;
    };
    // The fallbacks have a fixed order of preference that the system list does not change: Verdana
    // is listed before Monaco, yet Monaco wins. Arial comes before Helvetica. Tahoma is no
    // fallback, and "arial" does not count as Arial, so the last case ends at "Courier New", which
    // needs no entry in the list.
    const Case cases[] = {
        {{"Verdana"}, "Verdana"},
        {{}, "Courier New"},
        {{"Helvetica", "Verdana"}, "Helvetica"},
        {{"Verdana", "Monaco", "Tahoma"}, "Monaco"},
        {{"Arial", "Helvetica"}, "Arial"},
        {{"arial", "Tahoma"}, "Courier New"},
    };
    for (const Case& c : cases) {
        // Has to come before the font is made, because the constructor already chooses a face from
        // the list.
        SetSystemFaces(c.faces);
        SCOPED_TRACE(c.face);
        VFont created;
        EXPECT_STREQ(c.face, created.GetFaceName().Buffer()) << "a new font";
        EXPECT_STREQ("", created.GetRequestedName().Buffer());
        EXPECT_EQ(14, created.GetFontSize());
        EXPECT_EQ(VFont::kWeightNormal, created.GetWeight());
        EXPECT_EQ(0.0, created.GetBaselineAngle());
        ASSERT_NE(nullptr, created.GetPlatformFont());
        EXPECT_EQ(c.face, Face(Described(created)));
        EXPECT_EQ(14, Described(created).lfHeight);

        VFont font;
        EXPECT_TRUE(font.LoadFont("Brontel Imaginary Grotesk", 16, 0.0, 0, true));
        EXPECT_STREQ("Brontel Imaginary Grotesk", font.GetRequestedName().Buffer());
        EXPECT_STREQ(c.face, font.GetFaceName().Buffer());
        EXPECT_EQ(c.face, Face(Described(font)));
    }

    SetSystemFaces({"Arial"});
    EXPECT_TRUE(VFontManager::FontExistsOnSystem("Arial"));
    // The look-up is exact in case, and an empty or null name is simply not found.
    EXPECT_FALSE(VFontManager::FontExistsOnSystem("arial"));
    EXPECT_FALSE(VFontManager::FontExistsOnSystem(""));
    EXPECT_FALSE(VFontManager::FontExistsOnSystem(nullptr));
}

// ---- Registered fonts

TEST_F(Fonts, RegisteredFontsStandInForTheirName)
{
    SetSystemFaces({"Tahoma", "Verdana"});
    VFont* registered = new VFont();
    registered->LoadFont("Tahoma", 11, 0.0, 0, false);
    // With true the manager takes over the creator's reference: the count stays at 1, and the test
    // must not release this font itself.
    VFontManager::RegisterFont(registered, true);
    EXPECT_EQ(1u, registered->RetainCount()) << "handed over to the manager";
    EXPECT_EQ(registered, VFontManager::FindFontByName("Tahoma"));

    VObjectRef<VFont> second(new VFont(), true);
    second->LoadFont("Tahoma", 30, 0.0, 1, false);
    // With false the caller keeps its reference. The name is already taken, so the manager adds
    // nothing and the count of this font stays at 1.
    VFontManager::RegisterFont(second, false);
    EXPECT_EQ(registered, VFontManager::FindFontByName("Tahoma")) << "the first font of a name stays";
    EXPECT_EQ(1, VFontManager::GetFontManager()->Count());
    EXPECT_EQ(1u, second->RetainCount());

    // A registered name needs no GDI font: the handle stays the one before.
    VFont font;
    font.LoadFont("Verdana", 20, 0.0, 0, false);
    const HFONT before = font.GetPlatformFont();
    // The name, size and weight change while the handle does not: GDI still describes the Verdana
    // font made before. Code that draws such a font has to go through the registered one.
    EXPECT_TRUE(font.LoadFont("Tahoma", 12, 45.0, 1, false));
    EXPECT_EQ(before, font.GetPlatformFont());
    EXPECT_STREQ("Tahoma", font.GetFaceName().Buffer());
    EXPECT_EQ(12, font.GetFontSize());
    EXPECT_EQ("Verdana", Face(Described(font)));

    // Either font of the face is replaced by the first.
    for (VFont* given : {registered, second.Get()}) {
        // SubstituteNamedFont consumes one reference and returns one. For the second font the
        // count goes from 1 to 2 and back to 1 in the call, while the registered font rises to 2
        // until the Release below.
        given->Retain(); // the reference handed to SubstituteNamedFont
        VFont* substituted = VFontManager::SubstituteNamedFont(given);
        EXPECT_EQ(registered, substituted);
        substituted->Release();
    }
    EXPECT_EQ(1u, registered->RetainCount());
    EXPECT_EQ(1u, second->RetainCount());

    VFont* unregistered = new VFont();
    // No registered font has this face, so the same object comes back with its reference, and the
    // count is still 1.
    EXPECT_EQ(unregistered, VFontManager::SubstituteNamedFont(unregistered));
    EXPECT_EQ(1u, unregistered->RetainCount());
    unregistered->Release();
    EXPECT_EQ(nullptr, VFontManager::SubstituteNamedFont(nullptr));
}

// ---- XML and description forms

TEST_F(Fonts, TheXmlFormWritesOnlyWhatDiffersFromTheDefaults)
{
    SetSystemFaces({"Tahoma", "Verdana"});
    VFont plain;
    plain.LoadFont("Tahoma", 12, 0.0, 0, false);
    // An angle of 0 and normal weight are left out. The extra parentheses are needed because the
    // macro would otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ((Attributes{{"name", "font"}, {"vSize", "12"}, {"fontName", "Tahoma"}}), Written(plain));

    VFont turned;
    ASSERT_TRUE(
        Read({{"vSize", "16"}, {"fontName", "Verdana"}, {"baselineAngle", "-22.5"}, {"weight", "bold"}}, turned));
    // What was read has to come back in the same order and spelling, so a written file does not
    // change by being loaded and saved.
    EXPECT_EQ((Attributes{{"name", "font"},
                          {"vSize", "16"},
                          {"fontName", "Verdana"},
                          {"baselineAngle", "-22.5"},
                          {"weight", "bold"}}),
              Written(turned));
}

TEST_F(Fonts, ReadingLoadsOnlyWithANameAndASize)
{
    SetSystemFaces({"Tahoma", "Verdana"});
    struct Case
    {
        const char* what;
        Attributes attributes;
        // Face, size, weight and angle, then whether the GDI font is the one
        // made before the reading, and its height, weight and escapement.
        const char* font;
    };
    // Each case starts from Verdana, 9, bold. A name alone changes just the names and keeps the
    // bold 700 font in GDI, although the weight now reads 0. A size alone is not used: 30 is
    // given, but the font is loaded as the fallback face at 14. "Bold" and "BOLD" both count as
    // bold; "heavy" counts as normal.
    const Case cases[] = {
        {"name and size load the font",
         {{"vSize", "13"}, {"fontName", "Tahoma"}, {"weight", "Bold"}, {"baselineAngle", "30"}},
         "Tahoma 13 1 30 | new 13 700 300"},
        {"bold in capitals",
         {{"vSize", "13"}, {"fontName", "Tahoma"}, {"weight", "BOLD"}},
         "Tahoma 13 1 0 | new 13 700 0"},
        {"only a name changes the names",
         {{"fontName", "Brontel Imaginary Grotesk"}},
         "Brontel Imaginary Grotesk 9 0 0 | kept 9 700 0"},
        {"only a size gives the default face at 14", {{"vSize", "30"}}, "Verdana 14 0 0 | new 14 400 0"},
        {"neither changes nothing", {{"weight", "heavy"}}, "Verdana 9 0 0 | kept 9 700 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VFont read;
        read.LoadFont("Verdana", 9, 0.0, 1, false);
        // Remembered so that the state below can say whether reading made a new GDI font or kept
        // the old one.
        const HFONT before = read.GetPlatformFont();
        ASSERT_TRUE(Read(c.attributes, read));
        ASSERT_NE(nullptr, read.GetPlatformFont());
        const LOGFONTW described = Described(read);
        std::ostringstream state;
        state << read.GetFaceName().Buffer() << ' ' << read.GetFontSize() << ' ' << read.GetWeight() << ' '
              << read.GetBaselineAngle() << " | " << (before == read.GetPlatformFont() ? "kept " : "new ")
              << described.lfHeight << ' ' << described.lfWeight << ' ' << described.lfEscapement;
        // One line of text holds both the font's own values and GDI's, so a failure shows where
        // the two part.
        EXPECT_EQ(c.font, state.str());
    }
}

TEST_F(Fonts, TheDescriptionStringNamesTheFontAndReadsBack)
{
    SetSystemFaces({"Tahoma", "Verdana"});
    VFont font;
    font.LoadFont("Tahoma", 12, 0.0, 0, false);
    // The form is face, size, angle with one decimal and weight word, separated by commas;
    // defaults are written out here, unlike in the XML form.
    EXPECT_STREQ("Tahoma,12,0.0,normal", font.GetDescriptionString().Buffer());
    ASSERT_TRUE(Read({{"vSize", "9"}, {"fontName", "Verdana"}, {"baselineAngle", "-22.5"}, {"weight", "bold"}}, font));
    EXPECT_STREQ("Verdana,9,-22.5,bold", font.GetDescriptionString().Buffer());

    struct Case
    {
        const char* text;
        const char* face;
        int32_t size;
        int32_t weight;
        bool loaded;
        LONG height;
        LONG escapement;
    };
    // A size of -3 becomes 14 when the face is listed. For a face that is not, nothing loads: the
    // names change, size and weight read 0, and GDI keeps the old font of height 20. A text with a
    // name alone loads it at 14, normal and level.
    const Case cases[] = {
        {"Tahoma,12,0.0,normal", "Tahoma", 12, 0, true, 12, 0},
        {"Tahoma,-3,45.0,BOLD", "Tahoma", 14, 1, true, 14, 450},
        {"Brontel Imaginary Grotesk,-3,45.0,bold", "Brontel Imaginary Grotesk", 0, 0, false, 20, 0},
        {"Verdana", "Verdana", 14, 0, true, 14, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VFont read;
        read.LoadFont("Verdana", 20, 0.0, 0, false);
        const HFONT before = read.GetPlatformFont();
        read.InitFromDescriptionString(VString(c.text));
        EXPECT_STREQ(c.face, read.GetRequestedName().Buffer());
        EXPECT_STREQ(c.face, read.GetFaceName().Buffer());
        EXPECT_EQ(c.size, read.GetFontSize());
        EXPECT_EQ(c.weight, read.GetWeight());
        // A new handle must appear exactly when the case says the font was loaded.
        EXPECT_EQ(!c.loaded, before == read.GetPlatformFont());
        const LOGFONTW described = Described(read);
        EXPECT_EQ(c.height, described.lfHeight);
        EXPECT_EQ(c.escapement, described.lfEscapement);
    }

    // The text stops at 499 bytes.
    VFont longName;
    longName.InitFromDescriptionString(VString((std::string(600, 'x') + ",12,0.0,normal").c_str()));
    // The 600 letters alone exceed the limit, so the commas and values behind them are cut off and
    // the description is the shortened name with nothing after it.
    EXPECT_EQ(std::string(VFont::kDescriptionLimit, 'x'), longName.GetDescriptionString().Buffer());
}

// ---- The faces Wine lists

TEST_F(Fonts, TheSystemListHoldsTheInstalledTrueTypeFacesByExactName)
{
    // Fills the list from the system again. The test needs Liberation Sans and DejaVu Sans to be
    // installed where it runs.
    VFontManager::InitialiseFontInfo();
    EXPECT_TRUE(VFontManager::FontExistsOnSystem("Liberation Sans"));
    EXPECT_TRUE(VFontManager::FontExistsOnSystem("DejaVu Sans"));
    EXPECT_FALSE(VFontManager::FontExistsOnSystem("liberation sans"));
    EXPECT_FALSE(VFontManager::FontExistsOnSystem("Brontel Imaginary Grotesk"));

    // Every family GDI reports, by kind.
    struct Kinds
    {
        std::set<std::string> trueType;
        std::set<std::string> other;
    } kinds;
    HDC screen = ::GetDC(nullptr);
    ASSERT_NE(nullptr, screen);
    LOGFONTW all = {};
    // With this character set and an empty face name, GDI goes through every family in every
    // character set.
    all.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExW(
        screen, &all,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM context) -> int {
            // The callback is a plain function pointer and the lambda can capture nothing, so the
            // address of kinds travels through the context argument.
            Kinds& found = *reinterpret_cast<Kinds*>(context);
            ((type & TRUETYPE_FONTTYPE) != 0 ? found.trueType : found.other).insert(Narrow(font->lfFaceName));
            // A result other than 0 asks for the next family; 0 would end the listing early.
            return 1;
        },
        reinterpret_cast<LPARAM>(&kinds), 0);
    ::ReleaseDC(nullptr, screen);

    const std::vector<std::string> listed = ListedFaces();
    const std::set<std::string> listedSet(listed.begin(), listed.end());
    // Compared as sets: GDI reports a family once for each character set, and neither order nor
    // repeats matter here.
    EXPECT_EQ(kinds.trueType, listedSet);
    // A name can be reported both as TrueType and as another kind. Those belong in the list, so
    // they are taken out before the rest is checked for absence.
    std::set<std::string> onlyOther;
    for (const std::string& face : kinds.other)
        if (kinds.trueType.count(face) == 0)
            onlyOther.insert(face);
    EXPECT_FALSE(onlyOther.empty()) << "Wine lists faces that are not TrueType";
    for (const std::string& face : onlyOther)
        EXPECT_FALSE(VFontManager::FontExistsOnSystem(face.c_str())) << face;

    const VObjectArrayTmpl<VFontManager::VFontReference>* list = VFontManager::GetSystemFontReferences();
    // listed was filled from this same list in the same order, so the index names the right face
    // in the message.
    for (int i = 0; i < list->Count(); ++i)
        EXPECT_FALSE(list->ObjectAtIndex(i)->GetFullName().IsEmpty()) << listed[static_cast<size_t>(i)];
}

TEST_F(Fonts, AListedFaceDrawsAtTheAskedCellHeight)
{
    VFont font;
    // Uses the list that SetUp read from the system, because a face that is merely named there but
    // not installed could not be measured.
    ASSERT_TRUE(font.LoadFont("Liberation Sans", 40, 0.0, 1, false));
    EXPECT_STREQ("Liberation Sans", font.GetFaceName().Buffer());
    HDC context = ::CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, context);
    // The old font is kept to be selected again before the context is deleted; the VFont deletes
    // its handle later, and a font still selected into a context should not be deleted.
    const HGDIOBJ previous = ::SelectObject(context, font.GetPlatformFont());
    // Asks which face GDI really chose. The LOGFONTW only repeats the request, so it would not
    // show a replacement.
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(context, LF_FACESIZE, face);
    TEXTMETRICW metrics = {};
    ASSERT_TRUE(::GetTextMetricsW(context, &metrics));
    ::SelectObject(context, previous);
    ::DeleteDC(context);
    EXPECT_EQ("Liberation Sans", Narrow(face));
    // 39, 40 and 41 pass. With a height taken as character height, the cell would come out larger
    // by the internal leading.
    EXPECT_NEAR(40, metrics.tmHeight, 1) << "the cell height, within the rounding of the scaled face";
    EXPECT_EQ(FW_BOLD, metrics.tmWeight);
    EXPECT_NE(0, metrics.tmPitchAndFamily & TMPF_TRUETYPE);
}

} // namespace

} // namespace FontTests_
