// One render call as one block of the plug-in: the frame limit, the
// maximum of 0 made 64, the plug-in's outputs on the buses' own buffers
// (a channel the host gives no room goes to the scratch buffer), synth
// outputs cleared, bypass, the inputs pulled or replaced by silence, and
// the stream formats the unit accepts.

#include "FakeUnitFixture.h"
#include "HostBuffers.h"

#include "FakeAUHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RenderTests_ {

using brontel::autest::FakeInstrument;
using brontel::autest::FakeSettings;
using brontel::autest::HostBus;
using brontel::autest::kUntouched;
using brontel::autest::ProbedEffect;
using brontel::autest::ProbedMidiEffect;
using brontel::autest::ProbedMusicDevice;
using brontel::autest::StampAt;
using brontel::autest::UnitUnderTest;
using Unit = UnitUnderTest<ProbedMusicDevice>;

namespace {

constexpr UInt32 kFrames = 128;

// Only the flags word is replaced; every other field stays as CanonicalFormat filled it. A case
// such as Format(2, 9) thus differs from the accepted Format(2) in that one field, and a refusal
// can be put down to the flags.
AudioStreamBasicDescription Format(UInt32 channels, UInt32 flags = 41, double rate = 44100.0)
{
    AudioStreamBasicDescription format = FakeAUHost::CanonicalFormat(rate, channels);
    format.mFormatFlags = flags;
    return format;
}

// Uses the property call rather than the member, so it works before initialisation, as in Start,
// and on a running unit, as in the test that sets 0 later.
OSStatus SetMaxFrames(ComponentInstance instance, UInt32 frames)
{
    return AudioUnitSetProperty(instance, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                &frames, sizeof(frames));
}

// The sample time decides which calls belong together: buses rendered with the same time share one
// block of the plug-in.
OSStatus RenderBus(ComponentInstance instance, UInt32 bus, HostBus& buffers, Float64 sampleTime,
                   UInt32 frames = kFrames)
{
    return brontel::autest::RenderBus(instance, bus, buffers, StampAt(sampleTime), frames);
}

// The host's input: every sample 0.25 in each channel; a channel given
// no room, or an error, when the test asks.
struct InputSource
{
    OSStatus answer = noErr;
    int channelWithoutRoom = -1;

    // The address of the InputSource is registered as refCon, so that object has to outlive the
    // last render call of the unit.
    static OSStatus Render(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                           AudioBufferList* data)
    {
        const InputSource& source = *static_cast<InputSource*>(refCon);
        for (UInt32 c = 0; c < data->mNumberBuffers; ++c) {
            float* samples = static_cast<float*>(data->mBuffers[c].mData);
            for (UInt32 s = 0; s < frames; ++s)
                samples[s] = 0.25f;
            // The samples are already written when the size becomes 0. The memory therefore still
            // holds 0.25, and only the byte size tells the unit that the channel has no room.
            if (static_cast<int>(c) == source.channelWithoutRoom)
                data->mBuffers[c].mDataByteSize = 0;
        }
        // An error is returned after the buffers were filled, so a unit that ignored the answer
        // would hand 0.25 on to the plug-in instead of silence.
        return source.answer;
    }
};

class Render : public brontel::autest::FakeUnitTest
{
protected:
    // The maximum is set before the unit is initialised and must cover kFrames, as 256 covers 128.
    // A failed ASSERT leaves only this helper, not the test that called it.
    void Start(Unit& unit, UInt32 maxFrames = 256)
    {
        ASSERT_EQ(noErr, SetMaxFrames(unit.Instance(), maxFrames));
        ASSERT_EQ(noErr, AudioUnitInitialize(unit.Instance()));
    }
};

} // namespace

TEST_F(Render, MoreFramesThanTheMaximumLeaveThePluginUntouched)
{
    Unit unit;
    Start(unit, 256);
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp stamp = StampAt(0.0);
    // 257 is one frame over the limit of 256, the smallest count that has to be refused.
    EXPECT_EQ(-10874, unit->Render(flags, stamp, 257));
    HostBus bus(2, 512);
    // The same refusal through the component call. The bus has room for all 512 frames, so the
    // buffers give no reason to refuse; only the limit does.
    EXPECT_EQ(-10874, RenderBus(unit.Instance(), 0, bus, 0.0, 512));
    EXPECT_EQ(0, Plugin().CountOf(FakeInstrument::kProcess));
    // The limit itself is allowed: 256 frames pass and give the one block counted below, while the
    // two refused calls gave none.
    EXPECT_EQ(noErr, unit->Render(flags, stamp, 256));
    EXPECT_EQ(1, Plugin().CountOf(FakeInstrument::kProcess));
}

TEST_F(Render, AMaximumOf0Becomes64AtReallocation)
{
    Unit unit;
    Start(unit, 256);
    // The unit is already initialised with 256 here, so the change has to reach a running plug-in.
    // The same 64 must then show up in the unit's maximum, in the block size told to the plug-in
    // and in the scratch buffer.
    ASSERT_EQ(noErr, SetMaxFrames(unit.Instance(), 0));
    EXPECT_EQ(64u, unit->GetMaxFramesPerSlice());
    ASSERT_NE(nullptr, Plugin().Last(effSetBlockSize));
    EXPECT_EQ(64, Plugin().Last(effSetBlockSize)->value);
    EXPECT_EQ(64u, unit->m_scratchFrames);
    // Changing the maximum must not leave the plug-in stopped, since the host does not initialise
    // the unit again before it renders.
    EXPECT_TRUE(unit->GetWrapper()->IsStreaming());
    HostBus bus(2, 64);
    // 64 frames is exactly the new limit, so this call fails if any smaller maximum was kept.
    EXPECT_EQ(noErr, RenderBus(unit.Instance(), 0, bus, 0.0, 64));
    ASSERT_EQ(1u, Plugin().blocks.size());
    EXPECT_EQ(64, Plugin().blocks[0].frames);
}

TEST_F(Render, EachPairOfOutputsFillsItsBusInOneBlock)
{
    Unit unit;
    Start(unit);
    std::vector<HostBus> buses;
    for (int b = 0; b < 9; ++b)
        buses.emplace_back(2, kFrames);
    // All nine calls carry the time 1024, so the first one runs the plug-in and the other eight
    // are served from that same block. A block per call would make nine and advance the plug-in
    // nine times too far.
    for (UInt32 b = 0; b < 9; ++b)
        EXPECT_EQ(noErr, RenderBus(unit.Instance(), b, buses[b], 1024.0)) << b;
    ASSERT_EQ(1u, Plugin().blocks.size());
    const FakeInstrument::Block& block = Plugin().blocks[0];
    // Nine stereo buses take 9 * 2 = 18 outputs, all handed over in the single block.
    ASSERT_EQ(18u, block.outputs.size());
    // The first bus with the host's own buffers, written in place.
    EXPECT_EQ(buses[0].Data(0), block.outputs[0]);
    EXPECT_EQ(buses[0].Data(1), block.outputs[1]);
    // The scratch buffer is only for channels without room. Here every channel has its own place,
    // so none of the 18 pointers may be the scratch buffer.
    for (size_t k = 0; k < 18; ++k)
        EXPECT_NE(unit->m_scratchBuffer, block.outputs[k]) << k;
    for (UInt32 b = 0; b < 9; ++b) {
        EXPECT_TRUE(buses[b].All(0, 0.5f)) << b;
        EXPECT_TRUE(buses[b].All(1, 0.5f)) << b;
    }
}

TEST_F(Render, AChannelWithoutRoomGoesToTheScratchBuffer)
{
    Unit unit;
    Start(unit);
    HostBus bus(2, kFrames);
    // The memory of channel 1 stays in place and keeps its marker value; only its stated size
    // drops to 0.
    bus.SetDataSize(1, 0);
    EXPECT_EQ(noErr, RenderBus(unit.Instance(), 0, bus, 0.0));
    ASSERT_EQ(1u, Plugin().blocks.size());
    EXPECT_EQ(bus.Data(0), Plugin().blocks[0].outputs[0]);
    // The plug-in writes to every output it has, so the channel still needs a real address. Its
    // samples land in the scratch buffer and are dropped.
    EXPECT_EQ(unit->m_scratchBuffer, Plugin().blocks[0].outputs[1]);
    EXPECT_TRUE(bus.All(0, 0.5f));
    // The host's memory for channel 1 must keep the marker: a size of 0 means that nothing may be
    // written there.
    EXPECT_TRUE(bus.All(1, kUntouched));
}

TEST_F(Render, SynthOutputsAreClearedAndBypassHandsNoBlock)
{
    struct BypassCase
    {
        const char* name;
        bool synth;
        // Stored straight into m_bypass, which any value but 0 is meant to switch on.
        UInt32 bypass;
        int blocks;
        float busValue;
        // What the plug-in finds in its first output.
        float atStart;
    };
    const BypassCase cases[] = {
        {"a synth plays on cleared buffers", true, 0, 1, 0.5f, 0.0f},
        {"a bypassed synth is silent", true, 1, 0, 0.0f, 0.0f},
        {"a plug-in that is no synth plays on the host's buffers", false, 0, 1, 0.5f, kUntouched},
        {"a bypassed plug-in that is no synth leaves the buffers", false, 1, 0, kUntouched, 0.0f},
    };
    for (const BypassCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettings settings;
        settings.outputs = 18;
        settings.synth = c.synth;
        // Installed anew for each case and before the unit exists, so the unit loads a plug-in
        // with these settings and the block count starts again at 0.
        FakeInstrument::Install(settings);
        Unit unit;
        Start(unit);
        unit->m_bypass = c.bypass;
        HostBus bus(2, kFrames);
        EXPECT_EQ(noErr, RenderBus(unit.Instance(), 0, bus, 0.0));
        EXPECT_EQ(c.blocks, Plugin().CountOf(FakeInstrument::kProcess));
        // Bypass records no block, so blocks[0] exists only in the cases that expect one.
        if (c.blocks > 0) {
            EXPECT_EQ(c.atStart, Plugin().blocks[0].outputAtStart);
        }
        // For the bypassed synth this is 0, since nobody else fills its buffers. The bypassed
        // plug-in that is no synth keeps kUntouched, which shows that the unit itself did not
        // clear them.
        EXPECT_TRUE(bus.All(0, c.busValue));
        EXPECT_TRUE(bus.All(1, c.busValue));
    }
}

TEST_F(Render, InputsArePulledOrReplacedByTheClearedScratchBuffer)
{
    struct InputCase
    {
        const char* name;
        bool source;
        OSStatus answer;
        int channelWithoutRoom;
        // The sum over both inputs of the block: two pulled channels give 2 * 0.25 * 128 = 64, one
        // channel gives 32, and silence gives 0.
        double sum;
        // True when the input points at a buffer of its own, false when it points at the scratch
        // buffer.
        bool firstOwn;
        bool secondOwn;
    };
    const InputCase cases[] = {
        {"pulled", true, noErr, -1, 2 * 0.25 * kFrames, true, true},
        {"no source", false, noErr, -1, 0.0, false, false},
        {"a failed pull", true, -50, -1, 0.0, false, false},
        {"a channel without room", true, noErr, 1, 0.25 * kFrames, true, false},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettings settings;
        settings.inputs = 2;
        settings.outputs = 18;
        FakeInstrument::Install(settings);
        Unit unit;
        InputSource source;
        source.answer = c.answer;
        source.channelWithoutRoom = c.channelWithoutRoom;
        // Without this call the unit has no source for its input, which is the second case.
        if (c.source) {
            AURenderCallbackStruct callback = {&InputSource::Render, &source};
            ASSERT_EQ(noErr, AudioUnitSetProperty(unit.Instance(), kAudioUnitProperty_SetRenderCallback,
                                                  kAudioUnitScope_Input, 0, &callback, sizeof(callback)));
        }
        // Initialising comes before the fill below, which needs the scratch buffer to be allocated
        // and m_scratchFrames to be set.
        Start(unit);
        // Leftovers in the scratch buffer must not reach the plug-in.
        std::fill(unit->m_scratchBuffer, unit->m_scratchBuffer + unit->m_scratchFrames, 9.0f);
        HostBus bus(2, kFrames);
        EXPECT_EQ(noErr, RenderBus(unit.Instance(), 0, bus, 0.0));
        ASSERT_EQ(1u, Plugin().blocks.size());
        const FakeInstrument::Block& block = Plugin().blocks[0];
        // If the scratch buffer were not cleared, one silent channel would add 9 * 128 = 1152 to
        // the sum. The exact compare holds because sums of 0.25 have no rounding error in binary.
        EXPECT_DOUBLE_EQ(c.sum, block.inputSum);
        ASSERT_EQ(2u, block.inputs.size());
        // Silent inputs may share the one scratch buffer, so with no source both pointers are
        // equal to it.
        EXPECT_EQ(c.firstOwn, block.inputs[0] != unit->m_scratchBuffer);
        EXPECT_EQ(c.secondOwn, block.inputs[1] != unit->m_scratchBuffer);
        // The table: outputs first, then inputs.
        EXPECT_EQ(block.inputs[0], unit->m_channelTable[18]);
        // With 18 outputs the inputs start at entry 18, so the second input is entry 19.
        EXPECT_EQ(block.inputs[1], unit->m_channelTable[19]);
    }
}

TEST_F(Render, APluginWithMoreOutputsThanTheBusesHoldFailsTheRender)
{
    FakeSettings settings;
    // Two more than the 9 * 2 = 18 channels of the buses, so outputs 18 and 19 would have no bus
    // to go to.
    settings.outputs = 20;
    FakeInstrument::Install(settings);
    Unit unit;
    // Initialising still succeeds with 20 outputs; the error first shows when a bus is rendered.
    Start(unit);
    HostBus bus(2, kFrames);
    EXPECT_EQ(-10877, RenderBus(unit.Instance(), 0, bus, 0.0));
    // The render fails before the plug-in is called, so it never sees a channel table that is too
    // short.
    EXPECT_EQ(0, Plugin().CountOf(FakeInstrument::kProcess));
}

TEST_F(Render, FormatsAreFloatNonInterleavedWithAtMostTwoChannels)
{
    struct FormatCase
    {
        const char* name;
        AudioUnitScope scope;
        AudioStreamBasicDescription format;
        OSStatus expected;
    };
    // Each refused row breaks one rule. The mono row is refused for changing the bus from two
    // channels to one, and flags 9 lack the bit worth 32 that marks separate buffers per channel.
    // Only the rate may differ, as the last row shows.
    const FormatCase cases[] = {
        {"4 channels on an output bus", kAudioUnitScope_Output, Format(4), -10868},
        {"4 channels on the input bus", kAudioUnitScope_Input, Format(4), -10868},
        {"an output bus changing its count", kAudioUnitScope_Output, Format(1), -10868},
        {"interleaved", kAudioUnitScope_Output, Format(2, 9), -10868},
        {"stereo at 96000", kAudioUnitScope_Output, Format(2, 41, 96000.0), noErr},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh unit for each case, so the rate accepted in one row cannot pass for the starting
        // 44100 of another.
        Unit unit;
        const OSStatus result = AudioUnitSetProperty(unit.Instance(), kAudioUnitProperty_StreamFormat, c.scope, 0,
                                                     &c.format, sizeof(c.format));
        EXPECT_EQ(c.expected, result);
        AudioStreamBasicDescription kept = {};
        UInt32 size = sizeof(kept);
        ASSERT_EQ(noErr, AudioUnitGetProperty(unit.Instance(), kAudioUnitProperty_StreamFormat, c.scope, 0, &kept,
                                              &size));
        // A refused format leaves the bus as it was.
        EXPECT_EQ(2u, kept.mChannelsPerFrame);
        EXPECT_EQ(41u, kept.mFormatFlags);
        // An accepted format is read back with its 96000; after a refusal the 44100 from before
        // the call is still there.
        EXPECT_EQ(c.expected == noErr ? 96000.0 : 44100.0, kept.mSampleRate);
    }
}

TEST_F(Render, AMusicDeviceBusKeepsItsChannelCount)
{
    Unit unit;
    const CAStreamBasicDescription stereo(Format(2));
    // Called directly, without the property call in front, so the refusal has to come from
    // ChangeStreamFormat itself. Both 1 and 4 channels are tried, as the count may neither shrink
    // nor grow.
    EXPECT_EQ(-10868, unit->ChangeStreamFormat(kAudioUnitScope_Output, 0, stereo, CAStreamBasicDescription(Format(1))));
    EXPECT_EQ(-10868, unit->ChangeStreamFormat(kAudioUnitScope_Output, 0, stereo, CAStreamBasicDescription(Format(4))));
    EXPECT_EQ(44100.0, unit->m_sampleRate);
    EXPECT_EQ(2u, unit->GetOutput(0)->GetStreamFormat().mChannelsPerFrame);
}

TEST_F(Render, ValidFormatTakesOnlyTheOneLayout)
{
    struct ValidCase
    {
        const char* name;
        AudioStreamBasicDescription format;
        // The two answers differ only for mono: an effect takes one or two channels, a music
        // device output only two.
        bool musicDeviceOutput;
        bool effect;
    };
    AudioStreamBasicDescription eightBytes = Format(2);
    // 8 bytes are two float samples in one frame, the size of interleaved stereo. With separate
    // buffers a frame of one channel has 4 bytes, so these sizes contradict flags 41.
    eightBytes.mBytesPerFrame = 8;
    eightBytes.mBytesPerPacket = 8;
    AudioStreamBasicDescription other = Format(2);
    other.mFormatID = 0x61616320;
    const ValidCase cases[] = {
        {"flags 41, stereo", Format(2), true, true},
        {"flags 41, mono", Format(1), false, true},
        {"flags 9", Format(2, 9), false, false},
        {"flags 43", Format(2, 43), false, false},
        {"8 bytes a frame", eightBytes, false, false},
        {"not linear PCM", other, false, false},
        {"3 channels", Format(3), false, false},
    };
    Unit device;
    UnitUnderTest<ProbedEffect> effect;
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CAStreamBasicDescription format(c.format);
        EXPECT_EQ(c.musicDeviceOutput, device->ValidFormat(kAudioUnitScope_Output, 0, format));
        EXPECT_EQ(c.effect, effect->ValidFormat(kAudioUnitScope_Output, 0, format));
    }
}

TEST_F(Render, EffectsListTheirChannelConfigurationsAndTheMusicDeviceNone)
{
    UnitUnderTest<ProbedEffect> effect;
    UnitUnderTest<ProbedMidiEffect> midiEffect;
    Unit device;
    const AUChannelInfo* infos = nullptr;
    ASSERT_EQ(3u, effect->SupportedNumChannels(&infos));
    // Pairs of inputs and outputs, in the order the unit lists them: mono to mono, mono to stereo,
    // stereo to stereo.
    const SInt16 expected[3][2] = {{1, 1}, {1, 2}, {2, 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i][0], infos[i].inChannels);
        EXPECT_EQ(expected[i][1], infos[i].outChannels);
    }
    // A null pointer is a valid way to ask for the count alone.
    EXPECT_EQ(3u, midiEffect->SupportedNumChannels(nullptr));
    // A count of 0 means there is no list, so infos must not be read after this call.
    EXPECT_EQ(0u, device->SupportedNumChannels(&infos));
    EXPECT_FALSE(device->BusCountWritable(kAudioUnitScope_Output));
    EXPECT_TRUE(device->StreamFormatWritable(kAudioUnitScope_Output, 3));
}

TEST_F(Render, ARateChangeReachesThePlugin)
{
    Unit unit;
    const Float64 rate = 48000.0;
    // The unit is not initialised in this test: setting the rate is enough to load the plug-in and
    // tell it.
    ASSERT_EQ(noErr, AudioUnitSetProperty(unit.Instance(), kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0,
                                          &rate, sizeof(rate)));
    EXPECT_EQ(48000.0, unit->m_sampleRate);
    ASSERT_NE(nullptr, Plugin().Last(effSetSampleRate));
    // The plug-in interface carries the rate in the float argument opt, hence the float literal.
    EXPECT_EQ(48000.0f, Plugin().Last(effSetSampleRate)->opt);
    EXPECT_TRUE(unit->GetWrapper()->IsStreaming());
}

} // namespace RenderTests_
