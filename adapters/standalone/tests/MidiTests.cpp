// The standalone host's MIDI devices, MIDI clock and MIDI output.

#include "StandaloneFixture.h"

namespace standalone_test {
namespace MidiTests_ {

using scripted::Midi;
using scripted::MidiDevice;

// Two numberings meet here. The host's lists count inputs and outputs separately, while the
// scripted calls use the position in Midi().devices. "Synth" is therefore output 2 in the host and
// device 4 in MidiOpen.
TEST_F(StandaloneTest, MidiDevicesAreListedWithTheirStoredChoices)
{
    scripted::Audio().devices = {{0, "Out", 0, 2, {}}};
    scripted::Audio().defaultOutput = 0;
    Midi().devices = {
        {"Keys", true, false, {}, {}},       {"", true, true, {}, {}},   {"X", false, true, {}, {}},
        {"Pads v1.0/A", true, false, {}, {}}, {"Synth", false, true, {}, {}},
    };
    {
        // The choices go into the store before MakeHost, since the host is expected to know them
        // before any stream starts. The input is marked by its own key with the value "Disabled",
        // while the output is stored by device name.
        auto store = Store();
        store.WriteStringForKey(CPAStandalone::MidiInputKey("Pads v1.0/A").c_str(), "Disabled");
        store.WriteStringForKey("StandaloneMIDIOutputDevice", "Synth");
    }
    CPAStandalone& h = MakeHost();
    // The second device has both directions and so appears in both lists. Its empty name is shown
    // as the placeholder, and so is the one-letter "X", but neither is dropped, which keeps the
    // list positions in step with the devices.
    EXPECT_EQ((std::vector<std::string>{"Keys", "Unknown MIDI device", "Pads v1.0/A"}), h.GetMIDIInDevices());
    EXPECT_EQ((std::vector<std::string>{"Unknown MIDI device", "Unknown MIDI device", "Synth"}), h.GetMIDIOutDevices());
    EXPECT_TRUE(h.IsMIDIInDeviceEnabled(0));
    EXPECT_FALSE(h.IsMIDIInDeviceEnabled(2));
    // There are three inputs, so index 3 is one past the end and must read as not enabled.
    EXPECT_FALSE(h.IsMIDIInDeviceEnabled(3));
    EXPECT_EQ(2, h.GetMIDIOutDeviceIndex());
    // Opened with the stream: the enabled inputs, and the output with one block of latency + 1 ms.
    h.StartAudioStream();
    EXPECT_TRUE(scripted::MidiOpen(0));
    EXPECT_TRUE(scripted::MidiOpen(1));
    EXPECT_FALSE(scripted::MidiOpen(3));
    EXPECT_TRUE(scripted::MidiOpen(4));
    // 512 frames at 44100 Hz are 512000 / 44100 = 11 ms in whole numbers, plus 1, so the output is
    // opened with a latency of 12.
    EXPECT_EQ(512 * 1000 / 44100 + 1, Midi().outputLatency[4]);
}

TEST_F(StandaloneTest, InputKeysEscapeWhatTheStoreRefuses)
{
    struct Case
    {
        const char* name;
        const char* key;
    };
    // The percent sign is escaped too, as %25. Otherwise a device called "a%2Fb" would get the
    // same key as one called "a/b". Spaces pass through unchanged, and the hex digits are upper
    // case.
    const Case cases[] = {
        {"Keys", "StandaloneMIDIInputDevice_Keys"},
        {"a/b\\c", "StandaloneMIDIInputDevice_a%2Fb%5Cc"},
        {"..", "StandaloneMIDIInputDevice_%2E%2E"},
        {"100% v2.1", "StandaloneMIDIInputDevice_100%25 v2%2E1"},
        {"tab\there\x7f", "StandaloneMIDIInputDevice_tab%09here%7F"},
    };
    for (const Case& c : cases) {
        const std::string key = CPAStandalone::MidiInputKey(c.name);
        EXPECT_EQ(c.key, key);
        // The exact text alone would not show that the key is usable, so each result is also put
        // to the registry's own name check.
        EXPECT_TRUE(VApplication::VRegistry::IsValidName(key.c_str())) << key;
    }
}

TEST_F(StandaloneTest, TheTimeSourceIsTheAudioStreamsTime)
{
    scripted::Audio().devices = {{0, "Out", 0, 2, {}}};
    scripted::Audio().defaultOutput = 0;
    Midi().devices = {{"Keys", true, false, {}, {}}};
    CPAStandalone& h = MakeHost();
    // Before the stream starts, and again after it stops, there is no stream time to read and the
    // callback returns 0.
    EXPECT_EQ(0, CPAStandalone::SAL_PM_TimerCallback(&h));
    h.StartAudioStream();
    scripted::Audio().streamTime = 12.3456;
    // Seconds become whole milliseconds by cutting off the fraction: 12.3456 s is 12345.6 ms and
    // gives 12345, where rounding would give 12346.
    EXPECT_EQ(12345, CPAStandalone::SAL_PM_TimerCallback(&h));
    EXPECT_EQ(12345, scripted::MidiTime(0));
    h.StopAudioStream();
    EXPECT_EQ(0, CPAStandalone::SAL_PM_TimerCallback(&h));
}

TEST_F(StandaloneTest, ClockTicksSmoothTheTempo)
{
    CPAStandalone& h = MakeHost();
    h.ProcessRealtimeMIDI(0xFA, 0);
    // The first clock after a start has no earlier clock to measure from. It begins the count at 0
    // and leaves the tempo at 120.
    h.ProcessRealtimeMIDI(0xF8, 1000);
    EXPECT_EQ(120.0, h.TimeInfo().tempo);
    // Clocks 25 ms apart, 24 to the quarter note, mean 60000 / (25 * 24) = 100 BPM. Each step
    // keeps 95% of the old value and takes 5% of the new one: 120 * 0.95 + 100 * 0.05 = 119, then
    // 118.05, then 117.1475.
    const double smoothed[] = {119.0, 118.05, 117.1475};
    // The published tempo lags behind the smoothed one. It still reads 120 when the smoothed value
    // is 1.95 away, and at 2.85 away it moves to the whole number 117.
    const double published[] = {120.0, 120.0, 117.0};
    for (int i = 0; i < 3; ++i) {
        h.ProcessRealtimeMIDI(0xF8, 1000 + 25 * (i + 1));
        EXPECT_NEAR(smoothed[i], h.SmoothedTempo(), 1e-9);
        EXPECT_EQ(published[i], h.TimeInfo().tempo);
    }
    // Four clocks have arrived since the start, but the first one marks position 0, so the count
    // is 3 and the position 3/24 of a quarter note.
    EXPECT_EQ(3, h.ClockCount());
    EXPECT_DOUBLE_EQ(3.0 / 24.0, h.TimeInfo().ppqPos);
    // Intervals of 2 ms or less and above 300 ms leave the tempo alone.
    h.ProcessRealtimeMIDI(0xF8, 1077);
    // The last clock that counted came at 1075, so 1077 is an interval of exactly 2 ms, the upper
    // edge of what is ignored as too short. 1500 then comes more than 400 ms later and is too
    // long.
    h.ProcessRealtimeMIDI(0xF8, 1500);
    EXPECT_NEAR(117.1475, h.SmoothedTempo(), 1e-9);
}

TEST_F(StandaloneTest, StartContinueAndStopDriveTheTransport)
{
    CPAStandalone& h = MakeHost();
    struct Step
    {
        int status;
        bool playing;
        double position;
        int startState;
    };
    // One host runs through all the rows in order, so a row depends on those before it, and
    // inserting or moving one changes what the later ones must expect. In the last column 2 is a
    // pending start, 1 a pending continue, and 0 neither.
    const Step steps[] = {
        {0xF8, false, 0.0, 0},        // stopped: a clock does nothing
        {0xFA, false, 0.0, 2},        // start waits for the next clock
        {0xF8, true, 0.0, 0},
        {0xF8, true, 1.0 / 24.0, 0},
        {0xFC, false, 0.0, 0},        // stop: back to the start
        {0xFB, false, 0.0, 1},
        {0xF8, true, 0.0, 0},         // continue keeps the position
        {0xF8, true, 1.0 / 24.0, 0},
        {0xFE, true, 1.0 / 24.0, 0},  // anything else is ignored
    };
    int time = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.status);
        // Messages are 20 ms apart, which lies inside the range of intervals the clock accepts.
        h.ProcessRealtimeMIDI(step.status, time += 20);
        EXPECT_EQ(step.playing, (h.TimeInfo().flags & kVstTransportPlaying) != 0);
        EXPECT_DOUBLE_EQ(step.position, h.TimeInfo().ppqPos);
        EXPECT_EQ(step.startState, h.ClockStartState());
    }
}

TEST_F(StandaloneTest, TheInstrumentSeesClockTimeOnlyWithSyncAndAPlausibleTempo)
{
    CPAStandalone& h = MakeHost();
    EXPECT_EQ(nullptr, h.DirectGetTimeInfo());  // tempo 0 and sync off
    h.ProcessRealtimeMIDI(0xFA, 0);
    h.ProcessRealtimeMIDI(0xF8, 10);
    // The clock is running by now, so the sync switch is the one condition still unmet.
    EXPECT_EQ(nullptr, h.DirectGetTimeInfo());
    h.SetSyncStatus(true);
    EXPECT_EQ(&h.TimeInfo(), h.DirectGetTimeInfo());
    // Through the in-process host, as the instrument asks.
    const auto* seen = reinterpret_cast<const VstTimeInfo*>(plugin->CallHost(audioMasterGetTime));
    // Both routes must give the address of the host's own record, not of a copy, so the instrument
    // sees later clock updates in the same place.
    EXPECT_EQ(&h.TimeInfo(), seen);
}

TEST_F(StandaloneTest, OutgoingEventsAreWrittenInBatchesStampedFromTheBlock)
{
    scripted::Audio().devices = {{0, "Out", 0, 2, {}}};
    scripted::Audio().defaultOutput = 0;
    Midi().devices = {{"Synth", false, true, {}, {}}};
    {
        auto store = Store();
        store.WriteStringForKey("StandaloneMIDIOutputDevice", "Synth");
        store.WriteIntegerForKey("StandaloneSampleRate", 48000);
    }
    CPAStandalone& h = MakeHost();
    h.StartAudioStream();
    scripted::Audio().streamTime = 2.0;
    std::vector<VstMidiEvent> records(7001);
    // VstEvents ends in an array of pointers declared with a small fixed size, so room for 7001
    // more pointers is added behind it. The list points into records, which must therefore keep
    // its size and outlive the call.
    std::vector<char> memory(sizeof(VstEvents) + sizeof(VstEvent*) * 7001);
    auto* list = reinterpret_cast<VstEvents*>(memory.data());
    list->numEvents = 7001;
    for (int i = 0; i < 7001; ++i) {
        records[i] = VstMidiEvent{};
        records[i].type = kVstMidiType;
        // Just the first event has an offset: 480 frames at 48000 Hz are 10 ms.
        records[i].deltaFrames = i == 0 ? 480 : 0;
        records[i].midiData[0] = static_cast<char>(0x90);
        records[i].midiData[1] = 36;
        records[i].midiData[2] = 100;
        list->events[i] = reinterpret_cast<VstEvent*>(&records[i]);
    }
    // One SysEx, not sent.
    records[7000].type = kVstSysExType;
    h.ReceiveMidiEvents(list);
    ASSERT_EQ(2u, Midi().writes.size());
    // 7000 events are left once the SysEx is passed over. They are split into a full batch of 6553
    // and the remaining 447.
    EXPECT_EQ(6553u, Midi().writes[0].events.size());
    EXPECT_EQ(447u, Midi().writes[1].events.size());
    // The stream time of 2.0 s gives a base of 2000 ms, and the first event adds its 10 ms. It
    // stays ahead of the event stamped 2000, so events go out in list order and are not sorted by
    // time.
    EXPECT_EQ(2010, Midi().writes[0].events[0].timestamp);
    EXPECT_EQ(2000, Midi().writes[0].events[1].timestamp);
    EXPECT_EQ(Pm_Message(0x90, 36, 100), Midi().writes[0].events[0].message);
}

TEST_F(StandaloneTest, ChangingTheMidiOutputRestartsAudio)
{
    scripted::Audio().devices = {{0, "Out", 0, 2, {}}};
    scripted::Audio().defaultOutput = 0;
    Midi().devices = {{"Keys", true, false, {}, {}}, {"Synth", false, true, {}, {}}};
    CPAStandalone& h = MakeHost();
    h.StartAudioStream();
    // Clearing the log drops the calls of the first start, so the comparison below covers the
    // change of output alone.
    scripted::CallLog().clear();
    h.SetMIDIOutDeviceIndex(0);
    // The order matters here. Audio is stopped and closed before any MIDI stream is touched, and
    // the MIDI streams come back after audio has started. The output is opened once by the change
    // itself, then closed and opened again with the input as part of the restart.
    EXPECT_EQ((std::vector<std::string>{"Pa_StopStream", "Pa_CloseStream", "Pm_OpenOutput 1 12", "Pm_Close 0",
                                        "Pm_Close 1", "Pa_OpenStream 44100 512", "Pa_StartStream", "Pm_OpenInput 0",
                                        "Pm_OpenOutput 1 12"}),
              scripted::CallLog());
    EXPECT_EQ(0, h.GetMIDIOutDeviceIndex());
    // There is one output, so 5 is out of range. It is taken as no selection: the index becomes -1
    // and no output stream is left.
    h.SetMIDIOutDeviceIndex(5);
    EXPECT_EQ(-1, h.GetMIDIOutDeviceIndex());
    EXPECT_EQ(nullptr, h.MidiOutStream());
}

TEST_F(StandaloneTest, EnablingAnInputReopensTheStreamsWhileAudioRuns)
{
    scripted::Audio().devices = {{0, "Out", 0, 2, {}}};
    scripted::Audio().defaultOutput = 0;
    Midi().devices = {{"Keys", true, false, {}, {}}, {"Pads", true, false, {}, {}}};
    CPAStandalone& h = MakeHost();
    h.StartAudioStream();
    scripted::CallLog().clear();
    h.SetMIDIInDeviceEnabled(1, false);
    EXPECT_TRUE(scripted::StreamRunning());
    // Both inputs are closed and the one still enabled is reopened. No Pa_ call appears in the
    // log, so the audio stream was not interrupted.
    EXPECT_EQ((std::vector<std::string>{"Pm_Close 0", "Pm_Close 1", "Pm_OpenInput 0"}), scripted::CallLog());
    EXPECT_FALSE(h.IsMIDIInDeviceEnabled(1));
}

// ------------------------------------------------------------ settings

TEST_F(StandaloneTest, SettingsAreWrittenAtReleaseAndReadBackAtTheNextStart)
{
    scripted::Audio().devices = {{0, "Two", 0, 2, {}}, {0, "Eight", 0, 8, {}}};
    scripted::Audio().defaultOutput = 0;
    Midi().devices = {{"Keys", true, false, {}, {}}, {"Synth", false, true, {}, {}}};
    {
        CPAStandalone& h = MakeHost();
        IAudioOptionsDelegate::AudioOptions options;
        options.sampleRate = 48000;
        options.blockSize = 128;
        options.outputDeviceName = "Scripted: Eight";
        h.UpdateAudioSettings(options);
        h.UpdateAudioChannelSettings(2, false);
        h.SetSyncStatus(true);
        h.SetMIDIInDeviceEnabled(0, false);
        h.SetMIDIOutDeviceIndex(0);
        h.StopAudioStream();
        // Writing the options also lets go of the settings store, so Settings() is null
        // afterwards. The host is then destroyed before the store is read back, and h must not be
        // used beyond that point.
        h.WriteRegistryOptions();
        EXPECT_EQ(nullptr, h.Settings());
        host.reset();
    }
    auto store = Store();
    EXPECT_EQ(48000, store.ReadIntegerForKey("StandaloneSampleRate", 0));
    EXPECT_EQ(128, store.ReadIntegerForKey("StandaloneBlockSize", 0));
    // The default of -1 tells a missing key from a stored 0, which is a real value for the input
    // port on the next line.
    EXPECT_EQ(2, store.ReadIntegerForKey("StandaloneOutPort", -1));
    EXPECT_EQ(0, store.ReadIntegerForKey("StandaloneInPort", -1));
    EXPECT_STREQ("Scripted: Eight", store.ReadStringForKey("StandaloneOutDevice", "").Buffer());
    // No input device was chosen, and that is stored as a single space rather than as an empty
    // string.
    EXPECT_STREQ(" ", store.ReadStringForKey("StandaloneInDevice", "").Buffer());
    EXPECT_STREQ("True", store.ReadStringForKey("StandaloneSyncToMIDIClock", "").Buffer());
    EXPECT_STREQ("Disabled", store.ReadStringForKey("StandaloneMIDIInputDevice_Keys", "").Buffer());
    EXPECT_STREQ("Synth", store.ReadStringForKey("StandaloneMIDIOutputDevice", "").Buffer());

    CPAStandalone& again = MakeHost();
    EXPECT_EQ(48000, again.GetSampleRate());
    EXPECT_EQ(128, again.GetBlockSize());
    // The store holds the device's name, not its index. The new host looks up "Scripted: Eight" in
    // the current list and finds it at position 1.
    EXPECT_EQ(1, again.GetOutputDeviceIndex());
    EXPECT_EQ(2, again.OutputPair());
    EXPECT_TRUE(again.GetSyncStatus());
    EXPECT_FALSE(again.IsMIDIInDeviceEnabled(0));
    EXPECT_EQ(0, again.GetMIDIOutDeviceIndex());
    // None selected at exit: the stored choice stays.
    again.SetMIDIOutDeviceIndex(-1);
    again.StopAudioStream();
    again.WriteRegistryOptions();
    EXPECT_STREQ("Synth", Store().ReadStringForKey("StandaloneMIDIOutputDevice", "").Buffer());
}

} // namespace MidiTests_
} // namespace standalone_test
