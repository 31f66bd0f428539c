// The standalone host without a device stream: the silent clock that runs
// the instrument's blocks in real time, its hand-over with a device stream,
// the MIDI that goes through it, the saved device choice that a start
// without that device keeps, and, under a display, the menus and the audio
// options window of a start without any device.

#include "StandaloneFixture.h"

#include "AllocationCounter.h"

#include "Standalone/AudioOptionsWindow.h"
#include "Standalone/SilentClock.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/VWindow.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace standalone_test {
namespace SilentClockTests_ {

using scripted::Audio;
using scripted::Midi;

// Polls until the condition holds; the limit only guards against a hang.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Seen
{
    static constexpr int kKept = 8;
    std::atomic<int> count{0};
    int frames[kKept] = {};
    double times[kKept] = {};
};

void Record(void* context, int frames, double time)
{
    Seen& seen = *static_cast<Seen*>(context);
    const int i = seen.count.load();
    if (i < Seen::kKept) {
        seen.frames[i] = frames;
        seen.times[i] = time;
    }
    seen.count.store(i + 1);
}

TEST(SilentClock, RunsBlocksOnTheirScheduleUntilStopped)
{
    SilentClock clock;
    Seen seen;
    EXPECT_FALSE(clock.IsRunning());
    EXPECT_EQ(0.0, clock.Time());
    // 480 frames at 48 kHz: a block every 10 ms.
    clock.Start(48000.0, 480, &Record, &seen);
    EXPECT_TRUE(clock.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return seen.count.load() >= 4; }));
    // The fourth block is due 30 ms after the start and never runs early.
    EXPECT_GE(clock.Time(), 0.03);
    clock.Stop();
    const int ran = seen.count.load();
    EXPECT_EQ(static_cast<uint64_t>(ran), clock.Blocks());
    EXPECT_FALSE(clock.IsRunning());
    EXPECT_EQ(0.0, clock.Time());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(480, seen.frames[i]);
        EXPECT_NEAR(0.01 * i, seen.times[i], 1e-9) << i;
    }
    // Stopped means no block after Stop returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ran, seen.count.load());
}

TEST(SilentClock, RefusesWhatCannotBePaced)
{
    SilentClock clock;
    Seen seen;
    clock.Start(0.0, 512, &Record, &seen);
    EXPECT_FALSE(clock.IsRunning());
    clock.Start(44100.0, 0, &Record, &seen);
    EXPECT_FALSE(clock.IsRunning());
    clock.Start(44100.0, 512, nullptr, &seen);
    EXPECT_FALSE(clock.IsRunning());
}

// Counts what the clock's own thread allocates and frees between its
// second block and its tenth: the clock's loop, its pacing included.
struct LoopAllocations
{
    std::unique_ptr<brontel::test::AllocationCounter> counter;
    std::atomic<int> blocks{0};
    long allocations = -1;
    long frees = -1;
};

void CountLoopAllocations(void* context, int, double)
{
    LoopAllocations& seen = *static_cast<LoopAllocations*>(context);
    const int block = seen.blocks.load() + 1;
    if (block == 2) {
        seen.counter = std::make_unique<brontel::test::AllocationCounter>();
    } else if (block == 10) {
        seen.allocations = seen.counter->Count();
        seen.frees = seen.counter->FreeCount();
    }
    seen.blocks.store(block);
}

TEST(SilentClock, ItsLoopAllocatesNothing)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "no allocation counter in sanitizer builds";
    LoopAllocations seen;
    SilentClock clock;
    clock.Start(96000.0, 32, &CountLoopAllocations, &seen);
    ASSERT_TRUE(WaitFor([&] { return seen.blocks.load() >= 10; }));
    clock.Stop();
    EXPECT_EQ(0, seen.allocations);
    EXPECT_EQ(0, seen.frees);
}

// Records the options window's show calls in place of the window.
class QuietHost : public CPAStandalone
{
public:
    void ShowAudioPreferencesWindow() override { ++shown; }
    int shown = 0;
};

TEST_F(StandaloneTest, WithoutADeviceTheInstrumentRunsOnTheSilentClockWithItsMidi)
{
    Midi().devices = {{"Keys", true, false, {}, {}}, {"Synth", false, true, {}, {}}};
    // Waiting before the clock starts: read by its first block.
    Midi().devices[0].queue.push_back(PmEvent{Pm_Message(0x90, 36, 100), 0});
    {
        auto store = Store();
        store.WriteIntegerForKey("StandaloneSampleRate", 48000);
        store.WriteIntegerForKey("StandaloneBlockSize", 256);
        store.WriteStringForKey("StandaloneMIDIOutputDevice", "Synth");
    }
    QuietHost& h = MakeHost<QuietHost>();
    // The instrument plays back what it hears, to the MIDI output.
    std::atomic<int> heard{0};
    plugin->onEvents = [&](const VstEvents* events) {
        plugin->CallHost(audioMasterProcessEvents, 0, 0, const_cast<VstEvents*>(events));
        heard.fetch_add(events->numEvents);
    };
    EXPECT_EQ(0, CPAStandalone::SAL_PM_TimerCallback(&h));

    h.StartAudioStream();
    EXPECT_TRUE(h.Clock().IsRunning());
    EXPECT_FALSE(scripted::StreamOpen());
    EXPECT_TRUE(dialogs.alerts.empty());
    EXPECT_EQ(1, h.shown) << "the audio options window opens by itself";
    EXPECT_TRUE(scripted::MidiOpen(0));
    ASSERT_TRUE(WaitFor([&] { return heard.load() >= 1 && h.Clock().Blocks() >= 3; }));
    // The MIDI streams' time is the clock's.
    EXPECT_TRUE(WaitFor([&] { return CPAStandalone::SAL_PM_TimerCallback(&h) > 0; }));

    h.StopAudioStream();
    EXPECT_FALSE(h.Clock().IsRunning());
    EXPECT_EQ(0, CPAStandalone::SAL_PM_TimerCallback(&h));
    const uint64_t blocks = h.Clock().Blocks();
    EXPECT_EQ(48000.0f, plugin->Last(effSetSampleRate)->opt);
    EXPECT_EQ(256, plugin->Last(effSetBlockSize)->value);
    int processed = 0;
    for (const auto& call : plugin->calls) {
        if (call.opcode != brontel::test::FakePlugin::kProcessReplacing)
            continue;
        EXPECT_EQ(256, call.value);
        ++processed;
    }
    EXPECT_EQ(blocks, static_cast<uint64_t>(processed));
    // Stopped, the instrument is suspended.
    EXPECT_EQ(0, plugin->Last(effMainsChanged)->value);
    ASSERT_FALSE(Midi().writes.empty());
    EXPECT_EQ(1, Midi().writes[0].device);
    ASSERT_EQ(1u, Midi().writes[0].events.size());
    EXPECT_EQ(Pm_Message(0x90, 36, 100), Midi().writes[0].events[0].message);

    // A restart for another MIDI output runs the clock again, without the window.
    h.SetMIDIOutDeviceIndex(-1);
    EXPECT_TRUE(h.Clock().IsRunning());
    EXPECT_EQ(1, h.shown);
    h.StopAudioStream();
}

TEST_F(StandaloneTest, TheSilentBlockAllocatesNothing)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "no allocation counter in sanitizer builds";
    Midi().devices = {{"Keys", true, false, {}, {}}};
    QuietHost& h = MakeHost<QuietHost>(0, 2, true);
    plugin->onEvents = [](const VstEvents*) {};
    plugin->calls.reserve(1000);
    // The block runs here, on this thread, instead of on the clock's.
    h.StartAudioStream();
    h.StopAudioStream();
    for (int i = 0; i < 15; ++i)
        Midi().devices[0].queue.push_back(PmEvent{Pm_Message(0x90, 36, 100), 0});
    h.OpenSelectedMidiStreams();
    EXPECT_NO_ALLOCATION(h.RunSilentBlock(512, 1.0));
    h.CloseSelectedMidiInStreams();
}

TEST_F(StandaloneTest, TheClockGivesWayToADeviceStreamAndComesBackWhenNoneRuns)
{
    OneStereoDevice();
    Audio().openResult = paDeviceUnavailable;
    QuietHost& h = MakeHost<QuietHost>();
    dialogs.AnswerAlert(0);
    h.StartAudioStream();
    EXPECT_TRUE(h.Clock().IsRunning()) << "the stream could not open";
    EXPECT_FALSE(scripted::StreamOpen());

    IAudioOptionsDelegate::AudioOptions options;
    options.sampleRate = 44100;
    options.blockSize = 128;
    options.outputDeviceName = "Scripted: Out";
    Audio().openResult = paNoError;
    h.UpdateAudioSettings(options);
    EXPECT_TRUE(scripted::StreamRunning());
    EXPECT_FALSE(h.Clock().IsRunning()) << "the device took over";

    // A restart whose stream does not start leaves none open and the clock running.
    Audio().startResult = paInternalError;
    dialogs.AnswerAlert(0);
    options.blockSize = 256;
    h.UpdateAudioSettings(options);
    EXPECT_FALSE(scripted::StreamOpen());
    EXPECT_TRUE(h.Clock().IsRunning());
    ASSERT_TRUE(WaitFor([&] { return h.Clock().Blocks() >= 2; }));

    h.StopAudioStream();
    EXPECT_FALSE(h.Clock().IsRunning());
    EXPECT_EQ(256, plugin->Last(effSetBlockSize)->value);
    EXPECT_EQ(2u, dialogs.alerts.size());
    EXPECT_EQ(0, h.shown);
}

TEST_F(StandaloneTest, ASavedDeviceChoiceOutlivesStartsWithoutThatDevice)
{
    struct Case
    {
        const char* name;
        std::vector<scripted::AudioDevice> devices;
        // Then a pair picked on the device in use, or -1.
        int pickedPair;
        const char* savedOutput;
        int savedOutPort;
    };
    const Case cases[] = {
        {"no device at all", {}, -1, "Scripted: Interface", 1},
        {"only another device, used meanwhile", {{0, "Speakers", 0, 2, {}}}, -1, "Scripted: Interface", 1},
        {"a pair picked on the other device makes it the choice", {{0, "Speakers", 0, 2, {}}}, 0,
         "Scripted: Speakers", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::Reset();
        {
            auto store = Store();
            store.WriteStringForKey("StandaloneOutDevice", "Scripted: Interface");
            store.WriteStringForKey("StandaloneInDevice", "Scripted: Interface");
            store.WriteIntegerForKey("StandaloneOutPort", 1);
            store.WriteIntegerForKey("StandaloneSampleRate", 96000);
            store.WriteIntegerForKey("StandaloneBlockSize", 128);
        }
        Audio().devices = c.devices;
        Audio().defaultOutput = c.devices.empty() ? paNoDevice : 0;
        QuietHost& h = MakeHost<QuietHost>();
        h.StartAudioStream();
        if (c.pickedPair >= 0)
            h.UpdateAudioChannelSettings(c.pickedPair, false);
        h.StopAudioStream();
        h.WriteRegistryOptions();
        host.reset();
        auto store = Store();
        EXPECT_STREQ(c.savedOutput, store.ReadStringForKey("StandaloneOutDevice", "?").Buffer());
        EXPECT_EQ(c.savedOutPort, store.ReadIntegerForKey("StandaloneOutPort", -1));
        EXPECT_STREQ("Scripted: Interface", store.ReadStringForKey("StandaloneInDevice", "?").Buffer());
        EXPECT_EQ(96000, store.ReadIntegerForKey("StandaloneSampleRate", 0));
        EXPECT_EQ(128, store.ReadIntegerForKey("StandaloneBlockSize", 0));
    }

    // After a start without it, the next start with the device present uses it.
    scripted::Reset();
    Store().WriteStringForKey("StandaloneOutDevice", "Scripted: Interface");
    Store().WriteIntegerForKey("StandaloneOutPort", 1);
    {
        QuietHost& h = MakeHost<QuietHost>();
        h.StartAudioStream();
        h.StopAudioStream();
        h.WriteRegistryOptions();
        host.reset();
    }
    Audio().devices = {{0, "Speakers", 0, 2, {}}, {0, "Interface", 0, 4, {}}};
    Audio().defaultOutput = 0;
    QuietHost& again = MakeHost<QuietHost>();
    EXPECT_EQ("Scripted: Interface", again.GetOutputDeviceName());
    EXPECT_EQ(1, again.OutputPair());
    again.StartAudioStream();
    EXPECT_TRUE(scripted::StreamRunning());
    EXPECT_EQ(4, scripted::StreamOutputChannels());
}

// ------------------------------------------------------------ under a display

// Notes, when an alert shows, what the main window's menu strip holds.
class MenuAtAlert : public dialogs::ScriptedDialogs
{
public:
    int RunAlert(const VApplication::SAlert& alert) override
    {
        CPAStandalone* const h = CPAStandalone::ms_standalone;
        VCtrl::VWindow* const window = h != nullptr ? h->GetPluginWindow() : nullptr;
        if (window != nullptr && window->GetMenuHandler() != nullptr) {
            VCtrl::CUILockScope lock;
            for (const auto& menu : window->GetMenuHandler()->Menus()) {
                titles.push_back(menu->m_title);
                if (menu->m_title == "Preferences")
                    for (const auto& item : menu->m_items)
                        preferences.push_back(item.m_title);
            }
            stripMenus = window->GetMenuBar() != nullptr ? window->GetMenuBar()->MenuCount() : 0;
        }
        return ScriptedDialogs::RunAlert(alert);
    }

    std::vector<std::string> titles;
    std::vector<std::string> preferences;
    int stripMenus = 0;
};

class NoDeviceStart : public StandaloneTest
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        Midi().devices = {{"Keys", true, false, {}, {}}};
        plugin = std::make_unique<brontel::test::FakePlugin>(0, 2);
        brontel::test::FakePlugin::Install(plugin.get());
        VCtrl::VAppMenu::ResetApplicationMenuBar();
    }
    void TearDown() override
    {
        Impl_PreUnloadUninitialize();
        CPAStandalone::ms_standalone = nullptr;
        VCtrl::VAppMenu::ResetApplicationMenuBar();
    }
};

TEST_F(NoDeviceStart, ThePreferencesMenuIsThereWhenTheAlertShowsAndTheAudioWindowFollowsIt)
{
    MenuAtAlert atAlert;
    atAlert.AnswerAlert(0);
    Impl_PostLoadInitialize();
    CPAStandalone* const h = CPAStandalone::ms_standalone;
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(1u, atAlert.alerts.size());
    EXPECT_STREQ("No available sound driver was found on your system. Sound output from this program will be disabled.",
                 atAlert.alerts[0].informativeText.Buffer());
    EXPECT_EQ((std::vector<std::string>{"Preferences"}), atAlert.titles);
    EXPECT_EQ((std::vector<std::string>{"Open Audio Preferences", "Open MIDI Preferences"}), atAlert.preferences);
    EXPECT_EQ(1, atAlert.stripMenus);

    // The start that follows runs silent and shows the audio options, saying why they are empty.
    h->StartAudioStream();
    EXPECT_EQ(1u, atAlert.alerts.size()) << "no second alert";
    EXPECT_TRUE(h->Clock().IsRunning());
    AudioOptionsWindow* const window = h->AudioPreferencesWindow();
    ASSERT_NE(nullptr, window);
    VCtrl::CUILockScope lock;
    EXPECT_TRUE(window->IsVisible());
    for (VCtrl::CtrlComboBox* box : {window->SampleRateBox(), window->InputDeviceBox(), window->OutputDeviceBox()})
        EXPECT_STREQ("No audio device found", box->GetText().Buffer());
    EXPECT_STREQ("512", window->BlockSizeBox()->GetText().Buffer());
}

} // namespace SilentClockTests_
} // namespace standalone_test
