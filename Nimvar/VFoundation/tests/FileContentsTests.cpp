/*
 * Checks how VFileManager opens files and reads whole ones into a VData block. Each test makes its
 * own temporary folder, writes or creates what it needs there, and compares what comes back from
 * the path. A failed read is told by an empty reference, while an empty file still gives a block
 * of length 0. Inputs that could block or never end run through FinishesAtOnce, and MakeSparseFile
 * supplies the large ones.
 */
#include "FileTestSupport.h"
#include "LogTestSupport.h"

#include "VFoundation/VData.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VRegularFileReader.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace FileContentsTests_ {

using logtest::TempFolder;
using logtest::WriteWholeFile;

namespace {

TEST(FileManagerBasics, HostSeparatorIsSlash)
{
    EXPECT_EQ('/', VFileManager::HostFileSystemPathComponentSeparator());
}

TEST(FileManagerBasics, OpensByUtf8PathInBothForms)
{
    TempFolder folder;
    // The escape \xA4 ends only because m is no hex digit; a letter from a to f there would be
    // swallowed into it.
    const std::string path = folder.File("n\xC3\xA4me.txt");
    FILE* file = VFileManager::nimvar_fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs("hello", file);
    std::fclose(file);

    file = VFileManager::nimvar_fopen(VString(path.c_str()), "r");
    ASSERT_NE(nullptr, file);
    char text[16] = {};
    // Asks for 16 bytes and gets 5, so the zeroed rest of the buffer terminates the text for the
    // comparison below.
    EXPECT_EQ(5u, std::fread(text, 1, sizeof(text), file));
    std::fclose(file);
    EXPECT_STREQ("hello", text);

    EXPECT_EQ(nullptr, VFileManager::nimvar_fopen(folder.File("missing/x").c_str(), "r"));
    EXPECT_EQ(nullptr, VFileManager::nimvar_fopen(nullptr, "r"));
}

TEST(FileManagerContents, ReadsTheWholeFileByteForByte)
{
    TempFolder folder;
    std::string bytes;
    // 31 is odd, so the low byte of i * 31 runs through all 256 values, zero included, before it
    // repeats.
    for (int i = 0; i < 70000; ++i)
        bytes.push_back(static_cast<char>(i * 31));
    const std::string path = folder.File("data.bin");
    WriteWholeFile(path, bytes);

    VObjectRef<VData> contents = VFileManager::ContentsAtPath(path.c_str());
    ASSERT_NE(nullptr, contents.Get());
    EXPECT_EQ(1u, contents->RetainCount());
    ASSERT_EQ(bytes.size(), contents->Length());
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(contents->Bytes()), contents->Length()));
}

TEST(FileManagerContents, EmptyFileGivesAnEmptyBlock)
{
    TempFolder folder;
    const std::string path = folder.File("empty");
    WriteWholeFile(path, "");
    VObjectRef<VData> contents = VFileManager::ContentsAtPath(path.c_str());
    ASSERT_NE(nullptr, contents.Get());
    EXPECT_EQ(0u, contents->Length());
}

TEST(FileManagerContents, NothingReadableGivesAnEmptyReference)
{
    TempFolder folder;
    EXPECT_EQ(nullptr, VFileManager::ContentsAtPath(folder.File("missing").c_str()).Get());
    EXPECT_EQ(nullptr, VFileManager::ContentsAtPath(nullptr).Get());
    // A folder exists but is no file to read.
    EXPECT_EQ(nullptr, VFileManager::ContentsAtPath(folder.Path().c_str()).Get());

    const std::string locked = folder.File("locked");
    WriteWholeFile(locked, "secret");
    ASSERT_EQ(0, ::chmod(locked.c_str(), 0));
    if (::geteuid() != 0) { // the superuser reads it anyway
        EXPECT_EQ(nullptr, VFileManager::ContentsAtPath(locked.c_str()).Get());
    }
}

TEST(FileManagerContents, OnlyRegularFilesOfBoundedSizeAreRead)
{
    TempFolder folder;
    const std::string pipe = folder.File("p.xml");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    for (const std::string& path : {pipe, std::string("/dev/zero"), std::string("/dev/null")}) {
        // Starts as true so that the check below passes only if the reader's own answer replaced
        // it.
        bool read = true;
        EXPECT_TRUE(filetest::FinishesAtOnce(
            [&] { return VFileManager::ContentsAtPath(path.c_str()).Get() != nullptr; }, pipe, &read))
            << path;
        EXPECT_FALSE(read) << path;
    }

    const std::string big = folder.File("big");
    // The limit is inclusive: a file of exactly this length is read, one byte more gives an empty
    // reference.
    ASSERT_TRUE(filetest::MakeSparseFile(big, "head", VFoundation::kMaxDocumentBytes));
    VObjectRef<VData> contents = VFileManager::ContentsAtPath(big.c_str());
    ASSERT_NE(nullptr, contents.Get());
    EXPECT_EQ(VFoundation::kMaxDocumentBytes, contents->Length());
    EXPECT_EQ(0, std::memcmp("head", contents->Bytes(), 4));
    // Lets go of the limit-sized block before the next read.
    contents = VObjectRef<VData>();
    ASSERT_TRUE(filetest::MakeSparseFile(big, "head", VFoundation::kMaxDocumentBytes + 1));
    EXPECT_EQ(nullptr, VFileManager::ContentsAtPath(big.c_str()).Get());
    // Some file systems refuse a length of 2^40 bytes, so this step is skipped there instead of
    // failing.
    if (filetest::MakeSparseFile(big, "head", uint64_t(1) << 40)) {
        EXPECT_EQ(nullptr, VFileManager::ContentsAtPath(big.c_str()).Get());
    }
}

} // namespace

} // namespace FileContentsTests_
