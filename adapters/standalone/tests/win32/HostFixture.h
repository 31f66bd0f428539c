#pragma once
// What the Windows standalone host's tests share: a module name of this
// process (its registry key removed afterwards), scripted dialogs, the
// scripted devices, and the fake instrument in place of the instrument.

#include "Standalone/PAStandalone.h"

#include "ScriptedDevices.h"
#include "ScriptedDialogs.h"
#include "fake/FakeInstrument.h"

#include "VCtrl/VWindow.h"
#include "application/CApplicationRunLoop.h"
#include "application/VApplication.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace standalone_win32_test {

class HostTest : public ::testing::Test
{
protected:
    HostTest()
    {
        std::snprintf(m_module, sizeof m_module, "BrontelHostTest-%lu", GetCurrentProcessId());
        VApplication::SetModuleAndManufacturer(m_module, "Orvandel");
        ScriptOneAsioDriver();
        fake_instrument::Install();
        DeleteSettings();
    }
    ~HostTest() override
    {
        host.reset();
        fake_instrument::Uninstall();
        VApplication::CApplicationRunLoop::SetAcceleratorWindow(nullptr);
        VApplication::CApplicationRunLoop::SetAcceleratorTable(nullptr);
        scripted::Reset();
        DeleteSettings();
    }

    // A host started as the launcher's first call starts it, without its run.
    CPAStandalone& StartHost()
    {
        host = std::make_unique<CPAStandalone>();
        host->Initialize();
        return *host;
    }

    HWND MainWindow() const
    {
        return host && host->GetPluginWindow() != nullptr ? static_cast<HWND>(host->GetPluginWindow()->GetWindowHandle())
                                                           : nullptr;
    }

    std::string Module() const { return m_module; }
    std::string SettingsKey() const { return std::string("Software\\Orvandel\\") + m_module + "\\Standalone"; }

    // A value as the registry holds it: its text, or "missing".
    std::string StoredString(const char* name) const
    {
        char value[512] = {};
        DWORD size = sizeof value;
        if (RegGetValueA(HKEY_CURRENT_USER, SettingsKey().c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
            ERROR_SUCCESS)
            return "missing";
        return value;
    }
    bool StoredInteger(const char* name, DWORD& value) const
    {
        DWORD size = sizeof value;
        return RegGetValueA(HKEY_CURRENT_USER, SettingsKey().c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                            &size) == ERROR_SUCCESS;
    }

    // Runs the application's loop until the condition holds (checked on
    // every timer tick) or a limit that only stops a hang; answers the condition.
    static bool RunLoopUntil(const std::function<bool()>& condition)
    {
        s_condition = &condition;
        s_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, &CheckCondition);
        VApplication::CApplicationRunLoop::RunEventLoop();
        KillTimer(nullptr, timer);
        s_condition = nullptr;
        return condition();
    }

    // Holds the modifiers down for the thread's key state, as a real key press would.
    static void SetModifiers(bool control, bool shift, bool alt)
    {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = control ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_MENU] = alt ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    dialogs::ScriptedDialogs dialogs;
    std::unique_ptr<CPAStandalone> host;

private:
    void DeleteSettings() const
    {
        const std::string key = std::string("Software\\Orvandel\\") + m_module;
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    }

    static void CALLBACK CheckCondition(HWND, UINT, UINT_PTR, DWORD)
    {
        if (s_condition == nullptr || (*s_condition)() || std::chrono::steady_clock::now() > s_deadline)
            VApplication::CApplicationRunLoop::EndEventLoop();
    }

    static inline const std::function<bool()>* s_condition = nullptr;
    static inline std::chrono::steady_clock::time_point s_deadline;
    char m_module[64] = {};
};

} // namespace standalone_win32_test
