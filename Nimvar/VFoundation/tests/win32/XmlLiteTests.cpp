// The Windows XML back end on the system's XmlLite: the trees, refusals and
// written bytes the TinyXML back end gives (the shared tables, pinned on
// Linux), the errors VXMLFile reports, and factory documents read and written
// again byte for byte.

#include "FileSupportWin32.h"

#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOXmlLite.h"

#include "../XmlReadCases.h"
#include "../XmlTreeDump.h"
#include "../XmlWriteCases.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace XmlLiteTests_ {

namespace {

using win32filetest::ReadWholeFile;
using win32filetest::TempFolder;
using win32filetest::Wide;
using win32filetest::WriteWholeFile;

// Checks the XmlLite back end at two levels. Some tests drive VXMLFileIOXmlLite directly: they
// load text and compare a dump of its tree, or write a table of steps and compare the bytes.
// Others go through VXMLFile, which reaches the back end by the factory that SetUp installs and
// TearDown clears, so no test leaves it behind for the next. The last test joins both directions
// by copying real documents from a reader into a writer.
class XmlLite : public ::testing::Test
{
protected:
    void SetUp() override { VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOXmlLiteFactory()); }
    void TearDown() override { VXMLFile::ClearIXMLFileIOFactory(); }
};

// Folds acceptance and content into one string, so a caller compares either the dumped tree or
// "refused". The length passed leaves out the closing zero.
std::string TreeOf(const char* text)
{
    VXMLFileIOXmlLite io;
    if (!io.LoadFile(nullptr, text, std::strlen(text)))
        return "refused";
    // EXPECT and not ASSERT here: a fatal assertion returns without a value, which a function
    // returning a string cannot do.
    EXPECT_EQ(IXMLFileIO::kModeReading, io.GetMode());
    std::string tree;
    xmltree::DumpChildren(io, tree);
    // The dump has to leave each element it entered; a level other than 0 means the walk and the
    // reader disagree about depth.
    EXPECT_EQ(0, io.GetLevel());
    return tree;
}

TEST_F(XmlLite, TheSystemReaderLoads)
{
    EXPECT_TRUE(VXMLFileIOXmlLite::IsAvailable());
}

// Wine's ntdll exports wine_get_version and Windows' own does not. GetModuleHandleW adds no
// reference to the module, so there is nothing to release.
bool RunningUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(XmlLite, DocumentsReadAsTinyXmlReadsThem)
{
    // Wine's XmlLite refuses character references beyond the Basic
    // Multilingual Plane and knows no ISO-8859-1: there these are refused whole.
    const std::vector<std::string> wineRefuses = {"references in utf-8", "references after a byte order mark",
                                                  "ascii in another encoding"};
    const bool wine = RunningUnderWine();
    for (const xmlread::Case& c : xmlread::kRead) {
        // The match is on the case's exact name: a case renamed in the shared table but not here
        // would be expected to give its full tree under Wine too.
        const bool refused = wine && std::find(wineRefuses.begin(), wineRefuses.end(), c.name) != wineRefuses.end();
        EXPECT_EQ(refused ? "refused" : c.tree, TreeOf(c.document)) << c.name;
    }
    for (const char* text : xmlread::kMalformed)
        EXPECT_EQ("refused", TreeOf(text)) << text;
    for (const char* text : xmlread::kTinyXmlOnly)
        EXPECT_EQ("refused", TreeOf(text)) << text;

    // The text ends at its first zero byte; without one, at its length.
    const char bytes[] = "<root a=\"1\" />\0<garbage";
    VXMLFileIOXmlLite io;
    // The length is 23: 14 bytes of document, the zero and the 8 bytes of "<garbage". Only the
    // literal's own closing zero is left out, so the inner zero is what ends the text.
    ASSERT_TRUE(io.LoadFile("memory", bytes, sizeof bytes - 1));
    EXPECT_STREQ("memory", io.GetNodeName());
    const char unterminated[] = {'<', 'r', 'o', 'o', 't', '/', '>', '<', 'x'};
    // Seven bytes are exactly "<root/>"; all nine add "<x", which makes the text malformed. The
    // failed load must also drop the document that the load before it left in io.
    EXPECT_TRUE(io.LoadFile("memory", unterminated, 7));
    EXPECT_FALSE(io.LoadFile("memory", unterminated, sizeof unterminated));
    EXPECT_EQ(IXMLFileIO::kModeClosed, io.GetMode());
    EXPECT_FALSE(io.IsValid());
}

TEST_F(XmlLite, NestingIsRefusedWhereTheTinyXmlBackEndRefusesIt)
{
    // Tries both sides of the limit: kMaxNestingDepth elements inside one another, the root
    // counted, still load, and one more is refused.
    for (const int depth : {VXMLFileIOXmlLite::kMaxNestingDepth, VXMLFileIOXmlLite::kMaxNestingDepth + 1}) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<e>";
        for (int i = 0; i < depth; ++i)
            text += "</e>";
        VXMLFileIOXmlLite io;
        EXPECT_EQ(depth <= VXMLFileIOXmlLite::kMaxNestingDepth, io.LoadFile(nullptr, text.data(), text.size()))
            << depth;
    }
}

TEST_F(XmlLite, VXMLFileReportsTheUsualErrorsAndKeepsWhatWasRead)
{
    TempFolder folder;
    // The name holds "é" as its two UTF-8 bytes, so this also checks that the path is taken as
    // UTF-8.
    const std::string path = folder.File("doc\xc3\xa9.xml");
    ASSERT_TRUE(WriteWholeFile(path, "<?xml version=\"1.0\"?>\r\n<root v=\"7\" a=\"1\r\n2\r3\"/>\r\n"));
    VXMLFile file;
    ASSERT_TRUE(file.OpenFileForRead(path.c_str(), "root"));
    int v = 0;
    EXPECT_TRUE(file.ReadAttribute("v", v));
    EXPECT_EQ(7, v);
    // A file's line ends come out as TinyXML's file loading gives them.
    const char* a = nullptr;
    EXPECT_TRUE(file.ReadAttribute("a", a));
    // CR LF counts as one line end and a lone CR as another. XML's usual attribute normalisation
    // would give spaces instead, so the breaks have to be kept on purpose.
    EXPECT_STREQ("1\n2\n3", a);
    EXPECT_TRUE(file.CloseFile());

    struct Failure
    {
        const char* what;
        bool fromFile;
        const char* text;
        int mode; // after the failed open
    };
    // The mode tells two failures apart: text that cannot be loaded leaves the file closed, while
    // a well-formed document with another root name stays loaded.
    const Failure failures[] = {
        {"missing file", true, nullptr, VXMLFile::kModeClosed},
        {"empty file", true, "", VXMLFile::kModeClosed},
        {"malformed file", true, "<root v=\"8\"><a></root>", VXMLFile::kModeClosed},
        {"missing root", false, "<other v=\"8\"/>", VXMLFile::kModeLoading},
        {"malformed text", false, "<root v=\"8\"", VXMLFile::kModeClosed},
        {"refused reference", false, "<root v=\"8\">&bogus;</root>", VXMLFile::kModeClosed},
    };
    // One VXMLFile goes through all the rows without a CloseFile between them, so each open also
    // has to cope with what the failure before it left, including the document still loaded after
    // "missing root".
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        bool opened = true;
        if (failure.fromFile) {
            const std::string target = folder.File(std::string(failure.what) + ".xml");
            // A null text leaves the file uncreated; an empty one creates a file of zero bytes.
            if (failure.text != nullptr) {
                ASSERT_TRUE(WriteWholeFile(target, failure.text));
            }
            opened = file.OpenFileForRead(target.c_str(), "root");
        } else
            opened = file.ReadFileFromString(VString(failure.text), "root");
        EXPECT_FALSE(opened);
        EXPECT_EQ(VXMLFile::kErrorParsingFailure, file.GetErrorCode());
        EXPECT_STREQ("Parsing failure", file.GetErrorStr());
        EXPECT_EQ(failure.mode, file.GetMode());
        EXPECT_EQ(0, file.GetLevel());
        // Nothing of the refused document reaches what is read.
        EXPECT_FALSE(file.ReadAttribute("v", v));
        // The 7 comes from the first document. The refused texts that have a v give it 8, so a
        // leaked value would show.
        EXPECT_EQ(7, v);
    }
    // A failure is not lasting: the next good document clears the error code and can be read.
    EXPECT_TRUE(file.ReadFileFromString(VString("<root v=\"9\"/>"), "root"));
    EXPECT_EQ(VXMLFile::kErrorNone, file.GetErrorCode());
    EXPECT_TRUE(file.ReadAttribute("v", v));
    EXPECT_EQ(9, v);
}

TEST_F(XmlLite, WritingGivesTinyXmlsBytes)
{
    TempFolder folder;
    for (const xmlwrite::Case& c : xmlwrite::Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(std::string(c.name) + ".xml");
        VXMLFileIOXmlLite io;
        ASSERT_TRUE(io.OpenFileForWrite(path.c_str()));
        ASSERT_TRUE(xmlwrite::Write(io, c.steps));
        ASSERT_TRUE(io.CloseFile());
        EXPECT_EQ(c.file, ReadWholeFile(path));
        for (const bool indented : {true, false}) {
            VString target("old contents");
            ASSERT_TRUE(io.WriteFileToString(target, indented));
            ASSERT_TRUE(xmlwrite::Write(io, c.steps));
            // The target is filled by CloseFile and not while writing, so it has to outlive the
            // writing and shows its old text until then.
            EXPECT_STREQ("old contents", target.Buffer());
            ASSERT_TRUE(io.CloseFile());
            // An empty result may have a null buffer, from which a std::string must not be built.
            EXPECT_EQ(indented ? c.indented : c.compact, std::string(target.Buffer() != nullptr ? target.Buffer() : ""));
        }
    }
    // Without a path nothing is written, and the document is dropped.
    VXMLFileIOXmlLite io;
    ASSERT_TRUE(io.OpenFileForWrite(nullptr));
    EXPECT_TRUE(io.OpenFirstChildElement("root"));
    // Opening without a path succeeds, so the caller learns of it only here.
    EXPECT_FALSE(io.CloseFile());
    EXPECT_FALSE(io.IsValid());
}

// Walks the folder and its subfolders and appends to found. A folder that cannot be listed adds
// nothing and reports nothing, so the caller has to check the count.
void CollectDocuments(const std::wstring& folder, std::vector<std::wstring>& found)
{
    static const wchar_t* const kKinds[] = {L".brontel",        L".bronteldrum",   L".brontelkit", L".fxpreset",
                                            L".fxchain",        L".patterntemplate", L".swingtemplate"};
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        // Following these two entries would make the recursion run in circles.
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            CollectDocuments(path, found);
            continue;
        }
        for (const wchar_t* kind : kKinds) {
            const std::wstring ending = kind;
            // Compares the end of the name, with case: "Kit.brontelkit" has 14 characters and its
            // ending 11, so the comparison starts at 3. No ending in the list is the tail of
            // another, so a path is added at most once. A name that is nothing but the ending is
            // left out.
            if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                found.push_back(path);
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

TEST_F(XmlLite, FactoryDocumentsReadAndWrittenAgainKeepTheirBytes)
{
    // The content folder beside the fuzz folder, as Wine shows the source tree on drive Z:.
    std::string content = std::string("Z:") + BRONTEL_FUZZ_FOLDER + "/../Tvk/Resources/System";
    std::replace(content.begin(), content.end(), '/', '\\');
    std::vector<std::wstring> documents;
    CollectDocuments(Wide(content), documents);
    // Without this check a wrong folder would give an empty list and the loop below would pass
    // having compared nothing.
    ASSERT_GT(documents.size(), size_t(100));

    TempFolder folder;
    const std::string copy = folder.File("copy.xml");
    for (const std::wstring& wide : documents) {
        const std::string path = win32filetest::Narrow(wide);
        SCOPED_TRACE(path);
        VXMLFileIOXmlLite reader;
        ASSERT_TRUE(reader.OpenFileForRead(path.c_str()));
        VXMLFileIOXmlLite writer;
        ASSERT_TRUE(writer.OpenFileForWrite(copy.c_str()));
        ASSERT_TRUE(xmltree::CopyChildren(reader, writer));
        // The copy is complete only once the writer is closed, so this comes before the
        // comparison.
        ASSERT_TRUE(writer.CloseFile());
        // TinyXML prints every factory document as its own bytes (pinned on Linux).
        EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(copy));
    }
}

} // namespace

} // namespace XmlLiteTests_
