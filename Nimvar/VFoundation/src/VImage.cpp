/*
 * Creates images from files and resources and keeps the class-wide image cache, resource folder
 * and bundle identifier. ImageFromFile first asks the cache, then picks a Targa, JPEG or PNG
 * reader by the file extension; LoadTargaResource instead fills an existing image from the
 * resource folder. The cache is a pair of arrays that exist only after SetCacheEnabled(true), and
 * lookups before that find nothing. A cache hit is retained before ImageFromFile returns it, so
 * the caller owns a reference to it.
 */
#include "VFoundation/VImage.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VImageIO.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include <cstdio>
#include <cstring>

V_DEFINE_CLASS(VImage, VObject)

bool VImage::ms_cacheEnabled = false;
// Entry i here belongs to name i in ms_imageNames, so the two arrays must be created, extended and
// released together.
VObjectArrayTmpl<VImage>* VImage::ms_imageCache = nullptr;
VObjectArrayTmpl<VString>* VImage::ms_imageNames = nullptr;
VString* VImage::ms_defaultImageResourcePath = nullptr;
VString* VImage::ms_bundleIdentifier = nullptr;

namespace {

constexpr size_t kMaxPathBytes = 259;

void ReleaseString(VString*& text)
{
    VString* released = text;
    text = nullptr;
    if (released != nullptr)
        released->Release();
}

// The folder with the name appended, cut to the longest path the libraries keep.
VString JoinedPath(const VString& folder, const char* name)
{
    VString path(folder);
    path.AppendPathComponent(name);
    if (path.Length() > kMaxPathBytes)
        path.Truncate(kMaxPathBytes);
    return path;
}

} // namespace

void VImage::InitializeClass() {}

void VImage::UninitializeClass()
{
    ReleaseString(ms_defaultImageResourcePath);
    ReleaseString(ms_bundleIdentifier);
    SetCacheEnabled(false);
}

VImage::VImage() : VImage(TheClass()) {}

VImage::VImage(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

VImage::~VImage()
{
    SetImageRef(nullptr);
    if (m_pName != nullptr)
        m_pName->Release();
}

VImage* VImage::New()
{
    return new VImage();
}

void VImage::ReleaseImageData(void* data)
{
    // Array form and element type match the new uint32_t[] with which ConvertDataToImage allocates
    // its pixels; change both together.
    delete[] static_cast<uint32_t*>(data);
}

VImage* VImage::ImageFromFile(const char* path)
{
    if (path == nullptr)
        return nullptr;
    char name[kMaxPathBytes + 1];
    std::strncpy(name, path, kMaxPathBytes);
    // strncpy writes no terminator when the path has 259 bytes or more, so it is set by hand.
    name[kMaxPathBytes] = '\0';
    VFileManager::MakePathUseHostSeparator(name);

    VImage* cached = FindImageInCacheWithName(name);
    if (cached != nullptr)
    {
        cached->Retain();
        return cached;
    }

    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, VFileManager::HostFileSystemPathComponentSeparator());
    // A dot before the last separator belongs to a folder: in pics.old/cat the file name has no
    // extension, so no reader is chosen.
    if (dot == nullptr || (slash != nullptr && dot < slash))
        return nullptr;
    const char* extension = dot + 1;
    if (VString::stricmp(extension, "tga") == 0)
        return VImageIOTarga().LoadImageFromFile(name);
    if (VString::stricmp(extension, "jpeg") == 0 || VString::stricmp(extension, "jpg") == 0)
        return VImageIOJPEG().LoadImageFromFile(name);
    if (VString::stricmp(extension, "png") == 0)
        return VImageIOPNG().LoadImageFromFile(name);
    return nullptr;
}

VImage* VImage::ImageFromPath(const char* folder, const char* fileName)
{
    if (folder == nullptr || fileName == nullptr)
        return nullptr;
    // The joined temporary lives until the end of this full expression, so its buffer stays valid
    // throughout the load.
    return ImageFromFile(JoinedPath(VString(folder), fileName).Buffer());
}

VImage* VImage::ImageFromTargaResource(const char* name)
{
    VImage* image = New();
    if (image->LoadTargaResource(name))
        return image;
    std::fprintf(stderr, "Error loading targa resource: %s\n", name != nullptr ? name : "");
    image->Release();
    return nullptr;
}

VImage* VImage::ImageFromTargaResource(const VString& name)
{
    return ImageFromTargaResource(name.Buffer());
}

bool VImage::LoadTargaResource(const char* name)
{
    // Reset up front, so a failed load does not keep the transparency of an earlier picture;
    // ConvertDataToImage sets it again for 32-bit data.
    m_bTransparency = false;
    if (name == nullptr)
        return false;
    const VString path = JoinedPath(ResourceFolder(), name);
    if (!VFileManager::FileExistsAtPath(path)) {
        VLog::Trace("Can't find image resource: %s\n", path.Buffer());
        return false;
    }
    const VObjectRef<VData> contents = VFoundation::ReadImageFileContents(path.Buffer());
    if (contents.Get() == nullptr)
        return false;
    return VImageIOTarga().ConvertDataToImage(*contents, *this) && m_pImageRef != nullptr;
}

void VImage::SetName(const char* name)
{
    if (m_pName == nullptr)
        m_pName = VString::New();
    *m_pName = name != nullptr ? name : "";
}

const VString& VImage::GetName() const
{
    return m_pName != nullptr ? *m_pName : VString::EmptyString();
}

void VImage::SetCacheEnabled(bool enabled)
{
    ms_cacheEnabled = enabled;
    if (enabled)
    {
        // Enabling again keeps the existing arrays and their entries.
        if (ms_imageCache == nullptr)
            ms_imageCache = VObjectArrayTmpl<VImage>::NewTyped();
        if (ms_imageNames == nullptr)
            ms_imageNames = VObjectArrayTmpl<VString>::NewTyped();
        return;
    }
    if (ms_imageCache != nullptr)
    {
        ms_imageCache->Release();
        ms_imageCache = nullptr;
    }
    if (ms_imageNames != nullptr)
    {
        ms_imageNames->Release();
        ms_imageNames = nullptr;
    }
}

const VString& VImage::DefaultImageResourcePath()
{
    // Made on first use, so the returned reference has a string behind it, empty until a path is
    // set.
    if (ms_defaultImageResourcePath == nullptr)
        ms_defaultImageResourcePath = VString::New();
    return *ms_defaultImageResourcePath;
}

void VImage::SetDefaultImageResourcePath(const char* path)
{
    DefaultImageResourcePath();
    *ms_defaultImageResourcePath = path != nullptr ? path : "";
}

void VImage::SetBundleIdentifier(const char* identifier)
{
    ReleaseString(ms_bundleIdentifier);
    if (identifier != nullptr)
        ms_bundleIdentifier = VString::NewString(identifier);
}

bool VImage::IsCacheEnabled()
{
    return ms_cacheEnabled;
}

// The result is borrowed, not retained; callers that hand it on must call Retain, as ImageFromFile
// does. Names match by an exact, case-sensitive comparison.
VImage* VImage::FindImageInCacheWithName(const char* name)
{
    if (name == nullptr || ms_imageCache == nullptr || ms_imageNames == nullptr)
        return nullptr;
    const int count = ms_imageNames->Count();
    for (int i = 0; i < count; ++i)
    {
        const VString* entry = ms_imageNames->ObjectAtIndex(i);
        if (entry != nullptr && entry->Buffer() != nullptr && std::strcmp(entry->Buffer(), name) == 0)
            return ms_imageCache->ObjectAtIndex(i);
    }
    return nullptr;
}

bool VImage::AddNamedImageToCache(const char* name, VImage* image)
{
    if (ms_imageCache == nullptr || ms_imageNames == nullptr || name == nullptr || image == nullptr)
        return false;
    // A name already present keeps its old image, and the new one is ignored although the result
    // is true.
    if (FindImageInCacheWithName(name) != nullptr)
        return true;
    VString* key = VString::NewString(name);
    // Both entries or neither, so the two arrays stay in step.
    bool added = ms_imageNames->AddObject(key);
    if (added && !ms_imageCache->AddObject(image))
    {
        // The name just added is the last entry, so removing Count() - 1 undoes exactly that step.
        ms_imageNames->RemoveObjectAtIndex(ms_imageNames->Count() - 1);
        added = false;
    }
    // Gives up the creating reference; this counts on AddObject having taken its own.
    key->Release();
    return added;
}
