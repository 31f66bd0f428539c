// The launcher beside the standalone host built as Brontel_64.dll around a
// fake instrument: the main window with its menu bar after the splash, the
// instrument's tone in the scripted ASIO driver's blocks, and the quit
// prompt's Yes ending the program, which writes its settings.

#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace launcherendtoendtest {

using launchertest::LauncherRun;
using launchertest::Wide;

// The fake instrument's sine while a note is held.
constexpr double kToneLevel = 0.5;
constexpr const char* kSoundLine = "Sound peak ";

// The log the test library writes where this variable says, for the runs
// started while it is set.
class ModuleLogVariable
{
public:
    explicit ModuleLogVariable(const std::string& path)
    {
        ::SetEnvironmentVariableW(L"BRONTEL_TEST_MODULE_LOG", Wide(path).c_str());
    }
    ~ModuleLogVariable() { ::SetEnvironmentVariableW(L"BRONTEL_TEST_MODULE_LOG", nullptr); }
    ModuleLogVariable(const ModuleLogVariable&) = delete;
    ModuleLogVariable& operator=(const ModuleLogVariable&) = delete;
};

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string text = win32filetest::ReadWholeFile(path);
    size_t start = 0;
    // A line still being written has no end yet.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool IsSound(const std::string& line)
{
    return line.rfind(kSoundLine, 0) == 0;
}

TEST(LauncherEndToEnd, TheHostsWindowFollowsTheSplashAndTheQuitPromptsYesEndsTheProgram)
{
    const char* settings = "Software\\Orvandel\\Brontel";
    ::RegDeleteTreeA(HKEY_CURRENT_USER, settings);
    win32filetest::TempFolder folder;
    const std::string program = folder.File("Brontel_64.exe");
    ASSERT_TRUE(::CopyFileW(Wide(launchertest::Program()).c_str(), Wide(program).c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(Wide(launchertest::BuiltFile(BRONTEL_LAUNCHER_STANDALONE_LIBRARY)).c_str(),
                            Wide(folder.File("Brontel_64.dll")).c_str(), FALSE));

    const std::string log = folder.File("module.log");
    ModuleLogVariable logVariable(log);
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
        EXPECT_TRUE(launchertest::WaitUntil([&] {
            const std::vector<std::string> lines = Lines(log);
            return std::any_of(lines.begin(), lines.end(), IsSound);
        }));
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(0u, run.Finish());
    const std::vector<launchertest::SeenBox> boxes = watcher.Stop();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Confirm:", boxes[0].caption);
    EXPECT_EQ("Are you sure you want to quit Brontel? Any unsaved changes will be lost!", boxes[0].text);

    // The entries in order, the blocks of sound while the host's main ran.
    const std::vector<std::string> lines = Lines(log);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("PostLoadInitialize", lines.front());
    EXPECT_EQ("StandAloneMain", lines[1]);
    EXPECT_EQ("PreUnloadUninitialize", lines.back());
    double peak = 0.0;
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(IsSound(lines[i])) << lines[i];
        if (IsSound(lines[i]))
            peak = std::max(peak, std::atof(lines[i].c_str() + std::strlen(kSoundLine)));
    }
    EXPECT_NEAR(kToneLevel, peak, 0.01);
    char device[64] = {};
    DWORD size = sizeof device;
    EXPECT_EQ(ERROR_SUCCESS, ::RegGetValueA(HKEY_CURRENT_USER, "Software\\Orvandel\\Brontel\\Standalone",
                                            "StandaloneASIODevice", RRF_RT_REG_SZ, nullptr, device, &size));
    EXPECT_STREQ("ASIO: Fake ASIO", device);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, settings);
}

} // namespace launcherendtoendtest
