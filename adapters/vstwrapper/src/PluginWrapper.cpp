/*
 * Hosts one plug-in in-process: LoadPlugin calls the entry, and Adopt ties the AEffect it gets to
 * the wrapper through resvd1. The owner's requests go down through the virtual Call...FP methods;
 * the plug-in's requests arrive at the static CPluginWrapperEffectMaster, which finds the wrapper
 * again and passes them to the owner's callback. MIDI gathers in one of two event lists that
 * ProcessData swaps, with m_fillState saying which list is being filled. An owner calls
 * Initialize, then LoadPlugin, and then sets rate and block size, since Adopt sends neither.
 */
#include "VstWrapper/PluginWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace VstWrapper {

namespace {

std::atomic<VstPluginMainProc> s_entry{nullptr};

constexpr VstInt32 kHostVersion = 2200;
constexpr VstInt32 kVendorVersion = 1000;
constexpr const char* kVendor = "Orvandel";
constexpr const char* kProduct = "Standalone";
constexpr float kDefaultSampleRate = 44100.0f;
constexpr VstIntPtr kDefaultBlockSize = 1024;

// The index and value the owner's vendor-specific call receives: reduced to
// 32 bits, then widened without sign for the 64-bit form.
template <typename TVendorInt>
TVendorInt VendorArgument(VstIntPtr argument)
{
    // Example: an argument of -1 becomes 0xFFFFFFFF here, which the 64-bit form hands on as
    // 4294967295 and the 32-bit form as -1 again.
    const uint32_t low = static_cast<uint32_t>(argument);
    if constexpr (sizeof(TVendorInt) > sizeof(uint32_t))
        return static_cast<TVendorInt>(low);
    else
        return static_cast<TVendorInt>(static_cast<int32_t>(low));
}

} // namespace

void SetPluginEntry(VstPluginMainProc entry)
{
    s_entry.store(entry);
}

VstPluginMainProc GetPluginEntry()
{
    // Read once, so the null test and the answer agree even when SetPluginEntry runs in between.
    VstPluginMainProc entry = s_entry.load();
    return entry != nullptr ? entry : LinkedInstrumentEntry();
}

// ---- event lists

template <typename TVendorInt>
TPluginWrapperLite<TVendorInt>::EventList::EventList()
    : listMemory(new char[sizeof(VstEvents) + sizeof(VstEvent*) * (kMaxEvents - 2)]()),
      records(new Record[kMaxEvents]()),
      sysexStore(new char[kSysExStoreBytes])
{
    events = new (listMemory.get()) VstEvents();
    // Allocated with kMaxEvents entries: filled through a pointer, not as the
    // two-entry array it is declared as.
    VstEvent** slots = events->events;
    // Slot i keeps pointing at record i, so queuing an event takes no pointer work: fill the
    // record, then raise numEvents.
    for (int i = 0; i < kMaxEvents; ++i)
        slots[i] = reinterpret_cast<VstEvent*>(&records[i]);
    events->numEvents = 0;
}

// Forgets the events without clearing them; NextRecord zeroes a record on reuse. SysEx bytes may
// be overwritten from here on, so the plug-in must be done with them.
template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::EventList::Empty()
{
    events->numEvents = 0;
    sysexUsed = 0;
}

// The record is not counted yet: the caller raises numEvents once it is filled. With 1024 events
// queued the answer is null.
template <typename TVendorInt>
typename TPluginWrapperLite<TVendorInt>::EventList::Record* TPluginWrapperLite<TVendorInt>::NextRecord(
    EventList& list)
{
    if (list.events->numEvents >= kMaxEvents)
        return nullptr;
    typename EventList::Record* record = &list.records[list.events->numEvents];
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    return record;
}

// ---- life

template <typename TVendorInt>
TPluginWrapperLite<TVendorInt>::TPluginWrapperLite()
{
    std::memset(&m_timeInfo, 0, sizeof(m_timeInfo));
    m_timeInfo.sampleRate = kDefaultSampleRate;
    m_timeInfo.tempo = 120.0;
    m_timeInfo.timeSigNumerator = 4;
    m_timeInfo.timeSigDenominator = 4;
    // Runs before the count goes up, so it sees 0 for a form's first wrapper. The destructor
    // lowers the count before PlatformDestruct, which sees 0 for the last.
    PlatformConstruct();
    ++m_nInstanceCount;
}

// The editor and the stream shut down while the plug-in can still be called. effClose is not sent
// from here; that is UnloadPlugin's work.
template <typename TVendorInt>
TPluginWrapperLite<TVendorInt>::~TPluginWrapperLite()
{
    CloseEditor();
    if (m_bStreaming)
        StopStreaming();
    // The plug-in outlives a wrapper destroyed without UnloadPlugin; its
    // calls to the host must no longer find this one.
    if (m_pEffect != nullptr)
        m_pEffect->resvd1 = 0;
    FreeDummyBuffers();
    --m_nInstanceCount;
    PlatformDestruct();
}

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::Initialize(void*, Callback* callback)
{
    // Must come before LoadPlugin, or host calls the plug-in makes during effOpen reach no owner.
    // Null leaves the wrapper answering by itself.
    m_pCallback = callback;
    return true;
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::Release()
{
    delete this;
}

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::LoadPlugin(const char* name)
{
    m_pluginName[0] = 0;
    if (name != nullptr) {
        std::strncpy(m_pluginName, name, sizeof(m_pluginName) - 1);
        m_pluginName[sizeof(m_pluginName) - 1] = 0;
    }
    const VstPluginMainProc entry = GetPluginEntry();
    // The plug-in may call the host from inside its entry. With no wrapper tied to it yet, it gets
    // the defaults, such as 44100 for the sample rate.
    AEffect* effect = entry != nullptr ? entry(&TPluginWrapperLite::CPluginWrapperEffectMaster) : nullptr;
    // Only a real plug-in record is written to: one with another magic may
    // not be an AEffect at all, and one never adopted would keep a pointer
    // to this wrapper after it is gone.
    if (effect != nullptr && effect->dispatcher != nullptr && effect->magic == kEffectMagic)
        Adopt(effect);
    PlatformLoaded();
    return true;
}

// Ties the plug-in to this wrapper and opens it. The pointers are copied first because
// CallDispatcherFP does nothing while m_dispatcher is null.
template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::Adopt(AEffect* effect)
{
    // Before anything is sent, so that the host callback finds this wrapper.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    m_pEffect = effect;
    m_dispatcher = effect->dispatcher;
    m_processReplacing = effect->processReplacing;
    m_setParameter = effect->setParameter;
    m_getParameter = effect->getParameter;
    CallDispatcherFP(effOpen, 0, 0, nullptr, 0.0f);
    CallDispatcherFP(effSetProgram, 0, 0, nullptr, 0.0f);
    // Read after effOpen and effSetProgram, so that counts the plug-in settles while opening are
    // the ones kept.
    m_liNumInputs = effect->numInputs;
    m_liNumOutputs = effect->numOutputs;
    m_liHeldCount = std::max(0, effect->numParams);
    // A fresh array drops the holds of an earlier plug-in; the loop gives the new atomics a
    // defined value.
    m_heldFlags.reset(new std::atomic<int32_t>[static_cast<size_t>(m_liHeldCount)]);
    for (int32_t i = 0; i < m_liHeldCount; ++i)
        m_heldFlags[i].store(0, std::memory_order_relaxed);
    // At least two channels: 1 output without inputs gives 2, while 2 inputs and 8 outputs give 8.
    m_liBufferWidth = std::max(m_liNumInputs, m_liNumOutputs);
    if (m_liBufferWidth <= 1)
        m_liBufferWidth = 2;
    RebuildProgramsTable();
}

// The editor closes and the stream stops before effClose, while the plug-in still takes calls.
// resvd1 stays set, so host calls made during effClose still find this wrapper.
template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::UnloadPlugin()
{
    CloseEditor();
    if (m_bStreaming)
        StopStreaming();
    if (m_pEffect != nullptr) {
        // The plug-in deletes itself.
        CallDispatcherFP(effClose, 0, 0, nullptr, 0.0f);
        m_pEffect = nullptr;
        m_dispatcher = nullptr;
        m_processReplacing = nullptr;
        m_setParameter = nullptr;
        m_getParameter = nullptr;
    }
    return true;
}

// ---- editor

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::GetEditorSize(int32_t* width, int32_t* height)
{
    if (m_pEffect == nullptr || width == nullptr || height == nullptr)
        return false;
    // A plug-in that leaves the pointer alone gives the last copy. Right and bottom are answered
    // as they stand: 0, 0 to 800, 600 gives 800 by 600.
    ERect* rect = &m_editorRect;
    CallDispatcherFP(effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect == nullptr)
        rect = &m_editorRect;
    *width = rect->right;
    *height = rect->bottom;
    return true;
}

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::CloseEditor()
{
    if (m_pEffect == nullptr)
        return false;
    if (m_bEditorOpen) {
        // Cleared first, so a second close arriving during effEditClose or the window's
        // destruction finds nothing to do.
        m_bEditorOpen = false;
        CallDispatcherFP(effEditClose, 0, 0, nullptr, 0.0f);
        // Comes after effEditClose, so the plug-in takes its view down while the parent window
        // still exists.
        DestroyEditorWindow();
    }
    return true;
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::ReadEditorRect()
{
    // A plug-in that gives no rectangle leaves the last copy.
    ERect* rect = &m_editorRect;
    CallDispatcherFP(effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect != nullptr)
        m_editorRect = *rect;
}

// ---- set-up

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::GetBufferWidth(int32_t* width)
{
    if (width != nullptr)
        *width = m_liBufferWidth;
}

// Suspends the plug-in around the change and then resumes it, whatever its state was before. A
// rate of 8000 is out of range and becomes 44100. Without a plug-in the rate is only stored and
// the answer is false; LoadPlugin does not send it later.
template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::SetSampleRate(float rate)
{
    StopStreaming();
    // Written so that a rate that is not a number is out of range too.
    if (!(rate >= 15000.0f && rate <= 200000.0f))
        rate = kDefaultSampleRate;
    m_liSampleRate = static_cast<int32_t>(rate);
    m_timeInfo.sampleRate = rate;
    if (m_pEffect != nullptr)
        CallDispatcherFP(effSetSampleRate, 0, 0, nullptr, rate);
    return StartStreaming();
}

// Suspends and resumes like SetSampleRate. The scratch channels are rebuilt in between with the
// width Adopt found, so load the plug-in first.
template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::SetBlockSize(int32_t frames)
{
    StopStreaming();
    m_liBlockSize = frames;
    if (m_pEffect != nullptr)
        CallDispatcherFP(effSetBlockSize, frames, frames, nullptr, 0.0f);
    FreeDummyBuffers();
    AllocateDummyBuffers();
    return StartStreaming();
}

template <typename TVendorInt>
int32_t TPluginWrapperLite<TVendorInt>::GetBlockSize()
{
    return m_liBlockSize;
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::AllocateDummyBuffers()
{
    // A negative block size makes channels of no frames.
    const int32_t frames = std::max(0, GetBlockSize());
    if (m_liBufferWidth <= 0)
        return;
    const size_t width = static_cast<size_t>(m_liBufferWidth);
    // One zeroed block holds the channels end to end: with 2 channels of 512 frames, channel 1
    // starts at float 512. The extra float keeps the block from being empty when frames is 0.
    m_dummyMemory.reset(new float[width * static_cast<size_t>(frames) + 1]());
    m_dummyChannels.reset(new float*[width]);
    for (size_t c = 0; c < width; ++c)
        m_dummyChannels[c] = m_dummyMemory.get() + c * static_cast<size_t>(frames);
    m_liDummyFrames = frames;
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::FreeDummyBuffers()
{
    m_dummyChannels.reset();
    m_dummyMemory.reset();
    m_liDummyFrames = 0;
}

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::StartStreaming()
{
    return SetMains(true);
}

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::StopStreaming()
{
    return SetMains(false);
}

// Sends the message even when the state stays the same. m_bStreaming tells the destructor and
// UnloadPlugin whether a stop is still due.
template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::SetMains(bool on)
{
    if (m_pEffect == nullptr)
        return false;
    CallDispatcherFP(effMainsChanged, on ? 1 : 0, on ? 1 : 0, nullptr, 0.0f);
    m_bStreaming = on;
    return true;
}

// ---- parameters

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::ValidIndex(int32_t index) const
{
    return m_pEffect != nullptr && index >= 0 && index < m_pEffect->numParams;
}

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::IsParameterHeld(int32_t index) const
{
    // Checked against the flag array's size, since numParams may have changed after loading.
    // Relaxed order is enough because no other data depends on the flag.
    return index >= 0 && index < m_liHeldCount && m_heldFlags[index].load(std::memory_order_relaxed) != 0;
}

template <typename TVendorInt>
int32_t TPluginWrapperLite<TVendorInt>::GetNumParameters()
{
    return m_pEffect != nullptr ? m_pEffect->numParams : 0;
}

template <typename TVendorInt>
float TPluginWrapperLite<TVendorInt>::GetParameter(int32_t index)
{
    return ValidIndex(index) ? CallGetParamFP(index) : 0.0f;
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::SetParameter(int32_t index, float value)
{
    if (!ValidIndex(index) || IsParameterHeld(index))
        return;
    // Comparing first keeps a value the plug-in already has from being sent back to it. A value
    // that is not a number is passed on.
    const float current = CallGetParamFP(index);
    if (current != value || std::isnan(current) || std::isnan(value))
        CallSetParamFP(index, value);
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::ParameterText(int32_t opcode, int32_t index, char* text)
{
    if (text == nullptr)
        return;
    text[0] = 0;
    if (ValidIndex(index))
        CallDispatcherFP(opcode, index, 0, text, 0.0f);
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::GetParameterName(int32_t index, char* text)
{
    ParameterText(effGetParamName, index, text);
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::GetParameterUnits(int32_t index, char* text)
{
    ParameterText(effGetParamLabel, index, text);
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::GetParameterString(int32_t index, char* text)
{
    ParameterText(effGetParamDisplay, index, text);
}

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::ParameterIsSwitch(int32_t index)
{
    if (!ValidIndex(index))
        return false;
    VstParameterProperties properties;
    std::memset(&properties, 0, sizeof(properties));
    // Zero means the plug-in does not describe this parameter, which counts as not a switch.
    if (CallDispatcherFP(effGetParameterProperties, index, 0, &properties, 0.0f) == 0)
        return false;
    return (properties.flags & kVstParameterIsSwitch) != 0;
}

// ---- events and blocks

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::DoMidi(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3,
                                            uint32_t offset)
{
    // Sets the writing bit and learns the fill list in one step: state 1 becomes 3, and list 1 is
    // filled. While the bit stands ProcessData does not swap. One bit serves one writer, so calls
    // to DoMidi and DoMidiSysEx must not overlap.
    const uint32_t state = m_fillState.fetch_or(kWriting, std::memory_order_acquire);
    EventList& list = m_lists[state & kFillIndex];
    if (typename EventList::Record* record = NextRecord(list)) {
        VstMidiEvent& event = record->midi;
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        // Kept as given even when the event has to wait: an offset of 100 then means frame 100 of
        // the later block.
        event.deltaFrames = static_cast<VstInt32>(offset);
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        event.midiData[3] = static_cast<char>(data3);
        ++list.events->numEvents;
    }
    // Reached for a dropped event too, since a bit left standing would block the swap. The release
    // makes the finished event visible to the thread that swaps.
    m_fillState.fetch_and(~kWriting, std::memory_order_release);
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::DoMidiSysEx(const uint8_t* bytes, int32_t length)
{
    if (length < 0 || (bytes == nullptr && length > 0))
        return;
    const size_t size = static_cast<size_t>(length);
    const uint32_t state = m_fillState.fetch_or(kWriting, std::memory_order_acquire);
    // sysexUsed stays within the store, so the subtraction below cannot wrap: with 60000 of 65536
    // bytes used, 5536 fit and 5537 are dropped whole.
    EventList& list = m_lists[state & kFillIndex];
    // The caller's bytes are copied: a MIDI reader reuses its buffer.
    if (size <= kSysExStoreBytes - list.sysexUsed) {
        if (typename EventList::Record* record = NextRecord(list)) {
            char* stored = list.sysexStore.get() + list.sysexUsed;
            if (size > 0)
                std::memcpy(stored, bytes, size);
            // Advanced only with a record in hand, so a full list uses up no store bytes.
            list.sysexUsed += size;
            VstMidiSysexEvent& event = record->sysex;
            event.type = kVstSysExType;
            event.byteSize = sizeof(VstMidiSysexEvent);
            event.deltaFrames = 0;
            event.dumpBytes = length;
            event.sysexDump = stored;
            ++list.events->numEvents;
        }
    }
    m_fillState.fetch_and(~kWriting, std::memory_order_release);
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::ProcessData(float** channels, int32_t frames, const MusicalTime* time)
{
    if (m_pEffect == nullptr)
        return;
    // Null keeps the previous transport. The record is filled before events and audio go over,
    // because the plug-in may ask for it during those calls.
    if (time != nullptr) {
        m_timeInfo.timeSigDenominator = time->timeSigDenominator;
        m_timeInfo.timeSigNumerator = time->timeSigNumerator;
        m_timeInfo.samplePos = static_cast<double>(time->samplePosition);
        m_timeInfo.ppqPos = time->quarterPosition;
        m_timeInfo.tempo = time->tempo;
        if (m_liSampleRate > 0)
            m_timeInfo.sampleRate = m_liSampleRate;
        m_timeInfo.flags |= kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid;
        const bool playing = time->playing != 0;
        // Only an edge marks a change: on the block where playing goes from 0 to 1 both flags are
        // set, on the next kVstTransportPlaying alone, as the changed flag is cleared after
        // processing.
        if (playing != ((m_timeInfo.flags & kVstTransportPlaying) != 0)) {
            m_timeInfo.flags |= kVstTransportChanged;
            if (playing)
                m_timeInfo.flags |= kVstTransportPlaying;
            else
                m_timeInfo.flags &= ~kVstTransportPlaying;
        }
        if (time->cycleActive != 0)
            m_timeInfo.flags |= kVstTransportCycleActive;
        else
            m_timeInfo.flags &= ~kVstTransportCycleActive;
        m_timeInfo.flags |= kVstCyclePosValid;
        m_timeInfo.cycleStartPos = time->cycleStart;
        m_timeInfo.cycleEndPos = time->cycleEnd;
    }

    // The swap happens only while no event is being written; otherwise this
    // block hands over nothing and the events wait for the next one.
    EventList* handed = nullptr;
    // Example: from state 0 the exchange stores 1, so DoMidi goes on in list 1 while list 0 is
    // handed over. List 1 is empty by then, emptied after the block that last used it. A writer
    // starting between load and exchange makes the exchange fail.
    uint32_t state = m_fillState.load(std::memory_order_relaxed);
    if ((state & kWriting) == 0 &&
        m_fillState.compare_exchange_strong(state, state ^ kFillIndex, std::memory_order_acq_rel,
                                            std::memory_order_relaxed))
        handed = &m_lists[state & kFillIndex];
    if (handed != nullptr && handed->events->numEvents > 0)
        CallDispatcherFP(effProcessEvents, 0, 0, handed->events, 0.0f);

    CallProcReplaceFP(channels, frames);

    m_timeInfo.flags &= ~kVstTransportChanged;
    // Not earlier: the plug-in may keep pointers to the events and SysEx bytes until its
    // processing call returns.
    if (handed != nullptr)
        handed->Empty();
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::CallProcReplaceFP(float** channels, int32_t frames)
{
    if (m_processReplacing == nullptr)
        return;
    // Outputs come first: with 2 of each, the inputs start at channels[2]. Without inputs the
    // plug-in gets the outputs' pointer rather than null.
    float** inputs = m_liNumInputs > 0 ? channels + m_liNumOutputs : channels;
    m_processReplacing(m_pEffect, inputs, channels, frames);
}

// ---- state

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::GetStateSize(uint32_t* size)
{
    if (m_pEffect == nullptr)
        return false;
    void* data = nullptr;
    // Index 0 asks for the whole bank, not one program. The chunk's memory stays the plug-in's;
    // only its size is used here.
    const VstIntPtr answered = CallDispatcherFP(effGetChunk, 0, 0, &data, 0.0f);
    if (size != nullptr)
        *size = answered > 0 ? static_cast<uint32_t>(answered) : 0;
    return true;
}

template <typename TVendorInt>
uint32_t TPluginWrapperLite<TVendorInt>::SaveState(void** buffer, uint32_t capacity)
{
    if (m_pEffect == nullptr || buffer == nullptr)
        return 0;
    void* data = nullptr;
    const VstIntPtr answered = CallDispatcherFP(effGetChunk, 0, 0, &data, 0.0f);
    // No bytes, or a size that does not fit the answer: nothing to hand out.
    if (data == nullptr || answered <= 0 || answered > static_cast<VstIntPtr>(UINT32_MAX))
        return 0;
    const uint32_t size = static_cast<uint32_t>(answered);
    if (*buffer == nullptr) {
        void* fresh = std::malloc(size);
        if (fresh == nullptr)
            return 0;
        std::memcpy(fresh, data, size);
        *buffer = fresh;
        return size;
    }
    // A chunk that grew since the caller measured it does not fit.
    if (size > capacity)
        return 0;
    std::memcpy(*buffer, data, size);
    return size;
}

template <typename TVendorInt>
VstIntPtr TPluginWrapperLite<TVendorInt>::RestoreState(const void* data, uint32_t length)
{
    if (m_pEffect == nullptr || length == 0 || data == nullptr)
        return 0;
    return CallDispatcherFP(effSetChunk, 0, static_cast<VstIntPtr>(length), const_cast<void*>(data), 0.0f);
}

// ---- the plug-in record

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::IsSynth()
{
    return m_pEffect != nullptr && (m_pEffect->flags & effFlagsIsSynth) != 0;
}

template <typename TVendorInt>
int32_t TPluginWrapperLite<TVendorInt>::GetInitialDelay()
{
    return m_pEffect != nullptr ? m_pEffect->initialDelay : 0;
}

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::UsesChunks()
{
    return m_pEffect != nullptr && (m_pEffect->flags & effFlagsProgramChunks) != 0;
}

template <typename TVendorInt>
int64_t TPluginWrapperLite<TVendorInt>::GetVstID()
{
    return m_pEffect != nullptr ? static_cast<int64_t>(m_pEffect->uniqueID) : 0;
}

template <typename TVendorInt>
VstIntPtr TPluginWrapperLite<TVendorInt>::CallPluginDispatcher(int32_t opcode, int32_t index, int64_t value,
                                                              void* ptr, float opt)
{
    // Opcodes pass unfiltered and the wrapper's own state does not follow: effMainsChanged sent
    // this way leaves m_bStreaming as it was, and effClose leaves m_pEffect set.
    return CallDispatcherFP(opcode, index, static_cast<VstIntPtr>(value), ptr, opt);
}

template <typename TVendorInt>
float TPluginWrapperLite<TVendorInt>::CallGetParamFP(int32_t index)
{
    return m_getParameter != nullptr ? m_getParameter(m_pEffect, index) : 0.0f;
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::CallSetParamFP(int32_t index, float value)
{
    if (m_setParameter != nullptr)
        m_setParameter(m_pEffect, index, value);
}

// Virtual, so a derived wrapper can put something around the calls. Without a plug-in the answer
// is 0.
template <typename TVendorInt>
VstIntPtr TPluginWrapperLite<TVendorInt>::CallDispatcherFP(int32_t opcode, int32_t index, VstIntPtr value,
                                                          void* ptr, float opt)
{
    return m_dispatcher != nullptr ? m_dispatcher(m_pEffect, opcode, index, value, ptr, opt) : 0;
}

template <typename TVendorInt>
VstIntPtr TPluginWrapperLite<TVendorInt>::CallDispatcherFP_NoContext(int32_t opcode, int32_t index,
                                                                    VstIntPtr value, void* ptr, float opt)
{
    return CallDispatcherFP(opcode, index, value, ptr, opt);
}

// An owner's record replaces the wrapper's completely; nothing ProcessData stored is merged in. It
// must outlive this call, since the plug-in gets the pointer.
template <typename TVendorInt>
VstTimeInfo* TPluginWrapperLite<TVendorInt>::GetTimeInfo()
{
    if (m_pCallback != nullptr)
        if (VstTimeInfo* owners = m_pCallback->DirectGetTimeInfo())
            return owners;
    return &m_timeInfo;
}

// ---- the host callback

template <typename TVendorInt>
TPluginWrapperLite<TVendorInt>* TPluginWrapperLite<TVendorInt>::FromEffect(AEffect* effect)
{
    return effect != nullptr ? reinterpret_cast<TPluginWrapperLite*>(effect->resvd1) : nullptr;
}

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::CanCPluginWrapperDo(const char* text)
{
    static const char* const kCanDo[] = {"sendVstEvents",      "sendVstMidiEvent",        "sendVstTimeInfo",
                                         "receiveVstEvents",   "receiveVstMidiEvent",     "reportConnectionChanges",
                                         "sizeWindow",         "supplyIdle"};
    if (text == nullptr)
        return false;
    for (const char* can : kCanDo)
        if (std::strcmp(text, can) == 0)
            return true;
    return false;
}

// Static, because a VST 2 host callback is a plain function; the wrapper is found through the
// effect and can be null, as during the plug-in's entry. Cases therefore test wrapper or owner and
// otherwise give a fixed answer.
template <typename TVendorInt>
VstIntPtr TPluginWrapperLite<TVendorInt>::CPluginWrapperEffectMaster(AEffect* effect, VstInt32 opcode,
                                                                    VstInt32 index, VstIntPtr value, void* ptr,
                                                                    float opt)
{
    TPluginWrapperLite* wrapper = FromEffect(effect);
    Callback* owner = wrapper != nullptr ? wrapper->m_pCallback : nullptr;
    // Requests about one parameter act only for a parameter the plug-in has.
    const bool validParameter = wrapper != nullptr && index >= 0 && index < wrapper->GetNumParameters();

    switch (opcode) {
    case audioMasterAutomate:
        if (!validParameter)
            return 0;
        // A report of 0.5 goes to the owner. One of -1, or one that is not a number, holds the
        // parameter, so SetParameter ignores it; a later report within 0..1 does not lift the
        // hold.
        if (opt >= 0.0f && opt <= 1.0f) {
            if (owner != nullptr)
                owner->NotifyAutomate(index, opt);
        } else if (index < wrapper->m_liHeldCount) {
            // The host's values no longer reach that parameter.
            wrapper->m_heldFlags[index].store(1, std::memory_order_relaxed);
        }
        return 0;
    case audioMasterVersion:
        return kHostVersion;
    case audioMasterCurrentId:
        return VstFourCharCode('n', 'u', 'l', 'l');
    case audioMasterIdle:
        // Pumping messages can make the plug-in ask for idle again; the flag keeps that from
        // nesting, and the inner request just yields. It is a plain int shared by a form's
        // wrappers, so these requests belong on one thread.
        if (inIdle == 0) {
            inIdle = 1;
            if (wrapper != nullptr)
                wrapper->Idle();
            PlatformIdlePump();
            inIdle = 0;
        }
        if (owner != nullptr)
            owner->DaeYieldCriticalSection();
        return 0;
    case audioMasterGetTime:
        return wrapper != nullptr ? reinterpret_cast<VstIntPtr>(wrapper->GetTimeInfo()) : 0;
    case audioMasterProcessEvents:
        if (owner != nullptr)
            owner->ReceiveMidiEvents(static_cast<VstEvents*>(ptr));
        return 0;
    case audioMasterIOChanged:
        // An owner is found only through a non-null effect, so reading it is sound. Just the delay
        // is passed on; the stored channel counts stay.
        if (owner != nullptr)
            owner->InitialDelayChanged(effect->initialDelay);
        return 0;
    case audioMasterSizeWindow:
        if (owner != nullptr)
            owner->ResizeWindow(index, static_cast<int32_t>(value));
        return 1;
    case audioMasterGetSampleRate:
        return wrapper != nullptr && wrapper->m_liSampleRate > 0 ? wrapper->m_liSampleRate
                                                                  : static_cast<VstIntPtr>(kDefaultSampleRate);
    case audioMasterGetBlockSize:
        // The default also covers a negative size, which SetBlockSize stores as given.
        return wrapper != nullptr && wrapper->m_liBlockSize > 0 ? wrapper->m_liBlockSize : kDefaultBlockSize;
    case audioMasterGetCurrentProcessLevel:
        if (owner == nullptr)
            return 0;
        // Answers by render mode, not by calling thread, so a question from the user-interface
        // thread can get realtime too.
        return owner->IsOfflineRender() ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
    case audioMasterGetVendorString:
        if (ptr != nullptr)
            std::memcpy(ptr, kVendor, std::strlen(kVendor) + 1);
        return 1;
    case audioMasterGetProductString:
        if (ptr != nullptr)
            std::memcpy(ptr, kProduct, std::strlen(kProduct) + 1);
        return 1;
    case audioMasterGetVendorVersion:
        return kVendorVersion;
    case audioMasterVendorSpecific:
        if (owner == nullptr)
            return 0;
        return static_cast<VstIntPtr>(owner->HostVendorSpecific(VendorArgument<TVendorInt>(index),
                                                                VendorArgument<TVendorInt>(value), ptr, opt));
    case audioMasterCanDo:
        return CanCPluginWrapperDo(static_cast<const char*>(ptr)) ? 1 : 0;
    // The index is only a gate: a plug-in sending 0 passes once it has a parameter, and the owner
    // then refreshes all names.
    case audioMasterUpdateDisplay:
        // May come from the audio thread: only the owner is told.
        if (validParameter && owner != nullptr)
            owner->UpdateAllParamNames();
        return 0;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        if (!validParameter)
            return 0;
        if (owner != nullptr) {
            owner->LockControlForEditing(index, opcode == audioMasterBeginEdit ? 1 : 0);
            owner->DaeYieldCriticalSection();
        }
        return 1;
    default:
        return 0;
    }
}

// Each form gets its own copy, so the two do not count each other's wrappers or block each other's
// idle requests.
template <typename TVendorInt>
int TPluginWrapperLite<TVendorInt>::m_nInstanceCount = 0;
template <typename TVendorInt>
int TPluginWrapperLite<TVendorInt>::inIdle = 0;

// The header declares these extern, so other sources link to the methods defined here through
// these two instantiations.
template class TPluginWrapperLite<int64_t>;
template class TPluginWrapperLite<int32_t>;

} // namespace VstWrapper

namespace VST2AU {

CPluginWrapperLite* NewPluginWrapper()
{
    return new CPluginWrapperLite();
}

} // namespace VST2AU
