// Saving through a temporary file that replaces the target only when all of
// it was written, and reading only regular files of bounded size, on Windows.

#include "FileSupportWin32.h"

#include "VFoundation/VRegularFileReader.h"
#include "VFoundation/VReplacingFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <string>
#include <vector>

namespace ReplacingFileTests_ {

namespace {

using win32filetest::EntriesIn;
using win32filetest::Exists;
using win32filetest::MakeFolder;
using win32filetest::ReadWholeFile;
using win32filetest::TempFolder;
using win32filetest::Wide;
using win32filetest::WriteWholeFile;

// Builds 100000 bytes that expose damage anywhere. As 7 is odd, a run of 256 bytes holds each
// value once, line ends and zero bytes included, so text-mode translation or stopping at a zero
// would show. The division shifts each run by one: byte 0 is 0, byte 256 is 1792 + 1, cut to 1.
// Lost or swapped runs are therefore noticed too.
std::string OldContents()
{
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.push_back(static_cast<char>(i * 7 + i / 256));
    return bytes;
}

// Puts a read-only descriptor of another file in place of the save's, so that
// writing and flushing through it fail as on a full or failing disk.
class ReadOnlyInPlace
{
public:
    // The object under test keeps using the same descriptor number and cannot tell that it now
    // leads elsewhere. The file passed in must outlive this object, which keeps only a reference
    // to it.
    explicit ReadOnlyInPlace(VReplacingFile& file) : m_file(file)
    {
        const int descriptor = file.Descriptor();
        const std::string other = m_elsewhere.File("other");
        EXPECT_TRUE(WriteWholeFile(other, "other"));
        m_readOnly = ::_wsopen(Wide(other).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
        EXPECT_LE(0, m_readOnly);
        // _dup2 closes what the second descriptor led to and gives that number to the read-only
        // file. From here a write through it fails, and so does a flush, which needs write access.
        EXPECT_EQ(0, ::_dup2(m_readOnly, descriptor));
    }
    ~ReadOnlyInPlace()
    {
        // Its descriptor leads to the other file now: closed before that goes.
        m_file.Abandon();
        // The number that was replaced and this one both hold the other file open, and Windows
        // would not delete it from the temporary folder while either remains.
        if (m_readOnly >= 0)
            ::_close(m_readOnly);
    }
    ReadOnlyInPlace(const ReadOnlyInPlace&) = delete;
    ReadOnlyInPlace& operator=(const ReadOnlyInPlace&) = delete;

private:
    VReplacingFile& m_file;
    // A folder apart from the test's own, so that the extra file does not disturb the entry counts
    // there. It is destroyed after the destructor's body has closed the descriptors.
    TempFolder m_elsewhere;
    int m_readOnly = -1;
};

TEST(ReplacingFileWin32, CommitReplacesTheTargetAndLeavesNothingElse)
{
    TempFolder folder;
    const std::string target = folder.File("doc.xml");
    ASSERT_TRUE(WriteWholeFile(target, "old"));
    {
        VReplacingFile file(target);
        ASSERT_TRUE(file.IsOpen());
        // The target and the temporary file, which the next line finds under the same folder.
        EXPECT_EQ(2, EntriesIn(folder.Path()));
        EXPECT_EQ(folder.Path(), file.TemporaryPath().substr(0, folder.Path().size()));
        ASSERT_TRUE(VFoundation::WriteAllToDescriptor(file.Descriptor(), "new contents", 12));
        EXPECT_EQ("old", ReadWholeFile(target)); // untouched until the commit
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ("new contents", ReadWholeFile(target));
    // The temporary file took the target's name, so one entry is left.
    EXPECT_EQ(1, EntriesIn(folder.Path()));

    // A new file, under a name in other scripts, with a forward slash.
    const std::string fresh = folder.Path() + "/\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0 \xC3\xA4.xml";
    ASSERT_TRUE(VFoundation::WriteReplacingFile(fresh, "fresh", 5));
    EXPECT_EQ("fresh", ReadWholeFile(fresh));
    EXPECT_EQ(2, EntriesIn(folder.Path()));
}

// Runs each way a save can fail and checks two things after it: the target still has its old
// bytes, and no temporary file stays behind. The folder holds two entries throughout, the document
// and a subfolder that later serves as an impossible target.
TEST(ReplacingFileWin32, FailedSavesLeaveTheOldFileByteForByte)
{
    TempFolder folder;
    const std::string target = folder.File("doc.xml");
    const std::string old = OldContents();
    ASSERT_TRUE(WriteWholeFile(target, old));
    ASSERT_TRUE(MakeFolder(folder.File("folder")));

    struct Case
    {
        const char* what;
        // Writes through the open file and commits; the save's result.
        bool (*save)(VReplacingFile& file, const std::string& target);
    };
    const Case kCases[] = {
        {"abandoned after a partial write",
         [](VReplacingFile& file, const std::string&) {
             // Never commits, so cleaning up is left to the destructor of the replacing file.
             VFoundation::WriteAllToDescriptor(file.Descriptor(), "partial", 7);
             return false;
         }},
        {"a write that fails",
         [](VReplacingFile& file, const std::string&) {
             VFoundation::WriteAllToDescriptor(file.Descriptor(), "partial", 7);
             const ReadOnlyInPlace readOnly(file);
             // The failing write ends the expression, so Commit is reached only if the write
             // wrongly succeeds. The result is computed before readOnly is destroyed and abandons
             // the save.
             return VFoundation::WriteAllToDescriptor(file.Descriptor(), "rest", 4) && file.Commit();
         }},
        {"a flush that fails",
         [](VReplacingFile& file, const std::string&) {
             // All 9 bytes go through the original descriptor before it is swapped. Only Commit is
             // left to notice that they cannot be flushed.
             VFoundation::WriteAllToDescriptor(file.Descriptor(), "all of it", 9);
             const ReadOnlyInPlace readOnly(file);
             return file.Commit();
         }},
        {"a target held open without sharing its removal",
         [](VReplacingFile& file, const std::string& target) {
             VFoundation::WriteAllToDescriptor(file.Descriptor(), "all of it", 9);
             // Sharing only FILE_SHARE_READ leaves out FILE_SHARE_DELETE, so Windows refuses to
             // replace or rename over the target while this handle is open.
             const HANDLE held = ::CreateFileW(Wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, 0, nullptr);
             // Kept in a variable because the handle has to stay open during the commit and be
             // closed before the checks on the target.
             const bool committed = file.Commit();
             ::CloseHandle(held);
             return committed;
         }},
    };
    // The inner block ends the replacing file's life before the folder is looked at, since an
    // abandoned save may keep its temporary file until then.
    for (const Case& c : kCases) {
        {
            VReplacingFile file(target);
            ASSERT_TRUE(file.IsOpen()) << c.what;
            EXPECT_FALSE(c.save(file, target)) << c.what;
        }
        // Compared inside EXPECT_TRUE so that a failure prints the case's name and not two texts
        // of 100000 bytes.
        EXPECT_TRUE(ReadWholeFile(target) == old) << c.what << ": the old file changed";
        EXPECT_EQ(2, EntriesIn(folder.Path())) << c.what;
    }

    // A folder in the target's place is not replaced.
    {
        VReplacingFile intoFolder(folder.File("folder"));
        // Opening succeeds because the temporary file goes beside the folder, not into it. The
        // refusal comes at the commit.
        ASSERT_TRUE(intoFolder.IsOpen());
        EXPECT_FALSE(intoFolder.Commit());
    }
    EXPECT_TRUE(Exists(folder.File("folder")));
    EXPECT_EQ(2, EntriesIn(folder.Path()));

    // Nowhere to put the temporary file.
    VReplacingFile missingFolder(folder.File("no\\such\\folder\\doc.xml"));
    EXPECT_FALSE(missingFolder.IsOpen());
    // Committing a save that never opened is allowed and answers false.
    EXPECT_FALSE(missingFolder.Commit());
    EXPECT_FALSE(VFoundation::WriteReplacingFile(folder.File("no\\doc.xml"), "x", 1));
    EXPECT_FALSE(VFoundation::WriteReplacingFile("", "x", 1));
    // The byte FF occurs nowhere in UTF-8, so this name has no UTF-16 form to open.
    EXPECT_FALSE(VFoundation::WriteReplacingFile(folder.File("bad\xFF.xml"), "x", 1));
    EXPECT_EQ(2, EntriesIn(folder.Path()));
}

TEST(ReplacingFileWin32, SavingThroughALinkReplacesTheLinkedFileAndKeepsTheLink)
{
    TempFolder folder;
    ASSERT_TRUE(MakeFolder(folder.File("real")));
    ASSERT_TRUE(MakeFolder(folder.File("docs")));
    // The link's text is relative and is resolved from the link's own folder: from docs up one
    // level, then into real.
    const std::string real = folder.File("real\\doc.xml");
    ASSERT_TRUE(WriteWholeFile(real, "old"));
    const std::string link = folder.File("docs\\doc.xml");
    // Links need a privilege or developer mode on Windows; some systems
    // answer success and make none.
    if (!::CreateSymbolicLinkW(Wide(link).c_str(), L"..\\real\\doc.xml",
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        !Exists(link))
        GTEST_SKIP() << "no symbolic links here";
    ASSERT_TRUE(VFoundation::WriteReplacingFile(link, "new", 3));
    EXPECT_EQ("new", ReadWholeFile(real));
    // The attributes are those of the link itself, not of the file it leads to, so a link replaced
    // by a plain file would lack this flag.
    EXPECT_NE(0u, ::GetFileAttributesW(Wide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    // One entry in each folder: the temporary file is left neither beside the linked file nor
    // beside the link.
    EXPECT_EQ(1, EntriesIn(folder.File("real")));
    EXPECT_EQ(1, EntriesIn(folder.File("docs")));
}

// ---- reading only regular files

TEST(RegularFileReaderWin32, ReadsRegularFilesWithinTheLimit)
{
    TempFolder folder;
    const std::string bytes = OldContents();
    const std::string path = folder.File("\xC3\xA4.bin");
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    VFoundation::VRegularFileReader reader(path.c_str());
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_FALSE(reader.IsMissing());
    ASSERT_EQ(bytes.size(), reader.Length());
    std::string read(bytes.size(), '\0');
    EXPECT_TRUE(reader.ReadAll(&read[0]));
    EXPECT_TRUE(bytes == read);
    // ReadAll closes the file once it is done, so a reader serves for one read.
    EXPECT_FALSE(reader.IsOpen());

    // A file that became shorter after the open reads as a failure.
    ASSERT_TRUE(WriteWholeFile(path, "12345"));
    VFoundation::VRegularFileReader shrinking(path.c_str());
    ASSERT_TRUE(shrinking.IsOpen());
    // The write succeeds while the reader is open, so the reader does not lock others out. It
    // opened the file at 5 bytes and now finds 3, which must not pass as a full read.
    ASSERT_TRUE(WriteWholeFile(path, "123"));
    char five[5];
    EXPECT_FALSE(shrinking.ReadAll(five));
    // A failed read closes the file as well.
    EXPECT_FALSE(shrinking.IsOpen());
}

TEST(RegularFileReaderWin32, RefusesWhatIsNoRegularFileOrTooLarge)
{
    TempFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.File("five"), "12345"));
    ASSERT_TRUE(MakeFolder(folder.File("folder")));
    // The limit and one byte more, at no cost of writing.
    const std::string big = folder.File("big");
    {
        const HANDLE file = ::CreateFileW(Wide(big).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        LARGE_INTEGER length;
        // Moving the end of the file sets its length without any data being written.
        length.QuadPart = static_cast<LONGLONG>(VFoundation::kMaxDocumentBytes + 1);
        ASSERT_TRUE(::SetFilePointerEx(file, length, nullptr, FILE_BEGIN));
        ASSERT_TRUE(::SetEndOfFile(file));
        ::CloseHandle(file);
    }
    struct Case
    {
        std::string path;
        uint64_t maxBytes;
        bool opens;
        bool missing;
    };
    // The limit is inclusive: five bytes open with a limit of 5 and are refused with 4. A path
    // counts as missing only when nothing is there, in an existing folder or not; a folder, the
    // NUL device, an empty path and a file that is too large are refused without being called
    // missing.
    const Case kCases[] = {
        {folder.File("five"), 5, true, false},
        {folder.File("five"), 4, false, false},
        {big, VFoundation::kMaxDocumentBytes, false, false},
        {big, VFoundation::kMaxDocumentBytes + 1, true, false},
        {folder.File("folder"), VFoundation::kMaxDocumentBytes, false, false},
        {folder.File("missing"), VFoundation::kMaxDocumentBytes, false, true},
        {folder.File("no folder\\missing"), VFoundation::kMaxDocumentBytes, false, true},
        {"NUL", VFoundation::kMaxDocumentBytes, false, false},
        {"", VFoundation::kMaxDocumentBytes, false, false},
    };
    for (const Case& c : kCases) {
        VFoundation::VRegularFileReader reader(c.path.c_str(), c.maxBytes);
        EXPECT_EQ(c.opens, reader.IsOpen()) << c.path << " " << c.maxBytes;
        EXPECT_EQ(c.missing, reader.IsMissing()) << c.path;
    }
    VFoundation::VRegularFileReader none(nullptr);
    EXPECT_FALSE(none.IsOpen());
}

TEST(RegularFileReaderWin32, ANamedPipeIsRefusedAtOnce)
{
    wchar_t name[64];
    // The process id keeps test runs at the same time from meeting on one pipe name.
    std::swprintf(name, 64, L"\\\\.\\pipe\\brontel-reader-%lu", ::GetCurrentProcessId());
    // The server only writes and this test never sends anything, so a reader that opened the pipe
    // and read from it would block.
    const HANDLE server = ::CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                             0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, server);
    const std::string path = win32filetest::Narrow(name);
    // Runs on a thread of its own so that a blocked reader can be noticed from here.
    std::future<bool> opened = std::async(std::launch::async, [&path] {
        VFoundation::VRegularFileReader reader(path.c_str());
        char byte;
        return reader.IsOpen() && reader.ReadAll(&byte);
    });
    // Only a guard against a hang: the reader must never wait for the writer.
    const bool done = opened.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    EXPECT_TRUE(done);
    // Disconnecting makes a blocked read fail. Without it the get below would wait for the
    // reader's thread forever.
    if (!done)
        ::DisconnectNamedPipe(server);
    EXPECT_FALSE(opened.get());
    ::CloseHandle(server);
}

} // namespace

} // namespace ReplacingFileTests_
