#include "VFoundation/VImage.h"

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include <cstring>

V_DEFINE_CLASS(VImage, VObject)

bool VImage::ms_cacheEnabled = false;
VObjectArrayTmpl<VImage>* VImage::ms_imageCache = nullptr;
VObjectArrayTmpl<VString>* VImage::ms_imageNames = nullptr;

namespace {

constexpr size_t kMaxPathBytes = 259;

} // namespace

void VImage::InitializeClass() {}

void VImage::UninitializeClass()
{
    SetCacheEnabled(false);
}

VImage::VImage() : VImage(TheClass()) {}

VImage::VImage(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

VImage::~VImage()
{
    if (m_pName != nullptr)
        m_pName->Release();
}

VImage* VImage::New()
{
    return new VImage();
}

VImage* VImage::ImageFromFile(const char* path)
{
    if (path == nullptr)
        return nullptr;
    char name[kMaxPathBytes + 1];
    std::strncpy(name, path, kMaxPathBytes);
    name[kMaxPathBytes] = '\0';
    for (char* p = name; *p != '\0'; ++p)
        if (*p == '\\')
            *p = '/';

    VImage* cached = FindImageInCacheWithName(name);
    if (cached != nullptr)
    {
        cached->Retain();
        return cached;
    }
    // Decoding image files is the business of the image-file readers; until
    // one is present for the file's kind, an image that is not loaded is none.
    return nullptr;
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

bool VImage::IsCacheEnabled()
{
    return ms_cacheEnabled;
}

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
    if (FindImageInCacheWithName(name) != nullptr)
        return true;
    VString* key = VString::NewString(name);
    // Both entries or neither, so the two arrays stay in step.
    bool added = ms_imageNames->AddObject(key);
    if (added && !ms_imageCache->AddObject(image))
    {
        ms_imageNames->RemoveObjectAtIndex(ms_imageNames->Count() - 1);
        added = false;
    }
    key->Release();
    return added;
}
