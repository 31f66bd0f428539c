// The standalone host's menus, window and settings on Windows: a Win32 menu
// bar with an "Options" menu, keyboard accelerators handed to the run loop,
// and the settings in the current user's registry.

#include "Standalone/PAStandalone.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/VWindow.h"
#include "application/CApplicationRunLoop.h"
#include "application/VApplication.h"
#include "application/VRegistry.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kAfterAudioShutdownMs = 500;

bool HasPerformanceCounter()
{
    LARGE_INTEGER frequency{};
    return QueryPerformanceFrequency(&frequency) != 0 && frequency.QuadPart != 0;
}

} // namespace

bool (*CPAStandalone::ms_hasHighResolutionCounter)() = &HasPerformanceCounter;

void CPAStandalone::CheckHighResolutionCounter()
{
    if (ms_hasHighResolutionCounter == nullptr || !ms_hasHighResolutionCounter())
        VApplication::AlertBox("Could not start high-resolution timer - MIDI output timing will be compromised");
}

void CPAStandalone::PrepareInProcessHost()
{
    // The editor's child windows belong to this module, not to the program that loaded it.
    Vst2Standalone::CPluginWrapperLite::SetInstanceHandle(VApplication::GetModuleInstance());
}

void CPAStandalone::AfterAudioShutdown()
{
    // ASIO drivers finish their own shutdown after PortAudio has let them go.
    Sleep(kAfterAudioShutdownMs);
}

void CPAStandalone::WritePlatformDeviceOptions(VApplication::VRegistry& store)
{
    const int index = GetASIODeviceIndex();
    const bool listed = index >= 0 && index < static_cast<int>(m_devices.size());
    store.WriteStringForKey("StandaloneASIODevice", listed ? m_devices[index].name.c_str() : " ");
}

VString CPAStandalone::GetRegistryPath()
{
    std::string path = "Software\\Orvandel\\";
    path += VApplication::GetModuleName().Buffer();
    path += "\\Standalone";
    return VString(path.c_str());
}

void CPAStandalone::OpenPluginEditor()
{
    if (!m_wrapper || m_window == nullptr)
        return;
    HWND window = static_cast<HWND>(m_window->GetWindowHandle());
    m_wrapper->OpenEditor(window, 0, 0);
    if (HWND editor = GetWindow(window, GW_CHILD))
        SetFocus(editor);
}

void CPAStandalone::WindowCommandPlugin(int command)
{
    // The popup edit box takes the accelerators away while it is open, so a
    // shortcut typed into it never arrives here.
    SendPluginCommand(command);
}

void CPAStandalone::SetupMenuBar()
{
    {
        VCtrl::CUILockScope lock;
        m_menuBar = std::make_unique<VCtrl::VAppMenu>("", 0, m_window, false);
        m_preferencesMenu = std::make_unique<VCtrl::VAppMenu>("Options", 0, nullptr, false);
        m_preferencesMenu->AppendMenuItem("Open Audio Preferences", kAudioPreferencesCommand, false, -1, false, false,
                                          false, false);
        m_preferencesMenu->AppendMenuItem("Open MIDI Preferences", kMidiPreferencesCommand, false, -1, false, false,
                                          false, false);
    }
    UpdatePluginMenus();
    VCtrl::CUILockScope lock;
    m_menuBar->InsertStandardMenuItems(m_preferencesMenu.get());
}

void CPAStandalone::PreparePluginMenus() {}

void CPAStandalone::AppendPreferencesItem(const VString& title, int command, int key, bool shift, bool control,
                                          bool option, bool commandKey)
{
    if (m_preferencesMenu)
        m_preferencesMenu->AppendMenuItem(title, command, false, key, shift, control, option, commandKey);
}

void CPAStandalone::FinishPluginMenu(VCtrl::VAppMenu&, const char*) {}

void CPAStandalone::FinishPluginMenus()
{
    std::vector<ACCEL> entries;
    for (const VCtrl::VAppMenuRequestor& request : m_menuRequests) {
        for (const VCtrl::VAppMenuRequestorItem& item : request.m_items) {
            if (item.m_key == -1)
                continue;
            ACCEL entry{};
            entry.fVirt = static_cast<BYTE>(FVIRTKEY | (item.m_shift ? FSHIFT : 0) | (item.m_control ? FCONTROL : 0) |
                                            (item.m_option ? FALT : 0));
            entry.key = static_cast<WORD>(item.m_key);
            entry.cmd = static_cast<WORD>(item.m_commandId + kFirstPluginCommand);
            entries.push_back(entry);
        }
    }
    // The menus may be asked for again: the run loop must never hold a destroyed table.
    HACCEL previous = static_cast<HACCEL>(m_accelerators);
    m_accelerators = entries.empty() ? nullptr
                                     : CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
    VApplication::CApplicationRunLoop::SetAcceleratorTable(m_accelerators);
    if (previous != nullptr)
        DestroyAcceleratorTable(previous);
}

void CPAStandalone::RegisterMenuHandlers() {}

void CPAStandalone::UnRegisterMenuHandlers()
{
    VApplication::CApplicationRunLoop::SetAcceleratorWindow(nullptr);
    VApplication::CApplicationRunLoop::SetAcceleratorTable(nullptr);
    if (m_accelerators != nullptr)
        DestroyAcceleratorTable(static_cast<HACCEL>(m_accelerators));
    m_accelerators = nullptr;
}

void CPAStandalone::InstallQuitHandler()
{
    if (m_window == nullptr)
        return;
    HWND window = static_cast<HWND>(m_window->GetWindowHandle());
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // ExtractIconA answers 1 for a file that is no program or icon file.
    HICON icon = length > 0 && length < MAX_PATH
                     ? ExtractIconA(static_cast<HINSTANCE>(VApplication::GetModuleInstance()), path, 0)
                     : nullptr;
    if (icon != nullptr && icon != reinterpret_cast<HICON>(1))
        SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    VApplication::CApplicationRunLoop::SetAcceleratorWindow(window);
}

void CPAStandalone::ResetApplicationMenus() {}

void CPAStandalone::MoveOnScreen(VCtrl::VWindow& window, const SPoint& origin)
{
    window.SetOrigin(origin.m_x, origin.m_y);
}

SSize CPAStandalone::MainWindowSpan() const
{
    // The outer rectangle holds the menu bar and the frame.
    RECT outer{};
    GetWindowRect(static_cast<HWND>(m_window->GetWindowHandle()), &outer);
    return SSize(outer.right - outer.left, outer.bottom - outer.top);
}
