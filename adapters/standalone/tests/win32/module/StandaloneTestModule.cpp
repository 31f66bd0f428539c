// Brontel_64.dll for the launcher's tests: the standalone host's three
// entries, with the fake instrument in place of the instrument and the
// scripted PortAudio (one ASIO driver) and PortMidi in place of the device
// libraries.

#include "ScriptedDevices.h"
#include "fake/FakeInstrument.h"

#include "Standalone/PAStandalone.h"
#include "application/VApplication.h"

#include <windows.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        VApplication::SetModuleInstance(module);
    return TRUE;
}

__declspec(dllexport) void PostLoadInitialize()
{
    VApplication::SetModuleAndManufacturer("Brontel", "Orvandel");
    standalone_win32_test::ScriptOneAsioDriver();
    fake_instrument::Install();
    Impl_PostLoadInitialize();
}

__declspec(dllexport) void StandAloneMain(char* commandLine)
{
    Impl_StandAloneMain(commandLine);
}

__declspec(dllexport) void PreUnloadUninitialize()
{
    Impl_PreUnloadUninitialize();
    fake_instrument::Uninstall();
}

} // extern "C"
