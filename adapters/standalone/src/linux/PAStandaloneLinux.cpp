// The standalone host's menus, window and settings where the application
// has one menu bar of its own and a preferences menu in it.

#include "Standalone/PAStandalone.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/VWindow.h"
#include "application/VApplication.h"

#include <cstring>
#include <string>

void CPAStandalone::CheckHighResolutionCounter() {}

void CPAStandalone::AfterAudioShutdown() {}

void CPAStandalone::WritePlatformDeviceOptions(VApplication::VRegistry&) {}

VString CPAStandalone::GetRegistryPath()
{
    std::string path = "com.Orvandel.";
    path += VApplication::GetModuleName().Buffer();
    path += ".Standalone";
    return VString(path.c_str());
}

void CPAStandalone::OpenPluginEditor()
{
    if (m_wrapper && m_window != nullptr)
        m_wrapper->OpenEditor(m_window->GetContentView(), 0, 0);
}

void CPAStandalone::WindowCommandPlugin(int command)
{
    // A key typed into a text box is the text box's, even when it is a menu shortcut.
    if (VCtrl::CtrlTextBox::IsEditingTextBox())
        return;
    SendPluginCommand(command);
}

void CPAStandalone::SetupMenuBar()
{
    {
        VCtrl::CUILockScope lock;
        m_menuBar = std::make_unique<VCtrl::VAppMenu>("", 0, m_window, false);
        m_menuBar->AppendToPreferencesMenu("Open Audio Preferences", kAudioPreferencesCommand, false, -1, false, false,
                                           false, false);
        m_menuBar->AppendToPreferencesMenu("Open MIDI Preferences", kMidiPreferencesCommand, false, -1, false, false,
                                           false, false);
    }
    UpdatePluginMenus();
    m_menuBar->InsertStandardMenuItems();
}

void CPAStandalone::PreparePluginMenus()
{
    if (m_menuHandler == nullptr)
        m_menuHandler = VCtrl::CocoaConvert::CreateCocoaMenuHandler(m_window);
}

void CPAStandalone::AppendPreferencesItem(const VString& title, int command, int key, bool shift, bool control,
                                          bool option, bool commandKey)
{
    if (m_menuBar)
        m_menuBar->AppendToPreferencesMenu(title, command, false, key, shift, control, option, commandKey);
}

void CPAStandalone::FinishPluginMenu(VCtrl::VAppMenu& menu, const char* title)
{
    // macOS gives every application a Quit item of its own, Linux none, so
    // the File menu ends with the instrument's quit command.
    if (std::strcmp(title, "File") == 0) {
        menu.AppendMenuItem(VCtrl::VAppMenu::kAppMenuSeperator, -1, false, -1, false, false, false, false);
        menu.AppendMenuItem("Quit", kPluginQuitCommand + kFirstPluginCommand, false, 'Q', false, false, false, true);
    }
    VCtrl::CocoaConvert::RegisterMenuHandler(m_menuHandler, &menu);
}

void CPAStandalone::FinishPluginMenus() {}

void CPAStandalone::RegisterMenuHandlers()
{
    if (m_menuHandler == nullptr)
        return;
    VCtrl::CUILockScope lock;
    VCtrl::CocoaConvert::RegisterMenuHandler(m_menuHandler, m_menuBar.get());
    VCtrl::CocoaConvert::RegisterMenuHandlerForPrefsMenu(m_menuHandler);
}

void CPAStandalone::ResetApplicationMenus()
{
    // The application's menu bar held only our menus: a host started again
    // in this process starts from an empty one, without doubled entries.
    VCtrl::VAppMenu::ResetApplicationMenuBar();
}

void CPAStandalone::MoveOnScreen(VCtrl::VWindow& window, const SPoint& origin)
{
    window.SetOriginOnScreen(origin.m_x, origin.m_y);
}

SSize CPAStandalone::MainWindowSpan() const
{
    const SSize size = m_window->GetRect().m_size;
    return SSize(size.m_width, size.m_height + m_window->MenuBarHeight());
}

void CPAStandalone::PrepareInProcessHost() {}
