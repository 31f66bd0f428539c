#include "VDSP/VDSPLibrary.h"

#include "VDSP/VDSPConverters.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPNode.h"
#include "VDSP/VDSPNodeAdaptor.h"
#include "VFoundation/VString.h"

#include <atomic>
#include <mutex>

namespace VDSP {

namespace {

std::atomic<bool> s_initialized{false};
std::mutex s_lifeLock;
int s_initCount = 0;

// The class-level statics of the port and adaptor classes. Their records may
// outlive a shut-down (a process that keeps the foundation library up), so
// the start-up makes them itself rather than relying on the records' set-up.
void InitializeSharedPorts()
{
    VDSPPortControlIn::InitializeClass();
    VDSPPortControlInProxy::InitializeClass();
    VDSPPortArray::InitializeClass();
    VDSPNodeAdaptor::InitializeClass();
}

void ReleaseSharedPorts()
{
    VDSPNodeAdaptor::UninitializeClass();
    VDSPPortArray::UninitializeClass();
    VDSPPortControlInProxy::UninitializeClass();
    VDSPPortControlIn::UninitializeClass();
}

} // namespace

void InitializeLibrary()
{
    std::lock_guard<std::mutex> lock(s_lifeLock);
    if (s_initCount++ > 0)
        return;

    // Class records (documents make ports and modules by class name) and the
    // statics their set-up makes: the shared converters, the default
    // converter of control inputs, the null port of proxies, the registry.
    VDSPPortID::TheClass();
    VDSPPort::TheClass();
    VDSPPortAudioIn::TheClass();
    VDSPPortAudioOut::TheClass();
    VDSPPortEventIn::TheClass();
    VDSPPortEventOut::TheClass();
    VDSPPortControlOut::TheClass();
    VDSPPortControlIn::TheClass();
    VDSPPortControlInProxy::TheClass();
    VDSPPortArray::TheClass();
    VDSPNode::TheClass();
    VDSPNodeAdaptor::TheClass();
    InitializeSharedPorts();
    VString::EmptyString();

    // The converter list and the converters made for the library's life:
    // delegates of the time-or-beats converters and their modes.
    GetConvertorList();
    VConvertTimeLog::Get();
    VConvertTimeCube::Get();
    VConvertBPM::Get();
    VConvertBPMCube::Get();
    VConvertFrequencyLog::Get();
    VConvertFrequencyCube::Get();
    VConvertTimeBeat::ConvertMode::Get();
    VConvertTimeBeatCube::ConvertMode::Get();
    VConvertFrequencyBeat::ConvertMode::Get();
    VConvertFrequencyBeatCube::ConvertMode::Get();
    VConvertEnum::TheClass();
    VConvertDoubleScaled::TheClass();
    VConvertFrequencyCube::TheClass();

    // Every module once: its record, and whatever its ports make on first use
    // (mode enumerations).
    for (int i = 0; i < kModuleCatalogueCount; ++i) {
        VClass* pClass = ModuleClass(&GetModuleCatalogue()[i]);
        if (pClass == nullptr)
            continue;
        if (VObject* module = pClass->NewInstance())
            module->Release();
    }

    s_initialized.store(true, std::memory_order_release);
}

void UninitializeLibrary()
{
    std::lock_guard<std::mutex> lock(s_lifeLock);
    if (s_initCount <= 0 || --s_initCount > 0)
        return;
    s_initialized.store(false, std::memory_order_release);
    ReleaseSharedPorts();
    ReleaseConvertorList();
}

bool IsLibraryInitialized()
{
    return s_initialized.load(std::memory_order_acquire);
}

} // namespace VDSP
