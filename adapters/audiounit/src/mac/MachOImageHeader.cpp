#include "AudioUnitAdapter/MachOLibrary.h"

#include <mach-o/ldsyms.h>

extern "C" __attribute__((visibility("default"))) const struct mach_header* GetMachHeader()
{
    // The bundle's own header, as the linker names it.
    return reinterpret_cast<const struct mach_header*>(&_mh_bundle_header);
}
