// The plug-in module on Linux: its VST exports, the standalone
// application's three entries, and its load hook. Linked
// last (see BrontelLinkOrder.cpp): the hook runs after every other static
// initialiser of the module, and the unload clean-up it registers runs at
// dlclose before their destructors.

#include "core/EntryPoints.h"

#include "VFoundation/VLog.h"

#include <cstdlib>
#include <cstring>

extern "C" {

// The standalone host's side (adapters/standalone).
void Impl_PostLoadInitialize();
void Impl_StandAloneMain(char* commandLine);
void Impl_PreUnloadUninitialize();

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    return orvandel_vstmain(host);
}

// The entry's older name. C++ reserves "main", so the symbol is bound to the
// same function by an alias under its assembler name.
__attribute__((visibility("default"))) AEffect* BrontelOldEntry(audioMasterCallback host) __asm__("main")
    __attribute__((alias("VSTPluginMain")));

// The standalone application's entries, called by the launcher in this order.
__attribute__((visibility("default"))) void PostLoadInitialize()
{
    Impl_PostLoadInitialize();
}

__attribute__((visibility("default"))) void StandAloneMain(char* commandLine)
{
    Impl_StandAloneMain(commandLine);
}

__attribute__((visibility("default"))) void PreUnloadUninitialize()
{
    Impl_PreUnloadUninitialize();
}

} // extern "C"

namespace {

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso);
extern "C" void* __dso_handle;

void UnloadModule(void*)
{
    UninitializeLibraryOnUnload();
}

__attribute__((constructor)) void LoadModule()
{
    // A plug-in in a host prints nothing: its diagnostics reach standard
    // error only when asked for.
    const char* debug = std::getenv("BRONTEL_DEBUG");
    VFoundation::ms_bVerbose = debug != nullptr && std::strcmp(debug, "1") == 0;
    InitializeLibraryOnLoad();
    // Registered with this module's handle, so dlclose runs it, and after
    // every static initialiser, so it runs before their destructors.
    __cxa_atexit(&UnloadModule, nullptr, &__dso_handle);
}

} // namespace
