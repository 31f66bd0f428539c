// The system folders on Windows: the shell's answer for each selector, the
// fallbacks when the shell fails (checked through the shell's own existence
// test), the exceptions when a fallback is missing, and the temporary folder
// with and without its final backslash.

#include "FakeShell.h"
#include "TraceFixture.h"

#include "application/VApplication.h"
#include "application/VApplicationFolders.h"

#include "VFoundation/VException.h"
#include "VFoundation/VHostInfo.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace VApplication {
// The module strings' writer, inside the library.
void StoreModuleString(int slot, const char* text);
} // namespace VApplication

namespace FolderFallbackTests_ {

using VApplication::VApplicationFolders;
using win32filetest::Narrow;
using win32filetest::Wide;

namespace {

// A machine made of the folders it is given: the shell names only those in
// folders (and notes what it was asked), the Windows folder is windowsFolder
// (empty: unknown) and a folder exists only when it is in existing.
class FakeMachine : public win32apptest::FakeShell
{
public:
    // Notes the selector before handing it to the base class, so a look-up that fails is recorded
    // too. The tests tell "not asked" from "asked without success" by this set.
    long ShellFolderPath(int csidl, wchar_t* path) override
    {
        asked.insert(csidl);
        return FakeShell::ShellFolderPath(csidl, path);
    }
    unsigned WindowsFolderPath(wchar_t* path, unsigned capacity) override
    {
        // A length of 0 is the failure answer, as with the Windows call of the same kind, and
        // leaves the buffer untouched.
        if (windowsFolder.empty())
            return 0;
        const std::wstring wide = Wide(windowsFolder);
        wcsncpy(path, wide.c_str(), capacity - 1);
        // The length leaves out the terminating zero: "W:\Win" gives 6.
        return static_cast<unsigned>(wide.size());
    }
    // The match is on the exact text. With "W:\Win\System32" in the set, the same path with a
    // final backslash or in other case counts as missing, so a query must build its fallback in
    // precisely this form.
    bool DirectoryExists(const VString& path) override { return existing.count(path.Buffer()) != 0; }

    std::string windowsFolder;
    std::set<std::string> existing;
    // Selectors asked since the machine was made or the set was last cleared; a repeated question
    // leaves a single entry.
    std::set<int> asked;
};

// The answer of a query, or "throws: <description>".
std::string Answer(const std::function<VString()>& query)
{
    // Turning an exception into text lets one string comparison cover both outcomes. Just
    // VException is caught; another type passes through and fails the test.
    try {
        // The characters are copied into the returned std::string before the temporary VString is
        // destroyed.
        return query().Buffer();
    } catch (const VException& exception) {
        return std::string("throws: ") + exception.DescriptionText().Buffer();
    }
}

class FolderFallbacks : public win32apptest::TraceFixture
{
};

void StoreModuleDesktop(const char* text)
{
    // Writes the slot directly, without a folder query. The slot outlives a test, so whoever fills
    // it has to empty it again.
    VApplication::StoreModuleString(VApplication::kDesktopFolderString, text);
}

TEST_F(FolderFallbacks, EachSelectorAsksItsShellFolder)
{
    struct Case
    {
        const char* name;
        std::function<VString()> query;
        // The selector whose name must come back. A negative value marks an argument that has to
        // go straight to the fallbacks.
        int csidl; // -1: no shell folder is asked
    };
    const Case cases[] = {
        {"program files 0", [] { return VApplicationFolders::GetProgramFilesFolder(0); }, CSIDL_PROGRAM_FILES},
        {"program files 1", [] { return VApplicationFolders::GetProgramFilesFolder(1); }, CSIDL_PROGRAM_FILESX86},
        {"program files 2", [] { return VApplicationFolders::GetProgramFilesFolder(2); }, CSIDL_PROGRAM_FILES},
        {"program files 3", [] { return VApplicationFolders::GetProgramFilesFolder(3); }, -1},
        {"system 0", [] { return VApplicationFolders::GetSystemFolder(0); }, CSIDL_SYSTEM},
        {"system 1", [] { return VApplicationFolders::GetSystemFolder(1); }, CSIDL_SYSTEMX86},
        {"system 2", [] { return VApplicationFolders::GetSystemFolder(2); }, CSIDL_SYSTEM},
        {"system -1", [] { return VApplicationFolders::GetSystemFolder(-1); }, -1},
        {"fonts", [] { return VApplicationFolders::GetFontsFolder(); }, CSIDL_FONTS},
        {"desktop", [] { return VApplicationFolders::GetUserDesktopFolder(); }, CSIDL_DESKTOPDIRECTORY},
        {"home", [] { return VApplicationFolders::GetUserHomeFolder(); }, CSIDL_PROFILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queries take no machine as an argument; being alive is what puts it in place of the
        // real shell. A new one for each case starts with nothing asked.
        FakeMachine machine;
        // Every shell folder has its own name; the fallbacks all exist.
        for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_SYSTEM, CSIDL_SYSTEMX86, CSIDL_FONTS,
                          CSIDL_DESKTOPDIRECTORY, CSIDL_PROFILE})
            machine.folders[csidl] = "S:\\shell " + std::to_string(csidl);
        machine.windowsFolder = "W:\\Win";
        // Both fallbacks exist, so a query that skipped the shell would still answer, but with a
        // path that lacks the "S:\shell" name and fails the comparison.
        machine.existing = {"C:\\Program Files", "W:\\Win\\System32"};
        const std::string answer = Answer(c.query);
        if (c.csidl < 0) {
            EXPECT_TRUE(machine.asked.empty());
            // A path holds ":\" while a reported exception starts with "throws: ", so this also
            // refuses an exception. The next check refuses a name made up by the shell.
            EXPECT_NE(std::string::npos, answer.find(":\\")) << answer;
            EXPECT_EQ(std::string::npos, answer.find("shell")) << answer;
        } else {
            // The number in the name exposes mixed-up selectors: CSIDL_SYSTEM is 37, so "system 0"
            // must give "S:\shell 37" and not the name of CSIDL_SYSTEMX86.
            EXPECT_EQ("S:\\shell " + std::to_string(c.csidl), answer);
        }
    }
}

TEST_F(FolderFallbacks, AFailingShellFallsBackOrThrows)
{
    struct Case
    {
        const char* name;
        std::function<VString()> query;
        std::string profile; // empty: the shell cannot name it either
        std::set<std::string> existing;
        // Compared with the whole result of Answer, so an expected exception is written with its
        // "throws: " prefix and full description.
        std::string expected;
    };
    // The program files cases pin the search order over the drives: C: wins over D:, D: over E:,
    // and Z: is still reached. With no such folder on any drive the answer is "C:\Program Files",
    // although the machine says it does not exist. System, fonts and desktop throw instead when
    // their fallback is missing.
    const Case cases[] = {
        {"program files on C:", [] { return VApplicationFolders::GetProgramFilesFolder(0); }, "",
         {"C:\\Program Files", "D:\\Program Files"}, "C:\\Program Files"},
        {"program files on D: when C: has none", [] { return VApplicationFolders::GetProgramFilesFolder(1); }, "",
         {"D:\\Program Files", "E:\\Program Files"}, "D:\\Program Files"},
        {"program files on Z:", [] { return VApplicationFolders::GetProgramFilesFolder(7); }, "",
         {"Z:\\Program Files"}, "Z:\\Program Files"},
        {"no program files: C: unchecked", [] { return VApplicationFolders::GetProgramFilesFolder(2); }, "",
         {}, "C:\\Program Files"},
        {"system below Windows", [] { return VApplicationFolders::GetSystemFolder(1); }, "",
         {"W:\\Win\\System32"}, "W:\\Win\\System32"},
        {"system missing", [] { return VApplicationFolders::GetSystemFolder(0); }, "", {},
         "throws: Failed to get the System 32 directory in either SHGetFolderPath or Windows\\Sys32"},
        {"fonts below Windows", [] { return VApplicationFolders::GetFontsFolder(); }, "", {"W:\\Win\\Fonts"},
         "W:\\Win\\Fonts"},
        {"fonts missing", [] { return VApplicationFolders::GetFontsFolder(); }, "", {"W:\\Win"},
         "throws: Failed to get the Fonts directory in either SHGetFolderPath or Windows\\Fonts"},
        {"desktop in the profile", [] { return VApplicationFolders::GetUserDesktopFolder(); }, "P:\\Me",
         {"P:\\Me\\Desktop"}, "P:\\Me\\Desktop"},
        {"desktop missing", [] { return VApplicationFolders::GetUserDesktopFolder(); }, "P:\\Me", {"P:\\Me"},
         "throws: Failed to get the User desktop folder"},
        {"desktop without a profile", [] { return VApplicationFolders::GetUserDesktopFolder(); }, "", {},
         "throws: Failed to get user profile directory. This is a major error and we cannot continue"},
        {"Windows folder", [] { return VApplicationFolders::GetWindowsFolder(); }, "", {}, "W:\\Win"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        // The profile is the one selector the shell can ever name here. Every other one fails,
        // which sends the query to its fallback.
        if (!c.profile.empty())
            machine.folders[CSIDL_PROFILE] = c.profile;
        machine.windowsFolder = "W:\\Win";
        machine.existing = c.existing;
        // Takes up what the failing look-ups write to the trace. The text is dropped, since this
        // test judges the answer alone.
        StartCapture();
        EXPECT_EQ(c.expected, Answer(c.query));
        StopCapture();
    }
}

TEST_F(FolderFallbacks, WithoutAWindowsFolderItsQueriesThrow)
{
    FakeMachine machine;
    // These are the paths that joining an empty Windows folder with a subfolder would give.
    // Because they exist, a query that overlooked the unknown Windows folder would return one of
    // them instead of throwing.
    machine.existing = {"\\System32", "\\Fonts", "System32", "Fonts"};
    const std::string failure = "throws: Failed to store windows directory during variable parsing";
    StartCapture();
    EXPECT_EQ(failure, Answer([] { return VApplicationFolders::GetWindowsFolder(); }));
    EXPECT_EQ(failure, Answer([] { return VApplicationFolders::GetSystemFolder(0); }));
    EXPECT_EQ(failure, Answer([] { return VApplicationFolders::GetFontsFolder(); }));
    StopCapture();
}

TEST_F(FolderFallbacks, TheTemporaryFolderWithAndWithoutItsFinalBackslash)
{
    // No fake machine is made in this test, so the expected folder is the one Windows reports for
    // the running process.
    wchar_t path[MAX_PATH + 1] = {0};
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, path), 0u);
    const std::string system = Narrow(path);
    // The last expectation cuts one character off. Without this check, a path lacking the
    // backslash would lose a letter of its name.
    ASSERT_EQ('\\', system.back());
    EXPECT_EQ(system, std::string(VApplicationFolders::GetTempFolderPath().Buffer()));
    // "C:\Temp\" must become "C:\Temp": the two queries differ in that one character.
    EXPECT_EQ(system.substr(0, system.size() - 1), std::string(VApplicationFolders::GetTemporaryFolder().Buffer()));
}

TEST_F(FolderFallbacks, TheCachedDesktopFolderIsLookedUpOnceAndKeptInItsSlot)
{
    // An empty slot means that nothing is kept yet, so the first query below has to do a real
    // look-up, whatever an earlier test left behind.
    StoreModuleDesktop("");
    {
        FakeMachine machine;
        machine.folders[CSIDL_DESKTOPDIRECTORY] = "D:\\Desk";
        EXPECT_EQ("D:\\Desk", Answer([] { return VApplicationFolders::GetCachedDesktopFolder(); }));
        // From here a new look-up would give "E:\Moved". Clearing the notes as well means that
        // both the answer and the empty set show that the second query used the slot.
        machine.folders[CSIDL_DESKTOPDIRECTORY] = "E:\\Moved";
        machine.asked.clear();
        EXPECT_EQ("D:\\Desk", Answer([] { return VApplicationFolders::GetCachedDesktopFolder(); }));
        EXPECT_EQ(0u, machine.asked.count(CSIDL_DESKTOPDIRECTORY));
        EXPECT_STREQ("D:\\Desk", VApplication::GetModuleString(VApplication::kDesktopFolderString).Buffer());
    }
    // Without a desktop the look-up's exception passes and nothing is kept.
    StoreModuleDesktop("");
    {
        FakeMachine machine;
        // The shell names the profile but not the desktop, and "P:\Me\Desktop" is not among the
        // existing folders, so the fallback fails as well.
        machine.folders[CSIDL_PROFILE] = "P:\\Me";
        EXPECT_EQ("throws: Failed to get the User desktop folder",
                  Answer([] { return VApplicationFolders::GetCachedDesktopFolder(); }));
        // The slot must stay empty after a failure; text kept here would be handed out by later
        // queries as if it were a folder.
        EXPECT_STREQ("", VApplication::GetModuleString(VApplication::kDesktopFolderString).Buffer());
    }
    // Leaves the slot empty for tests that run later in the same process.
    StoreModuleDesktop("");
}

} // namespace
} // namespace FolderFallbackTests_
