#include "LogTestSupport.h"

#include "VFoundation/VReplacingFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>

namespace {

using logtest::ReadWholeFile;
using logtest::TempFolder;
using logtest::WriteWholeFile;

int EntriesIn(const std::string& folder)
{
    int n = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir))
            n += e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.');
        ::closedir(dir);
    }
    return n;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ReplacingFile, CommitReplacesTheTargetAndKeepsItsPermissions)
{
    TempFolder folder;
    const std::string target = folder.File("doc.xml");
    WriteWholeFile(target, "old");
    ::chmod(target.c_str(), 0640);
    {
        VReplacingFile file(target);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(2, EntriesIn(folder.Path()));
        EXPECT_EQ("old", ReadWholeFile(target)); // untouched until the commit
        ASSERT_TRUE(VFoundation::WriteAllToDescriptor(file.Descriptor(), "new contents", 12));
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ("new contents", ReadWholeFile(target));
    EXPECT_EQ(0640u, ModeOf(target));
    EXPECT_EQ(1, EntriesIn(folder.Path()));

    // A forced mode wins over the old file's.
    {
        VReplacingFile file(target, 0600);
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(0600u, ModeOf(target));
    EXPECT_EQ("", ReadWholeFile(target));
}

TEST(ReplacingFile, AbandonedOrFailedSavesLeaveTheTargetAndNoTemporaryFile)
{
    TempFolder folder;
    const std::string target = folder.File("doc.xml");
    WriteWholeFile(target, "old");
    {
        VReplacingFile file(target);
        ASSERT_TRUE(VFoundation::WriteAllToDescriptor(file.Descriptor(), "partial", 7));
        // Goes out of scope without a commit.
    }
    EXPECT_EQ("old", ReadWholeFile(target));
    EXPECT_EQ(1, EntriesIn(folder.Path()));

    VReplacingFile missingFolder(folder.File("no/such/folder/doc.xml"));
    EXPECT_FALSE(missingFolder.IsOpen());
    EXPECT_FALSE(missingFolder.Commit());

    // The rename fails when the target is a folder: the temporary file goes.
    const std::string asFolder = folder.File("folder");
    ASSERT_EQ(0, ::mkdir(asFolder.c_str(), 0700));
    VReplacingFile intoFolder(asFolder);
    ASSERT_TRUE(intoFolder.IsOpen());
    EXPECT_FALSE(intoFolder.Commit());
    EXPECT_EQ(2, EntriesIn(folder.Path()));
}

} // namespace
