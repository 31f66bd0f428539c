// Folder listings: filtering by extension, skipped names, sorting, full
// paths, hidden entries, recursion and the fields of each record.

#include "LogTestSupport.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace FilesListingTests_ {

using logtest::TempFolder;
using logtest::WriteWholeFile;

namespace {

// A null listing gives an empty vector, just as a listing without entries does. A test that must
// tell the two apart has to look at the pointer itself.
std::vector<std::string> NamesOf(const VFileInfoArray* listing)
{
    std::vector<std::string> names;
    if (listing != nullptr)
        for (int i = 0; i < listing->Count(); ++i)
            names.push_back(listing->ObjectAtIndex(i)->GetFileName());
    return names;
}

// Takes its argument by value and sorts that copy. Strings compare by bytes, so "Zeta" comes
// before "alpha"; that is fine here, because the expected and the actual names both go through
// this function when the listing was asked for unsorted.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Gives every test its own temporary folder with the same small tree, in which each entry stands
// for a rule: a folder named like a document, an extension in capitals, a resource fork, a bare
// word equal to the extension, a hidden file and documents one and two levels down.
class FilesListing : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        // The order matters: mkdir makes one level only, so "alpha" has to exist before
        // "alpha/deeper", and the folders before the files written into them.
        for (const char* name : {"Zeta", "alpha", "alpha/deeper", "folder.brontel"})
            ASSERT_EQ(0, ::mkdir(File(name).c_str(), 0700));
        // The three bytes are the length that RecordsCarryTheEntrysFacts expects; the other files
        // are empty.
        WriteWholeFile(File("Beta.brontel"), "abc");
        for (const char* name : {"gamma.BRONTEL", "._resource.brontel", "brontel", ".hidden", "notes.txt",
                                 "alpha/inner.brontel", "alpha/deeper/deep.brontel", "Zeta/z.brontel"})
            WriteWholeFile(File(name), "");
    }

    std::string File(const std::string& name) const { return m_folder.File(name); }
    const std::string& Root() const { return m_folder.Path(); }

    // A null extension selects every kind of entry, folders included. When the result is passed
    // straight to NamesOf, the temporary reference lives until the end of the full expression, and
    // by then the names have been copied into strings.
    VObjectRef<VFileInfoArray> List(const char* extension, bool sort, bool fullPaths) const
    {
        return VFileManager::DirectoryContentsAtPath(Root().c_str(), extension, sort, fullPaths);
    }

private:
    TempFolder m_folder;
};

TEST_F(FilesListing, ListsEverythingButTheFolderLinksAndResourceForks)
{
    // The listing is one level deep, so "alpha/inner.brontel" is absent although "alpha" is there.
    // Hidden files count as entries in this form of the call.
    EXPECT_EQ(Sorted({".hidden", "Beta.brontel", "Zeta", "alpha", "brontel", "folder.brontel", "gamma.BRONTEL",
                      "notes.txt"}),
              Sorted(NamesOf(List(nullptr, false, false))));
}

TEST_F(FilesListing, ExtensionSelectsFilesIgnoringCase)
{
    // Not the folder named like a document, not the bare word, not the resource fork.
    EXPECT_EQ(Sorted({"Beta.brontel", "gamma.BRONTEL"}), Sorted(NamesOf(List("brontel", false, false))));
    // The case of the requested extension makes no difference either.
    EXPECT_EQ(Sorted({"Beta.brontel", "gamma.BRONTEL"}), Sorted(NamesOf(List("BRONTEL", false, false))));
    // No match is still a successful listing: it is empty but not null. NamesOf would hide that
    // difference, hence the separate check of the pointer.
    EXPECT_TRUE(NamesOf(List("brontelkit", false, false)).empty());
    EXPECT_NE(nullptr, List("brontelkit", false, false).Get());
}

TEST_F(FilesListing, SortedListingPutsFoldersFirstIgnoringCase)
{
    // Folders come first, then files, and each group is ordered without regard to case, so "Zeta"
    // follows "folder.brontel", where a byte order would put it first. The dot sorts before the
    // letters, which makes ".hidden" the first file.
    EXPECT_EQ(std::vector<std::string>({"alpha", "folder.brontel", "Zeta", ".hidden", "Beta.brontel", "brontel",
                                        "gamma.BRONTEL", "notes.txt"}),
              NamesOf(List(nullptr, true, false)));
}

TEST_F(FilesListing, FullPathsJoinTheFolderAndTheName)
{
    // With full paths the record's file name holds the whole path, so callers of GetFileName must
    // know how the listing was made.
    EXPECT_EQ(std::vector<std::string>({Root() + "/Beta.brontel", Root() + "/gamma.BRONTEL"}),
              NamesOf(List("brontel", true, true)));
}

TEST_F(FilesListing, RecordsCarryTheEntrysFacts)
{
    // utimes takes the access time first and the modification time second. The two differ, so a
    // record that picked the wrong one would show 1234567000.
    struct timeval times[2] = {{1234567000, 0}, {1234567890, 0}};
    ASSERT_EQ(0, ::utimes(File("Beta.brontel").c_str(), times));
    // Held for the whole test, because the two pointers picked out below are borrowed from the
    // listing and take no reference of their own.
    VObjectRef<VFileInfoArray> listing = List(nullptr, true, false);
    ASSERT_NE(nullptr, listing.Get());

    const VFileInfo* file = nullptr;
    const VFileInfo* folder = nullptr;
    for (int i = 0; i < listing->Count(); ++i) {
        const VFileInfo* info = listing->ObjectAtIndex(i);
        if (std::string(info->GetFileName()) == "Beta.brontel")
            file = info;
        if (std::string(info->GetFileName()) == "alpha")
            folder = info;
    }
    ASSERT_NE(nullptr, file);
    ASSERT_NE(nullptr, folder);
    EXPECT_FALSE(file->IsDirectory());
    EXPECT_EQ(3, file->GetLengthInBytes());
    EXPECT_EQ(1234567890, file->GetModificationDate());
    EXPECT_TRUE(file->IsReadable());
    EXPECT_TRUE(file->IsWritable());
    EXPECT_FALSE(file->IsHidden());
    EXPECT_FALSE(file->IsInPool());
    // The single reference is the one the listing holds.
    EXPECT_EQ(1u, file->RetainCount());
    EXPECT_TRUE(folder->IsDirectory());
    // The folder's time was set by the system when entries were made inside it, so the expected
    // value is read with stat instead of being fixed.
    struct stat status;
    ASSERT_EQ(0, ::stat(File("alpha").c_str(), &status));
    EXPECT_EQ(static_cast<int64_t>(status.st_mtime), folder->GetModificationDate());
}

TEST_F(FilesListing, NoFolderNoListing)
{
    // A null path, a missing folder and a path that names a file all give a null reference, unlike
    // the empty listing of a folder in which nothing matches.
    const char* const noPath = nullptr;
    EXPECT_EQ(nullptr, VFileManager::DirectoryContentsAtPath(noPath, nullptr, true, true).Get());
    EXPECT_EQ(nullptr, VFileManager::DirectoryContentsAtPath(File("missing").c_str(), nullptr, true, true).Get());
    EXPECT_EQ(nullptr, VFileManager::DirectoryContentsAtPath(File("notes.txt").c_str(), nullptr, true, true).Get());
    EXPECT_EQ(nullptr, VFileManager::DirectoryContentsAtPathRecursive(File("missing").c_str(), "brontel", true).Get());

    // The form that fills the caller's list reports failure through its result and adds nothing to
    // the list.
    VFileInfoArray listing;
    EXPECT_FALSE(VFileManager::DirectoryContentsAtPath(listing, File("missing").c_str(), nullptr, true, true, true));
    EXPECT_EQ(0, listing.Count());
}

TEST_F(FilesListing, IntoTheCallersListWithAndWithoutHiddenEntries)
{
    for (const bool fullPaths : {false, true}) {
        SCOPED_TRACE(fullPaths);
        const std::string prefix = fullPaths ? Root() + "/" : "";
        VFileInfoArray listing;
        VObjectRef<VFileInfo> earlier(VFileInfo::NewFileInfo(), true);
        earlier->SetFileName("already there");
        // New entries are appended and only they are sorted. In a sort of the whole list by name
        // this one would come after "alpha", since 'r' follows 'p', so finding it in front shows
        // that it was left in place.
        listing.AddObject(earlier);

        ASSERT_TRUE(VFileManager::DirectoryContentsAtPath(listing, Root().c_str(), nullptr, true, fullPaths, true));
        EXPECT_EQ(std::vector<std::string>({"already there", prefix + "alpha", prefix + "folder.brontel",
                                            prefix + "Zeta", prefix + "Beta.brontel", prefix + "brontel",
                                            prefix + "gamma.BRONTEL", prefix + "notes.txt"}),
                  NamesOf(&listing));
        // The caller's list holds the only references.
        EXPECT_EQ(1u, listing.ObjectAtIndex(1)->RetainCount());

        // With the last argument false, hidden entries are kept. The three folders take places 0
        // to 2, so ".hidden", the first of the files, is at 3.
        VFileInfoArray everything;
        ASSERT_TRUE(VFileManager::DirectoryContentsAtPath(everything, Root().c_str(), nullptr, true, fullPaths, false));
        EXPECT_EQ(prefix + ".hidden", NamesOf(&everything)[3]);
    }
}

TEST_F(FilesListing, RecursiveListingIsDepthFirst)
{
    VObjectRef<VFileInfoArray> found = VFileManager::DirectoryContentsAtPathRecursive(Root().c_str(), "brontel", true);
    // In each folder the matching files come first, followed by what its subfolders hold, in
    // sorted order: "alpha", then "alpha/deeper", then "Zeta". The folder "folder.brontel" is not
    // reported itself, although its name ends in the extension.
    EXPECT_EQ(std::vector<std::string>({Root() + "/Beta.brontel", Root() + "/gamma.BRONTEL",
                                        Root() + "/alpha/inner.brontel", Root() + "/alpha/deeper/deep.brontel",
                                        Root() + "/Zeta/z.brontel"}),
              NamesOf(found));
}

TEST_F(FilesListing, LinksAreNotFollowedIntoFolders)
{
    // A link back up the tree must not make the recursion endless.
    ASSERT_EQ(0, ::symlink(Root().c_str(), File("alpha/loop").c_str()));
    // A link to a file is listed like a file, under the link's own path.
    ASSERT_EQ(0, ::symlink(File("Zeta/z.brontel").c_str(), File("link.brontel").c_str()));
    VObjectRef<VFileInfoArray> found = VFileManager::DirectoryContentsAtPathRecursive(Root().c_str(), "brontel", true);
    // Five documents of the tree plus the link. Had the loop been followed, the same documents
    // would turn up again below "alpha/loop". The link is at 2, after "Beta.brontel" and
    // "gamma.BRONTEL", the other files directly in the root.
    EXPECT_EQ(6, found->Count());
    EXPECT_EQ(Root() + "/link.brontel", NamesOf(found)[2]);
}

TEST_F(FilesListing, EntriesWhoseNameWouldBeCutAreLeftOut)
{
    // Together with its folder's path this name is longer than a record holds.
    const std::string folder = File(std::string(200, 'f'));
    // The name has 68 characters and fits a record alone, but the full path has at least 200 + 1 +
    // 68 = 269. Each part stays below the usual 255-character limit for one name, so the file
    // system accepts both.
    const std::string name = std::string(60, 'n') + ".brontel";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    WriteWholeFile(folder + "/" + name, "");
    WriteWholeFile(folder + "/short.brontel", "");
    StartCapture();
    const VObjectRef<VFileInfoArray> names =
        VFileManager::DirectoryContentsAtPath(folder.c_str(), "brontel", true, false);
    const VObjectRef<VFileInfoArray> paths =
        VFileManager::DirectoryContentsAtPath(folder.c_str(), "brontel", true, true);
    StopCapture();
    EXPECT_EQ(std::vector<std::string>({name, "short.brontel"}), NamesOf(names));
    // Only the entry that does not fit is dropped; the call still succeeds and returns the rest.
    EXPECT_EQ(std::vector<std::string>({folder + "/short.brontel"}), NamesOf(paths));
}

} // namespace

} // namespace FilesListingTests_
