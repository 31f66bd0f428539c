// The instrument's stand-ins in the library-entry test library: a product
// description that records what the entry does with it, and the module's
// names as the entry left them, into the file BRONTEL_TEST_RECORD names
// (the library is gone when the test reads it); alerts recorded, not shown;
// the two library services the entry's shut-down calls.

#include "core/SynthInfo.h"

#include "VCtrl/CTimerPassRunner.h"
#include "VDSP/SimdPath.h"
#include "application/VApplication.h"
#include "application/VDialogBackEnd.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace RecordingSynthInfo_ {

namespace {

bool HasVariable(const wchar_t* name)
{
    return ::GetEnvironmentVariableW(name, nullptr, 0) > 0;
}

void Record(const std::string& line)
{
    wchar_t path[32768] = {0};
    if (::GetEnvironmentVariableW(L"BRONTEL_TEST_RECORD", path, 32768) == 0)
        return;
    if (FILE* file = ::_wfopen(path, L"ab")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

class RecordingSynthInfo : public ISynthInfo
{
public:
    ~RecordingSynthInfo() override { Record("deleted"); }

    const char* GetPresetExtension() override { return "preset"; }
    const char* GetBankExtension() override { return "bank"; }
    const char* GetManufacturerName() override { return "Orvandel"; }
    const char* GetModuleName() override { return "Brontel"; }
    const char* GetRegistryKeyRoot() override { return "com.Orvandel.Brontel"; }
    int32_t GetUniqueID() override { return 0; }
    int32_t GetVstVersion() override { return 2400; }
    int32_t GetSynthVersion() override { return 0; }
    int32_t GetSynthType() override { return 0; }
    bool GetWantsMidi() override { return true; }
    void InitializeSynth(int32_t vstVersion) override
    {
        Record("InitializeSynth " + std::to_string(vstVersion));
        for (int slot : {1, 4, 5, 6, 7, 13, 14})
            Record("slot " + std::to_string(slot) + " " + VApplication::GetModuleString(slot).Buffer());
    }
    void UninitializeSynth() override { Record("UninitializeSynth"); }
    void InitializeSynthCustom() override {}
    void UninitializeSynthCustom() override {}
    int32_t GetNumInputs() override { return 0; }
    int32_t GetNumOutputs() override { return 2; }
    const int32_t* GetInputChannelLayout() override { return nullptr; }
    const int32_t* GetOutputChannelLayout() override { return nullptr; }
    AudioEffect* NewSynth(audioMasterCallback) override { return nullptr; }
};

class RecordingDialogs : public VApplication::IDialogBackEnd
{
public:
    RecordingDialogs() { VApplication::SetDialogBackEnd(this); }
    int RunAlert(const VApplication::SAlert& alert) override
    {
        Record(std::string("alert ") + alert.informativeText.Buffer());
        return 0;
    }
    bool RunFilePanel(const VApplication::SFilePanel&, VString&) override { return false; }
};

// Installed by the library's static initialisers, before its entry runs.
RecordingDialogs s_dialogs;

} // namespace

} // namespace RecordingSynthInfo_

ISynthInfo* ISynthInfo::s_synthInfo = nullptr;

void InitializeSynthInfo()
{
    // A failed start before the description exists.
    if (RecordingSynthInfo_::HasVariable(L"BRONTEL_TEST_THROW"))
        throw "Cannot start: 100% of %s";
    if (ISynthInfo::Get() != nullptr)
        return;
    RecordingSynthInfo_::Record("created");
    ISynthInfo::Set(new RecordingSynthInfo_::RecordingSynthInfo());
}

void UninitializeSynthInfo()
{
    ISynthInfo* info = ISynthInfo::Get();
    if (info == nullptr)
        return;
    ISynthInfo::Set(nullptr);
    delete info;
}

namespace VDSP {
const char* SimdPathChoice()
{
    return "stand-in";
}
} // namespace VDSP

void VCtrl::CTimerPassRunner::EndThreads()
{
    RecordingSynthInfo_::Record("EndThreads");
}
