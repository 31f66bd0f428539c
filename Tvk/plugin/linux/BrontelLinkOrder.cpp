// The module's first object. The exports and the load and unload hooks live
// in an archive linked after every other library (BrontelModule.cpp), so
// that the load hook runs after every static initialiser of the module and
// the unload clean-up is registered after them and runs before their
// destructors. This object names what both need, so that the linker takes
// them in.

#include "core/EntryPoints.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

namespace {

__attribute__((used)) const void* const kModuleEntries[] = {
    reinterpret_cast<const void*>(&VSTPluginMain),
    reinterpret_cast<const void*>(&InitializeLibraryOnLoad),
    reinterpret_cast<const void*>(&UninitializeLibraryOnUnload),
    reinterpret_cast<const void*>(&orvandel_vstmain),
};

} // namespace
