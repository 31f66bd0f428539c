// The bundle's load-time initialiser and termination function.

#include "AudioUnitAdapter/MachOLibrary.h"

namespace {

__attribute__((constructor)) void LoadBundle()
{
    InitMachOLibrary();
}

__attribute__((destructor)) void UnloadBundle()
{
    ExitMachOLibrary();
}

} // namespace
