// The file manager's path, existence, folder-creation, length and removal
// services.

#include "LogTestSupport.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace FilesFolderTests_ {

using logtest::TempFolder;
using logtest::WriteWholeFile;

namespace {

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. The -1 for a
// failed stat equals no expected mode, so a folder that was not made shows up as a mismatch.
int ModeOf(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// Sets the process's file-creation mask for the scope (tests are single-threaded here).
class UmaskScope
{
public:
    // umask returns the old mask while setting the new one, which is what the destructor puts
    // back.
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    // A copy would restore the mask a second time, possibly after another scope has set its own.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_previous;
};

// umask cannot be asked without being set, so the mask is cleared for a moment and put back. A
// file made by another thread in between would get unmasked permissions.
mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

TEST(FilesPaths, SeparatorsAndQualifiedPaths)
{
    VString path("C:\\Users\\me\\Presets\\kit.brontelkit");
    VFileManager::MakePathUseHostSeparator(path);
    EXPECT_STREQ("C:/Users/me/Presets/kit.brontelkit", path.Buffer());
    // An array and not a pointer to a literal, because the text is changed in place. Each
    // backslash is replaced by itself, so the doubled one becomes a doubled slash.
    char text[] = "\\a\\\\b\\";
    VFileManager::MakePathUseHostSeparator(text);
    EXPECT_STREQ("/a//b/", text);
    // The cast gives the null the type of the character overload, which accepts it and does
    // nothing.
    VFileManager::MakePathUseHostSeparator(static_cast<char*>(nullptr));

    struct Case
    {
        const char* path;
        bool qualified;
    };
    // The cases fit one rule: a leading slash and at least one more character. That is why / alone
    // is not qualified while // is, and a backslash does not count as the separator here.
    const Case kCases[] = {{"/", false}, {"", false}, {"//", true}, {"/a", true}, {"a/b", false}, {"\\a", false}};
    for (const Case& c : kCases)
        EXPECT_EQ(c.qualified, VFileManager::IsFullyQualifiedPath(c.path)) << c.path;
}

TEST(FilesPaths, ExistenceOfFilesAndFolders)
{
    TempFolder folder;
    WriteWholeFile(folder.File("file"), "x");
    // Set to the opposite of the expected answer, so the check below proves that the call wrote
    // it.
    bool isFolder = true;
    EXPECT_TRUE(VFileManager::FileExistsAtPath(folder.File("file").c_str(), &isFolder));
    EXPECT_FALSE(isFolder);
    EXPECT_TRUE(VFileManager::FileExistsAtPath(folder.Path().c_str(), &isFolder));
    EXPECT_TRUE(isFolder);
    // Set again because a missing path must also write the flag, as false, and not leave the old
    // value standing.
    isFolder = true;
    EXPECT_FALSE(VFileManager::FileExistsAtPath(folder.File("missing").c_str(), &isFolder));
    EXPECT_FALSE(isFolder);
    EXPECT_FALSE(VFileManager::FileExistsAtPath(""));

    EXPECT_TRUE(VFileManager::DirectoryExistsAtPath(folder.Path().c_str()));
    EXPECT_FALSE(VFileManager::DirectoryExistsAtPath(folder.File("file").c_str()));
    EXPECT_FALSE(VFileManager::DirectoryExistsAtPath(folder.File("missing").c_str()));
    EXPECT_FALSE(VFileManager::DirectoryExistsAtPath(""));
}

// Takes its log capture from LogFixture, for the test that looks at the logged message.
class FilesFolders : public logtest::LogFixture
{
};

TEST_F(FilesFolders, FullPathCreationSkipsEmptyComponents)
{
    TempFolder folder;
    // Splitting at the slashes gives an empty part between x and y and another after y; neither
    // may be taken for a folder to create.
    const std::string path = folder.Path() + "/x//y/";
    EXPECT_TRUE(VFileManager::CreateFullDirectoryAtPathWithAttributes(path.c_str(), 0700));
    EXPECT_TRUE(VFileManager::DirectoryExistsAtPath(folder.File("x").c_str()));
    EXPECT_TRUE(VFileManager::DirectoryExistsAtPath(folder.File("x/y").c_str()));
    // Everything there already: nothing to do.
    EXPECT_TRUE(VFileManager::CreateFullDirectoryAtPathWithAttributes(path.c_str(), 0700));
    // One folder alone fails where it exists.
    EXPECT_FALSE(VFileManager::CreateDirectoryAtPathWithAttributes(folder.File("x").c_str(), 0700));
    EXPECT_TRUE(VFileManager::CreateDirectoryAtPathWithAttributes(folder.File("z").c_str(), 0700));
}

TEST_F(FilesFolders, FileInTheWayIsLoggedAndFails)
{
    TempFolder folder;
    WriteWholeFile(folder.File("x"), "a file");
    // Capture has to be running before the call, since the message is logged while the folders are
    // being made.
    StartCapture();
    EXPECT_FALSE(VFileManager::CreateFullDirectoryAtPathWithAttributes((folder.Path() + "/x//y/").c_str(), 0700));
    const std::string log = StopCapture();
    // The line break right after the path makes sure that x itself is named, the component that
    // failed, and not the longer path that was asked for.
    EXPECT_NE(std::string::npos, log.find("Failed to create directory " + folder.File("x") + "\n")) << log;
    EXPECT_FALSE(VFileManager::DirectoryExistsAtPath(folder.File("x/y").c_str()));
}

TEST_F(FilesFolders, ModesFollowTheMaskWhichStaysAsItWas)
{
    TempFolder folder;
    struct Case
    {
        mode_t mask;
        uint16_t requested;
        int expected;
    };
    // The result is the requested mode without the bits of the mask: 0777 under 022 gives 0755,
    // and 0755 under 077 gives 0700. The mask 0 row shows that nothing else is taken away.
    const Case kCases[] = {
        {022, 0700, 0700}, {022, 0755, 0755}, {022, 0777, 0755}, {077, 0755, 0700}, {0, 0777, 0777},
    };
    int index = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(index);
        // Lives for one round of the loop, so the former mask is back before the next case sets
        // its own.
        UmaskScope mask(c.mask);
        // The index keeps the names apart between rounds; creating a single folder fails where one
        // already exists.
        const std::string one = folder.File("one" + std::to_string(index));
        const std::string deep = folder.File("deep" + std::to_string(index));
        ASSERT_TRUE(VFileManager::CreateDirectoryAtPathWithAttributes(one.c_str(), c.requested));
        ASSERT_TRUE(VFileManager::CreateFullDirectoryAtPathWithAttributes((deep + "/a/b").c_str(), c.requested));
        EXPECT_EQ(c.expected, ModeOf(one));
        // Every folder made along the path gets the same bits.
        EXPECT_EQ(c.expected, ModeOf(deep));
        EXPECT_EQ(c.expected, ModeOf(deep + "/a/b"));
        // Asked while the scope still holds, so a creation call that changed the mask and left it
        // so would be noticed.
        EXPECT_EQ(c.mask, CurrentUmask());
        ++index;
    }
}

TEST(FilesLength, LengthsAndTheirFailureCodes)
{
    TempFolder folder;
    WriteWholeFile(folder.File("five"), "12345");
    WriteWholeFile(folder.File("empty"), "");
    EXPECT_EQ(5, VFileManager::LengthInBytesOfFileAtPath(folder.File("five").c_str()));
    EXPECT_EQ(0, VFileManager::LengthInBytesOfFileAtPath(folder.File("empty").c_str()));
    // Negative results are error codes: -1 for an empty path, -2 for a file that cannot be found.
    // Zero is a valid length, so callers have to test for below zero.
    EXPECT_EQ(-1, VFileManager::LengthInBytesOfFileAtPath(""));
    EXPECT_EQ(-2, VFileManager::LengthInBytesOfFileAtPath(folder.File("missing").c_str()));
    // A named pipe answers at once instead of waiting for a writer.
    ASSERT_EQ(0, ::mkfifo(folder.File("pipe").c_str(), 0600));
    // A pipe gives the same 0 as an empty file; the length alone does not tell them apart.
    EXPECT_EQ(0, VFileManager::LengthInBytesOfFileAtPath(folder.File("pipe").c_str()));
}

TEST(FilesRemoval, RemovesOnlyWhatIsThere)
{
    TempFolder folder;
    WriteWholeFile(folder.File("doomed"), "x");
    EXPECT_TRUE(VFileManager::RemoveFileAtPath(folder.File("doomed").c_str()));
    EXPECT_FALSE(VFileManager::FileExistsAtPath(folder.File("doomed").c_str()));
    EXPECT_FALSE(VFileManager::RemoveFileAtPath(folder.File("doomed").c_str()));
    EXPECT_FALSE(VFileManager::RemoveFileAtPath(""));
    // A link whose target is gone is still something to remove.
    ASSERT_EQ(0, ::symlink(folder.File("nowhere").c_str(), folder.File("dangling").c_str()));
    // The link itself has to be looked at here. A check that follows links would find no target
    // and report nothing to remove.
    EXPECT_TRUE(VFileManager::RemoveFileAtPath(folder.File("dangling").c_str()));
}

TEST(FilesInvisible, OnlyAMissingPathCountsAsInvisible)
{
    TempFolder folder;
    WriteWholeFile(folder.File(".dotted"), "x");
    // A leading dot in the name does not make a file invisible to this call.
    EXPECT_FALSE(VFileManager::IsInvisibleBitSet(folder.File(".dotted").c_str()));
    EXPECT_FALSE(VFileManager::IsInvisibleBitSet(folder.Path().c_str()));
    EXPECT_TRUE(VFileManager::IsInvisibleBitSet(folder.File("missing").c_str()));
}

TEST(FilesStreams, OpensAStreamByUtf8Path)
{
    TempFolder folder;
    const std::string path = folder.File("gr\xC3\xBC\xC3\x9F.txt");
    WriteWholeFile(path, "line one\nline two\n");
    std::ifstream stream;
    // The caller's own stream is opened, and the path is given as UTF-8 bytes, here with two
    // non-ASCII letters.
    VFileManager::OpenUTF8_ifstream(stream, path.c_str(), std::ios::in | std::ios::binary);
    ASSERT_TRUE(stream.is_open());
    std::string line;
    std::getline(stream, line);
    EXPECT_EQ("line one", line);

    std::ifstream missing;
    VFileManager::OpenUTF8_ifstream(missing, folder.File("missing").c_str(), std::ios::in);
    EXPECT_FALSE(missing.is_open());
    // Failure shows only in the state of the stream, so callers must test it after the call.
    EXPECT_TRUE(missing.fail());
}

TEST(FilesManager, DefaultManagerIsMadeOnceAndCanBeDeleted)
{
    VFileManager* first = VFileManager::DefaultManager();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, VFileManager::DefaultManager());
    VFileManager::DeleteDefaultManager();
    // Deleting with no manager left does nothing, and the next DefaultManager call makes a new
    // one.
    VFileManager::DeleteDefaultManager();
    VFileManager* second = VFileManager::DefaultManager();
    // The new address is not compared with the first, because the allocator may hand out the same
    // memory again.
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("VFileManager", second->ClassName());
    VFileManager::DeleteDefaultManager();
}

} // namespace

} // namespace FilesFolderTests_
