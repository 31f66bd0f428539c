// The plug-in module's exports on Windows (Brontel_64.def names them): the
// VST entry, which the definition file also exports as "main", run under the
// crash guard, and the standalone application's entries, called by the
// launcher in this order.

#include "BrontelVstEntryWin32.h"

#include "core/EntryPoints.h"

#include "VstWrapper/PluginWrapper.h"
#include "application/VExceptionHandler.h"

#include <cstdint>

extern "C" {

// The standalone host's side (adapters/standalone).
void Impl_PostLoadInitialize();
void Impl_StandAloneMain(char* commandLine);
void Impl_PreUnloadUninitialize();

} // extern "C"

namespace {

struct SMainCall
{
    audioMasterCallback host;
    AEffect* effect;
};

intptr_t RunMain(void* argument)
{
    SMainCall& call = *static_cast<SMainCall*>(argument);
    call.effect = orvandel_vstmain(call.host);
    GuardInstrumentAudioEntries(call.effect);
    return 0;
}

V_CRASH_GUARD(GuardMain, L"VSTPluginMain..\\..\\..\\Common\\VSTi\\VSTiSynthMain")

} // namespace

extern "C" {

AEffect* VSTPluginMain(audioMasterCallback host)
{
    SMainCall call = {host, nullptr};
    GuardMain(&RunMain, &call);
    return call.effect;
}

void PostLoadInitialize()
{
    // The standalone host's in-process host makes the instrument through the
    // guarded entry too.
    VstWrapper::SetPluginEntry(&VSTPluginMain);
    Impl_PostLoadInitialize();
}

void StandAloneMain(char* commandLine)
{
    Impl_StandAloneMain(commandLine);
}

void PreUnloadUninitialize()
{
    Impl_PreUnloadUninitialize();
}

} // extern "C"
