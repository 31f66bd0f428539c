/*
 * Plays the host's side for one audio unit component in tests. A host registers the entry
 * function, and Open makes an instance that the other calls then address through the public Audio
 * Unit functions. Output buffers are sized from the unit's own bus count and formats, and Render
 * pulls the buses at one time stamp before moving time on. The unit calls back through static
 * procs that receive the host or an input feed as their user pointer. The fixture at the end owns
 * the hosts and compares object counts before and after each test.
 */
#include "FakeAUHost.h"

#include <algorithm>
#include <cstring>

namespace {

// Packs the first character into the highest byte: 'B', 'r', 'n', 't' gives 0x42726E74. The cast
// through unsigned char keeps a character above 0x7F from sign-extending over the other bytes.
constexpr OSType FourChars(char a, char b, char c, char d)
{
    return (static_cast<OSType>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(c)) << 8) | static_cast<OSType>(static_cast<unsigned char>(d));
}

// AudioBufferList declares a single buffer but is used with a variable number, so the list lives
// in a byte vector sized by PrepareHostBuffers. The pointer is valid until that vector is assigned
// again.
AudioBufferList* ListOf(std::vector<unsigned char>& bytes)
{
    return reinterpret_cast<AudioBufferList*>(bytes.data());
}

}  // namespace

// ---- FakeAUHost

ComponentDescription FakeAUHost::MusicDeviceDescription()
{
    ComponentDescription description{};
    description.componentType = kAudioUnitType_MusicDevice;
    description.componentSubType = FourChars('B', 'r', 'n', 't');
    description.componentManufacturer = FourChars('O', 'r', 'v', 'd');
    return description;
}

ComponentDescription FakeAUHost::EffectDescription()
{
    // Only the type differs between the three descriptions; subtype and manufacturer are shared.
    ComponentDescription description = MusicDeviceDescription();
    description.componentType = kAudioUnitType_Effect;
    return description;
}

ComponentDescription FakeAUHost::MusicEffectDescription()
{
    ComponentDescription description = MusicDeviceDescription();
    description.componentType = kAudioUnitType_MusicEffect;
    return description;
}

AudioStreamBasicDescription FakeAUHost::CanonicalFormat(Float64 sampleRate, UInt32 channels)
{
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagsAudioUnitCanonical;
    // The canonical format is non-interleaved, so the byte sizes describe one channel's buffer: a
    // frame is 4 bytes for mono and for stereo alike.
    format.mBytesPerPacket = sizeof(Float32);
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = sizeof(Float32);
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}

FakeAUHost::FakeAUHost(Entry entry, const ComponentDescription& description)
    : mComponent(AudioUnitStandIn::RegisterEntry(description, entry)),
      mInstance(nullptr),
      mOpen(false),
      mTimeStamp{},
      mHostFill(0),
      mPreparedFrames(0)
{
    // Marks the sample time as the one field of the stamp that a unit may read.
    mTimeStamp.mFlags = kAudioTimeStampSampleTimeValid;
}

FakeAUHost::~FakeAUHost()
{
    // An open unit gets its close selector first. DisposeInstance then covers an instance whose
    // open failed, and the component goes last because instances point to its record.
    if (mOpen)
        Close();
    DisposeInstance();
    UnregisterComponent(mComponent);
}

void FakeAUHost::DisposeInstance()
{
    AudioUnitStandIn::DisposeInstance(mInstance);
    mInstance = nullptr;
    mOpen = false;
}

ComponentResult FakeAUHost::Open()
{
    if (mOpen)
        Close();
    // Drops the instance of an earlier failed open, which mOpen does not show.
    DisposeInstance();
    mInstance = AudioUnitStandIn::NewInstance(mComponent);
    const ComponentResult result = AudioUnitStandIn::SendOpen(mInstance);
    // On failure the instance is kept, unlike in OpenAComponent, so a test can look at Storage()
    // afterwards. The next Open or the destructor frees it.
    mOpen = result == noErr;
    mTimeStamp = AudioTimeStamp{};
    mTimeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    // Also forgets the null-buffer and zero-size settings, so those have to be made after Open.
    // Sample time starts again at 0.
    mBuses.clear();
    mPreparedFrames = 0;
    return result;
}

// Rendered output stays readable after a close because mBuses is left alone, while the input feeds
// and their pull counts are gone. A second Close answers badComponentInstance.
ComponentResult FakeAUHost::Close()
{
    if (!mOpen)
        return badComponentInstance;
    // The unit is gone after the close selector: forget what points into it.
    ComponentInstance instance = mInstance;
    mInstance = nullptr;
    mOpen = false;
    mInputFeeds.clear();
    return CloseComponent(instance);
}

void* FakeAUHost::Storage() const
{
    return GetComponentInstanceStorage(mInstance);
}

OSStatus FakeAUHost::Initialize()
{
    const OSStatus result = AudioUnitInitialize(mInstance);
    UInt32 maxFrames = 0;
    // The buffers are sized only after a successful initialize. Taking the larger value keeps
    // earlier room: with 1024 frames prepared and a unit limit of 512, they stay at 1024.
    // Rebuilding also wipes earlier output.
    if (result == noErr &&
        GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, maxFrames) == noErr)
        PrepareHostBuffers(std::max(maxFrames, mPreparedFrames));
    return result;
}

OSStatus FakeAUHost::Uninitialize()
{
    return AudioUnitUninitialize(mInstance);
}

OSStatus FakeAUHost::Reset(AudioUnitScope scope, AudioUnitElement element)
{
    return AudioUnitReset(mInstance, scope, element);
}

SInt32 FakeAUHost::Version()
{
    return GetComponentVersion(mInstance);
}

// ---- properties

OSStatus FakeAUHost::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32* outSize, Boolean* outWritable)
{
    return AudioUnitGetPropertyInfo(mInstance, id, scope, element, outSize, outWritable);
}

OSStatus FakeAUHost::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* outData, UInt32* ioSize)
{
    return AudioUnitGetProperty(mInstance, id, scope, element, outData, ioSize);
}

OSStatus FakeAUHost::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* data, UInt32 size)
{
    return AudioUnitSetProperty(mInstance, id, scope, element, data, size);
}

// ---- parameters

OSStatus FakeAUHost::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue& value)
{
    return AudioUnitGetParameter(mInstance, id, scope, element, &value);
}

OSStatus FakeAUHost::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, UInt32 bufferOffset)
{
    return AudioUnitSetParameter(mInstance, id, scope, element, value, bufferOffset);
}

// ---- MIDI and notes

OSStatus FakeAUHost::MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame)
{
    return MusicDeviceMIDIEvent(mInstance, status, data1, data2, offsetSampleFrame);
}

OSStatus FakeAUHost::SysEx(const UInt8* data, UInt32 length)
{
    return MusicDeviceSysEx(mInstance, data, length);
}

OSStatus FakeAUHost::StartNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group, NoteInstanceID* outNote,
                               UInt32 offsetSampleFrame, const MusicDeviceNoteParams* params)
{
    return MusicDeviceStartNote(mInstance, instrument, group, outNote, offsetSampleFrame, params);
}

OSStatus FakeAUHost::StopNote(MusicDeviceGroupID group, NoteInstanceID note, UInt32 offsetSampleFrame)
{
    return MusicDeviceStopNote(mInstance, group, note, offsetSampleFrame);
}

OSStatus FakeAUHost::PrepareInstrument(MusicDeviceInstrumentID instrument)
{
    return MusicDevicePrepareInstrument(mInstance, instrument);
}

OSStatus FakeAUHost::ReleaseInstrument(MusicDeviceInstrumentID instrument)
{
    return MusicDeviceReleaseInstrument(mInstance, instrument);
}

// ---- formats and slices

OSStatus FakeAUHost::SetStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                     const AudioStreamBasicDescription& format)
{
    const OSStatus result = SetPropertyValue(kAudioUnitProperty_StreamFormat, scope, element, format);
    // The new format may have another channel count, so the buffers are rebuilt at their present
    // length. Before the first preparation there is nothing to rebuild.
    if (result == noErr && mPreparedFrames > 0)
        PrepareHostBuffers(mPreparedFrames);
    return result;
}

OSStatus FakeAUHost::GetStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                     AudioStreamBasicDescription& format)
{
    return GetPropertyValue(kAudioUnitProperty_StreamFormat, scope, element, format);
}

OSStatus FakeAUHost::SetSampleRate(AudioUnitScope scope, AudioUnitElement element, Float64 rate)
{
    return SetPropertyValue(kAudioUnitProperty_SampleRate, scope, element, rate);
}

OSStatus FakeAUHost::SetMaxFramesPerSlice(UInt32 frames)
{
    const OSStatus result = SetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, frames);
    // Unlike Initialize, this takes the given length as it is, so the buffers can also shrink.
    // RenderBus enlarges them again if a longer slice is asked for.
    if (result == noErr && frames > 0)
        PrepareHostBuffers(frames);
    return result;
}

UInt32 FakeAUHost::ElementCount(AudioUnitScope scope)
{
    UInt32 count = 0;
    // An error reads as zero elements, so callers cannot tell a refused scope from an empty one.
    if (GetPropertyValue(kAudioUnitProperty_ElementCount, scope, 0, count) != noErr)
        return 0;
    return count;
}

// ---- rendering

FakeAUHost::HostBus& FakeAUHost::BusAt(UInt32 bus)
{
    // Grows the list so that a bus can be configured before its buffers exist. Growing moves the
    // buses, which invalidates references obtained earlier.
    if (bus >= mBuses.size())
        mBuses.resize(bus + 1);
    return mBuses[bus];
}

void FakeAUHost::PrepareHostBuffers(UInt32 frames)
{
    const UInt32 buses = ElementCount(kAudioUnitScope_Output);
    if (mBuses.size() < buses)
        mBuses.resize(buses);
    // Runs over every host bus, not just those the unit reports. A bus the unit lacks, or whose
    // format cannot be read, ends up with no channels but keeps its entry.
    for (UInt32 bus = 0; bus < mBuses.size(); ++bus) {
        AudioStreamBasicDescription format{};
        UInt32 channels = 0;
        // A non-interleaved format has one buffer per channel, so stereo gives 2; an interleaved
        // one has a single buffer for all channels.
        if (bus < buses && GetStreamFormat(kAudioUnitScope_Output, bus, format) == noErr)
            channels = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ? format.mChannelsPerFrame : 1;
        HostBus& hostBus = mBuses[bus];
        hostBus.channels.resize(channels);
        for (std::vector<float>& channel : hostBus.channels)
            channel.assign(frames, mHostFill);
        // resize keeps the flags already set by SetZeroSizeBuffer, where assign would clear them.
        // Flags beyond the channel count are dropped.
        hostBus.zeroSize.resize(channels, false);
        // Room for at least one AudioBuffer is kept even without channels, since the struct itself
        // declares one. With 64-bit pointers, two channels take 8 + 2 * 16 = 40 bytes.
        hostBus.listBytes.assign(offsetof(AudioBufferList, mBuffers) + std::max<UInt32>(channels, 1) * sizeof(AudioBuffer),
                                 0);
    }
    mPreparedFrames = frames;
}

// Compares length only. A changed channel count goes unnoticed here, which is why SetStreamFormat
// rebuilds the buffers itself.
bool FakeAUHost::HostBuffersFit(UInt32 frames) const
{
    return mPreparedFrames >= frames && !mBuses.empty();
}

// Renders one bus at the current time stamp without advancing it, so calling this repeatedly asks
// for the same slice; Render is what moves time on.
OSStatus FakeAUHost::RenderBus(UInt32 bus, UInt32 frames)
{
    if (!HostBuffersFit(frames))
        PrepareHostBuffers(frames);
    if (bus >= mBuses.size()) {
        // A bus the unit does not have: the host still asks, for the unit's
        // own buffers of a stereo bus.
        struct
        {
            // The second buffer directly follows the list's own one, so the unit can reach it as
            // mBuffers[1]. Both data pointers are null, which asks the unit to supply its buffers.
            AudioBufferList list;
            AudioBuffer second;
        } stereo{};
        stereo.list.mNumberBuffers = 2;
        AudioUnitRenderActionFlags flags = 0;
        return AudioUnitRender(mInstance, &flags, &mTimeStamp, bus, frames, &stereo.list);
    }
    HostBus& hostBus = mBuses[bus];
    AudioBufferList* list = ListOf(hostBus.listBytes);
    const UInt32 channels = static_cast<UInt32>(hostBus.channels.size());
    // The list is filled in afresh for each call, because a unit may rewrite counts, sizes and
    // pointers while rendering.
    list->mNumberBuffers = channels;
    for (UInt32 ch = 0; ch < channels; ++ch) {
        std::vector<float>& samples = hostBus.channels[ch];
        // Restores the fill value over the slice, so samples the unit failed to write can be told
        // from rendered ones. The preparation above guarantees that the vector holds at least this
        // many frames.
        std::fill(samples.begin(), samples.begin() + frames, mHostFill);
        AudioBuffer& buffer = list->mBuffers[ch];
        buffer.mNumberChannels = 1;
        buffer.mData = hostBus.nullBuffers ? nullptr : samples.data();
        // A zero-size channel still gets its data pointer, only with a byte size of 0. Otherwise
        // 512 frames give 2048 bytes.
        buffer.mDataByteSize = hostBus.zeroSize[ch] ? 0 : frames * static_cast<UInt32>(sizeof(float));
    }
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus result = AudioUnitRender(mInstance, &flags, &mTimeStamp, bus, frames, list);
    // With null buffers the unit puts its own pointers in the list. Their samples are copied back
    // so that OutputChannel works the same in both modes, limited to the smaller of the reported
    // size and the slice.
    if (result == noErr && hostBus.nullBuffers) {
        for (UInt32 ch = 0; ch < channels && ch < list->mNumberBuffers; ++ch) {
            const AudioBuffer& buffer = list->mBuffers[ch];
            if (buffer.mData != nullptr)
                std::memcpy(hostBus.channels[ch].data(), buffer.mData,
                            std::min<size_t>(buffer.mDataByteSize, frames * sizeof(float)));
        }
    }
    return result;
}

OSStatus FakeAUHost::Render(UInt32 frames, UInt32 firstBus)
{
    // Has to come before the bus count is taken, since preparing can add buses.
    if (!HostBuffersFit(frames))
        PrepareHostBuffers(frames);
    const UInt32 buses = static_cast<UInt32>(mBuses.size());
    for (UInt32 k = 0; k < buses; ++k) {
        // Starts at firstBus and wraps round: with three buses and firstBus 2 the order is 2, 0,
        // 1. This lets a test pull the buses of one slice in different orders.
        const OSStatus result = RenderBus((firstBus + k) % buses, frames);
        if (result != noErr)
            return result;
    }
    // Reached only when every bus succeeded, so after an error the next Render repeats the same
    // sample time. All buses of a slice see the same stamp.
    mTimeStamp.mSampleTime += frames;
    return noErr;
}

// Returns the whole prepared length, not just the last slice: with 1024 frames prepared,
// Render(256) renews the first 256 samples and leaves the other 768 as they were. The reference
// lasts until the bus list is rebuilt or cleared.
const std::vector<float>& FakeAUHost::OutputChannel(UInt32 bus, UInt32 channel) const
{
    static const std::vector<float> s_none;
    if (bus >= mBuses.size() || channel >= mBuses[bus].channels.size())
        return s_none;
    return mBuses[bus].channels[channel];
}

UInt32 FakeAUHost::OutputChannelCount(UInt32 bus) const
{
    return bus < mBuses.size() ? static_cast<UInt32>(mBuses[bus].channels.size()) : 0;
}

void FakeAUHost::SetZeroSizeBuffer(UInt32 bus, UInt32 channel, bool zeroSize)
{
    HostBus& hostBus = BusAt(bus);
    // The flag may be set before the channel count is known; PrepareHostBuffers then keeps it if
    // the bus has that channel.
    if (hostBus.zeroSize.size() <= channel)
        hostBus.zeroSize.resize(channel + 1, false);
    hostBus.zeroSize[channel] = zeroSize;
}

void FakeAUHost::SetNullBuffers(UInt32 bus, bool nullBuffers)
{
    BusAt(bus).nullBuffers = nullBuffers;
}

// ---- input

OSStatus FakeAUHost::InputProc(void* feed, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                               AudioBufferList* data)
{
    InputFeed* input = static_cast<InputFeed*>(feed);
    // Counted before anything else, so a pull that carries no data or is set to fail still shows
    // in InputPullCount.
    ++input->pulls;
    if (data != nullptr) {
        for (UInt32 i = 0; i < data->mNumberBuffers; ++i) {
            float* samples = static_cast<float*>(data->mBuffers[i].mData);
            if (samples == nullptr)
                continue;
            // Bounded by the buffer's own size as well: 512 frames into a 1024-byte buffer writes
            // 256 samples.
            const UInt32 count = std::min<UInt32>(frames, data->mBuffers[i].mDataByteSize / sizeof(float));
            std::fill(samples, samples + count, input->value);
        }
    }
    // A scripted error is returned after the buffers have been filled, so a unit that ignores the
    // result would see the feed's value.
    return input->result;
}

OSStatus FakeAUHost::FeedInput(UInt32 bus, float value, OSStatus result)
{
    // Skipped buses get empty slots: feeding bus 2 first leaves 0 and 1 null, which InputPullCount
    // reads as no pulls.
    if (mInputFeeds.size() <= bus)
        mInputFeeds.resize(bus + 1);
    // Each feed has its own allocation because the unit holds its address; growing the vector
    // moves the pointers but not the feeds. Feeding a bus again reuses its feed and keeps the pull
    // count.
    if (!mInputFeeds[bus])
        mInputFeeds[bus] = std::make_unique<InputFeed>();
    InputFeed& feed = *mInputFeeds[bus];
    feed.host = this;
    feed.bus = bus;
    feed.value = value;
    feed.result = result;
    AURenderCallbackStruct callback{&FakeAUHost::InputProc, &feed};
    return SetPropertyValue(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, bus, callback);
}

int FakeAUHost::InputPullCount(UInt32 bus) const
{
    return bus < mInputFeeds.size() && mInputFeeds[bus] ? mInputFeeds[bus]->pulls : 0;
}

// ---- the host's musical time

OSStatus FakeAUHost::BeatAndTempoProc(void* host, Float64* beat, Float64* tempo)
{
    FakeAUHost* self = static_cast<FakeAUHost*>(host);
    ++self->mCallbackCounts.beatAndTempo;
    // The script is read at each call, so a test can change the answers between slices. If the
    // entry was removed after installation, a default-constructed answer is given.
    const HostBeatAndTempo answer = self->mScript.beatAndTempo.value_or(HostBeatAndTempo{});
    if (beat != nullptr)
        *beat = answer.beat;
    if (tempo != nullptr)
        *tempo = answer.tempo;
    // The values are written even when the scripted result is an error, so a unit that uses them
    // without checking can be caught.
    return answer.result;
}

OSStatus FakeAUHost::MusicalTimeLocationProc(void* host, UInt32* delta, Float32* numerator, UInt32* denominator,
                                             Float64* downBeat)
{
    FakeAUHost* self = static_cast<FakeAUHost*>(host);
    ++self->mCallbackCounts.musicalTimeLocation;
    const HostMusicalTimeLocation answer = self->mScript.musicalTimeLocation.value_or(HostMusicalTimeLocation{});
    // Each output is optional: a unit passes null for those it does not want.
    if (delta != nullptr)
        *delta = answer.deltaSampleOffsetToNextBeat;
    if (numerator != nullptr)
        *numerator = answer.timeSigNumerator;
    if (denominator != nullptr)
        *denominator = answer.timeSigDenominator;
    if (downBeat != nullptr)
        *downBeat = answer.currentMeasureDownBeat;
    return answer.result;
}

OSStatus FakeAUHost::TransportStateProc(void* host, Boolean* playing, Boolean* changed, Float64* sample,
                                        Boolean* cycling, Float64* cycleStart, Float64* cycleEnd)
{
    FakeAUHost* self = static_cast<FakeAUHost*>(host);
    ++self->mCallbackCounts.transportState;
    const HostTransportState answer = self->mScript.transportState.value_or(HostTransportState{});
    if (playing != nullptr)
        *playing = answer.isPlaying;
    if (changed != nullptr)
        *changed = answer.transportStateChanged;
    if (sample != nullptr)
        *sample = answer.currentSampleInTimeLine;
    if (cycling != nullptr)
        *cycling = answer.isCycling;
    if (cycleStart != nullptr)
        *cycleStart = answer.cycleStartBeat;
    if (cycleEnd != nullptr)
        *cycleEnd = answer.cycleEndBeat;
    return answer.result;
}

OSStatus FakeAUHost::InstallHostCallbacks()
{
    HostCallbackInfo info{};
    info.hostUserData = this;
    // Only scripted callbacks are offered; the others stay null, as with a host that lacks them.
    // The choice is made here, so a script entry added later needs another call to this method.
    if (mScript.beatAndTempo)
        info.beatAndTempoProc = &FakeAUHost::BeatAndTempoProc;
    if (mScript.musicalTimeLocation)
        info.musicalTimeLocationProc = &FakeAUHost::MusicalTimeLocationProc;
    if (mScript.transportState)
        info.transportStateProc = &FakeAUHost::TransportStateProc;
    return SetPropertyValue(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, info);
}

// ---- notices

void FakeAUHost::PropertyListenerProc(void* host, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                                      AudioUnitElement element)
{
    // Notices are appended in arrival order, and neither Open nor Close clears them.
    static_cast<FakeAUHost*>(host)->mPropertyNotices.push_back(PropertyNotice{id, scope, element});
}

OSStatus FakeAUHost::ListenToProperty(AudioUnitPropertyID id)
{
    return AudioUnitAddPropertyListener(mInstance, id, &FakeAUHost::PropertyListenerProc, this);
}

std::vector<AudioUnitStandIn::ListenerNotice> FakeAUHost::ListenerNotices() const
{
    std::vector<AudioUnitStandIn::ListenerNotice> mine;
    // The recorder is shared by the whole process, so other units' notices are filtered out. Close
    // sets mInstance to null, after which this host's earlier notices no longer match; read them
    // before closing.
    for (const AudioUnitStandIn::ListenerNotice& notice : AudioUnitStandIn::RecordedNotices())
        if (notice.unit == mInstance)
            mine.push_back(notice);
    return mine;
}

// ---- AudioUnitHostTest

void AudioUnitHostTest::SetUp()
{
    AudioUnitStandIn::ClearRecordedNotices();
    AudioUnitStandIn::ClearDyldImages();
    AudioUnitStandIn::ResetNullCFReleaseCount();
    // A test that leaked has failed already; the next ones count from there.
    mLiveObjectsBefore = AudioUnitStandIn::LiveCFObjectCount();
    // The checks at the end compare with this baseline rather than with zero, so one leaking test
    // does not fail those after it.
    mLiveInstancesBefore = AudioUnitStandIn::LiveInstanceCount();
}

void AudioUnitHostTest::TearDown()
{
    // The hosts have to go before the counts are compared, because an open unit still holds its
    // instance and possibly CoreFoundation objects.
    CloseHosts();
    AudioUnitStandIn::ClearRecordedNotices();
    AudioUnitStandIn::ClearDyldImages();
    EXPECT_EQ(AudioUnitStandIn::LiveCFObjectCount(), mLiveObjectsBefore)
        << "CoreFoundation objects leaked or released too often";
    EXPECT_EQ(AudioUnitStandIn::NullCFReleaseCount(), 0) << "CFRelease(NULL), which crashes on macOS";
    EXPECT_EQ(AudioUnitStandIn::LiveInstanceCount(), mLiveInstancesBefore) << "component instances left";
}

FakeAUHost& AudioUnitHostTest::MakeHost(FakeAUHost::Entry entry, const ComponentDescription& description)
{
    // Hosts are held by pointer so that the returned reference, and the host address given to the
    // unit's callbacks, survive later additions. The host is not opened yet.
    mHosts.push_back(std::make_unique<FakeAUHost>(entry, description));
    return *mHosts.back();
}

void AudioUnitHostTest::CloseHosts()
{
    // Destroys each host, closing it if it is open; references from MakeHost are invalid
    // afterwards.
    mHosts.clear();
}
