// The Windows host's start-up and release: the main window with the
// program's icon and the editor focused, the high-resolution counter check,
// and the settings under the current user's registry key.

#include "HostFixture.h"

#include <string>

namespace LifecycleTests_ {

namespace {

using namespace standalone_win32_test;

using Lifecycle = HostTest;

TEST_F(Lifecycle, TheMainWindowHoldsTheFocusedEditorUnderTheProgramsIcon)
{
    StartHost();
    HWND window = MainWindow();
    ASSERT_NE(window, nullptr);
    char title[128] = {};
    GetWindowTextA(window, title, sizeof title);
    EXPECT_EQ(Module(), title);
    RECT client{};
    GetClientRect(window, &client);
    // The client area, not the whole window, must measure 1135 by 640, because the frame and the
    // menu bar take their room outside it.
    EXPECT_EQ(client.right - client.left, fake_instrument::kEditorWidth);
    EXPECT_EQ(client.bottom - client.top, fake_instrument::kEditorHeight);

    HWND editor = static_cast<HWND>(fake_instrument::EditorWindow());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(IsChild(window, editor));
    // IsChild accepts a descendant at any depth, whereas the focus is compared with the main
    // window's first direct child, which need not be the editor's own window.
    EXPECT_EQ(GetFocus(), GetWindow(window, GW_CHILD));

    // The program carries one icon of its own.
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
}

TEST_F(Lifecycle, AMissingHighResolutionCounterIsReportedAndTheRunGoesOn)
{
    struct Case
    {
        const char* name;
        bool (*counter)();
        size_t alerts;
    };
    const Case cases[] = {
        {"present", [] { return true; }, 0},
        {"missing", [] { return false; }, 1},
    };
    // The check asks this static function pointer, so each case can swap in a lambda without
    // captures. The saved pointer is put back because the static outlives the test.
    bool (*const saved)() = CPAStandalone::ms_hasHighResolutionCounter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.alerts.clear();
        CPAStandalone::ms_hasHighResolutionCounter = c.counter;
        // An answer is queued just for the case that raises an alert, so ScriptUsedUp at the end
        // shows that the alert took it.
        if (c.alerts > 0)
            dialogs.AnswerAlert(0);
        CPAStandalone::CheckHighResolutionCounter();
        ASSERT_EQ(dialogs.alerts.size(), c.alerts);
        if (c.alerts > 0) {
            EXPECT_STREQ(dialogs.alerts[0].informativeText.Buffer(),
                         "Could not start high-resolution timer - MIDI output timing will be compromised");
        }
    }
    CPAStandalone::ms_hasHighResolutionCounter = saved;
    EXPECT_TRUE(dialogs.ScriptUsedUp());
}

TEST_F(Lifecycle, TheSettingsLiveUnderTheCurrentUsersKey)
{
    EXPECT_EQ(std::string(CPAStandalone::GetRegistryPath().Buffer()), SettingsKey());
    StartHost();
    // The registry is read after the release because a host that never ran its loop saves its
    // window position then. The fixture emptied the key beforehand, so values left by an earlier
    // run cannot pass.
    host.reset();
    EXPECT_EQ(StoredString("StandaloneOutDevice"), kAsioDeviceName);
    EXPECT_EQ(StoredString("StandaloneInDevice"), kAsioDeviceName);
    EXPECT_EQ(StoredString("StandaloneASIODevice"), kAsioDeviceName);
    EXPECT_EQ(StoredString("StandaloneSyncToMIDIClock"), "False");
    // The value's name is the prefix plus the device's name, here "StandaloneMIDIInputDevice_Fake
    // Keys".
    EXPECT_EQ(StoredString((std::string("StandaloneMIDIInputDevice_") + kKeyboard).c_str()), "Enabled");
    DWORD rate = 0;
    EXPECT_TRUE(StoredInteger("StandaloneSampleRate", rate));
    EXPECT_EQ(rate, 44100u);
    DWORD x = 0;
    EXPECT_TRUE(StoredInteger("windowX", x)) << "a host released without its run saves its position";
}

} // namespace

} // namespace LifecycleTests_
