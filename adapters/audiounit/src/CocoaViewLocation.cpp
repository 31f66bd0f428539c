/*
 * Works out, from the library's own path, the bundle URL and class name by which a host finds the
 * unit's custom view. The path is edited as a URL one component at a time, and a failed step
 * leaves a null that the later steps pass over until the final check.
 */
#include "CocoaViewLocation.h"

#include "application/VApplication.h"

#include <cstring>

namespace VST2AUPluginDetail {

namespace {

// The new URL is made from the old one before this call releases the old, so a step can overwrite
// its own input without leaking it, even when the step failed.
CFURLRef Replaced(CFURLRef old, CFURLRef made)
{
    if (old != nullptr)
        CFRelease(old);
    return made;
}

} // namespace

bool MakeCocoaViewInfo(const std::string& applicationPath, AudioUnitCocoaViewInfo& info)
{
    std::memset(&info, 0, sizeof(info));
    // For /P/Foo.component/Contents/MacOS/Foo the module is "Foo", the class "FooViewFactory" and
    // the bundle /P/Foo.component/Contents/Resources/FooVistrel.bundle.
    const size_t slash = applicationPath.rfind('/');
    const std::string module = slash == std::string::npos ? applicationPath : applicationPath.substr(slash + 1);
    CFStringRef bundleName =
        CFStringCreateWithCString(kCFAllocatorDefault, (module + "Vistrel.bundle").c_str(), kCFStringEncodingUTF8);
    CFStringRef className =
        CFStringCreateWithCString(kCFAllocatorDefault, (module + "ViewFactory").c_str(), kCFStringEncodingUTF8);

    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(applicationPath.c_str()),
        static_cast<CFIndex>(applicationPath.size()), false);
    // Contents/MacOS/<module> up to Contents.
    for (int i = 0; i < 2 && url != nullptr; ++i)
        url = Replaced(url, CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url));
    if (url != nullptr)
        url = Replaced(url, CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, url, CFSTR("Resources"), true));
    if (url != nullptr && bundleName != nullptr)
        url = Replaced(url, CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, url, bundleName, false));
    if (bundleName != nullptr)
        CFRelease(bundleName);

    // A module name that is no text gives no class, and a record without
    // one would hand the host nothing to release.
    if (url == nullptr || className == nullptr) {
        if (url != nullptr)
            CFRelease(url);
        if (className != nullptr)
            CFRelease(className);
        return false;
    }
    // Both references pass to the caller here, so neither is released.
    info.mCocoaAUViewBundleLocation = url;
    info.mCocoaAUViewClass[0] = className;
    return true;
}

bool MakeCocoaViewInfo(AudioUnitCocoaViewInfo& info)
{
    return MakeCocoaViewInfo(VApplication::GetApplicationPath().Buffer(), info);
}

} // namespace VST2AUPluginDetail
