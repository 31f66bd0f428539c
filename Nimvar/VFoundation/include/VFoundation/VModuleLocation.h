#pragma once
// Where the module that carries this code (the plug-in library, or a program
// linked with the libraries) lives, and the machine-wide application-support
// folder beside it, where factory content is installed.

#include "VFoundation/VString.h"

namespace VFoundation {

// Overrides the machine-wide application-support folder (tests, packaging).
constexpr const char* kSystemApplicationSupportVariable = "NIMVAR_SYSTEM_APPLICATION_SUPPORT";

// The shared library (or program) this code is linked into, with symbolic
// links resolved; empty when it cannot be found.
VString ThisModulePath();

#ifdef _WIN32
// That module's handle (HMODULE); null when it cannot be found.
void* ThisModuleHandle();
#endif

// The folder the override variable names when it is an absolute path, else
// the folder that holds ThisModulePath(); empty when neither is known.
VString SystemApplicationSupportFolder();

} // namespace VFoundation
