// The plug-in library's entry on Windows: at process attach it names the
// module from its handle and starts the libraries, at process detach it shuts
// them down, both inside the crash guard. Nothing leaves it: the loader lock
// is held and the host cannot help.

#include "core/EntryPoints.h"

#include "application/VApplication.h"
#include "application/VExceptionHandler.h"

#include "VFoundation/VLog.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct SEntryCall
{
    HINSTANCE module;
    DWORD reason;
};

void Attach(HINSTANCE module)
{
    // A plug-in in a host prints nothing: its diagnostics reach standard
    // error only when asked for.
    const char* debug = std::getenv("BRONTEL_DEBUG");
    VFoundation::ms_bVerbose = debug != nullptr && std::strcmp(debug, "1") == 0;
    VApplication::SetModuleInstance(module);
    InitializeLibraryOnLoad();
}

void Detach()
{
    VLog::Trace("Dll process detatch: Shutting down all libraries\n");
    UninitializeLibraryOnUnload();
    // Lets threads that were told to end leave the library's code first.
    ::Sleep(500);
    VLog::Trace("Dll process detatch: Complete\n");
    VLog::SetLog(nullptr);
}

intptr_t RunEntry(void* argument)
{
    const SEntryCall& call = *static_cast<const SEntryCall*>(argument);
    try {
        if (call.reason == DLL_PROCESS_ATTACH)
            Attach(call.module);
        else if (call.reason == DLL_PROCESS_DETACH)
            Detach();
    } catch (const char* text) {
        // A text is shown as it is, never as a format.
        VApplication::AlertBox("%s", text != nullptr ? text : "");
    }
    return TRUE;
}

V_CRASH_GUARD(GuardEntry, L"DllMain")

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    SEntryCall call = {module, reason};
    try {
        GuardEntry(&RunEntry, &call);
    } catch (...) {
        // The guard has logged it on the way out; the loader must not see it.
    }
    return TRUE;
}
