// The audio options window on Windows: the "ASIO device" box and the
// "Open ASIO panel" button, the block size shown as the driver's, what a
// change sends, the driver's buffer-size notification fired on another
// thread and applied on the next timer tick, and a close that only hides.
// The window's picture is kept where GALLERY_SHOTS says.

#include "AudioWin32Fixture.h"

#include "DibCanvas.h"

#include "Standalone/AudioOptionsWindow.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/VWindow.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace audio_win32_test {
namespace AudioOptionsWindowTests_ {

using namespace VCtrl;
using Lines = std::vector<std::string>;

// Stands in for the host behind the window: it answers with fixed values and writes down what the
// window sends. The tests change block and devices and then call UpdateAll, as the window has to
// fetch the new values itself. Nothing sent is taken over, so the answers stay the same after a
// choice.
class RecordingAudioOptions : public IAudioOptionsDelegate
{
public:
    int GetSampleRate() override { return 48000; }
    std::vector<int> GetSupportedSampleRates() override { return {44100, 48000}; }
    int GetBlockSize() override { return block; }
    int GetNumberOfInputs() override { return 0; }
    std::vector<std::string> GetInputDevices() override { return {}; }
    std::vector<std::string> GetOutputDevices() override { return devices; }
    std::vector<std::string> GetInputOutputDevices() override { return devices; }
    int GetInputDeviceIndex() override { return -1; }
    std::string GetInputDeviceName() override { return {}; }
    std::vector<std::string> GetInputDeviceChannels() override { return {}; }
    int GetInputDeviceChannelIndex() override { return 0; }
    int GetOutputDeviceIndex() override { return 0; }
    // Differs on purpose from the current name, which is the list's second entry. The window is
    // expected to select entry 1, so it goes by the name and not by this index.
    int GetASIODeviceIndex() override { return 0; }
    std::string GetOutputDeviceName() override { return current; }
    std::vector<std::string> GetOutputDeviceChannels() override { return {"Out 1 + Out 2"}; }
    int GetOutputDeviceChannelIndex() override { return 0; }
    void UpdateAudioSettings(const AudioOptions& options) override
    {
        // The names are put in quotes so that an empty one still shows in the record as ''.
        calls.push_back("settings " + std::to_string(options.sampleRate) + " " + std::to_string(options.blockSize) +
                        " '" + options.inputDeviceName + "' '" + options.outputDeviceName + "' '" +
                        options.asioDeviceName + "'");
    }
    void UpdateAudioChannelSettings(int, bool) override {}
    void ASIOBufferSizeChanged(int size) override { calls.push_back("buffer " + std::to_string(size)); }
    void ShowAudioPreferencesWindow() override {}
    void HideAudioPreferencesWindow() override {}
    void ShowASIOControlPanel() override { calls.push_back("panel"); }
    VWindow* GetPluginWindow() override { return nullptr; }

    int block = 256;
    std::vector<std::string> devices = {"ASIO: Lynx", "ASIO: Out Only"};
    std::string current = "ASIO: Out Only";
    Lines calls;
};

Lines Items(CtrlComboBox* box)
{
    Lines items;
    for (int i = 0; i < box->GetItemCount(); ++i)
        items.push_back(box->GetTitleOfItemAtIndex(i));
    return items;
}

// The combo box's entry chosen as from its menu.
void Choose(CtrlComboBox* box, int index)
{
    // The controls are handled under the user-interface lock, here and in the other helpers, since
    // the timer's callbacks work on them too.
    CUILockScope lock;
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps the next line
    // from using a null item.
    ASSERT_NE(nullptr, box->GetItemAtIndex(index));
    CmdEvent event(box->GetItemAtIndex(index)->GetClickEvent());
    box->CommandEvent(&event);
}

// A click in the middle of the control, through the window's root.
void Click(AudioOptionsWindow& w, Ctrl* control)
{
    CUILockScope lock;
    ASSERT_NE(nullptr, control);
    // The events enter at the root control and not at the button, so the point is taken from the
    // absolute rectangle, and the root has to find the control under it.
    const SPoint centre = control->AbsRect().CenterPoint();
    w.GetRootControl()->OnMouseLButtonDown(centre, 0);
    w.GetRootControl()->OnMouseLButtonUp(centre, 0);
}

// Every control lies inside its parent.
void ExpectInsideParents(Ctrl* control)
{
    // A control without children may give a null array, which ends the recursion there.
    const CtrlArray* children = control->GetChildCtrlArray();
    for (int i = 0; children != nullptr && i < children->Count(); ++i) {
        Ctrl* child = (*children)[i];
        // The rectangle is relative to the parent, so it is compared with 0 and the parent's width
        // and height, not with the window's.
        const SRect rect = child->GetRect();
        EXPECT_TRUE(rect.m_origin.m_x >= 0 && rect.m_origin.m_y >= 0 &&
                    rect.m_origin.m_x + rect.m_size.m_width <= control->Width() &&
                    rect.m_origin.m_y + rect.m_size.m_height <= control->Height())
            << child->GetText().Buffer();
        ExpectInsideParents(child);
    }
}

TEST(AudioOptionsWindowWin32, TheAsioBoxListsTheDriversAndTheBlockSizeBoxOnlyShowsTheDriversSize)
{
    RecordingAudioOptions options;
    VObjectRef<AudioOptionsWindow> window(new AudioOptionsWindow(&options), true);
    AudioOptionsWindow& w = *window;
    // Here one driver serves both sides, so the separate input and output boxes do not exist and
    // their accessors answer null.
    EXPECT_EQ(w.InputDeviceBox(), nullptr);
    EXPECT_EQ(w.OutputDeviceBox(), nullptr);
    ASSERT_NE(w.ASIODeviceBox(), nullptr);
    EXPECT_EQ(Items(w.ASIODeviceBox()), (Lines{"ASIO: Lynx", "ASIO: Out Only"}));
    EXPECT_EQ(w.ASIODeviceBox()->GetIndexOfSelectedItem(), 1);
    EXPECT_EQ(std::string(w.ASIOPanelButton()->GetText().Buffer()), "Open ASIO panel");
    EXPECT_EQ(w.ASIOPanelButton()->GetRect(), SRect(88, 100, 200, 20));
    // With no entries there is nothing to choose; the driver's size appears as the box's text
    // alone.
    EXPECT_EQ(w.BlockSizeBox()->GetItemCount(), 0);
    EXPECT_EQ(std::string(w.BlockSizeBox()->GetText().Buffer()), "256");
    ExpectInsideParents(w.GetRootControl());

    // An empty driver list still gives the box one entry, "None", so it is never without a title
    // to show.
    options.devices.clear();
    options.block = 4096;
    w.UpdateAll();
    EXPECT_EQ(Items(w.ASIODeviceBox()), (Lines{"None"}));
    EXPECT_EQ(std::string(w.BlockSizeBox()->GetText().Buffer()), "4096");
}

TEST(AudioOptionsWindowWin32, AChangeSendsOnlyTheRateAndTheDriverAndThePanelButtonOpensThePanel)
{
    RecordingAudioOptions options;
    VObjectRef<AudioOptionsWindow> window(new AudioOptionsWindow(&options), true);
    AudioOptionsWindow& w = *window;
    // Sends the rate the delegate reports, 48000, with the chosen driver. The block size goes out
    // as 0 and the device names empty, as the driver decides those.
    Choose(w.ASIODeviceBox(), 0);
    // Entry 0 is 44100. The driver sent along is "ASIO: Out Only" again, because the delegate did
    // not take over the first choice and the window shows what the delegate says.
    Choose(w.SampleRateBox(), 0);
    Click(w, w.ASIOPanelButton());
    EXPECT_EQ(options.calls, (Lines{"settings 48000 0 '' '' 'ASIO: Lynx'", "settings 44100 0 '' '' 'ASIO: Out Only'",
                                    "panel"}));
}

// Each pass of the GUI timer, as its 40 ms timer would run it.
void TimerPass()
{
    CUILockScope lock;
    // Called directly, so a test decides when a tick happens and need not wait for the real timer.
    CStaticTimer::Get()->ProcessCallbackList();
}

TEST_F(AsioHostTest, ADriversBufferSizeChangeFromItsThreadIsAppliedOnceOnTheNextTick)
{
    MixedDevices();
    CPAStandalone& h = MakeHost();
    // Showing the window is what registers the buffer-size notification; without it the driver's
    // call below would reach nobody.
    h.ShowAudioPreferencesWindow();
    AudioOptionsWindow* w = h.AudioPreferencesWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(scripted::AsioNotification(), nullptr);
    scripted::CallLog().clear();
    // The driver's own answer is changed along with the size it announces, as the two agree in a
    // real driver.
    scripted::Audio().asio[1].preferredSize = 1024;
    // Joined before anything is checked: the notification has then fully run on its thread, and
    // the log still shows no new stream. The callback only leaves the size for the timer.
    std::thread driver([] { scripted::NotifyAsioBufferSize(1024); });
    driver.join();
    EXPECT_TRUE(LogFrom("Pa_OpenStream").empty());
    // The first pass applies the size and the second must find nothing left to do; a size that
    // stayed pending would open the stream twice.
    TimerPass();
    TimerPass();
    EXPECT_EQ(LogFrom("Pa_OpenStream"), (Lines{"Pa_OpenStream 44100 1024"}));
    EXPECT_EQ(std::string(w->BlockSizeBox()->GetText().Buffer()), "1024");
    h.HideAudioPreferencesWindow();
}

TEST_F(AsioHostTest, TheCloseBoxHidesAndKeepsTheWindowAndTheNotificationGoesWithEveryHiding)
{
    MixedDevices();
    CPAStandalone& h = MakeHost();
    h.CreatePluginEditor();
    // The plugin's window owns the options window, and it is disabled as long as the options are
    // shown, so it must be enabled again on every way out or the user could not get back to it.
    HWND const owner = static_cast<HWND>(h.GetPluginWindow()->GetWindowHandle());
    h.ShowAudioPreferencesWindow();
    AudioOptionsWindow* w = h.AudioPreferencesWindow();
    HWND const handle = static_cast<HWND>(w->GetWindowHandle());
    EXPECT_FALSE(IsWindowEnabled(owner));

    // SendMessageW returns only after the window has handled the message, so the checks can follow
    // at once.
    SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_FALSE(IsWindowVisible(handle));
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The window object is the same one as before, not a new one, which is why w and handle stay
    // usable for the rest of the test.
    EXPECT_EQ(h.AudioPreferencesWindow(), w);
    EXPECT_EQ(scripted::AsioNotification(), nullptr);

    // Showing it again has to register the notification anew. The close box, the Close button and
    // the host's own call are tried in turn, and each must take it away.
    h.ShowAudioPreferencesWindow();
    EXPECT_NE(scripted::AsioNotification(), nullptr);
    Click(*w, w->CloseButton());
    EXPECT_FALSE(IsWindowVisible(handle));
    EXPECT_EQ(scripted::AsioNotification(), nullptr);

    h.ShowAudioPreferencesWindow();
    EXPECT_NE(scripted::AsioNotification(), nullptr);
    h.HideAudioPreferencesWindow();
    EXPECT_EQ(scripted::AsioNotification(), nullptr);
}

// The window as a picture, kept as "audio-options-win32.ppm" in the folder
// GALLERY_SHOTS names.
TEST(AudioOptionsWindowWin32, ThePicture)
{
    RecordingAudioOptions options;
    VObjectRef<AudioOptionsWindow> window(new AudioOptionsWindow(&options), true);
    ASSERT_TRUE(window->ShowVWindow());
    HWND const handle = static_cast<HWND>(window->GetWindowHandle());
    dibcanvas::Canvas canvas(AudioOptionsWindow::kWidth, AudioOptionsWindow::kHeight);
    // The screen holds the window once the server has mapped and painted it,
    // which a loaded machine can delay: shoot until the backdrop shows.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    do {
        // Paints the window and its children at once instead of waiting for a paint message; the
        // loop after it handles what else the system has queued for this thread.
        RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        // The device context is fetched and released on each pass, as the loop may run many times
        // within its minute.
        HDC dc = GetDC(handle);
        BitBlt(canvas.Dc(), 0, 0, canvas.Width(), canvas.Height(), dc, 0, 0, SRCCOPY);
        ReleaseDC(handle, dc);
        // The point near the lower left corner carries the plain backdrop; once it has that colour
        // in the copy, the window has reached the screen.
        if (canvas.At(5, 475) == 0xEDEDEDu)
            break;
        // Waits up to 20 ms but wakes early when a message arrives, so the loop neither spins nor
        // leaves messages lying.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < giveUp);
    // Hidden before the colour is checked, so the window is gone whatever the result.
    window->HideVWindow();
    // The window's backdrop where no control is.
    EXPECT_EQ(canvas.At(5, 475), 0xEDEDEDu) << std::hex << canvas.At(5, 475);
    // The check above does not end the test when it fails, so the picture is written in that case
    // too and shows what was on the screen.
    dibcanvas::KeepAsPpm(canvas, "audio-options-win32.ppm");
}

} // namespace AudioOptionsWindowTests_
} // namespace audio_win32_test
