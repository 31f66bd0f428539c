// The XML document back end and the file-level behaviour of VXMLFile:
// printed form, parsing, navigation, malformed input and saving.

#include "VFoundation/VXMLFile.h"

#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VRegularFileReader.h"
#include "VFoundation/VString.h"

#include "LogTestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <vector>

#ifndef _WIN32
#include "FileTestSupport.h"

#include <tinyxml.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace XmlDocumentTests_ {

namespace {

// Drives VXMLFile and its back end through writing, parsing, navigating and saving, and compares
// results with fixed text, plain searches or TinyXML's own tree. The base fixture installs a back
// end factory before each test, so each VXMLFile opened afterwards runs on it. WriteSample and the
// two expected forms beside it serve the printing tests and feed the truncation test.
// TinyXmlWriting acts as a reference model, stepped in parallel with the real writer. A derived
// fixture adds a folder with an existing document, so the saving tests can tell a replaced target
// from one left alone.
class XmlDocument : public logtest::LogFixture
{
protected:
    // The factory is set on the class, not on an object, so it has to be in place before a test
    // body opens its first VXMLFile.
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
    }
};

// Directory iteration has no defined order, so the names are sorted and can be compared with a
// literal list. With the error code a folder that cannot be opened gives an empty list instead of
// an exception.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes a small document through the file's calls.
void WriteSample(VXMLFile& file)
{
    // The caller must have a document open for writing with the position on its root, level 1. The
    // calls go down to level 4 for the text and come back to level 1, so the caller can close or
    // write on. A failing ASSERT here leaves only this helper, not the calling test.
    ASSERT_TRUE(file.OpenFirstChildElement("Kit"));
    EXPECT_TRUE(file.WriteAttribute("name", "Default"));
    EXPECT_TRUE(file.WriteAttribute("tempo", 120));
    EXPECT_TRUE(file.OpenFirstChildElement("Drum"));
    EXPECT_TRUE(file.WriteAttribute("id", 1));
    // Moving to a sibling stays at level 3, so the first Drum needs no CloseChild of its own.
    EXPECT_TRUE(file.OpenNextSiblingElement("Drum"));
    EXPECT_TRUE(file.WriteAttribute("id", 2));
    // The text is a node of its own below the second Drum. That is why two closes follow: the
    // first goes from the text to Drum, the second from Drum to Kit.
    EXPECT_TRUE(file.OpenFirstChildText());
    EXPECT_TRUE(file.WriteText("Snare & <rim>"));
    EXPECT_TRUE(file.CloseChild());
    EXPECT_TRUE(file.CloseChild());
    // While writing, opening a "first" child appends a new one: Empty is printed after both Drums,
    // not before them.
    EXPECT_TRUE(file.OpenFirstChildElement("Empty"));
    EXPECT_TRUE(file.CloseChild());
    EXPECT_TRUE(file.CloseChild());
}

// The file form indents four spaces a level and ends with a line break. An element whose only
// child is text stays on one line, so the indentation adds no white space to the text itself.
const char* const kSampleFileForm = "<root>\n"
                                    "    <Kit name=\"Default\" tempo=\"120\">\n"
                                    "        <Drum id=\"1\" />\n"
                                    "        <Drum id=\"2\">Snare &amp; &lt;rim&gt;</Drum>\n"
                                    "        <Empty />\n"
                                    "    </Kit>\n"
                                    "</root>\n";

// The same tree without line breaks, indentation or a final newline. The space before "/>" stays
// in both forms.
const char* const kSampleStringForm = "<root><Kit name=\"Default\" tempo=\"120\"><Drum id=\"1\" />"
                                      "<Drum id=\"2\">Snare &amp; &lt;rim&gt;</Drum><Empty /></Kit></root>";

TEST_F(XmlDocument, PrintsTheIndentedFileFormAndTheCompactStringForm)
{
    logtest::TempFolder folder;
    const std::string path = folder.File("sample.xml");
    {
        VXMLFile file;
        ASSERT_TRUE(file.OpenFileForWrite(path.c_str(), "root"));
        EXPECT_TRUE(file.IsSaving());
        EXPECT_EQ(1, file.GetLevel());
        WriteSample(file);
        EXPECT_TRUE(file.CloseFile());
        EXPECT_EQ(VXMLFile::kModeClosed, file.GetMode());
    }
    EXPECT_EQ(kSampleFileForm, logtest::ReadWholeFile(path));

    VString target("old contents");
    VXMLFile file;
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    WriteSample(file);
    // The target keeps its old contents while the document is being built; the text is delivered
    // by CloseFile, which also replaces what was there instead of appending to it.
    EXPECT_STREQ("old contents", target.Buffer());
    EXPECT_TRUE(file.CloseFile());
    EXPECT_STREQ(kSampleStringForm, target.Buffer());

    // The file form in memory is byte for byte what the file holds.
    VString fileForm;
    // The third argument asks for the indented form. The same VXMLFile is used for this document
    // and the next, so a form setting left over from one would show in the other.
    ASSERT_TRUE(file.WriteFileToString(fileForm, "root", true));
    WriteSample(file);
    EXPECT_TRUE(file.CloseFile());
    EXPECT_EQ(kSampleFileForm, std::string(fileForm.Buffer()));
    // The next document in memory is compact again.
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    WriteSample(file);
    EXPECT_TRUE(file.CloseFile());
    EXPECT_STREQ(kSampleStringForm, target.Buffer());
}

TEST_F(XmlDocument, DocumentsWrittenAndReadInTurnGiveWhatEachGivesAlone)
{
    // Writers and the parser's copies are kept from document to document: a
    // large document before, or a second writer open at once, changes nothing.
    VString large;
    {
        VXMLFile file;
        ASSERT_TRUE(file.WriteFileToString(large, "root", true));
        for (int i = 0; i < 5000; ++i) {
            // Only the first Step goes down a level, the others are its siblings. All 5000
            // therefore sit directly under the root and the single CloseChild after the loop
            // returns to it.
            ASSERT_TRUE(i == 0 ? file.OpenFirstChildElement("Step") : file.OpenNextSiblingElement("Step"));
            EXPECT_TRUE(file.WriteAttribute("index", i));
            EXPECT_TRUE(file.WriteAttribute("name", "a step with a long name to fill the text blocks"));
        }
        EXPECT_TRUE(file.CloseChild());
        EXPECT_TRUE(file.CloseFile());
    }
    // Each Step line takes 78 to 81 bytes, depending on the digits of its index, so 5000 of them
    // make about 404,000 bytes. The check guards the size on which the rest of the test depends.
    ASSERT_GT(std::strlen(large.Buffer()), size_t(300000));
    VString first;
    VString second;
    VXMLFile one;
    VXMLFile two;
    // Both writers are open before either gets content, in different forms, and the one opened
    // first is closed last. State shared between them would put content or formatting into the
    // wrong target.
    ASSERT_TRUE(one.WriteFileToString(first, "root"));
    ASSERT_TRUE(two.WriteFileToString(second, "root", true));
    WriteSample(one);
    WriteSample(two);
    EXPECT_TRUE(two.CloseFile());
    EXPECT_TRUE(one.CloseFile());
    EXPECT_STREQ(kSampleStringForm, first.Buffer());
    EXPECT_STREQ(kSampleFileForm, second.Buffer());

    // A short document read after a long one sees only its own text.
    VXMLFile reader;
    ASSERT_TRUE(reader.ReadFileFromString(large, "root"));
    const char shortDocument[] = "<root />";
    // The length leaves out the literal's terminating zero. The reader is not closed between
    // documents; each load replaces the one before.
    ASSERT_TRUE(reader.LoadFile("memory", shortDocument, sizeof shortDocument - 1, "root"));
    EXPECT_FALSE(reader.OpenFirstChildElement("Kit"));
    ASSERT_TRUE(reader.ReadFileFromString(large, "root"));
    // The root line and two Step lines take 7 + 78 + 78 = 163 bytes, so 200 bytes end inside the
    // name value of the third Step. The full document was read just before, so a parser running on
    // into kept bytes of that text would find the rest of the value.
    const std::string truncated = std::string(large.Buffer(), 200);
    EXPECT_FALSE(reader.LoadFile("memory", truncated.data(), truncated.size(), "root"));
}

TEST_F(XmlDocument, ReplacingAnAttributeKeepsItsPlace)
{
    VString target;
    VXMLFile file;
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    // Writing "a" a second time changes the value where it stands: the order stays a, b and the
    // value goes from 1 to 3, with no second "a" in the output.
    file.WriteAttribute("a", "1");
    file.WriteAttribute("b", "2");
    file.WriteAttribute("a", "3");
    file.CloseFile();
    EXPECT_STREQ("<root a=\"3\" b=\"2\" />", target.Buffer());
}

TEST_F(XmlDocument, AttributesOfWideElementsAreFoundAsInASearch)
{
    // Elements with few and with many attributes, names that differ only in
    // case or length, absent names; look-ups moving between elements, and
    // attributes added and changed after a look-up.
    std::string wide = "<w";
    for (int i = 0; i < 40; ++i)
        wide += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    // "A1" differs from "a1" only in case and "a" is a prefix of all forty numbered names, so a
    // look-up that ignored case or compared only a prefix would return the wrong value.
    wide += " A1=\"upper\" a=\"short\" />";
    const std::string document = "<root><n x=\"1\" y=\"2\" />" + wide + "</root>";
    // The back end is used directly here, without VXMLFile's root handling, so the position starts
    // on the document node and "root" has to be opened like any other child.
    xmltest::BackEnd io;
    ASSERT_TRUE(io.LoadFile(nullptr, document.data(), document.size()));
    ASSERT_TRUE(io.OpenFirstChildElement("root"));
    ASSERT_TRUE(io.OpenFirstChildElement("n"));
    const char* value = nullptr;
    EXPECT_TRUE(io.ReadAttribute("y", value));
    EXPECT_STREQ("2", value);
    // "a1" exists on the next sibling but not on this element, so the miss must come from the
    // current element's own attributes.
    EXPECT_FALSE(io.ReadAttribute("a1", value));
    // The second pass comes back to the wide element after reading from the narrow one, so
    // anything remembered about the wide element's attributes has to be right again on return.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(io.OpenNextSiblingElement("w"));
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(io.ReadAttribute(("a" + std::to_string(i)).c_str(), value)) << i;
            EXPECT_EQ("v" + std::to_string(i), std::string(value));
        }
        EXPECT_TRUE(io.ReadAttribute("A1", value));
        EXPECT_STREQ("upper", value);
        EXPECT_TRUE(io.ReadAttribute("a", value));
        EXPECT_STREQ("short", value);
        // Near misses: "a40" is one past the last number, "a01" has an extra digit, "A2" differs
        // in case only, and "x" belongs to the neighbouring element.
        for (const char* absent : {"a40", "a01", "", "b", "A2", "x"})
            EXPECT_FALSE(io.ReadAttribute(absent, value)) << absent;
        // Back up to the root and into "n" again, because the next pass reaches "w" as the sibling
        // of "n".
        ASSERT_TRUE(io.CloseChild());
        ASSERT_TRUE(io.OpenFirstChildElement("n"));
        EXPECT_TRUE(io.ReadAttribute("x", value));
        EXPECT_STREQ("1", value);
    }

    // A wide element read between reads of its wide children, one level
    // down and two: each answers with its own attributes.
    std::string nested = "<root>" + wide.substr(0, wide.size() - 3) + ">";
    for (int c = 0; c < 3; ++c) {
        nested += "<c";
        // Each child repeats the parent's names a0 to a19 with values of its own: a3 is "v3" on
        // the parent and "c1.3" on the second child. A value therefore tells which element
        // answered.
        for (int i = 0; i < 20; ++i)
            nested += " a" + std::to_string(i) + "=\"c" + std::to_string(c) + "." + std::to_string(i) + "\"";
        nested += "><g a1=\"g\" /></c>";
    }
    nested += "</w></root>";
    xmltest::BackEnd reader;
    ASSERT_TRUE(reader.LoadFile(nullptr, nested.data(), nested.size()));
    ASSERT_TRUE(reader.OpenFirstChildElement("root"));
    ASSERT_TRUE(reader.OpenFirstChildElement("w"));
    // Each turn reads one parent attribute, then goes down to child i % 3. For i = 7 the parent
    // gives "v7", one sibling step reaches the second child, whose a5 is "c1.5", and the next turn
    // must read "v8" from the parent again.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "a" + std::to_string(i);
        ASSERT_TRUE(reader.ReadAttribute(name.c_str(), value)) << i;
        EXPECT_EQ("v" + std::to_string(i), std::string(value));
        ASSERT_TRUE(reader.OpenFirstChildElement("c"));
        for (int n = 0; n < i % 3; ++n)
            ASSERT_TRUE(reader.OpenNextSibling());
        for (int k = 0; k < 6; ++k) {
            ASSERT_TRUE(reader.ReadAttribute(("a" + std::to_string(k)).c_str(), value)) << i << " " << k;
            EXPECT_EQ("c" + std::to_string(i % 3) + "." + std::to_string(k), std::string(value));
        }
        // The parent has an "a20" but the children stop at a19, so a hit here would have come from
        // the wrong element.
        EXPECT_FALSE(reader.ReadAttribute("a20", value));
        ASSERT_TRUE(reader.OpenFirstChildElement("g"));
        EXPECT_TRUE(reader.ReadAttribute("a1", value));
        EXPECT_STREQ("g", value);
        EXPECT_FALSE(reader.ReadAttribute("a2", value));
        // Two closes, from "g" to its "c" and from there to the wide element, where the next turn
        // reads.
        ASSERT_TRUE(reader.CloseChild());
        ASSERT_TRUE(reader.CloseChild());
    }
    EXPECT_TRUE(reader.ReadAttribute("A1", value));
    EXPECT_STREQ("upper", value);

    // Written after a look-up: what was written is what is found.
    VString target;
    xmltest::BackEnd writer;
    ASSERT_TRUE(writer.WriteFileToString(target, false));
    ASSERT_TRUE(writer.OpenFirstChildElement("e"));
    for (int i = 0; i < 20; ++i)
        writer.WriteAttribute(("k" + std::to_string(i)).c_str(), "old");
    // Both look-ups come before the writes on purpose: one finds an old value and the other
    // misses. A remembered value or a remembered miss would then disagree with the reads after the
    // writes.
    EXPECT_TRUE(writer.ReadAttribute("k7", value));
    EXPECT_FALSE(writer.ReadAttribute("k20", value));
    writer.WriteAttribute("k20", "added");
    writer.WriteAttribute("k7", "changed");
    EXPECT_TRUE(writer.ReadAttribute("k20", value));
    EXPECT_STREQ("added", value);
    EXPECT_TRUE(writer.ReadAttribute("k7", value));
    EXPECT_STREQ("changed", value);
}

// The ids of the children named so, in order, as a search child by child finds them.
std::vector<std::string> NamedChildrenBySearch(xmltest::BackEnd& io, const char* name)
{
    std::vector<std::string> ids;
    // A null name accepts elements of any name, passing over text and comments. When there is no
    // child element the position has not moved, so nothing is closed.
    if (!io.OpenFirstChildElement(nullptr))
        return ids;
    do {
        const char* value = nullptr;
        // The order of the conditions matters: value holds the name for the comparison and is then
        // overwritten with the id. An element without a "name" attribute drops out at the first
        // condition.
        if (io.ReadAttribute("name", value) && strcasecmp(value, name) == 0 && io.ReadAttribute("id", value))
            ids.push_back(value);
    } while (io.OpenNextSiblingElement(nullptr));
    // A failed sibling step stays on the last child, so one close returns to the parent whatever
    // the number of children visited.
    io.CloseChild();
    return ids;
}

// The same through the back end's named look-ups.
std::vector<std::string> NamedChildrenByLookUp(xmltest::BackEnd& io, const char* name)
{
    std::vector<std::string> ids;
    // The level is taken first so that both ways out can be checked: a look-up that finds nothing
    // must not move, and a finished loop must be one close away from the parent.
    const int level = io.GetLevel();
    if (!io.OpenFirstChildElementNamed(name)) {
        EXPECT_EQ(level, io.GetLevel()) << name;
        return ids;
    }
    do {
        const char* value = nullptr;
        if (io.ReadAttribute("id", value))
            ids.push_back(value);
    } while (io.OpenNextSiblingElementNamed(name));
    io.CloseChild();
    EXPECT_EQ(level, io.GetLevel()) << name;
    return ids;
}

TEST_F(XmlDocument, NamedChildrenAreFoundAsInASearch)
{
    // Names equal ignoring case, unnamed elements, text and comments among
    // the children, and the same names one level down, whose look-ups come
    // between the parent's.
    std::string document = "<root>";
    // Thirty elements share twelve names, so p0 to p5 occur three times and p6 to p11 twice. "p1",
    // for instance, has the ids 1, 13 and 25.
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i % 12);
        document += "<E name=\"p" + n + "\" id=\"" + std::to_string(i) + "\">";
        // The four inner names are p0, P1, p2 and P0. Below the element with id 5, "p0" must give
        // "5.0" and "5.3", the second of them matching only when case is ignored.
        for (int j = 0; j < 4; ++j)
            document += "<C name=\"" + std::string(j % 2 ? "P" : "p") + std::to_string(j % 3) + "\" id=\"" +
                        std::to_string(i) + "." + std::to_string(j) + "\" />";
        document += "</E>text<!-- c --><U id=\"u" + std::to_string(i) + "\" /><V Name=\"p1\" id=\"v\" />";
    }
    document += "</root>";
    // The same text is loaded twice so that the plain search moves in its own back end. The
    // look-ups are then tested on a position and on kept state that the search has not touched.
    xmltest::BackEnd indexed;
    xmltest::BackEnd searched;
    ASSERT_TRUE(indexed.LoadFile(nullptr, document.data(), document.size()));
    ASSERT_TRUE(searched.LoadFile(nullptr, document.data(), document.size()));
    ASSERT_TRUE(indexed.OpenFirstChildElement("root"));
    ASSERT_TRUE(searched.OpenFirstChildElement("root"));
    // Among these are one name in both cases, names that no element carries, such as "p12", and
    // the bare prefix "p". Absent names must give the same empty list both ways.
    const char* names[] = {"p3", "P3", "p0", "p11", "p12", "p", "", "q1", "p1"};
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* name : names) {
            EXPECT_EQ(NamedChildrenBySearch(searched, name), NamedChildrenByLookUp(indexed, name)) << name;
            // One level down, then back to the parent's names.
            ASSERT_TRUE(indexed.OpenFirstChildElementNamed("p5"));
            ASSERT_TRUE(searched.OpenFirstChildElementNamed("P5"));
            for (const char* inner : {"p0", "P1", "p2", "p3"})
                EXPECT_EQ(NamedChildrenBySearch(searched, inner), NamedChildrenByLookUp(indexed, inner)) << inner;
            indexed.CloseChild();
            searched.CloseChild();
        }
    }

    // A name written after the look-ups is the name found.
    ASSERT_TRUE(indexed.OpenFirstChildElementNamed("p2"));
    ASSERT_TRUE(indexed.WriteAttribute("name", "renamed"));
    indexed.CloseChild();
    // The first pass follows the write directly; the second repeats the look-ups once they have
    // been answered, and must give the same lists.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ((std::vector<std::string>{"2"}), NamedChildrenByLookUp(indexed, "RENAMED"));
        EXPECT_EQ((std::vector<std::string>{"14", "26"}), NamedChildrenByLookUp(indexed, "p2"));
    }

    // A look-up begun from a child the index did not open goes on from that
    // child; a "Name" attribute is no "name".
    ASSERT_TRUE(indexed.OpenFirstChildElement("U"));
    const char* id = nullptr;
    for (const char* expected : {"1", "13", "25"}) {
        ASSERT_TRUE(indexed.OpenNextSiblingElementNamed("p1"));
        ASSERT_TRUE(indexed.ReadAttribute("id", id));
        EXPECT_STREQ(expected, id);
    }
    EXPECT_FALSE(indexed.OpenNextSiblingElementNamed("p1"));
}

TEST_F(XmlDocument, WritingNestsFirstChildrenAndAppendsSiblings)
{
    VString target;
    VXMLFile file;
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    // Levels go from 1 for the root to 2 for "a" and 3 for "b". Opening "c" as a sibling keeps
    // level 3, so two closes, out of "c" and out of "a", reach the root again.
    EXPECT_TRUE(file.OpenFirstChildElement("a"));
    EXPECT_TRUE(file.OpenFirstChildElement("b"));
    EXPECT_EQ(3, file.GetLevel());
    EXPECT_TRUE(file.OpenNextSiblingElement("c"));
    EXPECT_EQ(3, file.GetLevel());
    EXPECT_TRUE(file.CloseChild());
    EXPECT_TRUE(file.CloseChild());
    EXPECT_TRUE(file.CloseFile());
    EXPECT_STREQ("<root><a><b /><c /></a></root>", target.Buffer());
}

#ifndef _WIN32
// TinyXML's own tree and printer driven as the back end drives them while
// writing: what a document written to a string must answer and print. The
// Windows back end is held to TinyXML's bytes by its own tests' tables.
class TinyXmlWriting
{
public:
    // A walk starts on the document node at level 0, where the back end stands after
    // WriteFileToString.
    TinyXmlWriting() : m_current(&m_document) {}

    // Takes over the node passed in. Only the document and elements can have children, so on any
    // other node it is deleted and the call refused; otherwise LinkEndChild hands it to the tree
    // and the position moves onto it.
    bool OpenChild(TiXmlNode* node)
    {
        if (m_current->ToDocument() == nullptr && m_current->ToElement() == nullptr) {
            delete node;
            return false;
        }
        m_current = m_current->LinkEndChild(node);
        ++m_level;
        return true;
    }
    // Appends at the end of the parent's children, not directly behind the current node. After
    // stepping back to the first of three children, the new sibling becomes the fourth. The
    // document node has no parent, so it refuses and the node is deleted here.
    bool OpenSibling(TiXmlNode* node)
    {
        if (m_current->Parent() == nullptr) {
            delete node;
            return false;
        }
        m_current = m_current->Parent()->LinkEndChild(node);
        return true;
    }
    // Moves to a node already in the tree and creates nothing, unlike OpenChild. Together with
    // OpenNextSibling it lets a walk return to earlier nodes and write into them again.
    bool OpenFirstChild()
    {
        if (m_current->FirstChild() == nullptr)
            return false;
        m_current = m_current->FirstChild();
        ++m_level;
        return true;
    }
    bool OpenNextSibling()
    {
        if (m_current->NextSibling() == nullptr)
            return false;
        m_current = m_current->NextSibling();
        return true;
    }
    // Only the document node has no parent, so closing fails at level 0 and the level cannot
    // become negative.
    bool CloseChild()
    {
        if (m_current->Parent() == nullptr)
            return false;
        m_current = m_current->Parent();
        --m_level;
        return true;
    }
    // SetAttribute changes an existing attribute in place, which keeps its position in the printed
    // order. Nodes other than elements refuse.
    bool WriteAttribute(const char* name, const char* value)
    {
        if (m_current->ToElement() == nullptr)
            return false;
        m_current->ToElement()->SetAttribute(name, value);
        return true;
    }
    // Null stands both for a missing attribute and for a node that cannot have any; the back end
    // reports each of these as a failed read.
    const char* ReadAttribute(const char* name) const
    {
        return m_current->ToElement() != nullptr ? m_current->ToElement()->Attribute(name) : nullptr;
    }
    bool WriteText(const char* text)
    {
        if (m_current->ToText() == nullptr)
            return false;
        m_current->SetValue(text);
        return true;
    }
    const char* ReadText() const { return m_current->ToText() != nullptr ? m_current->Value() : nullptr; }
    const char* NodeName() const { return m_current->Value(); }
    int NodeType() const { return m_current->Type(); }
    int Level() const { return m_level; }
    // TiXmlPrinter indents and breaks lines by default; stream printing turns both off. The whole
    // document is visited, so the current position has no effect on the text.
    std::string Print(bool fileForm) const
    {
        TiXmlPrinter printer;
        if (!fileForm)
            printer.SetStreamPrinting();
        m_document.Accept(&printer);
        return printer.CStr();
    }

private:
    // Owns every linked node. Nothing here removes nodes from the tree, so m_current stays valid
    // for the whole walk.
    TiXmlDocument m_document;
    TiXmlNode* m_current;
    int m_level = 0;
};

TEST_F(XmlDocument, AStringDocumentAnswersAndPrintsAsTinyXmlDoes)
{
    // Random walks through every writing call, with names and texts that
    // need entities, quotes of both kinds, control characters and character
    // references, attributes replaced, and steps back into nodes written.
    const char* const names[] = {"a", "Step", "b", "e"};
    const char* const attributeNames[] = {"x", "name", "Ver", "q&<", "w"};
    const char* const texts[] = {"1", "", "a&b", "<x>", "say \"hi\"", "it's", "tab\there", "&#x41;", "&#x4",
                                 "two\nlines", "both \" and '", "plain text", "\xc3\xbc", " spaced "};
    // The seed is fixed and the generator's sequence is defined by the standard, so a walk that
    // fails under some number fails under it again.
    std::mt19937 random(7);
    // The table is taken by reference so that it stays an array and its length can be computed; a
    // pointer passed here would give a wrong count.
    const auto pick = [&random](const auto& table) {
        return table[random() % (sizeof(table) / sizeof(table[0]))];
    };
    for (int walk = 0; walk < 400; ++walk) {
        // Even walks print the compact form and odd ones the indented form, 200 of each.
        const bool fileForm = walk % 2 == 1;
        TinyXmlWriting expected;
        VString target;
        VXMLFileIOTinyXml io;
        ASSERT_TRUE(io.WriteFileToString(target, fileForm));
        for (int step = 0; step < 60; ++step) {
            // Opening a child element and writing an attribute each hold two of the twelve numbers
            // and so come up twice as often, which lets trees grow deep and attributes get
            // replaced. Number 11 changes nothing and goes straight to the comparisons below.
            const int call = static_cast<int>(random() % 12);
            SCOPED_TRACE(testing::Message() << "walk " << walk << " step " << step << " call " << call);
            switch (call) {
            case 0:
            case 1: {
                const char* name = pick(names);
                // The new node belongs to OpenChild, which deletes it when the current node cannot
                // have children. Refusals are compared as well as successes.
                EXPECT_EQ(expected.OpenChild(new TiXmlElement(name)), io.OpenFirstChildElement(name));
                break;
            }
            case 2: {
                const char* name = pick(names);
                EXPECT_EQ(expected.OpenSibling(new TiXmlElement(name)), io.OpenNextSiblingElement(name));
                break;
            }
            case 3:
                EXPECT_EQ(expected.OpenChild(new TiXmlText("")), io.OpenFirstChildText());
                break;
            case 4:
                EXPECT_EQ(expected.OpenSibling(new TiXmlText("")), io.OpenNextSiblingText());
                break;
            case 5: {
                const char* text = pick(texts);
                EXPECT_EQ(expected.WriteText(text), io.WriteText(text));
                break;
            }
            case 6:
            case 7: {
                const char* name = pick(attributeNames);
                const char* value = pick(texts);
                EXPECT_EQ(expected.WriteAttribute(name, value), io.WriteAttribute(name, value));
                break;
            }
            case 8:
                EXPECT_EQ(expected.CloseChild(), io.CloseChild());
                break;
            case 9:
                EXPECT_EQ(expected.OpenFirstChild(), io.OpenFirstChild());
                break;
            case 10:
                EXPECT_EQ(expected.OpenNextSibling(), io.OpenNextSibling());
                break;
            default:
                break;
            }
            // The comparison runs after every step, not only at the end, so a difference is
            // reported at the call that caused it. The attribute name is drawn afresh and may well
            // be absent.
            const char* name = pick(attributeNames);
            const char* value = nullptr;
            const char* want = expected.ReadAttribute(name);
            // ASSERT rather than EXPECT: if one side has a value and the other none, the trees
            // have parted and later steps would only repeat that.
            ASSERT_EQ(want != nullptr, io.ReadAttribute(name, value));
            if (want != nullptr) {
                EXPECT_STREQ(want, value);
            }
            const char* text = nullptr;
            const char* wantText = expected.ReadText();
            ASSERT_EQ(wantText != nullptr, io.ReadText(text));
            if (wantText != nullptr) {
                EXPECT_STREQ(wantText, text);
            }
            EXPECT_STREQ(expected.NodeName(), io.GetNodeName());
            EXPECT_EQ(expected.NodeType(), io.GetNodeType());
            EXPECT_EQ(expected.Level(), io.GetLevel());
        }
        // The walk is closed wherever it happens to stand, often several levels down, so CloseFile
        // must print the whole tree without balanced closes.
        ASSERT_TRUE(io.CloseFile());
        // A null buffer counts as empty text, because it cannot be passed to std::string.
        ASSERT_EQ(expected.Print(fileForm), std::string(target.Buffer() != nullptr ? target.Buffer() : ""))
            << "walk " << walk;
    }
}

#endif

TEST_F(XmlDocument, AStringTargetIsForgottenByTheNextOpen)
{
    logtest::TempFolder folder;
    const std::string path = folder.File("later.xml");
    VString target("untouched");
    VXMLFile file;
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    // The second open comes without a CloseFile, so the string document is dropped and its target
    // is not filled, neither now nor when the file document is closed.
    ASSERT_TRUE(file.OpenFileForWrite(path.c_str(), "root"));
    EXPECT_TRUE(file.WriteAttribute("x", 1));
    EXPECT_TRUE(file.CloseFile());
    EXPECT_STREQ("untouched", target.Buffer());
    EXPECT_EQ("<root x=\"1\" />\n", logtest::ReadWholeFile(path));
}

TEST_F(XmlDocument, ReadingNavigatesElementsTextAndSiblings)
{
    // The root is written "ROOT" and asked for as "root": element names match ignoring case, while
    // GetNodeName returns the spelling in the document. The declaration and comment before the
    // root do not hinder finding it.
    VString source("<?xml version=\"1.0\" ?>\n<!-- first a comment -->\n"
                   "<ROOT><Item n=\"1\"/><!-- note --><ITEM n=\"2\">  some \n\t text  </ITEM><Other/></ROOT>");
    VXMLFile file;
    ASSERT_TRUE(file.ReadFileFromString(source, "root"));
    EXPECT_TRUE(file.IsLoading());
    EXPECT_EQ(VXMLFile::kNodeElement, file.GetNodeType());
    EXPECT_STREQ("ROOT", file.GetNodeName());
    EXPECT_EQ(1, file.GetLevel());

    std::vector<int> numbers;
    if (file.OpenFirstChildElement("item"))
    {
        do
        {
            int n = 0;
            EXPECT_TRUE(file.ReadAttribute("n", n));
            numbers.push_back(n);
        } while (file.OpenNextSiblingElement("item"));
        // After the failed sibling call the position is still on the last match, not on "Other"
        // and not on the parent. That is why one CloseChild ends the loop.
        EXPECT_STREQ("ITEM", file.GetNodeName());
        EXPECT_TRUE(file.CloseChild());
    }
    EXPECT_EQ((std::vector<int>{1, 2}), numbers);
    EXPECT_EQ(1, file.GetLevel());

    // The second item's text, condensed on reading.
    ASSERT_TRUE(file.OpenFirstChildElement("Item", nullptr));
    ASSERT_TRUE(file.OpenNextSiblingElement("Item"));
    ASSERT_TRUE(file.OpenFirstChildText());
    EXPECT_EQ(VXMLFile::kNodeText, file.GetNodeType());
    const char* text = nullptr;
    ASSERT_TRUE(file.ReadText(text));
    // Leading and trailing white space is dropped and each inner run, here a space, a line break,
    // a tab and a space, becomes a single space.
    EXPECT_STREQ("some text", text);
    const char* value = nullptr;
    EXPECT_FALSE(file.ReadAttribute("n", value)) << "text nodes have no attributes";
    EXPECT_TRUE(file.CloseChild());
    EXPECT_TRUE(file.CloseChild());

    // Any node, comments included.
    ASSERT_TRUE(file.OpenFirstChild());
    ASSERT_TRUE(file.OpenNextSibling());
    EXPECT_EQ(VXMLFile::kNodeComment, file.GetNodeType());
    EXPECT_STREQ(" note ", file.GetNodeName());
    EXPECT_TRUE(file.CloseChild());

    // A failed child open leaves the position where it was.
    EXPECT_FALSE(file.OpenFirstChildElement("Missing"));
    EXPECT_STREQ("ROOT", file.GetNodeName());
    EXPECT_FALSE(file.ReadAttribute("n", value)) << "the root has no attributes";
    EXPECT_TRUE(file.CloseFile());
    // A closed file still answers these queries, with the unknown type and an empty name rather
    // than null.
    EXPECT_EQ(VXMLFile::kNodeUnknown, file.GetNodeType());
    EXPECT_STREQ("", file.GetNodeName());
}

TEST_F(XmlDocument, ChildElementLoopsAndNamedElements)
{
    VString source("<root><Pad name=\"Kick\" v=\"1\"/><Pad Name=\"snare\" v=\"2\"/><Pad name=\"SNARE\" v=\"3\"/>"
                   "<Pad name=\"Hat\" v=\"4\"/></root>");
    VXMLFile file;
    ASSERT_TRUE(file.ReadFileFromString(source, "root"));

    bool first = true;
    int visited = 0;
    // The flag makes the first call go down and the later ones move sideways; it is cleared on the
    // way. After the last, failed call the position is still on the fourth Pad, hence the
    // CloseChild after the loop.
    while (file.OpenChildElement("pad", first))
        ++visited;
    EXPECT_EQ(4, visited);
    EXPECT_FALSE(first);
    file.CloseChild();

    // "name" is matched exactly as an attribute name, its value ignoring case.
    int v = 0;
    // The second Pad spells its attribute "Name" and is skipped, so the match is "SNARE" with v =
    // 3.
    ASSERT_TRUE(file.OpenFirstChildElement("Pad", "snare"));
    file.ReadAttribute("v", v);
    EXPECT_EQ(3, v);
    EXPECT_TRUE(file.OpenNextSiblingElement("Pad", "hat"));
    file.ReadAttribute("v", v);
    EXPECT_EQ(4, v);
    // A named sibling search only goes forward. "Kick" lies behind the current Pad, so the call
    // fails and stays on "Hat", from where one close leads to the root.
    EXPECT_FALSE(file.OpenNextSiblingElement("Pad", "kick"));
    file.CloseChild();
    EXPECT_FALSE(file.OpenFirstChildElement("Pad", "Tom"));
    EXPECT_EQ(1, file.GetLevel()) << "a failed named search leaves the position on the parent";
}

TEST_F(XmlDocument, PendingChildrenLetALoopStartWithTheSiblingCall)
{
    VString source("<root><a/>text<b/></root>");
    VXMLFile file;
    ASSERT_TRUE(file.ReadFileFromString(source, "root"));
    EXPECT_TRUE(file.OpenChildren());
    EXPECT_TRUE(file.CloseChildren()) << "nothing entered: nothing to leave";
    EXPECT_EQ(1, file.GetLevel());
    std::vector<std::string> names;
    // The children are still pending after the CloseChildren above, so the first sibling call goes
    // down to "a" instead of looking for a sibling of the root. The second call passes over the
    // text to "b".
    while (file.OpenNextSiblingElement(nullptr))
        names.push_back(file.GetNodeName());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), names);
    // This time a child has been entered, so the same call has a level to leave.
    EXPECT_TRUE(file.CloseChildren());
    EXPECT_EQ(1, file.GetLevel());
}

TEST_F(XmlDocument, LoadFileStopsAtTheFirstZeroByte)
{
    // The array's size counts the bytes behind the inner zero too, so the length passed covers the
    // broken tag. The load succeeds only if the text ends at the zero.
    const char bytes[] = "<root a=\"1\" />\0<garbage";
    VXMLFile file;
    ASSERT_TRUE(file.LoadFile("memory", bytes, sizeof bytes - 1, "root"));
    int a = 0;
    EXPECT_TRUE(file.ReadAttribute("a", a));
    EXPECT_EQ(1, a);
    // Without a zero byte the length ends the text.
    const char unterminated[] = {'<', 'r', 'o', 'o', 't', '/', '>', '<', 'x'};
    // Seven bytes are exactly "<root/>"; all nine add "<x", an unfinished tag, and the load fails.
    EXPECT_TRUE(file.LoadFile("memory", unterminated, 7, "root"));
    EXPECT_FALSE(file.LoadFile("memory", unterminated, sizeof unterminated, "root"));
}

TEST_F(XmlDocument, ReadsFilesAndRefusesMissingOnes)
{
    logtest::TempFolder folder;
    const std::string path = folder.File("doc.xml");
    logtest::WriteWholeFile(path, "<?xml version=\"1.0\"?>\r\n<root v=\"7\"/>\r\n");
    VXMLFile file;
    ASSERT_TRUE(file.OpenFileForRead(path.c_str(), "root"));
    int v = 0;
    EXPECT_TRUE(file.ReadAttribute("v", v));
    EXPECT_EQ(7, v);
    EXPECT_TRUE(file.CloseFile());

    EXPECT_FALSE(file.OpenFileForRead(folder.File("absent.xml").c_str(), "root"));
    EXPECT_EQ(VXMLFile::kModeClosed, file.GetMode());
    // An empty file and a folder both exist but hold no root element, so they are refused like the
    // absent file. One VXMLFile serves all these attempts in turn.
    logtest::WriteWholeFile(folder.File("empty.xml"), "");
    EXPECT_FALSE(file.OpenFileForRead(folder.File("empty.xml").c_str(), "root"));
    EXPECT_FALSE(file.OpenFileForRead(folder.Path().c_str(), "root")) << "a folder is no document";
}

TEST_F(XmlDocument, AMissingRootLeavesTheDocumentLoadedOnItsDocumentNode)
{
    VString source("<other/>");
    VXMLFile file;
    // The text itself parses; only the wanted root is absent. The call fails with the parsing
    // error, yet the document stays loaded with the position on its document node at level 0.
    EXPECT_FALSE(file.ReadFileFromString(source, "root"));
    EXPECT_TRUE(file.IsLoading());
    EXPECT_EQ(VXMLFile::kNodeDocument, file.GetNodeType());
    EXPECT_EQ(0, file.GetLevel());
    EXPECT_STREQ("Parsing failure", file.GetErrorStr());

    // A later good open clears the failure; the code travels with copies.
    VXMLFile* copy = file.Copy();
    EXPECT_EQ(VXMLFile::kErrorParsingFailure, copy->GetErrorCode());
    EXPECT_EQ(VXMLFile::kModeClosed, copy->GetMode());
    copy->Release();
    EXPECT_TRUE(file.ReadFileFromString(VString("<root/>"), "root"));
    EXPECT_STREQ("None", file.GetErrorStr());
}

TEST_F(XmlDocument, MalformedDocumentsFailCleanly)
{
    // Not all of these are broken markup: the lone comment and the lone declaration fail because
    // they hold no root. The entry with zero bytes is handed over as a plain pointer, so only the
    // three bytes before its first zero reach the parser.
    const char* const documents[] = {
        "",
        "   \n\t ",
        "plain text",
        "<root",
        "<root a=\"1>",
        "<root><a></root>",
        "<root></toor>",
        "<root><a x=\"1\" x=\"2\"/></root>",
        "<root>&bogus;",
        "<!-- only a comment -->",
        "<?xml version=\"1.0\"?>",
        "\xff\xfe<\0r\0o\0o\0t\0/\0>\0",
        "<root><![CDATA[never closed</root>",
    };
    for (const char* text : documents)
    {
        VXMLFile file;
        EXPECT_FALSE(file.ReadFileFromString(VString(text), "root")) << text;
        EXPECT_EQ(0, file.GetLevel());
        EXPECT_FALSE(file.OpenFirstChildElement("a"));
        // The starting value shows that a failed read leaves the caller's variable as it was,
        // which lets callers set a default beforehand.
        int value = 5;
        EXPECT_FALSE(file.ReadAttribute("a", value));
        EXPECT_EQ(5, value);
    }
}

TEST_F(XmlDocument, TruncatedAndGarbledDocumentsNeverCrash)
{
    const std::string golden = kSampleFileForm;
    // Each proper prefix is tried, from the empty one up. Whether one parses is not checked,
    // because some do: the longest lacks only the final line break and is still complete.
    for (size_t length = 0; length < golden.size(); ++length)
    {
        VXMLFile file;
        const std::string cut = golden.substr(0, length);
        if (file.ReadFileFromString(VString(cut.c_str()), "root"))
        {
            // Whatever parsed must be walkable.
            if (file.OpenFirstChildElement(nullptr))
            {
                while (file.OpenNextSibling())
                    file.GetNodeName();
                file.CloseChild();
            }
            file.CloseFile();
        }
    }

    // With a fixed seed the same 2000 damaged texts are produced on each run, so a crash can be
    // repeated.
    std::mt19937 random(1234);
    const std::string alphabet = "<>/=\"' !?-[]&;abcrot\n";
    for (int round = 0; round < 2000; ++round)
    {
        std::string text = golden;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e)
        {
            // The remainder needs a text that is not empty, which is why an edit that erased
            // everything is followed by putting back a single "<".
            const size_t at = random() % text.size();
            switch (random() % 3)
            {
            case 0:
                text[at] = alphabet[random() % alphabet.size()];
                break;
            case 1:
                text.erase(at, 1 + random() % 5);
                break;
            default:
                // Any byte value can be inserted, zero included. A zero ends the text when it is
                // passed on through c_str, so such a round also tests a cut document.
                text.insert(at, 1, static_cast<char>(random() % 256));
                break;
            }
            if (text.empty())
                text = "<";
        }
        VXMLFile file;
        // Success is not expected either way; the round is passed if parsing and the few reads
        // after it return.
        if (file.ReadFileFromString(VString(text.c_str()), "root"))
        {
            int tempo = 0;
            if (file.OpenFirstChildElement("Kit"))
            {
                file.ReadAttribute("tempo", tempo);
                file.CloseChild();
            }
        }
    }
}

#ifndef _WIN32
// Named pipes, device files and sparse files are POSIX's.
TEST_F(XmlDocument, OnlyRegularFilesOfBoundedSizeAreReadAsDocuments)
{
    logtest::TempFolder folder;
    // A named pipe and a folder that a listing of documents shows (or that a
    // user names) beside a real document.
    const std::string pipe = folder.File("p.xml");
    // Opening a pipe for reading normally blocks until a writer appears. The opens below therefore
    // run inside FinishesAtOnce, and its result is checked separately from whether the document
    // opened.
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    ASSERT_EQ(0, ::mkdir(folder.File("x.xml").c_str(), 0700));
    logtest::WriteWholeFile(folder.File("kit.xml"), "<root v=\"1\"/>");
    VObjectRef<VFileInfoArray> listing = VFileManager::DirectoryContentsAtPath(folder.Path().c_str(), "xml", true, true);
    ASSERT_NE(nullptr, listing.Get());
    std::vector<std::string> read;
    for (int i = 0; i < listing->Count(); ++i)
    {
        const std::string path = listing->ObjectAtIndex(i)->GetFileName();
        // Starts as false here and as true in the loop further down, so a call that does not set
        // it cannot count as the outcome being tested.
        bool opened = false;
        EXPECT_TRUE(filetest::FinishesAtOnce([&] { return VXMLFile().OpenFileForRead(path.c_str(), "root"); }, pipe,
                                             &opened))
            << path;
        if (opened)
            read.push_back(path);
    }
    EXPECT_EQ(std::vector<std::string>{folder.File("kit.xml")}, read);

    // These paths are passed directly, without the listing in between, so the refusal has to come
    // from OpenFileForRead itself. /dev/zero supplies bytes without end and /dev/null none.
    const std::string others[] = {pipe, folder.File("x.xml"), "/dev/zero", "/dev/null"};
    for (const std::string& path : others)
    {
        bool opened = true;
        EXPECT_TRUE(filetest::FinishesAtOnce([&] { return VXMLFile().OpenFileForRead(path.c_str(), "root"); }, pipe,
                                             &opened))
            << path;
        EXPECT_FALSE(opened) << path;
    }

    // Up to the limit a document is read; beyond it, refused unread (a hole
    // of zero bytes follows the root, which ends the text for the parser).
    const std::string big = folder.File("big.xml");
    VXMLFile file;
    // The limit itself is still accepted and one byte more is refused.
    ASSERT_TRUE(filetest::MakeSparseFile(big, "<root/>", VFoundation::kMaxDocumentBytes));
    EXPECT_TRUE(file.OpenFileForRead(big.c_str(), "root"));
    ASSERT_TRUE(filetest::MakeSparseFile(big, "<root/>", VFoundation::kMaxDocumentBytes + 1));
    EXPECT_FALSE(file.OpenFileForRead(big.c_str(), "root"));
    // One tebibyte. Some file systems cannot hold a file of that size even as a hole, so the check
    // runs only if the file could be made.
    if (filetest::MakeSparseFile(big, "<root/>", uint64_t(1) << 40))
    {
        EXPECT_FALSE(file.OpenFileForRead(big.c_str(), "root"));
    }
}

#endif

TEST_F(XmlDocument, AFileIsOpenedOnceAndItsLineEndsComeOutAsTheParserGivesThem)
{
    logtest::TempFolder folder;
    const std::string path = folder.File("lines.xml");
    logtest::WriteWholeFile(path, "<root a=\"1\r\n2\r3\n4\"/>\r\n");
    VXMLFile file;
#ifndef _WIN32
    // The bytes checked before parsing are the bytes parsed: one open only,
    // so a file changed in between cannot slip past the checks (inotify is
    // Linux's).
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too, or two opens in a row would count as one.
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE), 0);
    ASSERT_TRUE(file.OpenFileForRead(path.c_str(), "root"));
    int opens = 0;
    alignas(inotify_event) char events[4096];
    // One read can return several events of different lengths: each is a fixed header followed by
    // len bytes of name. The step has to add both, or the next header would be read from the wrong
    // place.
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
            opens += (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) != 0;
    ::close(watch);
    EXPECT_EQ(1, opens);
#else
    ASSERT_TRUE(file.OpenFileForRead(path.c_str(), "root"));
#endif

    // Carriage returns inside attribute values read as the parser's own file
    // loading gives them: each CR LF and each lone CR as one LF.
    VString a;
    EXPECT_TRUE(file.ReadAttribute("a", a));
    EXPECT_STREQ("1\n2\n3\n4", a.Buffer());
}

// --- Saving -----------------------------------------------------------------

class XmlSaving : public XmlDocument
{
protected:
    // The base set-up comes first so that the back end is installed. The target already exists
    // with old="1", which lets each test see whether a save replaced it or left it.
    void SetUp() override
    {
        XmlDocument::SetUp();
        m_path = m_folder.File("kit.xml");
        logtest::WriteWholeFile(m_path, "<root old=\"1\" />\n");
    }

    logtest::TempFolder m_folder;
    std::string m_path;
};

TEST_F(XmlSaving, CloseFileReplacesTheTargetThroughATemporaryFile)
{
    VXMLFile file;
    ASSERT_TRUE(file.OpenFileForWrite(m_path.c_str(), "root"));
    file.WriteAttribute("new", 2);
    EXPECT_EQ("<root old=\"1\" />\n", logtest::ReadWholeFile(m_path)) << "nothing is written before the close";
    EXPECT_TRUE(file.CloseFile());
    EXPECT_EQ("<root new=\"2\" />\n", logtest::ReadWholeFile(m_path));
    // Only the target may remain in the folder; a temporary file left behind would appear as a
    // second entry.
    EXPECT_EQ(std::vector<std::string>{"kit.xml"}, FolderEntries(m_folder.Path()));
}

TEST_F(XmlSaving, DestructionSavesAnOpenDocument)
{
    {
        VXMLFile file;
        ASSERT_TRUE(file.OpenFileForWrite(m_path.c_str(), "root"));
        // The child is left open and CloseFile is not called. The destructor saves all the same,
        // and the missing end tags are supplied when the tree is printed.
        file.OpenFirstChildElement("Unbalanced");
        file.WriteAttribute("x", 1);
    }
    EXPECT_EQ("<root>\n    <Unbalanced x=\"1\" />\n</root>\n", logtest::ReadWholeFile(m_path));
    EXPECT_EQ(std::vector<std::string>{"kit.xml"}, FolderEntries(m_folder.Path()));
}

TEST_F(XmlSaving, AWriterDestroyedByAnExceptionKeepsTheOldDocument)
{
    StartCapture();
    try
    {
        VXMLFile file;
        ASSERT_TRUE(file.OpenFileForWrite(m_path.c_str(), "root"));
        file.WriteAttribute("half", 1);
        // The file was made with no exception in flight and is destroyed with one, a rise from 0
        // to 1. Its destructor then discards the document and logs that, which is why the capture
        // starts before the try block.
        throw std::runtime_error("failed half way");
    }
    catch (const std::runtime_error&)
    {
    }
    const std::string log = StopCapture();
    EXPECT_EQ("<root old=\"1\" />\n", logtest::ReadWholeFile(m_path));
    EXPECT_EQ(std::vector<std::string>{"kit.xml"}, FolderEntries(m_folder.Path()));
    EXPECT_NE(std::string::npos, log.find("discarded"));

    // A writer opened while an exception is already being handled saves
    // normally: only a rise in unwinding exceptions discards.
    struct SavesDuringUnwinding
    {
        std::string path;
        // Runs while the exception thrown below is unwinding. The inner file is made and destroyed
        // with the count at 1 both times, so there is no rise and it saves on destruction.
        ~SavesDuringUnwinding()
        {
            VXMLFile file;
            if (file.OpenFileForWrite(path.c_str(), "root"))
                file.WriteAttribute("saved", 1);
        }
    };
    try
    {
        SavesDuringUnwinding saver{m_path};
        throw std::runtime_error("unwinding");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ("<root saved=\"1\" />\n", logtest::ReadWholeFile(m_path));
}

TEST_F(XmlSaving, AFailedSaveIsReportedAndLeavesNoTemporaryFile)
{
    VXMLFile file;
    // Opening succeeds although the folder does not exist, because the file system is not touched
    // until the close. The failure therefore shows only in CloseFile's result, and the object is
    // closed even so.
    ASSERT_TRUE(file.OpenFileForWrite(m_folder.File("no/such/folder/kit.xml").c_str(), "root"));
    EXPECT_FALSE(file.CloseFile());
    EXPECT_EQ(VXMLFile::kModeClosed, file.GetMode());

    // The target is a folder: the rename over it fails.
    const std::string folderTarget = m_folder.File("target");
    ASSERT_TRUE(std::filesystem::create_directory(folderTarget));
    logtest::WriteWholeFile(folderTarget + "/inside", "x");
    ASSERT_TRUE(file.OpenFileForWrite(folderTarget.c_str(), "root"));
    EXPECT_FALSE(file.CloseFile());
    // The folder is still there and nothing lies beside it: the temporary file was removed after
    // the failed rename.
    EXPECT_EQ((std::vector<std::string>{"kit.xml", "target"}), FolderEntries(m_folder.Path()));

    EXPECT_FALSE(file.CloseFile()) << "closing a closed file fails";
}

#ifndef _WIN32
// A file-size limit and POSIX modes have no Windows form.
TEST_F(XmlSaving, AWriteErrorKeepsTheOldDocument)
{
    // The file-size limit makes the write itself fail (EFBIG), as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    // Exceeding the file-size limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, it lets the write return an error that CloseFile can report.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(0, ::sigaction(SIGXFSZ, &ignore, &previous));

    bool closed = true;
    {
        VXMLFile file;
        ASSERT_TRUE(file.OpenFileForWrite(m_path.c_str(), "root"));
        // Each printed Step takes at least 23 bytes, so 200 of them come to more than 4600, far
        // beyond the limit of 100 set below.
        for (int i = 0; i < 200; ++i)
        {
            file.OpenFirstChildElement("Step");
            file.WriteAttribute("index", i);
            file.CloseChild();
        }
        struct rlimit small = saved;
        // Only the soft limit is lowered, as a process may raise it again up to the hard limit
        // without privileges. It applies to the whole process, so it is in force for the CloseFile
        // call alone.
        small.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &small);
        closed = file.CloseFile();
        ::setrlimit(RLIMIT_FSIZE, &saved);
    }
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(closed);
    EXPECT_EQ("<root old=\"1\" />\n", logtest::ReadWholeFile(m_path));
    EXPECT_EQ(std::vector<std::string>{"kit.xml"}, FolderEntries(m_folder.Path()));
}

TEST_F(XmlSaving, AReplacedDocumentKeepsItsPermissions)
{
    // 0640 differs from what a new file gets under the common umask 022, namely 0644, so the mode
    // must have been carried over from the old document.
    ASSERT_EQ(0, ::chmod(m_path.c_str(), 0640));
    VXMLFile file;
    ASSERT_TRUE(file.OpenFileForWrite(m_path.c_str(), "root"));
    EXPECT_TRUE(file.CloseFile());
    struct stat info;
    ASSERT_EQ(0, ::stat(m_path.c_str(), &info));
    // The mask removes the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(0640u, info.st_mode & 07777);
}

#endif

TEST_F(XmlSaving, AnOpenDiscardsThePreviousDocumentUnsaved)
{
    VXMLFile file;
    ASSERT_TRUE(file.OpenFileForWrite(m_path.c_str(), "root"));
    file.WriteAttribute("lost", 1);
    // Opening for reading drops the unsaved document, and the close after it belongs to the
    // document being read. It succeeds and writes nothing, so the target keeps old="1".
    ASSERT_TRUE(file.ReadFileFromString(VString("<root/>"), "root"));
    EXPECT_TRUE(file.CloseFile());
    EXPECT_EQ("<root old=\"1\" />\n", logtest::ReadWholeFile(m_path));
}

} // namespace

} // namespace XmlDocumentTests_
