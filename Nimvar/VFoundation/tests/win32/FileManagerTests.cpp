// The Windows file manager: paths, existence, listings, renaming, copying,
// folder trees, removal, whole-file reading and opening by UTF-8 path.

#include "FileSupportWin32.h"

#include "VFoundation/VData.h"
#include "VFoundation/VFile.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace FileManagerTests_ {

namespace {

using win32filetest::EntriesIn;
using win32filetest::Exists;
using win32filetest::MakeFolder;
using win32filetest::ReadWholeFile;
using win32filetest::TempFolder;
using win32filetest::Wide;
using win32filetest::WriteWholeFile;

// A null listing and an empty one both give no names, so tests that must tell them apart check the
// pointer first.
std::vector<std::string> NamesOf(const VFileInfoArray* listing)
{
    std::vector<std::string> names;
    if (listing != nullptr)
        for (int i = 0; i < listing->Count(); ++i)
            names.push_back(listing->ObjectAtIndex(i)->GetFileName());
    return names;
}

// Finds an entry by its exact spelling, or null. The listing keeps ownership, so the pointer is
// good only as long as the listing is.
const VFileInfo* Entry(const VFileInfoArray* listing, const std::string& name)
{
    for (int i = 0; listing != nullptr && i < listing->Count(); ++i)
        if (name == listing->ObjectAtIndex(i)->GetFileName())
            return listing->ObjectAtIndex(i);
    return nullptr;
}

// A repeatable pattern that does not repeat every 256 bytes: the i / 251 term makes byte 256 a 1
// where byte 0 is 0. Blocks that are lost, doubled or swapped therefore show up in a comparison.
std::string Bytes(size_t n)
{
    std::string bytes;
    for (size_t i = 0; i < n; ++i)
        bytes.push_back(static_cast<char>(i * 131 + i / 251));
    return bytes;
}

// ---- paths

TEST(FileManagerWin32Paths, SeparatorAndQualifiedPaths)
{
    EXPECT_EQ('\\', VFileManager::HostFileSystemPathComponentSeparator());

    struct Case
    {
        const char* path;
        bool qualified;
    };
    const Case kCases[] = {
        {"C:\\x", true},   {"C:\\", true},   {"\\\\server\\share", true}, {"\\\\", true},  {"C:x", false},
        {"C:/x", false},   {"/x", false},    {"\\x", false},              {"C:", false},   {"", false},
        {"//server", false}, {"x\\y", false},
    };
    // Only a drive with a backslash, or two leading backslashes, counts. "C:x" depends on the
    // drive's current folder, and forward slashes are not accepted before conversion.
    for (const Case& c : kCases)
        EXPECT_EQ(c.qualified, VFileManager::IsFullyQualifiedPath(VString(c.path))) << c.path;

    char text[] = "C:/a/b\\c/";
    // Changes the characters in place, so it needs a writable array and not a literal. The length
    // stays the same.
    VFileManager::MakePathUseHostSeparator(text);
    EXPECT_STREQ("C:\\a\\b\\c\\", text);
    // Null is accepted and does nothing.
    VFileManager::MakePathUseHostSeparator(static_cast<char*>(nullptr));
    VString path("//server/share/x");
    VFileManager::MakePathUseHostSeparator(path);
    EXPECT_STREQ("\\\\server\\share\\x", path.Buffer());
}

TEST(FileManagerWin32Paths, ExistenceOfFilesAndFolders)
{
    TempFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.File("file.txt"), "x"));
    ASSERT_TRUE(MakeFolder(folder.File("sub")));
    struct Case
    {
        std::string path;
        bool exists;
        bool isFolder;
    };
    // Names match in either case, and a trailing separator, a forward slash or ".." inside the
    // path makes no difference. An empty path and bytes that are not UTF-8 count as missing.
    const Case kCases[] = {
        {folder.File("file.txt"), true, false},
        {folder.File("FILE.TXT"), true, false},
        {folder.File("sub"), true, true},
        {folder.File("sub\\"), true, true},
        {folder.Path() + "/sub", true, true},
        {folder.File("sub\\..\\file.txt"), true, false},
        {folder.File("missing"), false, false},
        {folder.File("missing\\file.txt"), false, false},
        {"", false, false},
        {folder.File("bad\xFF\xFE"), false, false},
    };
    for (const Case& c : kCases) {
        // Starts as true so that the call has to write false itself, also for a path that does not
        // exist.
        bool isFolder = true;
        EXPECT_EQ(c.exists, VFileManager::FileExistsAtPath(VString(c.path.c_str()), &isFolder)) << c.path;
        EXPECT_EQ(c.isFolder, isFolder) << c.path;
        // The folder argument may be left out, and the answer must not change.
        EXPECT_EQ(c.exists, VFileManager::FileExistsAtPath(VString(c.path.c_str()))) << c.path;
        EXPECT_EQ(c.isFolder, VFileManager::DirectoryExistsAtPath(VString(c.path.c_str()))) << c.path;
    }
}

TEST(FileManagerWin32Paths, LengthsOfFiles)
{
    TempFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.File("five"), "12345"));
    ASSERT_TRUE(WriteWholeFile(folder.File("empty"), ""));
    // More than 16 bits can hold (65535), so a length cut to 16 bits would be noticed.
    ASSERT_TRUE(WriteWholeFile(folder.File("big"), Bytes(70000)));
    EXPECT_EQ(5, VFileManager::LengthInBytesOfFileAtPath(folder.File("five").c_str()));
    EXPECT_EQ(0, VFileManager::LengthInBytesOfFileAtPath(folder.File("empty").c_str()));
    EXPECT_EQ(70000, VFileManager::LengthInBytesOfFileAtPath(folder.File("big").c_str()));
    // Two failures are told apart: -1 for an empty path, -2 for a file that is not there. Zero
    // remains a real length.
    EXPECT_EQ(-1, VFileManager::LengthInBytesOfFileAtPath(""));
    EXPECT_EQ(-2, VFileManager::LengthInBytesOfFileAtPath(folder.File("missing").c_str()));
}

// ---- listings

class FileManagerWin32Listing : public ::testing::Test
{
protected:
    // Two folders and nine files. Listings leave out "._fork.txt" and "system.txt", so a full one
    // has 2 + 7 = 9 entries; tests below count on that number.
    void SetUp() override
    {
        ASSERT_TRUE(MakeFolder(File("b")));
        // A folder whose name ends like a file's, to show that a filter by extension takes files
        // only.
        ASSERT_TRUE(MakeFolder(File("folder.txt")));
        for (const char* name : {"B.txt", "a.txt", "._fork.txt", "system.txt", "hidden.txt", ".dotted.txt",
                                 "notes.png", "long.txtx", "noextension"})
            ASSERT_TRUE(WriteWholeFile(File(name), "12345"));
        ASSERT_TRUE(::SetFileAttributesW(Wide(File("system.txt")).c_str(), FILE_ATTRIBUTE_SYSTEM));
        // Hidden files stay in the listings and are only marked as hidden, unlike system files.
        ASSERT_TRUE(::SetFileAttributesW(Wide(File("hidden.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    }

    std::string File(const std::string& name) const { return m_folder.File(name); }
    const std::string& Root() const { return m_folder.Path(); }

    // Lists the fixture's root. The result is null only when no listing could be made; a listing
    // without matches is an object with no entries.
    VObjectRef<VFileInfoArray> List(const char* extension, bool sort, bool fullPaths) const
    {
        return VFileManager::DirectoryContentsAtPath(Root().c_str(), extension, sort, fullPaths);
    }

private:
    TempFolder m_folder;
};

TEST_F(FileManagerWin32Listing, SortedListingsByExtension)
{
    struct Case
    {
        const char* extension;
        // The expected names in exact order, since the comparison covers the sorting as well.
        std::vector<std::string> names;
    };
    // Never ".", "..", a "._" name or a system file; folders first; names
    // compared ignoring case; with an extension only files that end in it.
    const Case kCases[] = {
        {nullptr,
         {"b", "folder.txt", ".dotted.txt", "a.txt", "B.txt", "hidden.txt", "long.txtx", "noextension",
          "notes.png"}},
        {"txt", {".dotted.txt", "a.txt", "B.txt", "hidden.txt"}},
        {"TXT", {".dotted.txt", "a.txt", "B.txt", "hidden.txt"}},
        {".txt", {".dotted.txt", "a.txt", "B.txt", "hidden.txt"}},
        {"png", {"notes.png"}},
        {"txtx", {"long.txtx"}},
        {"wav", {}},
    };
    // The extension works with or without its dot and in either case, and "txt" must not take
    // "long.txtx".
    for (const Case& c : kCases) {
        const VObjectRef<VFileInfoArray> listing = List(c.extension, true, false);
        // Needed for "wav": NamesOf gives no names for null too, so only this check shows that the
        // empty listing exists.
        ASSERT_NE(nullptr, listing.Get()) << (c.extension != nullptr ? c.extension : "(none)");
        EXPECT_EQ(c.names, NamesOf(listing.Get())) << (c.extension != nullptr ? c.extension : "(none)");
    }
}

TEST_F(FileManagerWin32Listing, RecordsCarryFlagsLengthsAndTimes)
{
    // Gives a.txt 7 bytes where the other files have 5, so a length taken from the wrong entry is
    // noticed. It comes before the time is set, because a write would change the modification time
    // again.
    ASSERT_TRUE(WriteWholeFile(File("a.txt"), "1234567"));
    ASSERT_TRUE(::SetFileAttributesW(Wide(File("B.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
    // A known modification time: 2020-01-02 03:04:05 UTC.
    SYSTEMTIME when = {2020, 1, 4, 2, 3, 4, 5, 0};
    FILETIME stamp;
    ASSERT_TRUE(::SystemTimeToFileTime(&when, &stamp));
    // Opened only to change attributes; the contents and length stay as written.
    const HANDLE handle = ::CreateFileW(Wide(File("a.txt")).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    ASSERT_TRUE(::SetFileTime(handle, nullptr, nullptr, &stamp));
    ::CloseHandle(handle);
    // Joins the two 32-bit halves into the single count of 100-nanosecond steps that the records
    // carry.
    const int64_t expectedStamp = static_cast<int64_t>((uint64_t(stamp.dwHighDateTime) << 32) | stamp.dwLowDateTime);

    // Unsorted, because the entries are looked up by name and not by position.
    const VObjectRef<VFileInfoArray> listing = List(nullptr, false, false);
    const VFileInfo* a = Entry(listing.Get(), "a.txt");
    const VFileInfo* b = Entry(listing.Get(), "B.txt");
    const VFileInfo* hidden = Entry(listing.Get(), "hidden.txt");
    const VFileInfo* folder = Entry(listing.Get(), "b");
    ASSERT_TRUE(a != nullptr && b != nullptr && hidden != nullptr && folder != nullptr);

    EXPECT_EQ(7, a->GetLengthInBytes());
    EXPECT_EQ(expectedStamp, a->GetModificationDate());
    EXPECT_TRUE(a->IsReadable());
    EXPECT_TRUE(a->IsWritable());
    EXPECT_FALSE(a->IsHidden());
    EXPECT_FALSE(a->IsDirectory());

    EXPECT_EQ(5, b->GetLengthInBytes());
    EXPECT_FALSE(b->IsWritable());
    // Written a moment ago: within a day of now in the same file-time form.
    FILETIME nowStamp;
    ::GetSystemTimeAsFileTime(&nowStamp);
    const int64_t now = static_cast<int64_t>((uint64_t(nowStamp.dwHighDateTime) << 32) | nowStamp.dwLowDateTime);
    // One second is 10,000,000 steps, so a day is 86,400 times that. The wide margin keeps the
    // clock from deciding the result.
    const int64_t aDay = 24LL * 3600 * 10000000;
    EXPECT_LT(now - aDay, b->GetModificationDate());
    EXPECT_GT(now + aDay, b->GetModificationDate());

    EXPECT_TRUE(hidden->IsHidden());
    EXPECT_TRUE(folder->IsDirectory());
    EXPECT_FALSE(folder->IsHidden());
    ::SetFileAttributesW(Wide(File("B.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileManagerWin32Listing, FullPathsAndWhatIsNoFolder)
{
    const std::vector<std::string> names = NamesOf(List(nullptr, true, true).Get());
    // Stops here if entries are missing, since the next lines index into the vector.
    ASSERT_EQ(9u, names.size());
    EXPECT_EQ(File("b"), names[0]);
    EXPECT_EQ(File("folder.txt"), names[1]);
    EXPECT_EQ((std::vector<std::string>{File("notes.png")}), NamesOf(List("png", true, true).Get()));
    // A trailing separator makes no double one.
    EXPECT_EQ((std::vector<std::string>{File("notes.png")}),
              NamesOf(VFileManager::DirectoryContentsAtPath((Root() + "\\").c_str(), "png", true, true).Get()));

    EXPECT_EQ(nullptr, VFileManager::DirectoryContentsAtPath(static_cast<const char*>(nullptr), nullptr, true, false)
                           .Get());
    // A path to a file gives null just like a missing one; neither is taken for an empty folder.
    EXPECT_EQ(nullptr, VFileManager::DirectoryContentsAtPath(File("a.txt").c_str(), nullptr, true, false).Get());
    EXPECT_EQ(nullptr, VFileManager::DirectoryContentsAtPath(File("missing").c_str(), nullptr, true, false).Get());
    const VObjectRef<VFileInfoArray> empty =
        VFileManager::DirectoryContentsAtPath(VString(File("b").c_str()), nullptr, true, false);
    // An existing folder without entries gives an object with a count of 0, which callers can tell
    // from the null of a failure.
    ASSERT_NE(nullptr, empty.Get());
    EXPECT_EQ(0, empty->Count());
}

TEST_F(FileManagerWin32Listing, AppendingListingLeavesOutDottedNamesWhenAsked)
{
    // This form adds to a listing the caller made and reports success as a bool, where the other
    // forms return a new listing.
    VObjectRef<VFileInfoArray> listing(VFileInfoArray::NewTyped(), true);
    // The last argument leaves out names that begin with a dot, here ".dotted.txt"; the later call
    // with false brings it in.
    ASSERT_TRUE(VFileManager::DirectoryContentsAtPath(*listing.Get(), VString(Root().c_str()), "txt", true, false,
                                                      true));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "B.txt", "hidden.txt"}), NamesOf(listing.Get()));
    // Appended after what was there; full paths are judged by their last component.
    ASSERT_TRUE(VFileManager::DirectoryContentsAtPath(*listing.Get(), VString(Root().c_str()), "txt", true, true,
                                                      true));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "B.txt", "hidden.txt", File("a.txt"), File("B.txt"),
                                        File("hidden.txt")}),
              NamesOf(listing.Get()));
    ASSERT_TRUE(VFileManager::DirectoryContentsAtPath(*listing.Get(), VString(Root().c_str()), "txt", true, false,
                                                      false));
    // 3 names, 3 full paths and then 4 names with the dotted one: 10. Each call sorts only what it
    // adds, since the earlier entries keep their places.
    EXPECT_EQ(10, listing->Count());
    // A failed listing must leave the caller's entries as they were, so the count below is still
    // 10.
    EXPECT_FALSE(VFileManager::DirectoryContentsAtPath(*listing.Get(), VString(File("missing").c_str()), nullptr,
                                                       true, false, true));
    EXPECT_EQ(10, listing->Count());
}

TEST_F(FileManagerWin32Listing, RecursiveListingGivesEachFolderFilesFirstDepthFirst)
{
    // Adds a second level below "b", so the order between a folder's own files and its
    // sub-folders' files can be seen.
    ASSERT_TRUE(MakeFolder(File("b\\inner")));
    ASSERT_TRUE(WriteWholeFile(File("b\\one.png"), ""));
    ASSERT_TRUE(WriteWholeFile(File("b\\inner\\two.png"), ""));
    ASSERT_TRUE(WriteWholeFile(File("folder.txt\\three.png"), ""));
    ASSERT_TRUE(WriteWholeFile(File("folder.txt\\._four.png"), ""));
    const VObjectRef<VFileInfoArray> all =
        VFileManager::DirectoryContentsAtPathRecursive(VString(Root().c_str()), "png", true);
    // The root's file comes first, then everything under "b", then "folder.txt". The extension
    // filters files only: folders are entered whatever their names are, and do not appear
    // themselves.
    EXPECT_EQ((std::vector<std::string>{File("notes.png"), File("b\\one.png"), File("b\\inner\\two.png"),
                                        File("folder.txt\\three.png")}),
              NamesOf(all.Get()));
    EXPECT_EQ(nullptr, VFileManager::DirectoryContentsAtPathRecursive(VString(File("missing").c_str()), "png", true)
                           .Get());
}

// ---- renaming, copying, removing

TEST(FileManagerWin32Rename, NeverReplacesAndMovesOnlyWhatExists)
{
    TempFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.File("one"), "first"));
    ASSERT_TRUE(WriteWholeFile(folder.File("two"), "second"));
    ASSERT_TRUE(MakeFolder(folder.File("sub")));
    struct Case
    {
        std::string source;
        std::string destination;
        bool renamed;
    };
    // The order matters: the last case moves "one" away, and the refusals before it need it in
    // place. "TWO" is refused because Windows matches it to "two".
    const Case kCases[] = {
        {folder.File("one"), folder.File("two"), false},
        {folder.File("one"), folder.File("TWO"), false},
        {folder.File("one"), folder.File("sub"), false},
        {folder.File("missing"), folder.File("three"), false},
        {folder.File("one"), folder.File("sub\\moved"), true},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.renamed, VFileManager::RenameFileAtPath(VString(c.source.c_str()), VString(c.destination.c_str())))
            << c.source << " -> " << c.destination;
    // The refused renames must not have touched the existing file's contents.
    EXPECT_EQ("second", ReadWholeFile(folder.File("two")));
    EXPECT_EQ("first", ReadWholeFile(folder.File("sub\\moved")));
    EXPECT_FALSE(Exists(folder.File("one")));
}

// The base fixture supplies StartCapture and StopCapture, which tests use to read what the file
// manager logs.
class FileManagerWin32Copy : public win32filetest::TraceFixture
{
protected:
    bool Copy(const std::string& source, const std::string& destination)
    {
        return VFileManager::CopyFileAtPath(VString(source.c_str()), VString(destination.c_str()));
    }
    TempFolder m_folder;
};

TEST_F(FileManagerWin32Copy, CopiesEveryByteAndReplacesTheDestination)
{
    const std::string bytes = Bytes(200000); // several blocks and a part
    ASSERT_TRUE(WriteWholeFile(m_folder.File("source.bin"), bytes));
    ASSERT_TRUE(WriteWholeFile(m_folder.File("old.bin"), "old contents"));
    EXPECT_TRUE(Copy(m_folder.File("source.bin"), m_folder.File("copy.bin")));
    // The old file is shorter than the new contents and must be replaced whole, not kept or added
    // to.
    EXPECT_TRUE(Copy(m_folder.File("source.bin"), m_folder.File("old.bin")));
    // Compared inside EXPECT_TRUE so that a failure does not print 200,000 bytes.
    EXPECT_TRUE(ReadWholeFile(m_folder.File("copy.bin")) == bytes);
    EXPECT_TRUE(ReadWholeFile(m_folder.File("old.bin")) == bytes);
    ASSERT_TRUE(WriteWholeFile(m_folder.File("empty"), ""));
    // An empty source is a success and still makes the destination file.
    EXPECT_TRUE(Copy(m_folder.File("empty"), m_folder.File("empty copy")));
    EXPECT_EQ("", ReadWholeFile(m_folder.File("empty copy")));
}

TEST_F(FileManagerWin32Copy, TheSameFileUnderAnySpellingIsLeftAlone)
{
    const std::string bytes = Bytes(1000);
    ASSERT_TRUE(MakeFolder(m_folder.File("sub")));
    const std::string path = m_folder.File("Kit.bin");
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    std::string forward = path;
    for (char& c : forward)
        if (c == '\\')
            c = '/';
    std::string upper = path;
    // Replaces the last seven characters, the length of "Kit.bin", and leaves the folder part as
    // it was.
    upper.replace(upper.size() - 7, 7, "KIT.BIN");
    const std::string spellings[] = {path, upper, forward, m_folder.File("sub\\..\\Kit.bin"),
                                     m_folder.File(".\\Kit.bin")};
    for (const std::string& spelling : spellings) {
        // Must be refused before the destination is opened for writing: that would empty the file,
        // which is also the source, and the next line would find its bytes gone.
        EXPECT_FALSE(Copy(path, spelling)) << spelling;
        EXPECT_TRUE(ReadWholeFile(path) == bytes) << spelling;
    }
    // A hard link is the same file too.
    ASSERT_TRUE(::CreateHardLinkW(Wide(m_folder.File("link.bin")).c_str(), Wide(path).c_str(), nullptr));
    // The two paths have nothing in common but the file behind them, so comparing paths cannot
    // find this out; the identity of the file has to be compared.
    EXPECT_FALSE(Copy(m_folder.File("link.bin"), path));
    EXPECT_TRUE(ReadWholeFile(path) == bytes);
}

TEST_F(FileManagerWin32Copy, FailuresAreLoggedAndLeaveNoDestination)
{
    ASSERT_TRUE(WriteWholeFile(m_folder.File("source"), "abc"));
    StartCapture();
    EXPECT_FALSE(Copy(m_folder.File("missing"), m_folder.File("copy")));
    // The file copy does not create the destination's missing folder; a folder copy does, as the
    // tree test shows.
    EXPECT_FALSE(Copy(m_folder.File("source"), m_folder.File("no folder\\copy")));
    EXPECT_FALSE(Copy("", m_folder.File("copy")));
    const std::string log = StopCapture();
    EXPECT_NE(std::string::npos, log.find("Error opening source file for copying: " + m_folder.File("missing") + "\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("Error opening destination file for copying: " + m_folder.File("no folder\\copy") + "\n"))
        << log;
    EXPECT_FALSE(Exists(m_folder.File("copy")));
    // Only "source" is left, so none of the failed copies put a partial file into the folder.
    EXPECT_EQ(1, EntriesIn(m_folder.Path()));
}

TEST_F(FileManagerWin32Copy, FoldersCopyTheirWholeTreeButNeverIntoThemselves)
{
    const std::string tree = m_folder.File("tree");
    ASSERT_TRUE(MakeFolder(tree));
    ASSERT_TRUE(MakeFolder(tree + "\\sub"));
    ASSERT_TRUE(MakeFolder(tree + "\\sub\\deeper"));
    ASSERT_TRUE(MakeFolder(tree + "\\empty"));
    ASSERT_TRUE(WriteWholeFile(tree + "\\top.txt", "top"));
    ASSERT_TRUE(WriteWholeFile(tree + "\\sub\\deeper\\deep.bin", Bytes(70000)));

    // A folder given to the file copy copies its tree, into folders made as needed.
    EXPECT_TRUE(Copy(tree, m_folder.File("copies\\tree")));
    EXPECT_EQ("top", ReadWholeFile(m_folder.File("copies\\tree\\top.txt")));
    EXPECT_TRUE(ReadWholeFile(m_folder.File("copies\\tree\\sub\\deeper\\deep.bin")) == Bytes(70000));
    // An empty folder has no file that would cause its creation, so it is checked by itself.
    EXPECT_TRUE(VFileManager::DirectoryExistsAtPath(VString(m_folder.File("copies\\tree\\empty").c_str())));

    // Without recursion the sub-folders are made empty.
    EXPECT_TRUE(VFileManager::CopyDirectoryAtPath(tree.c_str(), m_folder.File("flat").c_str(), false));
    EXPECT_EQ("top", ReadWholeFile(m_folder.File("flat\\top.txt")));
    // "sub" is made, but "deeper" and its file stay behind.
    EXPECT_EQ(0, EntriesIn(m_folder.File("flat\\sub")));

    // Into its own tree, under any spelling: nothing is made.
    const std::string inside[] = {tree + "\\sub\\copy", tree, m_folder.File("TREE\\new"),
                                  m_folder.File("copies\\..\\tree/sub/deeper/x")};
    // A copy into its own tree would keep finding the folders it had just made. The destinations
    // differ in case, separators and "..", so a plain comparison of text would miss some. The last
    // one goes through "copies", which the first copy above has made.
    for (const std::string& destination : inside) {
        EXPECT_FALSE(VFileManager::CopyDirectoryAtPath(tree.c_str(), destination.c_str(), true)) << destination;
        EXPECT_FALSE(Copy(tree, destination)) << destination;
    }
    // Still just "sub", "empty" and "top.txt"; one line below, "sub" still holds only "deeper". A
    // refusal after the first folder was made would raise these counts.
    EXPECT_EQ(3, EntriesIn(tree));
    EXPECT_EQ(1, EntriesIn(tree + "\\sub"));
    EXPECT_FALSE(VFileManager::CopyDirectoryAtPath(nullptr, tree.c_str(), true));
    EXPECT_FALSE(VFileManager::CopyDirectoryAtPath(tree.c_str(), nullptr, true));
    // The folder copy takes only a folder as its source, although the file copy accepts both.
    EXPECT_FALSE(VFileManager::CopyDirectoryAtPath((tree + "\\top.txt").c_str(), m_folder.File("x").c_str(), true));
}

TEST_F(FileManagerWin32Copy, AFailedFileFailsTheFolderCopy)
{
    const std::string tree = m_folder.File("tree");
    ASSERT_TRUE(MakeFolder(tree));
    ASSERT_TRUE(MakeFolder(tree + "\\sub"));
    // The only file lies one level down, so its failure has to travel up through the recursion to
    // reach the caller.
    ASSERT_TRUE(WriteWholeFile(tree + "\\sub\\doc.txt", "doc"));
    // A folder where the copy's file must go.
    ASSERT_TRUE(MakeFolder(m_folder.File("copy")));
    // Existing destination folders are in themselves no obstacle; the copy has to get past this
    // one to meet the blocked file.
    ASSERT_TRUE(MakeFolder(m_folder.File("copy\\sub")));
    ASSERT_TRUE(MakeFolder(m_folder.File("copy\\sub\\doc.txt")));
    // The captured text is not looked at here; only the result counts.
    StartCapture();
    EXPECT_FALSE(VFileManager::CopyDirectoryAtPath(tree.c_str(), m_folder.File("copy").c_str(), true));
    StopCapture();
}

class FileManagerWin32Folders : public win32filetest::TraceFixture
{
protected:
    TempFolder m_folder;
};

TEST_F(FileManagerWin32Folders, FullPathCreationMakesWhatIsMissing)
{
    ASSERT_TRUE(MakeFolder(m_folder.File("A")));
    struct Case
    {
        std::string path;
        std::string made;
    };
    // Run in order in one folder: the second case needs what the first made. The others show that
    // doubled and trailing separators are ignored and that a forward slash separates as well.
    const Case kCases[] = {
        {m_folder.File("A\\B\\C"), m_folder.File("A\\B\\C")},
        {m_folder.File("A\\B\\C"), m_folder.File("A\\B\\C")}, // all there already
        {m_folder.File("A\\\\D\\E\\"), m_folder.File("A\\D\\E")},
        {m_folder.Path() + "/F/G", m_folder.File("F\\G")},
    };
    for (const Case& c : kCases) {
        EXPECT_TRUE(VFileManager::CreateFullDirectoryAtPathWithAttributes(VString(c.path.c_str()), 511)) << c.path;
        EXPECT_TRUE(VFileManager::DirectoryExistsAtPath(VString(c.made.c_str()))) << c.made;
    }
    // "A\B" holds only "C" and the root only "A" and "F", so no stray folder came from odd
    // separators.
    EXPECT_EQ(1, EntriesIn(m_folder.File("A\\B")));
    EXPECT_EQ(2, EntriesIn(m_folder.Path()));
    // One folder alone fails where it exists.
    EXPECT_FALSE(VFileManager::CreateDirectoryAtPathWithAttributes(VString(m_folder.File("A").c_str()), 511));
    // The single-folder call succeeds when the parent exists and the name is free.
    EXPECT_TRUE(VFileManager::CreateDirectoryAtPathWithAttributes(VString(m_folder.File("Z").c_str()), 511));
}

TEST_F(FileManagerWin32Folders, FileInTheWayIsLoggedAndFails)
{
    ASSERT_TRUE(WriteWholeFile(m_folder.File("x"), "a file"));
    StartCapture();
    EXPECT_FALSE(VFileManager::CreateFullDirectoryAtPathWithAttributes(VString(m_folder.File("x\\y").c_str()), 511));
    const std::string log = StopCapture();
    // The log names "x", the part of the path that could not become a folder, and not the whole
    // path asked for.
    EXPECT_NE(std::string::npos, log.find("Failed to create directory " + m_folder.File("x") + "\n")) << log;
    EXPECT_FALSE(Exists(m_folder.File("x\\y")));
}

TEST_F(FileManagerWin32Folders, RemovalRemovesFilesAndLogsAFolder)
{
    ASSERT_TRUE(WriteWholeFile(m_folder.File("doomed"), "x"));
    ASSERT_TRUE(MakeFolder(m_folder.File("folder")));
    EXPECT_TRUE(VFileManager::RemoveFileAtPath(VString(m_folder.File("doomed").c_str())));
    EXPECT_FALSE(Exists(m_folder.File("doomed")));
    // Removing a file that is already gone is a failure, not a silent success.
    EXPECT_FALSE(VFileManager::RemoveFileAtPath(VString(m_folder.File("doomed").c_str())));
    EXPECT_FALSE(VFileManager::RemoveFileAtPath(VString("")));

    // A folder and a read-only file are refused alike.
    ASSERT_TRUE(WriteWholeFile(m_folder.File("locked"), "x"));
    ASSERT_TRUE(::SetFileAttributesW(Wide(m_folder.File("locked")).c_str(), FILE_ATTRIBUTE_READONLY));
    for (const char* name : {"folder", "locked"}) {
        // Captured anew for each name, so the message for "folder" cannot satisfy the check for
        // "locked".
        StartCapture();
        EXPECT_FALSE(VFileManager::RemoveFileAtPath(VString(m_folder.File(name).c_str())));
        const std::string log = StopCapture();
        // The same words appear for both, so the "is read only" message does not prove that the
        // path is a read-only file; it may be a folder.
        EXPECT_NE(std::string::npos,
                  log.find("VFileManager::RemoveFileAtPath - ERR: " + m_folder.File(name) + " is read only\n"))
            << log;
        EXPECT_TRUE(Exists(m_folder.File(name)));
    }
}

// ---- contents and opening

TEST(FileManagerWin32Contents, WholeFilesEmptyFilesAndNothing)
{
    TempFolder folder;
    const std::string bytes = Bytes(70000);
    ASSERT_TRUE(WriteWholeFile(folder.File("data.bin"), bytes));
    ASSERT_TRUE(WriteWholeFile(folder.File("empty"), ""));

    // Several times as long as a small read buffer, so a reader that stops after its first block
    // would be noticed.
    VObjectRef<VData> contents = VFileManager::ContentsAtPath(folder.File("data.bin").c_str());
    ASSERT_NE(nullptr, contents.Get());
    // A count of 1 means the returned reference is the only one, so the data goes away with it.
    EXPECT_EQ(1u, contents->RetainCount());
    // Ends the test on a wrong length before the bytes are read with it.
    ASSERT_EQ(bytes.size(), contents->Length());
    EXPECT_TRUE(bytes == std::string(reinterpret_cast<const char*>(contents->Bytes()), contents->Length()));

    contents = VFileManager::ContentsAtPath(folder.File("empty").c_str());
    // An empty file gives an object of length 0; null is kept for failures.
    ASSERT_NE(nullptr, contents.Get());
    EXPECT_EQ(0u, contents->Length());

    EXPECT_EQ(nullptr, VFileManager::ContentsAtPath(folder.File("missing").c_str()).Get());
    EXPECT_EQ(nullptr, VFileManager::ContentsAtPath(nullptr).Get());
    EXPECT_EQ(nullptr, VFileManager::ContentsAtPath(folder.Path().c_str()).Get());
    // "NUL" is the Windows null device: it can be opened, but it is no file with contents, so it
    // gives null like a folder does.
    EXPECT_EQ(nullptr, VFileManager::ContentsAtPath("NUL").Get());
}

TEST(FileManagerWin32Unicode, NonAsciiPathsRoundTrip)
{
    TempFolder folder;
    // Latin, Greek, Japanese and a character outside the basic plane.
    const std::string folderName = "Kits \xC3\xA4\xCE\xB2\xE3\x83\x89\xF0\x9F\xA5\x81";
    const std::string fileName = "D\xC3\xBC" "r \xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0 \xF0\x9F\xA5\x81.brontelkit";
    const std::string kits = folder.File(folderName);
    // Creates the parent with the non-ASCII name and "inner" in one call, so each part of the path
    // goes through the conversion.
    ASSERT_TRUE(VFileManager::CreateFullDirectoryAtPathWithAttributes(VString((kits + "\\inner").c_str()), 511));
    const std::string path = kits + "\\" + fileName;

    // Made through the file manager's own open, so the check after it shows which name really
    // reached the system.
    FILE* file = VFileManager::nimvar_fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fputs("kit data", file);
    std::fclose(file);

    // The system holds the name in its own characters, not in bytes.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES,
              ::GetFileAttributesW((Wide(folder.Path()) + L"\\Kits \u00E4\u03B2\u30C9\U0001F941\\D\u00FCr "
                                                          L"\u30C9\u30E9\u30E0 \U0001F941.brontelkit")
                                       .c_str()));
    EXPECT_TRUE(VFileManager::FileExistsAtPath(VString(path.c_str())));
    EXPECT_TRUE(VFileManager::DirectoryExistsAtPath(VString(kits.c_str())));
    // "kit data" is 8 bytes; the length of the name has no part in it.
    EXPECT_EQ(8, VFileManager::LengthInBytesOfFileAtPath(VString(path.c_str())));
    // The names come back as the same UTF-8 bytes that went in, with the folder first.
    EXPECT_EQ((std::vector<std::string>{"inner", fileName}),
              NamesOf(VFileManager::DirectoryContentsAtPath(kits.c_str(), nullptr, true, false).Get()));
    EXPECT_EQ((std::vector<std::string>{path}),
              NamesOf(VFileManager::DirectoryContentsAtPath(kits.c_str(), "brontelkit", true, true).Get()));

    VObjectRef<VData> contents = VFileManager::ContentsAtPath(path.c_str());
    ASSERT_NE(nullptr, contents.Get());
    EXPECT_EQ("kit data", std::string(reinterpret_cast<const char*>(contents->Bytes()), contents->Length()));

    std::ifstream stream;
    VFileManager::OpenUTF8_ifstream(stream, VString(path.c_str()), std::ios::binary);
    ASSERT_TRUE(stream.is_open());
    std::string text;
    std::getline(stream, text);
    EXPECT_EQ("kit data", text);
    stream.close(); // an open file cannot be removed
    // Others may go on writing while the stream reads.
    {
        // The writer lets others read and write, so an open can fail only if the stream itself
        // refuses to share with a writer.
        const HANDLE writer = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, writer);
        std::ifstream shared;
        VFileManager::OpenUTF8_ifstream(shared, VString(path.c_str()), std::ios::binary);
        EXPECT_TRUE(shared.is_open());
        ::CloseHandle(writer);
    }
    std::ifstream missing;
    VFileManager::OpenUTF8_ifstream(missing, VString(folder.File("missing").c_str()), std::ios::in);
    EXPECT_FALSE(missing.is_open());
    // The stream is also left in its failed state, so callers may test the stream itself, as they
    // would after an ordinary open.
    EXPECT_TRUE(missing.fail());

    const std::string renamed = kits + "\\inner\\\xC3\xA9t\xC3\xA9.brontelkit";
    EXPECT_TRUE(VFileManager::CopyFileAtPath(VString(path.c_str()), VString(renamed.c_str())));
    EXPECT_EQ("kit data", ReadWholeFile(renamed));
    // The original has to go first, because the rename that follows never replaces an existing
    // file.
    EXPECT_TRUE(VFileManager::RemoveFileAtPath(VString(path.c_str())));
    EXPECT_TRUE(VFileManager::RenameFileAtPath(VString(renamed.c_str()), VString(path.c_str())));
    EXPECT_EQ("kit data", ReadWholeFile(path));
}

TEST(FileManagerWin32Open, PathsMustFitTheSystemsLimit)
{
    TempFolder folder;
    // Counted in UTF-16 units, as the limit is, so that each case can be filled up to an exact
    // total.
    const size_t base = Wide(folder.Path()).size() + 1; // with the separator
    // Keeps c.units - base, an unsigned subtraction, well above zero in every case, even where the
    // temporary folder's path is long.
    ASSERT_LT(base + 10, size_t(200));
    // UTF-16 units count, not bytes: two-byte characters that fit in units.
    struct Case
    {
        size_t units; // of the whole path
        bool opens;
    };
    // 259 units and the terminator make 260, the system's MAX_PATH; 261 is beyond it.
    const Case kCases[] = {{200, true}, {259, true}, {261, false}, {300, false}};
    for (const Case& c : kCases) {
        std::string name;
        // Each turn adds exactly one unit, by turns two bytes and one byte long. With a base of
        // 50, a 200-unit path gets a name of 150 units in 225 bytes.
        for (size_t i = 0; i < c.units - base; ++i)
            name += (i % 2 == 0) ? "\xC3\xA4" : "b";
        // Keep each component within what file systems take.
        if (name.size() > 240)
            name.replace(120, 2, "\\"); // in place of a two-byte character
        const std::string path = folder.File(name);
        // A separator is present only in long names. Each pair of characters takes three bytes, so
        // byte 120 begins a two-byte one; replacing it with a backslash trades one unit for one,
        // and the total stays the same.
        const size_t split = name.find('\\');
        if (split != std::string::npos) {
            const std::string first = folder.File(name.substr(0, split));
            // Later cases share the first 120 bytes of the name and so the same folder, which may
            // already exist from an earlier turn.
            ASSERT_TRUE(MakeFolder(first) || Exists(first));
        }
        // Confirms the construction above before the limit is judged by it.
        ASSERT_EQ(c.units, Wide(path).size());
        FILE* file = VFileManager::nimvar_fopen(path.c_str(), "wb");
        EXPECT_EQ(c.opens, file != nullptr) << c.units;
        if (file != nullptr)
            std::fclose(file);
        // A refused path must not leave a file behind under a shortened name.
        EXPECT_EQ(c.opens, Exists(path)) << c.units;
    }
    EXPECT_EQ(nullptr, VFileManager::nimvar_fopen(folder.File("bad\xFF.txt").c_str(), "wb"));
    // A mode that asks the C runtime for a text encoding is refused, even though the path is a
    // good one.
    EXPECT_EQ(nullptr, VFileManager::nimvar_fopen(folder.File("mode.txt").c_str(), "wb+ccs=UTF-8"));
    EXPECT_EQ(nullptr, VFileManager::nimvar_fopen(nullptr, "r"));
    // The same function on VFile, here with a null mode; both a null path and a null mode give
    // null.
    EXPECT_EQ(nullptr, VFile::nimvar_fopen(folder.File("x").c_str(), nullptr));
    EXPECT_EQ(nullptr, VFileManager::nimvar_fopen(VString(folder.File("missing\\x").c_str()), "r"));
}

TEST(FileManagerWin32Manager, DefaultManagerIsMadeOnceAndCanBeDeleted)
{
    VFileManager* first = VFileManager::DefaultManager();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, VFileManager::DefaultManager());
    VFileManager::DeleteDefaultManager();
    // A second delete with no manager left must do nothing.
    VFileManager::DeleteDefaultManager();
    // Asks only for a manager and not for a different address, since the new object may be placed
    // where the old one was.
    EXPECT_NE(nullptr, VFileManager::DefaultManager());
    // Leaves no default manager behind for tests that run later in the same process.
    VFileManager::DeleteDefaultManager();
}

} // namespace

} // namespace FileManagerTests_
