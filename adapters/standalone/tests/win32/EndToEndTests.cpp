// The whole Windows host as the launcher runs it: the three entries with the
// fake instrument, scripted ASIO and PortMidi. A note from the keyboard makes
// the instrument's tone reach the driver's buffers, closing the main window
// asks the quit prompt, whose Yes ends the run, and the settings are written.

#include "HostFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace EndToEndTests_ {

namespace {

using namespace standalone_win32_test;
using Clock = std::chrono::steady_clock;

// The level of one channel of an interleaved buffer.
struct Level
{
    float peak = 0.0f;
    double rms = 0.0;
};

Level ChannelLevel(const std::vector<float>& buffer, int channels, int channel)
{
    Level level;
    double sum = 0.0;
    const size_t frames = buffer.size() / static_cast<size_t>(channels);
    for (size_t f = 0; f < frames; ++f) {
        const float sample = buffer[f * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
        level.peak = std::max(level.peak, std::fabs(sample));
        sum += static_cast<double>(sample) * sample;
    }
    level.rms = frames > 0 ? std::sqrt(sum / static_cast<double>(frames)) : 0.0;
    return level;
}

// Waits for the condition; the limit only stops a hang.
bool WaitFor(const std::function<bool()>& condition, Clock::time_point deadline)
{
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using EndToEnd = HostTest;

TEST_F(EndToEnd, ANoteIsHeardUntilTheQuitPromptEndsTheRun)
{
    Impl_PostLoadInitialize();
    ASSERT_NE(CPAStandalone::ms_standalone, nullptr);
    HWND window = FindWindowA(nullptr, Module().c_str());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(GetMenu(window), nullptr);
    EXPECT_EQ(GetMenuItemCount(GetMenu(window)), 3);
    EXPECT_TRUE(dialogs.alerts.empty());

    dialogs.AnswerAlert(0);
    std::atomic<bool> heard{false};
    Level left;
    Level right;
    // The driver's thread: runs blocks once the stream runs, plays a note
    // once the keyboard is open, and closes the window once the tone is heard.
    std::thread driver([&] {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        if (WaitFor([] { return scripted::StreamRunning() && scripted::MidiOpen(0); }, deadline)) {
            const unsigned long frames = scripted::StreamFrames();
            const int channels = scripted::StreamOutputChannels();
            std::vector<float> input(64 * frames, 0.0f);
            std::vector<float> output(static_cast<size_t>(channels) * frames, 0.0f);
            double time = 0.0;
            auto block = [&] {
                scripted::DriveCallback(input.data(), output.data(), frames, time);
                time += static_cast<double>(frames) / scripted::StreamRate();
            };
            block();
            scripted::SendMidi(0, 0x90, 60, 100);
            heard = WaitFor(
                [&] {
                    block();
                    left = ChannelLevel(output, channels, 0);
                    return left.rms > 0.1;
                },
                deadline);
            // A block wholly of the tone.
            block();
            left = ChannelLevel(output, channels, 0);
            right = ChannelLevel(output, channels, 1);
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    char commandLine[] = "";
    Impl_StandAloneMain(commandLine);
    driver.join();

    EXPECT_TRUE(heard);
    // A sine of amplitude 0.5.
    EXPECT_NEAR(left.peak, fake_instrument::kToneLevel, 0.01);
    EXPECT_NEAR(left.rms, fake_instrument::kToneLevel / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(right.rms, left.rms, 1e-6);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(std::string(dialogs.alerts[0].informativeText.Buffer()),
              "Are you sure you want to quit " + Module() + "? Any unsaved changes will be lost!");
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(scripted::StreamOpen());

    Impl_PreUnloadUninitialize();
    EXPECT_EQ(CPAStandalone::ms_standalone, nullptr);
    EXPECT_EQ(StoredString("StandaloneOutDevice"), kAsioDeviceName);
    EXPECT_EQ(StoredString("StandaloneASIODevice"), kAsioDeviceName);
    DWORD x = 0;
    EXPECT_TRUE(StoredInteger("windowX", x));
}

} // namespace

} // namespace EndToEndTests_
