/*
 * These tests check what the library reports about its host: byte order, processor features,
 * system names, standard folders, and the location of the running module. Expected values come
 * from an independent source where there is one, such as the Windows API or the compiler's
 * built-ins. The folder tests replace the system's shell with a fake that is installed while it
 * lives, so each fallback can be forced without touching the disk. Text is compared as UTF-8
 * bytes, with wide strings converted first.
 */
#include "VFoundation/VException.h"
#include "VFoundation/VHostInfo.h"
#include "VFoundation/VModuleLocation.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace HostArchitectureTests_ {

namespace {

// A shell that names the folders the test gives it and fails the others.
class FakeShell : public VHostArchitecture::IShellFolders
{
public:
    // The object installs itself, so a test may fill in the fields afterwards, as long as it does
    // so before the first query. The destructor clears the pointer, which would otherwise dangle
    // into later tests.
    FakeShell() { VHostArchitecture::SetShellFolders(this); }
    ~FakeShell() override { VHostArchitecture::SetShellFolders(nullptr); }

    long ShellFolderPath(int csidl, wchar_t* path) override
    {
        // The first entry with a matching id wins. For names shorter than the limit, wcsncpy fills
        // the remainder with zeros, which also terminates the path.
        for (const auto& folder : folders) {
            if (folder.first == csidl) {
                wcsncpy(path, folder.second.c_str(), kPathCapacity - 1);
                return S_OK;
            }
        }
        return E_FAIL;
    }
    // Follows the GetWindowsDirectoryW convention: the result is the length without the
    // terminator, and zero means failure.
    unsigned WindowsFolderPath(wchar_t* path, unsigned capacity) override
    {
        if (windowsFolder.empty())
            return 0;
        wcsncpy(path, windowsFolder.c_str(), capacity - 1);
        return static_cast<unsigned>(windowsFolder.size());
    }
    // Looks only in the set given by the test, by exact bytes: a path differing in case or by a
    // trailing backslash does not exist.
    bool DirectoryExists(const VString& path) override { return existing.count(path.Buffer()) != 0; }

    std::vector<std::pair<int, std::wstring>> folders;
    std::wstring windowsFolder;
    std::set<std::string> existing;
};

// The folder, or "throws: " and the exception's text; an exception other than
// id 0, no source, stage -1 shows as such.
std::string Outcome(const std::function<VString()>& query)
{
    try {
        return query().Buffer();
    } catch (const VException& exception) {
        // Checked ahead of the text, so an exception with the right message but another code,
        // source or stage still fails the comparison.
        if (exception.Code() != 0 || exception.Source() != nullptr || exception.Stage() != -1)
            return "throws a different exception";
        return std::string("throws: ") + exception.DescriptionText().Buffer();
    }
}

const wchar_t* const kProfile = L"C:\\users\\Zo\u00EB";
// The same folder as kProfile with its last letter, U+00EB, written out as the two UTF-8 bytes C3
// AB, so the expectation does not depend on the library's own conversion.
const char* const kProfileUTF8 = "C:\\users\\Zo\xC3\xAB";

std::string WideToUTF8(const std::wstring& text)
{
    VString result;
    VString::VStringFromUTF16(text.c_str(), result);
    return result.Buffer();
}

} // namespace

TEST(HostByteOrder, IsLittleEndianOnX8664)
{
    EXPECT_FALSE(VHostArchitecture::IsHostBigEndian());
    EXPECT_TRUE(VHostArchitecture::IsHostLittleEndian());
}

// Each swap reverses exactly its own bytes and leaves the ones around them.
TEST(HostByteOrder, SwapsReverseTheirBytesInPlace)
{
    struct Case
    {
        const char* name;
        int width;
        void (*swap)(uint8_t*);
    };
    const Case cases[] = {
        {"Swap2Bytes", 2, &VHostArchitecture::Swap2Bytes},
        {"Swap4Bytes", 4, &VHostArchitecture::Swap4Bytes},
        {"Swap8Bytes", 8, &VHostArchitecture::Swap8Bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes 1 to 8 sit between two guards, and the swap starts at the 1. With width 4 the
        // result must be 4 3 2 1 5 6 7 8, with AA and BB untouched.
        uint8_t bytes[10] = {0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 0xBB};
        c.swap(bytes + 1);
        EXPECT_EQ(0xAA, bytes[0]);
        for (int i = 0; i < 8; ++i) {
            const int want = i < c.width ? c.width - i : i + 1;
            EXPECT_EQ(want, bytes[1 + i]) << "byte " << i;
        }
        EXPECT_EQ(0xBB, bytes[9]);
    }
    // On this little-endian host the conversion has to reverse the bytes; a function that returned
    // its argument would fail both lines.
    EXPECT_EQ(0x04030201u, VHostArchitecture::SwapBigEndianDWORDToHost(0x01020304u));
    EXPECT_EQ(0x0000FF00u, VHostArchitecture::SwapBigEndianDWORDToHost(0x00FF0000u));
}

// The compiler's own processor detection is the independent witness.
TEST(HostProcessor, FlagsAgreeWithTheCompilersDetection)
{
    // Both sides are initialised before their flags are read: the library's here, the compiler's
    // by the next call.
    VHostArchitecture::VCPUInfo::InitializeClass();
    __builtin_cpu_init();
    // A floating-point unit and SSE2 belong to every x86-64 processor, so these two are required
    // outright and not merely compared.
    EXPECT_TRUE(VHostArchitecture::VCPUInfo::ms_bHasFPU);
    EXPECT_TRUE(VHostArchitecture::VCPUInfo::ms_bHasSSE2);
    EXPECT_EQ(__builtin_cpu_supports("mmx") != 0, VHostArchitecture::VCPUInfo::ms_bHasMMX);
    EXPECT_EQ(__builtin_cpu_supports("sse") != 0, VHostArchitecture::VCPUInfo::ms_bHasSSE);
    EXPECT_EQ(__builtin_cpu_supports("sse2") != 0, VHostArchitecture::VCPUInfo::ms_bHasSSE2);
    EXPECT_EQ(__builtin_cpu_supports("sse3") != 0, VHostArchitecture::VCPUInfo::ms_bHasSSE3);
    EXPECT_EQ(__builtin_cpu_supports("ssse3") != 0, VHostArchitecture::VCPUInfo::ms_bHasSSE3_Supp);
}

TEST(HostSystem, ReportsAPositiveMajorVersion)
{
    EXPECT_GT(VHostArchitecture::GetOSMajorVersion(), 0);
}

// The names are cut to the buffer, cleared first; no buffer, no change.
TEST(HostSystem, NamesAreTheSystemsCutToTheBuffer)
{
    wchar_t wide[256] = {0};
    DWORD length = 256;
    ASSERT_TRUE(::GetUserNameW(wide, &length));
    const std::string user = WideToUTF8(wide);
    // The call above overwrote the length with the number of characters it stored, so the full
    // capacity is set again.
    length = 256;
    ASSERT_TRUE(::GetComputerNameW(wide, &length));
    const std::string host = WideToUTF8(wide);
    // With at least two bytes in each name, size 2 is certain to cut: it leaves room for one byte
    // and the terminator.
    ASSERT_GE(user.size(), 2u);
    ASSERT_GE(host.size(), 2u);

    const struct
    {
        const char* name;
        void (*query)(char*, uint32_t);
        const std::string& expected;
    } queries[] = {{"UserName", &VHostArchitecture::UserName, user}, {"HostName", &VHostArchitecture::HostName, host}};
    for (const auto& q : queries) {
        for (const uint32_t size : {0u, 1u, 2u, 3u, 200u}) {
            SCOPED_TRACE(::testing::Message() << q.name << " size " << size);
            // One byte more than the largest size tried, so that buffer[size] is always a valid
            // guard byte.
            char buffer[201];
            std::memset(buffer, '#', sizeof(buffer));
            q.query(buffer, size);
            if (size == 0) {
                EXPECT_EQ('#', buffer[0]);
                continue;
            }
            EXPECT_EQ(q.expected.substr(0, size - 1), std::string(buffer));
            // Everything from the terminator to the end of the given size must be zero, which
            // shows that the whole buffer was cleared and not just terminated.
            for (uint32_t i = static_cast<uint32_t>(std::strlen(buffer)); i < size; ++i)
                EXPECT_EQ(0, buffer[i]) << "byte " << i;
            EXPECT_EQ('#', buffer[size]);
        }
    }
    // Passes simply by returning; there is no output to compare.
    VHostArchitecture::UserName(nullptr, 10);

    VHostArchitecture::SHostFacts facts;
    VHostArchitecture::GetHostFacts(facts);
    EXPECT_EQ(host, facts.hostName.Buffer());
    EXPECT_EQ(user, facts.userName.Buffer());
    EXPECT_STREQ("Windows", facts.operatingSystem.Buffer());
    EXPECT_EQ(VHostArchitecture::GetOSMajorVersion(), facts.systemMajorVersion);
    EXPECT_GT(facts.processorCount, 0);
    EXPECT_GT(facts.physicalMemoryMegabytes, 0u);
}

// Every folder query with the shell answering, failing, and the fallback
// folder present or not.
TEST(HostFolders, FollowTheShellThenTheFallbacksThenThrow)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, std::wstring>> folders;
        std::wstring windowsFolder;
        std::set<std::string> existing;
        VString (*query)();
        std::string expected;
    };
    const std::string profileDocuments = std::string(kProfileUTF8) + "\\My Documents";
    // Some rows supply a tempting wrong answer. In "documents" the fallback folder exists too, yet
    // the shell's D:\Docs must win, although it is not in the existing set. "documents missing"
    // has the profile folder but not My Documents inside it. "os folder missing" offers
    // CSIDL_WINDOWS, which must be ignored, because the folder comes from WindowsFolderPath alone.
    const std::vector<Case> cases = {
        {"home", {{CSIDL_PROFILE, kProfile}}, L"", {}, &VHostArchitecture::GetUserHomeDirectory, kProfileUTF8},
        {"home without profile", {}, L"", {}, &VHostArchitecture::GetUserHomeDirectory,
         "throws: Failed to get user profile directory."},
        {"profile", {{CSIDL_PROFILE, kProfile}}, L"", {}, &VHostArchitecture::GetUserProfileDirectory, kProfileUTF8},
        {"profile without profile", {}, L"", {}, &VHostArchitecture::GetUserProfileDirectory,
         "throws: Failed to get user profile directory. This is a major error and we cannot continue"},
        {"documents", {{CSIDL_PERSONAL, L"D:\\Docs"}, {CSIDL_PROFILE, kProfile}}, L"", {profileDocuments},
         &VHostArchitecture::GetUserDocumentsFolder, "D:\\Docs"},
        {"documents from the profile", {{CSIDL_PROFILE, kProfile}}, L"", {profileDocuments},
         &VHostArchitecture::GetUserDocumentsFolder, profileDocuments},
        {"documents missing", {{CSIDL_PROFILE, kProfile}}, L"", {kProfileUTF8},
         &VHostArchitecture::GetUserDocumentsFolder, "throws: Failed to get the User documents folder"},
        {"documents without profile", {}, L"", {}, &VHostArchitecture::GetUserDocumentsFolder,
         "throws: Failed to get user profile directory."},
        {"program files", {{CSIDL_PROGRAM_FILES, L"E:\\Programs"}}, L"", {"C:\\Program Files"},
         &VHostArchitecture::GetProgramFilesFolder, "E:\\Programs"},
        {"program files fallback", {}, L"", {"C:\\Program Files"}, &VHostArchitecture::GetProgramFilesFolder,
         "C:\\Program Files"},
        {"program files missing", {}, L"", {}, &VHostArchitecture::GetProgramFilesFolder,
         "throws: Failed to get the Program files folder"},
        {"os folder", {}, L"C:\\windows", {}, &VHostArchitecture::GetOSFolder, "C:\\windows"},
        {"os folder missing", {{CSIDL_WINDOWS, L"C:\\windows"}}, L"", {}, &VHostArchitecture::GetOSFolder,
         "throws: Failed to get OS folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new shell for each row, so no folder leaks from one case into the next.
        FakeShell shell;
        shell.folders = c.folders;
        shell.windowsFolder = c.windowsFolder;
        shell.existing = c.existing;
        EXPECT_EQ(c.expected, Outcome(c.query));
    }
}

TEST(HostFolders, TheSystemShellNamesFoldersThatExist)
{
    wchar_t windows[MAX_PATH + 1] = {0};
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    EXPECT_EQ(WideToUTF8(windows), VHostArchitecture::GetOSFolder().Buffer());
    const VString queries[] = {VHostArchitecture::GetUserHomeDirectory(), VHostArchitecture::GetUserDocumentsFolder(),
                               VHostArchitecture::GetProgramFilesFolder()};
    for (const VString& folder : queries) {
        SCOPED_TRACE(folder.Buffer());
        const DWORD attributes = ::GetFileAttributesW(folder.GetUTF16String());
        // Must stop the test here: INVALID_FILE_ATTRIBUTES has all bits set, so a missing folder
        // would pass the directory check below.
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
        EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
}

TEST(HostModule, ThisModuleIsTheTestProgram)
{
    const std::string path = VFoundation::ThisModulePath().Buffer();
    // The leading backslash makes the whole file name match, not just the end of a longer one.
    const std::string name = "\\VFoundationWin32Tests.exe";
    // Guards the subtraction below, which would wrap around for a path shorter than the name.
    ASSERT_GT(path.size(), name.size());
    EXPECT_EQ(name, path.substr(path.size() - name.size()));
    wchar_t program[MAX_PATH + 1] = {0};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    EXPECT_EQ(WideToUTF8(program), path);
}

// The variable counts only as an absolute path; otherwise the module's folder.
TEST(HostModule, ApplicationSupportFolderComesFromTheVariableOrBesideTheModule)
{
    std::string beside = VFoundation::ThisModulePath().Buffer();
    // Cuts at the last backslash, so the expected folder has no trailing separator.
    beside.erase(beside.rfind('\\'));
    const std::wstring variable = L"NIMVAR_SYSTEM_APPLICATION_SUPPORT";
    const struct
    {
        const wchar_t* value;
        std::string expected;
    } cases[] = {
        {nullptr, beside},
        {L"D:\\Factory\u00E9", "D:\\Factory\xC3\xA9"},
        {L"\\\\server\\share\\Factory", "\\\\server\\share\\Factory"},
        {L"relative\\Factory", beside},
        {L"\\rooted-without-drive", beside},
    };
    // An empty value removes the variable on Windows, so the null row runs with it unset, and the
    // call after the loop leaves it unset for later tests.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ::_wputenv_s(variable.c_str(), c.value != nullptr ? c.value : L"");
        EXPECT_EQ(c.expected, VFoundation::SystemApplicationSupportFolder().Buffer());
    }
    ::_wputenv_s(variable.c_str(), L"");
}

} // namespace HostArchitectureTests_
