#pragma once
// A bitmap known by name (its file path). Images are shared through a named
// cache, so that every skin element naming the same file gets one image.

#include "VFoundation/VObject.h"

#include <cstdint>

template <class T>
class VObjectArrayTmpl;

class VImage : public VObject
{
    V_DECLARE_CLASS(VImage)
public:
    VImage();
    ~VImage() override;
    VImage(const VImage&) = delete;
    VImage& operator=(const VImage&) = delete;

    static VImage* New();

    // A new reference to the image of that path: the cached one when the
    // cache holds it, else one loaded from the file; null when neither works.
    static VImage* ImageFromFile(const char* path);

    // The cache key; null sets the empty name.
    void SetName(const char* name);
    // The empty string when no name was set.
    const VString& GetName() const;
    bool HasTransparency() const { return m_bTransparency; }
    int32_t Width() const { return m_liWidth; }
    int32_t Height() const { return m_liHeight; }

    // On makes the cache (when missing); off releases it and its images.
    static void SetCacheEnabled(bool enabled);
    static bool IsCacheEnabled();
    // The cached image of exactly that name (no reference passed), or null
    // when it is not loaded or there is no cache.
    static VImage* FindImageInCacheWithName(const char* name);
    // False without a cache; keeps the first image cached under a name.
    static bool AddNamedImageToCache(const char* name, VImage* image);

protected:
    explicit VImage(VClass* pClass);

    VString* m_pName = nullptr;
    bool m_bTransparency = false;
    int32_t m_liWidth = 0;
    int32_t m_liHeight = 0;

    static bool ms_cacheEnabled;
    static VObjectArrayTmpl<VImage>* ms_imageCache;
    static VObjectArrayTmpl<VString>* ms_imageNames;
};
