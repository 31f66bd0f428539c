#pragma once
// The Audio Unit bundle's own life: load initialisation and unload clean-up
// on the core's shared library start-up and shut-down, the image's header,
// and the VST entry under the name VST 2.3 hosts on macOS look up.
//
// Load and unload run on the thread that loads or unloads the library,
// before and after every other entry; the flags are plain variables.

#include "vst2/Vst2.h"

#include <CoreFoundation/CoreFoundation.h>
#include <mach-o/loader.h>

extern "C" {
// Finds this library among the loaded images (never image 0, the program),
// makes the bundle three folders above its executable, starts the libraries
// and sets the unit's bus description. Runs once; when the image is not
// found it writes "DIDNT GET THE DYLIB HEADER\n" to standard error and the
// next call tries again.
void InitMachOLibrary();
// The counted shut-down, at most once per load.
void ExitMachOLibrary();
const struct mach_header* GetMachHeader();
AEffect* main_macho(audioMasterCallback host);
}

// What tests look at: the flags and the bundle found at load (null when
// none could be made).
bool IsMachOLibraryInitialized();
bool IsMachOLibraryShutDown();
CFBundleRef GetMachOBundle();
