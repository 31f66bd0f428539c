// The launcher beside the standalone host built as Brontel_64.dll around a
// fake instrument: the main window with its menu bar after the splash, and
// the quit prompt's Yes ending the program, which writes its settings.

#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace launcherendtoendtest {

using launchertest::LauncherRun;
using launchertest::Wide;

TEST(LauncherEndToEnd, TheHostsWindowFollowsTheSplashAndTheQuitPromptsYesEndsTheProgram)
{
    const char* settings = "Software\\Orvandel\\Brontel";
    ::RegDeleteTreeA(HKEY_CURRENT_USER, settings);
    win32filetest::TempFolder folder;
    const std::string program = folder.File("Brontel_64.exe");
    ASSERT_TRUE(::CopyFileW(Wide(launchertest::Program()).c_str(), Wide(program).c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(Wide(launchertest::BuiltFile(BRONTEL_LAUNCHER_STANDALONE_LIBRARY)).c_str(),
                            Wide(folder.File("Brontel_64.dll")).c_str(), FALSE));

    LauncherRun run(program, "");
    ASSERT_TRUE(run.Started());
    launchertest::MessageBoxWatcher watcher(run.ProcessId());
    HWND window = nullptr;
    EXPECT_TRUE(launchertest::WaitUntil([&] {
        window = launchertest::FindWindowWhere(run.ProcessId(), [](HWND w) { return ::GetMenu(w) != nullptr; });
        return window != nullptr && !launchertest::SplashShows(run.ProcessId());
    }));
    if (window != nullptr) {
        char title[64] = {};
        ::GetWindowTextA(window, title, sizeof title);
        EXPECT_STREQ("Brontel", title);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(0u, run.Finish());
    const std::vector<launchertest::SeenBox> boxes = watcher.Stop();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Confirm:", boxes[0].caption);
    EXPECT_EQ("Are you sure you want to quit Brontel? Any unsaved changes will be lost!", boxes[0].text);
    char device[64] = {};
    DWORD size = sizeof device;
    EXPECT_EQ(ERROR_SUCCESS, ::RegGetValueA(HKEY_CURRENT_USER, "Software\\Orvandel\\Brontel\\Standalone",
                                            "StandaloneASIODevice", RRF_RT_REG_SZ, nullptr, device, &size));
    EXPECT_STREQ("ASIO: Fake ASIO", device);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, settings);
}

} // namespace launcherendtoendtest
