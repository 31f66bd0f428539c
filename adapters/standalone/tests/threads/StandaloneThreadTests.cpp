// The MIDI inputs change while the audio callback runs on another thread:
// the callback leaves the streams alone meanwhile and never waits, so
// ThreadSanitizer sees no race on the streams.

#include "StandaloneFixture.h"

#include <atomic>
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

} // namespace
} // namespace standalone_test
