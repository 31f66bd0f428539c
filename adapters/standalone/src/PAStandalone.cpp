// The standalone host's lifecycle, its window and its settings.

#include "Standalone/PAStandalone.h"

#include "Standalone/AudioOptionsWindow.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/VWindow.h"
#include "application/CApplicationRunLoop.h"
#include "application/VApplication.h"
#include "application/VRegistry.h"

#include <cstdio>
#include <cstring>

// The one host of the process. Impl_PostLoadInitialize sets it, and it stays set after Stop, until
// Impl_PreUnloadUninitialize has deleted the object.
CPAStandalone* CPAStandalone::ms_standalone = nullptr;
const float CPAStandalone::ms_trySampleRates[4] = {44100.0f, 48000.0f, 88200.0f, 96000.0f};
const int CPAStandalone::ms_tryBlockSizes[6] = {32, 64, 128, 256, 512, 1024};

namespace {

// Compared with the value argument of HostVendorSpecific, so it must equal what the plug-in sends.
constexpr int kQuitRequest = 666;

} // namespace

CPAStandalone::CPAStandalone()
{
    std::memset(&m_timeInfo, 0, sizeof(m_timeInfo));
}

CPAStandalone::~CPAStandalone()
{
    m_silentClock.Stop();
    // On a normal quit Impl_StandAloneMain has already called Stop, and this block is skipped.
    if (!m_bQuitting) {
        // Before Stop, which clears m_window and closes the settings, after which no position can
        // be written.
        WriteWindowPosition();
        // Stop releases the host it finds; while this one is being deleted
        // without a normal quit, that is this one.
        CPAStandalone* const previous = ms_standalone;
        ms_standalone = this;
        Stop();
        ms_standalone = previous;
    }
    // A host deleted without its release still lets its windows go.
    HideAudioPreferencesWindow();
    HideMIDIPreferencesWindow();
    // Stop has usually done this already; the second call then finds nothing and returns.
    DeleteMenus();
}

// The order matters: the editor window takes its size from the plug-in and its position from the
// settings, and the menus are attached to that window.
void CPAStandalone::Initialize()
{
    OpenSettings();
    LoadPlugin();
    InitAudio();
    InitMidi();
    CreatePluginEditor();
    // Gives the new window's events a turn before the menu bar is added.
    VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.1);
    SetupMenuBar();
    RegisterMenuHandlers();
    // The menu strip made the window taller.
    if (m_bStoredOrigin && m_window != nullptr) {
        // The stored origin was applied when the window was created, but for its smaller size, so
        // it is applied again for the final one.
        VCtrl::CUILockScope lock;
        MoveOnScreen(*m_window, m_storedOrigin);
    }
    // After the menus are complete: the alert shows the window's first frame.
    ReportMissingSoundDriver();
    OpenPluginEditor();
    InstallQuitHandler();
}

void CPAStandalone::OpenSettings()
{
    m_settings = std::make_unique<VApplication::VRegistry>(GetRegistryPath());
    m_midiInBuffer = std::make_unique<PmEvent[]>(kMaxMidiEvents);
    m_midiOutBuffer = std::make_unique<PmEvent[]>(kMaxMidiEvents);
    m_midiOutStream = nullptr;
    m_midiOutLatency = 0;
    // Starts from zero, so fields not set below hold no leftovers.
    std::memset(&m_timeInfo, 0, sizeof(m_timeInfo));
    m_timeInfo.flags = kVstPpqPosValid | kVstTempoValid;
    m_timeInfo.timeSigNumerator = 4;
    m_timeInfo.timeSigDenominator = 4;
}

// Shuts the host down but neither deletes it nor clears ms_standalone; both are left to
// Impl_PreUnloadUninitialize.
void CPAStandalone::Stop()
{
    CPAStandalone* const host = ms_standalone;
    if (host == nullptr)
        return;
    // First of all, so that audio no longer runs while the event loop gets its last turn and the
    // plug-in is unloaded.
    host->StopAudioStream();
    VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.25);
    host->Uninitialize();
}

void CPAStandalone::Uninitialize()
{
    UnRegisterMenuHandlers();
    if (m_window != nullptr) {
        VCtrl::CUILockScope lock;
        VCtrl::VWindow* const window = m_window;
        // Cleared before the release, so that methods reached meanwhile already see that there is
        // no main window.
        m_window = nullptr;
        m_menuHandler = nullptr;
        // Without a delegate the release cannot lead back into WindowClosed, which would ask about
        // quitting again.
        window->SetWindowDelegate(nullptr);
        window->Release();
    }
    // Follows the release of the window that showed the plug-in's editor.
    UnloadPlugin();
    ShutdownMidi();
    ShutdownAudio();
    AfterAudioShutdown();
    // Also closes the settings, so nothing can be stored after this point.
    WriteRegistryOptions();
    m_midiInBuffer.reset();
    m_midiOutBuffer.reset();
    DeleteMenus();
}

void CPAStandalone::DeleteMenus()
{
    // Makes repeated calls cheap: with nothing left they return without taking the lock.
    if (!m_menuBar && !m_preferencesMenu && m_menuRequests.empty())
        return;
    VCtrl::CUILockScope lock;
    m_menuBar.reset();
    m_preferencesMenu.reset();
    for (VCtrl::VAppMenuRequestor& request : m_menuRequests) {
        // UpdatePluginMenus creates these menus with new and leaves them to their requests, so
        // they must be deleted before clear() drops the pointers.
        delete request.m_menu;
        request.m_menu = nullptr;
    }
    m_menuRequests.clear();
    ResetApplicationMenus();
}

bool CPAStandalone::ShouldQuit()
{
    char text[1024];
    std::snprintf(text, sizeof(text), "Are you sure you want to quit %s? Any unsaved changes will be lost!",
                  VApplication::GetModuleName().Buffer());
    // DialogYesNo gives 0 for yes, hence the comparison. A very long module name only shortens the
    // text, since snprintf stops at the buffer's size.
    return VApplication::DialogYesNo(text) == 0;
}

bool CPAStandalone::WindowClosed(VCtrl::VWindow*)
{
    // Stored before the question, so the position is kept even if the user decides to stay.
    WriteWindowPosition();
    if (!ShouldQuit())
        return false;
    // Only ends the loop: Impl_StandAloneMain then resumes after RunEventLoop and does the
    // shutdown.
    VApplication::CApplicationRunLoop::EndEventLoop();
    return true;
}

int32_t CPAStandalone::HostVendorSpecific(int32_t, int32_t value, void*, float)
{
    // A quit asked for by the plug-in takes the same path as closing the window, the question
    // included. The answer is not passed back; the result is 0 either way.
    if (value == kQuitRequest)
        WindowClosed(m_window);
    return 0;
}

void CPAStandalone::ResizeWindow(int32_t width, int32_t height)
{
    if (m_window != nullptr) {
        VCtrl::CUILockScope lock;
        m_window->SetSize(width, height);
    }
}

void CPAStandalone::WindowDraw(VCtrl::VWindow*)
{
    if (m_wrapper)
        m_wrapper->Draw();
}

void CPAStandalone::WindowCommand(VCtrl::VWindow*, int command)
{
    // Commands in this range belong to the plug-in's own menu items, which UpdatePluginMenus
    // numbers from kFirstPluginCommand.
    if (command >= kFirstPluginCommand && command <= kLastPluginCommand)
        WindowCommandPlugin(command);
    else if (command == kAudioPreferencesCommand)
        ShowAudioPreferencesWindow();
    else if (command == kMidiPreferencesCommand)
        ShowMIDIPreferencesWindow();
}

void CPAStandalone::SendPluginCommand(int command)
{
    if (!m_wrapper)
        return;
    // Undoes the offset added in UpdatePluginMenus: item 3 is kFirstPluginCommand + 3 in the menu
    // and 3 again for the plug-in. The number is passed as a pointer to this local, so it is valid
    // only during the call.
    int pluginCommand = command - kFirstPluginCommand;
    m_wrapper->CallDispatcherFP(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'), VstFourCharCode('M', 'C', 'm', 'd'),
                                &pluginCommand, 0.0f);
}

// ------------------------------------------------------------ options windows

void CPAStandalone::ShowAudioPreferencesWindow()
{
    VCtrl::CUILockScope lock;
    // Made on first use and then shown again, until HideAudioPreferencesWindow releases it.
    if (m_audioOptionsWindow == nullptr)
        m_audioOptionsWindow = new AudioOptionsWindow(this);
    CentreOverMainWindow(*m_audioOptionsWindow);
    m_audioOptionsWindow->ShowModalVWindow(m_window);
}

void CPAStandalone::CentreOverMainWindow(VCtrl::VWindow& window)
{
    if (m_window == nullptr)
        return;
    const SPoint origin = m_window->GetOrigin();
    const SSize main = MainWindowSpan();
    const SSize size = window.GetRect().m_size;
    // With the main window at x 100 and 800 wide, a window 500 wide goes to 100 + 300 / 2 = 250.
    // One wider than the main window gets a negative offset and starts to the left of it.
    MoveOnScreen(window, SPoint(origin.m_x + (main.m_width - size.m_width) / 2,
                                origin.m_y + (main.m_height - size.m_height) / 2));
}

void CPAStandalone::HideAudioPreferencesWindow()
{
    if (m_audioOptionsWindow == nullptr)
        return;
    VCtrl::CUILockScope lock;
    AudioOptionsWindow* const window = m_audioOptionsWindow;
    // Cleared before hiding, so a nested call returns at the test above and the window is not
    // released twice.
    m_audioOptionsWindow = nullptr;
    // The destructor gets here after Stop, when m_window is already null.
    window->HideModal(m_window != nullptr ? m_window->GetWindowHandle() : nullptr);
    window->Release();
}

// ------------------------------------------------------------ window and settings

void CPAStandalone::CreatePluginEditor()
{
    int32_t width = 0;
    int32_t height = 0;
    // Without a plug-in the size stays 0 by 0.
    if (m_wrapper)
        m_wrapper->GetEditorSize(&width, &height);
    const VCtrl::CWindowAttributes attributes(VApplication::GetModuleName(), VCtrl::CWindowAttributes::kWindowFixedAlt,
                                              SRect(0, 0, width, height),
                                              VCtrl::CWindowAttributes::kFlagPlainContent);
    // Windows and the display connection belong to the user-interface lock.
    VCtrl::CUILockScope lock;
    auto* window = new VCtrl::VWindow();
    window->SetWindowDelegate(this);
    // On failure m_window is not set, which Impl_StandAloneMain later takes as the sign to quit
    // without running the loop.
    if (!window->InitialiseWindow(attributes, true)) {
        std::fprintf(stderr, "The main window could not be opened (%d x %d)\n", width, height);
        window->SetWindowDelegate(nullptr);
        window->Release();
        return;
    }
    m_window = window;
    VApplication::SetAppWindow(m_window->GetWindowHandle());
    const int x = m_settings ? m_settings->ReadIntegerForKey("windowX", kNoPosition) : kNoPosition;
    const int y = m_settings ? m_settings->ReadIntegerForKey("windowY", kNoPosition) : kNoPosition;
    // kNoPosition stands for a missing key as well as for missing settings. One missing coordinate
    // is enough to centre the window, and m_bStoredOrigin then stays unset, so Initialize does not
    // move it again.
    if (x == kNoPosition || y == kNoPosition) {
        m_window->CenterWindow();
        return;
    }
    // Negative values become 0 and values at or past the limit become 500. For x, with limit 1701:
    // -20 gives 0, 1700 stays, 1701 gives 500.
    auto onScreen = [](int value, int limit) { return value < 0 ? 0 : (value >= limit ? 500 : value); };
    // A smaller screen than the one it was saved on may still cut it.
    m_storedOrigin = SPoint(onScreen(x, 1701), onScreen(y, 1201));
    m_bStoredOrigin = true;
    MoveOnScreen(*m_window, m_storedOrigin);
}

void CPAStandalone::ReportMissingSoundDriver()
{
    if (m_devices.empty())
        VApplication::AlertBox("No available sound driver was found on your system. Sound output from this "
                               "program will be disabled.");
}

void CPAStandalone::UpdatePluginMenus()
{
    // The instrument appends its requests; menus made earlier stay with theirs.
    const size_t first = m_menuRequests.size();
    // The plug-in receives the vector itself and may make it grow, so earlier entries can move in
    // memory; that is why the start is remembered as an index.
    if (m_wrapper)
        m_wrapper->CallDispatcherFP(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'),
                                    VstFourCharCode('M', 'e', 'n', 'u'), &m_menuRequests, 0.0f);
    VCtrl::CUILockScope lock;
    PreparePluginMenus();
    for (size_t i = first; i < m_menuRequests.size(); ++i) {
        VCtrl::VAppMenuRequestor& request = m_menuRequests[i];
        // strcmp must not be given null, so a request without a title counts as an empty one.
        const char* const title = request.m_title.Buffer() != nullptr ? request.m_title.Buffer() : "";
        // A request with this exact title gets no menu of its own: its items are added to the
        // host's preferences menu.
        const bool preferences = std::strcmp(title, "Preferences") == 0;
        VCtrl::VAppMenu* menu = nullptr;
        if (!preferences) {
            menu = new VCtrl::VAppMenu(request.m_title, 0, m_window, true);
            request.m_menu = menu;
        }
        for (const VCtrl::VAppMenuRequestorItem& item : request.m_items) {
            // Moves the plug-in's numbers into the range that WindowCommand recognises as the
            // plug-in's; SendPluginCommand takes the offset off again.
            const int command = item.m_commandId + kFirstPluginCommand;
            if (preferences)
                AppendPreferencesItem(item.m_text, command, item.m_key, item.m_shift, item.m_control, item.m_option,
                                      item.m_commandKey);
            else
                menu->AppendMenuItem(item.m_text, command, false, item.m_key, item.m_shift, item.m_control,
                                     item.m_option, item.m_commandKey);
        }
        if (menu != nullptr)
            FinishPluginMenu(*menu, title);
    }
    FinishPluginMenus();
}

void CPAStandalone::WriteWindowPosition()
{
    // After Uninitialize both are gone, and the call does nothing.
    if (m_window == nullptr || !m_settings)
        return;
    VCtrl::CUILockScope lock;
    const SPoint origin = m_window->GetOrigin();
    m_settings->WriteIntegerForKey("windowX", origin.m_x);
    m_settings->WriteIntegerForKey("windowY", origin.m_y);
}

// Builds the settings key for an input device. Control characters, separators and dots become a
// percent sign and two hex digits: "A.B" ends as "A%2EB". The percent sign is escaped too, so a
// device really named "A%2EB" gives "A%252EB" and the two keys stay apart. Changing this rule
// would orphan the states already stored.
std::string CPAStandalone::MidiInputKey(const std::string& deviceName)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string key = "StandaloneMIDIInputDevice_";
    for (const char c : deviceName) {
        // Where char is signed, bytes from 0x80 up would be negative and pass as control
        // characters; unsigned, they are copied unchanged, which keeps UTF-8 names whole.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%' || c == '/' || c == '\\' || c == '.') {
            key += '%';
            key += kHex[byte >> 4];
            key += kHex[byte & 15];
        } else {
            key += c;
        }
    }
    return key;
}

void CPAStandalone::WriteRegistryOptions()
{
    // The settings are closed at the end of this method, so a second call writes nothing.
    if (!m_settings)
        return;
    VApplication::VRegistry& store = *m_settings;
    store.WriteIntegerForKey("StandaloneSampleRate", m_sampleRate);
    store.WriteIntegerForKey("StandaloneBlockSize", m_blockSize);
    // A saved device that was missing at this start stays the choice.
    auto deviceName = [this](int index, const SKeptChoice& kept) {
        if (kept.kept)
            return kept.name;
        // A single space is stored when the index names no device, for example -1.
        return index >= 0 && index < static_cast<int>(m_devices.size()) ? m_devices[index].name : std::string(" ");
    };
    store.WriteIntegerForKey("StandaloneInPort", m_keptInput.kept ? m_keptInput.pair : m_inputPair);
    store.WriteIntegerForKey("StandaloneOutPort", m_keptOutput.kept ? m_keptOutput.pair : m_outputPair);
    store.WriteStringForKey("StandaloneInDevice", deviceName(m_inputDevice, m_keptInput).c_str());
    store.WriteStringForKey("StandaloneOutDevice", deviceName(m_outputDevice, m_keptOutput).c_str());
    WritePlatformDeviceOptions(store);
    store.WriteStringForKey("StandaloneSyncToMIDIClock", m_bSync ? "True" : "False");
    for (const SMidiIn& input : m_midiIns)
        store.WriteStringForKey(MidiInputKey(input.name).c_str(), input.enabled ? "Enabled" : "Disabled");
    // Without a valid output nothing is written, and the name stored earlier remains.
    if (m_midiOutIndex >= 0 && m_midiOutIndex < static_cast<int>(m_midiOuts.size()))
        store.WriteStringForKey("StandaloneMIDIOutputDevice", m_midiOuts[m_midiOutIndex].name.c_str());
    m_settings.reset();
}

// ------------------------------------------------------------ exports

extern "C" {

void Impl_PostLoadInitialize()
{
    // A repeated call keeps the existing host.
    if (CPAStandalone::ms_standalone != nullptr)
        return;
    // Assigned before Initialize runs, so that code looking up the host during the start finds it.
    CPAStandalone::ms_standalone = new CPAStandalone();
    CPAStandalone::ms_standalone->Initialize();
}

void Impl_StandAloneMain(char*)
{
    CPAStandalone* const host = CPAStandalone::ms_standalone;
    if (host == nullptr)
        return;
    // Only the main window can end the loop: without it the application quits at once.
    if (host->GetPluginWindow() != nullptr) {
        CPAStandalone::CheckHighResolutionCounter();
        host->StartAudioStream();
        // Returns once WindowClosed has ended the loop.
        VApplication::CApplicationRunLoop::RunEventLoop();
    } else {
        std::fprintf(stderr, "Quitting, since the main window could not be opened\n");
    }
    // Before Stop, and in both branches, so that the destructor knows the shutdown was done here
    // and does not repeat it.
    host->SetQuitting();
    CPAStandalone::Stop();
}

void Impl_PreUnloadUninitialize()
{
    CPAStandalone* const host = CPAStandalone::ms_standalone;
    if (host == nullptr)
        return;
    // The pointer is cleared only after the destructor, which may still need to reach this host
    // through Stop.
    delete host;
    CPAStandalone::ms_standalone = nullptr;
}

} // extern "C"
