/*
 * Tests VReplacingFile in a real temporary folder: new contents go through Descriptor() into a
 * temporary file, and Commit() puts that file in the target's place. A save runs in a fixed order:
 * construct, check IsOpen(), write, commit. The tests compare contents, permission bits, links and
 * the number of folder entries, so a leftover temporary file or a replaced link shows up as a
 * wrong count or type.
 */
#include "LogTestSupport.h"

#include "VFoundation/VReplacingFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace ReplacingFileTests_ {

namespace {

using logtest::ReadWholeFile;
using logtest::TempFolder;
using logtest::WriteWholeFile;

// Counts entries without "." and "..". A hidden name such as ".doc" counts, so a hidden temporary
// file is noticed too, but names that begin with two dots are left out. A folder that cannot be
// opened gives 0.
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

// The mask drops the file type and keeps the permission, set-id and sticky bits. stat follows
// links, so for a link this is the mode of the linked file; a failed stat gives 0.
mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool IsLink(const std::string& path)
{
    struct stat st;
    // lstat describes the link itself; stat would follow it and not report a link.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkText(const std::string& path)
{
    char text[4096];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    // readlink does not end the text with a null character, so the string is built from the
    // returned length.
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// Writes the contents through a save and commits it.
bool Save(const std::string& target, const std::string& contents)
{
    // The first step that fails ends the chain with false, and file is then destroyed without a
    // successful commit.
    VReplacingFile file(target);
    return file.IsOpen() && VFoundation::WriteAllToDescriptor(file.Descriptor(), contents.data(), contents.size()) &&
           file.Commit();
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
        // The two entries are the target and the temporary file, which exists from construction
        // on.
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
        // Nothing was written, and committing is still valid: the target ends up empty.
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
    // Commit may be called on a save that never opened; it reports false.
    EXPECT_FALSE(missingFolder.Commit());

    // The rename fails when the target is a folder: the temporary file goes.
    const std::string asFolder = folder.File("folder");
    ASSERT_EQ(0, ::mkdir(asFolder.c_str(), 0700));
    VReplacingFile intoFolder(asFolder);
    // Opening succeeds because the temporary file goes beside the folder; only putting a file in a
    // folder's place fails.
    ASSERT_TRUE(intoFolder.IsOpen());
    EXPECT_FALSE(intoFolder.Commit());
    // The entries are doc.xml and the folder. intoFolder is still in scope, so the failed Commit
    // itself removed the temporary file, not the destructor.
    EXPECT_EQ(2, EntriesIn(folder.Path()));
}

TEST(ReplacingFile, EveryNameTheFileSystemTakesCanBeSaved)
{
    TempFolder folder;
    // 255 bytes is the usual limit for one name, so at that length a temporary name made by adding
    // to the target's name would be refused.
    for (const size_t length : {size_t(1), size_t(200), size_t(250), size_t(255)}) {
        SCOPED_TRACE(length);
        const std::string target = folder.File(std::string(length - 1, 'n') + "x");
        WriteWholeFile(target, "old");
        ::chmod(target.c_str(), 0640);
        ASSERT_TRUE(Save(target, "new"));
        EXPECT_EQ("new", ReadWholeFile(target));
        EXPECT_EQ(0640u, ModeOf(target));
        // And as a new file.
        ASSERT_EQ(0, ::unlink(target.c_str()));
        ASSERT_TRUE(Save(target, "fresh"));
        EXPECT_EQ("fresh", ReadWholeFile(target));
        ASSERT_EQ(0, ::unlink(target.c_str()));
        EXPECT_EQ(0, EntriesIn(folder.Path()));
    }
    // A name the file system refuses fails cleanly.
    VReplacingFile tooLong(folder.File(std::string(256, 'n')));
    // The refusal may come from opening or from committing; the test accepts either, as long as no
    // entry is left behind.
    if (tooLong.IsOpen()) {
        EXPECT_FALSE(tooLong.Commit());
    }
    EXPECT_EQ(0, EntriesIn(folder.Path()));
}

TEST(ReplacingFile, SavingThroughALinkReplacesTheLinkedFileAndKeepsTheLink)
{
    TempFolder folder;
    ASSERT_EQ(0, ::mkdir(folder.File("docs").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(folder.File("real").c_str(), 0700));
    const std::string real = folder.File("real/doc.xml");
    WriteWholeFile(real, "old");
    ::chmod(real.c_str(), 0604);
    // A relative link, as users make them.
    const std::string link = folder.File("docs/doc.xml");
    // A relative link is resolved from the folder that holds it, docs, and not from the working
    // directory.
    ASSERT_EQ(0, ::symlink("../real/doc.xml", link.c_str()));
    {
        VReplacingFile file(link);
        ASSERT_TRUE(file.IsOpen());
        // The temporary file sits beside the file it replaces.
        EXPECT_EQ(2, EntriesIn(folder.File("real")));
        EXPECT_EQ(1, EntriesIn(folder.File("docs")));
        ASSERT_TRUE(VFoundation::WriteAllToDescriptor(file.Descriptor(), "new", 3));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ("../real/doc.xml", LinkText(link));
    EXPECT_EQ("new", ReadWholeFile(real));
    EXPECT_EQ(0604u, ModeOf(real));
    EXPECT_EQ(1, EntriesIn(folder.File("real")));
    EXPECT_EQ(1, EntriesIn(folder.File("docs")));

    // A chain of links, absolute and relative, ends at the same file.
    const std::string first = folder.File("first.xml");
    ASSERT_EQ(0, ::symlink(link.c_str(), first.c_str()));
    const std::string second = folder.File("docs/second.xml");
    ASSERT_EQ(0, ::symlink("../first.xml", second.c_str()));
    // The path runs from docs/second.xml to first.xml, then docs/doc.xml, and ends at
    // real/doc.xml. All three links must survive, so the save has to follow the chain to its end
    // before it picks the file to replace.
    ASSERT_TRUE(Save(second, "through the chain"));
    EXPECT_EQ("through the chain", ReadWholeFile(real));
    EXPECT_TRUE(IsLink(first));
    EXPECT_TRUE(IsLink(second));
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(1, EntriesIn(folder.File("real")));
}

TEST(ReplacingFile, SavingThroughADanglingLinkMakesTheFileItNames)
{
    TempFolder folder;
    ASSERT_EQ(0, ::mkdir(folder.File("real").c_str(), 0700));
    const std::string link = folder.File("doc.xml");
    ASSERT_EQ(0, ::symlink("real/new.xml", link.c_str()));
    // The linked file does not exist yet, so there are no old contents or permissions to carry
    // over.
    ASSERT_TRUE(Save(link, "made"));
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ("made", ReadWholeFile(folder.File("real/new.xml")));
    EXPECT_EQ(1, EntriesIn(folder.File("real")));

    // A link into a folder that does not exist cannot be saved; a loop of
    // links neither. Both leave everything as it was.
    const std::string nowhere = folder.File("nowhere.xml");
    ASSERT_EQ(0, ::symlink("missing/new.xml", nowhere.c_str()));
    EXPECT_FALSE(Save(nowhere, "lost"));
    EXPECT_TRUE(IsLink(nowhere));
    const std::string loopA = folder.File("a.xml");
    const std::string loopB = folder.File("b.xml");
    ASSERT_EQ(0, ::symlink("b.xml", loopA.c_str()));
    ASSERT_EQ(0, ::symlink("a.xml", loopB.c_str()));
    // The two links name each other, so following them never reaches a file and the save has to
    // give up.
    EXPECT_FALSE(Save(loopA, "lost"));
    EXPECT_TRUE(IsLink(loopA));
    EXPECT_TRUE(IsLink(loopB));
    // The five entries are real, doc.xml, nowhere.xml, a.xml and b.xml, so the failed saves left
    // no temporary file here.
    EXPECT_EQ(5, EntriesIn(folder.Path()));
}

} // namespace

} // namespace ReplacingFileTests_
