// The test host itself, against a small plug-in of known behaviour: the
// order of the host calls it records, the WAV file it writes, events split
// into blocks, MIDI files, and the allocation count of the audio calls.

#include "TestHost.h"

#include "AllocationCounter.h"
#include "HomeSandbox.h"

#include "vst2/AudioEffectX.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace TestHostTests_ {

using brontel::test::TestHost;

namespace {

// Writes each output channel's index times 0.01 and remembers the delta
// frames of the last events; asks the host for its time on every block.
class ProbeEffect : public AudioEffectX
{
public:
    // Asking for the vendor here puts that call in the host's record during construction, after
    // the version check in MakeProbe and before any block is rendered.
    explicit ProbeEffect(audioMasterCallback host) : AudioEffectX(host, 0, 2)
    {
        setNumInputs(0);
        setNumOutputs(18);
        isSynth();
        canProcessReplacing();
        char vendor[kVstMaxVendorStrLen] = {};
        getHostVendorString(vendor);
    }
    // Clears before filling, so lastDeltas holds just the events of the latest call. Growing the
    // vector can allocate on the audio call, so a render that counts allocations must pass no
    // events.
    VstInt32 processEvents(VstEvents* events) override
    {
        lastDeltas.clear();
        for (int i = 0; i < events->numEvents; ++i)
            lastDeltas.push_back(events->events[i]->deltaFrames);
        return 1;
    }
    void processReplacing(float**, float** outputs, VstInt32 frames) override
    {
        // The answer is unused; the call is made so that each block leaves one audioMasterGetTime
        // in the host's record.
        getTimeInfo(kVstTempoValid);
        // Each channel gets its own constant, such as 0.05 on channel 5 and 0.17 on channel 17, so
        // a swapped or misplaced channel shows up in the tests.
        for (int c = 0; c < 18; ++c)
            for (int f = 0; f < frames; ++f)
                outputs[c][f] = static_cast<float>(c) * 0.01f;
    }
    std::vector<VstInt32> lastDeltas;
};

AEffect* MakeProbe(audioMasterCallback host)
{
    // No AEffect exists yet, so the version is asked with a null effect; an answer of 0 makes the
    // entry return null before anything is allocated.
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    return (new ProbeEffect(host))->getAeffect();
}

class TestHostTest : public sandbox::HomeSandboxTest
{
};

} // namespace

TEST_F(TestHostTest, RecordsTheCallsInTheirOrder)
{
    TestHost host;
    ASSERT_NE(nullptr, host.Create(&MakeProbe));
    host.Start(48000.0f, 64);
    // One block of 64 frames, hence exactly one time request in the expected list.
    host.Render(64);
    const std::vector<VstInt32> expected = {audioMasterVersion, audioMasterGetVendorString, audioMasterGetTime};
    EXPECT_EQ(expected, host.Opcodes());
    EXPECT_FALSE(host.Calls()[0].hadEffect);
    EXPECT_TRUE(host.Calls()[2].hadEffect);

    TestHost refusing;
    refusing.SetHostVersion(0);
    EXPECT_EQ(nullptr, refusing.Create(&MakeProbe));
    // The version call is recorded even though no plug-in came of it.
    EXPECT_EQ(1u, refusing.CountOf(audioMasterVersion));
}

TEST_F(TestHostTest, SplitsEventsIntoBlocksAndWritesTheOutputsAsWav)
{
    TestHost host;
    // The object field is a void pointer to the AudioEffect base, so it has to be cast back to
    // that type before going down to ProbeEffect.
    ProbeEffect* probe = static_cast<ProbeEffect*>(static_cast<AudioEffect*>(host.Create(&MakeProbe)->object));
    host.Start(44100.0f, 100);
    TestHost::MidiEvent a;
    a.frame = 130;
    a.bytes[0] = 0x90;
    a.bytes[1] = 36;
    a.bytes[2] = 100;
    TestHost::MidiEvent b = a;
    b.frame = 199;
    // Blocks start at 0, 100 and 200. Frames 130 and 199 both fall in the second, giving deltas 30
    // and 99. The third has no events, and the deltas survive only if processEvents is not called
    // for it.
    host.Render(250, {a, b});
    EXPECT_EQ((std::vector<VstInt32>{30, 99}), probe->lastDeltas);
    ASSERT_EQ(250u, host.Output(17).size());
    EXPECT_FLOAT_EQ(0.17f, host.Output(17)[249]);

    const std::string path = Sandbox().Root() + "/out.wav";
    ASSERT_TRUE(host.WriteWav(path));
    // libsndfile wants the format field zero when opening a file to read, unless it is raw.
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(18, info.channels);
    EXPECT_EQ(44100, info.samplerate);
    EXPECT_EQ(250, info.frames);
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_FLOAT, info.format);
    std::vector<float> frame(18);
    EXPECT_EQ(1, sf_readf_float(file, frame.data(), 1));
    EXPECT_FLOAT_EQ(0.05f, frame[5]);
    sf_close(file);
}

TEST_F(TestHostTest, ReadsEventsFromAMidiFile)
{
    // One track, 96 ticks per quarter: a note on at tick 0, its release at 96.
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                   'M', 'T', 'r', 'k', 0, 0, 0, 12, 0x00, 0x99, 38, 90,
                                   0x60, 0x89, 38, 0, 0x00, 0xFF, 0x2F, 0x00};
    const std::string path = Sandbox().Root() + "/beat.mid";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // host reads them.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    TestHost host;
    std::vector<TestHost::MidiEvent> events;
    std::string error;
    ASSERT_TRUE(host.EventsFromMidiFile(path, 48000.0f, events, error)) << error;
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(0, events[0].frame);
    EXPECT_EQ(0x99, events[0].bytes[0]);
    EXPECT_EQ(38, events[0].bytes[1]);
    EXPECT_EQ(90, events[0].bytes[2]);
    // 120 beats per minute: a quarter note is 24000 frames at 48 kHz.
    EXPECT_EQ(24000, events[1].frame);
    EXPECT_EQ(0x89, events[1].bytes[0]);

    // Reopening the same path truncates it, so nothing of the valid file remains.
    std::ofstream(path, std::ios::binary) << "not a MIDI file";
    EXPECT_FALSE(host.EventsFromMidiFile(path, 48000.0f, events, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(TestHostTest, CountsAllocationsOnTheAudioCalls)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "the allocation counter is not available in sanitizer builds";
    TestHost host;
    host.Create(&MakeProbe);
    host.Start(44100.0f, 128);
    // Four whole blocks without events: processEvents never grows its vector, while the time
    // request in every block still exercises the host's recording.
    host.Render(128 * 4);
    EXPECT_EQ(0, host.AudioAllocations());
    EXPECT_EQ(0, host.AudioFrees());
}

} // namespace TestHostTests_
