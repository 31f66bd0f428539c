// MIDI from the host as the plug-in's events (channel messages rebuilt,
// SysEx dropped, notes only as MIDI), and the musical time the plug-in
// reads while a block renders: from the time stamp and the host's beat,
// musical-time and transport callbacks, or the host object's own record
// when the host gives no tempo; and the process level from offline render.

#include "FakeUnitFixture.h"
#include "HostBuffers.h"

#include "FakeAUHost.h"

#include <gtest/gtest.h>

#include <functional>

namespace MidiAndTimeTests_ {

using brontel::autest::FakeInstrument;
using brontel::autest::HostBus;
using brontel::autest::ProbedMidiEffect;
using brontel::autest::ProbedMusicDevice;
using brontel::autest::StampAt;
using brontel::autest::UnitUnderTest;

namespace {

constexpr UInt32 kFrames = 64;
// The flags expected in each block for which the host gave a tempo. They are set whether or not
// the other callbacks answer: the first block of TheHostsMusicalTimeFillsTheRecord has neither bar
// nor cycle data and still carries them all.
constexpr VstInt32 kTimelineFlags =
    kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid | kVstCyclePosValid;

class MidiAndTime : public brontel::autest::FakeUnitTest
{
protected:
    template <class TUnit>
    void Start(UnitUnderTest<TUnit>& unit)
    {
        ASSERT_EQ(noErr, AudioUnitInitialize(unit.Instance()));
    }
    // One block at this time stamp; what the plug-in saw of it.
    template <class TUnit>
    const FakeInstrument::Block& RenderAt(UnitUnderTest<TUnit>& unit, const AudioTimeStamp& stamp)
    {
        // The buffers live only for this call, because these tests look at what the plug-in
        // recorded and not at the sound. The returned reference is to the last recorded block, so
        // read it before the next render adds another.
        HostBus bus(2, kFrames);
        // EXPECT is used because a gtest ASSERT returns without a value and cannot stand in a
        // function that has a result.
        EXPECT_EQ(noErr, brontel::autest::RenderBus(unit.Instance(), 0, bus, stamp, kFrames));
        return Plugin().blocks.back();
    }
    // One block at the host's time stamp as it stands; what the plug-in saw.
    const FakeInstrument::Block& RenderBlock(FakeAUHost& host)
    {
        EXPECT_EQ(noErr, host.Render(kFrames));
        return Plugin().blocks.back();
    }
};

} // namespace

TEST_F(MidiAndTime, ChannelMessagesReachThePluginRebuiltWithTheirFrame)
{
    UnitUnderTest<ProbedMusicDevice> device;
    UnitUnderTest<ProbedMidiEffect> midiEffect;
    // Plugin(u) counts plug-ins in the order they were made, so the units are listed and
    // initialised in the order they were opened: index 0 is the music device, index 1 the effect.
    const ComponentInstance instances[] = {device.Instance(), midiEffect.Instance()};
    for (size_t u = 0; u < 2; ++u) {
        SCOPED_TRACE(u == 0 ? "music device" : "MIDI-controlled effect");
        ASSERT_EQ(noErr, AudioUnitInitialize(instances[u]));
        FakeInstrument& plugin = Plugin(u);
        // Note-on, channel 3, at frame 17.
        EXPECT_EQ(noErr, MusicDeviceMIDIEvent(instances[u], 0x92, 60, 100, 17));
        // A complete SysEx message, from 0xF0 to 0xF7. The unit accepts it with noErr, and only
        // the event count after the render shows that it was dropped.
        const UInt8 sysex[] = {0xF0, 0x7E, 0x00, 0xF7};
        EXPECT_EQ(noErr, MusicDeviceSysEx(instances[u], sysex, sizeof(sysex)));
        HostBus bus(2, kFrames);
        ASSERT_EQ(noErr, brontel::autest::RenderBus(instances[u], 0, bus, StampAt(0.0), kFrames));
        ASSERT_EQ(1u, plugin.eventBlocks.size());
        // One event from two messages: the note is there and the SysEx is not.
        ASSERT_EQ(1u, plugin.eventBlocks[0].size());
        const FakeInstrument::Event& event = plugin.eventBlocks[0][0];
        EXPECT_EQ(kVstMidiType, event.type);
        EXPECT_EQ(17, event.delta);
        EXPECT_EQ(0x92, event.bytes[0]);
        EXPECT_EQ(60, event.bytes[1]);
        EXPECT_EQ(100, event.bytes[2]);
        // A channel message has at most three bytes, and the fourth byte of the VST event is
        // expected to be 0.
        EXPECT_EQ(0, event.bytes[3]);
    }
    // The adapter's own hook, status and channel apart.
    EXPECT_EQ(noErr, device->HandleMidiEvent(0x80, 15, 61, 0, 3));
    HostBus bus(2, kFrames);
    ASSERT_EQ(noErr, brontel::autest::RenderBus(device.Instance(), 0, bus, StampAt(64.0), kFrames));
    ASSERT_EQ(2u, Plugin(0).eventBlocks.size());
    // Status 0x80 and channel 15 were passed separately and are joined again into one byte: 0x80 |
    // 0x0F = 0x8F. The event sits in the second event block because it arrived after the first
    // render.
    EXPECT_EQ(0x8F, Plugin(0).eventBlocks[1].at(0).bytes[0]);
}

TEST_F(MidiAndTime, NotesReachThePluginOnlyAsMidi)
{
    UnitUnderTest<ProbedMusicDevice> device;
    Start(device);
    NoteInstanceID note = 0;
    MusicDeviceNoteParams params = {};
    // The argument count covers pitch and velocity, so this is a full request for a note and is
    // not refused for lacking data.
    params.argCount = 2;
    params.mPitch = 60.0f;
    params.mVelocity = 100.0f;
    // Starting and stopping a note are refused with -1, while preparing and releasing an
    // instrument below are accepted without effect.
    EXPECT_EQ(-1, MusicDeviceStartNote(device.Instance(), 0, 0, &note, 0, &params));
    EXPECT_EQ(-1, MusicDeviceStopNote(device.Instance(), 0, note, 0));
    EXPECT_EQ(noErr, MusicDevicePrepareInstrument(device.Instance(), 0));
    EXPECT_EQ(noErr, MusicDeviceReleaseInstrument(device.Instance(), 0));
    // Events are handed over when a block renders, so only after this render does an empty list
    // prove that nothing had been queued.
    RenderAt(device, StampAt(0.0));
    EXPECT_TRUE(Plugin().eventBlocks.empty());
}

TEST_F(MidiAndTime, WithoutATempoThePluginGetsTheHostObjectsOwnRecord)
{
    // Two ways for a host to have no tempo: it gives no callback, or its callback succeeds but
    // reports 0.
    struct NoTempoCase
    {
        const char* name;
        bool callback;
    };
    const NoTempoCase cases[] = {{"no beat-and-tempo callback", false}, {"a tempo of 0", true}};
    for (const NoTempoCase& c : cases) {
        SCOPED_TRACE(c.name);
        brontel::autest::FakeSettings settings;
        settings.outputs = 18;
        // Each case gets a newly installed plug-in and its own host, so the block that is read
        // cannot come from the case before.
        FakeInstrument::Install(settings);
        FakeAUHost& host = MakeHost(&ProbedMusicDevice::Entry);
        ASSERT_EQ(noErr, host.Open());
        if (c.callback)
            host.Script().beatAndTempo = HostBeatAndTempo{noErr, 3.0, 0.0};
        // The transport reports playing at sample 512 and the stamp below says 4096, yet the
        // expected record is stopped at 0. Without a tempo neither of them reaches the plug-in.
        host.Script().transportState = HostTransportState{noErr, true, true, 512.0, false, 0.0, 0.0};
        ASSERT_EQ(noErr, host.InstallHostCallbacks());
        ASSERT_EQ(noErr, host.Initialize());
        host.TimeStamp().mSampleTime = 4096.0;
        const FakeInstrument::Block& block = RenderBlock(host);
        ASSERT_TRUE(block.hadTime);
        // The host object's record: 120 BPM in 4/4, stopped.
        EXPECT_EQ(120.0, block.time.tempo);
        EXPECT_EQ(4, block.time.timeSigNumerator);
        EXPECT_EQ(0.0, block.time.samplePos);
        EXPECT_EQ(0, block.time.flags & kVstTransportPlaying);
        // The host's unit has to let its plug-in go before the next round installs another, the
        // same order that the fixture keeps in TearDown.
        CloseHosts();
    }
}

TEST_F(MidiAndTime, TheHostsMusicalTimeFillsTheRecord)
{
    FakeAUHost& host = MakeHost(&ProbedMusicDevice::Entry);
    ASSERT_EQ(noErr, host.Open());
    host.Script().beatAndTempo = HostBeatAndTempo{noErr, 8.5, 130.0};
    ASSERT_EQ(noErr, host.InstallHostCallbacks());
    ASSERT_EQ(noErr, host.Initialize());

    // Tempo without transport or location.
    host.TimeStamp().mSampleTime = 4096.0;
    const FakeInstrument::Block& tempoOnly = RenderBlock(host);
    ASSERT_TRUE(tempoOnly.hadTime);
    // The sample position comes from the transport callback and not from the stamp, so without
    // that callback it is 0 even though the stamp says 4096.
    EXPECT_EQ(0.0, tempoOnly.time.samplePos);
    EXPECT_EQ(8.5, tempoOnly.time.ppqPos);
    EXPECT_EQ(130.0, tempoOnly.time.tempo);
    EXPECT_EQ(44100.0, tempoOnly.time.sampleRate);
    EXPECT_EQ(kTimelineFlags, tempoOnly.time.flags);
    // Both halves of the time signature are 0 when the host gives no location. The 4/4 of the host
    // object's own record is not mixed in, although the flag for a valid signature is set.
    EXPECT_EQ(0, tempoOnly.time.timeSigNumerator);
    EXPECT_EQ(0, tempoOnly.time.timeSigDenominator);

    // All three callbacks.
    host.Script().musicalTimeLocation = HostMusicalTimeLocation{noErr, 100, 3.9f, 8, 6.0};
    host.Script().transportState = HostTransportState{noErr, true, true, 44100.0, true, 4.0, 12.0};
    // The two callbacks just added reach the unit through a new install. The later changes to
    // their scripted values are made without one.
    ASSERT_EQ(noErr, host.InstallHostCallbacks());
    const FakeInstrument::Block& full = RenderBlock(host);
    EXPECT_EQ(kTimelineFlags | kVstTransportChanged | kVstTransportPlaying | kVstTransportCycleActive,
              full.time.flags);
    // The transport's 44100 is used, while the stamp still says 4096.
    EXPECT_EQ(44100.0, full.time.samplePos);
    EXPECT_EQ(8.5, full.time.ppqPos);
    EXPECT_EQ(100, full.time.samplesToNextClock);
    // The host gives the numerator as a float, and 3.9 becomes 3: the fraction is cut off, not
    // rounded to 4.
    EXPECT_EQ(3, full.time.timeSigNumerator);
    EXPECT_EQ(8, full.time.timeSigDenominator);
    EXPECT_EQ(6.0, full.time.barStartPos);
    EXPECT_EQ(4.0, full.time.cycleStartPos);
    EXPECT_EQ(12.0, full.time.cycleEndPos);

    // Stopped, unchanged, no cycle.
    host.Script().transportState = HostTransportState{noErr, false, false, 0.0, false, 0.0, 0.0};
    // The changed, playing and cycle-active flags are gone again, so they follow each block's
    // answer and do not stay set from the block before.
    EXPECT_EQ(kTimelineFlags, RenderBlock(host).time.flags);

    // A callback that fails counts as one not given.
    host.Script().musicalTimeLocation->result = -1;
    host.Script().transportState->result = -1;
    const FakeInstrument::Block& failed = RenderBlock(host);
    // The numerator falls from 3 back to 0, so a failed callback does not leave the values of an
    // earlier block in the record.
    EXPECT_EQ(0, failed.time.timeSigNumerator);
    EXPECT_EQ(0.0, failed.time.samplePos);
}

TEST_F(MidiAndTime, TheTimeStampGivesSmpteAndHostTime)
{
    FakeAUHost& host = MakeHost(&ProbedMusicDevice::Entry);
    ASSERT_EQ(noErr, host.Open());
    // A tempo is needed here, because without one the plug-in would get the host object's own
    // record.
    host.Script().beatAndTempo = HostBeatAndTempo{};
    ASSERT_EQ(noErr, host.InstallHostCallbacks());
    ASSERT_EQ(noErr, host.Initialize());

    struct StampCase
    {
        const char* name;
        UInt32 stampFlags;
        UInt32 smpteType;
        VstInt32 frameRate;
        VstInt32 validFlags;
    };
    // In order: a type above 5 keeps the code of the stamp before it.
    const StampCase cases[] = {
        {"30 fps drop", kAudioTimeStampSMPTETimeValid, 2, 5, kVstSmpteValid},
        {"29.97 fps with host time", kAudioTimeStampSMPTETimeValid | kAudioTimeStampHostTimeValid, 4, 2,
         kVstSmpteValid | kVstNanosValid},
        {"a type above 5", kAudioTimeStampHostTimeValid, 7, 2, kVstNanosValid},
        {"24 fps, nothing valid", 0, 0, 0, 0},
        {"29.97 fps drop", kAudioTimeStampSMPTETimeValid, 5, 4, kVstSmpteValid},
    };
    // All cases use the same host and unit, which the third one depends on. The expected codes are
    // 2 to 5, 4 to 2, 0 to 0 and 5 to 4, while type 7 has no code and keeps the 2 left by the case
    // before it.
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        AudioTimeStamp& stamp = host.TimeStamp();
        stamp.mFlags = kAudioTimeStampSampleTimeValid | c.stampFlags;
        stamp.mHostTime = 123456789;
        stamp.mSMPTETime.mType = c.smpteType;
        stamp.mSMPTETime.mCounter = 4242;
        const FakeInstrument::Block& block = RenderBlock(host);
        EXPECT_EQ(c.frameRate, block.time.smpteFrameRate);
        // Offset and host time are expected in every case, even where the stamp does not mark them
        // valid. Only the flags checked below tell the plug-in whether it may use them.
        EXPECT_EQ(4242, block.time.smpteOffset);
        EXPECT_EQ(123456789.0, block.time.nanoSeconds);
        EXPECT_EQ(c.validFlags, block.time.flags & (kVstSmpteValid | kVstNanosValid));
        // This mask is the complement of the one above, so together the two checks cover every
        // flag bit and an unexpected flag fails one of them.
        EXPECT_EQ(kTimelineFlags, block.time.flags & ~(kVstSmpteValid | kVstNanosValid));
    }
}

TEST_F(MidiAndTime, OfflineRenderGivesTheOfflineProcessLevel)
{
    UnitUnderTest<ProbedMusicDevice> device;
    Start(device);
    EXPECT_FALSE(device->IsOfflineRender());
    EXPECT_EQ(kVstProcessLevelRealtime, RenderAt(device, StampAt(0.0)).processLevel);
    device->m_offlineRender = true;
    EXPECT_TRUE(device->IsOfflineRender());
    // The switch takes effect with the next block, without initialising the unit again.
    EXPECT_EQ(kVstProcessLevelOffline, RenderAt(device, StampAt(64.0)).processLevel);
}

} // namespace MidiAndTimeTests_
