/*
 * Starts the library when its image is loaded and stops it when the image goes, keeping the bundle
 * it came from in between. Starting finds the image's path among those dyld has loaded, climbs to
 * the bundle folder, starts the application library with it and then gives the adapter the
 * product's information. Two flags record the state, so a repeated start does nothing and a stop
 * is passed on as due only after a completed start.
 */
#include "AudioUnitAdapter/MachOLibrary.h"

#include "AudioUnitAdapter/AUEntries.h"
#include "MachOModuleBundle.h"

#include "core/EntryPoints.h"

#include <mach-o/dyld.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool didInitMachO = false;
bool didShutdownMachO = false;
CFBundleRef gBundleRef = nullptr;

// This library's path among the loaded images, or null.
const char* ThisImagePath()
{
    const uint32_t count = _dyld_image_count();
    const struct mach_header* header = GetMachHeader();
    // Index 0 is skipped because dyld lists the main executable there.
    for (uint32_t i = 1; i < count; ++i)
        if (_dyld_get_image_header(i) == header)
            return _dyld_get_image_name(i);
    return nullptr;
}

// The bundle folder holds Contents/MacOS/<executable>.
CFBundleRef BundleAbove(const char* imagePath)
{
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(imagePath), static_cast<CFIndex>(std::strlen(imagePath)),
        false);
    // Three steps up: Foo.component/Contents/MacOS/Foo becomes Foo.component.
    for (int i = 0; i < 3 && url != nullptr; ++i) {
        CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url);
        CFRelease(url);
        url = parent;
    }
    if (url == nullptr)
        return nullptr;
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    return bundle;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void InitMachOLibrary()
{
    if (didInitMachO)
        return;
    const char* imagePath = ThisImagePath();
    if (imagePath == nullptr) {
        std::fputs("DIDNT GET THE DYLIB HEADER\n", stderr);
        return;
    }
    // A start that failed after this point leaves its bundle held with the flag still down, so the
    // next attempt releases it here.
    if (gBundleRef != nullptr)
        CFRelease(gBundleRef);
    gBundleRef = BundleAbove(imagePath);
    if (!StartLibrary(MachOModuleBundle(gBundleRef, imagePath)))
        return;
    InitializeAU();
    didInitMachO = true;
    // A library loaded again shuts down again.
    didShutdownMachO = false;
}

__attribute__((visibility("default"))) void ExitMachOLibrary()
{
    if (!StopLibrary(didInitMachO && !didShutdownMachO))
        return;
    didInitMachO = false;
    didShutdownMachO = true;
    if (gBundleRef != nullptr) {
        CFRelease(gBundleRef);
        gBundleRef = nullptr;
    }
}

__attribute__((visibility("default"))) AEffect* main_macho(audioMasterCallback host)
{
    return orvandel_vstmain(host);
}

} // extern "C"

bool IsMachOLibraryInitialized()
{
    return didInitMachO;
}

bool IsMachOLibraryShutDown()
{
    return didShutdownMachO;
}

// The reference stays this module's own: a caller that needs it beyond shutdown must retain it.
// Null before a start and after a completed stop.
CFBundleRef GetMachOBundle()
{
    return gBundleRef;
}
