#include "AudioUnitAdapter/MachOLibrary.h"

namespace {

// Stands in for the Mach-O header: an object of this library, whose address
// the loader's image list stand-in lists for it.
const struct mach_header s_imageHeader = {};

} // namespace

extern "C" __attribute__((visibility("default"))) const struct mach_header* GetMachHeader()
{
    return &s_imageHeader;
}
