#pragma once
// The in-process VST 2.4 host that the standalone host and the Audio Unit
// adapter drive the instrument with: it makes the instrument through its own
// VST entry, answers the instrument's host calls (CPluginWrapperEffectMaster)
// and turns its owner's requests into dispatcher and AEffect calls. The
// instrument therefore sees exactly what an outside VST host gives it.
//
// One design, two forms: the Audio Unit adapter's (namespace VST2AU) hands
// HostVendorSpecific 64-bit integers, the standalone host's (Vst2Standalone)
// 32-bit ones. Each form has its own interface, owner callback, musical time
// record, live-wrapper count and idle re-entry flag.
//
// Threads: editor, set-up, state and streaming calls come from the owner's
// user-interface thread; ProcessData runs on the audio thread; DoMidi and
// DoMidiSysEx may run on the audio thread before ProcessData or on one other
// thread at the same time. The two event lists are handed over without a
// lock: ProcessData swaps them only when no event is being written and
// otherwise hands over nothing that block, so it never waits; what was
// queued meanwhile arrives with the next block.
//
// Linux: the editor's parent is the X11 window id carried as the pointer
// value. No idle timer runs here: the editor's passes come from the
// process's run loop (the GUI timer's pass runner), so nothing calls
// IdleTimerCallback and no effEditIdle is sent.
//
// Windows: the editor opens in a child window of a class the live wrappers
// of a form share; one 20 ms thread timer calls Idle and the owner's
// IdleTimerCallback of every wrapper that loaded a plug-in; an idle request
// from the plug-in pumps the thread's messages for 20 ms. All of it on the
// user-interface thread. Each form keeps its own class, list and timer.

#include "vst2/Vst2.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(_WIN32)
struct HWND__;
#endif

namespace VstWrapper {

// The entry LoadPlugin makes its plug-in with: the instrument's own
// (orvandel_vstmain) unless a test put another in its place; null puts the
// instrument's back.
void SetPluginEntry(VstPluginMainProc entry);
VstPluginMainProc GetPluginEntry();
// The instrument linked into this library, or null where none is.
VstPluginMainProc LinkedInstrumentEntry();

// The owner's side. Operations with a body are what an owner inherits.
template <typename TVendorInt>
class TPluginWrapperCallback
{
public:
    virtual ~TPluginWrapperCallback() = default;
    virtual void DaeYieldCriticalSection() {}
    virtual void NotifyAutomate(int32_t index, float value) = 0;
    virtual void InitialDelayChanged(int32_t frames) = 0;
    // begin: 1 when a gesture starts, 0 when it ends.
    virtual void LockControlForEditing(int32_t index, int32_t begin) = 0;
    // The instrument's MIDI output, valid during the call.
    virtual void ReceiveMidiEvents(VstEvents* events) { (void)events; }
    virtual int32_t HostVendorSpecific(TVendorInt index, TVendorInt value, void* ptr, float opt)
    {
        (void)index;
        (void)value;
        (void)ptr;
        (void)opt;
        return 0;
    }
    virtual void ResizeWindow(int32_t width, int32_t height)
    {
        (void)width;
        (void)height;
    }
    virtual void IdleTimerCallback() {}
    // Null: the wrapper answers its own time info.
    virtual VstTimeInfo* DirectGetTimeInfo() { return nullptr; }
    virtual bool IsOfflineRender() { return false; }
    virtual void UpdateParamName(int32_t index) { (void)index; }
    virtual void UpdateAllParamNames() {}
};

// Transport an owner may hand over with a block.
template <typename TVendorInt>
struct TMusicalTime
{
    double tempo = 120.0;            // beats per minute
    int32_t playing = 0;             // 0: stopped
    double quarterPosition = 0.0;    // in quarter notes
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    int32_t samplePosition = 0;
    int32_t cycleActive = 0;         // non-zero: on
    double cycleStart = 0.0;         // in quarter notes
    double cycleEnd = 0.0;
};

template <typename TVendorInt>
class TPluginWrapperInterface
{
public:
    using Callback = TPluginWrapperCallback<TVendorInt>;
    using MusicalTime = TMusicalTime<TVendorInt>;

    virtual ~TPluginWrapperInterface() = default;
    // The owner pointer is not used; the callback is kept, not owned.
    virtual bool Initialize(void* owner, Callback* callback) = 0;
    virtual void Release() = 0;
    // Makes the plug-in through the entry; the name is only stored. Always true.
    virtual bool LoadPlugin(const char* name) = 0;
    virtual bool UnloadPlugin() = 0;
    virtual bool GetEditorSize(int32_t* width, int32_t* height) = 0;
    virtual bool OpenEditor(void* parent, int32_t x, int32_t y) = 0;
    virtual bool CloseEditor() = 0;
    virtual void GetBufferWidth(int32_t* width) = 0;
    virtual bool SetSampleRate(float rate) = 0;
    virtual bool SetBlockSize(int32_t frames) = 0;
    virtual int32_t GetBlockSize() = 0;
    virtual int32_t GetNumParameters() = 0;
    virtual float GetParameter(int32_t index) = 0;
    // Any thread.
    virtual void SetParameter(int32_t index, float value) = 0;
    // Texts of a valid parameter as the plug-in writes them into the
    // caller's buffer (cleared first; hosts give at least kVstMaxNameLen).
    virtual void GetParameterName(int32_t index, char* text) = 0;
    virtual void GetParameterUnits(int32_t index, char* text) = 0;
    virtual void GetParameterString(int32_t index, char* text) = 0;
    virtual bool ParameterIsSwitch(int32_t index) = 0;
    virtual bool StartStreaming() = 0;
    virtual bool StopStreaming() = 0;
    // Queue one event for the next block; beyond 1024 events (or the SysEx
    // byte store) in one block an event is dropped.
    virtual void DoMidi(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, uint32_t offset) = 0;
    // The bytes are copied.
    virtual void DoMidiSysEx(const uint8_t* bytes, int32_t length) = 0;
    // channels: the output channels, then the input channels; time may be null.
    virtual void ProcessData(float** channels, int32_t frames, const MusicalTime* time) = 0;
    virtual bool GetStateSize(uint32_t* size) = 0;
    // *buffer null: a new buffer of the chunk's size is handed out (free it
    // with std::free); otherwise the chunk is copied into it when it fits in
    // capacity. Answers the chunk's size, 0 when nothing was given.
    virtual uint32_t SaveState(void** buffer, uint32_t capacity) = 0;
    virtual VstIntPtr RestoreState(const void* data, uint32_t length) = 0;
    virtual void Idle() = 0;
    virtual void Mouse(int32_t x, int32_t y) = 0;
    virtual void Draw() = 0;
    virtual bool IsSynth() = 0;
    virtual int32_t GetInitialDelay() = 0;
    virtual int32_t GetNumInputs() = 0;
    virtual int32_t GetNumOutputs() = 0;
    virtual VstIntPtr CallPluginDispatcher(int32_t opcode, int32_t index, int64_t value, void* ptr, float opt) = 0;
    virtual bool UsesChunks() = 0;
    virtual int64_t GetVstID() = 0;
};

template <typename TVendorInt>
class TPluginWrapperLite : public TPluginWrapperInterface<TVendorInt>
{
public:
    using Interface = TPluginWrapperInterface<TVendorInt>;
    using typename Interface::Callback;
    using typename Interface::MusicalTime;

    static constexpr int kMaxEvents = 1024;
    static constexpr size_t kSysExStoreBytes = 64 * 1024;

    // Live wrappers of this form.
    static int m_nInstanceCount;
    // Set while an idle request of this form is served.
    static int inIdle;

    // The host callback every plug-in made by a wrapper of this form gets.
    static VstIntPtr CPluginWrapperEffectMaster(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                void* ptr, float opt);
    static bool CanCPluginWrapperDo(const char* text);

#if defined(_WIN32)
    // The module (HINSTANCE) the window class and child windows belong to;
    // set before the first wrapper is made.
    static void SetInstanceHandle(void* instance);
    // Calls every wrapper on the idle list (its arguments are not used).
    static void __stdcall Win32_IdleTimer(HWND__* window, unsigned int message, uintptr_t id, unsigned long time);
    // The editor's child window: a close closes the wrapper's editor.
    static intptr_t __stdcall Win32_WindowProc(HWND__* window, unsigned int message, uintptr_t wParam,
                                               intptr_t lParam);
    // What tests look at: the class name (empty while no wrapper lives), the
    // idle timer (0 while none runs) and the editor's child window.
    static const char* WindowClassName();
    static uintptr_t IdleTimerId();
    HWND__* EditorWindow() const { return m_hEditorWindow; }
#endif

    TPluginWrapperLite();
    ~TPluginWrapperLite() override;
    TPluginWrapperLite(const TPluginWrapperLite&) = delete;
    TPluginWrapperLite& operator=(const TPluginWrapperLite&) = delete;

    bool Initialize(void* owner, Callback* callback) override;
    void Release() override;
    bool LoadPlugin(const char* name) override;
    bool UnloadPlugin() override;
    bool GetEditorSize(int32_t* width, int32_t* height) override;
    bool OpenEditor(void* parent, int32_t x, int32_t y) override;
    bool CloseEditor() override;
    void GetBufferWidth(int32_t* width) override;
    bool SetSampleRate(float rate) override;
    bool SetBlockSize(int32_t frames) override;
    int32_t GetBlockSize() override;
    int32_t GetNumParameters() override;
    float GetParameter(int32_t index) override;
    void SetParameter(int32_t index, float value) override;
    void GetParameterName(int32_t index, char* text) override;
    void GetParameterUnits(int32_t index, char* text) override;
    void GetParameterString(int32_t index, char* text) override;
    bool ParameterIsSwitch(int32_t index) override;
    bool StartStreaming() override;
    bool StopStreaming() override;
    void DoMidi(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, uint32_t offset) override;
    void DoMidiSysEx(const uint8_t* bytes, int32_t length) override;
    void ProcessData(float** channels, int32_t frames, const MusicalTime* time) override;
    bool GetStateSize(uint32_t* size) override;
    uint32_t SaveState(void** buffer, uint32_t capacity) override;
    VstIntPtr RestoreState(const void* data, uint32_t length) override;
    void Idle() override {}
    void Mouse(int32_t, int32_t) override {}
    void Draw() override {}
    bool IsSynth() override;
    int32_t GetInitialDelay() override;
    int32_t GetNumInputs() override { return m_liNumInputs; }
    int32_t GetNumOutputs() override { return m_liNumOutputs; }
    VstIntPtr CallPluginDispatcher(int32_t opcode, int32_t index, int64_t value, void* ptr, float opt) override;
    bool UsesChunks() override;
    int64_t GetVstID() override;

    virtual void UpdateParamName(int32_t) {}
    virtual void UpdateAllParamNames() {}
    virtual float CallGetParamFP(int32_t index);
    virtual void CallSetParamFP(int32_t index, float value);
    virtual void CallProcReplaceFP(float** channels, int32_t frames);
    virtual VstIntPtr CallDispatcherFP(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt);
    virtual VstIntPtr CallDispatcherFP_NoContext(int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                                 float opt);
    // The owner's time info when it gives one, else the wrapper's own.
    virtual VstTimeInfo* GetTimeInfo();
    virtual void AllocateDummyBuffers();
    virtual void FreeDummyBuffers();
    virtual void RebuildProgramsTable() {}

    // What tests look at.
    AEffect* Plugin() const { return m_pEffect; }
    Callback* Owner() const { return m_pCallback; }
    bool IsEditorOpen() const { return m_bEditorOpen; }
    bool IsStreaming() const { return m_bStreaming; }
    int32_t GetSampleRateHz() const { return m_liSampleRate; }
    bool IsParameterHeld(int32_t index) const;
    // The scratch channels: buffer-width channels of the block size.
    float* const* DummyBuffers() const { return m_dummyChannels.get(); }
    int32_t DummyBufferFrames() const { return m_liDummyFrames; }

private:
    // One event list: room for kMaxEvents records and a store for SysEx bytes.
    struct EventList
    {
        EventList();
        void Empty();

        union Record
        {
            VstMidiEvent midi;
            VstMidiSysexEvent sysex;
        };
        std::unique_ptr<char[]> listMemory;  // VstEvents with kMaxEvents pointers
        VstEvents* events = nullptr;
        std::unique_ptr<Record[]> records;
        std::unique_ptr<char[]> sysexStore;
        size_t sysexUsed = 0;
    };
    // The fill state's bits: which list DoMidi fills, and an event being written.
    static constexpr uint32_t kFillIndex = 1;
    static constexpr uint32_t kWriting = 2;

    // The record the next event goes to, or null when the list is full; the
    // caller holds the writing bit.
    typename EventList::Record* NextRecord(EventList& list);
    void Adopt(AEffect* effect);
    // effMainsChanged: resume (true) or suspend.
    bool SetMains(bool on);
    bool ValidIndex(int32_t index) const;
    // effEditGetRect into the rectangle copy.
    void ReadEditorRect();
    void ParameterText(int32_t opcode, int32_t index, char* text);
    // Found through the plug-in's first reserved field.
    static TPluginWrapperLite* FromEffect(AEffect* effect);

    // Platform parts: the window class with the first and last wrapper, the
    // idle list after LoadPlugin, the message pump of an idle request, the
    // editor's window after effEditClose.
    void DestroyEditorWindow();
    void PlatformConstruct();
    void PlatformDestruct();
    void PlatformLoaded();
    static void PlatformIdlePump();

    AEffect* m_pEffect = nullptr;
    AEffectDispatcherProc m_dispatcher = nullptr;
    AEffectProcessProc m_processReplacing = nullptr;
    AEffectSetParameterProc m_setParameter = nullptr;
    AEffectGetParameterProc m_getParameter = nullptr;
    EventList m_lists[2];
    std::atomic<uint32_t> m_fillState{0};
    VstTimeInfo m_timeInfo;
    ERect m_editorRect = {0, 0, 0, 0};
    char m_pluginName[256] = {};
    int32_t m_liNumInputs = 2;
    int32_t m_liNumOutputs = 2;
    int32_t m_liBufferWidth = 2;
    // One flag per parameter, set by an automation report outside 0..1;
    // written by the host callback, read by SetParameter on any thread.
    std::unique_ptr<std::atomic<int32_t>[]> m_heldFlags;
    int32_t m_liHeldCount = 0;
    std::unique_ptr<float[]> m_dummyMemory;
    std::unique_ptr<float*[]> m_dummyChannels;
    int32_t m_liDummyFrames = 0;
    int32_t m_liBlockSize = 0;
    int32_t m_liSampleRate = 0;
    bool m_bEditorOpen = false;
    bool m_bStreaming = false;
    Callback* m_pCallback = nullptr;
#if defined(_WIN32)
    HWND__* m_hEditorWindow = nullptr;
#endif
};

extern template class TPluginWrapperLite<int64_t>;
extern template class TPluginWrapperLite<int32_t>;

} // namespace VstWrapper

// The Audio Unit adapter's form.
namespace VST2AU {
using CPluginWrapperCallback = VstWrapper::TPluginWrapperCallback<int64_t>;
using CPluginWrapperInterface = VstWrapper::TPluginWrapperInterface<int64_t>;
using MusicalTime = VstWrapper::TMusicalTime<int64_t>;
using CPluginWrapperLite = VstWrapper::TPluginWrapperLite<int64_t>;
// The adapter's factory; Release destroys what it answers.
CPluginWrapperLite* NewPluginWrapper();
} // namespace VST2AU

// The standalone host's form; the host constructs it itself.
namespace Vst2Standalone {
using CPluginWrapperCallback = VstWrapper::TPluginWrapperCallback<int32_t>;
using CPluginWrapperInterface = VstWrapper::TPluginWrapperInterface<int32_t>;
using MusicalTime = VstWrapper::TMusicalTime<int32_t>;
using CPluginWrapperLite = VstWrapper::TPluginWrapperLite<int32_t>;
} // namespace Vst2Standalone
