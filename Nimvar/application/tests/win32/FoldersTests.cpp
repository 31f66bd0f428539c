// The well-known folders on Windows: the shell's folders as it names them,
// the application-data fallback below the profile, empty folders (never an
// exception) when the shell fails, the machine-wide folder beside the code,
// and the shared data folders without repeats.

#include "FakeShell.h"
#include "TraceFixture.h"

#include "application/VApplicationFolders.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VHostInfo.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace FoldersTests_ {

using VApplication::VApplicationFolders;
using win32apptest::FakeShell;
using win32filetest::Narrow;
using win32filetest::Wide;

namespace {

std::string Text(const VString& text)
{
    // The characters are copied, so the result stays valid after a temporary VString passed in is
    // gone.
    return text.Buffer();
}

// "X:\..." or "\\server\...".
bool IsAbsolute(const std::string& path)
{
    // Needs two leading backslashes. A single one, as in "\Docs", depends on the current drive and
    // is not absolute.
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\')
        return true;
    // The length is tested before the characters are read. "C:" and "C:Docs" are refused because
    // they depend on the drive's current folder. The cast matters: isalpha is undefined for a
    // negative char, which a UTF-8 byte can be.
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           path[2] == '\\';
}

// The user's application-support folder with its answer; the out string
// starts stale so that a false answer shows it was emptied.
std::pair<bool, std::string> UserSupport()
{
    VString folder("stale");
    const bool found = VApplicationFolders::GetUserApplicationSupportFolder(folder);
    // The pair is built after the call has returned, so the text is what the query left in the
    // string and not "stale".
    return {found, Text(folder)};
}

// The machine-wide override for the test's span (unset when null).
class ScopedOverride
{
public:
    explicit ScopedOverride(const char* value)
    {
        // Read before Put changes the variable, and copied into m_old, since the pointer belongs
        // to the runtime's environment and may not outlive the change.
        const wchar_t* old = ::_wgetenv(Name().c_str());
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        // Null and an empty string both end as an unset variable, so a developer's own setting
        // cannot leak into a test.
        Put(value != nullptr ? Wide(value) : std::wstring());
    }
    // Brings back the earlier value, or removes the variable if there was none. Overrides that
    // overlap must therefore end in the reverse order of their making, which block scope gives.
    ~ScopedOverride() { Put(m_had ? m_old : std::wstring()); }
    // A copy would restore the old value a second time, possibly in the middle of another
    // override.
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    static std::wstring Name() { return Wide(VApplicationFolders::kSystemApplicationSupportVariable); }
    // An empty value removes the variable.
    static void Put(const std::wstring& value) { ::_wputenv((Name() + L"=" + value).c_str()); }

    // Tells a variable that was unset from one that had a value; m_old has meaning only when this
    // is true.
    bool m_had = false;
    std::wstring m_old;
};

// The executable's folder: this program carries the library code.
std::string ExecutableFolder()
{
    wchar_t path[32768] = {0};
    // A null module asks for the running executable, which matches the library's own folder
    // because its code is linked into this program.
    const DWORD length = ::GetModuleFileNameW(nullptr, path, 32768);
    std::string folder = length > 0 ? Narrow(path) : std::string();
    // Cuts at the last backslash: "C:\out\tests.exe" gives "C:\out". If the name could not be
    // read, rfind finds nothing and the empty string stays empty.
    return folder.substr(0, folder.rfind('\\'));
}

class Folders : public win32apptest::TraceFixture
{
};

TEST_F(Folders, EachQueryAnswersAnExistingAbsoluteFolder)
{
    // With the variable set, the machine-wide folder could be another one and the comparison with
    // the executable's folder at the end would fail.
    ScopedOverride none(nullptr);
    const std::pair<const char*, std::function<std::string()>> queries[] = {
        {"user application support", [] { return UserSupport().second; }},
        {"user documents", [] { return Text(VApplicationFolders::GetUserDocumentsFolder()); }},
        {"user cache", [] { return Text(VApplicationFolders::GetUserCacheFolder()); }},
        {"machine application support", [] { return Text(VApplicationFolders::GetSystemApplicationSupportFolder()); }},
    };
    // No fake shell is made here, so the paths come from the system the tests run on. That is why
    // the loop checks their form and existence and not fixed names.
    for (const auto& query : queries) {
        SCOPED_TRACE(query.first);
        const std::string folder = query.second();
        EXPECT_TRUE(IsAbsolute(folder)) << folder;
        EXPECT_TRUE(VFileManager::DirectoryExistsAtPath(VString(folder.c_str()))) << folder;
    }
    // The table keeps just the folder of this query, so its true answer is checked separately.
    EXPECT_TRUE(UserSupport().first);
    EXPECT_EQ(ExecutableFolder(), Text(VApplicationFolders::GetSystemApplicationSupportFolder()));
}

TEST_F(Folders, TheShellNamesTheUserFolders)
{
    FakeShell shell;
    // The names hold UTF-8 beyond ASCII, an umlaut and a euro sign, and must survive the way
    // through the shell's wide strings byte for byte. An "r" is no hexadecimal digit, so it ends
    // the escape before it.
    shell.folders = {{CSIDL_APPDATA, "C:\\Users\\J\xC3\xBCrgen\\Roaming"},
                     {CSIDL_LOCAL_APPDATA, "C:\\Users\\J\xC3\xBCrgen\\Local"},
                     {CSIDL_PERSONAL, "D:\\Docs \xE2\x82\xAC"}};
    EXPECT_EQ(std::make_pair(true, shell.folders[CSIDL_APPDATA]), UserSupport());
    EXPECT_EQ(shell.folders[CSIDL_LOCAL_APPDATA], Text(VApplicationFolders::GetUserCacheFolder()));
    EXPECT_EQ(shell.folders[CSIDL_PERSONAL], Text(VApplicationFolders::GetUserDocumentsFolder()));
}

TEST_F(Folders, ApplicationDataFallsBackBelowTheProfile)
{
    win32filetest::TempFolder withData;
    win32filetest::TempFolder withoutData;
    ASSERT_FALSE(withData.Path().empty());
    ASSERT_FALSE(withoutData.Path().empty());
    // Just one of the two profiles gets the subfolder. Both are real folders on disk, so the
    // fallback's existence check has something true to find or miss.
    ASSERT_TRUE(win32filetest::MakeFolder(withData.File("Application Data")));

    struct Case
    {
        const char* name;
        // A pointer, because an empty profile and an unknown one are different cases with
        // different messages.
        const std::string* profile; // null: the shell cannot name it
        bool found;
        std::string folder;
        const char* trace; // what the trace holds
    };
    // Has a name of its own because the table stores its address, which must stay valid through
    // the loop.
    const std::string emptyProfile;
    const Case cases[] = {
        {"fallback exists", &withData.Path(), true, withData.File("Application Data"), ""},
        {"fallback missing", &withoutData.Path(), false, "", "Failed to get the User's Application Data folder\n"},
        {"empty profile", &emptyProfile, false, "", "Failed to get the User's documents folder\n"},
        {"no profile", nullptr, false, "", "Failed to get user profile directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The application-data selector is never given, so each case has to go on to the profile.
        FakeShell shell;
        if (c.profile != nullptr)
            shell.folders[CSIDL_PROFILE] = *c.profile;
        StartCapture();
        // Declared outside the macro, whose statement has a scope of its own, so that the answer
        // can be compared afterwards.
        std::pair<bool, std::string> answer;
        EXPECT_NO_THROW(answer = UserSupport());
        const std::string trace = StopCapture();
        EXPECT_EQ(std::make_pair(c.found, c.folder), answer);
        // Searching for an empty text succeeds in any trace, so the silent case needs an exact
        // comparison. The others look for a part, which lets the trace hold more than the one
        // message.
        if (c.trace[0] == 0) {
            EXPECT_EQ("", trace);
        } else {
            EXPECT_NE(std::string::npos, trace.find(c.trace)) << trace;
        }
    }
}

TEST_F(Folders, AFailingShellGivesEmptyFoldersNotExceptions)
{
    win32filetest::TempFolder profile;
    ASSERT_FALSE(profile.Path().empty());
    // Documents fall back to "My Documents" in the profile, which is missing here.
    const std::map<int, std::string> profiles[] = {{}, {{CSIDL_PROFILE, profile.Path()}}};
    for (const auto& folders : profiles) {
        SCOPED_TRACE(folders.empty() ? "no profile" : "profile without its folders");
        FakeShell shell;
        shell.folders = folders;
        StartCapture();
        // Starts stale so that the empty text below can come only from the query's own result.
        VString documents("stale");
        EXPECT_NO_THROW(documents = VApplicationFolders::GetUserDocumentsFolder());
        EXPECT_EQ("", Text(documents));
        EXPECT_EQ("", Text(VApplicationFolders::GetUserCacheFolder()));
        // The failure must leave some trace even though the caller sees no more than empty
        // folders; the wording is not fixed here.
        EXPECT_NE("", StopCapture());
    }
}

TEST_F(Folders, SharedDataIsLookedForBesideTheCodeThenForAllUsersThenInTheUsersFolder)
{
    win32filetest::TempFolder machine;
    win32filetest::TempFolder allUsers;
    win32filetest::TempFolder user;
    ASSERT_FALSE(machine.Path().empty());
    ASSERT_FALSE(allUsers.Path().empty());
    ASSERT_FALSE(user.Path().empty());

    struct Case
    {
        // The pointers in the table lead into the temporary folders' own path strings, so those
        // three objects have to outlive the table.
        const char* name;
        const char* overrideFolder; // null: unset
        const char* allUsersFolder; // null: the shell cannot name it
        const char* userFolder; // null: the shell cannot name it, nor the profile
        std::vector<std::string> expected;
    };
    // Order matters in the expected lists. "The same folder once" offers one path three times and
    // expects it once; "relative override" expects the executable's folder, as if the variable
    // were unset.
    const Case cases[] = {
        {"all three", machine.Path().c_str(), allUsers.Path().c_str(), user.Path().c_str(),
         {machine.Path(), allUsers.Path(), user.Path()}},
        {"no folder for all users", machine.Path().c_str(), nullptr, user.Path().c_str(),
         {machine.Path(), user.Path()}},
        {"the same folder once", machine.Path().c_str(), machine.Path().c_str(), machine.Path().c_str(),
         {machine.Path()}},
        {"no user folder", machine.Path().c_str(), allUsers.Path().c_str(), nullptr,
         {machine.Path(), allUsers.Path()}},
        {"relative override", "relative", nullptr, user.Path().c_str(), {ExecutableFolder(), user.Path()}},
        {"beside the code", nullptr, nullptr, user.Path().c_str(), {ExecutableFolder(), user.Path()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, so the value of one case is gone before the next begins.
        ScopedOverride machineWide(c.overrideFolder);
        FakeShell shell;
        if (c.allUsersFolder != nullptr)
            shell.folders[CSIDL_COMMON_APPDATA] = c.allUsersFolder;
        // Without this entry the profile is unknown too, so the fallback below the profile cannot
        // bring the user's folder back in.
        if (c.userFolder != nullptr)
            shell.folders[CSIDL_APPDATA] = c.userFolder;
        StartCapture();
        std::vector<std::string> folders;
        for (const VString& folder : VApplicationFolders::GetSharedDataFolders())
            folders.push_back(Text(folder));
        StopCapture();
        // Comparing whole vectors checks the order, the absence of repeats and that no empty entry
        // stands in for a folder that could not be found.
        EXPECT_EQ(c.expected, folders);
    }
}

} // namespace
} // namespace FoldersTests_
