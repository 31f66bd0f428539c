#pragma once
// The standalone application's host: one per process. It loads the
// instrument in-process, plays it through a PortAudio callback stream, feeds
// it the PortMidi inputs (following MIDI clock when asked), sends its MIDI
// output to one PortMidi output, shows its editor in the main window and
// keeps its settings in the preference store.
//
// Without a device stream the instrument runs on a silent clock (a thread
// of the host's own, in real time, into buffers nobody hears), so that its
// editor, sequencer and MIDI output work as with a device.
//
// Threads: the main thread runs the exports, the event loop, the window and
// every device or settings change, each of which stops the audio stream and
// the silent clock first; PortAudio's thread runs ProcessData, the silent
// clock's thread the same block through RunSilentBlock. The only changes
// made while a stream runs are SetMIDIInDeviceEnabled and the opening of the
// MIDI streams once a device stream has started: the main thread raises a
// flag, the callback skips its MIDI work while the flag is up (it never
// waits), and the streams change once no callback is using them.

#include "Standalone/OptionsDelegates.h"
#include "Standalone/SilentClock.h"

#include "VCtrl/VAppMenuRequestor.h"
#include "VCtrl/VWindowDelegate.h"
#include "VstWrapper/PluginWrapper.h"

#include <portaudio.h>
#include <portmidi.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioOptionsWindow;
namespace VApplication {
class VRegistry;
}
namespace VCtrl {
class VAppMenu;
class VAppMenuHandler;
class VWindow;
}

class MIDIOptionsWindow;

class CPAStandalone : public Vst2Standalone::CPluginWrapperCallback,
                      public VCtrl::VWindowDelegate,
                      public IAudioOptionsDelegate,
                      public IMIDIOptionsDelegate
{
public:
    struct SDevice
    {
        int hostApiType = 0;
        int indexInHostApi = 0;
        int inputChannels = 0;
        int outputChannels = 0;
        std::string name;
        int paDeviceIndex = 0;
        std::vector<int> supportedSampleRates;
    };
    struct SMidiIn
    {
        int deviceId = 0;
        PortMidiStream* stream = nullptr;
        std::string name;
        bool enabled = true;
    };
    struct SMidiOut
    {
        int deviceId = 0;
        std::string name;
    };

    static constexpr int kMaxMidiEvents = 6553;
    static constexpr int kMaxFrames = 8192;
    static constexpr int kMaxDeviceNameLength = 127;
    static constexpr int kAllOutputs = -666;
    static constexpr int kNoPosition = -6666;
    // The menus' command ids: the instrument's own commands start at the
    // first (its id 0) and end at the last.
    static constexpr int kFirstPluginCommand = 40970;
    static constexpr int kLastPluginCommand = 41225;
    static constexpr int kAudioPreferencesCommand = 4096;
    static constexpr int kMidiPreferencesCommand = 8192;
    // The instrument's quit command, which asks this host to quit through
    // its quit request.
    static constexpr int kPluginQuitCommand = 7;
    static const float ms_trySampleRates[4];
    static const int ms_tryBlockSizes[6];

    static CPAStandalone* ms_standalone;

    CPAStandalone();
    ~CPAStandalone() override;
    CPAStandalone(const CPAStandalone&) = delete;
    CPAStandalone& operator=(const CPAStandalone&) = delete;

    // Lifecycle. Initialize's first steps: the settings store and the MIDI buffers.
    void Initialize();
    void OpenSettings();
    void Uninitialize();
    // Stops the host in ms_standalone, lets the loop run briefly, releases it.
    static void Stop();
    bool ShouldQuit();
    void SetQuitting() { m_bQuitting = true; }
    bool IsQuitting() const { return m_bQuitting; }

    // The in-process host's callback.
    void DaeYieldCriticalSection() override {}
    void NotifyAutomate(int32_t, float) override {}
    void InitialDelayChanged(int32_t) override {}
    void LockControlForEditing(int32_t, int32_t) override {}
    void ReceiveMidiEvents(VstEvents* events) override;
    int32_t HostVendorSpecific(int32_t index, int32_t value, void* ptr, float opt) override;
    void ResizeWindow(int32_t width, int32_t height) override;
    VstTimeInfo* DirectGetTimeInfo() override;
    bool IsOfflineRender() override { return false; }
    void UpdateParamName(int32_t) override {}

    // The main window.
    void WindowDraw(VCtrl::VWindow* window) override;
    bool WindowClosed(VCtrl::VWindow* window) override;
    void WindowCommand(VCtrl::VWindow* window, int command) override;
    virtual void WindowCommandPlugin(int command);

    // The audio callback and the clock.
    virtual int ProcessData(const void* input, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags);
    virtual void ProcessRealtimeMIDI(int status, PmTimestamp timestamp);
#ifdef _WIN32
    // On the ASIO driver's thread, through the notification the audio
    // options window sets: only stores the size for the window's next tick.
    virtual void ASIOBufferSizeReported(int size);
    // The size reported since the last call, if any.
    bool TakeReportedASIOBufferSize(int& size);
#endif
    // One block of the silent clock, time in seconds since it started.
    void RunSilentBlock(int frames, double time);
    static int SAL_ProcessCallback(const void* input, void* output, unsigned long frames,
                                   const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags,
                                   void* user);
    // The MIDI streams' time source: the audio stream's time in whole
    // milliseconds, else the silent clock's, 0 while neither runs. The
    // argument is the host.
    static PmTimestamp SAL_PM_TimerCallback(void* host);

    // IAudioOptionsDelegate.
    int GetSampleRate() override { return m_sampleRate; }
    std::vector<int> GetSupportedSampleRates() override;
    int GetBlockSize() override { return m_blockSize; }
    int GetNumberOfInputs() override;
    std::vector<std::string> GetInputDevices() override;
    std::vector<std::string> GetOutputDevices() override;
    std::vector<std::string> GetInputOutputDevices() override;
    int GetInputDeviceIndex() override { return m_inputDevice; }
    std::string GetInputDeviceName() override;
    int GetASIODeviceIndex() override;
    std::vector<std::string> GetInputDeviceChannels() override;
    int GetInputDeviceChannelIndex() override { return m_inputPair; }
    int GetOutputDeviceIndex() override { return m_outputDevice; }
    std::string GetOutputDeviceName() override;
    std::vector<std::string> GetOutputDeviceChannels() override;
    int GetOutputDeviceChannelIndex() override;
    void UpdateAudioSettings(const AudioOptions& options) override;
    void UpdateAudioChannelSettings(int pair, bool inputSide) override;
#ifdef _WIN32
    // The driver's new buffer size: restarts the stream with it and the
    // driver's current rate.
    void ASIOBufferSizeChanged(int size) override;
#endif
    // Makes the audio options window on first use and shows it over the main
    // window; Hide hides and releases it, so the next show builds a new one.
    void ShowAudioPreferencesWindow() override;
    void HideAudioPreferencesWindow() override;
    VCtrl::VWindow* GetPluginWindow() override { return m_window; }
    void ShowASIOControlPanel() override;

    // IMIDIOptionsDelegate.
    void SetSyncStatus(bool sync) override { m_bSync = sync; }
    bool GetSyncStatus() override { return m_bSync; }
    std::vector<std::string> GetMIDIOutDevices() override;
    int GetMIDIOutDeviceIndex() override { return m_midiOutIndex; }
    std::vector<std::string> GetMIDIInDevices() override;
    bool IsMIDIInDeviceEnabled(int position) override;
    void SetMIDIOutDeviceIndex(int position) override;
    void SetMIDIInDeviceEnabled(int position, bool enabled) override;
    // Made on first show and kept, shown over the main window; hiding
    // releases it, so the next show builds a fresh one.
    void ShowMIDIPreferencesWindow() override;
    void HideMIDIPreferencesWindow() override;

    // Parts of the lifecycle, public for the tests that drive them one by one.
    void LoadPlugin();
    void UnloadPlugin();
    void InitAudio();
    void InitAudioPlatform();
    // Starts a device stream, or the silent clock when none can start.
    void StartAudioStream();
    // Stops the device stream or the silent clock.
    void StopAudioStream();
    void ShutdownAudio();
    void InitMidi();
    void OpenSelectedMidiStreams();
    void OpenSelectedMidiInStreams();
    void OpenSelectedMidiOutStream();
    void CloseSelectedMidiInStreams();
    void CloseSelectedMidiOutStream();
    void ShutdownMidi();
    void CreatePluginEditor();
    void OpenPluginEditor();
    void SetupMenuBar();
    // The alert of a machine without any audio device.
    void ReportMissingSoundDriver();
    void UpdatePluginMenus();
    void RegisterMenuHandlers();
#ifdef _WIN32
    // Clears the run loop's accelerator window and table, then destroys the table.
    void UnRegisterMenuHandlers();
    // The main window's large icon, and the window for the run loop's accelerators.
    void InstallQuitHandler();
    // The accelerator table built from the instrument's menu items (HACCEL).
    void* AcceleratorTable() const { return m_accelerators; }
    // Whether the machine has a high-resolution counter (a seam for tests).
    static bool (*ms_hasHighResolutionCounter)();
#else
    void UnRegisterMenuHandlers() {}
    void InstallQuitHandler() {}
#endif
    // Alerts when the machine lacks what MIDI output timing needs; the run goes on.
    static void CheckHighResolutionCounter();
    void WriteWindowPosition();
    void WriteRegistryOptions();
    static VString GetRegistryPath();
    // The preference key of a MIDI input's enabled flag: the name with "%",
    // "/", "\", "." and control bytes written as "%XX", which the store
    // would otherwise refuse.
    static std::string MidiInputKey(const std::string& deviceName);

    // What tests look at.
    const std::vector<SDevice>& Devices() const { return m_devices; }
    const std::vector<SMidiIn>& MidiInputs() const { return m_midiIns; }
    const std::vector<SMidiOut>& MidiOutputs() const { return m_midiOuts; }
    Vst2Standalone::CPluginWrapperLite* Wrapper() const { return m_wrapper.get(); }
    int InputPair() const { return m_inputPair; }
    int OutputPair() const { return m_outputPair; }
    double CurrentSampleRate() const { return m_currentSampleRate; }
    const VstTimeInfo& TimeInfo() const { return m_timeInfo; }
    double SmoothedTempo() const { return m_smoothedTempo; }
    int ClockCount() const { return m_clockCount; }
    int ClockStartState() const { return m_clockStartState; }
    bool InSysEx() const { return m_bInSysEx; }
    PaStream* AudioStream() const { return m_stream.load(); }
    const SilentClock& Clock() const { return m_silentClock; }
    PortMidiStream* MidiOutStream() const { return m_midiOutStream; }
    int MidiOutLatency() const { return m_midiOutLatency; }
    VApplication::VRegistry* Settings() const { return m_settings.get(); }
    AudioOptionsWindow* AudioPreferencesWindow() const { return m_audioOptionsWindow; }
    MIDIOptionsWindow* MidiOptionsWindow() const { return m_midiOptionsWindow; }
    VCtrl::VAppMenu* MenuBar() const { return m_menuBar.get(); }
    VCtrl::VAppMenu* PreferencesMenu() const { return m_preferencesMenu.get(); }
    const std::vector<VCtrl::VAppMenuRequestor>& MenuRequests() const { return m_menuRequests; }

private:
    // A device choice read from the settings that this start could not
    // honour: written back unchanged until the user picks another device.
    struct SKeptChoice
    {
        bool kept = false;
        std::string name;
        int pair = 0;
    };

    // The block that the device callback and the silent clock share: MIDI
    // input, clock and position, the instrument's inputs and its render.
    // Answers the frames rendered into the channel buffers.
    int RunInstrument(const void* input, int frames, const PaStreamCallbackTimeInfo* timeInfo);
    static void SilentBlock(void* host, int frames, double time);
    // Tells the instrument the chosen rate and block size, runs the silent
    // clock and opens the MIDI streams on its time.
    void StartSilentClock();
    void WriteOutputs(float* output, int frames, int rendered, int deviceChannels);
    void ReadMidiInputs(int frames, double bufferSeconds, const PaStreamCallbackTimeInfo* timeInfo);
    // A SysEx event's or continuation's bytes; answers whether it ended the SysEx.
    void ScanSysExBytes(PmMessage message);
    // The device's first written channel and how many, for an output pair.
    static void OutputChannels(int pair, int deviceChannels, int instrumentOutputs, int& first, int& count);
    // InitAudio's parts: PortAudio started and the stored choices read;
    // every device of the host APIs that lists answers true for, in
    // PortAudio's order, handed to found with its position before it joins
    // the list; and what follows the list.
    void BeginInitAudio(std::string& inputName, std::string& outputName);
    void ListDevices(bool (*lists)(const PaHostApiInfo& api),
                     const std::function<void(SDevice& device, int position)>& found);
    void FinishDeviceChoices(const std::string& inputName, const std::string& outputName);
    // The last listed record of PortAudio's default output, -1 for none.
    int DefaultOutputPosition() const;
    // A stored rate that the devices do not offer becomes the default.
    void SettleSampleRate();
    bool IsListed(int position) const { return position >= 0 && position < static_cast<int>(m_devices.size()); }
    void MatchStoredNames(const SDevice& device, int position, const std::string& inputName,
                          const std::string& outputName);
    // The try rates the device accepts: with both sides' parameters, or
    // with the output's alone when it has outputs.
    void ProbeSampleRates(SDevice& device, bool bothSides);
    static PaStreamParameters StreamParameters(const SDevice& device, bool input);
    // A pair beyond the device's count or a negative one is no pair.
    static void ValidatePair(int& pair, int channels);
    // Makes these the devices, resetting the pair of a side that changes.
    void SelectDevices(int input, int output);
    void TakeSampleRate(unsigned int rate);
    // One label per stereo pair of the device's side.
    std::vector<std::string> ChannelPairLabels(const SDevice& device, bool input) const;
    // Places an options window over the middle of the main window.
    void CentreOverMainWindow(VCtrl::VWindow& window);
    // Deletes the menu bar and every request's menu, forgets the requests
    // and empties the application's menu bar.
    void DeleteMenus();
    // The platform's parts of the menus: before the instrument's menus are
    // made, an item of its "Preferences" menu, the end of one of its menus
    // and of all of them, and the application's menu bar at release.
    void PreparePluginMenus();
    void AppendPreferencesItem(const VString& title, int command, int key, bool shift, bool control, bool option,
                               bool commandKey);
    void FinishPluginMenu(VCtrl::VAppMenu& menu, const char* title);
    void FinishPluginMenus();
    void ResetApplicationMenus();
    // Runs the instrument's menu command (a menu id).
    void SendPluginCommand(int command);
    // Moves a window there, kept whole on the screen where the platform can.
    static void MoveOnScreen(VCtrl::VWindow& window, const SPoint& origin);
    // The main window's size with its menu bar.
    SSize MainWindowSpan() const;
    // What the in-process host needs of the platform before it loads the instrument.
    static void PrepareInProcessHost();
    // What the platform needs between PortAudio's end and the settings' write.
    void AfterAudioShutdown();
    // Settings of the platform's own written after the device names.
    void WritePlatformDeviceOptions(VApplication::VRegistry& store);

    std::unique_ptr<Vst2Standalone::CPluginWrapperLite> m_wrapper;
    VCtrl::VWindow* m_window = nullptr;
    AudioOptionsWindow* m_audioOptionsWindow = nullptr;
    std::unique_ptr<VApplication::VRegistry> m_settings;
    std::vector<std::unique_ptr<float[]>> m_channelMemory;
    std::vector<float*> m_channels;
    std::unique_ptr<VCtrl::VAppMenu> m_menuBar;
    // Windows: the "Options" menu, hung into the menu bar, which destroys its
    // popup. Unused where the application has a preferences menu of its own.
    std::unique_ptr<VCtrl::VAppMenu> m_preferencesMenu;
    // The main window's, owned by it.
    VCtrl::VAppMenuHandler* m_menuHandler = nullptr;
#ifdef _WIN32
    void* m_accelerators = nullptr;
#endif
    // Each request owns the menu made for it.
    std::vector<VCtrl::VAppMenuRequestor> m_menuRequests;
    MIDIOptionsWindow* m_midiOptionsWindow = nullptr;
    std::vector<const PaHostApiInfo*> m_hostApis;
    std::vector<SDevice> m_devices;
    std::vector<SMidiIn> m_midiIns;
    std::vector<SMidiOut> m_midiOuts;
    PortMidiStream* m_midiOutStream = nullptr;
    std::atomic<PaStream*> m_stream{nullptr};
    int m_midiOutIndex = -1;
    int m_midiOutLatency = 0;
    int m_inputDevice = -1;
    int m_outputDevice = -1;
    std::unique_ptr<PmEvent[]> m_midiInBuffer;
    std::unique_ptr<PmEvent[]> m_midiOutBuffer;
    bool m_bStreamOpened = false;
    std::atomic<bool> m_bStopping{false};
    bool m_bInSysEx = false;
    int m_inputPair = 0;
    int m_outputPair = 0;
    bool m_bSync = false;
    int m_clockStartState = 0;
    double m_currentSampleRate = 0.0;
    double m_smoothedTempo = 120.0;
    int m_clockCount = 0;
    int m_lastClockTime = 0;
    VstTimeInfo m_timeInfo;
    int m_blockSize = 512;
    int m_sampleRate = 44100;
    bool m_bQuitting = false;
    bool m_bPaInitialised = false;
    bool m_bPmInitialised = false;
    // The MIDI streams' hand-over while a stream runs: the main thread raises
    // the pause; a callback marks its MIDI work busy and skips it when paused.
    std::atomic<bool> m_bMidiPaused{false};
    std::atomic<bool> m_bMidiBusy{false};
    // Set by the callback for its own block: MIDI output goes nowhere.
    bool m_bMidiSkipped = false;
    SKeptChoice m_keptInput;
    SKeptChoice m_keptOutput;
    // The stored window position this start opened at, if any.
    SPoint m_storedOrigin;
    bool m_bStoredOrigin = false;
    // Whether a start without any device has shown the audio options.
    bool m_bNoDeviceShown = false;
#ifdef _WIN32
    // The chosen ASIO driver's position, -1 for none; its driver decides
    // the block size.
    int m_asioDevice = -1;
    // The driver's preferred size (at most kMaxFrames) and current rate,
    // where it answers.
    void TakeDriverBufferSize(const SDevice& device);
    bool TakeDriverSampleRate(const SDevice& device);
    // From the driver's thread to the options window's tick.
    std::atomic<int> m_reportedASIOBufferSize{0};
    std::atomic<bool> m_bASIOBufferSizeReported{false};
#endif
    // Last, so that it stops before anything its blocks use goes.
    SilentClock m_silentClock;
};

extern "C" {
void Impl_PostLoadInitialize();
void Impl_StandAloneMain(char* commandLine);
void Impl_PreUnloadUninitialize();
}
