// What the TinyXML back end reads and writes, pinned in tables that the
// Windows back end is held to as well (tests/win32/XmlLiteTests.cpp).
// Factory documents read and printed again by TinyXML give their own bytes
// back, so the files themselves are what the Windows back end must write.

#include "VFoundation/VString.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include "LogTestSupport.h"
#include "XmlReadCases.h"
#include "XmlTreeDump.h"
#include "XmlWriteCases.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

namespace XmlBackEndTableTests_ {

namespace {

const char* const kDocumentKinds[] = {".brontel",     ".bronteldrum",     ".brontelkit",    ".fxpreset",
                                      ".fxchain",     ".patterntemplate", ".swingtemplate"};

// Compares the end of the name and asks for at least one character before it, so "a.brontel"
// matches but a file named just ".brontel" does not.
bool IsFactoryDocument(const std::string& name)
{
    for (const char* kind : kDocumentKinds) {
        const std::string ending = kind;
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    }
    return false;
}

// Walks the folder and its subfolders, adding to the list it is given. Paths come in the order the
// system lists them, and a folder that cannot be opened adds nothing.
void CollectDocuments(const std::string& folder, std::vector<std::string>& found)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Both names lead back to folders already being walked, so following them would recurse
        // without end.
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (::stat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            CollectDocuments(path, found);
        else if (IsFactoryDocument(name))
            found.push_back(path);
    }
    ::closedir(dir);
}

// The tree TinyXML reads, or "refused".
std::string TreeOf(const char* text)
{
    // Parses the text twice, once through the back end and once with TinyXML directly, and
    // requires both to agree on whether it is well formed. The tree is dumped from the direct
    // parse.
    VXMLFileIOTinyXml io;
    const bool loaded = io.LoadFile(nullptr, text, std::strlen(text));
    TiXmlDocument document;
    document.Parse(text);
    EXPECT_EQ(loaded, !document.Error()) << text;
    if (!loaded)
        return "refused";
    std::string tree;
    // Starts from all top-level nodes, not just the root element, so comments or declarations
    // beside it are part of the tree.
    for (const TiXmlNode* child = document.FirstChild(); child != nullptr; child = child->NextSibling())
        xmltree::Dump(child, tree);
    return tree;
}

TEST(XmlBackEndTables, TheTinyXmlBackEndReadsThePinnedTrees)
{
    for (const xmlread::Case& c : xmlread::kRead)
        EXPECT_EQ(c.tree, TreeOf(c.document)) << c.name;
    for (const char* text : xmlread::kMalformed)
        EXPECT_EQ("refused", TreeOf(text)) << text;
    // These must merely be accepted; their trees are not pinned.
    for (const char* text : xmlread::kTinyXmlOnly)
        EXPECT_NE("refused", TreeOf(text)) << text;
}

TEST(XmlBackEndTables, TheTinyXmlBackEndWritesThePinnedBytes)
{
    logtest::TempFolder folder;
    for (const xmlwrite::Case& c : xmlwrite::Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(std::string(c.name) + ".xml");
        VXMLFileIOTinyXml io;
        ASSERT_TRUE(io.OpenFileForWrite(path.c_str()));
        ASSERT_TRUE(xmlwrite::Write(io, c.steps));
        ASSERT_TRUE(io.CloseFile());
        EXPECT_EQ(c.file, logtest::ReadWholeFile(path));
        // The same object is used again after CloseFile, first for a file and then for two
        // strings, so leftovers from an earlier document would show in the bytes.
        for (const bool indented : {true, false}) {
            VString target;
            ASSERT_TRUE(io.WriteFileToString(target, indented));
            ASSERT_TRUE(xmlwrite::Write(io, c.steps));
            ASSERT_TRUE(io.CloseFile());
            // A target without a buffer is compared as empty text, since building a std::string
            // from null is not allowed.
            EXPECT_EQ(indented ? c.indented : c.compact, std::string(target.Buffer() != nullptr ? target.Buffer() : ""));
        }
    }
}

TEST(XmlBackEndTables, FactoryDocumentsPrintAsTheirOwnBytes)
{
    std::vector<std::string> documents;
    // The content folder lies beside the fuzz folder in the source tree.
    CollectDocuments(std::string(BRONTEL_FUZZ_FOLDER) + "/../Tvk/Resources/System", documents);
    // Guards against a wrong folder: with an empty list the loop below would check nothing and the
    // test would pass.
    ASSERT_GT(documents.size(), size_t(100));
    for (const std::string& path : documents) {
        const std::string bytes = logtest::ReadWholeFile(path);
        TiXmlDocument document;
        document.Parse(bytes.c_str());
        ASSERT_FALSE(document.Error()) << path;
        TiXmlPrinter printer;
        document.Accept(&printer);
        // Equality holds only if parsing and printing keep indentation, attribute order and line
        // ends, so one changed byte in a document fails with its path.
        EXPECT_EQ(bytes, std::string(printer.CStr())) << path;
    }
}

} // namespace

} // namespace XmlBackEndTableTests_
