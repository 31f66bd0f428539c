#pragma once
// What the Windows audio tests share: the host over the scripted PortAudio
// with a DirectSound, an MME and an ASIO host API, the recording plug-in in
// place of the instrument, scripted alerts, and settings under a registry
// key of the test program's own, emptied before and after each test.

#include "Standalone/PAStandalone.h"

#include "ScriptedDialogs.h"
#include "WrapperFakes.h"
#include "scripted/ScriptedAudio.h"

#include "application/VApplication.h"
#include "application/VRegistry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace audio_win32_test {

constexpr int kDirectSound = 0;
constexpr int kMme = 1;

class AsioHostTest : public ::testing::Test
{
protected:
    AsioHostTest()
    {
        VApplication::SetModuleAndManufacturer("BrontelAudioWin32Tests", "Orvandel");
        ForgetSettings();
        scripted::Reset();
        scripted::Audio().hostApis = {"Windows DirectSound", "MME", "ASIO"};
    }
    ~AsioHostTest() override
    {
        if (CPAStandalone::ms_standalone == host.get())
            CPAStandalone::ms_standalone = nullptr;
        host.reset();
        brontel::test::FakePlugin::Uninstall();
        scripted::Reset();
        ForgetSettings();
    }

    static void ForgetSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orvandel\\BrontelAudioWin32Tests"); }

    // An MME device (the system's default output) and two ASIO drivers:
    // "Lynx" with two inputs and eight outputs, "Out Only" with four outputs.
    static void MixedDevices()
    {
        scripted::Audio().devices = {{kMme, "Speakers", 0, 2, {}},
                                     {scripted::kAsioHostApi, "Lynx", 2, 8, {}},
                                     {scripted::kAsioHostApi, "Out Only", 0, 4, {}}};
        scripted::Audio().asio[1].preferredSize = 256;
        scripted::Audio().asio[2].preferredSize = 512;
        scripted::Audio().defaultOutput = 0;
    }

    // The host, ms_standalone, with the settings store, the plug-in and the
    // devices, and its stream started; no window.
    CPAStandalone& MakeHost(int inputs = 2, int outputs = 2)
    {
        plugin = std::make_unique<brontel::test::FakePlugin>(inputs, outputs);
        brontel::test::FakePlugin::Install(plugin.get());
        host = std::make_unique<CPAStandalone>();
        CPAStandalone::ms_standalone = host.get();
        // The destructor of a host that never ran its loop stops it as a quit would.
        host->SetQuitting();
        host->OpenSettings();
        host->LoadPlugin();
        host->InitAudio();
        host->InitMidi();
        host->StartAudioStream();
        return *host;
    }

    static VApplication::VRegistry Store() { return VApplication::VRegistry(CPAStandalone::GetRegistryPath()); }

    static std::vector<std::string> LogFrom(const std::string& prefix) { return scripted::CallsStartingWith(prefix); }

    dialogs::ScriptedDialogs dialogs;
    std::unique_ptr<brontel::test::FakePlugin> plugin;
    std::unique_ptr<CPAStandalone> host;
};

} // namespace audio_win32_test
