// The Audio Unit base classes driven through the component entry by the
// test host: property dispatch, formats, maximum frames and buffers, the
// render entry, buses, input pull, host callbacks, MIDI, and the
// AudioToolbox and dyld stand-ins.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>
#include <mach-o/dyld.h>

#include "AUEffectBase.h"
#include "AllocationCounter.h"
#include "FakeAUHost.h"
#include "MusicDeviceBase.h"

namespace AudioUnitBaseTests {

// TestSynth compares only the id when it answers this property, so it replies on any scope and
// element; the value read is 42.
constexpr AudioUnitPropertyID kPrivateProperty = 64000;

// One HandleMidiEvent call as the base made it. TestSynth fills it with braces in member order, so
// reordering the fields would silently swap the recorded bytes.
struct MidiCall
{
    UInt8 status, channel, data1, data2;
    UInt32 frame;
};

// A music device with one input and three stereo outputs that records
// what the base asks of it and writes bus b, channel c as b * 10 + c + 1.
class TestSynth : public MusicDeviceBase
{
public:
    // The four numbers are the inputs, outputs, groups and parts.
    // PropertiesAskTheUnitFirstThenTheBase expects 3 outputs, 1 group and 0 parts from them.
    explicit TestSynth(ComponentInstance instance) : MusicDeviceBase(instance, 1, 3, 1, 0) { ++s_alive; }
    ~TestSynth() override { --s_alive; }

    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& size, Boolean& writable) override
    {
        // An output bus name is announced for every element, although GetProperty below makes one
        // only for bus 1. For the other buses a read goes on to the base, which may still refuse
        // it: bus 2 ends in kAudioUnitErr_InvalidPropertyValue.
        if (id == kPrivateProperty || (id == kAudioUnitProperty_ElementName && scope == kAudioUnitScope_Output)) {
            size = id == kPrivateProperty ? sizeof(UInt32) : sizeof(CFStringRef);
            writable = false;
            return noErr;
        }
        return MusicDeviceBase::GetPropertyInfo(id, scope, element, size, writable);
    }
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* data) override
    {
        if (id == kPrivateProperty) {
            *static_cast<UInt32*>(data) = 42;
            return noErr;
        }
        // Bus 1 has a name of the unit's own; the others fall to the base.
        if (id == kAudioUnitProperty_ElementName && scope == kAudioUnitScope_Output && element == 1) {
            *static_cast<CFStringRef*>(data) = CFStringCreateWithCString(nullptr, "3 + 4", kCFStringEncodingUTF8);
            // The reference made by the Create call passes to the reader, who has to release it. A
            // reader that forgets would leave a live CoreFoundation object for the fixture's check
            // at the end of the test.
            return noErr;
        }
        return MusicDeviceBase::GetProperty(id, scope, element, data);
    }
    bool ValidFormat(AudioUnitScope scope, AudioUnitElement element, const CAStreamBasicDescription& format) override
    {
        // The base's own check runs first, then the limit of two channels. Mono and stereo pass,
        // while a four-channel format is refused.
        return MusicDeviceBase::ValidFormat(scope, element, format) && format.NumberChannels() <= 2;
    }
    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element, const CAStreamBasicDescription& previous,
                                const CAStreamBasicDescription& format) override
    {
        // Counted before forwarding, so the tests can tell a format that was really changed from
        // one that was refused or was already in place.
        ++formatChanges;
        return MusicDeviceBase::ChangeStreamFormat(scope, element, previous, format);
    }
    Float64 GetLatency() override { return 0.25; }
    void ReallocateBuffers() override
    {
        // The base makes its buffers first, and then the maximum in force is noted, so the list
        // holds one entry per reallocation, in order.
        MusicDeviceBase::ReallocateBuffers();
        reallocatedFrames.push_back(GetMaxFramesPerSlice());
    }
    OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 frame) override
    {
        midi.push_back(MidiCall{status, channel, data1, data2, frame});
        return noErr;
    }
    // Pulls the input, then fills every output bus. A failed pull is only kept in inputResult and
    // the render still answers noErr, so a test can render without any input and look at the
    // pull's result afterwards.
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 frames) override
    {
        ++renders;
        inputResult = GetInput(0)->PullInput(flags, timeStamp, 0, frames);
        // The input's buffer is read only after a successful pull; after a failure inputSample
        // keeps its earlier value.
        if (inputResult == noErr)
            inputSample = *GetInput(0)->GetChannelData(0);
        // Clearing keeps the vector's capacity, so noting the sizes again in a later render needs
        // no new memory once there is room for all six channels.
        seenSizes.clear();
        for (UInt32 bus = 0; bus < Outputs().GetNumberOfElements(); ++bus) {
            AudioBufferList& list = GetOutput(bus)->PrepareBuffer(frames);
            for (UInt32 ch = 0; ch < list.mNumberBuffers; ++ch) {
                // Taken before any sample is written, so it shows the size of the buffer as
                // PrepareBuffer handed it over.
                seenSizes.push_back(list.mBuffers[ch].mDataByteSize);
                float* samples = static_cast<float*>(list.mBuffers[ch].mData);
                // The loop length comes from the buffer's byte size and not from frames: 400 bytes
                // give 100 samples, and a host buffer of data size 0 gives none, so nothing is
                // written to it.
                const UInt32 count = list.mBuffers[ch].mDataByteSize / sizeof(float);
                for (UInt32 i = 0; i < count; ++i)
                    samples[i] = static_cast<float>(bus * 10 + ch + 1);
            }
        }
        return noErr;
    }

    // Shared by all tests in the program, so a count of 1 after an open holds only if every
    // earlier unit was destroyed.
    static int s_alive;
    int formatChanges = 0;
    int renders = 0;
    OSStatus inputResult = noErr;
    float inputSample = 0;
    std::vector<UInt32> reallocatedFrames;
    // Byte sizes seen by the latest render, ordered by bus and then channel. With three stereo
    // buses, index 2 is bus 1, channel 0.
    std::vector<UInt32> seenSizes;
    std::vector<MidiCall> midi;
};

int TestSynth::s_alive = 0;

// The base's own pass-through effect.
class TestEffect : public AUEffectBase
{
public:
    explicit TestEffect(ComponentInstance instance) : AUEffectBase(instance) {}
};

// Builds the unit for an open selector and ties it to its component instance, which arrives as the
// first parameter of the call.
template <class Unit>
Unit* OpenUnit(ComponentParameters* params)
{
    // Held until the function returns, so the construction, PostConstructor and the storing of the
    // pointer all happen under the lock.
    ComponentInitLocker lock;
    ComponentInstance instance = reinterpret_cast<ComponentInstance>(params->params[0]);
    Unit* unit = new Unit(instance);
    // Called once the object is complete, because virtual calls made inside a base class
    // constructor would not reach the overrides of Unit.
    unit->PostConstructor();
    // The pointer is stored as exactly Unit*, and the entry functions cast it back to the same
    // type. Storing a base class pointer instead could give a wrong address after that cast.
    SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(unit));
    return unit;
}

extern "C" ComponentResult TestSynthEntry(ComponentParameters* params, void* storage)
{
    // Open is handled before storage is looked at, since the unit that storage will point to is
    // only created here.
    if (params->what == kComponentOpenSelect) {
        OpenUnit<TestSynth>(params);
        return noErr;
    }
    // The untyped storage is first cast to TestSynth*, the type that was stored, and only then
    // converted to the base pointer the dispatcher takes.
    return MusicDeviceBase::ComponentEntryDispatch(params, static_cast<TestSynth*>(storage));
}

extern "C" ComponentResult TestEffectEntry(ComponentParameters* params, void* storage)
{
    if (params->what == kComponentOpenSelect) {
        OpenUnit<TestEffect>(params);
        return noErr;
    }
    // An effect has no Music Device selectors, so its calls go to the plain AUBase dispatcher.
    return AUBase::ComponentEntryDispatch(params, static_cast<TestEffect*>(storage));
}

// Gives each test a synth that is open but not initialised, so tests that render must call
// Initialize themselves.
class AudioUnitBase : public AudioUnitHostTest
{
protected:
    void SetUp() override
    {
        // Runs before the host is made, because the base fixture compares the live objects and
        // instances at the end with those from before the test.
        AudioUnitHostTest::SetUp();
        synthHost = &MakeHost(&TestSynthEntry);
        ASSERT_EQ(synthHost->Open(), noErr);
        // The storage is the pointer OpenUnit stored, so the tests can look into the same object
        // the host drives through the entry.
        synth = static_cast<TestSynth*>(synthHost->Storage());
        ASSERT_NE(synth, nullptr);
    }

    // Not owned here. The base fixture keeps each host behind a unique_ptr, so this address stays
    // good when a test makes a second host.
    FakeAUHost* synthHost = nullptr;
    // Belongs to the component instance and is destroyed by Close, so it must not be used after
    // that.
    TestSynth* synth = nullptr;
};

TEST_F(AudioUnitBase, CloseThroughTheEntryDestroysTheUnit)
{
    EXPECT_EQ(TestSynth::s_alive, 1);
    EXPECT_EQ(synthHost->Version(), 0x10000);
    EXPECT_EQ(synthHost->Close(), noErr);
    EXPECT_EQ(TestSynth::s_alive, 0);
}

TEST_F(AudioUnitBase, PropertiesAskTheUnitFirstThenTheBase)
{
    UInt32 value = 0;
    EXPECT_EQ(synthHost->GetPropertyValue(kPrivateProperty, kAudioUnitScope_Global, 0, value), noErr);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(synthHost->ElementCount(kAudioUnitScope_Output), 3u);
    EXPECT_EQ(synthHost->ElementCount(kAudioUnitScope_Group), 1u);
    EXPECT_EQ(synthHost->ElementCount(kAudioUnitScope_Part), 0u);
    UInt32 frames = 0;
    EXPECT_EQ(synthHost->GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, frames),
              noErr);
    // The value a unit reports before any host has set a maximum.
    EXPECT_EQ(frames, 1156u);
    Float64 latency = 0;
    EXPECT_EQ(synthHost->GetPropertyValue(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, latency), noErr);
    EXPECT_EQ(latency, 0.25);
    AudioStreamBasicDescription format{};
    EXPECT_EQ(synthHost->GetStreamFormat(kAudioUnitScope_Output, 2, format), noErr);
    EXPECT_EQ(format, FakeAUHost::CanonicalFormat(44100, 2));

    struct Refused
    {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        OSStatus expected;
    };
    // Properties the unit does not offer answer InvalidProperty, while a known property on a scope
    // it does not serve answers InvalidScope. Output element 3 is the first one past the end, as
    // the three buses are numbered 0 to 2.
    const Refused refused[] = {
        {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty},
        {kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty},
        {kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty},
        {kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 3, kAudioUnitErr_InvalidElement},
        {kAudioUnitProperty_ElementCount, 7, 0, kAudioUnitErr_InvalidScope},
        {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidScope},
        {4242, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.id);
        UInt32 size = 0;
        Boolean writable = false;
        EXPECT_EQ(synthHost->GetPropertyInfo(r.id, r.scope, r.element, &size, &writable), r.expected);
    }

    // Element names: the unit's own for bus 1 (a new reference), the
    // element's own name for bus 0 once set, none for bus 2.
    CFStringRef name = nullptr;
    EXPECT_EQ(synthHost->GetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 1, name), noErr);
    char text[16];
    ASSERT_TRUE(CFStringGetCString(name, text, sizeof(text), kCFStringEncodingUTF8));
    EXPECT_STREQ(text, "3 + 4");
    CFRelease(name);
    CFStringRef own = CFStringCreateWithCString(nullptr, "Main", kCFStringEncodingUTF8);
    EXPECT_EQ(synthHost->SetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 0, own), noErr);
    // The test gives up its own reference straight after the set; the read that follows still
    // finds the name, so the element must hold one of its own.
    CFRelease(own);
    EXPECT_EQ(synthHost->GetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 0, name), noErr);
    // CFEqual compares the text, so the check does not depend on getting the same string object
    // back.
    EXPECT_TRUE(CFEqual(name, CFSTR("Main")));
    CFRelease(name);
    // The size query succeeds for this bus, but the base finds no name to give. No reference is
    // handed out, so there is nothing to release here.
    EXPECT_EQ(synthHost->GetPropertyValue(kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 2, name),
              kAudioUnitErr_InvalidPropertyValue);

    // The present preset's name is handed out retained.
    AUPreset preset{};
    EXPECT_EQ(synthHost->GetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
    EXPECT_EQ(preset.presetNumber, -1);
    CFRelease(preset.presetName);
    preset.presetNumber = 3;
    EXPECT_EQ(synthHost->SetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset),
              kAudioUnitErr_InvalidPropertyValue);
}

TEST_F(AudioUnitBase, StreamFormatsPassValidFormatAndWritability)
{
    struct Case
    {
        const char* name;
        AudioStreamBasicDescription format;
        OSStatus expected;
        int changes;
    };
    AudioStreamBasicDescription interleaved = FakeAUHost::CanonicalFormat(44100, 2);
    // Only the flags change: without the non-interleaved flag the format counts as interleaved,
    // which the unit refuses.
    interleaved.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    AudioStreamBasicDescription sixteenBit = FakeAUHost::CanonicalFormat(44100, 2);
    sixteenBit.mBitsPerChannel = 16;
    // The rows run in order on output bus 1 and build on each other. "mono" differs from the 48000
    // Hz stereo left by "new rate", and the three refused rows leave the mono format in place,
    // which is what the read after the loop finds.
    const Case cases[] = {
        {"same format", FakeAUHost::CanonicalFormat(44100, 2), noErr, 0},
        {"new rate", FakeAUHost::CanonicalFormat(48000, 2), noErr, 1},
        {"mono", FakeAUHost::CanonicalFormat(48000, 1), noErr, 1},
        {"four channels", FakeAUHost::CanonicalFormat(48000, 4), kAudioUnitErr_FormatNotSupported, 0},
        {"interleaved", interleaved, kAudioUnitErr_FormatNotSupported, 0},
        {"16 bits", sixteenBit, kAudioUnitErr_FormatNotSupported, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on through all rows, so each row is judged by the difference it makes.
        const int before = synth->formatChanges;
        EXPECT_EQ(synthHost->SetStreamFormat(kAudioUnitScope_Output, 1, c.format), c.expected);
        EXPECT_EQ(synth->formatChanges - before, c.changes);
    }
    AudioStreamBasicDescription format{};
    synthHost->GetStreamFormat(kAudioUnitScope_Output, 1, format);
    EXPECT_EQ(format, FakeAUHost::CanonicalFormat(48000, 1));

    // The sample rate property goes the same way; an initialised unit's
    // formats are not writable by default.
    EXPECT_EQ(synthHost->SetSampleRate(kAudioUnitScope_Output, 0, 96000), noErr);
    // The global scope answers with the format of output bus 0, so the rate just set on that bus
    // shows up here; the rows above changed bus 1 only.
    synthHost->GetStreamFormat(kAudioUnitScope_Global, 0, format);
    EXPECT_EQ(format.mSampleRate, 96000);
    ASSERT_EQ(synthHost->Initialize(), noErr);
    EXPECT_EQ(synthHost->SetSampleRate(kAudioUnitScope_Output, 0, 44100), kAudioUnitErr_PropertyNotWritable);
    EXPECT_EQ(synthHost->SetPropertyValue(kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, UInt32(2)),
              kAudioUnitErr_PropertyNotWritable);
}

TEST_F(AudioUnitBase, MaximumFramesReallocateOnlyAnInitialisedUnit)
{
    // Before Initialize the new maximum is only remembered. The buffers are made once, by
    // Initialize, with the 512 frames in force then.
    ASSERT_EQ(synthHost->SetMaxFramesPerSlice(512), noErr);
    EXPECT_TRUE(synth->reallocatedFrames.empty());
    ASSERT_EQ(synthHost->Initialize(), noErr);
    EXPECT_EQ(synth->reallocatedFrames, std::vector<UInt32>{512});
    // Zero is accepted on an initialised unit and reallocates like any other value. The render of
    // 2048 frames below then shows that the buffers grew again from nothing.
    ASSERT_EQ(synthHost->SetMaxFramesPerSlice(0), noErr);
    ASSERT_EQ(synthHost->SetMaxFramesPerSlice(2048), noErr);
    EXPECT_EQ(synth->reallocatedFrames, (std::vector<UInt32>{512, 0, 2048}));
    EXPECT_EQ(synthHost->Render(2048), noErr);
    EXPECT_EQ(synthHost->Uninitialize(), noErr);
    ASSERT_EQ(synthHost->SetMaxFramesPerSlice(64), noErr);
    // Still the three entries from before: the unit is uninitialised again, so the maximum of 64
    // causes no reallocation.
    EXPECT_EQ(synth->reallocatedFrames.size(), 3u);
}

TEST_F(AudioUnitBase, ABusWidenedWithoutReallocationHandsOutOnlyTheBuffersItHas)
{
    synthHost->SetMaxFramesPerSlice(64);
    ASSERT_EQ(synthHost->Initialize(), noErr);
    AUOutputElement* bus = synth->GetOutput(2);
    // Setting the format on the element itself goes past ValidFormat and its limit of two
    // channels, and no buffers are remade. The bus now claims four channels but has memory for
    // two.
    bus->SetStreamFormat(CAStreamBasicDescription(FakeAUHost::CanonicalFormat(44100, 4)));
    EXPECT_EQ(bus->PrepareBuffer(64).mNumberBuffers, 2u);
    // Interleaved frames twice as wide as the memory was made for.
    AudioStreamBasicDescription wide = FakeAUHost::CanonicalFormat(44100, 2);
    wide.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    // The memory was made for 64 frames of 4 bytes, 256 bytes a channel. At 8 bytes a frame the
    // same 64 frames need 512, so PrepareBuffer throws instead of handing out a buffer that is too
    // small.
    wide.mBytesPerFrame = wide.mBytesPerPacket = 8;
    bus->SetStreamFormat(CAStreamBasicDescription(wide));
    EXPECT_THROW(bus->PrepareBuffer(64), OSStatus);
}

TEST_F(AudioUnitBase, RenderEntryChecksComeBeforeTheUnitsRender)
{
    struct Case
    {
        const char* name;
        bool initialise;
        UInt32 bus;
        UInt32 frames;
        OSStatus expected;
    };
    // The uninitialised row has to come first, since no row uninitialises the unit again. The
    // other limits sit at the edges: 257 is one frame above the maximum of 256, and bus 3 is one
    // past the last.
    const Case cases[] = {
        {"not initialised", false, 0, 64, kAudioUnitErr_Uninitialized},
        {"above the maximum", true, 0, 257, kAudioUnitErr_TooManyFramesToProcess},
        {"no such bus", true, 3, 64, kAudioUnitErr_InvalidElement},
        {"at the maximum", true, 2, 256, noErr},
    };
    synthHost->SetMaxFramesPerSlice(256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.initialise) {
            ASSERT_EQ(synthHost->Initialize(), noErr);
        }
        const int before = synth->renders;
        EXPECT_EQ(synthHost->RenderBus(c.bus, c.frames), c.expected);
        // A refused call must not reach the unit's Render at all. The last row is the first
        // accepted render for this time stamp, so it adds exactly one.
        EXPECT_EQ(synth->renders - before, c.expected == noErr ? 1 : 0);
    }
    // A list with another buffer count than the bus's channels.
    AudioBufferList mono{};
    // Room for 16 frames of one channel, 64 bytes, which matches the frames asked for. Only the
    // buffer count is wrong: one, where bus 0 has two channels.
    float samples[16];
    mono.mNumberBuffers = 1;
    mono.mBuffers[0] = AudioBuffer{1, sizeof(samples), samples};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(AudioUnitRender(synthHost->Unit(), &flags, &synthHost->TimeStamp(), 0, 16, &mono), paramErr);
}

TEST_F(AudioUnitBase, OneRenderPerTimeStampFillsEveryBus)
{
    synthHost->SetMaxFramesPerSlice(128);
    ASSERT_EQ(synthHost->Initialize(), noErr);
    // No channel is ever given the value -7, so a sample that still holds it was not written by
    // the unit.
    synthHost->SetHostFill(-7);
    synthHost->SetZeroSizeBuffer(1, 0);
    synthHost->SetNullBuffers(2);

    // Bus 1 pulled first renders into the host's buffers as handed over.
    ASSERT_EQ(synthHost->Render(100, 1), noErr);
    // Three buses were pulled, but all with the same time stamp, so the unit rendered once.
    EXPECT_EQ(synth->renders, 1);
    // 100 frames of 4 bytes make 400. The 0 in third place is bus 1, channel 0, whose host buffer
    // was handed over with data size 0.
    EXPECT_EQ(synth->seenSizes, (std::vector<UInt32>{400, 400, 0, 400, 400, 400}));
    EXPECT_EQ(synthHost->OutputChannel(1, 0)[0], -7) << "a buffer of data size 0 receives nothing";
    // 1 * 10 + 1 + 1 = 12, read at the last of the 100 frames to show that the whole buffer was
    // filled.
    EXPECT_EQ(synthHost->OutputChannel(1, 1)[99], 12);
    // The other buses get copies of what the render left in them.
    EXPECT_EQ(synthHost->OutputChannel(0, 0)[0], 1);
    EXPECT_EQ(synthHost->OutputChannel(0, 1)[99], 2);
    // 2 * 10 + 1 + 1 = 22. The host gave no buffers for this bus, so the value comes from the
    // unit's own.
    EXPECT_EQ(synthHost->OutputChannel(2, 1)[50], 22);
    EXPECT_EQ(synthHost->TimeStamp().mSampleTime, 100);

    ASSERT_EQ(synthHost->Render(100), noErr);
    EXPECT_EQ(synth->renders, 2);
    // Now bus 0 is pulled first and gets the host's buffers. Bus 1 renders into the unit's own
    // memory, so its first channel has the full 400 bytes although the host's buffer for it still
    // has size 0.
    EXPECT_EQ(synth->seenSizes, (std::vector<UInt32>{400, 400, 400, 400, 400, 400}));
    // Makes room beforehand, so that growth of the test's own list cannot be counted as an
    // allocation by the render.
    synth->seenSizes.reserve(16);
    EXPECT_NO_ALLOCATION(synthHost->Render(100, 1));
}

TEST_F(AudioUnitBase, InputIsPulledThroughACallbackOrAConnection)
{
    synthHost->SetMaxFramesPerSlice(64);
    ASSERT_EQ(synthHost->Initialize(), noErr);
    // The render succeeds although nothing feeds the input, because TestSynth keeps the pull's
    // error in inputResult and does not return it.
    ASSERT_EQ(synthHost->Render(32), noErr);
    EXPECT_EQ(synth->inputResult, kAudioUnitErr_NoConnection);

    ASSERT_EQ(synthHost->FeedInput(0, 0.25f), noErr);
    ASSERT_EQ(synthHost->Render(32), noErr);
    EXPECT_EQ(synth->inputResult, noErr);
    EXPECT_EQ(synth->inputSample, 0.25f);
    ASSERT_EQ(synthHost->FeedInput(0, 0.5f, kAudioUnitErr_CannotDoInCurrentContext), noErr);
    ASSERT_EQ(synthHost->Render(32), noErr);
    EXPECT_EQ(synth->inputResult, kAudioUnitErr_CannotDoInCurrentContext);
    // One pull from each feed: the count carries over when the input is fed anew, and a pull that
    // answers an error counts too.
    EXPECT_EQ(synthHost->InputPullCount(0), 2);

    // An effect fed by a callback, connected to the synth's input: the
    // synth pulls the effect, which pulls its own input and passes it on.
    FakeAUHost& effectHost = MakeHost(&TestEffectEntry, FakeAUHost::EffectDescription());
    ASSERT_EQ(effectHost.Open(), noErr);
    ASSERT_EQ(effectHost.FeedInput(0, -0.75f), noErr);
    ASSERT_EQ(effectHost.SetMaxFramesPerSlice(64), noErr);
    ASSERT_EQ(effectHost.Initialize(), noErr);
    ASSERT_EQ(synthHost->Uninitialize(), noErr);
    // Output 0 of the effect feeds input 0 of the synth.
    const AudioUnitConnection connection{effectHost.Unit(), 0, 0};
    ASSERT_EQ(synthHost->SetPropertyValue(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, connection),
              noErr);
    ASSERT_EQ(synthHost->Initialize(), noErr);
    ASSERT_EQ(synthHost->Render(32), noErr);
    EXPECT_EQ(synth->inputResult, noErr);
    EXPECT_EQ(synth->inputSample, -0.75f);
    // The host pulled three synth buses, but they share one render, so the effect's input was
    // pulled only once.
    EXPECT_EQ(effectHost.InputPullCount(0), 1);
    EXPECT_NO_ALLOCATION(synthHost->Render(32));
    // The second pull comes from the render inside the allocation check above, so that line is
    // needed for this count as well.
    EXPECT_EQ(effectHost.InputPullCount(0), 2);
    // A connected input takes its format from the source.
    EXPECT_EQ(synthHost->SetSampleRate(kAudioUnitScope_Input, 0, 22050), kAudioUnitErr_PropertyNotWritable);
}

TEST_F(AudioUnitBase, HostCallbacksAnswerTheScriptOrNotAtAll)
{
    // Starting values that the scripted answers never use, so a variable that a failed call left
    // alone can be recognised.
    Float64 beat = -1, tempo = -1;
    UInt32 delta = 99;
    Float32 numerator = -1;
    UInt32 denominator = 99;
    Float64 downBeat = -1;
    Boolean playing = 9, changed = 9, cycling = 9;
    Float64 sample = -1, cycleStart = -1, cycleEnd = -1;
    // The script is still empty, so the record is installed with every callback NULL and each call
    // below must fail without touching its outputs.
    ASSERT_EQ(synthHost->InstallHostCallbacks(), noErr);
    EXPECT_EQ(synth->CallHostBeatAndTempo(&beat, &tempo), kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(synth->CallHostMusicalTimeLocation(&delta, &numerator, &denominator, &downBeat),
              kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(synth->CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd),
              kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(beat, -1);
    EXPECT_EQ(delta, 99u);
    EXPECT_EQ(playing, 9);

    synthHost->Script().beatAndTempo = HostBeatAndTempo{noErr, 8.5, 140};
    synthHost->Script().transportState = HostTransportState{noErr, true, true, 4410, true, 4, 12};
    // Filling in the script is not enough: whether a callback exists is fixed when the record is
    // installed. Musical time stays unscripted and therefore still fails below.
    ASSERT_EQ(synthHost->InstallHostCallbacks(), noErr);
    EXPECT_EQ(synth->CallHostBeatAndTempo(&beat, &tempo), noErr);
    EXPECT_EQ(beat, 8.5);
    EXPECT_EQ(tempo, 140);
    EXPECT_EQ(synth->CallHostMusicalTimeLocation(&delta, &numerator, &denominator, &downBeat),
              kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(synth->CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd), noErr);
    EXPECT_EQ(sample, 4410);
    EXPECT_EQ(cycleEnd, 12);
    // Needs no new install, because the callback reads the script at the time of the call.
    synthHost->Script().beatAndTempo->result = -1;
    EXPECT_EQ(synth->CallHostBeatAndTempo(&beat, &tempo), -1);
    // The successful call and the one answering -1. The call made while no callback was installed
    // never reached the host.
    EXPECT_EQ(synthHost->CallbackCounts().beatAndTempo, 2);
    EXPECT_EQ(synthHost->CallbackCounts().musicalTimeLocation, 0);

    // A shorter record from an older host leaves the rest without callbacks.
    HostCallbackInfo info{};
    // Only the first two pointers of the record are passed, the user data and the beat callback.
    // The transport callback lies beyond them, and the one installed earlier must be gone, so a
    // short record replaces the old one instead of being merged into it.
    info.hostUserData = synthHost;
    EXPECT_EQ(synthHost->SetProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &info,
                                     sizeof(void*) * 2),
              noErr);
    EXPECT_EQ(synth->CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd),
              kAudioUnitErr_CannotDoInCurrentContext);
}

TEST_F(AudioUnitBase, MidiSelectorsSplitTheStatusAndDropSysEx)
{
    // The low four bits of the status byte are the channel, so 0x92 reaches the unit as status
    // 0x90 on channel 2.
    EXPECT_EQ(synthHost->MIDIEvent(0x92, 60, 100, 17), noErr);
    const UInt8 sysex[] = {0xF0, 0x7E, 0xF7};
    EXPECT_EQ(synthHost->SysEx(sysex, sizeof(sysex)), noErr);
    // A single entry shows that the SysEx message, though answered with noErr, was not passed on.
    // It also guards the indexing below.
    ASSERT_EQ(synth->midi.size(), 1u);
    EXPECT_EQ(synth->midi[0].status, 0x90);
    EXPECT_EQ(synth->midi[0].channel, 2);
    EXPECT_EQ(synth->midi[0].data1, 60);
    EXPECT_EQ(synth->midi[0].data2, 100);
    EXPECT_EQ(synth->midi[0].frame, 17u);
    NoteInstanceID note = 0;
    // A note without parameters, a null pointer, is refused.
    EXPECT_EQ(synthHost->StartNote(0, 0, &note, 0, nullptr), paramErr);
}

TEST_F(AudioUnitBase, ListenerServicesSetThroughTheEntryAndRecordInOrder)
{
    const AudioUnitParameter parameter{synthHost->Unit(), 5, kAudioUnitScope_Group, 0};
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
    event.mArgument.mParameter = parameter;
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &event), noErr);
    // Both stores the value in the unit and records a notice, while the Event and Notify calls
    // around it only record. The read below gets 0.25 from this call.
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &parameter, 0.25f, 3), noErr);
    EXPECT_EQ(AUParameterListenerNotify(nullptr, nullptr, &parameter), noErr);
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(synthHost->GetParameter(5, kAudioUnitScope_Group, 0, value), noErr);
    EXPECT_EQ(value, 0.25f);

    const auto notices = synthHost->ListenerNotices();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].kind, AudioUnitStandIn::NoticeKind::Event);
    EXPECT_EQ(notices[0].eventType, kAudioUnitEvent_BeginParameterChangeGesture);
    EXPECT_EQ(notices[1].kind, AudioUnitStandIn::NoticeKind::ParameterSet);
    EXPECT_EQ(notices[1].value, 0.25f);
    EXPECT_EQ(notices[1].bufferOffset, 3u);
    EXPECT_EQ(notices[2].kind, AudioUnitStandIn::NoticeKind::ParameterNotify);
    for (const auto& notice : notices) {
        EXPECT_EQ(notice.parameterOrProperty, 5u);
        EXPECT_EQ(notice.scope, kAudioUnitScope_Group);
    }
    // A parameter the element never stored.
    const AudioUnitParameter unknown{synthHost->Unit(), 6, kAudioUnitScope_Group, 0};
    EXPECT_EQ(AudioUnitGetParameter(unknown.mAudioUnit, 6, kAudioUnitScope_Group, 0, &value),
              kAudioUnitErr_InvalidParameter);
}

TEST_F(AudioUnitBase, ComponentInfoAndDyldImagesAreWhatTheTestSet)
{
    ComponentDescription description{};
    // The Component Manager accepts an open instance where a component is expected, which is why
    // the unit can be cast here.
    ASSERT_EQ(GetComponentInfo(reinterpret_cast<Component>(synthHost->Unit()), &description, nullptr, nullptr, nullptr),
              noErr);
    EXPECT_EQ(description.componentType, FakeAUHost::MusicDeviceDescription().componentType);
    EXPECT_EQ(description.componentSubType, FakeAUHost::MusicDeviceDescription().componentSubType);
    EXPECT_EQ(synth->GetComponentDescription().componentManufacturer,
              FakeAUHost::MusicDeviceDescription().componentManufacturer);

    // Two separate objects, used only for their addresses. The list keeps pointers to these
    // locals, so it must not be read after the test ends.
    const mach_header program{}, library{};
    AudioUnitStandIn::SetDyldImages({{&program, "/usr/bin/host"}, {&library, nullptr}});
    EXPECT_EQ(_dyld_image_count(), 2u);
    EXPECT_EQ(_dyld_get_image_header(1), &library);
    EXPECT_STREQ(_dyld_get_image_name(0), "/usr/bin/host");
    EXPECT_EQ(_dyld_get_image_name(1), nullptr);
    // Index 2 is one past the last image and answers null, as the system call does.
    EXPECT_EQ(_dyld_get_image_header(2), nullptr);
}

}  // namespace AudioUnitBaseTests
