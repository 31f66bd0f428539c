/*
 * Plays the host to a VST 2 plug-in: loads it, answers its callbacks, drives its editor and audio,
 * and keeps what happened for tests to inspect. Create stores the host in the effect's user field,
 * which is how the static Callback finds it again; Answer then records the call and replies. Start
 * sends the opening sequence, Render runs the blocks and collects their output, and WriteWav saves
 * what was collected. Calls and sent MIDI events go into slots that are not grown while recording,
 * so the audio thread can be recorded without allocating for it.
 */
#include "TestHost.h"

#include <thread>

#include "AllocationCounter.h"

#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"
#include "VMusic/VMidiFile.h"
#include "VMusic/VNote.h"
#include "VMusic/VPattern.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brontel::test {

namespace {

// The host being asked while a plug-in is made (its AEffect has no user yet).
thread_local TestHost* t_creating = nullptr;

} // namespace

TestHost::TestHost() : m_calls(kCallCapacity)
{
    // The defaults describe 120 bpm in 4/4 with the transport stopped: kVstTransportPlaying is not
    // among the flags, and without it Render does not advance the position.
    std::memset(&m_timeInfo, 0, sizeof(m_timeInfo));
    m_timeInfo.sampleRate = 44100.0;
    m_timeInfo.tempo = 120.0;
    m_timeInfo.timeSigNumerator = 4;
    m_timeInfo.timeSigDenominator = 4;
    m_timeInfo.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | kVstBarsValid;
}

TestHost::~TestHost()
{
    // The library alone is reason enough: it stays loaded when the entry point was missing or
    // returned no effect.
    if (m_effect != nullptr || m_library != nullptr)
        CloseAndUnload();
}

VstIntPtr TestHost::Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // While the entry function runs, the effect may be null or have no user yet, so the host
    // creating on this thread answers. The variable is per thread, so such a call from another
    // thread gets 0.
    TestHost* host = effect != nullptr && effect->user != nullptr ? static_cast<TestHost*>(effect->user) : t_creating;
    return host != nullptr ? host->Answer(effect, opcode, index, value, ptr, opt) : 0;
}

void TestHost::Record(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt)
{
    // Taking the slot atomically gives each calling thread its own. The count goes on rising when
    // the slots are used up; those calls are dropped, and Calls clamps the count.
    const size_t slot = m_callCount.fetch_add(1);
    if (slot >= m_calls.size())
        return;
    Call& call = m_calls[slot];
    call.opcode = opcode;
    call.index = index;
    call.value = value;
    call.opt = opt;
    call.hadEffect = effect != nullptr;
    call.thread = std::this_thread::get_id();
    // True only on the thread that is inside Render's plug-in calls, not for another thread that
    // calls at the same time.
    call.duringProcessing = m_processingThread.load() == call.thread;
}

VstIntPtr TestHost::Answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (opcode == audioMasterProcessEvents && ptr != nullptr) {
        // The call is recorded with its event count; the events are kept.
        const VstEvents* list = static_cast<const VstEvents*>(ptr);
        index = list->numEvents;
        // The array holds numEvents entries, not the two it is declared with.
        VstEvent* const* slots = list->events;
        for (VstInt32 i = 0; i < list->numEvents; ++i) {
            const size_t at = m_sentCount.load();
            // A full store or a null entry ends the copying, and the rest of the list is not kept.
            if (at >= m_sent.size() || slots[i] == nullptr)
                break;
            const VstMidiEvent* event = reinterpret_cast<const VstMidiEvent*>(slots[i]);
            m_sent[at].deltaFrames = event->deltaFrames;
            std::memcpy(m_sent[at].bytes, event->midiData, 3);
            // Raised only after the slot is filled, so a reader that sees the new count finds a
            // complete event.
            m_sentCount.store(at + 1);
        }
    }
    // Recorded before the hook runs, so calls the hook provokes are listed after the one that set
    // them off.
    Record(effect, opcode, index, value, opt);
    // A host that calls the plug-in back from inside its callback.
    if (m_callHook && opcode == m_liHookOpcode)
        m_callHook();
    switch (opcode) {
    case audioMasterVersion:
        return m_hostVersion;
    case audioMasterGetTime:
        // The plug-in gets a pointer to the host's own struct, so it sees later changes through
        // it. Zero stands for a host without time information.
        return m_bNoTimeInfo ? 0 : reinterpret_cast<VstIntPtr>(&m_timeInfo);
    case audioMasterGetCurrentProcessLevel:
        return m_processLevel.load();
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(m_sampleRate);
    case audioMasterGetBlockSize:
        return m_blockSize;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        if (ptr != nullptr) {
            const std::string& text = opcode == audioMasterGetVendorString ? m_vendor : m_product;
            // Longer names are cut so that the terminating zero still fits the limit, which serves
            // for both strings.
            const size_t n = std::min<size_t>(text.size(), kVstMaxVendorStrLen - 1);
            std::memcpy(ptr, text.data(), n);
            static_cast<char*>(ptr)[n] = 0;
        }
        return 1;
    case audioMasterGetVendorVersion:
        return m_vendorVersion;
    case audioMasterVendorSpecific:
        // The byte is written only when both codes match and there is somewhere to write. The
        // return value is the configured one either way.
        if (m_bEmbedsEditor && ptr != nullptr && index == VstFourCharCode('o', 'v', 'd', 'l') &&
            value == VstFourCharCode('f', 'u', 'z', 'r'))
            *static_cast<unsigned char*>(ptr) = 1;
        return m_vendorSpecificAnswer;
    case audioMasterProcessEvents:
        return 1;
    case audioMasterCanDo:
        return 0;
    default:
        return 0;
    }
}

AEffect* TestHost::Create(VstPluginMainProc entry)
{
    if (entry == nullptr)
        return nullptr;
    // Set only around the entry call. Left in place, it would draw later callbacks without an
    // effect to this host.
    t_creating = this;
    m_effect = entry(&TestHost::Callback);
    t_creating = nullptr;
    if (m_effect != nullptr)
        m_effect->user = this;
    return m_effect;
}

AEffect* TestHost::LoadAndCreate(const std::string& libraryPath, std::string& error)
{
    error.clear();
    // RTLD_NOW makes an unresolved symbol fail here with a reason instead of at its first use, and
    // RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded later.
    m_library = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : "dlopen failed";
        return nullptr;
    }
    // Kept for UnloadLibrary, which asks for the library by this path again.
    m_libraryPath = libraryPath;
    VstPluginMainProc entry = reinterpret_cast<VstPluginMainProc>(::dlsym(m_library, "VSTPluginMain"));
    // The library stays loaded after this failure, until CloseAndUnload or the destructor.
    if (entry == nullptr) {
        error = "no VSTPluginMain";
        return nullptr;
    }
    return Create(entry);
}

void TestHost::CloseAndUnload()
{
    if (m_effect != nullptr) {
        // Closed before the library goes, since the dispatcher's code lives in it.
        m_effect->dispatcher(m_effect, effClose, 0, 0, nullptr, 0.0f);
        m_effect = nullptr;
    }
    UnloadLibrary();
}

bool TestHost::UnloadLibrary()
{
    if (m_library == nullptr)
        return true;
    ::dlclose(m_library);
    m_library = nullptr;
    // RTLD_NOLOAD gives a handle only if the library is still in the process. That handle counts
    // as a reference, so it is released again, and false tells the caller that the unload did not
    // take.
    void* still = ::dlopen(m_libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still != nullptr) {
        ::dlclose(still);
        return false;
    }
    return true;
}

void TestHost::IdleEditorFor(std::chrono::milliseconds span)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + span;
    Clock::time_point next = Clock::now();
    while (Clock::now() < end) {
        // The due time advances by whole periods instead of restarting from now, so slow idles do
        // not add up to a drift; a late one is followed at once by the next. The first idle comes
        // without a wait.
        std::this_thread::sleep_until(next);
        Dispatch(effEditIdle);
        next += kEditorIdlePeriod;
    }
}

bool TestHost::IdleEditorUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + limit;
    Clock::time_point next = Clock::now();
    // The condition is tested before the clock, so one that already holds succeeds without an
    // idle, and one met by the last idle counts even if the limit has passed.
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_until(next);
        Dispatch(effEditIdle);
        next += kEditorIdlePeriod;
    }
    return true;
}

VstIntPtr TestHost::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (m_effect == nullptr)
        return 0;
    // The copy is needed because closing clears the member before the call. A hook that dispatches
    // during the close then gets 0 instead of re-entering the plug-in.
    AEffect* effect = m_effect;
    // The plug-in deletes itself on close.
    if (opcode == effClose)
        m_effect = nullptr;
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void TestHost::Start(float sampleRate, int blockSize)
{
    // Stored before the first dispatch, because the plug-in may ask for rate and block size from
    // inside effOpen.
    m_sampleRate = sampleRate;
    m_blockSize = blockSize;
    m_timeInfo.sampleRate = sampleRate;
    Dispatch(effOpen);
    // Rate and block size are given while the plug-in is still switched off; effMainsChanged with
    // 1 then turns it on with both known.
    Dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    Dispatch(effSetBlockSize, 0, blockSize);
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effStartProcess);
}

void TestHost::StartAt120Bpm(float sampleRate, int blockSize)
{
    Start(sampleRate, blockSize);
    // Replaced after Start, so the opening calls still see the earlier time information. The fresh
    // struct puts the position at zero and stops the transport, and unlike the constructor's flags
    // these leave out kVstBarsValid.
    m_timeInfo = VstTimeInfo();
    m_timeInfo.sampleRate = sampleRate;
    m_timeInfo.tempo = 120.0;
    m_timeInfo.timeSigNumerator = 4;
    m_timeInfo.timeSigDenominator = 4;
    m_timeInfo.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
}

void TestHost::Stop()
{
    // Undoes the last two steps of Start in reverse; the effect stays open.
    Dispatch(effStopProcess);
    Dispatch(effMainsChanged, 0, 0);
}

void TestHost::Render(int64_t frames, const std::vector<MidiEvent>& events)
{
    // The counts cover one Render. Without a plug-in or a block size they are zeroed, but the
    // output of an earlier run stays.
    m_audioAllocations = 0;
    m_audioFrees = 0;
    if (m_effect == nullptr || m_blockSize <= 0)
        return;
    // Everything the blocks need exists before the first one runs.
    std::vector<float> block[kNumberOfOutputs];
    float* outputs[kNumberOfOutputs];
    for (int c = 0; c < kNumberOfOutputs; ++c) {
        block[c].assign(static_cast<size_t>(m_blockSize), 0.0f);
        outputs[c] = block[c].data();
        m_outputs[c].clear();
        m_outputs[c].reserve(static_cast<size_t>(frames));
    }
    // Sized once and never grown, because the event list holds pointers into it.
    std::vector<VstMidiEvent> records(kMaxEventsPerBlock);
    // VstEvents has room for only two pointers, so the memory behind it is extended for a full
    // block.
    std::vector<char> listMemory(sizeof(VstEvents) + sizeof(VstEvent*) * kMaxEventsPerBlock);
    VstEvents* list = reinterpret_cast<VstEvents*>(listMemory.data());
    // Filled through a pointer: the array is declared with two entries.
    VstEvent** slots = list->events;

    size_t next = 0;
    for (int64_t start = 0; start < frames; start += m_blockSize) {
        // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488.
        const int n = static_cast<int>(std::min<int64_t>(m_blockSize, frames - start));
        int count = 0;
        // Events must come sorted by frame, since next only moves forward. In blocks of 512, frame
        // 700 falls in the second block with deltaFrames 188. Events beyond the block's maximum
        // wait for the next block, where the clamp puts them at 0.
        while (next < events.size() && events[next].frame < start + n && count < kMaxEventsPerBlock) {
            VstMidiEvent& record = records[static_cast<size_t>(count)];
            std::memset(&record, 0, sizeof(record));
            record.type = kVstMidiType;
            record.byteSize = sizeof(VstMidiEvent);
            record.deltaFrames = static_cast<VstInt32>(std::max<int64_t>(0, events[next].frame - start));
            std::memcpy(record.midiData, events[next].bytes, 3);
            slots[count] = reinterpret_cast<VstEvent*>(&record);
            ++count;
            ++next;
        }
        list->numEvents = count;
        list->reserved = 0;
        {
            // This scope holds the plug-in's calls and not the copying of output below, which is
            // the host's own work. The events go first because they belong to the block about to
            // be processed.
            AllocationCounter counter;
            m_processingThread.store(std::this_thread::get_id());
            if (count > 0)
                m_effect->dispatcher(m_effect, effProcessEvents, 0, 0, list, 0.0f);
            m_effect->processReplacing(m_effect, nullptr, outputs, n);
            // A default id matches no running thread, so calls between blocks are not marked as
            // made during processing.
            m_processingThread.store(std::thread::id());
            m_audioAllocations += counter.Count();
            m_audioFrees += counter.FreeCount();
        }
        for (int c = 0; c < kNumberOfOutputs; ++c)
            m_outputs[c].insert(m_outputs[c].end(), outputs[c], outputs[c] + n);
        // Moves on only after the block, so the plug-in sees the position of the block's first
        // frame. At 120 bpm and 44100 Hz, 441 frames add 0.02 quarter notes.
        if ((m_timeInfo.flags & kVstTransportPlaying) != 0) {
            m_timeInfo.samplePos += n;
            m_timeInfo.ppqPos += n * m_timeInfo.tempo / (60.0 * m_sampleRate);
        }
    }
}

bool TestHost::EventsFromMidiFile(const std::string& path, float sampleRate, std::vector<MidiEvent>& events,
                                  std::string& error)
{
    VMidiFile* file = VMidiFile::New();
    const bool read = file->ReadFile(path.c_str());
    if (!read) {
        error = file->GetErrorText();
        file->Release();
        return false;
    }
    // A file without a tempo is read at 500000 microseconds per quarter, which is 120 bpm. The one
    // tempo holds for the whole file: at 44100 Hz a quarter is then 22050 frames, and a note at
    // 1.5 starts at frame 33075.
    const double microsecondsPerQuarter = file->GetTempo() != 0 ? file->GetTempo() : 500000.0;
    const double framesPerQuarter = microsecondsPerQuarter * 1e-6 * sampleRate;
    for (int t = 0; t < file->GetTrackPatternCount(); ++t) {
        const VPattern* pattern = file->GetTrackPattern(t);
        const auto& notes = pattern->GetNotes();
        for (int i = 0; i < notes.Count(); ++i) {
            const VNote* note = notes.ObjectAtIndex(i);
            MidiEvent event;
            event.frame = static_cast<int64_t>(std::llround(note->GetTime() * framesPerQuarter));
            const int channel = note->GetNumber1() & 0x0F;
            const int key = static_cast<int>(std::lround(note->GetKey())) & 0x7F;
            const int velocity = static_cast<int>(std::lround(note->GetVelocity() * 127.0f));
            switch (note->GetKind()) {
            case VNote::kNoteOn:
                event.bytes[0] = static_cast<unsigned char>(0x90 | channel);
                event.bytes[1] = static_cast<unsigned char>(key);
                // At least 1, because a MIDI note-on with velocity 0 means note-off.
                event.bytes[2] = static_cast<unsigned char>(std::clamp(velocity, 1, 127));
                break;
            case VNote::kNoteOff:
                event.bytes[0] = static_cast<unsigned char>(0x80 | channel);
                event.bytes[1] = static_cast<unsigned char>(key);
                break;
            case VNote::kControllerUpdate:
                event.bytes[0] = static_cast<unsigned char>(0xB0 | channel);
                event.bytes[1] = static_cast<unsigned char>(note->GetControllerNumber() & 0x7F);
                event.bytes[2] = static_cast<unsigned char>(
                    std::clamp(static_cast<int>(std::lround(note->GetControllerValue() * 127.0)), 0, 127));
                break;
            default:
                // Continues the loop over the notes, so other kinds add no event.
                continue;
            }
            events.push_back(event);
        }
    }
    file->Release();
    // Tracks are read one after the other, and Render needs a single order by frame. The stable
    // sort keeps events of the same frame as they were read, so a note-off read before a note-on
    // stays before it. Events the caller passed in are kept and sorted along.
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
    return true;
}

bool TestHost::WriteWav(const std::string& path) const
{
    const size_t frames = m_outputs[0].size();
    // The class is a setting shared by all sounds, so one that is already set is left alone.
    if (VAudio::VSound::GetSoundIOClass() == nullptr)
        VAudio::VSound::SetSoundIOClass(VAudio::VSoundIODefault::TheClass());
    VAudio::VSound* sound = VAudio::VSound::New();
    sound->Init(VAudio::eAudioFormatFloat, 32, static_cast<uint32_t>(frames), kNumberOfOutputs, m_sampleRate);
    float* samples = sound->GetAudioBuffer()->MutableChanDataAsFloat32s(0);
    // Channels are interleaved in the one buffer: with two of them, frame 5 of channel 1 lands at
    // index 11.
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < kNumberOfOutputs; ++c)
            samples[f * kNumberOfOutputs + static_cast<size_t>(c)] = m_outputs[c][f];
    const bool saved = sound->SaveToFile(path.c_str(), VAudio::eAudioFormatFloat, 32);
    sound->Release();
    return saved;
}

std::vector<TestHost::Call> TestHost::Calls() const
{
    // The counter also includes calls that found no slot, so it is cut to the slots there are.
    const size_t count = std::min(m_callCount.load(), m_calls.size());
    return std::vector<Call>(m_calls.begin(), m_calls.begin() + static_cast<std::ptrdiff_t>(count));
}

std::vector<VstInt32> TestHost::Opcodes() const
{
    std::vector<VstInt32> opcodes;
    for (const Call& call : Calls())
        opcodes.push_back(call.opcode);
    return opcodes;
}

// Counts recorded calls only; those that came after the slots ran out are not in the number.
size_t TestHost::CountOf(VstInt32 opcode) const
{
    size_t count = 0;
    for (const Call& call : Calls())
        count += call.opcode == opcode ? 1 : 0;
    return count;
}

} // namespace brontel::test
