// File URLs of POSIX paths and the bundle object made from one.

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>

#include <cstring>
#include <functional>
#include <string>

#include "CFObject.h"

// A path held as text, with no check that it exists. A trailing '/' is what marks a directory, so
// "/a" and "/a/" are unequal URLs. path is not empty, because the objects are made through NewURL,
// which refuses empty text.
struct __CFURL : AudioUnitStandIn::CFObject
{
    explicit __CFURL(std::string filePath) : CFObject(AudioUnitStandIn::kURLTypeId), path(std::move(filePath)) {}
    bool Equals(const CFObject& other) const override { return path == static_cast<const __CFURL&>(other).path; }
    CFHashCode Hash() const override { return std::hash<std::string>()(path); }
    bool IsDirectory() const { return !path.empty() && path.back() == '/'; }
    // The path as the file system names it: no trailing '/' but for "/".
    std::string FileSystemPath() const
    {
        // The size test leaves "/" whole; without it the root would become an empty path.
        if (path.size() > 1 && path.back() == '/')
            return path.substr(0, path.size() - 1);
        return path;
    }

    std::string path;
};

// Owns one reference to url: the constructor adopts the one it is given without retaining it, and
// the destructor releases it.
struct __CFBundle : AudioUnitStandIn::CFObject
{
    explicit __CFBundle(CFURLRef bundleURL) : CFObject(AudioUnitStandIn::kBundleTypeId), url(bundleURL) {}
    ~__CFBundle() override { CFRelease(url); }

    CFURLRef url;
};

namespace {

const __CFURL* URLOf(CFURLRef url)
{
    return AudioUnitStandIn::As<__CFURL>(url, AudioUnitStandIn::kURLTypeId);
}

// A URL for a path; a directory keeps one trailing '/'.
CFURLRef NewURL(std::string path, bool isDirectory)
{
    if (path.empty())
        return nullptr;
    // Adds the slash just when it is missing: "/tmp" as a directory becomes "/tmp/". With
    // isDirectory false an existing trailing slash is kept, and the URL still counts as a
    // directory.
    if (isDirectory && path.back() != '/')
        path.push_back('/');
    return new __CFURL(std::move(path));
}

}  // namespace

CFTypeID CFURLGetTypeID(void)
{
    return AudioUnitStandIn::kURLTypeId;
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory)
{
    if (buffer == nullptr || bufLen <= 0)
        return nullptr;
    // The representation ends at its first NUL, if any.
    const char* text = reinterpret_cast<const char*>(buffer);
    // The scan is bounded by bufLen because the buffer may hold no NUL. A NUL in first place gives
    // an empty path, which NewURL turns into null.
    const size_t length = strnlen(text, static_cast<size_t>(bufLen));
    return NewURL(std::string(text, length), isDirectory);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory)
{
    if (filePath == nullptr || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    // Worst-case UTF-8 size plus the NUL: 4 units reserve 13 bytes.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(filePath), kCFStringEncodingUTF8) + 1;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!CFStringGetCString(filePath, &bytes[0], size, kCFStringEncodingUTF8))
        return nullptr;
    // The buffer can be longer than the text, so the length is measured again up to the NUL.
    return CFURLCreateFromFileSystemRepresentation(alloc, reinterpret_cast<const UInt8*>(bytes.data()),
                                                   static_cast<CFIndex>(std::strlen(bytes.c_str())), isDirectory);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url)
{
    const __CFURL* source = URLOf(url);
    if (source == nullptr)
        return nullptr;
    std::string path = source->FileSystemPath();
    // Cutting the last part off these would not lead to the parent, so a further ".." is added:
    // "/" gives "/../" and "a/.." gives "a/../../".
    if (path == "/" || path == ".." || (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0))
        return NewURL(path.back() == '/' ? path + "../" : path + "/../", true);
    const size_t slash = path.rfind('/');
    // A single relative name has the current directory as its parent: "b" gives "./".
    if (slash == std::string::npos)
        return NewURL("./", true);
    // The slash itself is kept: "/a/b" gives "/a/", and "/a" gives "/" where cutting before the
    // slash would leave nothing.
    return NewURL(path.substr(0, slash + 1), true);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory)
{
    const __CFURL* source = URLOf(url);
    if (source == nullptr || pathComponent == nullptr)
        return nullptr;
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(pathComponent), kCFStringEncodingUTF8) + 1;
    std::string component(static_cast<size_t>(size), '\0');
    if (!CFStringGetCString(pathComponent, &component[0], size, kCFStringEncodingUTF8))
        return nullptr;
    // Cuts off the unused NUL padding, which would otherwise become part of the path.
    component.resize(std::strlen(component.c_str()));
    std::string path = source->path;
    // back() needs a non-empty path, which NewURL ensures. With component "b", both "/a" and "/a/"
    // give "/a/b".
    if (path.back() != '/')
        path.push_back('/');
    return NewURL(path + component, isDirectory);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen)
{
    const __CFURL* source = URLOf(url);
    if (source == nullptr || buffer == nullptr || maxBufLen <= 0)
        return false;
    const std::string path = source->FileSystemPath();
    // The path and its NUL must both fit: "/tmp/" is written as "/tmp" and needs 5 bytes. A buffer
    // that is too small is left untouched.
    if (path.size() + 1 > static_cast<size_t>(maxBufLen))
        return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle)
{
    const __CFURL* source = URLOf(anURL);
    if (source == nullptr || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    // A path made from bytes that are not valid UTF-8 has no string form here and gives null.
    // Otherwise the caller owns the new string.
    return CFStringCreateWithCString(nullptr, source->FileSystemPath().c_str(), kCFStringEncodingUTF8);
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url)
{
    const __CFURL* source = URLOf(url);
    if (source == nullptr)
        return nullptr;
    const std::string path = source->FileSystemPath();
    const size_t slash = path.rfind('/');
    // The root has nothing after its slash, so it stands for itself; "/a/b/" gives "b", its
    // trailing slash having been removed above.
    const std::string last = (slash == std::string::npos || path == "/") ? path : path.substr(slash + 1);
    return CFStringCreateWithCString(nullptr, last.c_str(), kCFStringEncodingUTF8);
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL)
{
    const __CFURL* source = URLOf(anURL);
    // Judged from the stored trailing slash, not from the disk.
    return source != nullptr && source->IsDirectory();
}

CFTypeID CFBundleGetTypeID(void)
{
    return AudioUnitStandIn::kBundleTypeId;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
{
    const __CFURL* source = URLOf(bundleURL);
    if (source == nullptr)
        return nullptr;
    // The bundle gets a URL of its own in directory form, so "/x/y" is kept as "/x/y/" and the
    // caller's URL is not retained. NewURL does not return null here, since a source path is not
    // empty.
    return new __CFBundle(NewURL(source->path, true));
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle)
{
    const __CFBundle* object = AudioUnitStandIn::As<__CFBundle>(bundle, AudioUnitStandIn::kBundleTypeId);
    if (object == nullptr)
        return nullptr;
    // This extra reference is the caller's to release; the bundle keeps its own until it is
    // destroyed.
    CFRetain(object->url);
    return object->url;
}
