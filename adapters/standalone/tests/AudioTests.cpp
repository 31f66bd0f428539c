// The standalone host's audio devices, its stream and its callback, against
// scripted PortAudio and PortMidi.

#include "StandaloneFixture.h"

#include "AllocationCounter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <iterator>
#include <cstdio>

namespace standalone_test {
namespace AudioTests_ {

using scripted::Audio;
using scripted::AudioDevice;

// Checks how the standalone host picks audio devices, rates and block sizes, starts and stops its
// stream, and fills buffers in the stream callback. The usual path is to script devices, write
// settings through Store(), build the host with MakeHost and then compare its getters, the
// scripted call log or the settings written back. Devices and settings have to be in place before
// MakeHost, because the host reads both while it is being built. Loops that need a fresh host per
// case drop the old one with host.reset(). CallbackTest adds a started stream and drives buffers
// through it by hand.
TEST_F(StandaloneTest, DevicesAreListedInPortAudioOrderWithTheirProbedRates)
{
    // Host API 1 owns the first device and host API 0 the other three, so grouping by host API
    // reorders the list: PortAudio's index 1 ends up at position 0 and its index 0 at position 3.
    Audio().hostApis = {"ALSA", "JACK Audio Connection Kit"};
    Audio().devices = {
        {1, "system", 2, 2, {48000}},
        {0, "hw:0", 0, 8, {44100, 96000}},
        {0, "mic", 1, 0, {88200}},
        {0, std::string(200, 'x'), 0, 2, {}},
    };
    Audio().defaultOutput = 1;
    CPAStandalone& h = MakeHost();
    const auto& devices = h.Devices();
    ASSERT_EQ(4u, devices.size());
    EXPECT_EQ("ALSA: hw:0", devices[0].name);
    EXPECT_EQ(1, devices[0].paDeviceIndex);
    EXPECT_EQ((std::vector<int>{44100, 96000}), devices[0].supportedSampleRates);
    EXPECT_EQ("ALSA: mic", devices[1].name);
    // An input-only device is probed through its input side.
    EXPECT_EQ((std::vector<int>{88200}), devices[1].supportedSampleRates);
    // With the prefix "ALSA: " this name would have 6 + 200 = 206 characters, so it is cut to 127.
    EXPECT_EQ(127u, devices[2].name.size());
    EXPECT_EQ("JACK Audio Connection Kit: system", devices[3].name);
    EXPECT_EQ(2, devices[3].hostApiType);
    // The index within the host API is counted apart from the list position: 3 in the list, 0
    // among the JACK devices.
    EXPECT_EQ(0, devices[3].indexInHostApi);
    // No stored output: PortAudio's default.
    EXPECT_EQ(0, h.GetOutputDeviceIndex());
    // Devices without input channels, here hw:0 and the long name, are left out.
    EXPECT_EQ((std::vector<std::string>{"ALSA: mic", "JACK Audio Connection Kit: system"}), h.GetInputDevices());
}

// Writes the stored choices, builds a host and reads back what it made of them. A pair number
// below half the channel count names one stereo pair, a number equal to half the count means all
// outputs, and a larger one falls back to pair 0. With eight outputs, stored 3, 4 and 5 give 3, 4
// and 0; with two outputs the stored 1 already means all outputs.
TEST_F(StandaloneTest, StoredSettingsChooseDevicesPairsAndSizes)
{
    struct Case
    {
        // Stored as host API name, colon, blank and device name, the form in which the device list
        // shows it; a single blank stands for no choice.
        const char* outName;
        int blockSize;
        int outPair;
        int expectedOut;
        int expectedBlock;
        int expectedPair;
    };
    const Case cases[] = {
        {"Scripted: Eight", 256, 3, 1, 256, 3},
        {"Scripted: Eight", 2048, 4, 1, 1024, 4},  // 4: all outputs, half the count
        {"Scripted: Eight", 512, 5, 1, 512, 0},    // above half the count
        {" ", 512, 0, 0, 512, 0},                  // none stored: the default
        {"Scripted: Gone", 512, 1, 0, 512, 1},     // no match: the default, all its outputs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.outName) + " " + std::to_string(c.blockSize));
        scripted::Reset();
        Audio().devices = {{0, "Two", 0, 2, {}}, {0, "Eight", 0, 8, {}}};
        Audio().defaultOutput = 0;
        {
            // The block ends the store's life before MakeHost reads the same keys.
            auto store = Store();
            store.WriteStringForKey("StandaloneOutDevice", c.outName);
            store.WriteIntegerForKey("StandaloneBlockSize", c.blockSize);
            store.WriteIntegerForKey("StandaloneOutPort", c.outPair);
        }
        CPAStandalone& h = MakeHost();
        EXPECT_EQ(c.expectedOut, h.GetOutputDeviceIndex());
        EXPECT_EQ(c.expectedBlock, h.GetBlockSize());
        EXPECT_EQ(c.expectedPair, h.OutputPair());
        host.reset();
    }
}

// A valid rate of 48000 is stored first and then overwritten by garbage, so getting 44100 back
// shows that nothing of the old value survives and that an unreadable file counts as no settings.
TEST_F(StandaloneTest, MalformedSettingsGiveTheDefaults)
{
    OneStereoDevice();
    {
        auto store = Store();
        store.WriteIntegerForKey("StandaloneSampleRate", 48000);
    }
    // Replace the settings file by garbage.
    const std::string folder = home.Root() + "/config/Orvandel";
    const std::string file = folder + "/" + CPAStandalone::GetRegistryPath().Buffer() + ".prefs";
    // Mode wb empties the file, so the stored rate is gone. It does not create folders, so the
    // folder has to exist by now.
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs("\x01\x02<<<not a preference file\n\xff\xfe", f);
    std::fclose(f);
    CPAStandalone& h = MakeHost();
    EXPECT_EQ(44100, h.GetSampleRate());
    EXPECT_EQ(512, h.GetBlockSize());
    EXPECT_EQ(0, h.GetOutputDeviceIndex());
}

// Puts damaged contents in the settings file, starts a host on it and saves. The values the host
// ends up with must be ones it can run with, whichever damaged line was used or dropped, and the
// saved file must then be well formed from its first line to its last.
TEST_F(StandaloneTest, DamagedSettingsFilesStartWithValidSettingsAndAreWrittenCleanWhole)
{
    struct Case
    {
        const char* what;
        std::string contents; // empty with folder: a folder in the file's place
        bool folder;
    };
    const Case cases[] = {
        {"garbage", "garbage\nmore = garbage\n\ti\tStandaloneBlockSize\n", false},
        {"binary bytes", std::string("\x01\x02\0\xff\xfe\ni\tStandaloneBlockSize\t\x80\x81\n", 24), false},
        {"duplicate keys", "i\tStandaloneBlockSize\t128\ni\tStandaloneBlockSize\t7\ns\tStandaloneOutDevice\tOut\n"
                           "s\tStandaloneOutDevice\tOut\n", false},
        {"huge numbers", "i\tStandaloneSampleRate\t99999999999999999999\ni\tStandaloneBlockSize\t2147483647\n"
                         "i\twindowX\t99999\n", false},
        {"negative sizes", "i\tStandaloneBlockSize\t-512\ni\tStandaloneSampleRate\t-44100\n"
                           "i\tStandaloneOutPort\t-3\n", false},
        {"out of range", "i\tStandaloneBlockSize\t7\ni\tStandaloneSampleRate\t12345\n"
                         "s\tStandaloneSyncToMIDIClock\tmaybe\n", false},
        {"empty", "", false},
        {"a folder", "", true},
    };
    const std::string folder = home.Root() + "/config/Orvandel";
    const std::string file = folder + "/" + CPAStandalone::GetRegistryPath().Buffer() + ".prefs";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case's host goes before its file is replaced. The folder case leaves the loop
        // body early by continue, so the release stands here and not at the end.
        host.reset();
        // After the last case the path may hold a file, a folder or nothing, so both ways of
        // removing it are tried and their results ignored. The same goes for creating folders that
        // may exist already.
        std::remove(file.c_str());
        ::rmdir(file.c_str());
        ::mkdir((home.Root() + "/config").c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
        OneStereoDevice({44100, 48000});
        if (c.folder) {
            ASSERT_EQ(0, ::mkdir(file.c_str(), 0700));
        } else {
            FILE* f = std::fopen(file.c_str(), "wb");
            ASSERT_NE(nullptr, f);
            // The length comes from the string, because one case holds a zero byte at which fputs
            // would stop.
            std::fwrite(c.contents.data(), 1, c.contents.size(), f);
            std::fclose(f);
        }
        CPAStandalone& h = MakeHost();
        // The check is for membership in the offered sizes and not for one number: the duplicate
        // key case, for instance, holds both 128 and 7, and 7 must not come through.
        const std::vector<int> sizes(std::begin(CPAStandalone::ms_tryBlockSizes),
                                     std::end(CPAStandalone::ms_tryBlockSizes));
        EXPECT_NE(sizes.end(), std::find(sizes.begin(), sizes.end(), h.GetBlockSize())) << h.GetBlockSize();
        EXPECT_TRUE(h.GetSampleRate() == 44100 || h.GetSampleRate() == 48000) << h.GetSampleRate();
        EXPECT_EQ(0, h.GetOutputDeviceIndex());
        // A stored pair of -3 is below the range and ends as pair 0, like a missing one.
        EXPECT_EQ(0, h.OutputPair());
        // The stored text "maybe" names neither state, so sync stays off, and the save below
        // writes it as False.
        EXPECT_FALSE(h.GetSyncStatus());
        h.WriteRegistryOptions();
        if (c.folder) {
            // Nothing of the user's is removed to make room.
            struct stat info = {};
            EXPECT_EQ(0, ::stat(file.c_str(), &info));
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            continue;
        }
        // Whole lines the store understands, each key once, the values checked.
        std::ifstream in(file);
        std::string line;
        std::set<std::string> keys;
        // The first line is a header and is taken off here, so that the loop sees entries alone.
        std::getline(in, line);
        EXPECT_EQ(0u, line.rfind("# Preferences of ", 0)) << line;
        while (std::getline(in, line)) {
            ASSERT_TRUE(line.rfind("i\t", 0) == 0 || line.rfind("s\t", 0) == 0) << line;
            // The key runs from offset 2 to the next tab. In an entry for StandaloneBlockSize that
            // tab is at offset 21, so 21 - 2 = 19 characters are taken.
            const std::string key = line.substr(2, line.find('\t', 2) - 2);
            // insert reports false for a key already in the set, which makes a repeated entry
            // fail.
            EXPECT_TRUE(keys.insert(key).second) << key;
        }
        // The default of -1 is no valid size, so a key missing from the saved file fails the
        // comparison too.
        EXPECT_EQ(std::to_string(h.GetBlockSize()),
                  std::to_string(Store().ReadIntegerForKey("StandaloneBlockSize", -1)));
        EXPECT_EQ(h.GetSampleRate(), Store().ReadIntegerForKey("StandaloneSampleRate", -1));
        EXPECT_STREQ("False", Store().ReadStringForKey("StandaloneSyncToMIDIClock", "").Buffer());
    }
}

// Here the file is readable and the number is merely not offered: 7 becomes 512 in memory, and
// saving replaces the 7 in the store, so the next start finds a valid size.
TEST_F(StandaloneTest, AStoredBlockSizeTheOptionsDoNotOfferIsTheDefaultAndIsNotSavedBack)
{
    OneStereoDevice({44100, 48000});
    Store().WriteIntegerForKey("StandaloneBlockSize", 7);
    CPAStandalone& h = MakeHost();
    EXPECT_EQ(512, h.GetBlockSize());
    h.WriteRegistryOptions();
    EXPECT_EQ(512, Store().ReadIntegerForKey("StandaloneBlockSize", -1));
}

// Stores a rate of 48000 for a device that offers 44100 and 96000, then checks that stream, host
// and instrument agree on one rate. The call log shows a single open at 44100, so the unsuitable
// rate was settled before the stream was opened.
TEST_F(StandaloneTest, StartingTheStreamFallsBackToAnAcceptedRateAndReopensMidi)
{
    OneStereoDevice({44100, 96000});
    scripted::Midi().devices = {{"Keys", true, false, {}, {}}};
    {
        auto store = Store();
        store.WriteIntegerForKey("StandaloneSampleRate", 48000);
        store.WriteIntegerForKey("StandaloneBlockSize", 256);
    }
    CPAStandalone& h = MakeHost();
    // Building the host may log calls of its own; clearing the log leaves the calls of
    // StartAudioStream to compare.
    scripted::CallLog().clear();
    h.StartAudioStream();
    EXPECT_TRUE(scripted::StreamRunning());
    EXPECT_EQ(44100.0, scripted::StreamRate());
    EXPECT_EQ(256u, scripted::StreamFrames());
    // A stored rate that the device does not offer is the default.
    EXPECT_EQ(44100, h.GetSampleRate());
    // The instrument must run at the rate and block size of the stream, or its pitch would be off.
    EXPECT_EQ(44100, h.Wrapper()->GetSampleRateHz());
    EXPECT_EQ(256, h.Wrapper()->GetBlockSize());
    // The order counts: MIDI input opens after the audio stream has started.
    EXPECT_EQ((std::vector<std::string>{"Pa_OpenStream 44100 256", "Pa_StartStream", "Pm_OpenInput 0"}),
              scripted::CallLog());
    // A restart closes the MIDI streams before the new stream opens.
    scripted::CallLog().clear();
    h.StopAudioStream();
    h.StartAudioStream();
    EXPECT_EQ((std::vector<std::string>{"Pa_StopStream", "Pa_CloseStream", "Pm_Close 0", "Pa_OpenStream 44100 256",
                                        "Pa_StartStream", "Pm_OpenInput 0"}),
              scripted::CallLog());
    EXPECT_TRUE(dialogs.alerts.empty());
}

// Runs one start for several endings: no device, no usable rate, a failed open, a failed start and
// success. The alert text tells which step failed, and the stream is not running after a failure.
// Having no device raises no alert at this point; LifecycleTests expects that one during
// Impl_PostLoadInitialize.
TEST_F(StandaloneTest, StreamStartFailuresAreReportedAndLeaveTheHostRunningSilent)
{
    struct Case
    {
        std::vector<AudioDevice> devices;
        PaDeviceIndex defaultOutput;
        PaError openResult;
        // Matters once the open has succeeded; a failed open ends the start before this result is
        // asked for.
        PaError startResult;
        const char* alert;  // null: none
        bool running;
    };
    // An empty rate list accepts the default 44100, as the last case shows, while a list of 22050
    // alone leaves no rate to open with, although open and start are both scripted to succeed.
    const Case cases[] = {
        {{}, paNoDevice, paNoError, paNoError, nullptr, false},
        {{{0, "Out", 0, 2, {22050}}}, 0, paNoError, paNoError,
         "Audio error 02 - couldn't open the audio stream, because no valid samplerate was found", false},
        {{{0, "Out", 0, 2, {}}}, 0, paDeviceUnavailable, paNoError,
         "Audio error 01 - couldn't open the audio stream. Perhaps another application is using the sound card?",
         false},
        {{{0, "Out", 0, 2, {}}}, 0, paNoError, paInternalError, "Audio error 03 - couldn't start the audio stream",
         false},
        {{{0, "Out", 0, 2, {}}}, 0, paNoError, paNoError, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert != nullptr ? c.alert : "no alert");
        scripted::Reset();
        Audio().devices = c.devices;
        Audio().defaultOutput = c.defaultOutput;
        Audio().openResult = c.openResult;
        Audio().startResult = c.startResult;
        CPAStandalone& h = MakeHost();
        // Drops alerts that building the host may have raised, so the count below belongs to the
        // start.
        dialogs.alerts.clear();
        // The answer has to be queued before the call, since the alert comes up inside
        // StartAudioStream.
        if (c.alert != nullptr)
            dialogs.AnswerAlert(0);
        h.StartAudioStream();
        ASSERT_EQ(c.alert != nullptr ? 1u : 0u, dialogs.alerts.size());
        if (c.alert != nullptr) {
            EXPECT_STREQ(c.alert, dialogs.alerts[0].informativeText.Buffer());
        }
        EXPECT_EQ(c.running, scripted::StreamRunning());
        host.reset();
    }
}

// The input device is chosen while the host is built and is still index 0 then; starting the
// stream with an instrument of 0 inputs turns it into -1. The save that follows writes a single
// blank, the stored form of no device, so the earlier choice is dropped from the settings as well.
TEST_F(StandaloneTest, InstrumentWithoutInputsDeselectsTheInputDevice)
{
    Audio().devices = {{0, "Duplex", 2, 2, {}}};
    Audio().defaultOutput = 0;
    Audio().defaultInput = 0;
    {
        auto store = Store();
        store.WriteStringForKey("StandaloneInDevice", "Scripted: Duplex");
    }
    CPAStandalone& h = MakeHost(0, 2);
    EXPECT_EQ(0, h.GetInputDeviceIndex());
    h.StartAudioStream();
    EXPECT_EQ(-1, h.GetInputDeviceIndex());
    h.StopAudioStream();
    h.WriteRegistryOptions();
    // The default "?" tells a stored blank from a missing key.
    EXPECT_STREQ(" ", Store().ReadStringForKey("StandaloneInDevice", "?").Buffer());
}

// Compares the interface's answers for several device sets. Labels are made for whole pairs, so
// five channels give 5 / 2 = 2 of them and a single channel gives none. Without devices the lists
// and names are empty.
TEST_F(StandaloneTest, OptionsInterfaceAnswersFollowTheSelectedDevices)
{
    using Texts = std::vector<std::string>;
    const struct
    {
        const char* name;
        std::vector<AudioDevice> devices;
        PaDeviceIndex defaultInput;
        PaDeviceIndex defaultOutput;
        Texts inputPairs;
        Texts outputPairs;
        std::vector<int> rates;
        const char* inputName;
        const char* outputName;
    } cases[] = {
        {"one input channel: no input pair; five outputs: two pairs",
         {{0, "Odd", 1, 5, {48000}}}, 0, 0, {}, {"1 + 2", "3 + 4"}, {48000}, "Scripted: Odd", "Scripted: Odd"},
        {"a duplex pair of each", {{0, "Duo", 2, 2, {44100}}}, 0, 0, {"1 + 2"}, {"1 + 2"}, {44100},
         "Scripted: Duo", "Scripted: Duo"},
        {"no devices at all", {}, paNoDevice, paNoDevice, {}, {}, {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::Reset();
        Audio().devices = c.devices;
        Audio().defaultInput = c.defaultInput;
        Audio().defaultOutput = c.defaultOutput;
        IAudioOptionsDelegate& options = MakeHost(2, 2);
        EXPECT_EQ(c.inputPairs, options.GetInputDeviceChannels());
        EXPECT_EQ(c.outputPairs, options.GetOutputDeviceChannels());
        EXPECT_EQ(c.rates, options.GetSupportedSampleRates());
        EXPECT_EQ(c.inputName, options.GetInputDeviceName());
        EXPECT_EQ(c.outputName, options.GetOutputDeviceName());
        // Windows-only answers stay neutral here.
        EXPECT_TRUE(options.GetInputOutputDevices().empty());
        EXPECT_EQ(0, options.GetASIODeviceIndex());
        host.reset();
    }

    // An instrument without inputs lets the input device go when the stream
    // starts: no input selected, nothing to name or label.
    scripted::Reset();
    Audio().devices = {{0, "Duplex", 2, 2, {}}};
    Audio().defaultInput = 0;
    Audio().defaultOutput = 0;
    CPAStandalone& h = MakeHost(0, 2);
    h.StartAudioStream();
    h.StopAudioStream();
    ASSERT_EQ(-1, h.GetInputDeviceIndex());
    EXPECT_TRUE(h.GetInputDeviceChannels().empty());
    EXPECT_EQ("", h.GetInputDeviceName());

    // The instrument's inputs, or a stereo pair while none is loaded.
    EXPECT_EQ(0, static_cast<IAudioOptionsDelegate&>(h).GetNumberOfInputs());
    // With the instrument gone its 0 inputs no longer count and the answer becomes 2, so the
    // unload has to come after the check for 0.
    h.UnloadPlugin();
    EXPECT_EQ(2, static_cast<IAudioOptionsDelegate&>(h).GetNumberOfInputs());

    // Stored block sizes have to end up in this list, so a change to it changes which saved sizes
    // survive a start.
    EXPECT_EQ((std::vector<int>{32, 64, 128, 256, 512, 1024}),
              std::vector<int>(std::begin(CPAStandalone::ms_tryBlockSizes), std::end(CPAStandalone::ms_tryBlockSizes)));
}

// Applies several option sets to one host in a row, so each case starts from the result of the one
// before. Rate and block size are judged separately: 0 leaves either alone, and so does a block
// size above 8192. In the third case 96000 is taken while 8193 is refused and 256 stays; 8192
// itself is accepted.
TEST_F(StandaloneTest, UpdateAudioSettingsKeepsValuesTheWindowCouldNotRead)
{
    OneStereoDevice();
    CPAStandalone& h = MakeHost();
    struct Case
    {
        unsigned int rate;
        unsigned int block;
        int expectedRate;
        int expectedBlock;
    };
    const Case cases[] = {
        {48000, 256, 48000, 256}, {0, 0, 48000, 256}, {96000, 8193, 96000, 256}, {44100, 8192, 44100, 8192},
    };
    for (const Case& c : cases) {
        IAudioOptionsDelegate::AudioOptions options;
        options.sampleRate = c.rate;
        options.blockSize = c.block;
        // A device name without a match must not keep the update from starting the stream.
        options.outputDeviceName = "nothing matches";
        h.UpdateAudioSettings(options);
        EXPECT_EQ(c.expectedRate, h.GetSampleRate());
        EXPECT_EQ(c.expectedBlock, h.GetBlockSize());
        // The test makes no start call of its own; the running stream comes from
        // UpdateAudioSettings.
        EXPECT_TRUE(scripted::StreamRunning());
    }
}

// ------------------------------------------------------------ the callback

class CallbackTest : public StandaloneTest
{
protected:
    // Builds a host with one output device and one MIDI input, starts its stream and publishes it
    // in ms_standalone. Settings have to be stored before this call to take effect. With fill set
    // the instrument writes a constant per output, 1 on the first, 2 on the second and so on, so a
    // sample tells which output it came from.
    CPAStandalone& Running(int outputs = 2, int deviceChannels = 2, bool fill = false)
    {
        Audio().devices = {{0, "Out", 0, deviceChannels, {}}};
        Audio().defaultOutput = 0;
        scripted::Midi().devices = {{"Keys", true, false, {}, {}}};
        CPAStandalone& h = MakeHost(0, outputs, fill);
        h.StartAudioStream();
        CPAStandalone::ms_standalone = &h;
        return h;
    }
    // Runs before the base class destroys its members, so the static pointer is cleared before a
    // host still held there goes away.
    ~CallbackTest() override { CPAStandalone::ms_standalone = nullptr; }

    // Runs the stream callback once on a buffer of interleaved frames. Samples are preset to -7,
    // which the filled instrument does not produce, so channels the callback left alone can be
    // told from channels it set to 0. dac is the buffer's DAC time in seconds, against which MIDI
    // time stamps are placed.
    int Drive(unsigned long frames, double dac = 1.0)
    {
        output.assign(frames * static_cast<size_t>(scripted::StreamOutputChannels()), -7.0f);
        return scripted::DriveCallback(nullptr, output.data(), frames, dac);
    }

    // Joins the event blocks the instrument has received so far, in order. Blocks add up over
    // several buffers, so a test that wants the events of one buffer clears plugin->eventBlocks
    // first.
    std::vector<brontel::test::FakePlugin::Event> Events()
    {
        std::vector<brontel::test::FakePlugin::Event> all;
        for (const auto& block : plugin->eventBlocks)
            all.insert(all.end(), block.begin(), block.end());
        return all;
    }

    // Holds the samples of the last Drive call; the next call overwrites them.
    std::vector<float> output;
};

TEST_F(CallbackTest, AbortsWithoutOutputOrWhenStopping)
{
    CPAStandalone& h = Running();
    // The running stream answers paContinue first, so the abort below is due to the stop.
    EXPECT_EQ(paContinue, Drive(64));
    PaStreamCallbackTimeInfo times{};
    std::vector<float> out(128);
    // Stopping: the stream is gone, the callback itself answers abort.
    h.StopAudioStream();
    EXPECT_EQ(paAbort, h.ProcessData(nullptr, out.data(), 64, &times, 0));
}

// Time stamps are in milliseconds and offsets in frames. A stamp of 995 lies 5 ms into the buffer,
// 0.005 * 44100 = 220.5, which becomes 220. A stamp of 1000 would give 441, one past the last
// frame, and is held at 440, as is 5000. Events outside the buffer's time are moved to its edge
// and not dropped.
TEST_F(CallbackTest, EventOffsetsComeFromTimeStampsClampedToTheBuffer)
{
    Running();
    // 44100 Hz, 441 frames = 10 ms; DAC at 1.0 s: the buffer covers 0.99 .. 1.0.
    struct Case
    {
        PmTimestamp stamp;
        VstInt32 offset;
    };
    const Case cases[] = {{0, 0}, {990, 0}, {995, 220}, {1000, 440}, {5000, 440}};
    for (const Case& c : cases)
        scripted::SendMidiAt(0, Pm_Message(0x90, 36, 100), c.stamp);
    Drive(441, 1.0);
    const auto events = Events();
    // Asserted and not merely expected, because the loop below indexes the events by case.
    ASSERT_EQ(5u, events.size());
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(cases[i].offset, events[i].delta) << cases[i].stamp;
        EXPECT_EQ(0x90, events[i].bytes[0]);
    }
}

// Feeds a complete SysEx, an unfinished one, a note, a song position and a start into one buffer.
// A PortMidi event packs up to four bytes with the first in the lowest bits, and the SysEx bytes
// reach the instrument as one event per byte, in their original order.
TEST_F(CallbackTest, SysExSongPositionAndClockAreHandledByStatus)
{
    CPAStandalone& h = Running();
    // F0, two data bytes, F7 in one event.
    scripted::SendMidiAt(0, 0xF7 << 24 | 0x22 << 16 | 0x11 << 8 | 0xF0, 0);
    // A SysEx interrupted by a note: the note only ends it.
    scripted::SendMidiAt(0, 0x33 << 24 | 0x7E << 16 | 0x7D << 8 | 0xF0, 0);
    scripted::SendMidiAt(0, Pm_Message(0x90, 40, 90), 0);
    // A song position counts sixteenth notes of six MIDI clocks, so 16 sets the clock count to 16
    // * 6 = 96.
    scripted::SendMidiAt(0, Pm_Message(0xF2, 16, 0), 0);
    scripted::SendMidiAt(0, Pm_Message(0xFA, 0, 0), 0);
    Drive(64);
    const auto events = Events();
    std::vector<std::string> sysex;
    std::vector<int> statuses;
    for (const auto& e : events) {
        if (e.type == kVstSysExType)
            sysex.push_back(e.sysex);
        else
            statuses.push_back(e.bytes[0]);
    }
    EXPECT_EQ((std::vector<std::string>{"\xF0", "\x11", "\x22", "\xF7", "\xF0", "\x7D", "\x7E", "\x33"}), sysex);
    // The note inside the SysEx and the song position are not passed on; start is.
    EXPECT_EQ((std::vector<int>{0xFA}), statuses);
    // The second SysEx had no F7; the note's status byte closed it, so the messages after it are
    // read normally again.
    EXPECT_FALSE(h.InSysEx());
    // The start that follows the song position leaves the count of 96 in place.
    EXPECT_EQ(96, h.ClockCount());
    EXPECT_EQ(2, h.ClockStartState());
}

// Two read errors with different results. After an overflow the read is repeated within the same
// buffer and the note arrives; after a host error the device is skipped for that buffer and the
// note stays queued.
TEST_F(CallbackTest, ReadErrorsSkipTheDeviceAndOverflowReadsAgain)
{
    Running();
    scripted::Midi().devices[0].readErrors = {pmBufferOverflow};
    scripted::SendMidiAt(0, Pm_Message(0x90, 36, 1), 0);
    Drive(64);
    EXPECT_EQ(1u, Events().size());
    // Events() joins the blocks of past buffers, so the first note has to go before the next
    // count.
    plugin->eventBlocks.clear();
    scripted::Midi().devices[0].readErrors = {pmHostError};
    scripted::SendMidiAt(0, Pm_Message(0x90, 37, 1), 0);
    ::testing::internal::CaptureStderr();
    Drive(64);
    EXPECT_EQ("PortMIDI read error -10000\n", ::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(Events().empty());
    // Only that buffer: the next reads it.
    Drive(64);
    EXPECT_EQ(1u, Events().size());
}

// At 120 beats per minute 441 frames last 0.01 s, which is 0.01 * 2 = 0.02 quarter notes. The
// second buffer brings no MIDI and still adds the same amount, so the position runs on between
// clock messages.
TEST_F(CallbackTest, EveryBufferAdvancesThePositionAndClearsTheChangedFlag)
{
    CPAStandalone& h = Running();
    scripted::SendMidiAt(0, Pm_Message(0xFA, 0, 0), 0);
    scripted::SendMidiAt(0, Pm_Message(0xF8, 0, 0), 0);
    Drive(441);
    // The clock set the tempo to 120 and the position to 0, then 10 ms passed.
    EXPECT_EQ(0, h.TimeInfo().flags & kVstTransportChanged);
    EXPECT_NE(0, h.TimeInfo().flags & kVstTransportPlaying);
    EXPECT_NEAR(0.02, h.TimeInfo().ppqPos, 1e-9);
    Drive(441);
    EXPECT_NEAR(0.04, h.TimeInfo().ppqPos, 1e-9);
}

// Stores a pair number and compares interleaved frames. A single pair n goes to device channels 2n
// and 2n + 1 and carries outputs 1 and 2, so pair 1 of eight channels lands in channels 2 and 3,
// counted from 0. When n is half the channel count, rounded down, outputs map straight onto
// channels: with five channels, pair 2 fills all five.
TEST_F(CallbackTest, OutputPairsMapOntoTheDeviceChannels)
{
    struct Case
    {
        int deviceChannels;
        int instrumentOutputs;
        int pair;
        std::vector<float> frame;  // what one frame holds; -7 is untouched
    };
    // With all outputs selected, channels beyond the instrument's outputs stay untouched, while
    // the missing half of a selected pair is set to silence, as the last case shows. A one-channel
    // device gets the first output alone.
    const Case cases[] = {
        {2, 18, 0, {1, 2}},
        {8, 18, 1, {-7, -7, 1, 2, -7, -7, -7, -7}},
        {8, 18, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
        {8, 4, 4, {1, 2, 3, 4, -7, -7, -7, -7}},
        {5, 18, 2, {1, 2, 3, 4, 5}},
        {5, 18, 1, {-7, -7, 1, 2, -7}},
        {1, 18, 0, {1}},
        {2, 1, 0, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.deviceChannels) + " channels, pair " + std::to_string(c.pair));
        scripted::Reset();
        {
            auto store = Store();
            store.WriteIntegerForKey("StandaloneOutPort", c.pair);
        }
        Running(c.instrumentOutputs, c.deviceChannels, true);
        ASSERT_EQ(paContinue, Drive(16));
        // The frames after the first hold the same, and nothing lies beyond the buffer.
        ASSERT_EQ(16u * c.deviceChannels, output.size());
        for (int f = 0; f < 16; ++f)
            for (int ch = 0; ch < c.deviceChannels; ++ch)
                ASSERT_EQ(c.frame[ch], output[f * c.deviceChannels + ch]) << "frame " << f << " channel " << ch;
        host.reset();
        CPAStandalone::ms_standalone = nullptr;
    }
}

// kAllOutputs is a marker for callers. Inside, it becomes half the channel count, 8 / 2 = 4, one
// past the last real pair 3. The getter turns 4 back into the marker and returns 3 as it is.
TEST_F(CallbackTest, AllOutputsIsStoredAsHalfTheChannelCount)
{
    CPAStandalone& h = Running(18, 8);
    h.UpdateAudioChannelSettings(CPAStandalone::kAllOutputs, false);
    EXPECT_EQ(4, h.OutputPair());
    EXPECT_EQ(CPAStandalone::kAllOutputs, h.GetOutputDeviceChannelIndex());
    h.UpdateAudioChannelSettings(3, false);
    EXPECT_EQ(3, h.GetOutputDeviceChannelIndex());
    EXPECT_EQ((std::vector<std::string>{"1 + 2", "3 + 4", "5 + 6", "7 + 8"}), h.GetOutputDeviceChannels());
}

// The channel buffers hold 8192 frames and the callback is asked for 10000. Frame 8191 is the last
// with instrument output; the remaining 1808 frames must be 0 and not the preset -7, so the
// callback has to clear what it cannot fill.
TEST_F(CallbackTest, BuffersLongerThanTheChannelBuffersEndInSilence)
{
    Running(2, 2, true);
    ASSERT_EQ(paContinue, Drive(10000));
    EXPECT_EQ(1.0f, output[2 * 8191]);
    EXPECT_EQ(2.0f, output[2 * 8191 + 1]);
    for (size_t i = 2 * 8192; i < output.size(); ++i)
        ASSERT_EQ(0.0f, output[i]) << i;
}

// Checks that one callback with notes, clocks and a SysEx waiting performs no heap allocation,
// since an audio thread must not wait for the allocator.
TEST_F(CallbackTest, AllocatesNothing)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "no allocation counter in sanitizer builds";
    Running(2, 2, true);
    // The fake instrument must not add allocations of its own: the empty handler keeps nothing,
    // and the reserve gives the call list room before counting starts.
    plugin->onEvents = [](const VstEvents*) {};
    plugin->calls.reserve(1000);
    // Within one block of the scripted queue, so that reading frees nothing either.
    for (int i = 0; i < 15; ++i) {
        scripted::SendMidiAt(0, Pm_Message(0x90, 36, 100), 0);
        scripted::SendMidiAt(0, Pm_Message(0xF8, 0, 0), 0);
    }
    scripted::SendMidiAt(0, 0xF7 << 24 | 0x22 << 16 | 0x11 << 8 | 0xF0, 0);
    // The buffer and times are set up ahead of the counted call. Drive is not used, because it
    // assigns its own buffer.
    std::vector<float> out(2 * 512);
    PaStreamCallbackTimeInfo times{};
    times.outputBufferDacTime = 1.0;
    EXPECT_NO_ALLOCATION(host->ProcessData(nullptr, out.data(), 512, &times, 0));
}

} // namespace AudioTests_
} // namespace standalone_test
