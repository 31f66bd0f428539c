#pragma once
// What the standalone host's tests share: a sandboxed home, scripted
// dialogs, scripted PortAudio and PortMidi, and the in-process host's
// recording plug-in in place of the instrument.

#include "Standalone/PAStandalone.h"

#include "HomeSandbox.h"
#include "ScriptedDialogs.h"
#include "WrapperFakes.h"
#include "scripted/ScriptedAudio.h"

#include "application/VApplication.h"
#include "application/VRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace standalone_test {

// Every instrument output j plays the constant j + 1.
inline void FillOutputs(AEffect* effect, float**, float** outputs, VstInt32 frames)
{
    for (VstInt32 j = 0; j < effect->numOutputs; ++j)
        for (VstInt32 f = 0; f < frames; ++f)
            outputs[j][f] = static_cast<float>(j + 1);
}

class StandaloneTest : public ::testing::Test
{
protected:
    StandaloneTest()
    {
        VApplication::SetModuleAndManufacturer("Brontel", "Orvandel");
        scripted::Reset();
    }
    ~StandaloneTest() override
    {
        host.reset();
        brontel::test::FakePlugin::Uninstall();
        scripted::Reset();
    }

    // A host with the settings store, the plug-in and the devices, no window.
    template <class Host = CPAStandalone>
    Host& MakeHost(int inputs = 0, int outputs = 2, bool fill = false)
    {
        plugin = std::make_unique<brontel::test::FakePlugin>(inputs, outputs);
        if (fill)
            plugin->effect.processReplacing = &FillOutputs;
        PreparePlugin(*plugin);
        brontel::test::FakePlugin::Install(plugin.get());
        auto made = std::make_unique<Host>();
        Host& result = *made;
        host = std::move(made);
        // The destructor of a host that never ran its loop stops it as a quit would.
        host->SetQuitting();
        host->OpenSettings();
        host->LoadPlugin();
        host->InitAudio();
        host->InitMidi();
        return result;
    }
    // A fixture's changes to the fake before the host loads it.
    virtual void PreparePlugin(brontel::test::FakePlugin&) {}

    // One stereo output device, the default.
    static void OneStereoDevice(std::vector<double> rates = {})
    {
        scripted::Audio().devices = {{0, "Out", 0, 2, rates}};
        scripted::Audio().defaultOutput = 0;
    }

    static VApplication::VRegistry Store() { return VApplication::VRegistry(CPAStandalone::GetRegistryPath()); }

    static std::vector<std::string> LogFrom(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& line : scripted::CallLog())
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    sandbox::HomeSandbox home;
    dialogs::ScriptedDialogs dialogs;
    std::unique_ptr<brontel::test::FakePlugin> plugin;
    std::unique_ptr<CPAStandalone> host;
};

} // namespace standalone_test
