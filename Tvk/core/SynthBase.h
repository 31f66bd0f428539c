#pragma once
// The product-independent plug-in shell: the VST 2.4 object that every
// instrument derives from, and a component of the object model. It gives
// every host call a default, answers paths, the module name and the version
// text, tells the host about parameter changes, looks parameters up by name,
// logs the host it runs in, and owns the editor the VST base holds.

#include "vst2/AudioEffectX.h"

#include "VFoundation/IComponent.h"
#include "VFoundation/VString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class SynthBase : public AudioEffectX, public IComponent
{
    V_DECLARE_CLASS(SynthBase)
public:
    static SynthBase* New() { return nullptr; }

    // A null record stands for the shell's own.
    SynthBase(audioMasterCallback host, VstInt32 numPrograms, VstInt32 numParams, VClass* pClass);
    ~SynthBase() override;

    // ---- VST base defaults
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 frames) override;
    // Marks the audio stream running; writes no audio.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setProgram(VstInt32 program) override;
    void getProgramName(char* name) override;
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;
    // The module name, at most 23 characters.
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 processEvents(VstEvents* events) override;
    VstInt32 startProcess() override;
    VstInt32 stopProcess() override;
    // "OVDL" with "OffX"/"OffY" sets the editor's offsets; always 0.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    // The product description's, 2300 without one.
    VstInt32 getVstVersion() override;
    // On the GUI timer's library thread and inside a processing call the
    // call is recorded (false: not made now) and made by the next pass on
    // the host's thread (MakeRecordedHostCalls), once however often asked.
    bool updateDisplay() override;
    // Edit gestures: where the host may not be called now they join the
    // ordered queue of recorded calls (false: not made now).
    bool beginEdit(VstInt32 index) override;
    bool endEdit(VstInt32 index) override;

    // ---- meters
    // Meter position of a linear level: 0 dB at 0.8, +6 dB at 1.0; silence,
    // NaN and levels at or below 1e-50 give 0.
    static float LevelToValue(float level);

    // ---- the shell's own
    virtual VstInt32 GetNumParameters();
    virtual VstInt32 GetNumPrograms();
    // "v%li.%li.%li build %li (%d-bit)" or without the build, from the vendor version's bytes.
    virtual void GetVersionString(bool withBuild, VString& text);
    virtual void process(float** inputs, float** outputs, VstInt32 frames);
    virtual void InitializeMIDIOut() {}
    virtual bool ProcessMIDIEvent(const VstMidiEvent* event);
    virtual VstInt32 getNumCategories() { return 0; }
    virtual void setProgramName(const char* name);
    virtual bool setProgramNameIndexed(VstInt32 category, VstInt32 index, const char* name);
    virtual float GetDefaultValueForParam(VstInt32 index) = 0;
    void SerializeAsXML(VXMLFile& file) override;
    // The base folder with "Resources".
    virtual VString GetResourcePath();
    // The first parameter whose name is exactly the text, -1 when none.
    virtual int GetIndexForParameterName(const char* name);
    // Begin edit, automate, end edit (or only automate); false without a host.
    // On the library thread the calls join the ordered queue; inside a
    // processing call the last value of each parameter is recorded. Both are
    // made by MakeRecordedHostCalls, the queue first.
    virtual bool SendAutomationToHost(int index, float value, bool withGesture);
    virtual VString GetBasePath();
    // The product's folder, worked out once and cached.
    virtual VString GetBasePathDefault();
    virtual VString GetModuleName();
    virtual VString GetRuntimeLogPath();
    // The editor's content control; none without an editor.
    virtual void* GetPanel();

    AEffEditor* GetSynthEditor() { return getEditor(); }
    // The editor opcodes run under the UI lock, on the host's GUI thread.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    // Forgets an editor that is being destroyed by someone else.
    void DetachEditor();
    // Host vendor, product, process name and host version into the log.
    void LogHostInformation();
    // Set by resume and the process calls, cleared by suspend.
    bool IsAudioRunning() const { return m_bAudioRunning.load(std::memory_order_relaxed); }

    using AudioEffectX::setProgramName;

    // ---- processing calls
    // Whether the calling thread is inside one of this instrument's
    // processing calls (processReplacing, process, processEvents). Host calls
    // there are only the time info, the process level and outgoing events;
    // any other is recorded and made on the host's thread later.
    bool IsInProcessingCall() const;
    // Makes the recorded calls: on the host's thread, outside processing.
    void MakeRecordedHostCalls();
    // Whether a call is recorded and not yet made.
    bool HasRecordedHostCalls() const;
    bool IsUpdateDisplayRecorded() const;

    // One call waiting in the ordered queue.
    struct RecordedHostCall
    {
        enum EKind : uint8_t { e_beginEdit, e_automate, e_endEdit };
        EKind kind = e_automate;
        int32_t index = 0;
        float value = 0.0f;
    };
    // Room of the queue. A full queue makes room by dropping the oldest
    // automation value of the same parameter, else the oldest of any; a
    // begin or end is never dropped to make room.
    static constexpr int kRecordedCallCapacity = 64;
    // A copy of the waiting queue, oldest first (tests and diagnostics).
    int CopyRecordedHostCalls(RecordedHostCall* calls, int capacity) const;

protected:
    // The thread on which no object may be made (the audio thread), or
    // none (null): for objects and critical sections alike.
    static void MarkAudioThread(void* thread);

    // Marks the thread for the length of a processing call. The outermost
    // one also marks it as the audio thread, where objects must not be made,
    // and takes the mark off at its end, so that what a host does on the same
    // thread between blocks is not reported.
    class ProcessingCall
    {
    public:
        explicit ProcessingCall(SynthBase& synth);
        ~ProcessingCall();
        ProcessingCall(const ProcessingCall&) = delete;
        ProcessingCall& operator=(const ProcessingCall&) = delete;

    private:
        SynthBase& m_synth;
        bool m_bOutermost;
    };

private:
    // Parameters whose automation can be recorded.
    static constexpr int kRecordedParameterCapacity = 64;
    bool MayCallHostNow() const;
    // Appends to the ordered queue; false when it was dropped. Inside a
    // processing call only a free lock is taken.
    bool RecordHostCall(RecordedHostCall::EKind kind, int index, float value);
    void MakeHostCall(const RecordedHostCall& call);

    // The thread inside a processing call, and how deep (that thread only).
    std::atomic<std::thread::id> m_processingThread{};
    int m_liProcessingDepth = 0;
    std::atomic<bool> m_bUpdateDisplayRecorded{false};
    std::atomic<uint64_t> m_uAutomationRecorded{0};
    std::atomic<uint64_t> m_uGestureRecorded{0};
    std::atomic<float> m_recordedValues[kRecordedParameterCapacity];
    mutable std::mutex m_recordedCallsLock;
    RecordedHostCall m_recordedCalls[kRecordedCallCapacity];
    int m_liRecordedCallCount = 0;  // under the lock
    std::atomic<int> m_liRecordedCallsWaiting{0};
    VString m_basePath;
    VString m_moduleName;
    std::atomic<bool> m_bAudioRunning{false};
    VString m_runtimeLogPath;
};
