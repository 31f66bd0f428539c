// The MIDI inputs change while the audio callback runs on another thread:
// the callback leaves the streams alone meanwhile and never waits, so
// ThreadSanitizer sees no race on the streams. Without a device the linked
// instrument runs on the silent clock's thread while the editor's side posts
// its edits from this one: they all arrive, and the state saved afterwards is
// the one a device's blocks give.

#include "StandaloneFixture.h"

#include "core/EntryPoints.h"
#include "core/Kriel.h"
#include "core/Message.h"
#include "core/MessagePort.h"

#include "VCtrl/CUILock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace standalone_test {
namespace {

TEST_F(StandaloneTest, InputsChangeWhileTheCallbackRuns)
{
    scripted::Audio().devices = {{0, "Out", 0, 2, {}}};
    scripted::Audio().defaultOutput = 0;
    scripted::Midi().devices = {{"Keys", true, false, {}, {}}, {"Pads", true, false, {}, {}}};
    CPAStandalone& h = MakeHost();
    h.StartAudioStream();
    plugin->onEvents = [](const VstEvents*) {};

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> out(2 * 64);
        PaStreamCallbackTimeInfo times{};
        while (!done.load()) {
            h.ProcessData(nullptr, out.data(), 64, &times, 0);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i)
        h.SetMIDIInDeviceEnabled(i % 2, (i / 2) % 2 == 0);
    h.SetMIDIInDeviceEnabled(0, true);
    // The callback went on meanwhile.
    const int before = blocks.load();
    while (blocks.load() < before + 10)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    EXPECT_TRUE(h.IsMIDIInDeviceEnabled(0));
    EXPECT_FALSE(h.IsMIDIInDeviceEnabled(1));
    EXPECT_TRUE(scripted::MidiOpen(0));
    EXPECT_FALSE(scripted::MidiOpen(1));
}

// ------------------------------------------------------------ the linked instrument

// The options window is not wanted here: no display.
class WindowlessHost : public CPAStandalone
{
public:
    void ShowAudioPreferencesWindow() override {}
};

// The editor's side of the play button: what the synth said of playback.
// The editor's handlers run under the user-interface lock, on whichever
// thread holds it (the instrument's editor ticks on the library's timer).
class PlayButton : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        if (message->GetMessageType() == MessageType::e_updatePlayButtonState)
            (message->GetValue0().ValueAsBool() ? turnedOn : turnedOff) = true;
    }
    bool turnedOn = false;
    bool turnedOff = false;
};

class LinkedInstrument : public StandaloneTest
{
protected:
    static constexpr unsigned long kFrames = 512;

    void SetUp() override
    {
        home.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        InitializeLibraryOnLoad();
    }
    void TearDown() override
    {
        Unload();
        UninitializeLibraryOnUnload();
    }

    // The instrument loaded and started, with one scripted device or none.
    void Unload()
    {
        if (m_kriel != nullptr) {
            VCtrl::CUILockScope lock;
            m_kriel->GetMessagePort()->UnregisterEditorHandler(&m_playButton);
        }
        m_kriel = nullptr;
        // Its blocks stop before the test's host class is taken apart.
        if (host)
            host->StopAudioStream();
        CPAStandalone::ms_standalone = nullptr;
        host.reset();
    }

    Kriel* Start(bool withDevice)
    {
        Unload();
        scripted::Reset();
        scripted::Midi().devices = {{"Keys", true, false, {}, {}}};
        if (withDevice)
            OneStereoDevice();
        host = std::make_unique<WindowlessHost>();
        // The device's callback finds the host here.
        CPAStandalone::ms_standalone = host.get();
        host->SetQuitting();
        host->OpenSettings();
        host->LoadPlugin();
        host->InitAudio();
        host->InitMidi();
        host->StartAudioStream();
        AEffect* const effect = host->Wrapper()->Plugin();
        m_kriel = effect != nullptr ? static_cast<Kriel*>(static_cast<AudioEffect*>(effect->object)) : nullptr;
        if (m_kriel != nullptr) {
            VCtrl::CUILockScope lock;
            m_playButton = PlayButton();
            m_kriel->GetMessagePort()->RegisterEditorHandler(Message::TheClass(), &m_playButton);
        }
        return m_kriel;
    }

    // Takes what the synth told the editor, as the editor does on every
    // tick (the messages go back to their pool); answers whether it said
    // that playback turned on (or off).
    bool DrainSeeing(Kriel& kriel, bool playing)
    {
        VCtrl::CUILockScope lock;
        kriel.GetMessagePort()->ProcessEditorMessages();
        return playing ? m_playButton.turnedOn : m_playButton.turnedOff;
    }

    // Runs blocks until the synth tells the editor that playback is on or
    // off: with a device, the test drives its callback; without, the clock runs.
    bool WaitForPlayState(Kriel& kriel, bool playing)
    {
        std::vector<float> out(2 * kFrames);
        double dac = 0.0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (scripted::StreamRunning()) {
                dac += static_cast<double>(kFrames) / 44100.0;
                scripted::DriveCallback(nullptr, out.data(), kFrames, dac);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (DrainSeeing(kriel, playing))
                return true;
        }
        ADD_FAILURE() << "playback never turned " << (playing ? "on" : "off") << "; posts lost to the synth "
                      << kriel.GetMessagePort()->GetNumberOfSynthPostsLost() << ", to the editor "
                      << kriel.GetMessagePort()->GetNumberOfEditorPostsLost() << "; messages left in the pool "
                      << kriel.GetMessagePort()->GetPool(Message::TheClass())->UsedCount() << ", waiting for the editor "
                      << kriel.GetMessagePort()->GetEditorQueue()->UsedCount() << ", for the synth "
                      << kriel.GetMessagePort()->GetSynthQueue()->UsedCount();
        return false;
    }

    Kriel* m_kriel = nullptr;
    PlayButton m_playButton;

    // The project's state as a host saves it.
    std::string Chunk()
    {
        void* data = nullptr;
        const auto size = host->Wrapper()->CallDispatcherFP(effGetChunk, 0, 0, &data, 0.0f);
        return data != nullptr && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                                           : std::string();
    }

    // What a user does in the editor, posted as the editor posts it: steps
    // turned on in a burst (the audio restarted in the middle of it), another
    // pattern chosen and a step of it, then play and, once playing, stop.
    // Answers the state saved at the end, or empty when an edit never arrived.
    std::string EditAndSave(bool withDevice)
    {
        Kriel* const kriel = Start(withDevice);
        if (kriel == nullptr)
            return std::string();
        EXPECT_EQ(withDevice, scripted::StreamRunning());
        EXPECT_EQ(!withDevice, host->Clock().IsRunning());
        MessagePort& port = *kriel->GetMessagePort();
        auto stepOn = [&](int engine, int pattern, int step) {
            port.PostMessageToSynth(MessageType::e_setStepOn, engine, -1, -1, pattern, 0, step, SValue(1.0f),
                                    SValue(1.0f), SValue(false));
        };
        for (int i = 0; i < 32; ++i) {
            stepOn(i % 8, 0, (3 * i) % 16);
            DrainSeeing(*kriel, true);
            if (i == 16) {
                host->StopAudioStream();
                host->StartAudioStream();
            }
        }
        Message* select = port.GetAllocatableMessage(Message::TheClass());
        if (select != nullptr) {
            select->SetMessageType(MessageType::e_selectPattern);
            select->SetIndicies(-2, -1, -1, 1, -1, -1);
            port.PostMessageToSynth(select);
            select->Release();
        }
        stepOn(1, 1, 8);
        DrainSeeing(*kriel, true);
        auto toggle = [&] {
            port.PostMessageToSynth(MessageType::e_togglePlayback, -1, -1, -1, -1, -1, -1, SValue(), SValue(),
                                    SValue());
        };
        toggle();
        if (!WaitForPlayState(*kriel, true))
            return std::string();
        EXPECT_EQ(0u, port.GetNumberOfSynthPostsLost());
        toggle();
        if (!WaitForPlayState(*kriel, false))
            return std::string();
        host->StopAudioStream();
        return Chunk();
    }
};

TEST_F(LinkedInstrument, EditsReachItThroughTheSilentClockAndSaveAsWithADevice)
{
    ASSERT_NE(nullptr, Start(true)) << "the linked instrument";
    host->StopAudioStream();
    const std::string untouched = Chunk();

    const std::string withDevice = EditAndSave(true);
    ASSERT_FALSE(withDevice.empty()) << "the device's blocks did not deliver every edit";
    const std::string silent = EditAndSave(false);
    ASSERT_FALSE(silent.empty()) << "the silent clock did not deliver every edit";
    EXPECT_NE(untouched, withDevice) << "the edits changed the state";
    EXPECT_TRUE(silent == withDevice) << "the silent clock's state differs from the device's (" << silent.size()
                                      << " and " << withDevice.size() << " bytes)";
}

} // namespace
} // namespace standalone_test
