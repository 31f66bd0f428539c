// The module globals on Windows: the names and folders taken from the
// library's module handle (a copy of a system library loaded under the
// plug-in's file names), the module version, the host executable's version
// texts (copies of this program with a version block, run as children), and
// the small utilities.

#include "ChildRunWin32.h"
#include "TraceFixture.h"

#include "application/VApplication.h"

#include "VFoundation/VHostInfo.h"

#include <gtest/gtest.h>

#include <sddl.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Shut-down and the other tests' resets of the module globals.
namespace VApplication {
// Declared by hand here, so the signatures must match the library's definitions or the program
// does not link.
void UninitGlobalStringTable();
void ForgetModuleBundleRef();
void ForgetModuleInstance();
} // namespace VApplication

namespace ModuleGlobalsTests_ {

using namespace VApplication;
using win32filetest::Exists;
using win32filetest::MakeFolder;
using win32filetest::Narrow;
using win32filetest::TempFolder;
using win32filetest::Wide;

namespace {

// Carries the report file's path from the parent test to its child process: RunReport sets it, the
// two child cases read it.
const char* const kReportVariable = "BRONTEL_MODULE_GLOBALS_REPORT";

// The text is copied into a std::string, so a result stays valid after the table it came from is
// freed.
std::string Slot(int slot)
{
    return GetModuleString(slot).Buffer();
}

std::string ThisProgram()
{
    // 32768 characters is about the longest path Windows supports, so a deep folder does not cut
    // the program's name short.
    wchar_t path[32768] = {0};
    return ::GetModuleFileNameW(nullptr, path, 32768) > 0 ? Narrow(path) : std::string();
}

std::string SystemLibrary(const char* name)
{
    wchar_t folder[MAX_PATH + 1] = {0};
    ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    return Narrow(folder) + "\\" + name;
}

// The shell answers the folders it is given, and finds folders only below
// its root (no "C:\Program Files" to fall back on).
class FakeShell : public VHostArchitecture::IShellFolders
{
public:
    // The object installs itself and its destructor puts nullptr back, so the library never keeps
    // a pointer to a dead fake. As a fixture member it is in place before SetUp runs.
    FakeShell() { VHostArchitecture::SetShellFolders(this); }
    ~FakeShell() override { VHostArchitecture::SetShellFolders(nullptr); }

    long ShellFolderPath(int csidl, wchar_t* path) override
    {
        const auto found = folders.find(csidl);
        // An id missing from the map is how a test plays a system that cannot name a folder;
        // clearing the map makes each lookup fail.
        if (found == folders.end())
            return E_FAIL;
        std::wcsncpy(path, Wide(found->second).c_str(), kPathCapacity - 1);
        return S_OK;
    }
    unsigned WindowsFolderPath(wchar_t*, unsigned) override { return 0; }
    bool DirectoryExists(const VString& path) override
    {
        // Both conditions count: the path must begin with the root and must exist on disk, which
        // is why SetUp really creates its two folders.
        return std::string(path.Buffer()).compare(0, root.size(), root) == 0 && Exists(path.Buffer());
    }

    std::map<int, std::string> folders;
    std::string root;
};

// A system library copied under a plug-in's file name and loaded.
class LoadedCopy
{
public:
    // The library is loaded only if the copy succeeded. Either failure leaves Module() null
    // instead of throwing, so each user has to check it before going on.
    LoadedCopy(const std::string& folder, const std::string& fileName) : m_path(folder + "\\" + fileName)
    {
        if (::CopyFileW(Wide(SystemLibrary("version.dll")).c_str(), Wide(m_path).c_str(), FALSE))
            m_module = ::LoadLibraryW(Wide(m_path).c_str());
    }
    // The copy has to be unloaded before the temporary folder is removed, because Windows does not
    // delete the file of a loaded library. Tests therefore hold it as a local, which dies before
    // the fixture's m_temp.
    ~LoadedCopy()
    {
        if (m_module != nullptr)
            ::FreeLibrary(m_module);
    }
    // Two copies would free the same module handle twice.
    LoadedCopy(const LoadedCopy&) = delete;
    LoadedCopy& operator=(const LoadedCopy&) = delete;

    HMODULE Module() const { return m_module; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    HMODULE m_module = nullptr;
};

// Each test starts and ends with an empty table, no module and no version,
// the shell's folders inside a folder of its own.
class ModuleGlobals : public win32apptest::TraceFixture
{
protected:
    void SetUp() override
    {
        TraceFixture::SetUp();
        Reset();
        m_programs = m_temp.File("Programs");
        m_appData = m_temp.File("AppData");
        ASSERT_TRUE(MakeFolder(m_programs));
        ASSERT_TRUE(MakeFolder(m_appData));
        m_shell.folders[CSIDL_PROGRAM_FILES] = m_programs;
        m_shell.folders[CSIDL_APPDATA] = m_appData;
        // Set last, once both folders exist below it; from here on DirectoryExists denies whatever
        // lies outside the test's own folder.
        m_shell.root = m_temp.Path();
    }
    void TearDown() override
    {
        Reset();
        // The version test begins by expecting 0, so each test leaves the numbers at zero.
        SetModuleVersion(0, 0, 0, 0);
        TraceFixture::TearDown();
    }
    static void Reset()
    {
        // The module is forgotten before the table is freed, because a table started while a
        // module is set takes its path from that module again.
        ForgetModuleBundleRef();
        ForgetModuleInstance();
        UninitGlobalStringTable();
    }

    // Members are destroyed in reverse order: the fake shell is uninstalled before the temporary
    // folder that its answers point into goes away.
    TempFolder m_temp;
    FakeShell m_shell;
    std::string m_programs;
    std::string m_appData;
};

TEST_F(ModuleGlobals, TheLibrarysFileNamesTheModuleAndItsFolders)
{
    struct Case
    {
        const char* folder;
        const char* fileName;
        const char* module;
    };
    const Case cases[] = {
        {"Plug-ins", "Brontel_64.dll", "Brontel"},
        // Cut at the first "_64".
        {"Plug-ins", "My_64_Drums.dll", "My"},
        // Else at the last full stop.
        {"Plug-ins", "Drums.Pro.dll", "Drums.Pro"},
        {"Plug-ins", "Brontel.dll", "Brontel"},
        {"Plüg-ins été \xe2\x98\x83 \xe6\x97\xa5\xe6\x9c\xac", "Brontel_64.dll", "Brontel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "\\" + c.fileName);
        // Each case needs a fresh table and no module, or names from the case before could pass
        // for its own.
        Reset();
        const std::string folder = m_temp.File(c.folder);
        MakeFolder(folder);
        const LoadedCopy library(folder, c.fileName);
        ASSERT_NE(nullptr, library.Module());
        SetModuleInstance(library.Module());
        const std::string module = c.module;
        EXPECT_EQ(library.Module(), GetModuleInstance());
        EXPECT_EQ(module, Slot(kModuleNameString));
        // No test code sets a manufacturer here, so this is the one the library supplies by
        // itself.
        EXPECT_EQ("Orvandel", Slot(kManufacturerNameString));
        // This string joins its parts with a forward slash, while the folders below use
        // backslashes.
        EXPECT_EQ("Orvandel/" + module, Slot(kManufacturerAndModuleString));
        EXPECT_EQ(c.fileName, Slot(kApplicationFilenameString));
        EXPECT_EQ(library.Path(), Slot(kApplicationPathString));
        EXPECT_EQ(library.Path(), GetModuleFilePath().Buffer());
        EXPECT_EQ(m_programs + "\\Orvandel\\" + module, Slot(kProgramFolderString));
        EXPECT_EQ(m_appData + "\\Orvandel\\" + module, Slot(kUserApplicationSupportString));
        // SetUp creates only AppData, so the two levels below it must have been made by the
        // library when it took the module.
        EXPECT_TRUE(Exists(Slot(kUserApplicationSupportString)));
        // Dropped while the library is still loaded; its destructor frees the handle at the end of
        // this pass.
        ForgetModuleInstance();
    }
}

TEST_F(ModuleGlobals, AFreshTableTakesTheLibrarysPathAgain)
{
    const LoadedCopy library(m_temp.Path(), "Brontel_64.dll");
    ASSERT_NE(nullptr, library.Module());
    SetModuleInstance(library.Module());
    // This frees the strings but keeps the module instance. The next call starts a new table,
    // which has to get path and file name from that instance, as SetModuleAndManufacturer is given
    // neither.
    UninitGlobalStringTable();
    SetModuleAndManufacturer("Brontel", "Orvandel");
    EXPECT_EQ(library.Path(), Slot(kApplicationPathString));
    EXPECT_EQ("Brontel_64.dll", Slot(kApplicationFilenameString));
}

TEST_F(ModuleGlobals, FoldersTheSystemCannotNameStayEmpty)
{
    const LoadedCopy library(m_temp.Path(), "Brontel_64.dll");
    ASSERT_NE(nullptr, library.Module());
    // This must come before SetModuleInstance, which would otherwise find the folders from SetUp.
    // The module's names come from its file name and do not need the shell, so they are still
    // expected.
    m_shell.folders.clear();
    EXPECT_NO_THROW(SetModuleInstance(library.Module()));
    EXPECT_EQ("Brontel", Slot(kModuleNameString));
    EXPECT_EQ("Orvandel/Brontel", Slot(kManufacturerAndModuleString));
    EXPECT_EQ("", Slot(kProgramFolderString));
    EXPECT_EQ("", Slot(kUserApplicationSupportString));
}

TEST_F(ModuleGlobals, TheVersionKeepsSevenAndEightBitParts)
{
    EXPECT_EQ(0, GetModuleVersionMajorMinorRevision());
    struct Case
    {
        int major, minor, revision, build;
        int32_t majorMinorRevision;
        int32_t majorMinor;
        const char* text;
    };
    // The major part keeps 7 bits and the others 8: 200 becomes 200 - 128 = 72, 256 becomes 0, 300
    // becomes 44 and -1 becomes 255. The first number is major * 1000000 + minor * 1000 +
    // revision, so 72, 2, 3 gives 72002003. The second is major * 100 + minor, where a minor above
    // 99 runs into the major's digits: 127 * 100 + 255 = 12955.
    const Case cases[] = {
        {1, 2, 3, 4, 1002003, 102, "1.2.3.4"},
        {200, 2, 3, 4, 72002003, 7202, "72.2.3.4"},
        {127, 255, 255, 255, 127255255, 12955, "127.255.255.255"},
        {128, 256, 300, -1, 44, 0, "0.0.44.255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetModuleVersion(c.major, c.minor, c.revision, c.build);
        EXPECT_EQ(c.majorMinorRevision, GetModuleVersionMajorMinorRevision());
        EXPECT_EQ(c.majorMinor, GetModuleVersionMajorMinor());
        EXPECT_EQ(c.text, Slot(kModuleVersionString));
        EXPECT_STREQ(c.text, GetModuleVersionString().Buffer());
    }
    // The text can be replaced on its own, without the four-part form that SetModuleVersion
    // produces.
    SetModuleVersionString("9.8");
    EXPECT_STREQ("9.8", GetModuleVersionString().Buffer());
}

TEST_F(ModuleGlobals, EscapeForURLKeepsOnlyThePlainBytes)
{
    // Escaping works byte by byte with upper-case hex digits, so the two UTF-8 bytes of an
    // accented letter give two escapes. The pair holding a zero byte is built with an explicit
    // length, since a plain literal would end at that byte.
    const std::pair<std::string, std::string> cases[] = {
        {"a b/\xc3\xa9:", "a%20b/%C3%A9:"},
        {"AZaz09-._/:", "AZaz09-._/:"},
        {"", ""},
        {"%?&#+~\\", "%25%3F%26%23%2B%7E%5C"},
        {std::string("a\0b", 3), "a%00b"},
        {"\xff\x7f", "%FF%7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        // The length is passed separately, which lets the zero byte through as "%00". The result
        // is a new array that the caller must release with delete[].
        char* escaped = EscapeForURL(c.first.data(), c.first.size());
        EXPECT_EQ(c.second, escaped);
        delete[] escaped;
    }
}

TEST_F(ModuleGlobals, ExtractModuleIconFindsIconsOnlyWhereThereAreSome)
{
    // The returned pointer is an icon handle owned by the caller, hence the DestroyIcon below.
    void* icon = ExtractModuleIcon(VString(SystemLibrary("shell32.dll").c_str()), 0);
    EXPECT_NE(nullptr, icon);
    if (icon != nullptr)
        ::DestroyIcon(static_cast<HICON>(icon));

    const std::string text = m_temp.File("notes.txt");
    ASSERT_TRUE(win32filetest::WriteWholeFile(text, "no icons here"));
    const std::string absent = m_temp.File("absent.dll");
    // Three different reasons for having no icon, namely a file that is no module, a missing file
    // and a program without icons, must all give a plain null.
    for (const std::string& path : {text, absent, ThisProgram()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(nullptr, ExtractModuleIcon(VString(path.c_str()), 0));
    }
}

// ---- the host executable

// A version block, as a resource compiler writes it: nodes of length, value
// length, type and key, each part aligned to 4 bytes.
class VersionBlockWriter
{
public:
    // The strings of the English Unicode table; with or without the
    // translation table that names it.
    std::vector<BYTE> Block(const std::vector<std::pair<std::wstring, std::wstring>>& strings, bool translation)
    {
        // Starting from an empty buffer lets one writer build several blocks.
        m_bytes.clear();
        VS_FIXEDFILEINFO fixed = {};
        fixed.dwSignature = 0xFEEF04BD;
        fixed.dwStrucVersion = 0x10000;
        // Begin returns the node's offset and End later fills in its length. Nodes nest by being
        // opened and closed like brackets: the root holds the string part, which holds the table,
        // which holds the strings.
        const size_t root = Begin(L"VS_VERSION_INFO", sizeof(fixed), 0);
        Raw(&fixed, sizeof(fixed));
        const size_t files = Begin(L"StringFileInfo", 0, 1);
        const size_t table = Begin(L"040904b0", 0, 1);
        for (const auto& entry : strings) {
            // The value length of a text node counts characters with the terminator, not bytes:
            // "3.0" is given as 4, while Raw writes 8 bytes.
            const size_t node = Begin(entry.first.c_str(), static_cast<WORD>(entry.second.size() + 1), 1);
            Raw(entry.second.c_str(), (entry.second.size() + 1) * sizeof(wchar_t));
            End(node);
        }
        // Inner nodes are closed first. An End measures up to the current end of the buffer, so
        // closing a node too early would leave its later children out.
        End(table);
        End(files);
        if (translation) {
            const size_t variables = Begin(L"VarFileInfo", 0, 1);
            const size_t pair = Begin(L"Translation", 4, 0);
            // These two words spell the table's key, 0409 followed by 04b0. A reader builds the
            // key from them, so both places must change together.
            const WORD languageAndCodePage[2] = {0x0409, 0x04b0};
            Raw(languageAndCodePage, sizeof(languageAndCodePage));
            End(pair);
            End(variables);
        }
        End(root);
        return m_bytes;
    }

private:
    void Align()
    {
        // For example, the 6-byte header and the 24 bytes of "Translation" with its terminator
        // make 30, so two zero bytes follow and the value starts at 32.
        while (m_bytes.size() % 4 != 0)
            m_bytes.push_back(0);
    }
    void Raw(const void* data, size_t size)
    {
        const BYTE* bytes = static_cast<const BYTE*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    size_t Begin(const wchar_t* key, WORD valueLength, WORD type)
    {
        // Padding goes in before the offset is taken, so it counts towards the parent's length but
        // not towards that of this node or the closed one before it.
        Align();
        const size_t at = m_bytes.size();
        // The length is unknown until the children are written, so a zero holds its place.
        const WORD header[3] = {0, valueLength, type};
        Raw(header, sizeof(header));
        Raw(key, (std::wcslen(key) + 1) * sizeof(wchar_t));
        Align();
        // An offset rather than a pointer, because the vector may move its bytes as it grows.
        return at;
    }
    void End(size_t at)
    {
        // Lengths are 16-bit fields, so a block has to stay below 64 KB. Padding added after this
        // point is not part of the node.
        const WORD length = static_cast<WORD>(m_bytes.size() - at);
        std::memcpy(&m_bytes[at], &length, sizeof(length));
    }

    std::vector<BYTE> m_bytes;
};

// A copy of this program carrying the block in place of its resources (the
// threads' runtime brings a block of its own); an empty block leaves it with
// none.
bool CopyWithVersionBlock(const std::string& path, const std::vector<BYTE>& block)
{
    if (!::CopyFileW(Wide(ThisProgram()).c_str(), Wide(path).c_str(), FALSE))
        return false;
    // TRUE drops the resources the copy already has, so only what is added below remains.
    const HANDLE update = ::BeginUpdateResourceW(Wide(path).c_str(), TRUE);
    if (update == nullptr)
        return false;
    // Without a block, other data keeps a resource section (Wine leaves an
    // emptied one as it was).
    const BYTE other[4] = {1, 2, 3, 4};
    const bool updated =
        ::UpdateResourceW(update, block.empty() ? MAKEINTRESOURCEW(10) : MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1),
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                          const_cast<BYTE*>(block.empty() ? other : block.data()),
                          block.empty() ? sizeof(other) : static_cast<DWORD>(block.size())) != 0;
    // EndUpdateResourceW runs in either case, as it also closes the handle. After a failed update
    // its second argument is true, which discards the changes, and the result is false even if the
    // call succeeds.
    return ::EndUpdateResourceW(update, !updated) != 0 && updated;
}

// What the program at that path reports in its child case (written to the
// report file); "<failed>" when it did not run.
std::string RunReport(const std::string& program, const char* childCase, const std::string& report)
{
    ::DeleteFileW(Wide(report).c_str());
    // The previous report is deleted by now, so a child that ends without writing one cannot pass
    // with the text of an earlier run.
    const win32apptest::ChildRun run = win32apptest::RunChildCase(
        program, std::string("ModuleGlobalsChild.DISABLED_") + childCase, Wide(kReportVariable), Wide(report), 120000);
    // Only finishing is checked, not the exit code: a child whose assertion fails writes no
    // matching report, and the caller's comparison shows it.
    return run.finished ? win32filetest::ReadWholeFile(report) : "<failed>";
}

// The user's SID as text, found by the account's name.
std::wstring UserSidByName()
{
    wchar_t user[256] = {0};
    DWORD userLength = 256;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(sid);
    wchar_t domain[256] = {0};
    DWORD domainLength = 256;
    SID_NAME_USE use;
    wchar_t* text = nullptr;
    // The calls depend on each other from left to right, and the first failure skips the rest. The
    // text is allocated only by the last one, so the early return has nothing to free.
    if (!::GetUserNameW(user, &userLength) ||
        !::LookupAccountNameW(nullptr, user, sid, &sidSize, domain, &domainLength, &use) ||
        !::ConvertSidToStringSidW(sid, &text))
        return std::wstring();
    // Copied before LocalFree releases the system's buffer.
    const std::wstring result = text;
    ::LocalFree(text);
    return result;
}

TEST_F(ModuleGlobals, TheHostIsNamedByItsDescriptionElseByItsFileName)
{
    struct Case
    {
        const char* executable;
        std::vector<std::pair<std::wstring, std::wstring>> strings;
        bool block;
        bool translation;
        const char* report;
    };
    // A report has one line each for the name, the product version and the file version, and a
    // missing text leaves its line empty. The fallback name loses only its last extension, so
    // "Drum Host.v2.exe" gives "Drum Host.v2".
    const Case cases[] = {
        {"Host.exe",
         {{L"FileDescription", L"Test Host"}, {L"ProductVersion", L"2.5 \u03b2"}, {L"FileVersion", L"2.5.0.1"}},
         true,
         true,
         "Test Host\n2.5 \xce\xb2\n2.5.0.1\n"},
        {"Drum Host.v2.exe", {{L"ProductVersion", L"3.0"}}, true, true, "Drum Host.v2\n3.0\n\n"},
        // Without the translation table the strings are not looked at.
        {"Untranslated.exe", {{L"FileDescription", L"Test Host"}, {L"FileVersion", L"1.0"}}, true, false,
         "Untranslated\n\n\n"},
        {"Plain Host.exe", {}, false, false, "Plain Host\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        const std::string program = m_temp.File(c.executable);
        // An empty vector tells CopyWithVersionBlock to leave the program without a version block.
        const std::vector<BYTE> block =
            c.block ? VersionBlockWriter().Block(c.strings, c.translation) : std::vector<BYTE>();
        ASSERT_TRUE(CopyWithVersionBlock(program, block));
        EXPECT_EQ(c.report, RunReport(program, "ReportHostTexts", m_temp.File("report.txt")));
    }
}

TEST_F(ModuleGlobals, AnInstanceIsFirstUnlessItsUsersMutexForTheFileNameExists)
{
    // The file name is part of the mutex name created below, so the two must stay the same.
    const std::string program = m_temp.File("Single Host.exe");
    ASSERT_TRUE(::CopyFileW(Wide(ThisProgram()).c_str(), Wide(program).c_str(), FALSE));
    const std::wstring sid = UserSidByName();
    ASSERT_FALSE(sid.empty());
    const std::string report = m_temp.File("report.txt");
    EXPECT_EQ("first first\n", RunReport(program, "ReportFirstInstance", report));

    // As if an instance of the same file name were running.
    const HANDLE held = ::CreateMutexW(nullptr, TRUE, (L"Local\\" + sid + L"_Single Host.exe").c_str());
    // The mutex exists as long as a handle to it is open, so it has to be held across the next
    // child run.
    ASSERT_NE(nullptr, held);
    EXPECT_EQ("not-first not-first\n", RunReport(program, "ReportFirstInstance", report));
    ::CloseHandle(held);
    // Closing the last handle removed the mutex, so the same program counts as first again.
    EXPECT_EQ("first first\n", RunReport(program, "ReportFirstInstance", report));
}

// Run only as children of the tests above.
TEST(ModuleGlobalsChild, DISABLED_ReportHostTexts)
{
    wchar_t report[32768] = {0};
    // The length is 0 when the variable is not set, so the case fails at once if it is started by
    // hand without a parent.
    ASSERT_GT(::GetEnvironmentVariableW(Wide(kReportVariable).c_str(), report, 32768), 0u);
    // The order and the newlines must match the reports listed in the parent test.
    const std::string text = std::string(GetProcessName().Buffer()) + "\n" + GetHostProductVersion().Buffer() + "\n" +
                             GetHostFileVersion().Buffer() + "\n";
    ASSERT_TRUE(win32filetest::WriteWholeFile(Narrow(report), text));
}

TEST(ModuleGlobalsChild, DISABLED_ReportFirstInstance)
{
    wchar_t report[32768] = {0};
    ASSERT_GT(::GetEnvironmentVariableW(Wide(kReportVariable).c_str(), report, 32768), 0u);
    // The second answer is the first one remembered.
    const bool first = IsFirstInstance();
    const bool again = IsFirstInstance();
    // Both answers are written, so the parent also sees an answer that changes within one process.
    const std::string text =
        std::string(first ? "first" : "not-first") + " " + (again ? "first" : "not-first") + "\n";
    ASSERT_TRUE(win32filetest::WriteWholeFile(Narrow(report), text));
}

} // namespace
} // namespace ModuleGlobalsTests_

