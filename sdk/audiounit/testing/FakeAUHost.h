#pragma once
// A test host for Audio Unit components. It registers a component entry,
// opens an instance through it, sends selectors the way the Component
// Manager does (with the instance storage the entry set), sets formats and
// the maximum frames, renders with buffer lists and time stamps it makes,
// answers the host's musical-time callbacks from a script, and records
// property-listener notices. AudioUnitHostTest checks after every test
// that no CoreFoundation object and no component instance is left alive.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <AudioUnit/AudioUnit.h>

#include "AudioUnitStandIn.h"

// What the host's callbacks answer; a result other than noErr is returned
// with the values still written.
struct HostBeatAndTempo
{
    OSStatus result = noErr;
    Float64 beat = 0;
    Float64 tempo = 120;
};

struct HostMusicalTimeLocation
{
    OSStatus result = noErr;
    UInt32 deltaSampleOffsetToNextBeat = 0;
    Float32 timeSigNumerator = 4;
    UInt32 timeSigDenominator = 4;
    Float64 currentMeasureDownBeat = 0;
};

struct HostTransportState
{
    OSStatus result = noErr;
    Boolean isPlaying = false;
    Boolean transportStateChanged = false;
    Float64 currentSampleInTimeLine = 0;
    Boolean isCycling = false;
    Float64 cycleStartBeat = 0;
    Float64 cycleEndBeat = 0;
};

// An empty optional: the host gives no such callback (NULL in the record).
struct HostTimeScript
{
    std::optional<HostBeatAndTempo> beatAndTempo;
    std::optional<HostMusicalTimeLocation> musicalTimeLocation;
    std::optional<HostTransportState> transportState;
};

struct HostCallbackCounts
{
    int beatAndTempo = 0;
    int musicalTimeLocation = 0;
    int transportState = 0;
};

struct PropertyNotice
{
    AudioUnitPropertyID property;
    AudioUnitScope scope;
    AudioUnitElement element;
};

class FakeAUHost
{
public:
    using Entry = AudioUnitStandIn::ComponentEntryFunction;

    // Type "aumu", subtype "Brnt", manufacturer "Orvd".
    static ComponentDescription MusicDeviceDescription();
    // The same subtype and manufacturer with type "aufx" or "aumf".
    static ComponentDescription EffectDescription();
    static ComponentDescription MusicEffectDescription();
    // The Audio Unit canonical format: 32-bit float, packed,
    // non-interleaved linear PCM (flags 41).
    static AudioStreamBasicDescription CanonicalFormat(Float64 sampleRate, UInt32 channels);

    FakeAUHost(Entry entry, const ComponentDescription& description = MusicDeviceDescription());
    // Closes an open unit and frees the instance and the component.
    ~FakeAUHost();
    FakeAUHost(const FakeAUHost&) = delete;
    FakeAUHost& operator=(const FakeAUHost&) = delete;

    // ---- life
    // Sends the open selector with a new instance; the full 32-bit result.
    // After a failed open the instance stays (not open) so that Storage()
    // shows what the entry left; the next Open or the destructor frees it.
    ComponentResult Open();
    bool IsOpen() const { return mOpen; }
    // The close selector; the instance is disposed of.
    ComponentResult Close();
    AudioUnit Unit() const { return mInstance; }
    // The instance storage the entry set, nullptr when none.
    void* Storage() const;
    Component GetComponent() const { return mComponent; }

    OSStatus Initialize();
    OSStatus Uninitialize();
    OSStatus Reset(AudioUnitScope scope = kAudioUnitScope_Global, AudioUnitElement element = 0);
    SInt32 Version();

    // ---- properties
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32* outSize, Boolean* outWritable);
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                         UInt32* ioSize);
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                         UInt32 size);
    template <class T>
    OSStatus GetPropertyValue(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T& value)
    {
        UInt32 size = sizeof(T);
        return GetProperty(id, scope, element, &value, &size);
    }
    template <class T>
    OSStatus SetPropertyValue(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const T& value)
    {
        return SetProperty(id, scope, element, &value, sizeof(T));
    }

    // ---- parameters
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue& value);
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffset = 0);

    // ---- MIDI and notes (Music Device selectors)
    OSStatus MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame);
    OSStatus SysEx(const UInt8* data, UInt32 length);
    OSStatus StartNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group, NoteInstanceID* outNote,
                       UInt32 offsetSampleFrame, const MusicDeviceNoteParams* params);
    OSStatus StopNote(MusicDeviceGroupID group, NoteInstanceID note, UInt32 offsetSampleFrame);
    OSStatus PrepareInstrument(MusicDeviceInstrumentID instrument);
    OSStatus ReleaseInstrument(MusicDeviceInstrumentID instrument);

    // ---- formats and slices (the host's buffers follow these; after a
    // format set through SetProperty, call PrepareHostBuffers)
    OSStatus SetStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                             const AudioStreamBasicDescription& format);
    OSStatus GetStreamFormat(AudioUnitScope scope, AudioUnitElement element, AudioStreamBasicDescription& format);
    OSStatus SetSampleRate(AudioUnitScope scope, AudioUnitElement element, Float64 rate);
    OSStatus SetMaxFramesPerSlice(UInt32 frames);
    // The element count of a scope, 0 when the unit does not answer.
    UInt32 ElementCount(AudioUnitScope scope);

    // ---- rendering
    // The time stamp of the next render (sample time 0, flags sample time
    // valid at open); a test may set any field. Render advances the
    // sample time by the frames rendered.
    AudioTimeStamp& TimeStamp() { return mTimeStamp; }
    // Pulls every output bus once for one time stamp, starting at firstBus
    // (the first bus pulled is the one the unit renders into the host's
    // own buffers; later buses get the unit's copies). Stops at the first
    // failing bus and answers its result; the sample time advances only
    // after a full pass. Allocates nothing once the host buffers are sized
    // for these frames (PrepareHostBuffers, or a first Render).
    OSStatus Render(UInt32 frames, UInt32 firstBus = 0);
    // One pull of one bus at the current time stamp (no advance).
    OSStatus RenderBus(UInt32 bus, UInt32 frames);
    // Sizes the host's buffers for every output bus's channels and frames.
    void PrepareHostBuffers(UInt32 frames);
    // What the host's buffers are filled with before each pull (default 0).
    void SetHostFill(float value) { mHostFill = value; }
    // The host's samples of a bus channel after the last pull of that bus.
    const std::vector<float>& OutputChannel(UInt32 bus, UInt32 channel) const;
    UInt32 OutputChannelCount(UInt32 bus) const;
    // The host hands this channel's buffer with data size 0.
    void SetZeroSizeBuffer(UInt32 bus, UInt32 channel, bool zeroSize = true);
    // The host asks the unit for its own buffers on this bus (NULL data);
    // OutputChannel then shows a copy of what the unit handed out.
    void SetNullBuffers(UInt32 bus, bool nullBuffers = true);

    // ---- input buses fed through the render callback
    // Each pull fills every channel with value and answers result.
    OSStatus FeedInput(UInt32 bus, float value, OSStatus result = noErr);
    int InputPullCount(UInt32 bus) const;

    // ---- the host's musical time
    HostTimeScript& Script() { return mScript; }
    // Sets kAudioUnitProperty_HostCallbacks from the script: a callback for
    // each scripted answer, NULL for the others. The answers may change
    // afterwards; whether a callback exists needs another install.
    OSStatus InstallHostCallbacks();
    const HostCallbackCounts& CallbackCounts() const { return mCallbackCounts; }

    // ---- notices
    // Records the unit's PropertyChanged calls for a property.
    OSStatus ListenToProperty(AudioUnitPropertyID id);
    const std::vector<PropertyNotice>& PropertyNotices() const { return mPropertyNotices; }
    void ClearPropertyNotices() { mPropertyNotices.clear(); }
    // The AudioToolbox listener notices about this unit, in order.
    std::vector<AudioUnitStandIn::ListenerNotice> ListenerNotices() const;

private:
    struct HostBus
    {
        std::vector<std::vector<float>> channels;
        std::vector<bool> zeroSize;
        bool nullBuffers = false;
        // Room for an AudioBufferList of the bus's channels.
        std::vector<unsigned char> listBytes;
    };
    struct InputFeed
    {
        FakeAUHost* host = nullptr;
        UInt32 bus = 0;
        float value = 0;
        OSStatus result = noErr;
        int pulls = 0;
    };

    static OSStatus BeatAndTempoProc(void* host, Float64* beat, Float64* tempo);
    static OSStatus MusicalTimeLocationProc(void* host, UInt32* delta, Float32* numerator, UInt32* denominator,
                                            Float64* downBeat);
    static OSStatus TransportStateProc(void* host, Boolean* playing, Boolean* changed, Float64* sample,
                                       Boolean* cycling, Float64* cycleStart, Float64* cycleEnd);
    static OSStatus InputProc(void* feed, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                              UInt32 bus, UInt32 frames, AudioBufferList* data);
    static void PropertyListenerProc(void* host, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element);

    void DisposeInstance();
    bool HostBuffersFit(UInt32 frames) const;
    HostBus& BusAt(UInt32 bus);

    Component mComponent;
    ComponentInstance mInstance;
    bool mOpen;
    AudioTimeStamp mTimeStamp;
    float mHostFill;
    UInt32 mPreparedFrames;
    std::vector<HostBus> mBuses;
    std::vector<std::unique_ptr<InputFeed>> mInputFeeds;
    HostTimeScript mScript;
    HostCallbackCounts mCallbackCounts;
    std::vector<PropertyNotice> mPropertyNotices;
};

// Hosts made through MakeHost are closed at the end of each test, before
// the checks: the live CoreFoundation count back where it was (0 unless an
// earlier test leaked), no CFRelease(NULL), no component instance left. Listener notices and the dyld image list start
// empty in each test.
class AudioUnitHostTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    FakeAUHost& MakeHost(FakeAUHost::Entry entry,
                         const ComponentDescription& description = FakeAUHost::MusicDeviceDescription());
    // Closes and frees the hosts made so far.
    void CloseHosts();

private:
    std::vector<std::unique_ptr<FakeAUHost>> mHosts;
    long mLiveObjectsBefore = 0;
    long mLiveInstancesBefore = 0;
};
