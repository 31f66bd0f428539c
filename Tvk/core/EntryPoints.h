#pragma once
// The library's life in the process and its VST entry. The platform part
// (the plug-in module's load and unload hooks and its exports) calls these.
//
// Load, unload and instrument creation come from one thread at a time; the
// flags are plain variables.

#include "vst2/Vst2.h"

namespace VApplication {
struct SModuleBundle;
}

// Load initialisation: the module identity from the library's own path, the
// product description and the counted library start-up. Runs once; a failed
// run is retried by the next call.
void InitializeLibraryOnLoad();
// Unload clean-up (dlclose, or exit with the module loaded): the GUI timer's
// library thread is stopped and joined first, then the counted shut-down.
// Runs at most once per load.
void UninitializeLibraryOnUnload();
bool IsLibraryLoadInitialized();
bool IsLibraryUnloadDone();

// The steps every load hook shares (the ELF one above, the Mach-O one of the
// Audio Unit bundle), each hook keeping its own flags. Start: the module
// named after its bundle (not on Windows, whose library entry names it), the
// product description and the counted library start-up. Stop: the GUI
// timer's library thread ended, then, when started is true, the counted
// shut-down. Both answer false when a text or exception was shown instead.
bool StartLibrary(const VApplication::SModuleBundle* bundle);
bool StopLibrary(bool started);

// One instrument for the host, or null: for a host that reports VST version
// 0, before the library is initialised, or when the instrument cannot be
// made. No exception leaves it.
AEffect* orvandel_vstmain(audioMasterCallback host);
