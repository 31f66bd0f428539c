// The built launcher run from a folder of its own beside a test library under
// its base name: the entries in order with the splash while the library
// starts, the failures it reports, and one copy at a time.

#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace launcherruntest {

using launchertest::Beside;
using launchertest::LauncherCopy;
using launchertest::LauncherRun;
using launchertest::WaitUntil;

struct Rgb
{
    int red;
    int green;
    int blue;
};

bool Near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// A binary PPM as the recording library writes it.
class Picture
{
public:
    explicit Picture(const std::string& bytes)
    {
        int consumed = 0;
        // sscanf leaves %n out of its result, so consumed staying 0 is what tells that the 255 did
        // not match. For a 632 by 232 picture the header through 255 takes 14 bytes, one newline
        // follows, and exactly 632 * 232 * 3 = 439872 pixel bytes must remain.
        if (std::sscanf(bytes.c_str(), "P6 %d %d 255%n", &m_width, &m_height, &consumed) == 2 && consumed > 0 &&
            bytes.size() == static_cast<size_t>(consumed) + 1 + static_cast<size_t>(m_width) * m_height * 3)
            m_pixels = bytes.substr(static_cast<size_t>(consumed) + 1);
        else
            m_width = m_height = 0;
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Rgb At(int x, int y) const
    {
        // Three bytes a pixel, row after row: At(120, 108) starts at (108 * 632 + 120) * 3 =
        // 205128. The point must lie within the picture, so the test asserts the size first.
        const size_t at = (static_cast<size_t>(y) * m_width + x) * 3;
        return {static_cast<unsigned char>(m_pixels[at]), static_cast<unsigned char>(m_pixels[at + 1]),
                static_cast<unsigned char>(m_pixels[at + 2])};
    }

private:
    int m_width = 0;
    int m_height = 0;
    std::string m_pixels;
};

TEST(LauncherRun, TheEntriesRunInOrderWithTheSplashShowingOnlyWhileTheLibraryStarts)
{
    LauncherCopy copy(Beside::kRecordingLibrary);
    ASSERT_TRUE(copy.Ready());
    // 5 + 4995 = 5000 characters, more than the 4095 the library is expected to receive.
    const std::string arguments = "-kit " + std::string(4995, 'k');
    LauncherRun run(copy.ProgramPath(), arguments);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(0u, run.Finish());

    // Centred on the screen, halves rounded down.
    const std::string splashAt = std::to_string((::GetSystemMetrics(SM_CXSCREEN) - 632) / 2) + "," +
                                 std::to_string((::GetSystemMetrics(SM_CYSCREEN) - 232) / 2);
    const std::vector<std::string> expected = {
        "PostLoadInitialize splash=shown at " + splashAt,
        "StandAloneMain splash=none length=4095 [" + arguments.substr(0, 4095) + "]",
        "PreUnloadUninitialize",
        "freed",
    };
    EXPECT_EQ(expected, copy.LogLines());

    // The picture as drawn, with the version text in its colour in its box.
    const std::string shot = win32filetest::ReadWholeFile(copy.File("splash.ppm"));
    if (const char* keep = std::getenv("BRONTEL_SPLASH_SHOT"))
        win32filetest::WriteWholeFile(keep, shot);
    const Picture picture(shot);
    ASSERT_EQ(632, picture.Width());
    ASSERT_EQ(232, picture.Height());
    EXPECT_TRUE(Near({0x3a, 0x4f, 0x66}, picture.At(120, 108), 2));
    EXPECT_TRUE(Near({0x3a, 0x4f, 0x66}, picture.At(300, 2), 2));
    int textPixels = 0;
    int outsidePixels = 0;
    for (int y = 190; y < 230; ++y) {
        for (int x = 230; x < 330; ++x) {
            // The scan reaches 10 pixels past the 80 by 20 box on each side, so text that strays
            // is counted as outside. The tolerance of 24 admits shades close to the text colour,
            // while the colour checked above has red 58, 50 away from 108, and does not count.
            const bool inBox = x >= 240 && x < 320 && y >= 200 && y < 220;
            if (Near({108, 122, 137}, picture.At(x, y), 24))
                (inBox ? textPixels : outsidePixels) += 1;
        }
    }
    EXPECT_GT(textPixels, 20);
    EXPECT_EQ(0, outsidePixels);
}

TEST(LauncherRun, AFailureIsReportedWhileTheSplashShowsAndEndsTheProgramWithCode1)
{
    struct FailureRow
    {
        Beside beside;
        const char* text;
    };
    const FailureRow rows[] = {
        {Beside::kNothing, "Unable to launch because the plugin could not be found"},
        {Beside::kTextFile, "Unable to launch because the plugin is incompatible with this 64-bit standalone"},
        {Beside::kCorruptLibrary, "Unable to launch because the plugin appears corrupted"},
    };
    for (const FailureRow& row : rows) {
        LauncherCopy copy(row.beside);
        ASSERT_TRUE(copy.Ready());
        LauncherRun run(copy.ProgramPath(), "");
        ASSERT_TRUE(run.Started());
        // A message box holds the launcher until it is answered, so the watcher must press OK from
        // its own thread while Finish waits here.
        launchertest::MessageBoxWatcher watcher(run.ProcessId());
        EXPECT_EQ(1u, run.Finish()) << row.text;
        const std::vector<launchertest::SeenBox> boxes = watcher.Stop();
        ASSERT_EQ(1u, boxes.size()) << row.text;
        EXPECT_EQ("Error", boxes[0].caption);
        EXPECT_EQ(row.text, boxes[0].text);
        EXPECT_TRUE(boxes[0].splashShowed) << row.text;
        EXPECT_TRUE(boxes[0].unownedWithOkOnly) << row.text;
        EXPECT_TRUE(copy.LogLines().empty()) << row.text;
    }
}

TEST(LauncherRun, ASecondStartRaisesTheRunningCopysWindowAndLoadsNothing)
{
    LauncherCopy first(Beside::kRecordingLibrary);
    LauncherCopy second(Beside::kRecordingLibrary);
    ASSERT_TRUE(first.Ready());
    ASSERT_TRUE(second.Ready());
    LauncherRun firstRun(first.ProgramPath(), "wait");
    ASSERT_TRUE(firstRun.Started());
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        window = launchertest::FindWindowOf(firstRun.ProcessId(), "RecordingStandalone", "Recording Standalone");
        return window != nullptr;
    }));
    ::ShowWindow(window, SW_MINIMIZE);
    // The window must really be minimised before the second start, or the later check that it was
    // restored could pass without anything having raised it.
    ASSERT_TRUE(WaitUntil([&] { return ::IsIconic(window) != 0; }));

    // Given "wait" as well, a second copy that did load its library would open a window and stay,
    // and Finish would return kStillRunning instead of 0.
    LauncherRun secondRun(second.ProgramPath(), "wait");
    ASSERT_TRUE(secondRun.Started());
    EXPECT_EQ(0u, secondRun.Finish());
    EXPECT_TRUE(second.LogLines().empty());
    EXPECT_TRUE(WaitUntil([&] { return ::IsIconic(window) == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == window; }));

    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, firstRun.Finish());
    const std::vector<std::string> lines = first.LogLines();
    // One line more than in the first test, for the window entry; the assertion also guards the
    // indexing below.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ(0u, lines[0].find("PostLoadInitialize splash=shown at "));
    EXPECT_EQ("StandAloneMain splash=none length=4 [wait]", lines[1]);
    EXPECT_EQ(0u, lines[2].find("window "));
    EXPECT_EQ("PreUnloadUninitialize", lines[3]);
    EXPECT_EQ("freed", lines[4]);
}

} // namespace launcherruntest
