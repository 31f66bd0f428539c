#pragma once
// An in-process VST 2.4 host for tests: it makes a plug-in through its entry
// (in-process or from a library opened with dlopen), answers the plug-in's
// calls as a host does and records each one, drives the dispatcher and
// processReplacing in blocks with MIDI events from a table or a MIDI file,
// and writes the outputs to a WAV file. The calls the audio thread makes are
// counted for heap allocations.
//
// The record of host calls has room reserved up front, so recording a call
// made on the audio thread allocates nothing.

#include "vst2/Vst2.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brontel::test {

class TestHost
{
public:
    struct Call
    {
        VstInt32 opcode = 0;
        VstInt32 index = 0;
        VstIntPtr value = 0;
        float opt = 0.0f;
        bool hadEffect = false;
        std::thread::id thread;
        // Made from inside a processing call (effProcessEvents or
        // processReplacing of Render) on the thread running it.
        bool duringProcessing = false;
    };

    // One MIDI event the plug-in handed to the host (audioMasterProcessEvents).
    struct SentEvent
    {
        VstInt32 deltaFrames = 0;
        unsigned char bytes[3] = {0, 0, 0};
    };
    // One MIDI message at an absolute frame of the run.
    struct MidiEvent
    {
        int64_t frame = 0;
        unsigned char bytes[3] = {0, 0, 0};
    };
    static MidiEvent Midi(int64_t frame, unsigned char status, unsigned char data1, unsigned char data2)
    {
        MidiEvent e;
        e.frame = frame;
        e.bytes[0] = status;
        e.bytes[1] = data1;
        e.bytes[2] = data2;
        return e;
    }

    static constexpr size_t kCallCapacity = 1 << 16;
    static constexpr int kNumberOfOutputs = 18;
    static constexpr int kMaxEventsPerBlock = 512;

    TestHost();
    ~TestHost();

    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // ---- the host's answers
    // audioMasterVersion: 2400, or 0 to refuse the plug-in.
    void SetHostVersion(VstIntPtr version) { m_hostVersion = version; }
    void SetVendor(const std::string& vendor) { m_vendor = vendor; }
    void SetProduct(const std::string& product) { m_product = product; }
    void SetVendorVersion(VstIntPtr version) { m_vendorVersion = version; }
    void SetProcessLevel(VstIntPtr level) { m_processLevel.store(level); }
    // Answer of audioMasterVendorSpecific (35).
    void SetVendorSpecificAnswer(VstIntPtr answer) { m_vendorSpecificAnswer = answer; }
    // Whether the host writes a non-zero flag when the editor asks ("ovdl",
    // "fuzr") to be embedded in a window of the host's making.
    void SetEmbedsEditor(bool embeds) { m_bEmbedsEditor = embeds; }
    // Run inside the callback whenever the plug-in makes that call (set it
    // before the plug-in may call from another thread).
    void SetCallHook(VstInt32 opcode, std::function<void()> hook)
    {
        m_liHookOpcode = opcode;
        m_callHook = std::move(hook);
    }
    // The time info answered to audioMasterGetTime; while the transport
    // plays, samplePos and ppqPos advance with every block.
    VstTimeInfo& TimeInfo() { return m_timeInfo; }
    // Null from audioMasterGetTime.
    void SetNoTimeInfo(bool none) { m_bNoTimeInfo = none; }

    // ---- making the plug-in
    // Through the entry; null when it gives none. The host's user field is
    // set to this host.
    AEffect* Create(VstPluginMainProc entry);
    // Opens the library, takes "VSTPluginMain" and creates the plug-in; an
    // empty error when it worked.
    AEffect* LoadAndCreate(const std::string& libraryPath, std::string& error);
    // ---- the host's editor timer: effEditIdle every 20 ms, as Linux hosts
    // drive an open editor
    static constexpr std::chrono::milliseconds kEditorIdlePeriod{20};
    void IdleEditorFor(std::chrono::milliseconds span);
    // Until done holds, for at most limit (slow machines take longer than a
    // fixed span: the limit only stops a hang); false when it never did.
    bool IdleEditorUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::minutes(2));

    // effClose (the plug-in deletes itself) and, when a library was opened, dlclose.
    void CloseAndUnload();
    // Just dlclose; true when the library is gone from the process afterwards.
    bool UnloadLibrary();
    // Lets go of the plug-in without effClose, as a host that unloads the
    // module with the instance still open does.
    void Abandon() { m_effect = nullptr; }
    AEffect* Effect() const { return m_effect; }

    // ---- driving it
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    // effOpen, sample rate, block size, mains on, start process.
    void Start(float sampleRate, int blockSize);
    // Start, with the transport stopped at the song's start at 120 BPM in 4/4.
    void StartAt120Bpm(float sampleRate, int blockSize);
    // Stop process, mains off.
    void Stop();
    // Renders frames in blocks of the block size: each block's events are
    // handed over with effProcessEvents (delta frames from the block's
    // start), then processReplacing writes the 18 outputs, which are kept.
    // The allocation counter runs around both calls of every block.
    void Render(int64_t frames, const std::vector<MidiEvent>& events = {});
    // Note-ons, note-offs and controllers of every track, at the file's tempo
    // (or 120 without one); false with the reason when the file is refused.
    bool EventsFromMidiFile(const std::string& path, float sampleRate, std::vector<MidiEvent>& events,
                            std::string& error);
    // The rendered outputs as an 18-channel 32-bit float WAV file.
    bool WriteWav(const std::string& path) const;

    const std::vector<float>& Output(int channel) const { return m_outputs[channel]; }
    // Allocations and frees counted on the audio calls of the last Render.
    long AudioAllocations() const { return m_audioAllocations; }
    long AudioFrees() const { return m_audioFrees; }

    // ---- the record
    std::vector<Call> Calls() const;
    std::vector<VstInt32> Opcodes() const;
    void ClearCalls() { m_callCount.store(0); }
    // The events of every audioMasterProcessEvents call since the last clear
    // (whose record holds the call's event count as its index).
    std::vector<SentEvent> SentEvents() const
    {
        return std::vector<SentEvent>(m_sent.begin(), m_sent.begin() + static_cast<long>(m_sentCount.load()));
    }
    void ClearSentEvents() { m_sentCount.store(0); }
    size_t CountOf(VstInt32 opcode) const;

    // The callback every plug-in made here gets.
    static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);

private:
    VstIntPtr Answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void Record(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt);

    VstIntPtr m_hostVersion = 2400;
    std::string m_vendor = "Orvandel Tests";
    std::string m_product = "TestHost";
    VstIntPtr m_vendorVersion = 1000;
    std::atomic<VstIntPtr> m_processLevel{kVstProcessLevelRealtime};
    VstIntPtr m_vendorSpecificAnswer = 0;
    bool m_bEmbedsEditor = false;
    VstInt32 m_liHookOpcode = -1;
    std::function<void()> m_callHook;
    VstTimeInfo m_timeInfo;
    bool m_bNoTimeInfo = false;

    void* m_library = nullptr;
    std::string m_libraryPath;
    AEffect* m_effect = nullptr;
    int m_blockSize = 0;
    float m_sampleRate = 44100.0f;

    std::vector<Call> m_calls;
    std::vector<SentEvent> m_sent = std::vector<SentEvent>(1 << 16);
    std::atomic<size_t> m_sentCount{0};
    std::atomic<size_t> m_callCount{0};
    // The thread inside a processing call of Render, if any.
    std::atomic<std::thread::id> m_processingThread{};
    std::vector<float> m_outputs[kNumberOfOutputs];
    long m_audioAllocations = 0;
    long m_audioFrees = 0;
};

} // namespace brontel::test
