// The standalone host's start, run and release, its window and its exports.
// The window cases need a display and skip without one.

#include "StandaloneFixture.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/VWindow.h"
#include "application/CApplicationRunLoop.h"
#include "application/VXConnection.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

namespace standalone_test {
namespace LifecycleTests_ {

// Runs the standalone host through its exported entry points: Impl_PostLoadInitialize builds the
// host and its window, Impl_StandAloneMain runs the stream and the event loop, and
// Impl_PreUnloadUninitialize releases what is left. They are called in that order and share the
// host through CPAStandalone::ms_standalone, which the tests use too. The fixture scripts the
// devices and installs a fake instrument beforehand and releases the host afterwards, so a test
// may stop after any step.
class LifecycleTest : public StandaloneTest
{
protected:
    void SetUp() override
    {
        // A skip here drops the test body, but TearDown still runs, so it has to cope with there
        // being no host.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        scripted::Audio().devices = {{0, "Out", 0, 2, {}}};
        scripted::Audio().defaultOutput = 0;
        scripted::Midi().devices = {{"Keys", true, false, {}, {}}};
        // The fixture keeps owning the instrument and hands out a plain pointer. It has to be
        // installed before Impl_PostLoadInitialize, which loads it.
        plugin = std::make_unique<brontel::test::FakePlugin>(0, 2);
        brontel::test::FakePlugin::Install(plugin.get());
    }
    void TearDown() override
    {
        // Some tests have released the host already; a repeated release does nothing more.
        Impl_PreUnloadUninitialize();
        CPAStandalone::ms_standalone = nullptr;
    }

    // Windows are asked under the user-interface lock.
    static SPoint Origin()
    {
        VCtrl::CUILockScope lock;
        return CPAStandalone::ms_standalone->GetPluginWindow()->GetOrigin();
    }

    // Where a window asked to open at x, y lands: moved as little as needed
    // to lie wholly on the screen.
    static SPoint OnScreen(int x, int y)
    {
        VCtrl::CUILockScope lock;
        VCtrl::VWindow* window = CPAStandalone::ms_standalone->GetPluginWindow();
        Display* display = VApplication::VXConnection::Get();
        const int screen = DefaultScreen(display);
        const int width = window->GetRect().m_size.m_width;
        // The menu bar takes screen space beyond the window's own height, so it counts towards
        // what has to fit.
        const int height = window->GetRect().m_size.m_height + window->MenuBarHeight();
        // The far edge is limited first and 0 last, so a window larger than the screen starts at
        // 0. On a screen 1920 wide, a window 1135 wide that asks for x 1700 gets min(1700, 785) =
        // 785.
        return SPoint(std::max(0, std::min(x, DisplayWidth(display, screen) - width)),
                      std::max(0, std::min(y, DisplayHeight(display, screen) - height)));
    }

    // The PortAudio and PortMidi calls and the plug-in's editor calls, in order.
    std::vector<std::string> Log() const
    {
        // Keeps stream and library calls and drops the rest, such as opening MIDI inputs. The
        // prefix Pa_St covers both Pa_StartStream and Pa_StopStream.
        std::vector<std::string> log;
        for (const std::string& line : scripted::CallLog())
            if (line.rfind("Pa_Open", 0) == 0 || line.rfind("Pa_St", 0) == 0 || line == "Pa_CloseStream" ||
                line == "Pa_Initialize" || line == "Pa_Terminate" || line == "Pm_Initialize" ||
                line == "Pm_Terminate")
                log.push_back(line);
        return log;
    }
};

// Follows one host from start to release. The quit is answered Yes before Impl_StandAloneMain is
// called, so the loop ends by itself and the test does not hang. h stays valid until
// Impl_PreUnloadUninitialize, although the quit has by then removed the wrapper and the window.
TEST_F(LifecycleTest, StartRunAndQuitInOrder)
{
    Impl_PostLoadInitialize();
    CPAStandalone* h = CPAStandalone::ms_standalone;
    ASSERT_NE(nullptr, h);
    VCtrl::VWindow* window = h->GetPluginWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_STREQ("Brontel", VApplication::GetModuleName().Buffer());
    // Sized by the editor (1135 x 640), centred, the editor open in its content window.
    EXPECT_EQ(1135, window->GetRect().m_size.m_width);
    EXPECT_EQ(640, window->GetRect().m_size.m_height);
    EXPECT_TRUE(h->Wrapper()->IsEditorOpen());
    const auto* open = plugin->Last(effEditOpen);
    ASSERT_NE(nullptr, open);
    EXPECT_EQ(window->GetContentView(), open->ptr);
    EXPECT_EQ((std::vector<std::string>{"Pa_Initialize", "Pm_Initialize"}), Log());

    // The instrument's size request resizes the window.
    plugin->CallHost(audioMasterSizeWindow, 900, 500);
    EXPECT_EQ(900, window->GetRect().m_size.m_width);

    // The instrument asks to quit: No keeps the loop and the window.
    dialogs.AnswerAlert(1);
    EXPECT_EQ(0, plugin->CallHost(audioMasterVendorSpecific, 666, 666));
    ASSERT_EQ(1u, dialogs.alerts.size());
    EXPECT_STREQ("Are you sure you want to quit Brontel? Any unsaved changes will be lost!",
                 dialogs.alerts[0].informativeText.Buffer());
    // The position is saved even though the answer was No; the unlikely default -6666 shows that
    // the key exists.
    EXPECT_NE(-6666, Store().ReadIntegerForKey("windowX", -6666));
    // This other pair of numbers is no quit request and brings up no second alert.
    EXPECT_EQ(0, plugin->CallHost(audioMasterVendorSpecific, 1, 665));
    EXPECT_EQ(1u, dialogs.alerts.size());

    // Yes from the window's close button ends the loop; the quit ends in one release.
    dialogs.AnswerAlert(0);
    EXPECT_TRUE(window->NotifyCloseRequest());
    scripted::CallLog().clear();
    char commandLine[] = "ignored";
    Impl_StandAloneMain(commandLine);
    EXPECT_TRUE(h->IsQuitting());
    // The libraries shut down in the reverse order of their start, after the stream is closed.
    EXPECT_EQ((std::vector<std::string>{"Pa_OpenStream 44100 512", "Pa_StartStream", "Pa_StopStream", "Pa_CloseStream",
                                        "Pm_Terminate", "Pa_Terminate"}),
              Log());
    EXPECT_EQ(nullptr, h->Wrapper());
    EXPECT_EQ(nullptr, h->GetPluginWindow());
    scripted::CallLog().clear();
    Impl_PreUnloadUninitialize();
    EXPECT_EQ(nullptr, CPAStandalone::ms_standalone);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(44100, Store().ReadIntegerForKey("StandaloneSampleRate", 0));
    EXPECT_STREQ("Enabled", Store().ReadStringForKey("StandaloneMIDIInputDevice_Keys", "").Buffer());
}

// Leaves out Impl_StandAloneMain, so no stream is opened and the log holds just the two shutdown
// calls. The stored x of 2000 is out of range and becomes 500, and the negative y becomes 0.
TEST_F(LifecycleTest, ReleaseWithoutRunSavesThePositionAndStopsOnce)
{
    {
        auto store = Store();
        store.WriteIntegerForKey("windowX", 2000);
        store.WriteIntegerForKey("windowY", -50);
    }
    Impl_PostLoadInitialize();
    ASSERT_NE(nullptr, CPAStandalone::ms_standalone);
    const SPoint origin = Origin();
    EXPECT_EQ(OnScreen(500, 0), origin);
    scripted::CallLog().clear();
    Impl_PreUnloadUninitialize();
    EXPECT_EQ(nullptr, CPAStandalone::ms_standalone);
    EXPECT_EQ((std::vector<std::string>{"Pm_Terminate", "Pa_Terminate"}), Log());
    // The instrument belongs to the fixture and outlives the host, so its calls can still be
    // counted.
    EXPECT_EQ(1, plugin->CountOf(effClose));
    EXPECT_NE(-6666, Store().ReadIntegerForKey("windowX", -6666));
}

// Each axis is corrected by itself: a negative value becomes 0, one above the limit becomes 500,
// and the limits 1700 for x and 1200 for y are still accepted. So 1701, 1201 gives 500, 500.
// OnScreen then applies the real screen size, which lets the expected values hold on displays of
// different sizes.
TEST_F(LifecycleTest, StoredPositionsOffScreenComeBack)
{
    struct Case
    {
        int x, y, expectedX, expectedY;
    };
    const Case cases[] = {{-3, 1300, 0, 500},     {1700, 1200, 1700, 1200}, {1701, 1201, 500, 500},
                          {99999, -5000, 500, 0}, {100, 80, 100, 80}};
    for (const Case& c : cases) {
        {
            auto store = Store();
            store.WriteIntegerForKey("windowX", c.x);
            store.WriteIntegerForKey("windowY", c.y);
        }
        Impl_PostLoadInitialize();
        const SPoint origin = Origin();
        EXPECT_EQ(OnScreen(c.expectedX, c.expectedY), origin) << c.x << ", " << c.y;
        // The release saves a position as well, so the next case writes its own before starting
        // again.
        Impl_PreUnloadUninitialize();
    }
}

TEST_F(LifecycleTest, NoDeviceShowsTheNoDriverAlertAndStartsNothing)
{
    scripted::Audio().devices.clear();
    // The alert comes up during Impl_PostLoadInitialize, so its answer is queued first.
    dialogs.AnswerAlert(0);
    Impl_PostLoadInitialize();
    ASSERT_EQ(1u, dialogs.alerts.size());
    EXPECT_STREQ("No available sound driver was found on your system. Sound output from this program will be disabled.",
                 dialogs.alerts[0].informativeText.Buffer());
    // Ends the loop in advance, so Impl_StandAloneMain returns instead of waiting for events.
    VApplication::CApplicationRunLoop::EndEventLoop();
    Impl_StandAloneMain(nullptr);
    EXPECT_FALSE(scripted::StreamOpen());
}

// Built on StandaloneTest, so it is not skipped without a display, and it hides one that exists.
// The host is still created but has no window, and Impl_StandAloneMain then marks it as quitting
// without opening a stream.
TEST_F(StandaloneTest, WithoutAWindowTheApplicationQuitsAtOnce)
{
    plugin = std::make_unique<brontel::test::FakePlugin>(0, 2);
    brontel::test::FakePlugin::Install(plugin.get());
    scripted::Audio().devices = {{0, "Out", 0, 2, {}}};
    scripted::Audio().defaultOutput = 0;
    const char* display = std::getenv("DISPLAY");
    // A copy is taken because unsetenv may invalidate the pointer from getenv.
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    Impl_PostLoadInitialize();
    ASSERT_NE(nullptr, CPAStandalone::ms_standalone);
    EXPECT_EQ(nullptr, CPAStandalone::ms_standalone->GetPluginWindow());
    ::testing::internal::CaptureStderr();
    Impl_StandAloneMain(nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(scripted::StreamOpen());
    EXPECT_TRUE(CPAStandalone::ms_standalone->IsQuitting());
    Impl_PreUnloadUninitialize();
    if (display != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
}

// Of the seven commands two reach the instrument as effVendorSpecific calls; the others produce
// none.
TEST_F(StandaloneTest, MenuCommandsInTheInstrumentsRangeReachIt)
{
    CPAStandalone& h = MakeHost();
    const int commands[] = {40969, 40970, 41225, 41226, 4096, 8192, 0};
    for (const int command : commands)
        h.WindowCommand(nullptr, command);
    std::vector<VstIntPtr> sent;
    for (const auto& call : plugin->calls) {
        if (call.opcode != effVendorSpecific)
            continue;
        EXPECT_EQ(VstFourCharCode('O', 'V', 'D', 'L'), call.index);
        EXPECT_EQ(VstFourCharCode('M', 'C', 'm', 'd'), call.value);
        sent.push_back(call.value);
    }
    EXPECT_EQ(2u, sent.size());
}

// Uses no fixture and relies on earlier tests having cleared ms_standalone. With no host both
// exports return without a PortAudio or PortMidi call.
TEST(StandaloneExports, DoNothingWithoutAHost)
{
    ASSERT_EQ(nullptr, CPAStandalone::ms_standalone);
    scripted::Reset();
    Impl_StandAloneMain(nullptr);
    Impl_PreUnloadUninitialize();
    EXPECT_TRUE(scripted::CallLog().empty());
}

} // namespace LifecycleTests_
} // namespace standalone_test
