// File records: the pool they are recycled through, the name limit, and
// their XML and chunk-file forms.

#include "LogTestSupport.h"
#include "XmlTestSupport.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VAIFile.h"
#include "VFoundation/VFileInfo.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <gtest/gtest.h>

#include <string>

namespace FilesInfoTests_ {

namespace {

// A pool of our own for each test: nothing pooled by other tests interferes.
class FilesRecordPool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VFileInfo::TheClass();
        // Releasing also switches pooling off, so InitializeClass has to follow to give the test
        // an empty, working pool.
        VFileInfo::ReleaseAllRecycledFileInfos();
        VFileInfo::InitializeClass();
    }
    // Leaves an empty pool in working order for later tests, even after a test that released it.
    void TearDown() override
    {
        VFileInfo::ReleaseAllRecycledFileInfos();
        VFileInfo::InitializeClass();
    }
};

// Gives each field a value other than its blank one, so that a field missed by a reset, a write or
// a read shows up.
void FillEveryField(VFileInfo& info)
{
    info.SetFileName("/some/where/old.brontel");
    info.SetIsDirectory(true);
    info.SetIsWritable(true);
    info.SetIsReadable(true);
    info.SetIsHidden(true);
    info.SetLengthInBytes(1234);
    info.SetModificationDate(987654321);
}

TEST_F(FilesRecordPool, NewRecordIsBlank)
{
    // With true the reference takes over the count that the new record already has, which is why
    // the count below is 1 and not 2.
    VObjectRef<VFileInfo> info(VFileInfo::NewFileInfo(), true);
    EXPECT_STREQ("", info->GetFileName());
    EXPECT_FALSE(info->IsDirectory() || info->IsWritable() || info->IsReadable() || info->IsHidden());
    EXPECT_EQ(0, info->GetLengthInBytes());
    EXPECT_EQ(0, info->GetModificationDate());
    EXPECT_STREQ("VFileInfo", info->ClassName());
    EXPECT_EQ(1u, info->RetainCount());
}

TEST_F(FilesRecordPool, LastReleasePoolsTheRecordAndTakingItResetsEveryField)
{
    // A raw pointer is used because the test itself has to decide when each reference is given up.
    VFileInfo* info = VFileInfo::NewFileInfo();
    FillEveryField(*info);
    info->Retain();
    // Not the last reference: stays out of the pool.
    info->Release();
    EXPECT_EQ(0, VFileInfo::GetRecycledFileInfosCount());
    // The last release puts the record into the pool instead of destroying it, so the pointer may
    // still be used for the checks that follow.
    info->Release();
    EXPECT_EQ(1, VFileInfo::GetRecycledFileInfosCount());
    EXPECT_TRUE(info->IsInPool());

    VFileInfo* again = VFileInfo::NewFileInfo();
    // The pool held just this one record, so getting the same address back proves reuse.
    EXPECT_EQ(info, again);
    EXPECT_FALSE(again->IsInPool());
    EXPECT_EQ(1u, again->RetainCount());
    EXPECT_STREQ("", again->GetFileName());
    EXPECT_FALSE(again->IsDirectory() || again->IsWritable() || again->IsReadable() || again->IsHidden());
    EXPECT_EQ(0, again->GetLengthInBytes());
    EXPECT_EQ(0, again->GetModificationDate());
    again->Release();
}

TEST_F(FilesRecordPool, WithoutThePoolReleasesDestroy)
{
    VFileInfo* pooled = VFileInfo::NewFileInfo();
    pooled->Release();
    // Taken after the release: a pooled record still counts as live, so emptying the pool must
    // lower the number by exactly one.
    const int live = VFileInfo::TheClass()->LiveCount();
    VFileInfo::ReleaseAllRecycledFileInfos();
    EXPECT_EQ(live - 1, VFileInfo::TheClass()->LiveCount());
    EXPECT_EQ(0, VFileInfo::GetRecycledFileInfosCount());

    VFileInfo* plain = VFileInfo::NewFileInfo();
    plain->Release();
    // Without a pool the new record is created and then destroyed, which brings the count back to
    // where emptying the pool left it.
    EXPECT_EQ(live - 1, VFileInfo::TheClass()->LiveCount());
    // Releasing twice is harmless.
    VFileInfo::ReleaseAllRecycledFileInfos();
}

TEST(FilesRecord, NameIsCutTo259Bytes)
{
    VObjectRef<VFileInfo> info(new VFileInfo(), true);
    const std::string longName(300, 'n');
    info->SetFileName(longName.c_str());
    // 300 bytes go in and the first 259 are kept; the cut is silent.
    EXPECT_EQ(longName.substr(0, 259), std::string(info->GetFileName()));
    info->SetFileName(nullptr);
    EXPECT_STREQ("", info->GetFileName());
}

class FilesRecordXml : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        // The XML back end must be set before a test opens its first VXMLFile.
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
        VXMLFile::TheClass();
        VFileInfo::TheClass();
    }

    static std::string Write(VFileInfo& info)
    {
        // Declared before the file, so it is destroyed after it and outlives the writer that fills
        // it.
        VString target;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(target, "root"));
        // With a null name the element is called after the class, which is the VFileInfo tag used
        // in the documents below.
        EXPECT_TRUE(file.WriteObject(nullptr, info));
        EXPECT_TRUE(file.CloseFile());
        return target.Buffer();
    }

    static bool Read(const std::string& document, VFileInfo& info)
    {
        VXMLFile file;
        // The object is read only if the document opened with the expected root, and either
        // failure gives false.
        return file.ReadFileFromString(VString(document.c_str()), "root") && file.ReadObject(nullptr, info);
    }
};

TEST_F(FilesRecordXml, RoundTripOfEveryField)
{
    VObjectRef<VFileInfo> info(new VFileInfo(), true);
    FillEveryField(*info);
    // One flag differs from the others, so a swapped or constant value would be caught.
    info->SetIsWritable(false);
    // Larger than a 32-bit number can hold, so the length must survive as 64 bits in both
    // directions.
    info->SetLengthInBytes(5000000000LL);
    const std::string document = Write(*info);
    for (const char* text : {"isDirectory=\"true\"", "isWritable=\"false\"", "isReadable=\"true\"",
                             "isHidden=\"true\"", "filename=\"/some/where/old.brontel\"",
                             "lengthInBytes=\"5000000000\"", "modificationDate=\"987654321\""})
        EXPECT_NE(std::string::npos, document.find(text)) << text << " in " << document;

    VObjectRef<VFileInfo> copy(new VFileInfo(), true);
    ASSERT_TRUE(Read(document, *copy));
    EXPECT_STREQ("/some/where/old.brontel", copy->GetFileName());
    EXPECT_TRUE(copy->IsDirectory());
    EXPECT_FALSE(copy->IsWritable());
    EXPECT_TRUE(copy->IsReadable());
    EXPECT_TRUE(copy->IsHidden());
    EXPECT_EQ(5000000000LL, copy->GetLengthInBytes());
    EXPECT_EQ(987654321, copy->GetModificationDate());
}

TEST_F(FilesRecordXml, AbsentAttributesKeepWhatTheRecordHad)
{
    VObjectRef<VFileInfo> blank(new VFileInfo(), true);
    const std::string document = Write(*blank);
    // An empty name is not written at all. Since absent attributes change nothing, reading such a
    // document into a used record leaves its old name in place.
    EXPECT_EQ(std::string::npos, document.find("filename")) << document;

    VObjectRef<VFileInfo> info(new VFileInfo(), true);
    FillEveryField(*info);
    ASSERT_TRUE(Read("<root><VFileInfo isHidden=\"false\"/></root>", *info));
    EXPECT_STREQ("/some/where/old.brontel", info->GetFileName());
    EXPECT_FALSE(info->IsHidden());
    EXPECT_TRUE(info->IsDirectory());
    EXPECT_EQ(1234, info->GetLengthInBytes());
    EXPECT_EQ(987654321, info->GetModificationDate());

    // A name longer than a record holds is cut.
    const std::string longName(300, 'x');
    ASSERT_TRUE(Read("<root><VFileInfo filename=\"" + longName + "\"/></root>", *info));
    EXPECT_EQ(longName.substr(0, 259), std::string(info->GetFileName()));
}

TEST(FilesRecordChunk, StoresTheNameAndTheFolderFlagOnly)
{
    logtest::TempFolder folder;
    const std::string path = folder.File("records.bin");
    {
        VObjectRef<VFileInfo> info(new VFileInfo(), true);
        FillEveryField(*info);
        VAIFile file;
        ASSERT_TRUE(file.Open(path.c_str(), IAIFile::kModeWrite));
        file << *info;
        ASSERT_TRUE(file.Close());
    }
    // Text count (terminator included), the text, its terminator, the flag.
    const std::string bytes = logtest::ReadWholeFile(path);
    // The name has 23 characters, 24 with its terminator. The two count bytes come first with the
    // high byte leading, so they read 0 and 24, and the flag ends up at index 2 + 24 = 26.
    ASSERT_EQ(2u + 24u + 1u, bytes.size());
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(24, bytes[1]);
    EXPECT_EQ(1, bytes[26]);

    VObjectRef<VFileInfo> reader(new VFileInfo(), true);
    // These two fields are not in the chunk. They are set beforehand to show that reading leaves
    // them alone.
    reader->SetLengthInBytes(77);
    reader->SetIsHidden(true);
    VAIFile file;
    ASSERT_TRUE(file.Open(path.c_str(), IAIFile::kModeRead));
    file >> *reader;
    EXPECT_STREQ("/some/where/old.brontel", reader->GetFileName());
    EXPECT_TRUE(reader->IsDirectory());
    EXPECT_EQ(77, reader->GetLengthInBytes());
    EXPECT_TRUE(reader->IsHidden());
    // The written record was readable, but that flag was not stored, so the reader keeps its own
    // blank value.
    EXPECT_FALSE(reader->IsReadable());
}

} // namespace

} // namespace FilesInfoTests_
