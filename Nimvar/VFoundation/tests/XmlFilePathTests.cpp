// The document path a reader or writer sees: the target file, never the
// temporary file a save is built in, and nothing for documents in memory.

#include "VFoundation/VXMLFile.h"

#include "VFoundation/VString.h"

#include "LogTestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace XmlFilePathTests_ {

namespace {

// The factory is static state of VXMLFile, shared by all its objects, so each test installs a new
// one and clears it before the base fixture is torn down.
class XmlFilePath : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
    }
    void TearDown() override
    {
        VXMLFile::ClearIXMLFileIOFactory();
        logtest::LogFixture::TearDown();
    }
};

TEST_F(XmlFilePath, NamesTheTargetWhileWritingAndReadingAndNothingInMemory)
{
    logtest::TempFolder folder;
    const std::string path = folder.File("kit.brontelkit");

    // One object serves all five documents in turn, so each check also shows that no path is left
    // over from the document before.
    VXMLFile file;
    EXPECT_STREQ("", file.GetFilePath()) << "a new file names no document";
    ASSERT_TRUE(file.OpenFileForWrite(path.c_str(), "root"));
    EXPECT_EQ(path, file.GetFilePath()) << "the target, not the temporary file";
    EXPECT_TRUE(file.WriteAttribute("x", 1));
    // The close has to succeed before the read below can open the finished document under its
    // target name.
    EXPECT_TRUE(file.CloseFile());

    ASSERT_TRUE(file.OpenFileForRead(path.c_str(), "root"));
    EXPECT_EQ(path, file.GetFilePath());
    file.CloseFile();

    VString text;
    ASSERT_TRUE(file.WriteFileToString(text, "root"));
    EXPECT_STREQ("", file.GetFilePath()) << "a document in memory has no path";
    file.CloseFile();

    const char buffer[] = "<root/>";
    // The array is 8 bytes with its terminating zero; taking one off passes just the 7 characters
    // of the document.
    ASSERT_TRUE(file.LoadFile("named.bronteldrum", buffer, sizeof buffer - 1, "root"));
    EXPECT_STREQ("named.bronteldrum", file.GetFilePath());
    file.CloseFile();

    ASSERT_TRUE(file.ReadFileFromString(VString("<root/>"), "root"));
    EXPECT_STREQ("", file.GetFilePath());
    file.CloseFile();
}

TEST_F(XmlFilePath, AFileThatDoesNotOpenStillNamesThePathAsked)
{
    logtest::TempFolder folder;
    // Nothing is written at this path, so the open fails, yet the path asked for must remain
    // readable afterwards.
    const std::string path = folder.File("missing.brontel");
    VXMLFile file;
    EXPECT_FALSE(file.OpenFileForRead(path.c_str(), "root"));
    EXPECT_EQ(path, file.GetFilePath());
}

} // namespace

} // namespace XmlFilePathTests_
